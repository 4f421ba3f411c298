// The settings window's Output page: rate lists per size and model, the
// sizes per model, the compressor and device lists, the stored choices read
// back (and bad ones refused), the recording volume over the mixer, and the
// folders with their fallbacks and the folder browser.
#include "SettingsTestSupport.h"

#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <os/Mixer.h>
#include <testsupport/TimeScale.h>

#include <filesystem>
#include <functional>
#include <map>

namespace velmo::app::test {
namespace {

using store::kPropertyValueKeyPath;
using store::kRootKeyPath;
using store::kSettingValueKeyPath;

// Gives the whole list as one value, so a single comparison covers the entries, their number and
// their order.
QStringList Items(skin::TbsSkinComboBox* list) {
    return list->Items();
}

// Adds the choice of camera model to the settings window fixture and undoes it afterwards, since
// the simulated camera is shared by the tests that run in one process.
class SettingsOutputTest : public SettingsWindowTest {
  protected:
    ~SettingsOutputTest() override {
        // The forms go first, so that no window is using the camera when the model is switched
        // back. Doing this in the destructor covers tests that end early on a failed ASSERT too.
        FreeForms();
        if (otherCamera_) {
            // The camera the next test expects.
            EXPECT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        }
    }
    // Another simulated camera model for this test.
    void UseCamera(const std::string& productId) {
        // Set before the call, so the destructor restores the usual model even if configuring
        // fails. Call this before Start(), so that the window comes up with the new model.
        otherCamera_ = true;
        ASSERT_EQ(devices::SimConfigure("3f1c:" + productId), S_OK);
    }
    bool otherCamera_ = false;
};

// ---------------------------------------------------------------------------
// Rates and sizes

struct RateCase {
    // The part after the colon in the identifier given to SimConfigure; UseCamera puts "3f1c:" in
    // front.
    const char* productId;
    int sizeIndex;
    // Entry texts in the order the list must show them, fastest first. The first one is also the
    // rate that the size change selects.
    QStringList rates;
    bool restartDue;  // FrameRatePending after the choice
};

class RateListTest : public SettingsOutputTest, public testing::WithParamInterface<RateCase> {};

TEST_P(RateListTest, ChoosingASizeOffersItsRates) {
    const RateCase& c = GetParam();
    UseCamera(c.productId);
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    // From another size, so that the choice changes the shown size.
    ChooseEntry(f->VideoSize, c.sizeIndex == 0 ? 1 : 0);
    // The detour over another size may have set the flag already, so it is cleared to show what
    // this one choice does.
    f->FrameRatePending = false;
    ChooseEntry(f->VideoSize, c.sizeIndex);
    ASSERT_EQ(f->VideoSize->ItemIndex(), c.sizeIndex);
    // Photo and video share the size, so choosing one moves the other.
    EXPECT_EQ(f->PhotoSize->ItemIndex(), c.sizeIndex);
    EXPECT_EQ(Items(f->FrameRate), c.rates);
    EXPECT_EQ(f->FrameRate->ItemIndex(), 0);
    EXPECT_EQ(f->FrameRatePending, c.restartDue);
    // The chosen rate is in the capture format already.
    const VIDEOINFOHEADER& format = MainForm->DirectShow1->CaptureFormat();
    // The frame time counts units of 100 ns, 10,000,000 to the second: a rate of 30 gives 333333
    // and a rate of 22 gives 454545.
    EXPECT_EQ(format.AvgTimePerFrame, 10000000LL / c.rates.front().toInt());
    EXPECT_EQ(format.bmiHeader.biCompression, FOURCC_YUY2);
}

// The rates depend on both model and size: c5a1 starts at 30 for index 4 but at 8 for index 6,
// while c5a4 starts at 22 for index 4. In these cases the lists that start with 22 are the ones
// that make no restart due.
INSTANTIATE_TEST_SUITE_P(Models, RateListTest,
                         testing::Values(RateCase{"c5a1", 4, {"30", "20", "15", "10", "5"}, true},
                                         RateCase{"c5a1", 2, {"30", "20", "15", "10", "5"}, true},
                                         RateCase{"c5a4", 4, {"22", "20", "15", "10", "5"}, false},
                                         RateCase{"c5a2", 0, {"22", "20", "15", "10", "5"}, false},
                                         RateCase{"c5a1", 5, {"20", "15", "10", "5"}, true},
                                         RateCase{"c5a1", 6, {"8", "5"}, true},
                                         RateCase{"c5a3", 7, {"5"}, true}));

TEST_F(SettingsOutputTest, ChoosingARateFillsTheCaptureFormatAndMakesARestartDue) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    // Cleared after the page is open, so that the flag seen below comes from the rate choice
    // alone.
    f->FrameRatePending = false;
    ChooseEntry(f->FrameRate, 2);  // "15"
    EXPECT_TRUE(f->FrameRatePending);
    const VIDEOINFOHEADER& format = MainForm->DirectShow1->CaptureFormat();
    EXPECT_EQ(format.AvgTimePerFrame, 10000000LL / 15);
    // Rate times pixels times 16 bits for each YUY2 pixel, 73,728,000 here. The image size below
    // uses the same pixels at two bytes each, 614,400.
    EXPECT_EQ(format.dwBitRate, 15u * 640 * 480 * 16);
    EXPECT_EQ(format.bmiHeader.biSizeImage, 640u * 480 * 2);
}

struct SizeRuleCase {
    const char* productId;
    // The number of sizes the model offers. A list of 8 ends with 1600x1200 and a list of 5 with
    // 640x480.
    int sizes;
};
class ModelSizeTest : public SettingsOutputTest,
                      public testing::WithParamInterface<SizeRuleCase> {};

TEST_P(ModelSizeTest, ShowingTheWindowLeavesTheModelsSizes) {
    UseCamera(GetParam().productId);
    Start();
    // Shown twice on the same form, because it is hidden and not freed in between. Entries added
    // or removed on showing would make the count drift from one pass to the next.
    for (int showing = 0; showing < 2; ++showing) {
        ShowWindow();
        Form()->hide();
    }
    EXPECT_EQ(Form()->PhotoSize->Count(), GetParam().sizes);
    EXPECT_EQ(Form()->VideoSize->Count(), GetParam().sizes);
    // Checking the last entry along with the count shows that the list was cut at the right end.
    EXPECT_EQ(Form()->VideoSize->Item(GetParam().sizes - 1),
              GetParam().sizes == 8 ? "1600x1200" : "640x480");
}

// Covers models with the full list and models that stop at 640x480, so that neither length can be
// taken as fixed.
INSTANTIATE_TEST_SUITE_P(Models, ModelSizeTest,
                         testing::Values(SizeRuleCase{"c5a1", 8}, SizeRuleCase{"c5a2", 5},
                                         SizeRuleCase{"c5a4", 5}, SizeRuleCase{"c5a5", 8},
                                         SizeRuleCase{"c5a7", 5}));

TEST_F(SettingsOutputTest, FocusChoicesShowOnlyOnModelsWithAFocusDrive) {
    UseCamera("c5a4");
    Start();
    ShowWindow();
    EXPECT_FALSE(Form()->FocusAvailable);
    EXPECT_FALSE(Form()->Focus_Normal->isVisible());
    EXPECT_FALSE(Form()->bsSkinStdLabel12->isVisible());
    // The first window has to be gone before the model changes; the second Start() then builds a
    // form that asks the new camera about its focus.
    FreeForms();
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a5"), S_OK);
    Start();
    ShowWindow();
    EXPECT_TRUE(Form()->FocusAvailable);
    EXPECT_TRUE(Form()->Focus_Normal->isVisible());
    EXPECT_TRUE(Form()->Focus_Macro->isVisible());
    // A focus drive brings Normal and Macro into view, but Auto and its label stay hidden even
    // then.
    EXPECT_FALSE(Form()->Focus_Auto->isVisible());
    EXPECT_FALSE(Form()->L_Auto->isVisible());
}

// ---------------------------------------------------------------------------
// Compressor lists

struct CompressorModeCase {
    // Decides which entries the window puts ahead of the component's compressors and whether the
    // lists are shown at all.
    DWORD mode;
    const char* storedVideo;
    const char* storedAudio;
    // The list's first entry, which is not the same thing as the selected one in shownVideo.
    const char* firstVideo;
    const char* shownVideo;
    const char* shownAudio;
    bool listsShown;
    bool rateShown;
};

class CompressorModeTest : public SettingsOutputTest,
                           public testing::WithParamInterface<CompressorModeCase> {};

TEST_P(CompressorModeTest, ListsFollowTheCompressorMode) {
    const CompressorModeCase& c = GetParam();
    // The mode is kept under the root key, while the two compressor names belong to the settings
    // key.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kRootKeyPath, "COMPRESSORMODE", c.mode));
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "Compressor", c.storedVideo));
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "AudCompressor", c.storedAudio));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    EXPECT_EQ(f->RecordCompressor->Item(0), c.firstVideo);
    // The component's compressors follow the window's own entries.
    std::vector<std::string> video, audio;
    MainForm->DirectShow1->GetCompressorsList(&video);
    MainForm->DirectShow1->GetAudioCompressorsList(&audio);
    // Mode 2 puts WMV or WMA ahead of the uncompressed entry, which makes two entries of the
    // window's own; the other modes have one. The component's list therefore begins at index own.
    const int own = c.mode == 2 ? 2 : 1;
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(f->RecordCompressor->Count(), static_cast<int>(video.size()) + own);
    // Matching the entry right after the window's own ones with the component's first shows that
    // nothing was lost or inserted at the seam.
    EXPECT_EQ(f->RecordCompressor->Item(own).toStdString(), video.front());
    EXPECT_EQ(f->AudioCompressor->Count(), static_cast<int>(audio.size()) + own);
    EXPECT_EQ(f->AudioCompressor->Item(own).toStdString(), audio.front());
    EXPECT_EQ(f->RecordCompressor->Text(), c.shownVideo);
    EXPECT_EQ(f->AudioCompressor->Text(), c.shownAudio);
    EXPECT_EQ(f->RecordCompressor->isVisible(), c.listsShown);
    EXPECT_EQ(f->bsSkinStdLabel28->isVisible(), c.listsShown);
    // The rate goes out of view when WMV is the shown compressor, along with its label; in the
    // other cases it stays, even in mode 1 where the compressor list is hidden.
    EXPECT_EQ(f->FrameRate->isVisible(), c.rateShown);
    EXPECT_EQ(f->bsSkinStdLabel26->isVisible(), c.rateShown);
    // The component gets the stored name as it was read.
    EXPECT_EQ(MainForm->DirectShow1->CompressorName(), c.storedVideo);
    // With "Gone Audio" stored, the list shows "No Compress WAV" while the component still holds
    // "Gone Audio": falling back in the list does not rewrite the name passed on.
    EXPECT_EQ(MainForm->DirectShow1->AudioCompressorName(), c.storedAudio);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompressorModeTest,
    testing::Values(CompressorModeCase{2, "", "", "WMV", "WMV", "WMA", true, false},
                    CompressorModeCase{2, "No Compress AVI", "No Compress WAV", "WMV",
                                       "No Compress AVI", "No Compress WAV", true, true},
                    CompressorModeCase{0, "AVI", "WAV", "No Compress AVI", "No Compress AVI",
                                       "No Compress WAV", true, true},
                    // A compressor that is no longer there shows the first entry.
                    CompressorModeCase{0, "Gone Codec", "Gone Audio", "No Compress AVI",
                                       "No Compress AVI", "No Compress WAV", true, true},
                    CompressorModeCase{1, "No Compress AVI", "No Compress WAV", "No Compress AVI",
                                       "No Compress AVI", "No Compress WAV", false, true}));

