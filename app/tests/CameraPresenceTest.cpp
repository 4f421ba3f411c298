// The camera's presence end to end on the simulated camera: removal during a
// recording (also before its streams were released), the reopen chain on
// arrival, other devices ignored, suspend and resume, the console disconnect
// and the close button ending the program with the recording finished, and
// no camera at start.
#include "CaptureTestSupport.h"

#include <camctl/camctl.h>
#include <os/Files.h>
#include <os/WindowMessages.h>

#include <QTimer>

namespace velmo::app::test {
namespace {

bool FileIsWhole(const std::string& path, bool wantFrames) {
    const DecodeReport decoded = Decode(path);
    EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
    if (wantFrames) {
        EXPECT_GT(decoded.video.buffers, 0) << path;
    }
    return decoded.ok;
}

struct UnplugCase {
    const char* name;
    velmo::DWORD recordedMs;  // on the recording clock when the camera goes
};

class UnplugDuringRecordingTest : public CaptureTest,
                                  public testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugDuringRecordingTest, RemovalEndsInTheReviewAndArrivalReopens) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    RecordFor(GetParam().recordedMs);

    ASSERT_EQ(devices::SimUnplug(0), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !form->CameraOpen; }));
    EXPECT_FALSE(form->DirectShow1->InRecord());
    EXPECT_FALSE(form->DirectShow1->Ready());
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(form->PicturePanel->isVisible());
    EXPECT_TRUE(form->SaveBtn->isVisible());
    EXPECT_TRUE(form->PreviewBtn->isVisible());
    EXPECT_FALSE(form->RecTimer->isActive());
    EXPECT_FALSE(form->BTN_Res->isEnabled());
    EXPECT_FALSE(SettingsForm->isVisible());
    EXPECT_FALSE(FuncPopMenu->M_Settings->isEnabled());
    EXPECT_EQ(form->CamHandle, nullptr);
    FileIsWhole(form->VideoTempFile, true);
    // Presses on the capture buttons do nothing while the camera is away.
    ClickCaptureButton(0);
    EXPECT_EQ(gExitCalls, 0);

    ASSERT_EQ(devices::SimPlug(0), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return form->CameraOpen; }));
    EXPECT_TRUE(FuncPopMenu->M_Settings->isEnabled());
    EXPECT_TRUE(PumpUntil([&] { return form->DirectShow1->Ready(); }, 5000));
    EXPECT_TRUE(form->ReviewPending);  // the review waits for Save or Delete
    scripted_.QueueSaveAnswer(Out("kept.avi"));
    ClickWidget(form->SaveBtn);
    EXPECT_FALSE(form->ReviewPending);
    FileIsWhole(Out("kept.avi"), true);
    EXPECT_EQ(gExitCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, UnplugDuringRecordingTest,
                         testing::Values(UnplugCase{"after_1s", 1000},
                                         UnplugCase{"after_5s", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

class CameraPresenceTest : public CaptureTest {};

// The camera goes while the start still waits to release the streams: the
// start finishes, then the recording stops into its review with a whole file.
TEST_F(CameraPresenceTest, RemovalBeforeTheStreamsAreReleasedStillGivesAWholeFile) {
    TMainForm* form = Start();
    QTimer::singleShot(100, [] { EXPECT_EQ(devices::SimUnplug(0), S_OK); });
    ClickCaptureButton(1);
    const bool reviewed = PumpUntil([&] { return form->ReviewPending && !form->CameraOpen; });
    ASSERT_TRUE(reviewed) << "review " << form->ReviewPending << " open " << form->CameraOpen
                          << " recording " << form->DirectShow1->InRecord() << " plugged "
                          << devices::SimIsPlugged(0);
    EXPECT_FALSE(form->DirectShow1->InRecord());
    EXPECT_FALSE(form->RecTimer->isActive());
    EXPECT_FALSE(form->VideoToggleBusy);
    // The streams were released only as the camera went: on a busy machine
    // no sample may have reached the file, and a recording with nothing in
    // it leaves no file rather than one no player opens.
    if (os::FileExists(form->VideoTempFile))
        FileIsWhole(form->VideoTempFile, false);
    ClickWidget(form->DeleteBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(os::FileExists(form->VideoTempFile));
}

TEST_F(CameraPresenceTest, AudioRecordingEndsInItsReviewWhenTheCameraGoes) {
    TMainForm* form = Start();
    form->DirectShow1->SetAudioCompressorName("WAV");
    ClickCaptureButton(2);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    RecordFor(3000);
    ASSERT_EQ(devices::SimUnplug(0), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !form->CameraOpen; }));
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_EQ(form->CaptureMode, 2);
    const DecodeReport decoded = Decode(form->AudioTempFile);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.audio.buffers, 0);
    EXPECT_EQ(gExitCalls, 0);
}

struct DeviceNameCase {
    const char* name;
    const char* path;
    bool utf16;
    bool matches;
};

class DeviceNameTest : public CaptureTest, public testing::WithParamInterface<DeviceNameCase> {};

// Only the running camera's removal counts; its name is compared in lower
// case, whether the record carries 8-bit or UTF-16 text.
TEST_P(DeviceNameTest, RemovalMatchesTheRunningCameraOnly) {
    const DeviceNameCase& c = GetParam();
    TMainForm* form = Start();
    ASSERT_TRUE(form->CameraOpen);
    const os::Message m = os::TranslateDeviceEvent(
        os::DeviceEvent::kQueryRemove, os::GUID_DEVINTERFACE_USB_DEVICE, c.path, c.utf16);
    EXPECT_EQ(form->MainWndProc(m), 1);
    EXPECT_EQ(form->CameraOpen, !c.matches);
    EXPECT_EQ(form->DirectShow1->Ready(), !c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNameTest,
    testing::Values(
        DeviceNameCase{"upper_case_utf16", "\\\\?\\USB#VID_3F1C&PID_C5A1#5&1a2b&0&1#{a5dcbf10}",
                       true, true},
        DeviceNameCase{"lower_case_8bit", "\\\\?\\usb#vid_3f1c&pid_c5a1#5&1a2b&0&1", false, true},
        DeviceNameCase{"other_camera", "\\\\?\\USB#VID_3F1C&PID_C5A2#5&77&0&2", true, false},
        DeviceNameCase{"other_vendor", "\\\\?\\USB#VID_046D&PID_C5A1#1", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Arrival while the camera is open does nothing; arrivals during a running
// chain start no second one, so camctl is opened once.
TEST_F(CameraPresenceTest, ArrivalChainRunsOnceAndOnlyWhileAbsent) {
    TMainForm* form = Start();
    const os::Message arrival =
        os::TranslateDeviceEvent(os::DeviceEvent::kArrival, os::GUID_DEVINTERFACE_USB_DEVICE,
                                 "\\\\?\\usb#vid_3f1c&pid_c5a1#1", true);
    form->MainWndProc(arrival);
    EXPECT_EQ(os::MainMessageQueue().Pending(), 0u);

    const os::Message removal =
        os::TranslateDeviceEvent(os::DeviceEvent::kRemoveComplete, os::GUID_DEVINTERFACE_USB_DEVICE,
                                 "\\\\?\\usb#vid_3f1c&pid_c5a1#1", true);
    form->MainWndProc(removal);
    ASSERT_FALSE(form->CameraOpen);
    pump_.reset();  // the chain is followed by hand
    form->MainWndProc(arrival);
    form->MainWndProc(arrival);
    ASSERT_EQ(os::MainMessageQueue().Pending(), 1u);

    struct Recorder : os::MessageSink {
        TMainForm* form;
        std::vector<velmo::WPARAM> seen;
        velmo::LRESULT WindowProc(velmo::UINT message, velmo::WPARAM wParam,
                                  velmo::LPARAM lParam) override {
            if (message == os::kCameraArrivedMessage)
                seen.push_back(wParam);
            return form->MainWndProc(message, wParam, lParam);
        }
    } recorder;
    recorder.form = form;
    while (os::MainMessageQueue().Pending() > 0)
        os::MainMessageQueue().Dispatch(recorder);
    ASSERT_EQ(recorder.seen.size(), 42u);
    for (std::size_t i = 0; i < recorder.seen.size(); ++i)
        EXPECT_EQ(recorder.seen[i], i);
    EXPECT_TRUE(form->CameraOpen);
    EXPECT_NE(form->CamHandle, nullptr);
    EXPECT_TRUE(form->DirectShow1->Ready());
}

// ---------------------------------------------------------------- power

TEST_F(CameraPresenceTest, SuspendStopsARecordingIntoItsReviewAndResumeRestoresVideo) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    // Within the first two seconds the recording runs on into the suspend.
    RecordFor(1000, 300);
    form->MainWndProc(os::WM_POWERBROADCAST, os::PBT_APMQUERYSUSPEND, 0);
    EXPECT_TRUE(form->DirectShow1->InRecord());
    RecordFor(3000);
    form->MainWndProc(os::WM_POWERBROADCAST, os::PBT_APMSUSPEND, 0);
    EXPECT_FALSE(form->DirectShow1->InRecord());
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_FALSE(form->BTN_Res->isEnabled());
    FileIsWhole(form->VideoTempFile, true);

    form->DirectShow1->SetCaptureVideo(false);
    form->MainWndProc(os::WM_POWERBROADCAST, os::PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_TRUE(form->DirectShow1->CaptureVideo());
    EXPECT_EQ(gExitCalls, 0);
}

// ---------------------------------------------------------------- session

TEST_F(CameraPresenceTest, ConsoleDisconnectDuringASaveDialogClosesItAndEnds) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    RecordFor(3000);
    ClickCaptureButton(1);
    ASSERT_TRUE(form->ReviewPending);
    scripted_.QueueSaveAnswer(Out("never.avi"));
    bool openWhileAsked = false;
    scripted_.SetWhileSaveDialogOpen([&] {
        openWhileAsked = form->SaveVideoDialog.OpenWindow != nullptr;
        // The session's message arrives while the dialog runs its loop.
        os::MainMessageQueue().Post(os::TranslateSessionActive(false));
        PumpUntil([] { return gExitCalls > 0; }, 3000);
    });
    ClickWidget(form->SaveBtn);
    scripted_.SetWhileSaveDialogOpen({});
    EXPECT_TRUE(openWhileAsked);
    EXPECT_EQ(CallsOf(os::DialogCall::Kind::kCancelFileDialogs).size(), 1u);
    EXPECT_EQ(gExitCalls, 1);
    EXPECT_EQ(gExitCode, 0);
    EXPECT_FALSE(os::FileExists(Out("never.avi")));
    EXPECT_EQ(form->SaveVideoDialog.OpenWindow, nullptr);
    FileIsWhole(form->VideoTempFile, true);  // stays behind, whole
}

struct ExitCase {
    const char* name;
    std::function<void(TMainForm*)> end;
};

class ExitDuringRecordingTest : public CaptureTest, public testing::WithParamInterface<ExitCase> {};

// However the program ends during a recording, the temporary file left
// behind is finished first.
TEST_P(ExitDuringRecordingTest, TemporaryFileIsFinishedBeforeTheExit) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    RecordFor(3000);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    GetParam().end(form);
    PumpUntil([] { return gExitCalls > 0; }, 3000);
    EXPECT_EQ(gExitCalls, 1);
    EXPECT_EQ(gExitCode, 0);
    EXPECT_FALSE(form->DirectShow1->InRecord());
    FileIsWhole(form->VideoTempFile, true);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitDuringRecordingTest,
    testing::Values(ExitCase{"close_button",
                             [](TMainForm* f) {
                                 QTest::mousePress(f->BTN_Close, Qt::LeftButton, Qt::NoModifier,
                                                   f->BTN_Close->rect().center());
                             }},
                    ExitCase{"console_disconnect",
                             [](TMainForm*) {
                                 os::MainMessageQueue().Post(os::TranslateSessionActive(false));
                             }},
                    ExitCase{"end_of_session",
                             [](TMainForm*) {
                                 for (const os::Message& m : os::TranslateEndSession())
                                     os::MainMessageQueue().Post(m);
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraPresenceTest, LockAndConsoleConnectLeaveTheProgramRunning) {
    TMainForm* form = Start();
    for (velmo::WPARAM event :
         {os::WTS_SESSION_LOCK, os::WTS_SESSION_UNLOCK, os::WTS_CONSOLE_CONNECT})
        EXPECT_EQ(form->MainWndProc(os::WM_WTSSESSION_CHANGE, event, 0), 0);
    PumpFor(50);
    EXPECT_EQ(gExitCalls, 0);
    EXPECT_TRUE(form->DirectShow1->Ready());
}

// ---------------------------------------------------------------- no camera

TEST_F(CameraPresenceTest, NoCameraAtStartGivesMessage9AndExitZero) {
    ASSERT_EQ(devices::SimUnplug(devices::kSimAllCameras), S_OK);
    CreateForms();
    EXPECT_EQ(Messages(), std::vector<std::string>{kMsgTurnOn});
    EXPECT_EQ(gExitCalls, 1);
    EXPECT_EQ(gExitCode, 0);
}

TEST_F(CameraPresenceTest, CreationReadsTheStoredFormatAndOpensCamctl) {
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kVRType, 1));
    CreateForms();
    TMainForm* form = MainForm;
    EXPECT_TRUE(form->CameraOpen);
    EXPECT_NE(form->CamHandle, nullptr);
    EXPECT_EQ(form->DirectShow1->VMR_VER(), 1);
    EXPECT_EQ(form->BTN_Res->Caption(), "640x480");
    EXPECT_EQ(form->DirectShow1->CaptureFormat().bmiHeader.biCompression, FOURCC_YUY2);
    EXPECT_EQ(form->LastVID, "3f1c");
    EXPECT_EQ(form->LastPID, "c5a1");
    EXPECT_EQ(SettingsForm->PropertiesKeyPath, "Software\\VelmoWebcam\\6601\\Properties");
    EXPECT_EQ(SettingsForm->DefaultsKeyPath, "Software\\VelmoWebcam\\6601\\PropertiesDefault");
    EXPECT_TRUE(form->SettingsReloadPending);
    EXPECT_TRUE(form->HideGrayBar->isActive());
    // The private folder of recordings inside the temporary folder.
    EXPECT_EQ(form->TempDir.rfind(temp_.Path() + "/velmo-recordings-", 0), 0u) << form->TempDir;
    EXPECT_EQ(form->TempDir.back(), '/');
}

}  // namespace
}  // namespace velmo::app::test
