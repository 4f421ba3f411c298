// The settings window's camera image controls on the simulated camera: what a
// load sends, what each control sends when a person uses it, the profiles,
// the night-mode lock, the digital zoom and its window, and the failures
// that must stay silent.
#include "SettingsTestSupport.h"

#include <devices/SimulatedDevices.h>
#include <framefilter/MyTransFilter.h>

namespace velmo::app::test {
namespace {

using store::kPropertyValueKeyPath;

// Checks the controls from two sides: the form shows the choice, and probe_ asks the simulated
// camera for the value it holds, so a control that changes its looks without sending anything is
// caught. Tests that depend on stored values write them before Start(), because the load that
// reads them runs during startup.
class SettingsCameraTest : public SettingsWindowTest {
  protected:
    // A block whose six slider entries sit at a fraction of each camera range,
    // with the other entries marked so that a rewrite would show.
    store::ProfileBlock BlockAt(int numerator, int denominator) {
        store::ProfileBlock block;
        // The marking pass has to come first, because the passes below overwrite some of the same
        // entries. EXPECT is used throughout since gtest's fatal asserts need a function that
        // returns void, and this one returns the block.
        for (int e = 0; e < store::ProfileBlock::kEntryCount; ++e)
            EXPECT_TRUE(block.SetEntry(e, {1000 + e, 2}));
        for (int n = 0; n < store::kSliderCount; ++n) {
            std::optional<PropertyRange> r =
                probe_.Range(kSliderCodes[static_cast<std::size_t>(n)]);
            EXPECT_TRUE(r.has_value());
            // Multiplying before dividing keeps the fraction in integer arithmetic: a range of -10
            // to 10 at 1/3 gives -10 + 20 * 1 / 3 = -4. Dividing 1 by 3 first would give 0 and put
            // the slider at its minimum.
            EXPECT_TRUE(
                block.SetEntry(n, {r->Min + (r->Max - r->Min) * numerator / denominator, 2}));
        }
        // Backlight is an on/off entry, so it gets a real value in place of its marker.
        EXPECT_TRUE(block.SetEntry(store::kEntryBacklight, {0, 2}));
        return block;
    }