TEST_F(SettingsOutputTest, ChoosingWmvHidesTheRateAndChoosesTheFirstRateAgain) {
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kRootKeyPath, "COMPRESSORMODE", 2));
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "Compressor", "No Compress AVI"));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    // A rate other than the first, so that a return to the first can be seen.
    ChooseEntry(f->FrameRate, 3);
    ASSERT_EQ(f->FrameRate->Text(), "10");
    ChooseEntry(f->RecordCompressor, 0);
    EXPECT_EQ(MainForm->DirectShow1->CompressorName(), "WMV");
    EXPECT_FALSE(f->FrameRate->isVisible());
    // The list is hidden by now but still holds its choice: it went from "10" back to "30", the
    // first rate of this size.
    EXPECT_EQ(f->FrameRate->Text(), "30");
}

// ---------------------------------------------------------------------------
// Stored choices

TEST_F(SettingsOutputTest, StoredAudioIndexWinsOverTheStoredName) {
    Start();
    TSettingsForm* f = Form();
    // Three devices, the stored name naming the first.
    f->AudioList->Clear();
    for (const char* name : {"Mic One", "Mic Two", "Mic Three"})
        f->AudioList->Add(name);
    // The stored name points to entry 0 and the index to entry 2, so the outcome tells which of
    // them was used.
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "AudioDevice", "mic one"));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "AudioIndex", 2));
    f->LoadSettings();
    EXPECT_EQ(f->AudioList->ItemIndex(), 2);
    // The capture component has to follow the list, or it would record from another device than
    // the one shown.
    EXPECT_EQ(MainForm->DirectShow1->AudioDevice(), 2);
    // An index past the list is not used: the name chooses.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "AudioIndex", 7));
    // Differs from the entry "Mic Two" in case alone, so finding index 1 also shows that names are
    // compared without regard to case.
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "AudioDevice", "MIC TWO"));
    f->LoadSettings();
    EXPECT_EQ(f->AudioList->ItemIndex(), 1);
}

