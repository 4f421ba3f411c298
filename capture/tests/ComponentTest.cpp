// The capture component on the simulated devices: camera search and the
// SupportDevs walk, captions and state flags, COM initialisation failure,
// stills, recordings as Kamview runs them, graph events and bad calls.
#include "CaptureTestSupport.h"

#include <dshow/GstRef.h>
#include <framefilter/MyTransFilter.h>
#include <os/Clock.h>
#include <os/Dialogs.h>

#include <QTimer>
#include <store/RegistryStore.h>
#include <store/StoreValues.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace velmo::capture::test {
namespace {

// Drives TDirectShow from camera search to finished file on simulated devices. SetUp attaches one
// camera, Make prepares a component, and StartCamera builds the graph and runs it; tests of the
// search stop before that last step or configure other cameras first. Recording tests keep to the
// order StartRecord, Run, StartCapture and then StopRecord, Close or destruction, because
// StartRecord builds a graph whose streams are held until StartCapture. Progress is measured by
// the frame filter's counter rather than by sleeping, and faults, dialogs, clocks and file limits
// are put in place for the one test that needs them.
class Component : public ::testing::Test {
  protected:
    void SetUp() override {
        // A test that wants other cameras calls SimConfigure again before it searches. Cameras are
        // written vendor:product and separated by semicolons, and their order is the enumeration
        // order.
        ASSERT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        const char* source = std::getenv("VELMO_SOURCE_DIR");
        // The assertion has to come before the string is built, since constructing a std::string
        // from a null pointer is undefined.
        ASSERT_TRUE(source);
        dataFolder_ = std::string(source) + "/data";
    }
    // A component as Kamview's main window sets it up, at a small size.
    std::unique_ptr<TDirectShow> Make(int width = 160, int height = 120) {
        auto ds = std::make_unique<TDirectShow>();
        ds->ApplyKamviewFormProperties();
        ds->SetDataFolder(dataFolder_);
        ds->SetGraphRot(false);
        VIDEOINFOHEADER f;
        // 333333 units of 100 ns make about 30 frames a second, the rate that the frame counts in
        // the recording tests are converted with.
        TDirectShow::FillVH(&f, width, height, 333333, FOURCC_YUY2);
        ds->CapturePinSet(f);
        std::vector<std::string> mics;
        ds->GetAudioDeviceList(&mics);
        // The position in this list is the index SetAudioDevice takes, so the list must start out
        // empty: GetAudioDeviceList appends. If the simulated microphone is not listed, the
        // component keeps the audio device it had.
        auto it = std::find(mics.begin(), mics.end(), devices::kSimMicrophoneName);
        if (it != mics.end())
            ds->SetAudioDevice(static_cast<int>(it - mics.begin()));
        return ds;
    }
    // Kamview's camera start.
    static void StartCamera(TDirectShow& ds) {
        // A fatal assertion leaves this helper alone and the calling test runs on, so tests that
        // depend on a running camera check Ready or a later result themselves.
        ASSERT_EQ(ds.InitRunCapture(ds.VID(), ds.PID(), false), S_OK);
        ASSERT_TRUE(ds.DeviceEnable());
        ASSERT_EQ(ds.Run(), S_OK);
    }
    // Waits (bounded) until count more frames have passed the frame filter:
    // the camera's own clock, at 30 frames a second.
    static bool AwaitFrames(const TDirectShow& ds, std::uint64_t count) {
        // Read at the call, so the wait is relative: a count of 36 means 1.2 s of new frames
        // however many have passed already. The 20 s limit ends the wait if the camera delivers
        // too few.
        const std::uint64_t from = ds.FramesFiltered();
        return PumpUntil([&] { return ds.FramesFiltered() >= from + count; }, 20000);
    }