    CameraProbe probe_;
};

TEST_F(SettingsCameraTest, LoadingSendsEveryStoredOptionToTheCamera) {
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Mirror", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flip", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flicker", 1));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "NightMode", 1));
    // The profile block below carries backlight 0, yet the camera must end up with 1, so this
    // separate value has to win over the profile's entry.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Backlight", 1));
    // The stored choice and the value sent are on different scales: 2 in the store selects Macro,
    // and Macro reaches the camera as 1.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Focus", 2));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "ProfileIndex", 3));
    const store::ProfileBlock block = BlockAt(1, 3);
    // The block goes under index 3 to match the ProfileIndex stored above; under another index the
    // load would not pick it up.
    ASSERT_NO_FATAL_FAILURE(WriteProfileValue(kSimulatedProperties, 3, block));
    Start();

    TSettingsForm* f = Form();
    EXPECT_TRUE(f->Chk_Mirror->Checked());
    EXPECT_TRUE(f->Chk_Flip->Checked());
    EXPECT_TRUE(f->F50Hz->Checked());
    EXPECT_TRUE(f->Chk_NightMode->Checked());
    EXPECT_TRUE(f->Chk_Backlight->Checked());
    EXPECT_TRUE(f->Focus_Macro->Checked());
    EXPECT_EQ(f->ProfileIndex, 3);
    // The "_1" ending marks the selected preset. Custom is profile 6 and not selected here, so it
    // keeps its plain skin.
    EXPECT_EQ(f->Btn_Sunny->SkinDataName(), "button4_1");
    EXPECT_EQ(f->Btn_Custom->SkinDataName(), "button7");

    EXPECT_EQ(probe_.Value(kMirror), 1);
    EXPECT_EQ(probe_.Value(kFlip), 1);
    EXPECT_EQ(probe_.Value(kFlicker), 1);
    EXPECT_EQ(probe_.Value(kNightMode), 1);
    EXPECT_EQ(probe_.Value(kBacklight), 1);
    EXPECT_EQ(probe_.Value(kFocus), 1);  // Macro: {1, 2}
    for (int n = 0; n < store::kSliderCount; ++n) {
        // Each row is checked at the camera for what was sent and on the slider for what a person
        // sees; the two could differ if the load did only half its work.
        EXPECT_EQ(probe_.Value(kSliderCodes[static_cast<std::size_t>(n)]), block.Entry(n).Value)
            << "row " << n;
        EXPECT_EQ(f->ImagePropertyRows[static_cast<std::size_t>(n)].Slider->Value(),
                  block.Entry(n).Value);
    }
    // The mirror and flip reached the bridge's control register.
    BYTE control = 0;
    ASSERT_TRUE(devices::SimReadBridgeRegister(0, devices::kSimControlRegisterAddress, &control));
    // The bits are tested by mask, so whatever else the register holds does not matter.
    EXPECT_NE(control & devices::kSimControlMirrorBit, 0);
    EXPECT_NE(control & devices::kSimControlFlipBit, 0);
}

// "Flicker" 1 alone means 50 Hz.
struct FlickerCase {
    DWORD stored;
    // False means 60 Hz.
    bool fifty;
};
class FlickerLoadTest : public SettingsCameraTest,
                        public testing::WithParamInterface<FlickerCase> {};

TEST_P(FlickerLoadTest, OnlyOneSelectsFiftyHertz) {
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flicker", GetParam().stored));
    Start();
    EXPECT_EQ(Form()->F50Hz->Checked(), GetParam().fifty);
    EXPECT_EQ(Form()->F60Hz->Checked(), !GetParam().fifty);
    // The camera takes 1 for 50 Hz and 2 for 60 Hz, so the stored number may not simply be passed
    // on: a stored 3 selects 60 Hz and has to arrive as 2.
    EXPECT_EQ(Form()->FlickerEntry.Value, GetParam().fifty ? 1 : 2);
    EXPECT_EQ(probe_.Value(kFlicker), GetParam().fifty ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Stored, FlickerLoadTest,
                         testing::Values(FlickerCase{0, false}, FlickerCase{1, true},
                                         FlickerCase{2, false}, FlickerCase{3, false}));

TEST_F(SettingsCameraTest, EachOptionIsSentWhenClicked) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // A click toggles, so both boxes start from a known unchecked state; then one click has to
    // send 1.
    f->Chk_Mirror->SetChecked(false);
    f->Chk_Flip->SetChecked(false);

    Click(f->Chk_Mirror);
    EXPECT_EQ(probe_.Value(kMirror), 1);
    Click(f->Chk_Flip);
    EXPECT_EQ(probe_.Value(kFlip), 1);
    // Both choices are clicked in turn, so the second is a real change whichever one the load had
    // selected.
    Click(f->F50Hz);
    EXPECT_EQ(probe_.Value(kFlicker), 1);
    Click(f->F60Hz);
    EXPECT_EQ(probe_.Value(kFlicker), 2);
    // The starting state is read rather than assumed, and the expected values are its opposite. If
    // the box was off, the click sends 1 and the click on the label below sends 0 again.
    const bool night = f->Chk_NightMode->Checked();
    Click(f->Chk_NightMode);
    EXPECT_EQ(probe_.Value(kNightMode), night ? 0 : 1);
    EXPECT_EQ(f->LastNightMode, !night);
    // The label beside the night-mode box works it too.
    Click(f->bsSkinStdLabel9);
    EXPECT_EQ(probe_.Value(kNightMode), night ? 1 : 0);
    const bool backlight = f->Chk_Backlight->Checked();
    Click(f->Chk_Backlight);
    EXPECT_EQ(probe_.Value(kBacklight), backlight ? 0 : 1);
    // The backlight is also part of the form's copy of the profile, so a click has to change that
    // entry along with the camera.
    EXPECT_EQ(f->Profile.Entry(store::kEntryBacklight).Value, backlight ? 0 : 1);
    Click(f->Focus_Macro);
    EXPECT_EQ(probe_.Value(kFocus), 1);
    // Macro was chosen just before, so a 0 here can only come from this click and not from a value
    // left by the load.
    Click(f->Focus_Normal);
    EXPECT_EQ(probe_.Value(kFocus), 0);

    // Setting a box that is already checked sends it again.
    ASSERT_TRUE(devices::SimWriteBridgeRegister(0, devices::kSimControlRegisterAddress, 0));
    // The register was cleared behind the form's back, so the box is still checked while the
    // camera says off. Without this check a mirror that stayed on would let the next step pass
    // with nothing sent.
    ASSERT_EQ(probe_.Value(kMirror), 0);
    f->Chk_Mirror->SetChecked(true);
    EXPECT_EQ(probe_.Value(kMirror), 1);

    // Nothing was stored.
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Mirror"), 0u);
}

TEST_F(SettingsCameraTest, SliderMovesSendTheRowsPropertyWithItsStoredFlags) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The sliders sit on the Profiles page, which has to be open before they are used as a person
    // would use them.
    Click(f->Btn_Profiles);
    for (int n = 0; n < store::kSliderCount; ++n) {
        const ImagePropertyRow& row = f->ImagePropertyRows[static_cast<std::size_t>(n)];
        // The tag, the property code and the range must all belong to the same row; a mix-up would
        // make a slider drive another row's property.
        EXPECT_EQ(row.Slider->Tag(), n);
        EXPECT_EQ(row.Code, kSliderCodes[static_cast<std::size_t>(n)]);
        const std::optional<PropertyRange> r = probe_.Range(row.Code);
        ASSERT_TRUE(r);
        EXPECT_EQ(row.Slider->MinValue(), r->Min);
        EXPECT_EQ(row.Slider->MaxValue(), r->Max);
        row.Slider->setFocus(Qt::TabFocusReason);
        // Home comes before End so that End is a real move: a slider already at its maximum would
        // have nothing new to send.
        QTest::keyClick(row.Slider, Qt::Key_Home);
        EXPECT_EQ(probe_.Value(row.Code), r->Min) << n;
        EXPECT_EQ(row.ValueLabel->Caption(), "0%");
        QTest::keyClick(row.Slider, Qt::Key_End);
        EXPECT_EQ(probe_.Value(row.Code), r->Max) << n;
        EXPECT_EQ(row.ValueLabel->Caption(), "100%");
        // The move also lands in the form's copy of the profile, under the row's own entry number;
        // the stored result is checked in the Apply test.
        EXPECT_EQ(f->Profile.Entry(row.Entry).Value, r->Max);
    }
}

// Needs no window, since the text depends on the three numbers alone. A value of 0 between -10 and
// 10 is 10 steps into 20, hence 50%.
TEST(SliderPercentTextTest, ValueLabelsFollowTheRange) {
    struct Case {
        int value, min, max;
        const char* text;
    } cases[] = {
        {0, -10, 10, "50%"},  {10, -10, 10, "100%"},
        {-10, -10, 10, "0%"}, {3, 0, 6, "50%"},
        {5, 5, 5, "0%"},      {2147483647, -2147483647 - 1, 2147483647, "100%"},
    };
    // The last two cases are the edges. An empty range (5 to 5) must give 0% and not divide by
    // zero, and the full int range is wider than an int can hold, so its width has to be worked
    // out in a larger type.
    for (const Case& c : cases)
        EXPECT_EQ(SliderPercentText(c.value, c.min, c.max), c.text) << c.value;
}

TEST_F(SettingsCameraTest, PresetButtonsSelectAndLoadTheirProfile) {
    const store::ProfileBlock halogen = BlockAt(2, 3);
    // Two thirds of the range under index 2, the Halogen preset, so that its values can be told
    // from those already loaded.
    ASSERT_NO_FATAL_FAILURE(WriteProfileValue(kSimulatedProperties, 2, halogen));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Profiles);
    Click(f->Btn_Halogen);
    EXPECT_EQ(f->ProfileIndex, 2);
    const auto buttons = f->PresetButtons();
    // The skin names in profile order, which is not the number order: profile 0 wears button2 and
    // profile 1 button1.
    const char* names[] = {"button2", "button1", "button3", "button4",
                           "button5", "button6", "button7"};
    // Going through all the presets shows that Halogen gained the "_1" ending and that the others
    // are without it, including the one selected before.
    for (int i = 0; i < store::kProfileCount; ++i)
        EXPECT_EQ(buttons[static_cast<std::size_t>(i)]->SkinDataName(),
                  std::string(names[i]) + (i == 2 ? "_1" : ""));
    for (int n = 0; n < store::kSliderCount; ++n)
        EXPECT_EQ(probe_.Value(kSliderCodes[static_cast<std::size_t>(n)]), halogen.Entry(n).Value);
    // Only Apply stores the choice.
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "ProfileIndex"), 6u);
    Click(f->Btn_Apply);
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "ProfileIndex"), 2u);
}

