// What the tests of the capture actions and the camera presence share: the
// six windows on the simulated camera and microphone with the installed
// settings tree, the temporary folder of the recordings, a clock whose pauses
// pass quickly but still let frames arrive, the window's message pump, the
// process exit caught, and readers for what the window wrote.
#pragma once

#include "AppTestSupport.h"

#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <os/MessageQueue.h>
#include <os/QtMessagePump.h>
#include <registry/Registry.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include "MediaFileReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace velmo::app::test {

// Virtual time as FastClock keeps it, but every pause also lets a sliver of
// real time pass (at most 2 ms), so that a wait for a still or for the
// first frames of a recording is not over before the camera could answer.
class SteppingClock : public os::FastClock {
  public:
    void Sleep(velmo::DWORD milliseconds) override {
        FastClock::Sleep(milliseconds);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<velmo::DWORD>(milliseconds, 2)));
    }
};

// Runs the event loop until done() holds or limitMs of real time passed.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// A small tmpfs mounted for the scope (the disk that fills).
class ScopedTmpfs {
  public:
    ScopedTmpfs(const std::string& path, const char* size) : path_(path) {
        std::filesystem::create_directories(path_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~ScopedTmpfs() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool mounted_ = false;
};

// The exit of the process, caught.
inline int gExitCode = -1;
inline int gExitCalls = 0;

class CaptureTest : public AppTest {
  protected:
    explicit CaptureTest(bool small = false)
        : AppTest(small), tmpdir_("TMPDIR", temp_.Path()), stepping_(), steppingScope_(stepping_) {
        reg::RegResetHiveLocations();
        previousExit_ = TMainForm::ExitProcess;
        TMainForm::ExitProcess = [](int code) {
            gExitCode = code;
            ++gExitCalls;
        };
        gExitCode = -1;
        gExitCalls = 0;
        EXPECT_TRUE(SUCCEEDED(devices::SimPlug(devices::kSimAllCameras)));
        EXPECT_EQ(devices::SimSetFault(devices::kSimAllCameras, devices::kSimFaultUnplug, false),
                  S_OK);
        // What earlier tests left in the window's queue is not this test's.
        DropQueuedMessages();
        // A fatal failure here keeps the test from running.
        InstallSettingsTree();
        std::filesystem::create_directories(temp_ / "out");
    }

    ~CaptureTest() override {
        pump_.reset();
        FreeForms();
        DropQueuedMessages();
        // The next test starts with every camera plugged in.
        EXPECT_TRUE(SUCCEEDED(devices::SimPlug(devices::kSimAllCameras)));
        TMainForm::ExitProcess = previousExit_;
        reg::RegResetHiveLocations();
    }

    static void DropQueuedMessages() {
        struct Drop : os::MessageSink {
            velmo::LRESULT WindowProc(velmo::UINT, velmo::WPARAM, velmo::LPARAM) override {
                return 0;
            }
        } drop;
        os::MainMessageQueue().Dispatch(drop);
    }

    // The installer's default tree, copied to the current user as the first
    // start does.
    void InstallSettingsTree() {
        const QString reg = QString::fromStdString(ProgramDir() + "/reg");
        const QString tree = QString::fromStdString(SourceDir() + "/data/registry/VelmoWebcam.reg");
        ASSERT_EQ(QProcess::execute(reg, {"import", tree}), 0);
        ASSERT_EQ(QProcess::execute(reg, {"copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam",
                                          "HKCU\\Software\\VelmoWebcam", "/s", "/f"}),
                  0);
        reg::RegResetHiveLocations();
    }

    void WriteRootDword(const char* name, DWORD value) {
        store::KeyValueStore& st = store::CurrentUserStore();
        store::ScopedKey root(st);
        ASSERT_EQ(root.Open(store::kRootKeyPath), store::ERROR_SUCCESS);
        ASSERT_EQ(store::WriteDword(st, root.Get(), name, value), store::ERROR_SUCCESS) << name;
    }
    DWORD ReadRootDword(const char* name) {
        store::KeyValueStore& st = store::CurrentUserStore();
        store::ScopedKey root(st);
        DWORD value = 0;
        if (root.Open(store::kRootKeyPath) != store::ERROR_SUCCESS ||
            store::ReadDword(st, root.Get(), name, &value) != store::ERROR_SUCCESS)
            return 0xFFFFFFFF;  // missing
        return value;
    }

    // The six windows with the camera running and the window's messages
    // delivered; the simulated microphone chosen for sound.
    TMainForm* Start() {
        CreateForms();
        pump_ = std::make_unique<os::QtMessagePump>(os::MainMessageQueue(), *MainForm);
        TMainForm* form = MainForm;
        std::vector<std::string> inputs;
        form->DirectShow1->GetAudioDeviceList(&inputs);
        auto mic = std::find(inputs.begin(), inputs.end(), devices::kSimMicrophoneName);
        if (mic != inputs.end())
            form->DirectShow1->SetAudioDevice(static_cast<int>(mic - inputs.begin()));
        if (SettingsForm->AudioList->Count() == 0)
            for (const std::string& name : inputs)
                SettingsForm->AudioList->Add(QString::fromStdString(name));
        PumpUntil([&] { return form->DirectShow1->Ready(); }, 5000);
        // The settings reload a second after the camera start, done now so
        // that its pause does not fall into a recording's clock.
        if (form->HideGrayBar->isActive())
            form->HideGrayBarTimer();
        return form;
    }

    // A person's click on capture button index (0 photo, 1 video, 2 audio):
    // over it, down and up.
    void ClickCaptureButton(int index) {
        const QPoint p = MainForm->HitArea(index).center();
        // The pointer comes in from the side, as a hand moves it.
        MoveMouse(p - QPoint(30, 0));
        MoveMouse(p);
        QTest::mousePress(MainForm, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(MainForm, Qt::LeftButton, Qt::NoModifier, p);
    }

    static void MoveMouse(const QPoint& p) {
        QMouseEvent move(QEvent::MouseMove, p, MainForm->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(MainForm, &move);
    }

    static void ClickWidget(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    // Lets the recording run for recordedMs of the window's clock while
    // frames arrive for realMs of real time, and the clock shows it.
    void RecordFor(velmo::DWORD recordedMs, int realMs = 1200) {
        PumpFor(realMs);
        stepping_.Advance(recordedMs);
        TMainForm* form = MainForm;
        const int want = static_cast<int>(recordedMs / 1000);
        PumpUntil([&] { return form->RecSeconds + 60 * form->RecMinutes >= want; }, 3000);
    }

    std::vector<os::DialogCall> CallsOf(os::DialogCall::Kind kind) const {
        std::vector<os::DialogCall> out;
        for (const os::DialogCall& c : scripted_.Calls())
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    // The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const os::DialogCall& c : CallsOf(os::DialogCall::Kind::kMessageBox))
            out.push_back(c.text);
        return out;
    }

    std::string Out(const std::string& name) const { return temp_ / ("out/" + name); }

    ScopedEnv tmpdir_;
    SteppingClock stepping_;
    os::ScopedClock steppingScope_;
    std::unique_ptr<os::QtMessagePump> pump_;
    void (*previousExit_)(int) = nullptr;
};

using dshow::test::Decode;
using dshow::test::DecodeReport;
using dshow::test::Discover;
using dshow::test::FileReport;

// The texts of the user messages the tests expect.
inline constexpr char kMsgDiskFullOnSave[] =
    "The file cannot be saved on the target disk. There is not enough space on the disk or the "
    "file size exceeds the limit allowed.";
inline constexpr char kMsgAccessDenied[] = "File access is denied.";
inline constexpr char kMsgClosePlayer[] = "File is opened, please close media player.";
inline constexpr char kMsgCannotDelete[] =
    "File is opened by another application. Please close the other application and try again.";
inline constexpr char kMsgDiskFull[] = "Free Disk space is insufficient. Recording stopped.";
inline constexpr char kMsgTurnOn[] = "Please turn on the camera.";
inline constexpr char kMsgNoAudio[] = "There is no available audio device to record sound.";

}  // namespace velmo::app::test
