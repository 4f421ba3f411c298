// Real mouse and key events through QTest on the offscreen platform: clicks,
// presses that leave the control, Enter and Space on focused controls, the
// CanFocused switch and Tab order, the focus look, the menu button's track
// part and the slider's keys and mouse.
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinLinkImage.h>
#include <skin/TbsSkinMenuButton.h>
#include <skin/TbsSkinSlider.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace velmo::skin;

namespace {

// A shown, active window to hold the controls.
class WindowTest : public testing::Test {
  protected:
    // Keyboard focus only takes effect in the active window, so each test waits for activation; if
    // it never comes, the assertion keeps the test body from running.
    void SetUp() override {
        window_.resize(400, 200);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    template <class T>
    T* Add(T* control, QRect geometry) {
        // The window takes ownership here, so the tests create controls with new and never delete
        // them. Setting a parent also hides a widget, which is why show() has to follow.
        control->setParent(&window_);
        control->setGeometry(geometry);
        control->show();
        return control;
    }
    QWidget window_;
};

TEST_F(WindowTest, ButtonClicksOnReleaseInsideOnly) {
    auto* b = Add(new TbsSkinButton, QRect(10, 10, 81, 33));
    int clicks = 0;
    std::vector<std::pair<int, Qt::MouseButton>> mouse;  // 0 down, 1 up
    b->OnClick = [&](TbsSkinControl*) { ++clicks; };
    b->OnMouseDown = [&](TbsSkinControl*, Qt::MouseButton btn, Qt::KeyboardModifiers, int, int) {
        mouse.push_back({0, btn});
    };
    b->OnMouseUp = [&](TbsSkinControl*, Qt::MouseButton btn, Qt::KeyboardModifiers, int, int) {
        mouse.push_back({1, btn});
    };

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_EQ(clicks, 1);

    // Pressed, dragged off and released outside: no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(40, 16));
    // Points are relative to the button, which is 81 by 33, so (200, 150) lies well outside it.
    QTest::mouseMove(b, QPoint(200, 150));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(clicks, 1);

    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(40, 16));
    EXPECT_EQ(clicks, 1) << "only the left button clicks";
    // Three press and release pairs: the click, the drag and the right click. It is an assertion
    // because entries 4 and 5 are read next.
    ASSERT_EQ(mouse.size(), 6u);
    EXPECT_EQ(mouse[4], std::make_pair(0, Qt::RightButton));
    EXPECT_EQ(mouse[5], std::make_pair(1, Qt::RightButton));

