// The dialog service on Qt Widgets: QMessageBox, QFileDialog, the folder
// browser and a list choice, with the sound, shell and program starts of the
// headless service.
#pragma once

#include <QPointer>
#include <QString>

#include <vector>

#include "os/Dialogs.h"

class QDialog;

namespace velmo::os {

class QtDialogs : public HeadlessDialogs {
  public:
    int MessageBox(WindowHandle parent, const std::string& text,
                   const std::optional<std::string>& caption) override;
    std::optional<std::string> SaveFile(const SaveDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const FolderDialogRequest& request) override;
    // A drop-down list with OK and Cancel.
    std::optional<int> ChooseItem(const ChoiceDialogRequest& request) override;
    // Rejects every file and folder dialog this service has open (main thread).
    int CancelOpenFileDialogs() override;

  private:
    // Runs a dialog modally while it counts as open; true when accepted.
    [[nodiscard]] bool RunOpenDialog(QDialog& dialog);

    std::vector<QPointer<QDialog>> openDialogs_;
};

// Turns a Windows filter into Qt's form ("JPEG (*.jpg *.jpeg);;Bitmaps (*.bmp)").
QString QtFilterFromWindows(const std::string& filter);

// The name with the default extension added when the chosen name has none.
std::string ApplyDefaultExtension(const std::string& path, const std::string& defaultExtension);

}  // namespace velmo::os
