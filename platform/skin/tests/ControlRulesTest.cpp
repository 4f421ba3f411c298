// The event rules the settings window relies on: check boxes run OnClick on
// every set of Checked, radio buttons only when becoming checked (after the
// rest of their group is cleared), sliders clamp and run OnChange only on a
// change, combo boxes run OnChange when the shown text changes, and a new
// skin data name repaints with the new pictures at once.
#include "SkinTestSupport.h"

#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinComboBox.h>
#include <skin/TbsSkinSlider.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace velmo::skin;

namespace {

// ------------------------------------------------------------ check boxes

struct CheckCase {
    // Doubles as the tail of the generated test name, so it has to be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    bool radio;
    // Applied before OnClick is attached, so this set is never part of the clicks count.
    bool initiallyChecked;
    std::vector<bool> sets;  // values given to SetChecked in order
    int clicks;              // OnClick runs expected
    bool finallyChecked;
};

// Cases print by name, not as bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckRuleTest : public testing::TestWithParam<CheckCase> {};

// Replays one table row on a fresh box: bring it to its starting state, attach the counter, make
// the listed sets, then compare the count and the final state.
TEST_P(CheckRuleTest, RunsOnClickByTheRule) {
    const CheckCase& c = GetParam();
    QWidget parent;
    TbsSkinCheckRadioBox box(&parent, c.radio);
    // This must come before OnClick is assigned. In CheckOnWhenOn the set here would otherwise be
    // counted too, giving 2 clicks where the row expects 1.
    if (c.initiallyChecked)
        box.SetChecked(true);
    int clicks = 0;
    box.OnClick = [&](TbsSkinControl* sender) {
        // The handler gets the control itself as sender, which lets one handler serve several
        // controls.
        EXPECT_EQ(sender, &box);
        ++clicks;
    };
    // The sets run in table order, and for radios the order decides the count. RadioOffOn starts
    // checked: false runs nothing, true makes it checked again and runs OnClick, so the total is
    // 1.
    for (bool v : c.sets)
        box.SetChecked(v);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(box.Checked(), c.finallyChecked);
}

// Several rows come in pairs that differ only in the radio flag. The sets {true, true} give 2
// clicks in CheckOnTwice but 1 in RadioOnTwice, because the second set finds the radio already
// checked.
INSTANTIATE_TEST_SUITE_P(Rules, CheckRuleTest,
                         testing::Values(
                             // A check box runs OnClick every time, changed or not.
                             CheckCase{"CheckOn", false, false, {true}, 1, true},
                             CheckCase{"CheckOnTwice", false, false, {true, true}, 2, true},
                             CheckCase{"CheckOnWhenOn", false, true, {true}, 1, true},
                             CheckCase{"CheckOffWhenOff", false, false, {false}, 1, false},
                             CheckCase{"CheckOnOff", false, false, {true, false}, 2, false},
                             // A radio button runs it only when it becomes checked.
                             CheckCase{"RadioOn", true, false, {true}, 1, true},
                             CheckCase{"RadioOnTwice", true, false, {true, true}, 1, true},
                             CheckCase{"RadioOnWhenOn", true, true, {true}, 0, true},
                             CheckCase{"RadioOff", true, true, {false}, 0, false},
                             CheckCase{"RadioOffOn", true, true, {false, true}, 1, true}),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             // Without this function gtest would number the cases; with it a
                             // failure reads as .../CheckOnTwice and can be picked out with a test
                             // filter.
                             return std::string(info.param.name);
                         });

