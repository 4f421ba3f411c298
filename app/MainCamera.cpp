// TMainForm's camera presence: camctl opened with the window, the stored
// capture format, the camera start, USB arrival and removal (a removal stops
// a running recording into its review), the self-posted reopen chain, power
// suspend and resume, and the console disconnect that ends the program.
#include "Main.h"

#include "AudioOnly.h"
#include "CaptureSettings.h"
#include "Forms.h"
#include "FuncMenu.h"
#include "Message.h"
#include "Settings.h"

#include <camctl/camctl.h>
#include <capture/Yuy2Format.h>
#include <os/Clock.h>
#include <os/DeviceServices.h>
#include <os/Dialogs.h>
#include <os/Files.h>
#include <os/RecordingFiles.h>
#include <os/LogindSource.h>
#include <os/MessageQueue.h>
#include <os/Win32Error.h>
#include <store/KeyValueStore.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cctype>
#include <cstring>

namespace velmo::app {

namespace {

// The bridge chip's address camctl talks to.
constexpr unsigned long kAsicAddress = 4394;
// The reopen chain: parameters 0 to 40 each wait 5 ms and post the next.
constexpr velmo::WPARAM kArrivalChainLast = 40;
constexpr velmo::DWORD kArrivalChainPauseMs = 5;
// A reopen message with this parameter finds camctl already open.
constexpr velmo::WPARAM kArrivalKeepHandle = 99;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---------------------------------------------------------------- creation

void TMainForm::OpenCameraAndReadStore() {
    // A failed open leaves a null handle, which every later camctl call
    // refuses; the windows run without camera options then.
    (void)CM_Open(&CamHandle);
    SetASICAddr(kAsicAddress);
    CameraOpen = true;
    // Recordings go to the user's private temporary folder.
    if (os::GetRecordingTempFolder(&TempDir) != velmo::ERROR_SUCCESS)
        TempDir = os::GetTempPath();

    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey root(st);
    if (root.Open(store::kRootKeyPath) != store::ERROR_SUCCESS)
        return;
    VIDEOINFOHEADER stored{};
    // A missing or malformed record leaves the no-format marker, which the
    // component replaces by its own format.
    (void)store::ReadPinData(st, root.Get(), &stored);
    DirectShow1->CapturePinSet(stored);
    DirectShow1->CaptureFormat().bmiHeader.biCompression = FOURCC_YUY2;
    const BITMAPINFOHEADER& header = DirectShow1->CaptureFormat().bmiHeader;
    BTN_Res->SetCaption(QStringLiteral("%1x%2").arg(header.biWidth).arg(header.biHeight));
    // A value that cannot be read keeps the preset beside it.
    DWORD renderer = 0;
    (void)store::ReadDword(st, root.Get(), store::kVRType, &renderer);
    DirectShow1->VMR_VER_set(static_cast<int>(renderer));
    (void)store::ReadDword(st, root.Get(), store::kVidFileID, &VidFileID);
    (void)store::ReadDword(st, root.Get(), store::kAudFileID, &AudFileID);
    (void)store::ReadDword(st, root.Get(), store::kCompressorMode, &CompressorMode);
}

void TMainForm::RegisterSessionNotification() {
    // Without a system bus or logind the window simply hears nothing.
    auto* source = new os::LogindSource(os::MainMessageQueue(), this);
    (void)source->Start();
}

// ---------------------------------------------------------------- start

void TMainForm::StartCamera() {
    if (!CameraOpen)
        return;
    if (FirstCameraStart) {
        if (!RegisterUsbNotification()) {
            ShowMainMessage(7);
            close();
            // The application ends once its loop runs (or at once when it does).
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
            return;
        }
        DirectShow1->SetRegsPath(store::kRootKeyPath);
        (void)DirectShow1->SetSupportCompressors();  // always true
        FirstCameraStart = false;
    }
    if (CameraStartDeferred)
        return;
    // A build without a camera shows in DeviceEnable below, one that will
    // not run in Run's locked caption.
    (void)DirectShow1->InitRunCapture(LastVID, LastPID, false);
    DirectShow1->UpdateMixString(CaptureMode == 2 && AudioOnlyForm
                                     ? AudioOnlyForm->Label1->text().toStdString()
                                     : std::string());
    if (!DirectShow1->DeviceEnable()) {
        ShowMainMessage(9);
        ExitProcess(0);
        return;
    }
    LastVID = DirectShow1->VID();
    LastPID = DirectShow1->PID();
    (void)DirectShow1->Run();  // a graph that will not start shows the locked caption
    // An unlisted camera keeps the paths the window had.
    if (SettingsForm)
        (void)store::ChooseModelKeyPaths(DirectShow1->VID(), DirectShow1->PID(),
                                         &SettingsForm->PropertiesKeyPath,
                                         &SettingsForm->DefaultsKeyPath);
    // "Zoom" = 100 in one write; the settings window's slider follows.
    (void)CaptureModel().ResetStoredZoom(store::CurrentUserStore());
    SettingsReloadPending = true;
    HideGrayBar->start();
}

bool TMainForm::RegisterUsbNotification() {
    DeviceNotifyHandle = os::RegisterDeviceNotification(os::MainMessageQueue());
    if (!DeviceNotifyHandle) {
        ShowMainMessage(4);  // with the registration's last error
        return false;
    }
    return true;
}

void TMainForm::FillYuy2Format(VIDEOINFOHEADER* format, int width, int height, int fps) {
    capture::FillYuy2Format(format, width, height, fps);
}

// ---------------------------------------------------------------- device change

void TMainForm::WMDeviceChange(velmo::WPARAM event, velmo::LPARAM record) {
    if (event != os::DBT_DEVICEARRIVAL && event != os::DBT_DEVICEQUERYREMOVE &&
        event != os::DBT_DEVICEREMOVECOMPLETE)
        return;
    const auto* head = reinterpret_cast<const os::DEV_BROADCAST_DEVICEINTERFACE*>(record);
    if (!head || head->dbcc_devicetype != os::DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const std::string name = Lower(os::ReadDeviceInterfaceName(head, head->dbcc_size));
    const std::string pattern = "vid_" + DirectShow1->VID() + "&pid_" + DirectShow1->PID();
    if (name.find(pattern) == std::string::npos)
        return;

    if (event == os::DBT_DEVICEARRIVAL) {
        // One reopen chain at a time: a second arrival while one runs would
        // open camctl twice.
        if (!CameraOpen && !arrivalChainRunning_) {
            arrivalChainRunning_ = true;
            os::MainMessageQueue().Post({os::kCameraArrivedMessage, 0, 0, nullptr});
        }
        return;
    }

    CloseCameraHandle();
    // A recording stops into its review with its file finished, also within
    // its first two seconds.
    if (DirectShow1->InRecord() || recordStarting_)
        StopRecordingNow(PendingStop::kRemoval);
    // A start that is still under way closes its own graph when it stops.
    if (DirectShow1->Ready() && !recordStarting_)
        DirectShow1->Close();
    ResetStoredZoom();
    if (SettingsForm)
        SettingsForm->hide();
    if (FuncPopMenu)
        FuncPopMenu->M_Settings->setEnabled(false);
}

void TMainForm::CloseCameraHandle() {
    if (!CameraOpen)
        return;
    (void)CM_Close(CamHandle);  // refuses only the null handle of a failed open
    CamHandle = nullptr;
    CameraOpen = false;
}

void TMainForm::WMCameraArrived(velmo::WPARAM repetition) {
    if (repetition <= kArrivalChainLast) {
        os::Sleep(kArrivalChainPauseMs);
        os::MainMessageQueue().Post({os::kCameraArrivedMessage, repetition + 1, 0, nullptr});
        return;
    }
    arrivalChainRunning_ = false;
    if (repetition != kArrivalKeepHandle)
        (void)CM_Open(&CamHandle);  // a failed open as at creation: a null handle
    CameraOpen = true;
    ResetStoredZoom();
    StartCamera();
    if (FuncPopMenu)
        FuncPopMenu->M_Settings->setEnabled(true);
    if (SettingsForm)
        SettingsForm->ReapplyCameraOptions();
}

// ---------------------------------------------------------------- power and session

void TMainForm::WMPowerBroadcast(velmo::WPARAM event) {
    if (event == os::PBT_APMQUERYSUSPEND || event == os::PBT_APMSUSPEND) {
        if (DirectShow1->InRecord() || recordStarting_)
            StopRecordingNow(PendingStop::kSuspend);
        if (SettingsForm && SettingsForm->VolumeTimer->isActive()) {
            SettingsForm->VolumeTimer->stop();
            RecTimer->stop();
        }
        ResetStoredZoom();
        if (event == os::PBT_APMSUSPEND && SettingsForm && SettingsForm->Panel_Audio->isVisible())
            SettingsForm->VolumeTimer->start();
        return;
    }
    if (event == os::PBT_APMRESUMESUSPEND || event == os::PBT_APMRESUMEAUTOMATIC) {
        DirectShow1->SetCaptureVideo(true);
        if (SettingsForm) {
            try {
                SettingsForm->ReapplyCameraOptions();
            } catch (...) {
                // The camera may not be back yet; its arrival reapplies them.
            }
        }
    }
}

void TMainForm::WMSessionChange(velmo::WPARAM event) {
    if (event != os::WTS_CONSOLE_DISCONNECT)
        return;
    if (SavePictureDialog.OpenWindow || SaveVideoDialog.OpenWindow || SaveAudioDialog.OpenWindow)
        os::CurrentDialogs().CancelOpenFileDialogs();
    // The program ends with the session; what is being recorded stays behind
    // as a whole file in the temporary folder.
    FinishRecordingBeforeExit();
    os::MainMessageQueue().Post({os::WM_ENDSESSION, 1, 0, nullptr});
}

}  // namespace velmo::app