struct FlagCase {
    // Written as they stand to all three flags, so one case covers the photo date, the video date
    // and the audio capture box.
    const char* bytes;
    bool on;
};
class FlagStringTest : public SettingsOutputTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(FlagStringTest, OnlyAFirstByteYIsOn) {
    const std::string bytes = GetParam().bytes;
    for (const char* name : {"PicShowDate", "ShowDate", "CapAudio"})
        ASSERT_NO_FATAL_FAILURE(WriteRawText(kSettingValueKeyPath, name, bytes));
    Start();
    EXPECT_EQ(Form()->PicShowDate->Checked(), GetParam().on);
    EXPECT_EQ(Form()->VideoShowDate->Checked(), GetParam().on);
    EXPECT_EQ(Form()->Chk_CapAudio->Checked(), GetParam().on);
    EXPECT_EQ(MainForm->DirectShow1->ShowDate(), GetParam().on);
}

// "Yes" counts because just the first byte is looked at, while a lower-case "y" and a "1" do not.
INSTANTIATE_TEST_SUITE_P(Values, FlagStringTest,
                         testing::Values(FlagCase{"Y", true}, FlagCase{"Yes", true},
                                         FlagCase{"N", false}, FlagCase{"y", false},
                                         FlagCase{"1", false}, FlagCase{"", false}));