// Uses three radios under one parent, two in the default group and one in group 1, to check both
// the order of events inside a group and the border between groups.
TEST(RadioGroupTest, OthersAreUncheckedBeforeOnClickAndRunNothing) {
    QWidget parent;
    TbsSkinCheckRadioBox f50(&parent, true), f60(&parent, true);
    // Same parent, another group: the focus radios beside the flicker ones.
    TbsSkinCheckRadioBox focusNormal(&parent, true);
    // The index is changed before anything is checked. Left in the default group, this radio would
    // be cleared by the set of f50 below, and the later check on it would fail.
    focusNormal.SetGroupIndex(1);
    focusNormal.SetChecked(true);
    // Checked before the handlers are attached, so both counters start from 0 with f50 as the
    // selected radio.
    f50.SetChecked(true);

    int f50Clicks = 0, f60Clicks = 0;
    f50.OnClick = [&](TbsSkinControl*) { ++f50Clicks; };
    f60.OnClick = [&](TbsSkinControl*) {
        ++f60Clicks;
        // The order can only be seen from inside the handler: once SetChecked has returned, f50 is
        // clear whichever step came first.
        EXPECT_FALSE(f50.Checked()) << "the other radio must be cleared before OnClick";
        EXPECT_TRUE(f60.Checked());
    };
    f60.SetChecked(true);
    // A count of 1 also proves that the expectations inside the handler were really evaluated; a
    // handler that never ran would skip them silently.
    EXPECT_EQ(f60Clicks, 1);
    // f50 lost its check because of another radio, and that must not look like a click on f50.
    EXPECT_EQ(f50Clicks, 0);
    EXPECT_FALSE(f50.Checked());
    EXPECT_TRUE(focusNormal.Checked()) << "another group index is another group";

    // Goes the opposite way to show the rule does not depend on which radio was created first. The
    // count of f50 rises from 0 to 1 by its own set alone.
    f50.SetChecked(true);
    EXPECT_EQ(f50Clicks, 1);
    EXPECT_FALSE(f60.Checked());
}

// Both radios keep the default group index, so the parent widget is the only thing that separates
// them.
TEST(RadioGroupTest, RadiosOfAnotherParentAreAnotherGroup) {
    QWidget pageA, pageB;
    TbsSkinCheckRadioBox a(&pageA, true), b(&pageB, true);
    a.SetChecked(true);
    b.SetChecked(true);
    EXPECT_TRUE(a.Checked());
    EXPECT_TRUE(b.Checked());
}

// The check box shares both the parent and the default group index with the radio, so only its
// kind protects it when the radio clears its group.
TEST(RadioGroupTest, CheckBoxesAreNotPartOfAGroup) {
    QWidget parent;
    TbsSkinCheckRadioBox check(&parent, false), radio(&parent, true);
    check.SetChecked(true);
    radio.SetChecked(true);
    EXPECT_TRUE(check.Checked());
}

// ---------------------------------------------------------------- sliders

struct SliderCase {
    const char* name;
    // Runs after OnChange is attached, on a slider with range 0 to 100 and value 0. Changes caused
    // by moving the range therefore count just like those from SetValue.
    std::function<void(TbsSkinSlider&)> act;
    int changes;
    int finalValue;
};

