// Kamview's start-up sequence.
#include "Startup.h"

#include "AudioOnly.h"
#include "FileLoad.h"
#include "FolderMenu.h"
#include "Forms.h"
#include "FuncMenu.h"
#include "Main.h"
#include "Message.h"
#include "Reinit.h"
#include "ResMenu.h"
#include "Settings.h"

#include <os/Clock.h>
#include <os/Dialogs.h>
#include <os/DisplayMode.h>
#include <os/LanguageModule.h>
#include <os/Locale.h>
#include <os/MessageQueue.h>
#include <os/NamedMutex.h>
#include <os/Process.h>
#include <os/ProgramFile.h>
#include <os/QtDialogs.h>
#include <os/QtMessagePump.h>
#include <os/RecordingFiles.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace velmo::app {

bool IsSmallScreen(unsigned& maxWidth, unsigned& maxHeight) {
    if (const auto mode = os::GetPrimaryDisplayMode()) {
        if (mode->width >= mode->height) {
            if (mode->width > maxWidth)
                maxWidth = mode->width;
            if (mode->height > maxHeight)
                maxHeight = mode->height;
        }
    }
    return maxHeight < 601 || maxWidth < 1024;
}

bool BootstrapUserSettings(store::KeyValueStore& store, const std::string& regTool) {
    const auto opens = [&store] {
        store::ScopedKey key(store);
        return key.Open(store::kRootKeyPath, store::kFullAccess) == store::ERROR_SUCCESS;
    };
    if (opens())
        return true;
    // The copy runs on its own, hidden; start-up watches for its end, so a
    // copy that is done early is not waited for to the end of the pause.
    os::ProcessEnd copy;
    bool copyRunning = os::StartProcess({regTool, "copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam",
                                         "HKCU\\Software\\VelmoWebcam", "/s", "/f"},
                                        {}, nullptr, &copy) == velmo::ERROR_SUCCESS;
    // One pause of the rule: when the copy ends within it and left the key,
    // true at once; otherwise the rest of the pause passes as before, so
    // the attempts and the bound stay those of a copy that is never seen.
    const auto pause = [&](DWORD milliseconds) {
        if (!copyRunning) {
            os::Sleep(milliseconds);
            return false;
        }
        const DWORD begin = os::GetTickCount();
        if (!copy.Wait(milliseconds))
            return false;
        copyRunning = false;
        if (opens())
            return true;
        const DWORD spent = os::GetTickCount() - begin;
        if (spent < milliseconds)
            os::Sleep(milliseconds - spent);
        return false;
    };
    if (pause(5000))
        return true;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (opens())
            return true;
        if (attempt < 10 && pause(1000))
            return true;
    }
    return false;
}

void ChooseUiLanguage(const std::string& programFile) {
    os::LCID languageId = os::UiLanguageIdForLocale(os::GetSystemDefaultLCID());
    os::LanguageModule* module = os::LoadNewResourceModuleFor(programFile, languageId);
    // A module without texts for the windows leaves their built-in ones.
    if (module)
        (void)ReinitializeForms();
    else
        languageId = os::kLcidEnglishUs;
    LanguageModule = module;
    UiLanguageId = static_cast<int>(languageId);
}

// The windows in their creation order; each fills its global reference.
// The settings window and the menus are owned by the main window, so that
// every window manager keeps them above it.
void CreateForms() {
    MainForm = new TMainForm();
    SettingsForm = new TSettingsForm(MainForm);
    FolderPopMenu = new TFolderPopMenu(MainForm);
    ResPopMenu = new TResPopMenu(MainForm);
    FuncPopMenu = new TFuncPopMenu(MainForm);
    AudioOnlyForm = new TAudioOnlyForm();
}

void FreeForms() {
    delete AudioOnlyForm;
    AudioOnlyForm = nullptr;
    delete FuncPopMenu;
    FuncPopMenu = nullptr;
    delete ResPopMenu;
    ResPopMenu = nullptr;
    delete FolderPopMenu;
    FolderPopMenu = nullptr;
    delete SettingsForm;
    SettingsForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
}

namespace {

[[nodiscard]] bool IsShowMessagesSwitch(const char* argument) {
    return argument && QString::fromLocal8Bit(argument).toUpper() == QLatin1String("/SHOWMSG");
}

}  // namespace

void RunGuarded(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const Exception& error) {
        ShowException(error);
    }
}

int RunKamview(int argc, char** argv) {
    // Only the first argument counts; Qt's own options are taken out of the
    // vector, so it is read before the application object sees it.
    const bool showMessages = argc > 1 && IsShowMessagesSwitch(argv[1]);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(true);

    unsigned maxWidth = 0;
    unsigned maxHeight = 0;
    SmallScreenMode = IsSmallScreen(maxWidth, maxHeight);

    const std::string programDir = os::ProgramDirectory();
    if (!BootstrapUserSettings(store::CurrentUserStore(), programDir + "/reg"))
        return 0;

    ChooseUiLanguage(os::ProgramFilePath());
    // Should the folder refuse, the first bitmap load reports the missing file.
    (void)os::SetCurrentDirectory(programDir);

    os::NamedMutex instance("Velmo Webcam");
    if (instance.AlreadyExisted())
        return 0;

    os::QtDialogs dialogs;
    os::SetCurrentDialogs(&dialogs);
    application.setApplicationName(QStringLiteral("Velmo Webcam"));

    RunGuarded([&] {
        PreviewBackdrop = new QImage(LoadBitmapFile(
            SmallScreenMode ? "BmpImage\\Preview_b1_mini.bmp" : "BmpImage\\Preview_b1.bmp"));
        CreateForms();
        MainForm->show();
        // Recordings a killed run left are finished once the window shows;
        // the instance lock above keeps a second Kamview from doing the same.
        QTimer::singleShot(0, MainForm, [] {
            if (MainForm)
                MainForm->RecoverInterruptedRecordings();
        });

        if (!os::InstallEndSessionSignalHandlers())
            std::fprintf(stderr, "kamview: no end-session signal handlers; SIGTERM ends at once\n");
        os::QtMessagePump pump(os::MainMessageQueue(), *MainForm);

        if (showMessages)
            ShowAllMessages();
        application.exec();
    });
    FreeForms();
    os::RemoveEmptyFallbackFolder();
    delete PreviewBackdrop;
    PreviewBackdrop = nullptr;
    os::SetCurrentDialogs(nullptr);
    instance.Release();
    return 0;
}

}  // namespace velmo::app