// Each number lies beyond the end of its list or range. Every one must lead to a usable choice;
// none may be used as an index or clamped to the nearest end.
TEST_F(SettingsOutputTest, StoredValuesOutsideTheirRangeFallBackToTheFactoryChoice) {
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "SizeIndex", 99));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "FRate", 40));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "PicFormatIndex", 5));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Zoom", 5000));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "ProfileIndex", 9));
    // A profile of the wrong size is not taken.
    store::KeyValueStore& st = store::CurrentUserStore();
    {
        // The inner scope closes the key before Start() reads the same values.
        store::ScopedKey k(st);
        ASSERT_EQ(k.Open(kSimulatedProperties), store::ERROR_SUCCESS);
        // A recognisable filler: any four of these bytes read as an int give 0x7f7f7f7f, the
        // number the loop at the end looks for in the sliders.
        const std::string shortBlock(100, '\x7f');
        ASSERT_EQ(st.Write(k.Get(), store::ProfileValueName(6), store::REG_BINARY,
                           reinterpret_cast<const BYTE*>(shortBlock.data()), 100),
                  store::ERROR_SUCCESS);
    }
    Start();
    TSettingsForm* f = Form();
    // Index 4 is 640x480, and photo and video fall back to it together.
    EXPECT_EQ(f->VideoSize->ItemIndex(), 4);
    EXPECT_EQ(f->PhotoSize->ItemIndex(), 4);
    EXPECT_EQ(f->FrameRate->ItemIndex(), 0);
    EXPECT_EQ(f->ExportFile->ItemIndex(), 0);
    // Slider position 0 stands for 100 percent, the unzoomed picture.
    EXPECT_EQ(f->ZoomSlider->Value(), 0);
    EXPECT_EQ(f->ZoomPercent, 100);
    // No eighth preset: the window keeps the profile it had (the first).
    EXPECT_EQ(f->ProfileIndex, 0);
    for (const ImagePropertyRow& row : f->ImagePropertyRows)
        EXPECT_NE(row.Slider->Value(), 0x7f7f7f7f);
}

TEST_F(SettingsOutputTest, ALoadStartedInsideALoadGoesThrough) {
    Start();
    TSettingsForm* f = Form();
    // A handler that runs during the load starts another, as the messages a
    // size change lets run can.
    int nested = 0;
    f->ExportFile->OnChange = [&](skin::TbsSkinControl*) {
        // Only the first call starts a nested load. Without the counter, a change raised by the
        // inner load could start yet another one, and so on without end.
        if (nested++ == 0)
            f->LoadSettings();
    };
    // The new format differs from the one loaded at startup, so the next load changes the list and
    // sets off the handler.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "PicFormatIndex", 1));
    f->LoadSettings();
    // Shows that the handler really ran; without it the test would pass just as well with no
    // nested load at all.
    EXPECT_GE(nested, 1);
    EXPECT_EQ(f->ExportFile->ItemIndex(), 1);
}

TEST_F(SettingsOutputTest, VolumeIsWrittenOnApplyAndNeverRead) {
    // A marker value: if a load read it, the gauge would show 1234 below.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kSettingValueKeyPath, "Volume", 1234));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    EXPECT_NE(f->WaveIn->Value(), 1234);
    Click(f->Btn_Apply);
    // Apply replaces the marker with what the gauge shows, so the value travels from window to
    // store and not back.
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "Volume"),
              static_cast<DWORD>(f->WaveIn->Value()));
}

// ---------------------------------------------------------------------------
// Recording volume

class VolumeTest : public SettingsOutputTest {
  protected:
    // Finds the simulated microphone by name and returns its mixer, or null when there is none.
    // The tests use it to change the volume from outside the window.
    devices::IRecordingMixerControl* Microphone() {
        for (const auto& d : devices::EnumerateAudioInputDevices()) {
            if (d->FriendlyName() == devices::kSimMicrophoneName) {
                // Mixer() returns a plain pointer, so the device is kept here; the list it came
                // from is gone once the loop ends.
                mic_ = d;
                return d->Mixer();
            }
        }
        return nullptr;
    }
    // Runs the window's timer until the gauge shows value (bounded).
    bool GaugeReaches(int value) {
        // Up to 200 waits of 10 ms make two seconds, room for about eight ticks of the 250 ms
        // timer.
        for (int i = 0; i < 200 && Form()->WaveIn->Value() != value; ++i)
            QTest::qWait(10);
        return Form()->WaveIn->Value() == value;
    }
    std::shared_ptr<devices::IAudioInputDevice> mic_;
};