    // Done after the size check, since the list of mouse events is not looked at again.
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_EQ(clicks, 1) << "a disabled button does not click";
}

TEST_F(WindowTest, EnterAndSpaceClickAFocusedButtonAndKeyUpGetsTheKeyCode) {
    auto* b = Add(new TbsSkinButton, QRect(10, 10, 81, 33));
    int clicks = 0;
    std::vector<int> keysUp;
    b->OnClick = [&](TbsSkinControl*) { ++clicks; };
    b->OnKeyUp = [&](TbsSkinControl*, int& key, Qt::KeyboardModifiers) { keysUp.push_back(key); };
    b->setFocus(Qt::TabFocusReason);
    // Everything below sends keys to the button, so without focus the test stops here.
    ASSERT_TRUE(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Escape);
    // Return and Space each click; Escape reaches OnKeyUp like the others but does not click.
    EXPECT_EQ(clicks, 2);
    // The handler is given the codes 13, 32 and 27, not Qt's own key values; Qt::Key_Return, for
    // one, is not 13.
    EXPECT_EQ(keysUp, (std::vector<int>{13, 32, 27}));

    // A handler that takes the key (sets it to 0) stops the button's own use.
    b->OnKeyUp = [&](TbsSkinControl*, int& key, Qt::KeyboardModifiers) { key = 0; };
    // The key arrives by reference, so the button sees the 0 written by the handler. The count
    // staying at 2 shows that the click is decided after OnKeyUp returns.
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
}

// The Tab order follows the order of creation, so title sits between the other two and is the one
// that gets skipped or reached.
TEST_F(WindowTest, CanFocusedDecidesWhetherTabStops) {
    auto* a = Add(new TbsSkinButton, QRect(10, 10, 60, 30));
    auto* title = Add(new TbsSkinButton, QRect(80, 10, 60, 30));
    auto* c = Add(new TbsSkinButton, QRect(150, 10, 60, 30));
    title->SetCanFocused(false);
    a->setFocus(Qt::TabFocusReason);
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(c->hasFocus()) << "a control that cannot take focus is skipped";

    title->SetCanFocused(true);
    // Focus goes back to the first button, so the same single Tab press now gives the other
    // result.
    a->setFocus(Qt::TabFocusReason);
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(title->hasFocus());

    // title holds the focus at this point, which makes this the case where the switch has to take
    // focus away, not just refuse it.
    title->SetCanFocused(false);
    EXPECT_FALSE(title->hasFocus()) << "switching it off gives the focus up";
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(title->hasFocus()) << "nor does a click give it focus";
}

// Keeps two things apart: hasFocus says where keys go, while CurrentState().focused says whether
// the focus look is drawn. Only focus gained by keyboard turns on the second.
TEST_F(WindowTest, FocusLookFollowsKeyboardNotMouse) {
    auto* a = Add(new TbsSkinButton, QRect(10, 10, 60, 30));
    auto* b = Add(new TbsSkinButton, QRect(80, 10, 60, 30));
    int entered = 0, exited = 0;
    b->OnEnter = [&](TbsSkinControl*) { ++entered; };
    b->OnExit = [&](TbsSkinControl*) { ++exited; };
    a->setFocus(Qt::TabFocusReason);
    QTest::keyClick(a, Qt::Key_Tab);
    ASSERT_TRUE(b->hasFocus());
    EXPECT_TRUE(b->CurrentState().focused);
    EXPECT_EQ(entered, 1);
    // One click moves focus from b to a, so b loses its look and runs OnExit, while a gains focus
    // without the look.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a->hasFocus());
    EXPECT_FALSE(a->CurrentState().focused) << "a click needs no focus ring";
    EXPECT_FALSE(b->CurrentState().focused);
    EXPECT_EQ(exited, 1);
}

TEST_F(WindowTest, CheckBoxAndRadioFollowMouseAndKeys) {
    auto* check = Add(new TbsSkinCheckRadioBox, QRect(10, 10, 100, 20));
    // Created without a parent; Add puts both radios under the window, and that shared parent
    // makes them one group.
    auto* r1 = Add(new TbsSkinCheckRadioBox(nullptr, true), QRect(10, 40, 100, 20));
    auto* r2 = Add(new TbsSkinCheckRadioBox(nullptr, true), QRect(10, 70, 100, 20));
    int checkClicks = 0, r1Clicks = 0;
    check->OnClick = [&](TbsSkinControl*) { ++checkClicks; };
    r1->OnClick = [&](TbsSkinControl*) { ++r1Clicks; };

    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(50, 10));  // on the caption
    EXPECT_TRUE(check->Checked());
    check->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_FALSE(check->Checked());
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(check->Checked());
    // One run for each toggle: the mouse turned it on, Space off and Return on again.
    EXPECT_EQ(checkClicks, 3);

