// The main window under the mouse and its window procedure: hit areas,
// hover, press, drag and cancel, the gray bar, the About panel, minimise,
// close, the Audio Only overlay and the dispatch table.
#include "AppTestSupport.h"

#include <QTest>

namespace velmo::app::test {
namespace {

// Watches the process exit instead of dying.
struct ExitWatch {
    // Empties the list first, because codes() outlives each watch and would still hold the exits
    // of an earlier test. The old handler is kept so that the destructor can put it back.
    ExitWatch() {
        codes().clear();
        previous_ = TMainForm::ExitProcess;
        TMainForm::ExitProcess = [](int code) { codes().push_back(code); };
    }
    ~ExitWatch() { TMainForm::ExitProcess = previous_; }
    // The replacement handler is a plain function pointer, so its lambda can't capture the watch.
    // A static list is what both the handler and the tests can reach.
    static std::vector<int>& codes() {
        static std::vector<int> seen;
        return seen;
    }
    void (*previous_)(int);
};

class MainMouseTest : public AppTest {
  protected:
    explicit MainMouseTest(bool small = false) : AppTest(small) {}
    void SetUp() override {
        CreateForms();
        // The camera start of the resolution menu leaves the one-shot timer
        // running; the tests act after it.
        MainForm->HideGrayBar->stop();
        // A failed ASSERT in SetUp makes googletest skip the test body, so no mouse event is sent
        // to a window that isn't on screen yet.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    }
    std::array<int, 3> States() const { return MainForm->ButtonState; }
    // Writes the size straight into the preview's format header. ShowGrayBar chooses between
    // sliding and appearing at once by this size, so a test can pick the branch without switching
    // the camera's resolution.
    void SetCaptureSize(int width, int height) {
        MainForm->DirectShow1->CaptureFormat().bmiHeader.biWidth = width;
        MainForm->DirectShow1->CaptureFormat().bmiHeader.biHeight = height;
    }
    // As a member it is built before SetUp creates the windows and lasts until the fixture is
    // destroyed, so an exit at any point between is recorded.
    ExitWatch exit_;
};

class SmallMainMouseTest : public MainMouseTest {
  protected:
    SmallMainMouseTest() : MainMouseTest(true) {}
};

// The point is in the main window's coordinates. The button number counts from 1, while
// ButtonState, ButtonAvailable and ButtonPressed are indexed from 0.
struct HitCase {
    bool small;
    QPoint point;
    int button;  // 0 none, 1 photo, 2 video, 3 audio
};

class HitAreaTest : public AppTest, public testing::WithParamInterface<HitCase> {
  protected:
    HitAreaTest() : AppTest(GetParam().small) {}
};

TEST_P(HitAreaTest, SharedEdgeBelongsToTheFirstButton) {
    TMainForm* form = CreateMainForm();
    EXPECT_EQ(form->ReactingButton(GetParam().point), GetParam().button) << GetParam().point.x();
}

// The points come in neighbouring pairs around each boundary. In the large layout photo covers x
// 112 to 285, video 286 to 458 and audio 459 to 631, both ends included. In the small one y 567
// still hits and 568 misses.
INSTANTIATE_TEST_SUITE_P(
    Points, HitAreaTest,
    testing::Values(HitCase{true, {223, 500}, 1}, HitCase{true, {224, 500}, 2},
                    HitCase{true, {354, 500}, 2}, HitCase{true, {355, 500}, 3},
                    HitCase{true, {485, 567}, 3}, HitCase{true, {486, 500}, 0},
                    HitCase{true, {92, 466}, 0}, HitCase{true, {200, 568}, 0},
                    HitCase{false, {112, 597}, 1}, HitCase{false, {285, 734}, 1},
                    HitCase{false, {286, 600}, 2}, HitCase{false, {458, 600}, 2},
                    HitCase{false, {459, 600}, 3}, HitCase{false, {631, 700}, 3},
                    HitCase{false, {632, 700}, 0}, HitCase{false, {111, 700}, 0}));

// Either condition alone is enough to make a button deaf. Availability is given back before the
// second check, so that only the disabled Button3 can explain its 0.
TEST_F(MainMouseTest, UnavailableOrDisabledButtonsDoNotReact) {
    MainForm->ButtonAvailable[1] = false;
    EXPECT_EQ(MainForm->ReactingButton({300, 600}), 0);
    MainForm->ButtonAvailable[1] = true;
    MainForm->Button3->setEnabled(false);
    EXPECT_EQ(MainForm->ReactingButton({500, 600}), 0);
}

// The pointer goes from video straight to audio, so the old highlight has to go in the same move
// that sets the new one. x 20 lies left of every button and clears both the number and the states.
TEST_F(MainMouseTest, HoverHighlightsOneButtonAndLeavingResets) {
    QTest::mouseMove(MainForm, {300, 650});
    EXPECT_EQ(MainForm->HoveredButton, 2);
    EXPECT_EQ(States(), (std::array<int, 3>{0, 1, 0}));
    EXPECT_TRUE(MainForm->LeaveTrackingArmed);
    QTest::mouseMove(MainForm, {500, 650});
    EXPECT_EQ(MainForm->HoveredButton, 3);
    EXPECT_EQ(States(), (std::array<int, 3>{0, 0, 1}));
    QTest::mouseMove(MainForm, {20, 650});
    EXPECT_EQ(MainForm->HoveredButton, 0);
    EXPECT_EQ(States(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(SmallMainMouseTest, PressDragOffAndCancel) {
    QTest::mouseMove(MainForm, {223, 500});
    QTest::mousePress(MainForm, Qt::LeftButton, {}, {223, 500});
    EXPECT_TRUE(MainForm->ButtonPressed[0]);
    // State 2 is the held button and 3 the look of the two others, whose focus buttons are
    // disabled for as long as the press lasts. At rest a button has 0, under the pointer 1.
    EXPECT_EQ(States(), (std::array<int, 3>{2, 3, 3}));
    EXPECT_FALSE(MainForm->Button2->isEnabled());
    EXPECT_FALSE(MainForm->Button3->isEnabled());
    EXPECT_EQ(MainForm->WindowDragRequests, 0);
    // Off every button before the release: the press is cancelled.
    QTest::mouseMove(MainForm, {20, 500});
    // No release has been sent yet: the move alone undoes the press, its states and the disabling
    // of the other two buttons.
    EXPECT_EQ(States(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_FALSE(MainForm->ButtonPressed[0]);
    EXPECT_TRUE(MainForm->Button2->isEnabled());
    EXPECT_TRUE(MainForm->Button3->isEnabled());
}

// One pixel right of the point in the test above, so the press must go to index 1 and leave photo
// and video with swapped roles.
TEST_F(SmallMainMouseTest, PressOnTheNextButtonBelongsToIt) {
    QTest::mouseMove(MainForm, {224, 500});
    QTest::mousePress(MainForm, Qt::LeftButton, {}, {224, 500});
    EXPECT_TRUE(MainForm->ButtonPressed[1]);
    EXPECT_EQ(States(), (std::array<int, 3>{3, 2, 3}));
    EXPECT_FALSE(MainForm->Button1->isEnabled());
    QTest::mouseRelease(MainForm, Qt::LeftButton, {}, {224, 500});
}

struct DragCase {
    const char* name;
    bool cameraOpen;
    int hovered;
    QPoint at;
    bool drags;
};

class PressTest : public MainMouseTest, public testing::WithParamInterface<DragCase> {};

// A press holds a button only if the camera is open, the point hits a button and HoveredButton is
// 0 or that same button. With 2 hovered, a press at x 200 (photo) moves the window, while one at x
// 300 (video) is held.
TEST_P(PressTest, PressEitherHoldsAButtonOrMovesTheWindow) {
    const DragCase& c = GetParam();
    MainForm->CameraOpen = c.cameraOpen;
    // Set directly, so that the hovered button can disagree with the point pressed.
    MainForm->HoveredButton = c.hovered;
    // Shown in each case, to prove that the press hides the panel whether it holds a button or
    // drags.
    MainForm->AboutPanel->show();
    QTest::mousePress(MainForm, Qt::LeftButton, {}, c.at);
    EXPECT_EQ(MainForm->WindowDragRequests, c.drags ? 1 : 0) << c.name;
    EXPECT_EQ(
        MainForm->ButtonPressed[0] || MainForm->ButtonPressed[1] || MainForm->ButtonPressed[2],
        !c.drags)
        << c.name;
    EXPECT_FALSE(MainForm->AboutPanel->isVisible()) << c.name;
    QTest::mouseRelease(MainForm, Qt::LeftButton, {}, c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PressTest,
    testing::Values(DragCase{"photo", true, 0, {200, 650}, false},
                    DragCase{"photo while video is hovered", true, 2, {200, 650}, true},
                    DragCase{"audio while photo is hovered", true, 1, {500, 650}, true},
                    DragCase{"video while video is hovered", true, 2, {300, 650}, false},
                    DragCase{"photo without a camera", false, 0, {200, 650}, true},
                    DragCase{"the picture", true, 0, {20, 300}, true}));

TEST_F(MainMouseTest, OnlyTheLeftButtonPressesOrDrags) {
    QTest::mousePress(MainForm, Qt::RightButton, {}, {200, 650});
    EXPECT_EQ(MainForm->WindowDragRequests, 0);
    EXPECT_FALSE(MainForm->ButtonPressed[0]);
    QTest::mouseRelease(MainForm, Qt::RightButton, {}, {200, 650});
}

// 320 x 240 is below the sliding size, so the bar appears at once. Mode 1 leaves only video
// available, yet all three states become 1. Crossing video and leaving it again must then change
// neither the states nor HoveredButton.
TEST_F(MainMouseTest, HoverChangesNothingWhileTheGrayBarShows) {
    SetCaptureSize(320, 240);
    MainForm->CaptureMode = 1;
    MainForm->ShowGrayBar();
    const std::array<int, 3> shown = States();
    EXPECT_EQ(shown, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(MainForm->ButtonAvailable, (std::array<bool, 3>{false, true, false}));
    EXPECT_FALSE(MainForm->Button1->isEnabled());
    EXPECT_FALSE(MainForm->Button3->isEnabled());
    QTest::mouseMove(MainForm, {300, 650});
    QTest::mouseMove(MainForm, {20, 650});
    EXPECT_EQ(States(), shown);
    EXPECT_EQ(MainForm->HoveredButton, 0);
}

// In each row barStaysAfterReview is the opposite of slides: a bar that slid in is hidden again on
// retracting, one that appeared at once remains visible.
struct GrayBarCase {
    bool small;
    int width, height;
    bool slides;
    int top;  // final top
    bool barStaysAfterReview;
};

class GrayBarTest : public AppTest, public testing::WithParamInterface<GrayBarCase> {
  protected:
    GrayBarTest() : AppTest(GetParam().small) {}
};

// Both dimensions must reach the limit: 639 x 480 and 640 x 479 each fail by one and don't slide.
// The layout has no say in it, only in the final top.
TEST_P(GrayBarTest, SlidesInOnlyForVgaAndLarger) {
    const GrayBarCase& c = GetParam();
    TMainForm* form = CreateMainForm();
    form->show();
    form->DirectShow1->CaptureFormat().bmiHeader.biWidth = c.width;
    form->DirectShow1->CaptureFormat().bmiHeader.biHeight = c.height;
    // Counted as a difference, since making and showing the form may have slept as well. A slide
    // takes exactly eight sleeps.
    const std::uint64_t sleepsBefore = fast_.SleepCount();
    form->CaptureMode = 2;
    form->ShowGrayBar();
    EXPECT_EQ(fast_.SleepCount() - sleepsBefore, c.slides ? 8u : 0u);
    // The final top is the same with or without the slide. With the height of 41 the bar ends
    // where the preview does: 519 + 41 = 80 + 480 in the large layout, 396 + 41 = 62 + 375 in the
    // small one.
    EXPECT_EQ(form->GrayBar->geometry().top(), c.top);
    EXPECT_EQ(form->GrayBar->height(), 41);
    EXPECT_TRUE(form->GrayBar->isVisible());
    EXPECT_TRUE(form->GrayBar->isEnabled());
    EXPECT_TRUE(form->GrayBarShown);

    form->SaveBtn->show();
    form->RetractGrayBar();
    EXPECT_FALSE(form->GrayBarShown);
    EXPECT_EQ(form->GrayBar->isVisible(), c.barStaysAfterReview);
    EXPECT_FALSE(form->SaveBtn->isVisible());
    // Mode 2 was set above, so after retracting it is the audio button, index 2, that stays
    // highlighted.
    EXPECT_EQ(form->ButtonState[2], 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrayBarTest,
                         testing::Values(GrayBarCase{false, 640, 480, true, 519, false},
                                         GrayBarCase{false, 1600, 1200, true, 519, false},
                                         GrayBarCase{false, 639, 480, false, 519, true},
                                         GrayBarCase{false, 640, 479, false, 519, true},
                                         GrayBarCase{true, 320, 240, false, 396, true},
                                         GrayBarCase{true, 800, 600, true, 396, false}));

TEST_F(MainMouseTest, RetractingPutsTheFocusOnTheModesFocusButton) {
    SetCaptureSize(640, 480);
    // In Qt a widget has the focus only while its window is the active one, so hasFocus() below
    // depends on this.
    QApplication::setActiveWindow(MainForm);
    const std::pair<int, QPushButton*> cases[] = {
        {0, MainForm->Button1}, {1, MainForm->Button2}, {2, MainForm->Button3}};
    for (const auto& [mode, button] : cases) {
        MainForm->CaptureMode = mode;
        MainForm->ShowGrayBar();
        // ShowGrayBar disables the focus buttons of the other modes, and a disabled widget can't
        // take the focus. The reset enables them again before the bar retracts and the next mode
        // has its turn.
        MainForm->ResetCaptureButtons();
        MainForm->RetractGrayBar();
        EXPECT_TRUE(button->hasFocus()) << mode;
    }
}

TEST_F(MainMouseTest, PressingCloseEndsTheProgramBeforeTheRelease) {
    QTest::mousePress(MainForm->BTN_Close, Qt::LeftButton, {}, {5, 5});
    // Comparing the whole list also proves that the exit was requested just once, with code 0,
    // while the mouse button was still down.
    EXPECT_EQ(ExitWatch::codes(), std::vector<int>{0});
    QTest::mouseRelease(MainForm->BTN_Close, Qt::LeftButton, {}, {5, 5});
}

TEST_F(MainMouseTest, MinimiseHidesAboutAndTheTitleFocus) {
    MainForm->AboutPanel->show();
    // The title buttons start out unable to take the focus, so they are made focusable first.
    // Otherwise the loop below would pass even if minimising did nothing to them.
    MainForm->SetTitleButtonsFocusable(true);
    QTest::mouseClick(MainForm->BTN_Min, Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(MainForm->isMinimized());
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    for (skin::TbsSkinButton* b : MainForm->TitleButtons())
        EXPECT_FALSE(b->CanFocused());
}

TEST_F(MainMouseTest, AboutPictureClickHidesThePanel) {
    MainForm->AboutImage->SetPicture(QImage(463, 200, QImage::Format_RGB32));
    MainForm->AboutPanel->show();
    QTest::mouseClick(MainForm->AboutImage, Qt::LeftButton, {}, {10, 10});
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
}

TEST_F(MainMouseTest, AudioOnlyOverlayIsCentredUnderTheWindow) {
    const int labelWidth = AudioOnlyForm->Label1->width();
    EXPECT_EQ(AudioOnlyForm->width(), labelWidth + 10);
    // The offset comes from the label's width, not from the form's, which is 10 larger. With a
    // window 752 wide and a label of 100 the form is 110 wide and starts 326 right of the window's
    // left edge.
    EXPECT_EQ(AudioOnlyForm->x(), (MainForm->width() - labelWidth) / 2 + MainForm->x());
    EXPECT_TRUE(AudioOnlyForm->StayOnTop());
    EXPECT_FALSE(AudioOnlyForm->isVisible());
}

// Deactivation alone isn't enough to drop the flag; the main window must be hidden too. The next
// activation brings it back.
TEST_F(MainMouseTest, OverlayLosesStayOnTopOnlyWhileTheWindowIsGone) {
    AudioOnlyForm->show();
    MainForm->FormDeactivate();
    EXPECT_TRUE(AudioOnlyForm->StayOnTop());  // the window still shows
    MainForm->hide();
    MainForm->FormDeactivate();
    EXPECT_FALSE(AudioOnlyForm->StayOnTop());
    // Changing window flags through setWindowFlags hides a Qt widget, so losing the flag must not
    // cost the overlay its visibility.
    EXPECT_TRUE(AudioOnlyForm->isVisible());
    MainForm->FormActivate();
    EXPECT_TRUE(AudioOnlyForm->StayOnTop());
}

// ---- the window procedure ---------------------------------------------------

velmo::LPARAM Position(int x, int y) {
    // Packs x into the low and y into the high 16 bits. Going through uint16_t keeps the sign bits
    // of a negative x out of y: (-40, 100) gives 0x0064FFD8. Widening to uint32_t before the shift
    // keeps a large or negative y from overflowing an int.
    return static_cast<velmo::LPARAM>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
        static_cast<std::uint16_t>(x));
}

struct DispatchCase {
    const char* name;
    velmo::UINT message;
    velmo::WPARAM wParam;
    velmo::LPARAM lParam;
    velmo::LRESULT result;
    bool passedOn;  // the default handling runs afterwards
};

class DispatchTest : public MainMouseTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, MessagesPassTheTableInOrder) {
    const DispatchCase& c = GetParam();
    std::vector<velmo::UINT> passed;
    // Records what reaches the default handling. The comparison with the whole list below
    // therefore also fails if a message is passed on twice.
    MainForm->OnDefaultWndProc = [&](velmo::UINT m, velmo::WPARAM, velmo::LPARAM) {
        passed.push_back(m);
    };
    EXPECT_EQ(MainForm->MainWndProc(os::Message{c.message, c.wParam, c.lParam, nullptr}), c.result)
        << c.name;
    EXPECT_EQ(passed, c.passedOn ? std::vector<velmo::UINT>{c.message} : std::vector<velmo::UINT>{})
        << c.name;
}

// Three messages are answered without the default handling: the session change with 0, the
// end-of-session query and the device change with 1. The others return 0 and are passed on.
// WM_ENDSESSION is tested separately because it requests the process exit.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchTest,
    testing::Values(DispatchCase{"erase background", 20, 0, 0, 0, true},
                    DispatchCase{"paint", 15, 0, 0, 0, true},
                    DispatchCase{"console connect", os::WM_WTSSESSION_CHANGE, 1, 0, 0, false},
                    DispatchCase{"query end of session", os::WM_QUERYENDSESSION, 0, 0, 1, false},
                    DispatchCase{"power broadcast", os::WM_POWERBROADCAST, 7, 0, 0, true},
                    DispatchCase{"move", os::WM_MOVE, 0, Position(10, 20), 0, true},
                    DispatchCase{"mouse leave", os::WM_MOUSELEAVE, 0, 0, 0, true},
                    DispatchCase{"device change", os::WM_DEVICECHANGE, 7, 0, 1, false},
                    DispatchCase{"camera arrival", os::kCameraArrivedMessage, 0, 0, 0, true},
                    DispatchCase{"another message", 0x0200, 0, 0, 0, true}));

TEST_F(MainMouseTest, EndOfSessionEndsTheProcessWhateverItsParameter) {
    for (velmo::WPARAM ending : {0u, 1u}) {
        // Cleared in each turn, so that each parameter value must cause its own single exit.
        ExitWatch::codes().clear();
        MainForm->MainWndProc(os::WM_ENDSESSION, ending, 0);
        EXPECT_EQ(ExitWatch::codes(), std::vector<int>{0});
    }
}

TEST_F(MainMouseTest, MoveCarriesTheOverlayAlongWithSignedCoordinates) {
    AudioOnlyForm->show();
    MainForm->MainWndProc(os::WM_MOVE, 0, Position(-40, 100));
    // The coordinates must be read as signed 16-bit values: -40 + 285 puts the overlay at x 245,
    // whereas an unsigned reading would give 65496 + 285.
    EXPECT_EQ(AudioOnlyForm->pos(), QPoint(-40 + 285, 100 + 300));
    AudioOnlyForm->hide();
    MainForm->MainWndProc(os::WM_MOVE, 0, Position(0, 0));
    EXPECT_EQ(AudioOnlyForm->pos(), QPoint(-40 + 285, 100 + 300));  // a hidden one stays
}

TEST_F(SmallMainMouseTest, MoveUsesTheSmallOffsets) {
    AudioOnlyForm->show();
    MainForm->MainWndProc(os::WM_MOVE, 0, Position(100, 50));
    EXPECT_EQ(AudioOnlyForm->pos(), QPoint(100 + 210, 50 + 220));
}

TEST_F(MainMouseTest, MouseLeaveResetsUnlessAReviewWaits) {
    QTest::mouseMove(MainForm, {300, 650});
    ASSERT_EQ(MainForm->HoveredButton, 2);
    // While a review is pending, leaving the window disarms the tracking and clears HoveredButton,
    // but the drawn states stay as they are. Only the second message, with the flag cleared, sets
    // them back to 0.
    MainForm->ReviewPending = true;
    MainForm->MainWndProc(os::WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(MainForm->LeaveTrackingArmed);
    EXPECT_EQ(MainForm->HoveredButton, 0);
    EXPECT_EQ(States(), (std::array<int, 3>{0, 1, 0}));
    MainForm->ReviewPending = false;
    MainForm->MainWndProc(os::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(States(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(MainMouseTest, UnavailableButtonIsDrawnDimmedAndLosesItsFocusButton) {
    MainForm->ButtonAvailable[0] = false;
    // State 1 is asked for and stored, but an unavailable button is painted with the picture of
    // state 3. The stored state and the painted picture therefore have to be checked separately.
    MainForm->DrawCaptureButton(0, 1);
    EXPECT_EQ(MainForm->ButtonState[0], 1);
    EXPECT_FALSE(MainForm->Button1->isEnabled());
    const QImage shot = MainForm->grab().toImage();
    const QImage* dimmed = MainForm->CaptureButtonImage(0, 3);
    ASSERT_NE(dimmed, nullptr);
    const QPoint at =
        MainForm->CaptureButtonOrigin(0) + QPoint(dimmed->width() / 2, dimmed->height() / 2);
    // QImage::pixel returns an ARGB value whatever the image's format, so the two can be compared
    // directly. The point is the button's centre, taken in window coordinates for the grab and in
    // the picture's own for the dimmed image.
    EXPECT_EQ(shot.pixel(at), dimmed->pixel(dimmed->width() / 2, dimmed->height() / 2));
    MainForm->ResetCaptureButtons();
    // The reset enables the focus button again although the test itself never sets
    // ButtonAvailable[0] back to true.
    EXPECT_TRUE(MainForm->Button1->isEnabled());
}

}  // namespace
}  // namespace velmo::app::test
