// The settings window's five buttons: Default then Cancel on the camera and
// the profiles, Apply's writes (and the restart a changed rate needs, held
// back while a recording runs), OK, the close button, and the move by the
// background picture.
#include "SettingsTestSupport.h"

#include <QFontInfo>
#include <QScreen>

namespace velmo::app::test {
namespace {

using store::kPropertyValueKeyPath;
using store::kSettingValueKeyPath;

class SettingsButtonsTest : public SettingsWindowTest {
  protected:
    // Gives the camera's own values, so a test can compare them with the form's controls and the
    // stored settings. It is usable before Start, as the first test does with Range.
    CameraProbe probe_;
};

TEST_F(SettingsButtonsTest, DefaultSendsTheFactoryValuesAndCancelTheStoredOnes) {
    // The stored values are chosen to differ from the factory ones checked below, such as Flicker
    // 1 against 2 and NightMode 0 against 1. They are written before Start, which sends them to
    // the camera.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Mirror", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flip", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flicker", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Backlight", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "NightMode", 0));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "ProfileIndex", 6));
    // The user's profiles differ from the factory ones.
    const std::optional<PropertyRange> range = probe_.Range(kBrightness);
    ASSERT_TRUE(range);
    // Each profile gets its own brightness, Max - n, so the value found in the camera tells which
    // profile was sent. For profile 6 it is Max - 6.
    for (int n = 0; n < store::kProfileCount; ++n) {
        std::optional<store::ProfileBlock> block = ReadProfileValue(kSimulatedDefaults, n);
        ASSERT_TRUE(block) << n;
        ASSERT_TRUE(block->SetValue(store::kEntryBrightness, range->Max - n));
        ASSERT_NO_FATAL_FAILURE(WriteProfileValue(kSimulatedProperties, n, *block));
    }
    // A copy taken before the program runs, so the checks at the end compare with the original
    // factory profile.
    const store::ProfileBlock factory6 = *ReadProfileValue(kSimulatedDefaults, 6);
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // Makes sure that the stored values have reached the camera; otherwise the changes checked
    // after Default would prove nothing.
    ASSERT_EQ(probe_.Value(kMirror), 1);
    ASSERT_EQ(probe_.Value(kBrightness), range->Max - 6);

    Click(f->Btn_Default);
    EXPECT_EQ(probe_.Value(kMirror), 0);
    EXPECT_EQ(probe_.Value(kFlip), 0);
    EXPECT_EQ(probe_.Value(kFlicker), 2);
    EXPECT_EQ(probe_.Value(kBacklight), 0);
    EXPECT_EQ(probe_.Value(kNightMode), 1);
    // A profile may hold a brightness outside the camera's range, so the expected value is limited
    // to it: anything above Max arrives as Max.
    EXPECT_EQ(probe_.Value(kBrightness),
              std::clamp(factory6.Entry(store::kEntryBrightness).Value, range->Min, range->Max));
    // The profiles were copied at once; the rest waits for Apply.
    for (int n = 0; n < store::kProfileCount; ++n)
        EXPECT_EQ(ReadProfileValue(kSimulatedProperties, n),
                  ReadProfileValue(kSimulatedDefaults, n))
            << n;
    // The camera already shows 0 while the store still holds 1. Cancel depends on this difference
    // to find its way back.
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Mirror"), 1u);
    EXPECT_TRUE(f->isVisible());

    Click(f->Btn_Cancel);
    // Default leaves the window open, Cancel hides it and sends the stored settings to the camera
    // again.
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(probe_.Value(kMirror), 1);
    EXPECT_EQ(probe_.Value(kFlip), 1);
    EXPECT_EQ(probe_.Value(kFlicker), 1);
    EXPECT_EQ(probe_.Value(kBacklight), 1);
    EXPECT_EQ(probe_.Value(kNightMode), 0);
    // The user's profile keeps the factory values Default copied.
    EXPECT_EQ(ReadProfileValue(kSimulatedProperties, 6), factory6);
}

TEST_F(SettingsButtonsTest, DefaultLeavesTheControlsACaptureHasLocked) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // A photo review locks the photo group, as the main window does.
    f->ExportFile->SetItemIndex(1);
    f->PicShowDate->SetChecked(true);
    f->PhotoPath->setText("/keep/this");
    f->VideoShowDate->SetChecked(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{f->PhotoSize, f->ExportFile, f->BTN_Photo_Browse,
                                         f->BTN_Video_Browse, f->BTN_Audio_Browse, f->PicShowDate})
        w->setEnabled(false);
    // Default has to look at each control's enabled state by itself: the photo controls are
    // locked, while the video date box beside them is not.
    Click(f->Btn_Default);
    EXPECT_EQ(f->ExportFile->ItemIndex(), 1);
    EXPECT_TRUE(f->PicShowDate->Checked());
    EXPECT_EQ(f->PhotoPath->text(), "/keep/this");
    // The video group was not locked: its date stamp goes back to off.
    EXPECT_FALSE(f->VideoShowDate->Checked());
    EXPECT_TRUE(f->Chk_CapAudio->Checked());
}

TEST_F(SettingsButtonsTest, ApplyWritesEveryChoiceAndOkAlsoCloses) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Options);
    // A click toggles the box, so it is first set to the opposite of the wanted state. The result
    // is then the same whatever was loaded: Mirror ends up on.
    f->Chk_Mirror->SetChecked(false);
    Click(f->Chk_Mirror);
    Click(f->F50Hz);
    Click(f->Btn_Output);
    Click(f->BTN_Output_Photo);
    ChooseEntry(f->ExportFile, 1);
    f->PicShowDate->SetChecked(false);
    Click(f->PicShowDate);
    Click(f->BTN_Output_Video);
    f->VideoShowDate->SetChecked(false);
    Click(f->VideoShowDate);
    // The other way round: set first, then clicked off, so that "N" is expected in the store.
    f->Chk_CapAudio->SetChecked(true);
    Click(f->Chk_CapAudio);
    ChooseEntry(f->FrameRate, 1);
    // Only OK is clicked, not Apply, so the values checked below also show that OK writes them.
    Click(f->Btn_OK);
    EXPECT_FALSE(f->isVisible());

    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Mirror"), 1u);
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Flicker"), 1u);
    // 100 stands for a slider at 0, as the zoom is stored with 100 added.
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Zoom"), 100u);
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Focus"), 0u);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "PicFormatIndex"), 1u);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "FRate"), 1u);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "SizeIndex"), 4u);
    // FlagStrings are one byte without a terminator.
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "PicShowDate"), "Y");
    // The video page's date box is stored under the plain name "ShowDate", the photo page's under
    // "PicShowDate".
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "ShowDate"), "Y");
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "CapAudio"), "N");
    // This text is stored with its terminating zero, unlike the one-byte flags above. The raw read
    // shows it, so one zero is added to the expected text.
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "Compressor"),
              f->RecordCompressor->Text().toStdString() + '\0');
    EXPECT_EQ(ReadTextValue(kSettingValueKeyPath, "AudCompressor"),
              f->AudioCompressor->Text().toStdString());
    // Apply hands the audio compressor to the capture component too, besides storing it.
    EXPECT_EQ(MainForm->DirectShow1->AudioCompressorName(),
              f->AudioCompressor->Text().toStdString());
    EXPECT_EQ(ReadTextValue(kSettingValueKeyPath, "AudioDevice"),
              f->AudioList->Text().toStdString());
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "AudioIndex"), 0u);
    // The date stamp is switched on in the running component as well, both for the recording and
    // for the preview.
    EXPECT_TRUE(MainForm->DirectShow1->ShowDate());
    EXPECT_TRUE(MainForm->DirectShow1->ShowDateOnPreview());
}