    r2->SetChecked(true);
    QTest::mouseClick(r1, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(r1->Checked());
    EXPECT_FALSE(r2->Checked());
    QTest::mouseClick(r1, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(r1->Checked()) << "a click on a checked radio keeps it checked";
    // The second click found the radio already checked, so it added nothing to the first.
    EXPECT_EQ(r1Clicks, 1);
}

TEST_F(WindowTest, ArrowKeysWalkARadioGroup) {
    auto* a = Add(new TbsSkinCheckRadioBox(nullptr, true), QRect(10, 10, 80, 20));
    auto* b = Add(new TbsSkinCheckRadioBox(nullptr, true), QRect(10, 40, 80, 20));
    auto* other = Add(new TbsSkinCheckRadioBox(nullptr, true), QRect(10, 70, 80, 20));
    // Shares the window with the other radios, so the group index alone keeps it out of the walk.
    other->SetGroupIndex(1);
    int bClicks = 0;
    b->OnClick = [&](TbsSkinControl*) { ++bClicks; };
    a->SetChecked(true);
    a->setFocus(Qt::TabFocusReason);
    // A single key press moves both focus and check, and the newly checked radio runs OnClick as
    // if it had been clicked.
    QTest::keyClick(a, Qt::Key_Down);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(bClicks, 1);
    // The radio just below b belongs to group 1, so the walk passes over it and wraps round to a.
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_TRUE(a->Checked()) << "the walk wraps and stays in its group";
    EXPECT_FALSE(other->Checked());
}

TEST_F(WindowTest, MenuButtonTrackPartIsItsOwnTarget) {
    auto* m = Add(new TbsSkinMenuButton, QRect(10, 10, 58, 44));
    int clicks = 0, trackClicks = 0, ups = 0;
    m->OnClick = [&](TbsSkinControl*) { ++clicks; };
    m->OnTrackButtonClick = [&](TbsSkinControl*) { ++trackClicks; };
    m->OnMouseUp = [&](TbsSkinControl*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++ups;
    };
    // Taken from the control instead of being written as a fixed point, so the test still hits the
    // arrow if its size changes.
    const QPoint arrow = m->TrackRect().center();

    QTest::mouseClick(m, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(clicks, 1) << "without track mode the arrow is part of the button";
    m->SetTrackButtonMode(true);
    // With track mode on, the arrow runs OnTrackButtonClick and leaves clicks at 1; the press at
    // (10, 20) then hits the main part and makes it 2.
    QTest::mouseClick(m, Qt::LeftButton, {}, arrow);
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(trackClicks, 1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(ups, 3) << "OnMouseUp runs on both parts";
}

TEST_F(WindowTest, SliderKeysAndMouse) {
    auto* s = Add(new TbsSkinSlider, QRect(10, 10, 110, 24));  // plain thumb 10 wide: 100 px travel
    s->SetRange(0, 100);
    s->SetPageSize(10);
    int changes = 0;
    s->OnChange = [&](TbsSkinControl*) { ++changes; };
    s->setFocus(Qt::TabFocusReason);
    // Right and Up both add one step of 1, so the value goes from 0 to 2.
    QTest::keyClick(s, Qt::Key_Right);
    QTest::keyClick(s, Qt::Key_Up);
    EXPECT_EQ(s->Value(), 2);
    // Page Up adds the page size: 2 + 10 = 12.
    QTest::keyClick(s, Qt::Key_PageUp);
    EXPECT_EQ(s->Value(), 12);
    QTest::keyClick(s, Qt::Key_End);
    EXPECT_EQ(s->Value(), 100);
    QTest::keyClick(s, Qt::Key_Right);
    EXPECT_EQ(s->Value(), 100) << "clamped at the maximum";
    QTest::keyClick(s, Qt::Key_Home);
    EXPECT_EQ(s->Value(), 0);
    // The values were 1, 2, 12, 100 and 0. The Right key at the maximum changed nothing, so it is
    // not counted.
    EXPECT_EQ(changes, 5);

    // A press on the track jumps there; dragging follows the pointer.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(55, 12));
    // The thumb is centred on the pointer: 55 less half its 10 pixels is 50, and with 100 pixels
    // of travel for 100 steps that is the value 50.
    EXPECT_EQ(s->Value(), 50);
    QTest::mouseMove(s, QPoint(80, 12));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(80, 12));
    // The same sum for the drag: 80 - 5 = 75.
    EXPECT_EQ(s->Value(), 75);
    // If the drag were still active, this move would set the value to 95.
    QTest::mouseMove(s, QPoint(100, 12));
    EXPECT_EQ(s->Value(), 75) << "no drag after the release";
}

TEST_F(WindowTest, LinkImageClicksByMouseAndKeys) {
    auto* li = Add(new TbsSkinLinkImage, QRect(10, 10, 40, 20));
    int clicks = 0;
    li->OnClick = [&](TbsSkinControl*) { ++clicks; };
    QTest::mouseClick(li, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // Focus is allowed before setFocus asks for it. The mouse click above was counted without this
    // step.
    li->SetCanFocused(true);
    li->setFocus(Qt::TabFocusReason);
    QTest::keyClick(li, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

}  // namespace