TEST_F(VolumeTest, GaugeFollowsTheMicrophoneAndDraggingSetsIt) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    devices::IRecordingMixerControl* mixer = Microphone();
    ASSERT_NE(mixer, nullptr);
    Click(f->Btn_Output);
    Click(f->BTN_Output_Audio);
    // The mixer fetched above belongs to this device; with another one selected, the gauge would
    // follow a different volume.
    ASSERT_EQ(f->AudioList->Text().toStdString(), devices::kSimMicrophoneName);
    EXPECT_TRUE(f->VolumeTimer->isActive());
    EXPECT_EQ(f->VolumeTimer->interval(), 250);
    EXPECT_TRUE(f->WaveIn->isEnabled());
    EXPECT_EQ(f->WaveIn->MinValue(), 0);
    EXPECT_EQ(f->WaveIn->MaxValue(), 65535);

    // Two different values in a row, so that the gauge cannot match merely by having stood there
    // already.
    mixer->SetValue(20000);
    EXPECT_TRUE(GaugeReaches(20000));
    mixer->SetValue(41000);
    EXPECT_TRUE(GaugeReaches(41000));

    // A drag from the left quarter to three quarters of the gauge.
    const int w = f->WaveIn->width();
    Drag(f->WaveIn, QPoint(w / 4, 8), QPoint(w / 2, 0), 10);
    // The pointer ends at w/4 + w/2, and the gauge maps that spot to its range: for a width of 100
    // this is 75 * 65535 / 100 = 49151. The mixer must then hold the same number.
    const int expected = (w / 4 + w / 2) * 65535 / w;
    EXPECT_EQ(f->WaveIn->Value(), expected);
    EXPECT_EQ(static_cast<int>(mixer->Value()), expected);
    // The timer has to be running after the drag, or later changes from outside would no longer
    // reach the gauge.
    EXPECT_TRUE(f->VolumeTimer->isActive());

    // Leaving the Audio sub-page stops the timer at its next tick.
    Click(f->BTN_Output_Photo);
    // The timer stops itself on a tick, not on the click, so the test waits up to a second, about
    // four ticks.
    for (int i = 0; i < 100 && f->VolumeTimer->isActive(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(f->VolumeTimer->isActive());
}

TEST_F(VolumeTest, WithoutAudioDevicesTheGaugeShowsNothingAndStaysDisabled) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The shown list and the form's device names describe the same devices, so both are emptied.
    f->AudioList->Clear();
    f->AudioDeviceNames.clear();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Audio);
    // Any value other than 0 will do: it makes the drop to 0 visible as the work of a tick.
    f->WaveIn->SetValue(500);
    for (int i = 0; i < 100 && f->WaveIn->Value() != 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(f->WaveIn->Value(), 0);
    EXPECT_FALSE(f->WaveIn->isEnabled());
    EXPECT_TRUE(f->VolumeTimer->isActive());
    // A marker that the failed read must replace with 0, so the caller is not left with an old
    // number.
    velmo::DWORD value = 77;
    // False as the first argument reads the volume into value; true writes value to the device.
    EXPECT_FALSE(f->AccessMicrophoneVolume(false, &value));
    EXPECT_EQ(value, 0u);
}

TEST_F(VolumeTest, ADeviceWithoutAMixerDisablesTheGauge) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // An entry that no mixer answers to. The list accepts it, but the lookup by name finds no
    // volume control.
    f->AudioList->Add("No Such Input");
    ChooseEntry(f->AudioList, f->AudioList->Count() - 1);
    EXPECT_FALSE(f->WaveIn->isEnabled());
    velmo::DWORD value = 5;
    // A write has to report failure as well and not fall back on the control of the device
    // selected before.
    EXPECT_FALSE(f->AccessMicrophoneVolume(true, &value));
}

// Mixers of other devices: the wave-in line's faders (the last one wins),
// else the volume of its microphone source, else none.
class FakeMixer : public os::MixerDevice {
  public:
    // The first list holds the controls of the recording line itself, the second those of its
    // microphone source.
    FakeMixer(std::string name, std::vector<os::MIXERCONTROL> destination,
              std::vector<os::MIXERCONTROL> microphone)
        : name_(std::move(name)),
          destination_(std::move(destination)),
          microphone_(std::move(microphone)) {}
    std::string Name() const override { return name_; }
    // Describes one recording line, id 1, with two sources. The plain line, id 2, comes ahead of
    // the microphone, id 3, so a search has to go by type and cannot just take the first source.
    std::vector<os::MixerLineDescription> Destinations() override {
        os::MixerLineDescription waveIn;
        waveIn.line.dwLineID = 1;
        waveIn.line.dwComponentType = os::MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        waveIn.line.szName = "Recording";
        waveIn.controls = destination_;
        os::MixerLineDescription line;
        line.line.dwLineID = 2;
        line.line.dwComponentType = os::MIXERLINE_COMPONENTTYPE_SRC_LINE;
        os::MixerLineDescription mic;
        mic.line.dwLineID = 3;
        mic.line.dwComponentType = os::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        mic.controls = microphone_;
        waveIn.sources = {line, mic};
        return {waveIn};
    }
    bool GetValue(velmo::DWORD id, velmo::DWORD, velmo::DWORD* value) override {
        // Refused reads count too, which lets a test wait for ticks whose read fails. On refusal
        // the caller's value is left untouched.
        ++reads_;
        if (refuseReads_)
            return false;
        *value = values_[id];
        return true;
    }
    bool SetValue(velmo::DWORD id, velmo::DWORD, velmo::DWORD value) override {
        values_[id] = value;
        return true;
    }
    // Current values by control id. An id not set before reads as 0, since the map creates it on
    // first use.
    std::map<velmo::DWORD, velmo::DWORD> values_;
    bool refuseReads_ = false;
    int reads_ = 0;

  private:
    std::string name_;
    std::vector<os::MIXERCONTROL> destination_, microphone_;
};

struct MixerCase {
    const char* device;
    // When false, the test stops after checking the disabled gauge, so the numbers below are not
    // used.
    bool found;
    velmo::DWORD lineId, controlId, minimum, maximum;
};

