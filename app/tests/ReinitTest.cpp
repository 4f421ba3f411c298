// Re-reading the windows' texts: a language module loaded after the six
// windows exist gives every named control of every window the module's
// caption, and without a module nothing is found.
#include "AppTestSupport.h"

#include "Reinit.h"

#include <os/Locale.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinPanel.h>
#include <skin/TbsSkinStdLabel.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

namespace velmo::app::test {
namespace {

// The caption a control shows, for the kinds the forms use; null for others.
QString CaptionOf(const QWidget* control) {
    if (auto* b = dynamic_cast<const skin::TbsSkinButton*>(control))
        return b->Caption();
    if (auto* c = dynamic_cast<const skin::TbsSkinCheckRadioBox*>(control))
        return c->Caption();
    if (auto* l = dynamic_cast<const skin::TbsSkinStdLabel*>(control))
        return l->Caption();
    if (auto* p = dynamic_cast<const skin::TbsSkinPanel*>(control))
        return p->Caption();
    if (auto* tp = dynamic_cast<const TPanel*>(control))
        return tp->Caption();
    if (auto* ql = qobject_cast<const QLabel*>(control))
        return ql->text();
    if (auto* qb = qobject_cast<const QAbstractButton*>(control))
        return qb->text();
    return QString();
}

class ReinitTest : public AppTest {};

TEST_F(ReinitTest, AModuleLoadedLaterReachesEveryWindow) {
    CreateForms();
    const QString englishPreview = MainForm->PreviewBtn->Caption();
    const QString englishLabel = AudioOnlyForm->Label1->text();

    os::LanguageModule* module = os::LoadNewResourceModuleFor(ProgramDir() + "/kamview", 1031);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(ReinitializeForms());

    EXPECT_NE(MainForm->PreviewBtn->Caption(), englishPreview);
    EXPECT_NE(AudioOnlyForm->Label1->text(), englishLabel);
    // The overlay fits its new caption: the label holds the whole text, the
    // window is 10 wider, and its shape is the new text's.
    const QFontMetrics metrics(AudioOnlyForm->Label1->font());
    EXPECT_LE(metrics.horizontalAdvance(AudioOnlyForm->Label1->text()),
              AudioOnlyForm->Label1->width());
    EXPECT_EQ(AudioOnlyForm->width(), AudioOnlyForm->Label1->width() + 10);
    EXPECT_LE(AudioOnlyForm->mask().boundingRect().right(), AudioOnlyForm->Label1->width());
    // Every window, every named control the module has a text for: caption
    // and tip are the module's.
    int windows = 0;
    int captions = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const std::string form = window->objectName().toStdString();
        if (form.empty())
            continue;
        bool any = false;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const std::string name = control->objectName().toStdString();
            if (name.empty())
                continue;
            const QString text = module->Find(form, name);
            if (!text.isNull() && !CaptionOf(control).isNull()) {
                EXPECT_EQ(CaptionOf(control), text) << form << "." << name;
                ++captions;
                any = true;
            }
            const QString hint = module->Find(form, name + ".Hint");
            if (!hint.isNull()) {
                EXPECT_EQ(control->toolTip(), hint) << form << "." << name << ".Hint";
                any = true;
            }
        }
        windows += any ? 1 : 0;
    }
    // The main, settings and overlay windows all hold translated controls.
    EXPECT_GE(windows, 3);
    EXPECT_GT(captions, 0);
}

TEST_F(ReinitTest, WithoutAModuleNothingIsFoundAndNothingChanges) {
    CreateForms();
    os::FreeResourceModule();
    const QString preview = MainForm->PreviewBtn->Caption();
    const QString label = AudioOnlyForm->Label1->text();
    EXPECT_FALSE(ReinitializeForms());
    EXPECT_EQ(MainForm->PreviewBtn->Caption(), preview);
    EXPECT_EQ(AudioOnlyForm->Label1->text(), label);
}

}  // namespace
}  // namespace velmo::app::test