TEST_F(SettingsButtonsTest, ARateChangedWhileRecordingRestartsOnlyAfterTheRecording) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    capture::TDirectShow* ds = MainForm->DirectShow1;
    ASSERT_TRUE(ds->Ready());
    // The recording is started on the component itself, without the main window's button, so the
    // button's own locking plays no part.
    ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(temp_ / "rec.avi")), S_OK);
    ASSERT_TRUE(SUCCEEDED(ds->Run()));
    ASSERT_TRUE(ds->InRecord());
    // Holding a reference keeps the graph alive, so an equal address later really means the same
    // graph.
    const dshow::ComPtr<dshow::IGraphBuilder> recordingGraph(ds->Graph());
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    ChooseEntry(f->FrameRate, 2);  // "15"
    ASSERT_TRUE(f->FrameRatePending);
    // The first Apply stores the new rate but leaves the change pending, since a rebuilt graph
    // would break off the recording.
    Click(f->Btn_Apply);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "FRate"), 2u);
    EXPECT_TRUE(f->FrameRatePending);
    EXPECT_EQ(ds->Graph(), recordingGraph.Get());
    EXPECT_TRUE(ds->InRecord());

    // Ends the recording and builds a plain preview for the same camera, which is the state in
    // which the pending rate may take effect.
    ds->Close();
    ASSERT_EQ(ds->InitRunCapture(MainForm->LastVID, MainForm->LastPID, false), S_OK);
    ASSERT_TRUE(SUCCEEDED(ds->Run()));
    ASSERT_FALSE(ds->InRecord());
    ASSERT_TRUE(ds->Ready());
    // Held, so that a new graph cannot take the old one's address.
    const dshow::ComPtr<dshow::IGraphBuilder> previewGraph(ds->Graph());
    // Nothing is chosen anew before this click. The restart comes only from the rate still marked
    // as pending.
    Click(f->Btn_Apply);
    EXPECT_FALSE(f->FrameRatePending);
    EXPECT_NE(ds->Graph(), previewGraph.Get());
    EXPECT_TRUE(ds->Ready());
    // The frame time is in units of 100 nanoseconds: 10000000 / 15 gives 666666, with the fraction
    // dropped.
    EXPECT_EQ(ds->CaptureFormat().AvgTimePerFrame, 10000000LL / 15);
    EXPECT_EQ(f->FrameRate->ItemIndex(), 2);
    EXPECT_EQ(f->ZoomSlider->Value(), 0);
}