class MixerControlTest : public SettingsOutputTest, public testing::WithParamInterface<MixerCase> {
  protected:
    // Runs before the test body, so the mixers are registered by the time Start() builds the
    // window.
    MixerControlTest() {
        auto c = [](velmo::DWORD id, velmo::DWORD type, velmo::DWORD max) {
            os::MIXERCONTROL control;
            control.dwControlID = id;
            control.dwControlType = type;
            control.dwMaximum = max;
            return control;
        };
        // "Desk Mic" has volume control 5 followed by bass control 6, and 6 is expected to win as
        // the last fader. Mute 4 and the last control, 7, must be passed over, and so must the
        // microphone's own volume 9.
        mixers_ = {
            std::make_shared<FakeMixer>(
                "Desk Mic",
                std::vector<os::MIXERCONTROL>{c(4, os::MIXERCONTROL_CONTROLTYPE_MUTE, 1),
                                              c(5, os::MIXERCONTROL_CONTROLTYPE_VOLUME, 100),
                                              c(6, os::MIXERCONTROL_CONTROLTYPE_BASS, 50),
                                              c(7, 0x50030005, 70)},
                std::vector<os::MIXERCONTROL>{c(9, os::MIXERCONTROL_CONTROLTYPE_VOLUME, 1000)}),
            std::make_shared<FakeMixer>(
                "Plain Mic",
                std::vector<os::MIXERCONTROL>{c(4, os::MIXERCONTROL_CONTROLTYPE_MUTE, 1)},
                std::vector<os::MIXERCONTROL>{c(9, os::MIXERCONTROL_CONTROLTYPE_VOLUME, 1000)}),
            std::make_shared<FakeMixer>("Bare Mic", std::vector<os::MIXERCONTROL>{},
                                        std::vector<os::MIXERCONTROL>{}),
        };
        // The provider hands out shared pointers to the same objects that mixers_ holds, so a test
        // can read and change what the window sees.
        token_ = os::RegisterMixerProvider([this] {
            return std::vector<std::shared_ptr<os::MixerDevice>>(mixers_.begin(), mixers_.end());
        });
    }
    // The provider captures this, so it has to be removed before the fixture's members are
    // destroyed.
    ~MixerControlTest() override { os::UnregisterMixerProvider(token_); }
    std::vector<std::shared_ptr<FakeMixer>> mixers_;
    int token_ = 0;
};

TEST_P(MixerControlTest, TheDevicesVolumeControlIsFound) {
    const MixerCase& c = GetParam();
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The window looks up a mixer by the text of the selected entry, so the fake names have to be
    // in the list.
    for (const char* name : {"Desk Mic", "Plain Mic", "Bare Mic"})
        f->AudioList->Add(name);
    // Both ids are filled in each mixer with different numbers, so the gauge itself tells which
    // control was read: 31 for control 6, 640 for control 9.
    for (auto& m : mixers_)
        m->values_ = {{6, 31}, {9, 640}};
    ChooseEntry(f->AudioList, f->AudioList->IndexOf(c.device));
    ASSERT_EQ(f->AudioList->Text(), c.device);
    EXPECT_EQ(f->WaveIn->isEnabled(), c.found);
    if (!c.found) {
        // The control stays that of the last device that had one: the
        // keyboard passed "Plain Mic" on its way down the list.
        EXPECT_EQ(f->VolumeControlId, 9u);
        return;
    }
    EXPECT_EQ(f->MixerLineId, c.lineId);
    EXPECT_EQ(f->VolumeControlId, c.controlId);
    EXPECT_EQ(f->VolumeMinimum, c.minimum);
    EXPECT_EQ(f->VolumeMaximum, c.maximum);
    EXPECT_EQ(f->WaveIn->MaxValue(), static_cast<int>(c.maximum));
    EXPECT_EQ(f->WaveIn->Value(), c.controlId == 6 ? 31 : 640);
    velmo::DWORD value = 12;
    // The write must reach the control that was found, on the selected device; the loop below
    // picks that mixer by name and looks at this one id.
    EXPECT_TRUE(f->AccessMicrophoneVolume(true, &value));
    for (auto& m : mixers_) {
        if (m->Name() == c.device) {
            EXPECT_EQ(m->values_[c.controlId], 12u);
        }
    }
}

// A tick whose read fails writes nothing back: the gauge's 0 would silence
// the microphone.
class MixerReadFailureTest : public MixerControlTest {
  protected:
    // Lets the window's timer run until done() holds, at most 10 s (scaled).
    static bool TicksUntil(const std::function<bool()>& done) {
        // Each round waits 10 ms, so the time limit divided by 10 gives the number of rounds, 1000
        // before scaling.
        const int limit = testsupport::ScaledMs(10000) / 10;
        for (int i = 0; i < limit && !done(); ++i)
            QTest::qWait(10);
        // Asks once more, so a condition that came true during the last wait still counts.
        return done();
    }
};