    // Declared first so that the application object exists before a test makes a component, which
    // is a Qt widget and cannot be created without one.
    QApplication& app_ = App();
    FreshRegistry registry_;
    TempDir dir_;
    std::string dataFolder_;  // where the program's data (prxs/) is
};

// ---- camera search ---------------------------------------------------------------

TEST_F(Component, SupportDevsOrderDecidesWhichCameraOpens) {
    // c5a2 enumerates first, but c5a1 comes first in the list of preference.
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a2;3f1c:c5a1"), S_OK);
    auto ds = Make();
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    ASSERT_TRUE(ds->DeviceEnable());
    EXPECT_EQ(ds->PID(), "c5a1");
    // The number is the camera's place in the enumeration, where c5a2 holds 0, and not its rank in
    // the list of preference.
    EXPECT_EQ(ds->VideoDevice(), 1);
}

TEST_F(Component, WithoutSupportDevsTheFirstDeviceFromVideoDeviceIsTaken) {
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a2;3f1c:c5a1"), S_OK);
    struct Case {
        int videoDevice;
        bool found;
        const char* pid;
    } cases[] = {{0, true, "c5a2"}, {1, true, "c5a1"}, {2, false, ""}, {7, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoDevice);
        // Made directly instead of through Make, because the form properties applied there bring
        // the list of supported cameras that this test has to do without.
        TDirectShow ds;
        ds.SetVideoDevice(c.videoDevice);
        EXPECT_EQ(ds.InitRunCapture("", "", false), c.found ? S_OK : VFW_E_NO_CAPTURE_HARDWARE);
        EXPECT_EQ(ds.DeviceEnable(), c.found);
        if (c.found) {
            EXPECT_EQ(ds.PID(), c.pid);
        }
    }
}

TEST_F(Component, CameraBeforeVideoDeviceIsPassedOver) {
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a2;3f1c:c5a1"), S_OK);
    auto ds = Make();
    ds->FWriteSupportDev({"3f1c,c5a2"});
    // The search starts at index 1. The one listed camera, c5a2, sits at 0 and is not reached, and
    // c5a1 at 1 is not in the list, so nothing is bound although two cameras are attached.
    ds->SetVideoDevice(1);
    ASSERT_EQ(ds->InitRunCapture("", "", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds->DeviceEnable());
}

TEST_F(Component, NoSupportedCameraLeavesDeviceEnableFalse) {
    // This camera is attached but is not in the list that Make sets up, so the walk ends without a
    // match until the list is replaced further down.
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a9"), S_OK);
    auto ds = Make();
    ASSERT_EQ(ds->InitRunCapture("", "", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds->DeviceEnable());
    EXPECT_EQ(ds->Caption(), "No Preview");
    // Malformed entries are passed over, not read at fixed positions.
    ds->FWriteSupportDev({"3f1c", "", "3f1cc5a9x", "3f1c;c5a9"});
    EXPECT_EQ(ds->InitRunCapture("", "", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds->DeviceEnable());
    // A bad entry does not end the walk: the first one is skipped and the second, with its comma
    // in place, matches the attached camera.
    ds->FWriteSupportDev({"3f1c", "3f1c,c5a9"});
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    EXPECT_TRUE(ds->DeviceEnable());
}

// With no camera attached at all the device layer has no enumerator of the
// category to give: that is an empty walk (S_FALSE), not a failure to list.
TEST_F(Component, NoCameraAtAllIsAnEmptyListNotAFailure) {
    ASSERT_EQ(devices::SimConfigure(""), S_OK);
    auto ds = Make();
    // The old entry shows that the list is emptied even when there is nothing to put in it.
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(ds->GetDeviceList("", "", &list), S_FALSE);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ds->GetDeviceList("3f1c", "c5a1", &list), S_FALSE);
    EXPECT_EQ(ds->GetDeviceEnum("3f1c", "c5a1"), S_FALSE);
    EXPECT_EQ(ds->InitRunCapture("", "", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds->DeviceEnable());
}

TEST_F(Component, OnceBoundLaterStartsSearchByTheArguments) {
    auto ds = Make();
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    ASSERT_EQ(ds->PID(), "c5a1");
    // No such camera.
    ASSERT_EQ(ds->InitRunCapture("3f1c", "c5a7", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds->DeviceEnable());
}

TEST_F(Component, DeviceAndAudioListsFollowTheEnumeration) {
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a2;3f1c:c5a1"), S_OK);
    auto ds = Make();
    std::vector<std::string> list{"stale"};
    // S_FALSE marks the end of the enumeration and says nothing about the number of matches: the
    // same result comes with one, two and no entries below. It is also a success code, so the size
    // of the list is what tells.
    ASSERT_EQ(ds->GetDeviceList("3f1c", "c5a1", &list), S_FALSE);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(ds->GetDeviceList("", "", &list), S_FALSE);
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(ds->GetDeviceList("3f1c", "c5a7", &list), S_FALSE);
    EXPECT_TRUE(list.empty());
    std::vector<std::string> audio{"kept"};
    ds->GetAudioDeviceList(&audio);
    ASSERT_GE(audio.size(), 2u);
    EXPECT_EQ(audio.front(), "kept");  // appended, not cleared
}

TEST_F(Component, MissingAudioDeviceClearsCaptureAudio) {
    auto ds = Make();
    ds->SetCaptureAudio(true);
    // An index with no device behind it. The failed binding turns the sound off and also puts the
    // index back to 0, so a later recording does not ask for device 50 again.
    ds->SetAudioDevice(50);
    EXPECT_NE(ds->GetAudioDevice(50, 0), 0);
    EXPECT_FALSE(ds->CaptureAudio());
    EXPECT_EQ(ds->AudioDevice(), 0);
    // A device that binds answers 0, input and output alike, and keeps the
    // sound on.
    ds->SetCaptureAudio(true);
    EXPECT_EQ(ds->GetAudioDevice(0, 0), 0);
    EXPECT_TRUE(ds->CaptureAudio());
    EXPECT_EQ(ds->GetAudioDevice(0, 1), 0);
}

TEST_F(Component, CompressorKeyHidesByUpperCasePart) {
    struct Case {
        // The value is stored under a lower-case part of the compressor's name: 0 for "mjpeg"
        // hides "MJPEG Compressor", and 1 leaves it listed.
        DWORD data;
        bool hidden;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        store::KeyValueStore& st = store::CurrentUserStore();
        store::ScopedKey key(st);
        ASSERT_EQ(key.Create("Software\\VelmoWebcam\\Compressors"), store::ERROR_SUCCESS);
        ASSERT_EQ(store::WriteDword(st, key.Get(), "mjpeg", c.data), store::ERROR_SUCCESS);
        TDirectShow ds;
        ds.SetRegsPath("Software\\VelmoWebcam");
        // The call appends "\\Compressors" to the path it finds and keeps the result, so a second
        // call goes one level deeper, as the last check of the loop shows. Set the path afresh
        // before reading another key.
        ASSERT_TRUE(ds.SetSupportCompressors());
        EXPECT_EQ(ds.RegsPath(), "Software\\VelmoWebcam\\Compressors");
        std::vector<std::string> list;
        ds.GetCompressorsList(&list);
        bool listed = std::find(list.begin(), list.end(), "MJPEG Compressor") != list.end();
        // Absence is the expected result in the hidden case, so a system without this encoder can
        // be noticed in the other case alone, where the test is skipped instead of failed.
        if (!listed && !c.hidden)
            GTEST_SKIP() << "MJPEG Compressor is not installed";
        EXPECT_EQ(listed, !c.hidden);
        ASSERT_TRUE(ds.SetSupportCompressors());
        EXPECT_EQ(ds.RegsPath(), "Software\\VelmoWebcam\\Compressors\\Compressors");
    }
}

TEST_F(Component, DevprobeBuildBindsTheNamedCameraAlone) {
    TDirectShow ds(nullptr, TDirectShow::Build::Devprobe);
    ds.ApplyDevprobeFormProperties();
    ASSERT_TRUE(ds.FilterTimer());
    EXPECT_TRUE(ds.FilterTimer()->isActive());
    EXPECT_EQ(ds.FilterTimer()->interval(), 300);
    EXPECT_EQ(ds.StartRecord(nullptr), S_FALSE);  // nothing bound yet
    EXPECT_EQ(ds.StartRecord(dir_.WFile("r.avi")), S_FALSE);
    EXPECT_EQ(ds.OutputFileName(), L"c:\\temp.avi");  // not even the name is taken
    ds.FWriteSupportDev({"3f1c,c5a1"});               // not walked by this build
    // The supported list names c5a1, which is attached, so a walk of that list would have
    // succeeded. The failure shows that this build looks for its arguments alone, and the product
    // id stays at what was asked for.
    ASSERT_EQ(ds.InitRunCapture("3f1c", "c5a7", false), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_FALSE(ds.DeviceEnable());
    EXPECT_EQ(ds.PID(), "c5a7");
    ASSERT_EQ(ds.InitRunCapture("", "c5a1", false), S_OK);  // an empty id keeps the property's
    ASSERT_TRUE(ds.DeviceEnable());
    EXPECT_EQ(ds.VID(), "3f1c");
    EXPECT_TRUE(ds.Ready());
    EXPECT_EQ(ds.Caption(), "Preview");
    // Version 7 is in force here, so opening the version 9 renderer is refused and the graph keeps
    // the source filter as its one member.
    EXPECT_EQ(ds.OpenVideoMixingRenderer9(), MakeHr(0x80000000));
    EXPECT_EQ(ds.VMR_VER(), 7);
    EXPECT_EQ(FilterNames(ds.Graph()), (std::set<std::string>{"Source Capture"}));
    EXPECT_EQ(ds.FrameFilter(), nullptr);
    // The version is changed first and the graph is then built again; after that the same call
    // succeeds and adds the VMR filter.
    ds.VMR_VER_set(9);
    ASSERT_EQ(ds.InitRunCapture("3f1c", "c5a1", false), S_OK);
    EXPECT_EQ(ds.OpenVideoMixingRenderer9(), S_OK);
    EXPECT_EQ(FilterNames(ds.Graph()), (std::set<std::string>{"Source Capture", "VMR"}));
}

// ---- captions and state -----------------------------------------------------------

TEST_F(Component, CaptionStringsFollowTheCaptionState) {
    auto ds = Make();
    EXPECT_EQ(ds->CaptionState(), 0);
    // The three strings belong to caption states 0, 1 and 2. Replacing them also refreshes the
    // caption shown for the current state, which gives "a" in state 0, "y" in state 1 and "3" in
    // state 2.
    ds->SetCaptionStrings("a", "b", "c");
    EXPECT_EQ(ds->Caption(), "a");
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    EXPECT_EQ(ds->CaptionState(), 1);
    EXPECT_EQ(ds->Caption(), "b");
    ds->SetCaptionStrings("x", "y", "z");
    EXPECT_EQ(ds->Caption(), "y");
    // The fault is set after the graph was built, so the move to state 2 can come from Run and
    // from nothing earlier.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, true), S_OK);
    EXPECT_EQ(ds->Run(), VFW_E_DEVICE_IN_USE);
    EXPECT_EQ(ds->CaptionState(), 2);
    EXPECT_EQ(ds->Caption(), "z");
    ds->SetCaptionStrings("1", "2", "3");
    EXPECT_EQ(ds->Caption(), "3");
}

TEST_F(Component, BusyCameraShowsLockedByAnotherApplication) {
    auto ds = Make();
    // Set before the build, which succeeds all the same: a busy camera is found and bound, and it
    // is Run that meets the fault. That failure then closes the graph, so the checks after it
    // expect no graph and no enabled device.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, true), S_OK);
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    ASSERT_TRUE(ds->DeviceEnable());
    EXPECT_EQ(ds->Caption(), "Preview");
    EXPECT_EQ(ds->Run(), VFW_E_DEVICE_IN_USE);
    EXPECT_LT(ds->RunGraphResult(), 0);
    EXPECT_EQ(ds->Caption(), "Locked by another application");
    EXPECT_FALSE(ds->Ready());
    EXPECT_FALSE(ds->DeviceEnable());
    EXPECT_EQ(ds->Graph(), nullptr);
    EXPECT_FALSE(ds->StillImg());
}

TEST_F(Component, FailedComInitialisationShowsOneBoxAndStaysInert) {
    os::ScriptedDialogs dialogs;
    os::ScopedDialogs scope(dialogs);
    std::unique_ptr<TDirectShow> ds;
    {
        // The failure covers construction alone and is gone when the calls below are made. That
        // they still answer CO_E_NOTINITIALIZED shows that the component keeps the result from its
        // constructor and does not try again.
        ScopedCoInitializeFailure failure(E_FAIL);
        ds = Make();
    }
    auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "CoInitialize Failed!");
    EXPECT_EQ(calls[0].caption, std::optional<std::string>("Error"));
    EXPECT_EQ(calls[0].parent, nullptr);
    EXPECT_FALSE(ds->ComInitialized());
    EXPECT_EQ(ds->FilterTimer(), nullptr);
    // The second round makes sure that repeated calls stay refused in the same way; the check
    // after the loop then shows that none of them raised another message box.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ds->InitRunCapture("", "", false), CO_E_NOTINITIALIZED);
        EXPECT_FALSE(ds->DeviceEnable());
        EXPECT_EQ(ds->Run(), kWrongState);
        EXPECT_EQ(ds->Stop(), kWrongState);
        EXPECT_FALSE(ds->StillImg());
    }
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

TEST_F(Component, EveryWindowDestroyClosesTheGraphItFinds) {
    auto ds = Make();
    // The second build proves that the handling of the destroy message is not used up by the first
    // one: a graph built afterwards is closed as well.
    for (int build = 0; build < 2; ++build) {
        StartCamera(*ds);
        ASSERT_NE(ds->Graph(), nullptr);
        EXPECT_EQ(ds->CompWinProc(kWmDestroy, 0, 0), 0);
        EXPECT_EQ(ds->Graph(), nullptr) << "build " << build;
    }
}

TEST_F(Component, CallsWithoutAGraphDoNothing) {
    auto ds = Make();
    EXPECT_EQ(ds->InitRun(true), kWrongState);  // no graph: nothing at all
    EXPECT_FALSE(ds->InRecord());
    EXPECT_EQ(ds->Caption(), "No Preview");
    EXPECT_EQ(ds->Run(), kWrongState);
    EXPECT_EQ(ds->Stop(), kWrongState);
    EXPECT_EQ(ds->StopRecord(), kWrongState);
    EXPECT_EQ(ds->StartCapture(), kWrongState);
    EXPECT_FALSE(ds->CaptureStarted());
    ds->ReSizeDS();
    EXPECT_EQ(ds->SetZoom(200, 10, 10), S_FALSE);
    ds->UpdateMixString("x");
    ds->WSI("anything");
    ds->FilterTimerTimer();
    EXPECT_EQ(ds->VCapCapturePinSet(), kWrongState);
    EXPECT_EQ(ds->State(), ComponentState::NoGraph);
    EXPECT_FALSE(ds->FullScreen());
    EXPECT_FALSE(ds->MotionEnabled());
    // Without a graph there is no detector to switch, so the request is dropped and not
    // remembered. The date setting at the end of this test differs: it is a property of the
    // component and is kept.
    ds->SetMotionEnabled(true);
    EXPECT_FALSE(ds->MotionEnabled());
    EXPECT_FALSE(ds->StillImg());
    EXPECT_FALSE(ds->SetMediaPos(10));
    EXPECT_EQ(ds->GetMediaLength(), 0);
    // Starts at 5 so that the 0 checked afterwards must have been written by GetMediaPos.
    LONGLONG pos = 5;
    ds->GetMediaPos(&pos);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(ds->HandleGraphEvent(), E_POINTER);
    EXPECT_EQ(ds->CompWinProc(dshow::WM_GRAPHNOTIFY, 0, 0), 0);
    QImage img(4, 4, QImage::Format_RGB888);
    // With no graph the call succeeds and hands back a null image, replacing the 4 x 4 one passed
    // in; a null pointer is the case that returns false.
    EXPECT_TRUE(ds->GetImg(&img));
    EXPECT_TRUE(img.isNull());
    EXPECT_FALSE(ds->GetImg(nullptr));
    ds->SetShowDateOnPreview(true);
    EXPECT_TRUE(ds->ShowDateOnPreview());
}

TEST_F(Component, TooLongOutputFileNameIsRefusedNotCut) {
    auto ds = Make();
    StartCamera(*ds);
    // 300 letters plus the folder and the extension exceed the limit. The refusal comes before
    // anything is changed, so the earlier file name stands and the preview keeps running.
    std::wstring longName = dir_.WFile(std::string(300, 'a') + ".avi");
    EXPECT_EQ(ds->StartRecord(longName), kFileNameTooLong);
    EXPECT_EQ(ds->OutputFileName(), L"c:\\temp.avi");
    EXPECT_FALSE(ds->InRecord());
    EXPECT_TRUE(ds->Ready());
    ds->Close();
}

TEST_F(Component, CaptureFormatRecordsAndFillVH) {
    VIDEOINFOHEADER f;
    // The last argument selects the layout: 1 gives YUY2 with 640 * 480 * 2 = 614400 bytes a
    // frame, and 0 gives 24-bit RGB. A duration of 333333 counts as 30 frames a second in the bit
    // rate.
    TDirectShow::FillVH(&f, 640, 480, 333333, 1);
    EXPECT_EQ(f.bmiHeader.biBitCount, 16);
    EXPECT_EQ(f.bmiHeader.biSizeImage, 614400u);
    EXPECT_EQ(f.dwBitRate, 30u * 614400u * 8u);
    EXPECT_EQ(f.bmiHeader.biCompression, FOURCC_YUY2);
    EXPECT_EQ(f.AvgTimePerFrame, 333333);
    // A duration of zero must yield a bit rate of zero instead of a division by zero.
    TDirectShow::FillVH(&f, 320, 240, 0, 0);
    EXPECT_EQ(f.dwBitRate, 0u);
    EXPECT_EQ(f.bmiHeader.biBitCount, 24);
    EXPECT_EQ(f.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(f.bmiHeader.biSizeImage, 320u * 240u * 3u);

    // A stored record shorter than 88 bytes is used as far as it goes.
    TDirectShow ds;
    EXPECT_EQ(ds.CaptureFormat().bmiHeader.biCompression, kNoFormatMarker);
    VIDEOINFOHEADER stored;
    TDirectShow::FillVH(&stored, 352, 288, 666666, 1);
    // 48 bytes precede bmiHeader, and biSize, biWidth and biHeight take 12 more, which makes 60.
    // biCompression starts at byte 64, so it keeps the marker that the component began with.
    ds.CapturePinSet(reinterpret_cast<const BYTE*>(&stored), 60);  // through biHeight
    EXPECT_EQ(ds.CaptureFormat().bmiHeader.biWidth, 352);
    EXPECT_EQ(ds.CaptureFormat().bmiHeader.biHeight, 288);
    EXPECT_EQ(ds.CaptureFormat().bmiHeader.biCompression, kNoFormatMarker);
    // The 0x7F bytes after the first 88 stand for trailing data that must be ignored; the record
    // read back has to equal the stored one byte for byte.
    std::vector<BYTE> longer(200, 0x7F);
    std::memcpy(longer.data(), &stored, sizeof stored);
    ds.CapturePinSet(longer.data(), longer.size());
    VIDEOINFOHEADER back;
    ds.CapturePinGet(&back);
    EXPECT_EQ(std::memcmp(&back, &stored, sizeof back), 0);
}

// ---- stills -----------------------------------------------------------------------------

// The still conversion of a YUY2 pixel to blue, green, red.
void Yuy2ToBgr(int y, int u, int v, int out[3]) {
    float uu = static_cast<float>(u - 128), vv = static_cast<float>(v - 128);
    float b = y + 1.6f * uu, g = y - 0.9f * vv - 0.5f * uu, r = y + 1.5f * vv;
    // Cuts to 0..255 and drops the fraction. With y 200, u 128 and v 228, red comes to 350 and is
    // held at 255, while blue stays 200 and green becomes 110.
    auto clamp = [](float x) { return static_cast<int>(std::min(255.f, std::max(0.f, x))); };
    out[0] = clamp(b), out[1] = clamp(g), out[2] = clamp(r);
}

TEST_F(Component, PhotoHoldsTheSimulatedSceneAtTheCaptureSize) {
    auto ds = Make(320, 240);
    StartCamera(*ds);
    ASSERT_TRUE(ds->Ready());
    ASSERT_TRUE(ds->StillImg());
    QImage img;
    ASSERT_TRUE(ds->GetImg(&img));
    ASSERT_EQ(img.width(), 320);
    ASSERT_EQ(img.height(), 240);
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    // The middle row of the scene is static: compare it with the camera's own frame.
    devices::VideoFormat f{320, 240, 333333, devices::PixelFormat::Yuy2};
    std::vector<BYTE> frame(f.SampleSize());
    ASSERT_EQ(devices::SimRenderFrame(0, f, 0, frame.data(), frame.size()), S_OK);
    const int row = 120;
    int matched = 0;
    for (int x = 8; x < 320; x += 16) {
        // A YUY2 row of 320 pixels is 640 bytes, and four bytes hold two pixels as Y, U, Y, V. At
        // x = 8 the group starts 16 bytes into the row; since x is even here, g[0] is the pixel's
        // own brightness.
        const BYTE* g = frame.data() + row * 640 + (x / 2) * 4;
        int bgr[3];
        Yuy2ToBgr(g[0], g[1], g[3], bgr);
        // QImage stores red first while the conversion gives blue first, hence the crossed indexes
        // in the comparison. Three steps of difference are allowed for each colour.
        const uchar* px = img.constScanLine(row) + 3 * x;
        if (std::abs(px[0] - bgr[2]) <= 3 && std::abs(px[1] - bgr[1]) <= 3 &&
            std::abs(px[2] - bgr[0]) <= 3)
            ++matched;
    }
    // x runs from 8 to 312 in steps of 16, which is 20 samples, so every one of them has to match.
    EXPECT_EQ(matched, 20);
    ds->Close();
}

TEST_F(Component, GetImgBeforeAnyStillGivesABlackImage) {
    auto ds = Make(176, 144);
    // The graph is built but not run, so no frame has arrived. The image still gets the capture
    // size, unlike the null image returned when there is no graph.
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    QImage img;
    ASSERT_TRUE(ds->GetImg(&img));
    ASSERT_EQ(img.size(), QSize(176, 144));
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    EXPECT_EQ(img.pixel(88, 72), qRgb(0, 0, 0));
}

// The zoom reaches the filter only while the component captures video.
TEST_F(Component, SetZoomReachesTheFilterOnlyWhileCapturingVideo) {
    auto ds = Make(176, 144);
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    ASSERT_NE(ds->FrameFilter(), nullptr);
    // The steps share one filter and run in order: the refused 200 must leave the 300 of the step
    // before in place, and the last step shows that the zoom works again once video capture is
    // back on.
    struct Step {
        bool captureVideo;
        int percent;
        HRESULT result;
        int filterValue;
    } steps[] = {
        {true, 300, S_OK, 300},
        {false, 200, S_FALSE, 300},
        {true, 100, S_OK, 100},
    };
    for (const auto& s : steps) {
        ds->SetCaptureVideo(s.captureVideo);
        EXPECT_EQ(ds->SetZoom(s.percent, 10, 8), s.result) << s.percent;
        EXPECT_EQ(ds->FrameFilter()->ZoomValue(), s.filterValue) << s.percent;
    }
}

TEST_F(Component, UnservedStillGivesUpAfterFiveHundredPolls) {
    auto ds = Make();
    ds->SetStillByTransFtr(false);  // YUY2 frames then serve no still
    StartCamera(*ds);
    ASSERT_TRUE(ds->Ready());
    // Put in place after the camera has started, so that the counts cover the wait for the still
    // alone: 500 sleeps of 10 ms make the 5000 ms checked below.
    os::FastClock clock;
    os::ScopedClock scope(clock);
    EXPECT_FALSE(ds->StillImg());
    EXPECT_EQ(clock.SleepCount(), 500u);
    EXPECT_EQ(clock.ElapsedMilliseconds(), 5000u);
    ds->Close();
}

TEST_F(Component, SnapFlipTurnsTheStillUpsideDown) {
    auto ds = Make();
    StartCamera(*ds);
    ASSERT_TRUE(ds->StillImg());
    QImage upright, flipped;
    ASSERT_TRUE(ds->GetImg(&upright));
    // No new still is taken between the two reads, so the flip must happen when the image is
    // fetched; the held picture itself stays upright.
    ds->SetSnapFlip(true);
    ASSERT_TRUE(ds->GetImg(&flipped));
    EXPECT_EQ(flipped, upright.mirrored(false, true));
    ds->Close();
}

// ---- recordings ----------------------------------------------------------------------------

struct RecordCase {
    // Becomes part of the test's name through the generator given to the suite, so labels must be
    // unique and made of characters that GoogleTest accepts in names.
    const char* label;
    const char* file;
    std::string compressor;
    bool video, audio;
    std::string audioCompressor;
    bool closeAtEnd;  // Kamview ends video with Close, audio with StopRecord
    int videoStreams, audioStreams;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter, where
// it would otherwise dump the bytes of the structure.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class Recording : public Component, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Recording, WritesAPlayableFileAsKamviewRunsIt) {
    const RecordCase& c = GetParam();
    auto ds = Make(320, 240);
    StartCamera(*ds);
    ASSERT_TRUE(ds->Ready());
    // The compressors and the choice of streams are set before StartRecord, because that call
    // builds the recording graph from them.
    ds->SetCompressorName(c.compressor);
    ds->SetCaptureVideo(c.video);
    ds->SetCaptureAudio(c.audio);
    ds->SetAudioCompressorName(c.audioCompressor);
    const std::string path = dir_.File(c.file);
    ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(path)), S_OK);
    ASSERT_EQ(ds->Run(), S_OK);
    // The preview runs, the recording waits: at least 1.5 s of the camera's
    // frames (more in the slower sanitizer builds) are held, then 1.2 s
    // recorded.
    const std::uint64_t held = static_cast<std::uint64_t>(45 * testsupport::TimeScale());
    ASSERT_TRUE(AwaitFrames(*ds, held));
    ASSERT_EQ(ds->StartCapture(), S_OK);
    // Read after the release, so that the frames held before it do not count towards the recorded
    // time.
    const std::uint64_t released = ds->FramesFiltered();
    ASSERT_TRUE(AwaitFrames(*ds, 36));
    if (c.closeAtEnd) {
        ds->Close();
    } else {
        ASSERT_EQ(ds->StopRecord(), S_OK);
        EXPECT_FALSE(ds->InRecord());
        ds->Close();
    }
    // The filter outlives the graph: its count ends where the stream did.
    const double recordedSeconds = static_cast<double>(ds->FramesFiltered() - released) / 30.0;
    const double heldSeconds = static_cast<double>(held) / 30.0;
    FileReport r = Discover(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.videoStreams, c.videoStreams);
    EXPECT_EQ(r.audioStreams, c.audioStreams);
    if (c.videoStreams) {
        EXPECT_EQ(r.width, 320);
        EXPECT_EQ(r.height, 240);
    }
    DecodeReport d = Decode(path);
    ASSERT_TRUE(d.ok) << d.error;
    std::vector<const dshow::test::DecodedStream*> streams;
    if (c.videoStreams)
        streams.push_back(&d.video);
    if (c.audioStreams)
        streams.push_back(&d.audio);
    for (const dshow::test::DecodedStream* s : streams) {
        SCOPED_TRACE(s == &d.video ? "video" : "audio");
        // The 36 frames awaited make 1.2 s, so a stream has to reach two thirds of that to pass
        // the lower bound.
        EXPECT_GT(s->buffers, 0);
        // What was released was written; nothing of the time held before
        // (a camera late with its frames under load may make the recording
        // look a little longer than its frames, never by the held time).
        EXPECT_GT(s->endSeconds, 0.8);
        // With 45 frames held and 36 recorded, the limit is 1.2 + 0.8 * 1.5 = 2.4 s. A file that
        // also contained the held time would last about 2.7 s and fail.
        EXPECT_LT(s->endSeconds, recordedSeconds + 0.8 * heldSeconds)
            << "recorded " << recordedSeconds << " s after " << heldSeconds << " s held";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kamview, Recording,
    ::testing::Values(RecordCase{"AviWithSound", "v.avi", "", true, true, "", true, 1, 1},
                      RecordCase{"WmvWithSound", "v.wmv", "WMV", true, true, "", true, 1, 1},
                      RecordCase{"Wav", "a.wav", "", false, true, "WAV", false, 0, 1},
                      RecordCase{"Wma", "a.wma", "", false, true, "WMA", false, 0, 1},
                      RecordCase{"AudioAvi", "a2.wav", "", false, true, "PCM", false, 0, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// The caption and Ready tell the outcome of the build that made the graph:
// a camera graph that lacks a connection fails, and an earlier failure is
// not carried into the next build.
TEST_F(Component, EveryBuildReportsItsOwnOutcome) {
    auto ds = Make();
    // A file without a picture: its video cannot be rendered.
    const std::string sound = dir_.File("tone.wav");
    ASSERT_TRUE(WriteToneWav(sound));
    EXPECT_TRUE(FAILED(ds->InitRunFile(dshow::Utf8ToWide(sound), false)));
    EXPECT_TRUE(FAILED(ds->PreviewRanderResult()));
    EXPECT_EQ(ds->Caption(), "Graph render fail");
    StartCamera(*ds);
    EXPECT_EQ(ds->PreviewRanderResult(), S_OK);
    EXPECT_TRUE(ds->Ready());
    EXPECT_EQ(ds->Caption(), "Preview");

    // A Windows Media profile with sound only: the writer has no input for
    // the picture, so the recording cannot be built.
    std::filesystem::create_directory(dir_.File("prxs"));
    // The copy takes the name of the profile that a 160 x 120 recording with sound loads, so it
    // depends on the default size in Make and on the sound being switched on below.
    std::filesystem::copy_file(dataFolder_ + "/prxs/Higher_Audio.prx",
                               dir_.File("prxs/Standard_160x120_SA.prx"));
    ds->SetDataFolder(dir_.Path());
    ds->SetCompressorName("WMV");
    ds->SetCaptureAudio(true);
    EXPECT_TRUE(FAILED(ds->StartRecord(dshow::Utf8ToWide(dir_.File("v.wmv")))));
    EXPECT_TRUE(FAILED(ds->PreviewRanderResult()));
    EXPECT_FALSE(ds->Ready());
    EXPECT_EQ(ds->Caption(), "Graph render fail");
    // Stopping works even though the recording graph could not be built: it brings the preview
    // back, and with it a good result and caption.
    ASSERT_EQ(ds->StopRecord(), S_OK);
    EXPECT_TRUE(ds->Ready());
    EXPECT_EQ(ds->Caption(), "Preview");
    ds->Close();
}

// Stopped before StartCapture released the streams, a recording holds
// nothing: no file is left that no player could open.
TEST_F(Component, RecordingClosedBeforeTheReleaseLeavesNoFile) {
    auto ds = Make();
    StartCamera(*ds);
    const std::string path = dir_.File("early.avi");
    ds->SetCaptureAudio(true);
    ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(path)), S_OK);
    ASSERT_EQ(ds->Run(), S_OK);
    ASSERT_TRUE(AwaitFrames(*ds, 15));  // frames flow past the held writer
    ds->Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Component, DestroyingTheComponentMidRecordingFinishesTheFile) {
    const std::string path = dir_.File("gone.avi");
    {
        // The inner block ends without StopRecord or Close, so the destructor alone has to finish
        // the file before it is opened below.
        auto ds = Make();
        StartCamera(*ds);
        ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(path)), S_OK);
        ASSERT_EQ(ds->Run(), S_OK);
        ASSERT_EQ(ds->StartCapture(), S_OK);
        ASSERT_TRUE(AwaitFrames(*ds, 24));
    }
    FileReport r = Discover(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.videoStreams, 1);
    DecodeReport d = Decode(path);
    ASSERT_TRUE(d.ok) << d.error;
    // 24 frames were awaited, which is 0.8 s. The bounds sit well below that, since the test is
    // about a file that was properly finished and not about its exact length.
    EXPECT_GT(d.video.buffers, 6);
    EXPECT_GT(d.video.endSeconds, 0.4);
}

// ---- the preview window, playback, motion -----------------------------------------------

TEST_F(Component, PreviewWindowIsAChildFillingThePanel) {
    auto ds = Make();
    ds->resize(320, 240);
    StartCamera(*ds);
    ASSERT_TRUE(ds->Ready());
    // Fetched once and used again after the resize: the same child window must follow the panel
    // when ReSizeDS is called, without being created anew.
    auto children = ds->findChildren<QWidget*>();
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.front()->geometry(), QRect(0, 0, 320, 240));
    ds->resize(200, 150);
    ds->ReSizeDS();
    EXPECT_EQ(children.front()->geometry(), QRect(0, 0, 200, 150));
    // Stop keeps the graph, so Run can follow directly without another InitRunCapture.
    ASSERT_EQ(ds->Stop(), S_OK);
    ASSERT_EQ(ds->Run(), S_OK);
    EXPECT_TRUE(ds->Ready());
    EXPECT_FALSE(ds->SetMediaPos(0));  // a camera graph has no positions
    EXPECT_EQ(ds->GetMediaLength(), 0);
    // The camera has no format pages: the preview is rebuilt.
    ASSERT_EQ(ds->VCapCapturePinSet(), S_OK);
    EXPECT_TRUE(ds->Ready());
    EXPECT_FALSE(ds->PinSet());
    ds->Close();
}

TEST_F(Component, RecordedFilePlaysBackWithItsLength) {
    const std::string path = dir_.File("play.avi");
    {
        // The recording component is closed and destroyed before a second one opens the file, so
        // playback reads a finished file.
        auto ds = Make();
        StartCamera(*ds);
        ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(path)), S_OK);
        ASSERT_EQ(ds->Run(), S_OK);
        ASSERT_EQ(ds->StartCapture(), S_OK);
        ASSERT_TRUE(AwaitFrames(*ds, 36));
        ds->Close();
    }
    auto ds = Make();
    // The build's render of the file reports VFW_E_NOT_FOUND for this AVI,
    // yet a file graph plays all the same: Ready is what tells.
    (void)ds->InitRunFile(dshow::Utf8ToWide(path), false);
    ASSERT_TRUE(ds->DeviceEnable());
    EXPECT_TRUE(ds->FileMode());
    EXPECT_TRUE(ds->Ready());
    ASSERT_EQ(ds->Run(), S_OK);
    const LONGLONG length = ds->GetMediaLength();
    EXPECT_GT(length, 5000000);  // more than half a second
    // The position moves off the start while the file plays, and stays
    // within the file.
    LONGLONG pos = 0;
    // Pumping matters here as well as waiting: the position is read again on each turn while Qt's
    // events go on being handled.
    EXPECT_TRUE(PumpUntil(
        [&] {
            ds->GetMediaPos(&pos);
            return pos > 0;
        },
        10000));
    EXPECT_LE(pos, length);
    ds->Close();
}

TEST_F(Component, MotionReportReachesOnMotionWithNullData) {
    auto ds = Make(320, 240);
    VIDEOINFOHEADER rgb;
    TDirectShow::FillVH(&rgb, 320, 240, 333333, BI_RGB);  // the detector reads RGB24 frames
    // The format has to be in place before StartCamera, which builds the graph with it; it
    // replaces the YUY2 format chosen by Make.
    ds->CapturePinSet(rgb);
    // Atomic so that the handler may run on a different thread from the one that polls the count.
    std::atomic<int> motions{0};
    std::atomic<bool> nullData{true};
    ds->SetOnMotion([&](TDirectShow*, void* d) {
        if (d)
            nullData = false;
        ++motions;
    });
    StartCamera(*ds);
    // Enabled after the start on purpose, as the setting is dropped while there is no graph.
    ds->SetMotionEnabled(true);
    EXPECT_TRUE(ds->MotionEnabled());
    EXPECT_TRUE(PumpUntil([&] { return motions > 0; }, 5000));
    EXPECT_TRUE(nullData);
    ds->Close();
}

// ---- graph events -------------------------------------------------------------------------

TEST_F(Component, FullDiskRaisesOnRecordDiskFullOncePerBatchWithNullData) {
    auto ds = Make();
    StartCamera(*ds);
    int diskFull = 0, fileLimit = 0;
    // Starts out non-null so that the null checked at the end must have come from the handler.
    void* data = reinterpret_cast<void*>(1);
    TDirectShow* sender = nullptr;
    ds->SetOnRecordDiskFull([&](TDirectShow* s, void* d) {
        ++diskFull;
        sender = s;
        data = d;
    });
    ds->SetOnRecordFileLimit([&](TDirectShow*, void*) { ++fileLimit; });
    // On Linux each write to this device fails with "no space left", which gives a full disk
    // without filling one.
    ASSERT_EQ(ds->StartRecord(std::wstring(L"/dev/full")), S_OK);
    ASSERT_EQ(ds->Run(), S_OK);
    ASSERT_EQ(ds->StartCapture(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return diskFull > 0; }, 5000));
    // The wait above ends at the first event; this extra time would let a second one arrive and be
    // counted.
    Pump(300);
    EXPECT_EQ(diskFull, 1);
    EXPECT_EQ(fileLimit, 0);
    EXPECT_EQ(sender, ds.get());
    EXPECT_EQ(data, nullptr);
    ds->Close();
}

