// TSettingsForm: the settings window with its Options, Profiles and Output
// pages.
#pragma once

#include <skin/TbsSkinComboBox.h>
#include <skin/TbsSkinStdLabel.h>

#include <QWidget>

namespace velmo::app {

class TSettingsForm : public QWidget {
  public:
    explicit TSettingsForm(QWidget* parent = nullptr);

    // Loads the store into the controls and sends the camera options.
    void LoadSettings();
    // Sends the stored camera options to the camera again.
    void ReapplyCameraOptions();

    skin::TbsSkinComboBox* VideoSize = nullptr;
    skin::TbsSkinComboBox* PhotoSize = nullptr;
    // The frame-rate label of the Output page.
    skin::TbsSkinStdLabel* bsSkinStdLabel26 = nullptr;
};

}  // namespace velmo::app