TEST_F(SettingsButtonsTest, ApplyChangesTheSizeUnlessACaptureHoldsIt) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    capture::TDirectShow* ds = MainForm->DirectShow1;
    ASSERT_EQ(MainForm->BTN_Res->Caption(), "640x480");
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);

    // While video is pressed the size is only stored.
    MainForm->ButtonPressed[1] = true;
    ChooseEntry(f->VideoSize, 2);
    Click(f->Btn_Apply);
    // The store and the camera now differ on purpose: 2 is stored, while the button and the format
    // stay at 640x480.
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "SizeIndex"), 2u);
    EXPECT_EQ(MainForm->BTN_Res->Caption(), "640x480");
    EXPECT_EQ(ds->CaptureFormat().bmiHeader.biWidth, 640);
    MainForm->ButtonPressed[1] = false;

    // Otherwise Apply applies it through the resolution change.
    f->VideoSize->setEnabled(true);
    ChooseEntry(f->VideoSize, 3);
    Click(f->Btn_Apply);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "SizeIndex"), 3u);
    EXPECT_EQ(MainForm->BTN_Res->Caption(), "352x288");
    // Read right after the click without any wait: by the time Apply returns, the capture format
    // has already changed.
    EXPECT_EQ(ds->CaptureFormat().bmiHeader.biWidth, 352);
    EXPECT_EQ(ds->CaptureFormat().bmiHeader.biHeight, 288);
}

TEST_F(SettingsButtonsTest, AStoredSizeIsAppliedWhenTheWindowLoadsIt) {
    // Written before Start, because the size is taken over while the settings are being loaded.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "SizeIndex", 2));
    Start();
    EXPECT_EQ(Form()->VideoSize->Text(), "320x240");
    EXPECT_EQ(MainForm->BTN_Res->Caption(), "320x240");
    EXPECT_EQ(MainForm->DirectShow1->CaptureFormat().bmiHeader.biWidth, 320);
    // A load during a review leaves the preview's size alone.
    MainForm->ReviewPending = true;
    // The stored size changes from 2 to 4 and is then loaded by a direct call. The size box
    // follows, but the button keeps 320x240 because the review flag is set.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "SizeIndex", 4));
    Form()->LoadSettings();
    EXPECT_EQ(Form()->VideoSize->Text(), "640x480");
    EXPECT_EQ(MainForm->BTN_Res->Caption(), "320x240");
    MainForm->ReviewPending = false;
}

TEST_F(SettingsButtonsTest, CloseButtonHidesAndTakesTheChangesBack) {
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flip", 0));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Chk_Flip);
    // The camera follows the check box at the click, before any Apply. That is why closing has
    // something to take back.
    ASSERT_EQ(probe_.Value(kFlip), 1);
    Click(f->BTN_Close);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Chk_Flip->Checked());
    EXPECT_EQ(probe_.Value(kFlip), 0);
    // The store was not touched between the click and the close, so 0 was there to return to.
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Flip"), 0u);
}

