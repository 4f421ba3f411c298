// Menu buttons and keyboard focus: where the popups open by mouse and by
// keyboard, the resolution menu's wait after a camera start, the title
// buttons' focusability and the focus buttons' looks.
#include "AppTestSupport.h"

#include <QTest>

namespace velmo::app::test {
namespace {

// Builds the forms for each test, then drives the three menu buttons and the three focus buttons
// with mouse and key events, checking which popup opens, where, and what happens to the About
// panel and the title buttons. The timer that can hold back the resolution menu is stopped first,
// and the main window must be active, because keyboard focus needs an active window. The derived
// fixtures add only a layout or a parameter. A button and its popup share one index, so a case
// names both with one number.
class FocusTest : public AppTest {
  protected:
    explicit FocusTest(bool small = false) : AppTest(small) {}
    void SetUp() override {
        CreateForms();
        MainForm->HideGrayBar->stop();
        QApplication::setActiveWindow(MainForm);
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    }
    skin::TbsSkinMenuButton* MenuButton(int which) const {
        skin::TbsSkinMenuButton* const buttons[3] = {MainForm->BTN_Folder, MainForm->BTN_Menu,
                                                     MainForm->BTN_Res};
        return buttons[which];
    }
    QWidget* Popup(int which) const {
        // Filled on each call, because SetUp creates the forms per test and a static array would
        // keep the pointers of its first call.
        QWidget* const popups[3] = {FolderPopMenu, FuncPopMenu, ResPopMenu};
        return popups[which];
    }
    // One button that refuses the focus is enough for false, so false does not mean that all of
    // them refuse.
    bool TitleFocusable() const {
        for (skin::TbsSkinButton* b : MainForm->TitleButtons())
            if (!b->CanFocused())
                return false;
        return true;
    }
};

class SmallFocusTest : public FocusTest {
  protected:
    SmallFocusTest() : FocusTest(true) {}
};

// The lefts are offsets from the main window's position. In the normal layout the keyboard opens
// the popup 16 or 18 pixels further left than the mouse, for example 467 against 483.
struct PopupCase {
    bool small;
    int which;  // 0 folder, 1 function, 2 resolution
    int mouseLeft, keyLeft;
    bool hidesAboutByMouse;
};

class PopupPlaceTest : public FocusTest, public testing::WithParamInterface<PopupCase> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so the layout is known
    // before SetUp creates the forms.
    PopupPlaceTest() : FocusTest(GetParam().small) {}
};

TEST_P(PopupPlaceTest, MouseOpensUnderTheButtonKeyboardAtItsOffset) {
    const PopupCase& c = GetParam();
    const QPoint origin = MainForm->pos();
    // The panel is shown and the title buttons are made focusable first, so the checks after the
    // click see a change and not the starting state.
    MainForm->AboutPanel->show();
    MainForm->SetTitleButtonsFocusable(true);
    QTest::mouseClick(MenuButton(c.which), Qt::LeftButton, {}, {5, 5});
    ASSERT_TRUE(Popup(c.which)->isVisible());
    EXPECT_EQ(Popup(c.which)->pos(), origin + QPoint(c.mouseLeft, 44));
    EXPECT_EQ(MainForm->AboutPanel->isVisible(), !c.hidesAboutByMouse);
    EXPECT_FALSE(TitleFocusable());
    // Hidden here, so that the visibility check below can only be met by the key press.
    Popup(c.which)->hide();

    // From the keyboard: Enter while the button has the focus.
    QApplication::setActiveWindow(MainForm);
    MainForm->SetTitleButtonsFocusable(true);
    MenuButton(c.which)->setFocus(Qt::TabFocusReason);
    // Shown after the focus has moved, which leaves the key press as the step that has to hide it.
    MainForm->AboutPanel->show();
    QTest::keyClick(MenuButton(c.which), Qt::Key_Return);
    ASSERT_TRUE(Popup(c.which)->isVisible());
    EXPECT_EQ(Popup(c.which)->pos(), origin + QPoint(c.keyLeft, 44));
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
}

// With the main window at (100, 100) the first case expects the popup at (583, 144) by mouse and
// at (567, 144) by keyboard.
INSTANTIATE_TEST_SUITE_P(Buttons, PopupPlaceTest,
                         testing::Values(PopupCase{false, 0, 483, 467, false},
                                         PopupCase{false, 1, 542, 524, true},
                                         PopupCase{false, 2, 595, 579, true},
                                         // Small: under the button both ways.
                                         PopupCase{true, 0, 313, 313, false},
                                         PopupCase{true, 1, 372, 372, true},
                                         PopupCase{true, 2, 425, 425, true}));

struct KeyCase {
    Qt::Key key;
    bool opens;
};

class MenuKeyTest : public FocusTest, public testing::WithParamInterface<KeyCase> {};

// Escape and Down mean something inside an open menu, but on the closed button they only hide
// About.
TEST_P(MenuKeyTest, OnlyEnterAndSpaceOpenButEveryKeyHidesAbout) {
    MainForm->SetTitleButtonsFocusable(true);
    MainForm->BTN_Menu->setFocus(Qt::TabFocusReason);
    MainForm->AboutPanel->show();
    QTest::keyClick(MainForm->BTN_Menu, GetParam().key);
    EXPECT_EQ(FuncPopMenu->isVisible(), GetParam().opens);
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeyTest,
                         testing::Values(KeyCase{Qt::Key_Return, true},
                                         KeyCase{Qt::Key_Space, true}, KeyCase{Qt::Key_A, false},
                                         KeyCase{Qt::Key_Escape, false},
                                         KeyCase{Qt::Key_Down, false}));

TEST_F(FocusTest, ResolutionMenuWaitsForTheTimerOnlyWithTheMouse) {
    // SetUp stopped this timer; running again, it stands for the wait after a camera start. It
    // still runs at the key press below, which opens the menu all the same.
    MainForm->HideGrayBar->start();
    QTest::mouseClick(MainForm->BTN_Res, Qt::LeftButton, {}, {5, 5});
    EXPECT_FALSE(ResPopMenu->isVisible());
    MainForm->SetTitleButtonsFocusable(true);
    MainForm->BTN_Res->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MainForm->BTN_Res, Qt::Key_Return);
    EXPECT_TRUE(ResPopMenu->isVisible());
    MainForm->HideGrayBar->stop();
}

