// The settings window as a person uses it: its pages in three languages, the
// store loaded into the controls and sent to the camera, and the five
// buttons' effect on the camera and the store.
#include "SettingsTestSupport.h"

#include <os/Locale.h>
#include <store/Schema.h>

namespace velmo::app::test {
namespace {

// ---------------------------------------------------------------------------
// Pages in three languages

struct LanguageCase {
    const char* name;
    os::LCID lcid;
};

class SettingsPagesTest : public SettingsWindowTest,
                          public testing::WithParamInterface<LanguageCase> {};

TEST_P(SettingsPagesTest, EveryPageShowsItsControlsInsideTheWindow) {
    const LanguageCase& c = GetParam();
    if (c.lcid != os::kLcidEnglishUs) {
        LanguageModule = os::LoadNewResourceModuleFor(ProgramDir() + "/kamview", c.lcid);
        ASSERT_NE(LanguageModule, nullptr);
        UiLanguageId = static_cast<int>(c.lcid);
    }
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    EXPECT_EQ(f->size(), QSize(297, 514));

    // Each page and sub-page by a click on its button.
    struct Page {
        skin::TbsSkinButton* button;
        skin::TbsSkinButton* subButton;
        QWidget* panel;
        const char* name;
    };
    const Page pages[] = {
        {f->Btn_Options, nullptr, f->Panel_Options, "options"},
        {f->Btn_Profiles, nullptr, f->Panel_Profiles, "profiles"},
        {f->Btn_Output, f->BTN_Output_Photo, f->Panel_Photo, "photo"},
        {f->Btn_Output, f->BTN_Output_Video, f->Panel_Video, "video"},
        {f->Btn_Output, f->BTN_Output_Audio, f->Panel_Audio, "audio"},
    };
    for (const Page& p : pages) {
        Click(p.button);
        if (p.subButton)
            Click(p.subButton);
        ASSERT_TRUE(p.panel->isVisible()) << p.name;
        // Every visible control of the page lies inside its page, and no two
        // visible controls of the page overlap.
        std::vector<QWidget*> shown;
        for (QWidget* w : p.panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible() || w->objectName() == "Shape1" || w->objectName().isEmpty())
                continue;
            EXPECT_TRUE(p.panel->rect().contains(w->geometry()))
                << p.name << " " << w->objectName().toStdString();
            shown.push_back(w);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << p.name << ": " << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString();
            }
        }
        // Labels and boxes show their whole caption.
        for (QWidget* w : p.panel->findChildren<QWidget*>()) {
            if (!w->isVisible() || (dynamic_cast<skin::TbsSkinStdLabel*>(w) == nullptr &&
                                    dynamic_cast<skin::TbsSkinCheckRadioBox*>(w) == nullptr))
                continue;
            EXPECT_LE(w->sizeHint().width(), w->width())
                << p.name << " " << w->objectName().toStdString();
        }
        SaveScreenshot(f, std::string("settings-") + p.name + "-" + c.name);
    }
    // Further states: zoomed in with night mode locked by the largest size,
    // and the video group locked by a recording.
    f->SetNightModeLock(true);
    f->ZoomSlider->SetValue(150);
    Click(f->Btn_Options);
    EXPECT_EQ(f->Shape1->size(), QSize(3900 / 250, 2900 / 250));
    SaveScreenshot(f, std::string("settings-options-zoomed-locked-") + c.name);
    f->SetNightModeLock(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             f->FrameRate, f->VideoSize, f->RecordCompressor, f->BTN_Photo_Browse,
             f->BTN_Video_Browse, f->BTN_Audio_Browse, f->VideoShowDate, f->Chk_CapAudio})
        w->setEnabled(false);
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    SaveScreenshot(f, std::string("settings-video-locked-") + c.name);
    for (skin::TbsSkinButton* b : {f->Btn_Default, f->Btn_Apply, f->Btn_Cancel, f->Btn_OK,
                                   f->Btn_Options, f->Btn_Profiles, f->Btn_Output}) {
        const QFontMetrics m(b->UseSkinFont() && b->Element() ? b->Element()->Font(b->font())
                                                              : b->font());
        EXPECT_LE(m.horizontalAdvance(b->Caption()) + 8, b->width())
            << b->objectName().toStdString() << " \"" << b->Caption().toStdString() << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsPagesTest,
                         testing::Values(LanguageCase{"en", 1033}, LanguageCase{"de", 1031},
                                         LanguageCase{"zh", 2052}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SettingsTitleTest, OffsetsFollowTheLanguage) {
    struct Case {
        int languageId, offset;
    } cases[] = {{1031, -55}, {1036, -55}, {1034, -60}, {2070, -60}, {2052, -20},
                 {1041, -20}, {1049, -47}, {1060, -47}, {1033, -31}, {0, -31}};
    for (const Case& c : cases)
        EXPECT_EQ(SettingsTitleOffset(c.languageId), c.offset) << c.languageId;
}

class SettingsKeyboardTest : public SettingsWindowTest {};

TEST_F(SettingsKeyboardTest, TabWalksTheOptionsPageInItsOrder) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    Form()->activateWindow();
    f->Chk_Mirror->setFocus(Qt::TabFocusReason);
    const QWidget* order[] = {f->Chk_Mirror, f->Chk_Flip,      f->F50Hz,
                              f->F60Hz,      f->Chk_NightMode, f->Chk_Backlight,
                              f->ZoomSlider, f->Focus_Normal,  f->Focus_Macro};
    for (const QWidget* w : order) {
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Space on a focused box works it, as a click does.
    f->Chk_Flip->setFocus(Qt::TabFocusReason);
    const bool flip = f->Chk_Flip->Checked();
    QTest::keyClick(f->Chk_Flip, Qt::Key_Space);
    EXPECT_NE(f->Chk_Flip->Checked(), flip);
    // The Profiles page: from the first preset to the second.
    Click(f->Btn_Profiles);
    f->Btn_Flour->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->Btn_Flour, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->Btn_Incan);
}

}  // namespace
}  // namespace velmo::app::test