TEST_F(Component, FileSizeLimitRaisesOnRecordFileLimit) {
    // By default this signal ends the process when a file outgrows its limit. Ignored, it lets the
    // write fail with an error that the component can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto ds = Make();
    StartCamera(*ds);
    int diskFull = 0, fileLimit = 0;
    ds->SetOnRecordDiskFull([&](TDirectShow*, void*) { ++diskFull; });
    ds->SetOnRecordFileLimit([&](TDirectShow* s, void* d) {
        ++fileLimit;
        EXPECT_EQ(d, nullptr);
        // Kamview's handler stops the recording from inside the event.
        s->Close();
    });
    const std::string path = dir_.File("limit.avi");
    ASSERT_EQ(ds->StartRecord(dshow::Utf8ToWide(path)), S_OK);
    rlimit lim = old;
    // 204800 bytes. The soft limit alone is lowered, because an ordinary process may raise that
    // again but not a lowered hard limit.
    lim.rlim_cur = 200 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    ASSERT_EQ(ds->Run(), S_OK);
    ASSERT_EQ(ds->StartCapture(), S_OK);
    bool hit = PumpUntil([&] { return fileLimit > 0; }, 8000);
    Pump(200);
    // The limit holds for the whole process, so it is put back before the assertion on hit, which
    // would otherwise leave it in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(hit);
    EXPECT_EQ(fileLimit, 1);
    EXPECT_EQ(diskFull, 0);
    // The handler closed the component from inside the event, so control came back through a graph
    // that no longer existed.
    EXPECT_FALSE(ds->DeviceEnable());
    FileReport r = Discover(path);
    EXPECT_TRUE(r.ok) << r.error;  // what was written so far stays playable
}