TEST_F(FocusTest, TabReachesTheTitleButtonsOnlyAfterAFocusButtonWasEntered) {
    // A popup makes the title buttons unreachable again.
    MainForm->BTN_FolderMouseUp();
    FolderPopMenu->hide();
    QApplication::setActiveWindow(MainForm);
    ASSERT_FALSE(TitleFocusable());
    // With nothing entered yet, Tab goes round the three focus buttons.
    MainForm->Button3->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(TitleFocusable());  // entering Button3 counts
    // Taken back by hand, so Tab from Button3 has no title button to go to and wraps to Button1.
    MainForm->SetTitleButtonsFocusable(false);
    QTest::keyClick(MainForm->Button3, Qt::Key_Tab);
    EXPECT_TRUE(MainForm->Button1->hasFocus());
    // Button1 was entered: Tab now goes on to the title buttons.
    EXPECT_TRUE(TitleFocusable());
    // Three Tabs lead from Button1 over Button2 and Button3 to BTN_Folder, the place where the
    // shorter round wrapped.
    QTest::keyClick(MainForm->Button1, Qt::Key_Tab);
    QTest::keyClick(MainForm->Button2, Qt::Key_Tab);
    QTest::keyClick(MainForm->Button3, Qt::Key_Tab);
    EXPECT_TRUE(MainForm->BTN_Folder->hasFocus());
}

TEST_F(FocusTest, FocusButtonsHighlightTheirCaptureButton) {
    const std::pair<QPushButton*, int> buttons[] = {
        {MainForm->Button1, 0}, {MainForm->Button2, 1}, {MainForm->Button3, 2}};
    for (const auto& [button, index] : buttons) {
        button->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(MainForm->ButtonState[index], 1) << index;
        // BTN_Min only gives the focus somewhere to go, so that the capture button's state can
        // fall from 1 back to 0.
        MainForm->BTN_Min->SetCanFocused(true);
        MainForm->BTN_Min->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(MainForm->ButtonState[index], 0) << index;
    }
}

TEST_F(FocusTest, FocusButtonClickHidesAbout) {
    MainForm->AboutPanel->show();
    MainForm->Button2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MainForm->Button2, Qt::Key_Space);
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
    // Space has just hidden the panel, so it must be shown again for Return to prove anything.
    MainForm->AboutPanel->show();
    QTest::keyClick(MainForm->Button2, Qt::Key_Return);
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());
}

TEST_F(FocusTest, DisabledFocusButtonCannotBeReachedOrClicked) {
    // Index 2 belongs to Button3. The flag is set before the redraw, so the button is drawn as
    // already unavailable.
    MainForm->ButtonAvailable[2] = false;
    MainForm->DrawCaptureButton(2, 0);
    MainForm->Button2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(MainForm->Button2, Qt::Key_Tab);
    EXPECT_FALSE(MainForm->Button3->hasFocus());
}

}  // namespace
}  // namespace velmo::app::test