TEST_F(SettingsCameraTest, NightPresetWithoutItsValueLeavesTheCamerasCurrentValues) {
    // The value must be gone before the preset is clicked, so that choosing Night finds no block
    // to load.
    DeleteValue(kSimulatedProperties, store::ProfileValueName(5));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The camera's own values just before the preset is chosen.
    std::array<int, store::kSliderCount> before{};
    for (int n = 0; n < store::kSliderCount; ++n) {
        const std::optional<PropertyRange> r =
            probe_.Range(kSliderCodes[static_cast<std::size_t>(n)]);
        // One above the minimum, sent straight to the camera after the load, so the sliders do not
        // know of it. They can show these values later only if choosing the preset reads the
        // camera.
        PropertyEntry e{r->Min + 1, 2};
        ASSERT_EQ(CM_SetProperties(probe_.Handle(), kSliderCodes[static_cast<std::size_t>(n)], &e),
                  0);
        before[static_cast<std::size_t>(n)] = e.Value;
    }
    Click(f->Btn_Profiles);
    Click(f->Btn_Night);
    EXPECT_EQ(f->ProfileIndex, 5);
    EXPECT_EQ(f->Btn_Night->SkinDataName(), "button6_1");
    for (int n = 0; n < store::kSliderCount; ++n) {
        // Slider and camera must both hold the earlier values: the slider was filled from the
        // camera, and filling it did not send something else back.
        EXPECT_EQ(f->ImagePropertyRows[static_cast<std::size_t>(n)].Slider->Value(),
                  before[static_cast<std::size_t>(n)]);
        EXPECT_EQ(probe_.Value(kSliderCodes[static_cast<std::size_t>(n)]),
                  before[static_cast<std::size_t>(n)]);
    }
}