TEST_F(Component, AbortsWithoutHandlersAreDrainedSilently) {
    auto ds = Make();
    StartCamera(*ds);
    ASSERT_EQ(ds->StartRecord(std::wstring(L"/dev/full")), S_OK);
    ASSERT_EQ(ds->Run(), S_OK);
    ASSERT_EQ(ds->StartCapture(), S_OK);
    Pump(1000);
    // The abort has been taken off the queue during the pumping, with no handler set; asking again
    // must succeed and not report an error left over from it.
    EXPECT_EQ(ds->HandleGraphEvent(), S_OK);
    ds->Close();
}

TEST_F(Component, RecordingClockRoundsToTheNearestSecond) {
    // Installed before Make so that the component and its filter read the same controlled time
    // from the beginning.
    os::FastClock clock(1000);
    os::ScopedClock scope(clock);
    auto ds = Make();
    ds->SetAddTimeStr(true);
    StartCamera(*ds);
    ASSERT_EQ(ds->StartRecord(dir_.WFile("clock.avi")), S_OK);
    // The clock counts from the connection the recording graph's stream makes
    // when it runs; the stream-started flag alone may still be the preview's
    // (it is never cleared), so wait for that connection, which may come late
    // on a busy machine.
    clock.Advance(1000);
    // The clock was moved on by a second just before, so a connection made by the earlier preview
    // has a smaller tick and cannot satisfy the wait below.
    const DWORD running = os::GetTickCount();
    ASSERT_EQ(ds->Run(), S_OK);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return ds->FrameFilter()->HasStreamStarted() &&
                   ds->FrameFilter()->ConnectTick() >= running;
        },
        5000));
    ds->FilterTimerTimer();  // not started yet: nothing
    ASSERT_EQ(ds->StartCapture(), S_OK);
    struct Case {
        // Milliseconds added to what has passed already: 3723400 is 1 h 2 min 3.4 s and rounds
        // down to 01:02:03, and 200 more make 3.6 s, which rounds up to 01:02:04.
        DWORD after;
        const char* text;
    } cases[] = {{3723400, "01:02:03"}, {200, "01:02:04"}};
    for (const Case& c : cases) {
        clock.Advance(c.after);
        ds->FilterTimerTimer();
        // The text is polled instead of read once, because it need not have reached the filter's
        // render information when the timer call returns.
        ASSERT_TRUE(
            PumpUntil([&] { return ds->FrameFilter()->RenderInfo().timeText == c.text; }, 3000))
            << ds->FrameFilter()->RenderInfo().timeText;
    }
    ds->Close();
}

}  // namespace
}  // namespace velmo::capture::test