// Cases print by name, not as bytes.
void PrintTo(const SliderCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderRuleTest : public testing::TestWithParam<SliderCase> {};

// Runs the row's action on a prepared slider and checks three things: how often OnChange ran,
// where the value ended, and what the handler could read at that moment.
TEST_P(SliderRuleTest, ClampsAndRunsOnChangeOnlyOnAChange) {
    const SliderCase& c = GetParam();
    TbsSkinSlider slider;
    // Set before OnChange is attached, so preparing the range cannot add to the count.
    slider.SetRange(0, 100);  // value stays 0
    int changes = 0;
    std::vector<int> seen;
    slider.OnChange = [&](TbsSkinControl*) {
        ++changes;
        // Reads the value back from the slider instead of from an argument, so a handler run
        // before the new value is stored would be caught.
        seen.push_back(slider.Value());
    };
    c.act(slider);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(slider.Value(), c.finalValue);
    // Rows that expect no change leave the list empty, and back() on an empty vector is undefined.
    if (!seen.empty()) {
        EXPECT_EQ(seen.back(), c.finalValue) << "OnChange sees the new value";
    }
}

// MinAboveMax is the least obvious row: a minimum of 300 lies above the maximum of 100, and the
// value follows the new minimum to 300, which counts as one change.
INSTANTIATE_TEST_SUITE_P(
    Rules, SliderRuleTest,
    testing::Values(SliderCase{"Move", [](TbsSkinSlider& s) { s.SetValue(50); }, 1, 50},
                    SliderCase{"SameValueTwice",
                               [](TbsSkinSlider& s) {
                                   // The first call moves 0 to 50 and counts; the second finds 50
                                   // already there and runs nothing.
                                   s.SetValue(50);
                                   s.SetValue(50);
                               },
                               1, 50},
                    SliderCase{"SameAsStart", [](TbsSkinSlider& s) { s.SetValue(0); }, 0, 0},
                    SliderCase{"ClampHigh", [](TbsSkinSlider& s) { s.SetValue(150); }, 1, 100},
                    SliderCase{"ClampHighAgain",
                               [](TbsSkinSlider& s) {
                                   // The comparison has to use the clamped value. 150 becomes 100,
                                   // a change from 0; 200 also becomes 100, which equals the
                                   // current value, so the count stays 1.
                                   s.SetValue(150);
                                   s.SetValue(200);
                               },
                               1, 100},
                    SliderCase{"ClampLowAtMinimum", [](TbsSkinSlider& s) { s.SetValue(-5); }, 0, 0},
                    SliderCase{"ExtremeValues",
                               [](TbsSkinSlider& s) {
                                   // INT_MAX clamps to 100 and INT_MIN to 0, so the value goes 0,
                                   // 100, 0 with two changes.
                                   s.SetValue(INT_MAX);
                                   s.SetValue(INT_MIN);
                               },
                               2, 0},
                    // A narrower range that cuts off the value moves it, which is a change.
                    SliderCase{"RangeCutsValue",
                               [](TbsSkinSlider& s) {
                                   // Moves 0 to 80 first, then the new maximum pulls 80 down to
                                   // 30: one change from each call.
                                   s.SetValue(80);
                                   s.SetMaxValue(30);
                               },
                               2, 30},
                    SliderCase{"RangeKeepsValue",
                               [](TbsSkinSlider& s) {
                                   // 20 lies inside both the old and the new range, so the only
                                   // change is the move from 0 to 20.
                                   s.SetValue(20);
                                   s.SetRange(-10, 30);
                               },
                               1, 20},
                    SliderCase{"MinAboveMax", [](TbsSkinSlider& s) { s.SetMinValue(300); }, 1, 300},
                    SliderCase{"NegativeRange",
                               [](TbsSkinSlider& s) {
                                   // Widening the range leaves the value at 0 and counts nothing;
                                   // the set to the new lower end is the single change.
                                   s.SetRange(-10, 10);
                                   s.SetValue(-10);
                               },
                               1, -10}),
    [](const testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ combo boxes

TEST(ComboBoxRuleTest, OnChangeRunsWhenTheShownTextChanges) {
    TbsSkinComboBox box;
    int changes = 0;
    box.OnChange = [&](TbsSkinControl*) { ++changes; };
    // "20" is added twice, at indexes 1 and 2, to tell a change of index from a change of text.
    for (const char* t : {"30", "20", "20", "15"})
        box.Add(QString::fromLatin1(t));
    EXPECT_EQ(box.ItemIndex(), -1) << "adding to an empty list selects nothing";
    EXPECT_EQ(changes, 0);

    box.SetItemIndex(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.Text(), "30");
    box.SetItemIndex(0);
    EXPECT_EQ(changes, 1) << "the same index again";
    box.SetItemIndex(1);
    EXPECT_EQ(changes, 2);
    box.SetItemIndex(2);
    EXPECT_EQ(changes, 2) << "another index with the same text";
    // The count checked after Clear is still 2, so dropping the selection here runs no OnChange
    // either.
    box.SetItemIndex(99);
    EXPECT_EQ(box.ItemIndex(), -1) << "an index outside the list selects nothing";

    box.Clear();
    EXPECT_EQ(changes, 2) << "clearing is no change";
    box.Add(QStringLiteral("5"));
    box.SetItemIndex(0);
    EXPECT_EQ(changes, 3);
}

TEST(ComboBoxRuleTest, InsertAndDeleteKeepTheSelection) {
    TbsSkinComboBox box;
    box.Add(QStringLiteral("No Compress AVI"));
    // Selected before OnChange is attached, so the counter sees only what inserting and deleting
    // do.
    box.SetItemIndex(0);
    int changes = 0;
    box.OnChange = [&](TbsSkinControl*) { ++changes; };
    // An insert ahead of the selected item shifts its index from 0 to 1 while the text stays, so
    // OnChange must stay quiet.
    box.Insert(0, QStringLiteral("WMV"));
    EXPECT_EQ(box.Text(), "No Compress AVI");
    EXPECT_EQ(box.ItemIndex(), 1);
    box.Delete(0);
    EXPECT_EQ(box.Text(), "No Compress AVI");
    box.Delete(5);  // outside: nothing
    EXPECT_EQ(box.Count(), 1);
    // This removes the selected item, which is also the last one. The selection becomes -1, yet
    // the change count below remains 0.
    box.Delete(0);
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(box.IndexOf(QStringLiteral("x")), -1);
}

// ----------------------------------------------------- skin data names

class SkinNameTest : public testing::Test {
  protected:
    // Gives each name one plain colour, so the centre pixel tells which section was painted. The
    // pictures are written before the load, which is when missing ones are reported.
    void SetUp() override {
        skin_.Picture("red.png", Qt::red);
        skin_.Picture("blue.png", Qt::blue);
        skin_.Ini("[button2]\nImage=red.png\n[button2_1]\nImage=blue.png\n");
        ASSERT_TRUE(data_.LoadFromFile(skin_.IniPath().toStdString()));
    }
    // Declared before data_ and so destroyed after it. Both members outlive the controls that a
    // test body creates as locals.
    skintest::TempSkin skin_;
    TbsSkinData data_;
};

TEST_F(SkinNameTest, ANewNameRepaintsWithItsPictures) {
    TbsSkinButton button(nullptr, "button2");
    button.SetSkinData(&data_);
    button.resize(34, 34);
    button.show();
    // A window gets paint events only once it is exposed, so without this wait the paint count
    // below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::red));

    int paints = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*n;
            // Returning false passes the event on; true would swallow the paint and the button
            // would never draw itself.
            return false;
        }
    } counter(&paints);
    button.installEventFilter(&counter);
    // Flushes the paints left over from showing the window before the counter is reset, so that
    // only paints after the name change are counted.
    QApplication::processEvents();
    paints = 0;

    button.SetSkinDataName("button2_1");
    QApplication::processEvents();
    // At least one, not exactly one, because the number of paint events depends on the platform.
    // It is checked before CentreColor touches the button again.
    EXPECT_GE(paints, 1) << "the name change must schedule a repaint";
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::blue));

    // No events are processed this time, so the new picture has to be in use as soon as the call
    // returns.
    button.SetSkinDataName("button2");
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::red));
}