TEST_F(SettingsCameraTest, ApplyStoresTheSlidersAndKeepsTheUninterpretedEntries) {
    const store::ProfileBlock stored = BlockAt(1, 2);
    // Index 6 is the profile in use after startup here, so this is the block that Apply rewrites.
    ASSERT_NO_FATAL_FAILURE(WriteProfileValue(kSimulatedProperties, 6, stored));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Click(f->Btn_Profiles);
    f->Brightness->setFocus(Qt::TabFocusReason);
    // The block holds brightness at the middle of its range, so moving it to the end makes a
    // stored maximum proof that Apply took the slider's value.
    QTest::keyClick(f->Brightness, Qt::Key_End);
    Click(f->Btn_Options);
    Click(f->Chk_Backlight);
    Click(f->Btn_Apply);
    const std::optional<store::ProfileBlock> written = ReadProfileValue(kSimulatedProperties, 6);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Entry(store::kEntryBrightness).Value, probe_.Range(kBrightness)->Max);
    EXPECT_EQ(written->Entry(store::kEntryBacklight).Value, f->Chk_Backlight->Checked() ? 1 : 0);
    for (int e = store::kSliderCount; e < store::ProfileBlock::kEntryCount; ++e) {
        if (e != store::kEntryBacklight) {
            // Entry e was marked with 1000 + e, so an entry that was cleared, swapped or rebuilt
            // would differ. The comparison takes in the whole entry, not just its value.
            EXPECT_EQ(written->Entry(e), stored.Entry(e)) << e;
        }
    }
}

