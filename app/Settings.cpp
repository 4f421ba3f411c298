// TSettingsForm: the settings window.
#include "Settings.h"

#include "Forms.h"

#include <os/LanguageModule.h>

namespace velmo::app {

TSettingsForm::TSettingsForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TSettingsForm");
    VideoSize = new skin::TbsSkinComboBox(this);
    PhotoSize = new skin::TbsSkinComboBox(this);
    bsSkinStdLabel26 = new skin::TbsSkinStdLabel(this);
    bsSkinStdLabel26->SetCaption(os::FormCaption("TSettingsForm", "bsSkinStdLabel26"));
    DetectWindowsKind();
}

void TSettingsForm::LoadSettings() {}

void TSettingsForm::ReapplyCameraOptions() {}

}  // namespace velmo::app
