// The dialog service on Qt Widgets.
#include "os/QtDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "os/LanguageModule.h"

namespace velmo::os {

namespace {

QWidget* Parent(WindowHandle handle) {
    return static_cast<QWidget*>(handle);
}

}  // namespace

QString QtFilterFromWindows(const std::string& filter) {
    QStringList filters;
    for (const auto& [description, patterns] : ParseWindowsFilter(filter)) {
        QString text = QString::fromStdString(description).trimmed();
        // "JPEG Image Files (*.jpg)" already names a pattern; Qt reads the
        // last parenthesis as the pattern list, so it is replaced.
        static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)$"));
        text.remove(trailingPatterns);
        QStringList list;
        for (const std::string& p : patterns)
            list << QString::fromStdString(p);
        filters << QStringLiteral("%1 (%2)").arg(text, list.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

std::string ApplyDefaultExtension(const std::string& path, const std::string& defaultExtension) {
    if (defaultExtension.empty() || path.empty())
        return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path;
    return path + (defaultExtension[0] == '.' ? defaultExtension : "." + defaultExtension);
}

int QtDialogs::MessageBox(WindowHandle parent, const std::string& text,
                          const std::optional<std::string>& caption) {
    const QString title =
        caption ? QString::fromStdString(*caption) : ResourceText("Message", "DefaultCaption");
    QMessageBox box(QMessageBox::NoIcon, title, QString::fromStdString(text), QMessageBox::Ok,
                    Parent(parent));
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(ResourceText("Message", "OkButton"));
    box.exec();
    return IDOK;
}

std::optional<std::string> QtDialogs::SaveFile(const SaveDialogRequest& request) {
    // The start folder is used only when it exists: given as the dialog's
    // directory, a missing one would be taken for a file name and its last
    // part put into the name box. Otherwise the dialog starts in the current
    // folder, as on the platform the program was written for.
    QFileDialog dialog(Parent(request.parent), QString::fromStdString(request.title));
    const QString start = QString::fromStdString(request.initialDir);
    dialog.setDirectory(!start.isEmpty() && QDir(start).exists() ? start : QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString filter = QtFilterFromWindows(request.filter);
    if (!filter.isEmpty())
        dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    std::string suffix = request.defaultExtension;
    if (!suffix.empty() && suffix[0] == '.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromStdString(suffix));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // The file dialog never changes the process's current directory, so
    // noChangeDir holds by itself; there is no read-only box to hide.
    if (!RunOpenDialog(dialog))
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    return ApplyDefaultExtension(QDir::toNativeSeparators(files.front()).toStdString(),
                                 request.defaultExtension);
}

std::optional<std::string> QtDialogs::BrowseFolder(const FolderDialogRequest& request) {
    QString start = QString::fromStdString(request.startFolder);
    if (start.isEmpty() || !QDir(start).exists()) {
        start = request.desktopRoot
                    ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                    : QDir::homePath();
        if (!QDir(start).exists())
            start = QDir::homePath();
    }
    QFileDialog dialog(Parent(request.parent), QString::fromStdString(request.caption), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!RunOpenDialog(dialog))
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.front()).toStdString();
}

std::optional<int> QtDialogs::ChooseItem(const ChoiceDialogRequest& request) {
    QDialog dialog(Parent(request.parent));
    dialog.setWindowTitle(QString::fromStdString(request.caption));
    dialog.move(request.x, request.y);
    auto* layout = new QVBoxLayout(&dialog);
    auto* items = new QComboBox(&dialog);
    for (const std::string& item : request.items)
        items->addItem(QString::fromStdString(item));
    if (request.current >= 0 && request.current < items->count())
        items->setCurrentIndex(request.current);
    layout->addWidget(items);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || items->currentIndex() < 0)
        return std::nullopt;
    return items->currentIndex();
}

bool QtDialogs::RunOpenDialog(QDialog& dialog) {
    openDialogs_.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(openDialogs_, [&](const QPointer<QDialog>& d) { return d == &dialog || !d; });
    return result == QDialog::Accepted;
}

int QtDialogs::CancelOpenFileDialogs() {
    // A copy: rejecting ends a dialog's loop only once control returns to
    // it, but a nested dialog may still change the list.
    const std::vector<QPointer<QDialog>> open = openDialogs_;
    int count = 0;
    for (const QPointer<QDialog>& dialog : open) {
        if (!dialog)
            continue;
        dialog->reject();
        ++count;
    }
    return count;
}

}  // namespace velmo::os