TEST_F(SettingsCameraTest, WithoutACameraHandleSendsFailAndTheControlsKeepTheChoice) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    const int brightness = f->Brightness->Value();
    const int minimum = f->Brightness->MinValue();
    void* handle = MainForm->CamHandle;
    // With no handle, the calls the form makes to the camera fail, while the camera itself and the
    // probe stay as they are.
    MainForm->CamHandle = nullptr;
    Click(f->Chk_Mirror);
    // Read after the click, as the choice the box must keep; the failed sends that follow may not
    // turn it back.
    const bool mirror = f->Chk_Mirror->Checked();
    Click(f->Btn_Profiles);
    // A failed range query leaves the slider as it was.
    Click(f->Btn_Cloudy);
    EXPECT_EQ(f->Brightness->MinValue(), minimum);
    f->Brightness->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->Brightness, Qt::Key_Right);
    // The key press still moves the slider although its value cannot be sent.
    EXPECT_NE(f->Brightness->Value(), brightness);
    EXPECT_EQ(f->Chk_Mirror->Checked(), mirror);
    // Put back so that teardown finds the main form as it was started. The checks above are
    // EXPECTs, so a failed one still reaches this line.
    MainForm->CamHandle = handle;
}

TEST_F(SettingsCameraTest, NightModeLockFollowsTheLargestSize) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // Switched on first, so that the lock has a state worth saving and the unlock something to
    // bring back.
    f->Chk_NightMode->SetChecked(true);
    f->SetNightModeLock(true);
    EXPECT_TRUE(f->NightModeLocked);
    EXPECT_FALSE(f->Chk_NightMode->Checked());
    EXPECT_FALSE(f->Chk_NightMode->isEnabled());
    EXPECT_EQ(f->bsSkinStdLabel9->FontColor(), QColor(Qt::gray));
    EXPECT_EQ(probe_.Value(kNightMode), 0);
    // A second lock keeps the state the first one saved.
    f->SetNightModeLock(true);
    // At the second call the box is already unchecked, so saving again would replace true with
    // false and the unlock would leave night mode off.
    EXPECT_TRUE(f->SavedNightMode);
    // Loading while locked keeps night mode off; Apply does not store it.
    f->LoadSettings();
    EXPECT_FALSE(f->Chk_NightMode->Checked());
    // Written after the load and just before Apply: if Apply stored the locked, unchecked box,
    // this 1 would turn into 0.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "NightMode", 1));
    Click(f->Btn_Apply);
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "NightMode"), 1u);
    f->SetNightModeLock(false);
    EXPECT_FALSE(f->NightModeLocked);
    // The unlock checks the box again and sends 1, so the camera goes from 1 through 0 under the
    // lock and back to 1.
    EXPECT_TRUE(f->Chk_NightMode->Checked());
    EXPECT_TRUE(f->Chk_NightMode->isEnabled());
    EXPECT_EQ(f->bsSkinStdLabel9->FontColor(), QColor(Qt::white));
    EXPECT_EQ(probe_.Value(kNightMode), 1);
}

// ---------------------------------------------------------------------------
// Digital zoom

class SettingsZoomTest : public SettingsCameraTest {
  protected:
    void SetZoomSlider(int value) {
        Form()->ZoomSlider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Form()->ZoomSlider, Qt::Key_Home);
        Form()->ZoomSlider->SetStep(1);
        for (int i = 0; i < value; ++i)
            QTest::keyClick(Form()->ZoomSlider, Qt::Key_Right);
    }
};

