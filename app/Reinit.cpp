// Unit Reinit: language module loading and re-reading the windows' texts.
#include "Reinit.h"

#include "Controls.h"

#include <os/LanguageModule.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinPanel.h>
#include <skin/TbsSkinStdLabel.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace velmo::app {

// Loads a language module and puts its texts into the windows that already exist.
// ReinitializeForms finds texts by object name: a top-level window's name is the form, the name of
// a widget below it the entry. Each lookup asks for the current resource module afresh, so the
// module must be in place before the walk; with none, every lookup is null and the texts stay.
os::LanguageModule* LoadNewResourceModule(os::LCID locale) {
    return os::LoadNewResourceModule(locale);
}

namespace {

// The module's text of (form, name), or null when the module has none.
QString ModuleOnly(const std::string& form, const std::string& name) {
    const os::LanguageModule* module = os::CurrentResourceModule();
    return module ? module->Find(form, name) : QString();
}

// Puts a caption into a control of any kind the forms use.
[[nodiscard]] bool SetControlCaption(QWidget* control, const QString& text) {
    // The first matching type takes the text, so a control that fits several branches is set
    // through the earliest one.
    if (auto* b = dynamic_cast<skin::TbsSkinButton*>(control))
        b->SetCaption(text);
    else if (auto* c = dynamic_cast<skin::TbsSkinCheckRadioBox*>(control))
        c->SetCaption(text);
    else if (auto* l = dynamic_cast<skin::TbsSkinStdLabel*>(control))
        l->SetCaption(text);
    else if (auto* p = dynamic_cast<skin::TbsSkinPanel*>(control))
        p->SetCaption(text);
    else if (auto* tp = dynamic_cast<TPanel*>(control))
        tp->SetCaption(text);
    else if (auto* ql = qobject_cast<QLabel*>(control))
        ql->setText(text);
    else if (auto* qb = qobject_cast<QAbstractButton*>(control))
        qb->setText(text);
    else
        return false;
    return true;
}

}  // namespace

bool ReinitializeForms() {
    bool found = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const std::string form = window->objectName().toStdString();
        if (form.empty())
            continue;
        const QString title = ModuleOnly(form, form);
        // Null means no entry. An entry that is empty but not null still passes and blanks the
        // title.
        if (!title.isNull()) {
            window->setWindowTitle(title);
            found = true;
        }
        // The search covers all levels, so a control nested in panels is still looked up under the
        // window's name.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const std::string name = control->objectName().toStdString();
            if (name.empty())
                continue;
            const QString caption = ModuleOnly(form, name);
            if (!caption.isNull() && SetControlCaption(control, caption))
                found = true;
            const QString hint = ModuleOnly(form, name + ".Hint");
            if (!hint.isNull()) {
                control->setToolTip(hint);
                found = true;
            }
        }
        // Windows that size themselves to a caption do it again.
        QEvent change(QEvent::LanguageChange);
        // Sent once the captions are set, so a window that measures them sees the new texts.
        QCoreApplication::sendEvent(window, &change);
    }
    return found;
}

}  // namespace velmo::app
