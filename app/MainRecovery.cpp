// TMainForm: the recovery at start of recordings an earlier run left behind.
#include "Forms.h"
#include "Main.h"
#include "Settings.h"

#include <capture/RecordingRecovery.h>
#include <os/LanguageModule.h>

#include <QFont>
#include <QTimer>

#include <cstdio>

namespace velmo::app {

namespace {

constexpr int kRecoveredShownMs = 4000;

}  // namespace

int TMainForm::RecoverInterruptedRecordings() {
    if (!SettingsForm)
        return 0;
    capture::RecoveryPlaces places;
    places.videoFolder = SettingsForm->VideoPath->text().toStdString();
    places.soundFolder = SettingsForm->AudioPath->text().toStdString();
    places.stagingFolders = {places.videoFolder, places.soundFolder};
    const capture::RecoveryReport report = capture::RecoverRecordings(places);
    for (const std::string& problem : report.problems)
        std::fprintf(stderr, "kamview: %s\n", problem.c_str());
    const int count = static_cast<int>(report.recovered.size());
    if (count == 0)
        return 0;
    // The bar shows the count on its own, leaving the buttons as they are;
    // a recording or review begun meanwhile keeps the bar.
    const int base = SmallScreenMode ? 437 : 560;
    GrayBar->setGeometry(GrayBar->x(), base - 41, GrayBar->width(), 41);
    GrayBar->setFont(QFont(QStringLiteral("Arial"), 18));
    GrayBar->SetFontColor(Qt::white);
    GrayBar->SetCaption(os::ResourceText("TMainForm", "GrayBar.Recovered").arg(count));
    GrayBar->show();
    GrayBar->raise();
    QTimer::singleShot(kRecoveredShownMs, this, [this] {
        if (GrayBarShown)
            return;
        GrayBar->SetCaption(QString());
        GrayBar->hide();
    });
    return count;
}

}  // namespace velmo::app