TEST_F(SettingsZoomTest, ZoomingInKeepsTheCentreAndOutComesBackInsideTheFrame) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    // The offsets expected below are worked out for a 640 x 480 frame.
    ASSERT_EQ(MainForm->DirectShow1->CaptureFormat().bmiHeader.biWidth, 640);
    f->ZoomSlider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->ZoomSlider, Qt::Key_End);
    EXPECT_EQ(f->ZoomPercent, 400);
    // At 400 percent a quarter of each side is visible, 160 x 120. Centred, it starts at (640 -
    // 160) / 2 = 240 and (480 - 120) / 2 = 180.
    EXPECT_EQ(f->ZoomOffsetX, 240);
    EXPECT_EQ(f->ZoomOffsetY, 180);
    // The thumbnail is 39 x 29 at (177, 196). The window measures 39 / 4 = 9 by 29 / 4 = 7, and
    // its corner is 177 + 240 * 39 / 640 = 191 and 196 + 180 * 29 / 480 = 206, all rounded down.
    EXPECT_EQ(f->Shape1->geometry(), QRect(191, 206, 9, 7));
    EXPECT_EQ(f->ZoomValueLabel->Caption(), "400");

    // Dragged to the bottom-right corner as far as it goes.
    Drag(f->Shape1, QPoint(4, 3), QPoint(40, 40), 40);
    EXPECT_FALSE(f->ZoomDragging);
    EXPECT_EQ(f->Shape1->geometry(), QRect(206, 217, 9, 7));
    // The drag turns the thumbnail position back into frame pixels: 640 * 29 / 39 = 475 and, for
    // the height, 480 * 21 / 29 = 347.
    EXPECT_EQ(f->ZoomOffsetX, 640 * (206 - 177) / 39);
    EXPECT_EQ(f->ZoomOffsetY, 480 * (217 - 196) / 29);

    // Zooming out from the corner brings the window back into the frame.
    QTest::keyClick(f->ZoomSlider, Qt::Key_Home);
    EXPECT_EQ(f->ZoomPercent, 100);
    // At 100 percent the visible region is the whole frame, so 0 is the one offset that fits; the
    // corner's 475 would reach past the right edge.
    EXPECT_EQ(f->ZoomOffsetX, 0);
    EXPECT_EQ(f->ZoomOffsetY, 0);
    EXPECT_EQ(f->Shape1->geometry(), QRect(177, 196, 39, 29));
}

TEST_F(SettingsZoomTest, DraggingStopsAtTheThumbnailsEdges) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    f->ZoomSlider->SetValue(100);  // 200 percent: a 19 x 14 window
    const QSize size = f->Shape1->size();
    // Each limit as the window stops there: left and top stay one pixel
    // inside the thumbnail, right and bottom reach its last column and row.
    struct Limit {
        QPoint by;
        int left, top;  // -1: unchanged by this drag
    } limits[] = {
        {{-60, 0}, 178, -1}, {{0, -60}, -1, 197}, {{60, 0}, 215 - 19, -1}, {{0, 60}, -1, 224 - 14}};
    // The drags build on one another, each starting where the last one stopped: left, up, right,
    // down. The coordinate a drag does not touch is therefore compared with the position just
    // before it.
    for (const Limit& l : limits) {
        const QRect before = f->Shape1->geometry();
        // Sixty steps for sixty pixels move the window one pixel at a time, so it can run right up
        // to the limit.
        Drag(f->Shape1, QPoint(2, 2), l.by, 60);
        const QRect r = f->Shape1->geometry();
        EXPECT_EQ(r.size(), size);
        EXPECT_EQ(r.left(), l.left < 0 ? before.left() : l.left);
        EXPECT_EQ(r.top(), l.top < 0 ? before.top() : l.top);
        // The offset follows the window's real position: at the right limit, 196, it is 640 * 19 /
        // 39 = 311.
        EXPECT_EQ(f->ZoomOffsetX, 640 * (r.left() - 177) / 39);
        EXPECT_EQ(f->ZoomOffsetY, 480 * (r.top() - 196) / 29);
    }
    // One jump that would leave the thumbnail is not taken at all.
    const QRect before = f->Shape1->geometry();
    // The window now stands at the bottom right with room above and to the left. A clamped move
    // would shift it, so an unchanged position shows that the jump was dropped.
    Drag(f->Shape1, QPoint(2, 2), QPoint(-200, -200), 1);
    EXPECT_EQ(f->Shape1->geometry(), before);
}