TEST_F(SettingsButtonsTest, PagesAndSubPagesSwitchWithTheirButtons) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The Options page and the Photo sub-page at first.
    EXPECT_TRUE(f->Panel_Options->isVisible());
    EXPECT_FALSE(f->Panel_Profiles->isVisible());
    // The suffix "_1" marks the button of the page being shown; the other buttons use the plain
    // name.
    EXPECT_EQ(f->Btn_Options->SkinDataName(), "buttonOptions_1");
    EXPECT_EQ(f->BTN_Output_Photo->SkinDataName(), "button8_1");
    // One row for each page: the button to click, the panel it shows, and the skin names the three
    // page buttons must have afterwards.
    struct Step {
        skin::TbsSkinButton* button;
        QWidget* shown;
        const char* options;
        const char* profiles;
        const char* output;
    } steps[] = {
        {f->Btn_Profiles, f->Panel_Profiles, "buttonOptions", "buttonProfiles_1", "buttonOutput"},
        {f->Btn_Output, f->Panel_Output, "buttonOptions", "buttonProfiles", "buttonOutput_1"},
        {f->Btn_Options, f->Panel_Options, "buttonOptions_1", "buttonProfiles", "buttonOutput"},
    };
    // Options is already shown at the start, so it comes last. Its click is then a real switch
    // back from Output.
    for (const Step& s : steps) {
        Click(s.button);
        // Looks at the three panels after each click, so a page that stays visible behind the new
        // one is found as well.
        for (QWidget* p :
             {static_cast<QWidget*>(f->Panel_Options), static_cast<QWidget*>(f->Panel_Profiles),
              static_cast<QWidget*>(f->Panel_Output)})
            EXPECT_EQ(p->isVisible(), p == s.shown);
        EXPECT_EQ(f->Btn_Options->SkinDataName(), s.options);
        EXPECT_EQ(f->Btn_Profiles->SkinDataName(), s.profiles);
        EXPECT_EQ(f->Btn_Output->SkinDataName(), s.output);
    }
    Click(f->Btn_Output);
    Click(f->BTN_Output_Audio);
    EXPECT_TRUE(f->Panel_Audio->isVisible());
    EXPECT_FALSE(f->Panel_Photo->isVisible());
    EXPECT_EQ(f->BTN_Output_Audio->SkinDataName(), "button10_1");
    EXPECT_EQ(f->BTN_Output_Photo->SkinDataName(), "button8");
    // The volume timer has to run while the audio page is shown.
    EXPECT_TRUE(f->VolumeTimer->isActive());
    // The choice stays while the program runs: shown again, the window keeps
    // its page.
    f->hide();
    ShowWindow();
    // The audio panel lies on the Output page, so seeing it again shows that both the page and the
    // sub-page were kept.
    EXPECT_TRUE(f->Panel_Audio->isVisible());
}

TEST_F(SettingsButtonsTest, TheWindowIsTheSkinnedTranslucentFormOfItsPicture) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    EXPECT_EQ(f->width(), 297);
    EXPECT_TRUE(f->bsBusinessSkinForm1->AlphaBlend());
    // Out of 255, so the window is about 90 percent opaque.
    EXPECT_EQ(f->bsBusinessSkinForm1->AlphaBlendValue(), 230);
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    // The three pages share one rectangle, so that switching between them only changes which one
    // is visible.
    for (QWidget* p :
         {static_cast<QWidget*>(f->Panel_Options), static_cast<QWidget*>(f->Panel_Profiles),
          static_cast<QWidget*>(f->Panel_Output)})
        EXPECT_EQ(p->geometry(), QRect(14, 95, 272, 347));
    EXPECT_EQ(f->TitleText(), "Settings");
    // The title's face resolves, through the alias shipped beside the
    // program, to an installed geometric sans rather than a default face.
    QFont title(QStringLiteral("Futura Md"));
    title.setPointSize(14);
    // QFontInfo tells which font is really used, while QFont would only repeat the name asked for.
    EXPECT_TRUE(QFontInfo(title).family().startsWith("URW Gothic"))
        << QFontInfo(title).family().toStdString();
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // A difference of one pixel is allowed because QRect rounds its centre to whole pixels, as for
    // the odd width of 297.
    EXPECT_LE(std::abs(f->geometry().center().x() - desktop.center().x()), 1);
    EXPECT_LE(std::abs(f->geometry().center().y() - desktop.center().y()), 1);
    // A press on the picture starts the window's move.
    QTest::mousePress(f->SettingsBG, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    QTest::mouseRelease(f->SettingsBG, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    // A press and release without a movement must leave the window open.
    EXPECT_TRUE(f->isVisible());
    // No bottom button holds the focus after the window is shown.
    for (QWidget* b : {static_cast<QWidget*>(f->Btn_Default), static_cast<QWidget*>(f->Btn_Apply),
                       static_cast<QWidget*>(f->Btn_Cancel), static_cast<QWidget*>(f->Btn_OK)})
        EXPECT_FALSE(b->hasFocus());
}

}  // namespace
}  // namespace velmo::app::test