TEST_F(MixerReadFailureTest, AFailedReadLeavesTheVolumeAlone) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    f->AudioList->Add("Desk Mic");
    // The same object the provider hands to the window, so the switch to refusing takes effect on
    // the next read.
    FakeMixer& desk = *mixers_[0];
    desk.values_ = {{6, 31}};
    ChooseEntry(f->AudioList, f->AudioList->IndexOf("Desk Mic"));
    ASSERT_TRUE(f->WaveIn->isEnabled());
    Click(f->Btn_Output);
    // The gauge is kept up to date while the Audio sub-page is open, so the page must be shown for
    // ticks to read the mixer.
    Click(f->BTN_Output_Audio);
    ASSERT_EQ(f->AudioList->Text(), "Desk Mic");
    ASSERT_TRUE(f->VolumeTimer->isActive());
    desk.refuseReads_ = true;
    const int before = desk.reads_;
    // Two ticks: the first may have begun its read before the refusal.
    ASSERT_TRUE(TicksUntil([&] { return desk.reads_ >= before + 2; }));
    // Control 6 started at 31. Had a tick written the gauge's value back after its failed read,
    // this would be 0.
    EXPECT_EQ(desk.values_[6], 31u);
    desk.refuseReads_ = false;
    const int refused = desk.reads_;
    // Both conditions are needed: a fresh read shows that a tick ran after the refusal ended, and
    // 31 that the gauge took its result.
    ASSERT_TRUE(TicksUntil([&] { return desk.reads_ > refused && f->WaveIn->Value() == 31; }));
    EXPECT_EQ(desk.values_[6], 31u);
}

INSTANTIATE_TEST_SUITE_P(Devices, MixerControlTest,
                         testing::Values(MixerCase{"Desk Mic", true, 1, 6, 0, 50},
                                         MixerCase{"Plain Mic", true, 3, 9, 0, 1000},
                                         MixerCase{"Bare Mic", false, 0, 0, 0, 0}));

// ---------------------------------------------------------------------------
// Folders

using FolderTest = SettingsOutputTest;

TEST_F(FolderTest, EmptyFoldersAreReplacedAndWrittenBackInTheSameLoad) {
    // Two ways of having no folder: an empty text here and a missing value below. The audio folder
    // is set, and it must survive the same load unchanged.
    ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, "PicFilePath", ""));
    DeleteValue(kSettingValueKeyPath, "VideoFilePath");
    ASSERT_NO_FATAL_FAILURE(
        WriteTextValue(kSettingValueKeyPath, "AudioFilePath", "/srv/Shared/Sound"));
    Start();
    TSettingsForm* f = Form();
    EXPECT_EQ(f->PhotoPath->text().toStdString(), Dir("Ann/Pictures"));
    EXPECT_EQ(f->VideoPath->text().toStdString(), Dir("Ann/Videos"));
    // Shown exactly as stored, capitals and all.
    EXPECT_EQ(f->AudioPath->text().toStdString(), "/srv/Shared/Sound");
    // Apply was not clicked, so the replaced folder can only have been written by the load.
    EXPECT_EQ(ReadTextValue(kSettingValueKeyPath, "PicFilePath"), Dir("Ann/Pictures"));
    // Read as raw bytes to show that the text is stored with its closing null byte.
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "VideoFilePath"), Dir("Ann/Videos") + '\0');
    EXPECT_EQ(MainForm->SavePictureDialog.InitialDir.toStdString(), Dir("Ann/Pictures"));
    EXPECT_EQ(MainForm->SaveVideoDialog.InitialDir.toStdString(), Dir("Ann/Videos"));
}

// The folders the three save dialogs start in, from what the store holds
// and how the desktop's user folders are set up.
struct FolderCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores, as gtest requires.
    const char* label;
    bool userDirsFile;     // the home's user-dirs.dirs names Ann's folders
    const char* stored;    // the stored value of all three; nullptr: none
    bool writtenBack;      // the load replaced it and wrote the fallback
    const char* pictures;  // under home: the photo dialog's folder (and so on)
    const char* videos;
    const char* music;
};