TEST_F(SettingsZoomTest, ThePreviewFramesShowTheZoomedRegion) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    capture::TDirectShow* ds = MainForm->DirectShow1;
    ASSERT_TRUE(ds->Ready());
    const QImage whole = GrabFrame(ds);
    ASSERT_EQ(whole.size(), QSize(640, 480));
    f->ZoomSlider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->ZoomSlider, Qt::Key_End);
    // The filter must have the new zoom before the next frame is grabbed, or that frame would be
    // compared against the wrong region.
    ASSERT_EQ(ds->FrameFilter()->ZoomValue(), 400);
    const QImage zoomed = GrabFrame(ds);
    ASSERT_EQ(zoomed.size(), QSize(640, 480));
    // Output (x, y) shows source (240 + x / 4, 180 + y / 4): the middle of
    // the picture, where the test scene does not move. The zoom maps luma.
    int compared = 0;
    for (int y = 8; y < 480; y += 37) {
        for (int x = 8; x < 640; x += 41) {
            const int expected = qGray(whole.pixel(240 + x / 4, 180 + y / 4));
            // Output (8, 8), for example, is compared with source (242, 182). The margin of 24
            // grey levels leaves room for small differences between two separately grabbed frames.
            EXPECT_NEAR(qGray(zoomed.pixel(x, y)), expected, 24) << x << "," << y;
            ++compared;
        }
    }
    // The steps give 13 rows of 16 columns, 208 points; the count guards against loops that end up
    // comparing nothing.
    EXPECT_GT(compared, 100);
    // Back at 100 percent the frames are whole again.
    f->ResetZoom();
    EXPECT_EQ(ds->FrameFilter()->ZoomValue(), 100);
    const QImage again = GrabFrame(ds);
    EXPECT_NEAR(qGray(again.pixel(320, 240)), qGray(whole.pixel(320, 240)), 24);
}

TEST_F(SettingsCameraTest, MirrorAndFlipShowInThePreviewFrames) {
    // Both are stored as off, so the first click on each box switches it on and the plain frame is
    // really plain.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Mirror", 0));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(kPropertyValueKeyPath, "Flip", 0));
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    capture::TDirectShow* ds = MainForm->DirectShow1;
    ASSERT_TRUE(ds->Ready());
    const QImage plain = GrabFrame(ds);
    Click(f->Chk_Mirror);
    // Gives the preview time to deliver frames with the new setting; a frame taken at once could
    // still show the old one.
    Pump(200);
    const QImage mirrored = GrabFrame(ds);
    // Mirror goes off again before flip goes on, so the flipped frame differs from the plain one
    // in a single respect.
    Click(f->Chk_Mirror);
    Click(f->Chk_Flip);
    Pump(200);
    const QImage flipped = GrabFrame(ds);
    // The colour bars across the middle row: mirrored they run the other way.
    for (int x = 20; x < 640; x += 60) {
        EXPECT_NEAR(qGray(mirrored.pixel(639 - x, 240)), qGray(plain.pixel(x, 240)), 24) << x;
        // Flipping moves row 200 to row 479 - 200 = 279 and leaves the column as it was.
        EXPECT_NEAR(qGray(flipped.pixel(x, 479 - 200)), qGray(plain.pixel(x, 200)), 24) << x;
    }
}

}  // namespace
}  // namespace velmo::app::test