TEST_F(SkinNameTest, ReloadingTheSkinRepaintsEveryControl) {
    TbsSkinButton button(nullptr, "button2");
    button.SetSkinData(&data_);
    button.resize(34, 34);
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::red));
    // The section keeps its name and only its picture changes. The reload goes into the same
    // TbsSkinData object, and the button gets no call at all.
    skin_.Ini("[button2]\nImage=blue.png\n");
    ASSERT_TRUE(data_.LoadFromFile(skin_.IniPath().toStdString()));
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::blue));
}

TEST_F(SkinNameTest, ASkinDestroyedBeforeItsControlsLeavesThePlainLook) {
    // Held by pointer so that the skin can be destroyed while the button still exists.
    auto data = std::make_unique<TbsSkinData>();
    ASSERT_TRUE(data->LoadFromFile(skin_.IniPath().toStdString()));
    TbsSkinButton button(nullptr, "button2");
    button.SetSkinData(data.get());
    button.resize(34, 34);
    EXPECT_EQ(skintest::CentreColor(&button), QColor(Qt::red));
    data.reset();
    // The button has to let go of the skin by itself; a pointer left behind would make the next
    // paint read a deleted object.
    EXPECT_EQ(button.SkinData(), nullptr);
    EXPECT_EQ(skintest::CentreColor(&button), PlainPalette::Face());
}

}  // namespace