// gtest finds this by argument type and prints the label in messages; otherwise it would dump the
// struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class FolderFallbackTest : public SettingsOutputTest,
                           public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderFallbackTest, SaveDialogsStartInAnExistingFolderWithNoName) {
    const FolderCase& c = GetParam();
    // A fresh home of its own, nothing in the environment: only the file
    // (or nothing) configures the folders.
    const std::string home = Dir("home");
    std::filesystem::create_directories(home + "/.config");
    // These overrides last until the end of the test, which has to cover both the load and the
    // save dialogs below.
    ScopedEnv homeEnv("HOME", home);
    // Without this variable the configuration folder is .config under HOME, where the user-dirs
    // file is written below.
    ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv pictures("XDG_PICTURES_DIR", std::nullopt);
    ScopedEnv videos("XDG_VIDEOS_DIR", std::nullopt);
    ScopedEnv music("XDG_MUSIC_DIR", std::nullopt);
    if (c.userDirsFile) {
        // Makes the parent alone. Pictures, Videos and Music are left out, so the check at the end
        // shows that they get created.
        std::filesystem::create_directories(home + "/Ann");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before Start() reads it.
        std::ofstream(home + "/.config/user-dirs.dirs")
            << "XDG_PICTURES_DIR=\"$HOME/Ann/Pictures\"\n"
            << "XDG_VIDEOS_DIR=\"$HOME/Ann/Videos\"\n"
            << "XDG_MUSIC_DIR=\"$HOME/Ann/Music\"\n";
    }
    // Photo, video, audio: the same order as the capture modes 0 to 2 and the expected folders, so
    // one index serves all three.
    const char* names[] = {"PicFilePath", "VideoFilePath", "AudioFilePath"};
    for (const char* name : names) {
        if (c.stored)
            ASSERT_NO_FATAL_FAILURE(WriteTextValue(kSettingValueKeyPath, name, c.stored));
        else
            DeleteValue(kSettingValueKeyPath, name);
    }
    Start();
    const std::string expected[] = {home + c.pictures, home + c.videos, home + c.music};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(names[kind]);
        const std::optional<std::string> stored = ReadTextValue(kSettingValueKeyPath, names[kind]);
        // The stored pointer is turned into a string only when nothing was written back, so a case
        // with nullptr must have writtenBack set to true.
        EXPECT_EQ(stored, c.writtenBack ? expected[kind] : std::string(c.stored));
    }

    // Save in each mode: the dialog opens in the folder with an empty name.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(names[mode]);
        // The dialog records are cleared for each mode, so the count of one below covers this save
        // alone.
        scripted_.ClearCalls();
        MainForm->CaptureMode = mode;
        MainForm->SaveBtnClick();
        std::vector<os::SaveDialogRequest> saves;
        for (const os::DialogCall& call : scripted_.Calls())
            if (call.kind == os::DialogCall::Kind::kSaveFile)
                saves.push_back(call.save);
        // Fatal, because the lines below read the first element.
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].initialDir, expected[mode]);
        EXPECT_EQ(saves[0].fileName, "");
        EXPECT_TRUE(std::filesystem::is_directory(expected[mode])) << "made when missing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFallbackTest,
    testing::Values(FolderCase{"Configured", true, "", true, "/Ann/Pictures", "/Ann/Videos",
                               "/Ann/Music"},
                    FolderCase{"ConfiguredNoValues", true, nullptr, true, "/Ann/Pictures",
                               "/Ann/Videos", "/Ann/Music"},
                    FolderCase{"Unconfigured", false, "", true, "/Pictures", "/Videos", "/Music"},
                    // A stored folder that is gone stays stored (a medium may come
                    // back); its dialog starts in the fallback.
                    FolderCase{"MissingStoredFolder", true, "/nonexistent/velmo/exist", false,
                               "/Ann/Pictures", "/Ann/Videos", "/Ann/Music"},
                    FolderCase{"MissingStoredFolderUnconfigured", false, "/nonexistent/velmo/exist",
                               false, "/Pictures", "/Videos", "/Music"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FolderTest, BrowseButtonsAskForAFolderAndApplyStoresIt) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Output);
    struct Row {
        skin::TbsSkinButton* page;
        skin::TbsSkinButton* browse;
        QLineEdit* box;
        const char* value;
    } rows[] = {{f->BTN_Output_Photo, f->BTN_Photo_Browse, f->PhotoPath, "PicFilePath"},
                {f->BTN_Output_Video, f->BTN_Video_Browse, f->VideoPath, "VideoFilePath"},
                {f->BTN_Output_Audio, f->BTN_Audio_Browse, f->AudioPath, "AudioFilePath"}};
    // The first browser starts in the test's temporary folder; after that the loop moves this
    // along with the choices.
    std::string start = temp_.Path();
    for (const Row& r : rows) {
        // The value's name is the last part of the path, which gives the three kinds different
        // folders; a box filled from the wrong answer would show.
        const std::string chosen = Dir("Ann/Music") + "/" + r.value;
        std::filesystem::create_directories(chosen);
        // The answer has to be queued before the click, because the click opens the dialog that
        // takes it.
        scripted_.QueueFolderAnswer(chosen);
        Click(r.page);
        Click(r.browse);
        ASSERT_FALSE(scripted_.Calls().empty());
        const os::DialogCall call = scripted_.Calls().back();
        EXPECT_EQ(call.folder.caption, "Select File Folder");
        EXPECT_EQ(call.folder.startFolder, start);
        EXPECT_EQ(r.box->text().toStdString(), chosen);
        start = chosen;  // the next browser starts where this one ended
        // Nothing is stored before Apply.
        EXPECT_NE(ReadTextValue(kSettingValueKeyPath, r.value), chosen);
    }
    // A cancelled browser changes nothing.
    scripted_.QueueFolderAnswer(std::nullopt);
    // The audio box was filled last, so its text equals start, and cancelling must leave it that
    // way.
    Click(f->BTN_Audio_Browse);
    EXPECT_EQ(f->AudioPath->text().toStdString(), start);
    // A single Apply stores all three folders, although the Audio page is the one in view.
    Click(f->Btn_Apply);
    for (const Row& r : rows)
        EXPECT_EQ(ReadTextValue(kSettingValueKeyPath, r.value), Dir("Ann/Music") + "/" + r.value);
}

}  // namespace
}  // namespace velmo::app::test
