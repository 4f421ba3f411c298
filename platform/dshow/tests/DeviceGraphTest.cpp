// Graphs on the simulated camera and microphone of the devices layer
// (VELMO_SIMCAM=3f1c:c5a1): enumeration and binding, exact formats, the
// picture the transform sees, recording with sound, busy and vanishing
// cameras.
#include "MediaTestSupport.h"

#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace velmo::dshow::test {
namespace {

// One enumerated device. The filter stays null when its bind failed, while the names are still
// filled in.
struct Bound {
    ComPtr<IBaseFilter> filter;
    std::wstring friendly, display;
};

// Lists a category in enumeration order and binds each device to a filter. If given, lastBind ends
// up with the bind result of the last device listed and is left alone when there is none.
std::vector<Bound> BindAll(const GUID& category, HRESULT* lastBind = nullptr) {
    std::vector<Bound> out;
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> e;
    // An empty category answers with S_FALSE, which is a success code but gives no enumerator, so
    // only S_OK may go on.
    if (devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0) != S_OK)
        return out;
    ComPtr<IMoniker> m;
    while (e->Next(1, m.GetAddressOf(), nullptr) == S_OK) {
        Bound b;
        ComPtr<IPropertyBag> bag;
        if (m->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf()) != S_OK ||
            bag->Read(L"FriendlyName", &b.friendly) != S_OK ||
            m->GetDisplayName(&b.display) != S_OK) {
            ADD_FAILURE() << "a device without its names";
            continue;
        }
        // A failed bind does not drop the device: it is listed with a null filter, so a test can
        // tell a device that cannot be opened from one that is absent.
        HRESULT hr = m->BindToObject(IBaseFilter::kIid, b.filter.GetVoidAddressOf());
        if (lastBind)
            *lastBind = hr;
        out.push_back(std::move(b));
    }
    return out;
}

// GoogleTest builds a new fixture object for every test, so each one starts with its own empty
// graph and builder from the member initialisers.
class SimDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because the tests look for the camera with these ids as soon as they
        // enumerate.
        ASSERT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        ASSERT_EQ(builder_->SetFiltergraph(graph_.Get()), S_OK);
        ASSERT_EQ(graph_.As(&control_), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IMediaEvent::kIid, events_.GetVoidAddressOf()), S_OK);
    }
    // GoogleTest calls this even when SetUp or the test body stopped early, so either interface
    // may still be null.
    void TearDown() override {
        if (control_) {
            EXPECT_TRUE(SUCCEEDED(control_->Stop()));
        }
        if (events_) {
            // A null target ends the notifications to whatever window a test registered.
            EXPECT_EQ(events_->SetNotifyWindow(nullptr, 0, 0), S_OK);
        }
    }

    // Finds the camera by the USB ids in its display name, because real cameras may be listed
    // before it. Returns null when it is missing and also when its bind failed.
    ComPtr<IBaseFilter> SimCamera() {
        for (Bound& b : BindAll(CLSID_VideoInputDeviceCategory))
            if (b.display.find(L"vid_3f1c&pid_c5a1") != std::wstring::npos)
                return b.filter;
        return nullptr;
    }
    // The microphone is told apart by its friendly name instead of by ids.
    ComPtr<IBaseFilter> SimMicrophone() {
        for (Bound& b : BindAll(CLSID_AudioInputDeviceCategory))
            if (WideToUtf8(b.friendly) == devices::kSimMicrophoneName)
                return b.filter;
        return nullptr;
    }
    // Sets an exact format on the capture pin and passes on the first failure. The tests call it
    // before connecting, so that the connection is made with this format.
    HRESULT SetFormat(IBaseFilter* camera, int w, int h, bool yuy2, int fps) {
        ComPtr<IAMStreamConfig> config;
        HRESULT hr = builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera,
                                             IAMStreamConfig::kIid, config.GetVoidAddressOf());
        if (FAILED(hr))
            return hr;
        devices::VideoFormat f;
        f.width = w;
        f.height = h;
        // Intervals are in units of 100 ns, so 30 fps gives 10000000 / 30 = 333333, rounded down.
        f.frameInterval = 10000000 / fps;
        f.pixelFormat = yuy2 ? devices::PixelFormat::Yuy2 : devices::PixelFormat::Rgb24;
        AM_MEDIA_TYPE mt = devices::MediaTypeFromVideoFormat(f);
        return config->SetFormat(&mt);
    }
    // Joins the first free output of one filter to the first free input of the other. A pin of the
    // wanted category is preferred, but any free output will do when there is none. A missing pin
    // gives E_FAIL.
    HRESULT Connect(IBaseFilter* up, IBaseFilter* down, const GUID* category = nullptr) {
        ComPtr<IPin> out, in;
        if (FAILED(builder_->FindPin(up, PINDIR_OUTPUT, category, nullptr, TRUE, 0,
                                     out.GetAddressOf())) &&
            FAILED(builder_->FindPin(up, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0,
                                     out.GetAddressOf())))
            return E_FAIL;
        if (FAILED(builder_->FindPin(down, PINDIR_INPUT, nullptr, nullptr, TRUE, 0,
                                     in.GetAddressOf())))
            return E_FAIL;
        // Connect, unlike ConnectDirect, may put a converter between two pins that share no
        // format.
        return graph_->Connect(out.Get(), in.Get());
    }

    ComPtr<IGraphBuilder> graph_ = Create<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<ICaptureGraphBuilder2> builder_ =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEventEx> events_;
};

TEST_F(SimDevices, CameraIsEnumeratedWithItsIdsAndBinds) {
    std::vector<Bound> cams = BindAll(CLSID_VideoInputDeviceCategory);
    ASSERT_FALSE(cams.empty());
    const Bound& last = cams.back();  // simulated cameras follow real ones
    EXPECT_FALSE(last.friendly.empty());
    EXPECT_NE(last.display.find(L"vid_3f1c&pid_c5a1"), std::wstring::npos);
    ASSERT_TRUE(last.filter);
    ComPtr<IAMVideoProcAmp> procAmp;
    ASSERT_EQ(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, last.filter.Get(),
                                      IAMVideoProcAmp::kIid, procAmp.GetVoidAddressOf()),
              S_OK);
    LONG min = 0, max = 0, step = 0, def = 0, caps = 0;
    // The limits start out equal, so the comparison below fails unless GetRange really wrote a
    // range.
    EXPECT_EQ(procAmp->GetRange(0, &min, &max, &step, &def, &caps), S_OK);
    EXPECT_LT(min, max);
    ComPtr<IAMCameraControl> cameraControl;
    EXPECT_EQ(last.filter.As(&cameraControl), S_OK);
    ComPtr<IKsControl> ks;
    EXPECT_EQ(last.filter.As(&ks), S_OK);
    ComPtr<ISpecifyPropertyPages> pages;
    // The simulated camera offers no property pages, and the query has to say so instead of
    // handing out an interface.
    EXPECT_EQ(last.filter.As(&pages), E_NOINTERFACE);
    EXPECT_TRUE(SimMicrophone());
}

TEST_F(SimDevices, UnbindableCameraFailsItsBind) {
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBind, true), S_OK);
    // Starts as a success, so the failure checked below can only come from the bind itself.
    HRESULT bind = S_OK;
    std::vector<Bound> cams = BindAll(CLSID_VideoInputDeviceCategory, &bind);
    ASSERT_FALSE(cams.empty());
    EXPECT_TRUE(FAILED(bind));
    // The simulated camera is the last one listed, so both this entry and the reported bind result
    // belong to it.
    EXPECT_FALSE(cams.back().filter);
}

TEST_F(SimDevices, RefusedFormatIsAnError) {
    auto camera = SimCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(SetFormat(camera.Get(), 320, 240, true, 30), S_OK);
    // One pixel wider than the size just accepted: the camera must refuse it and not round to the
    // nearest size it has.
    EXPECT_TRUE(FAILED(SetFormat(camera.Get(), 321, 240, true, 30)));
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultFormat, true), S_OK);
    EXPECT_TRUE(FAILED(SetFormat(camera.Get(), 640, 480, true, 30)));
}

// Keeps a copy of the first frame the camera delivered, as the host saw it.
class FrameGrab : public InPlaceTransform {
  public:
    // Any type with a video header is accepted, so both pixel formats get through without a
    // converter.
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override {
        return mt->VideoInfo() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Frames come in on a streaming thread while the test polls from its own, hence the lock.
    // Later frames pass by unread, as only the first is compared.
    HRESULT Transform(IMediaSample* s) override {
        std::lock_guard lock(mutex);
        if (!frame.empty())
            return S_OK;
        BYTE* p = nullptr;
        LONGLONG a = 0, b = 0;
        // The start of the media time serves as the frame's number, from which the test renders
        // the same picture again.
        if (FAILED(s->GetPointer(&p)) || FAILED(s->GetMediaTime(&a, &b)))
            return E_FAIL;  // no frame is kept, which the test reports
        frame.assign(p, p + s->GetActualDataLength());
        // Set under the same lock as the pixels, so whoever sees a frame also sees its number.
        counter = a;
        return S_OK;
    }
    std::mutex mutex;
    std::vector<BYTE> frame;
    LONGLONG counter = -1;
};

TEST_F(SimDevices, TransformSeesTheCameraPictureInItsOwnRowOrder) {
    for (bool yuy2 : {true, false}) {
        SCOPED_TRACE(yuy2 ? "YUY2" : "RGB24");
        ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
        ASSERT_EQ(builder_->SetFiltergraph(graph.Get()), S_OK);
        // Connect and TearDown work on the members, so these must follow to the new graph. Each
        // round stops its own graph, and TearDown sees only the last one.
        graph_ = graph;
        ASSERT_EQ(graph_.As(&control_), S_OK);
        auto camera = SimCamera();
        ASSERT_TRUE(camera);
        ASSERT_EQ(SetFormat(camera.Get(), 160, 120, yuy2, 30), S_OK);
        auto grab = std::make_shared<FrameGrab>();
        ComPtr<IBaseFilter> transform;
        ASSERT_EQ(CreateTransInPlaceFilter(grab, GUID_NULL, transform.GetAddressOf()), S_OK);
        auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
        ASSERT_EQ(graph_->AddFilter(camera.Get(), L"Source Capture"), S_OK);
        ASSERT_EQ(graph_->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
        ASSERT_EQ(graph_->AddFilter(vmr.Get(), L"VMR"), S_OK);
        ASSERT_EQ(Connect(camera.Get(), transform.Get()), S_OK);
        ASSERT_EQ(Connect(transform.Get(), vmr.Get()), S_OK);
        ASSERT_EQ(control_->Run(), S_OK);
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::lock_guard lock(grab->mutex);
                return !grab->frame.empty();
            },
            5000));
        // Once the graph has stopped no more frames arrive, so the frame and its number are read
        // below without the lock.
        ASSERT_EQ(control_->Stop(), S_OK);
        // A frame takes 160 * 120 * 2 = 38400 bytes in YUY2 and 160 * 3 * 120 = 57600 in RGB24.
        // The interval is the one SetFormat derives from 30 fps.
        devices::VideoFormat f{160, 120, 333333,
                               yuy2 ? devices::PixelFormat::Yuy2 : devices::PixelFormat::Rgb24};
        std::vector<BYTE> expected(f.SampleSize());
        // Rendering the frame with the same number gives the exact bytes to expect, so a flipped
        // row order or a changed pixel fails the comparison.
        ASSERT_EQ(devices::SimRenderFrame(0, f, static_cast<std::uint64_t>(grab->counter),
                                          expected.data(), expected.size()),
                  S_OK);
        EXPECT_TRUE(grab->frame == expected);
    }
}

TEST_F(SimDevices, RecordsAviWithSoundFromTheSimulatedDevices) {
    TempDir dir;
    std::wstring file = dir.WFile("sim.avi");
    auto camera = SimCamera();
    auto mic = SimMicrophone();
    ASSERT_TRUE(camera && mic);
    ASSERT_EQ(SetFormat(camera.Get(), 320, 240, true, 30), S_OK);
    auto tee = Create<IBaseFilter>(CLSID_SmartTee);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(graph_->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(graph_->AddFilter(mic.Get(), L"Audio Device"), S_OK);
    ASSERT_EQ(graph_->AddFilter(tee.Get(), L"Smart Tee"), S_OK);
    ASSERT_EQ(graph_->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ComPtr<IBaseFilter> mux;
    // This call puts the multiplexer into the graph itself, which is why it is not added by hand
    // like the other filters.
    ASSERT_EQ(
        builder_->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    // The tee splits the picture, with its capture side going to the file and its preview side to
    // the screen. The sound goes straight to the multiplexer.
    ASSERT_EQ(Connect(camera.Get(), tee.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(Connect(tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(Connect(tee.Get(), vmr.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    ASSERT_EQ(Connect(mic.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    Pump(1500);
    ASSERT_EQ(control_->Stop(), S_OK);
    // Read only after Stop, when the file has been completed.
    FileReport rep = Discover(WideToUtf8(file));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.videoStreams, 1);
    EXPECT_EQ(rep.audioStreams, 1);
    EXPECT_EQ(rep.width, 320);
    EXPECT_EQ(rep.height, 240);
    // The graph ran for about 1.5 seconds; the lower bound leaves room for a slow start.
    EXPECT_GT(rep.seconds, 1.2);
}

TEST_F(SimDevices, RunOnABusyCameraFails) {
    auto camera = SimCamera();
    ASSERT_TRUE(camera);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(graph_->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(graph_->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ASSERT_EQ(Connect(camera.Get(), vmr.Get()), S_OK);
    // Set after connecting, so the connection succeeds and only Run meets the busy camera.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, true), S_OK);
    HRESULT hr = control_->Run();
    EXPECT_TRUE(FAILED(hr));
    // Starts as running, so a GetState that writes nothing would fail the check.
    OAFilterState s = State_Running;
    EXPECT_EQ(control_->GetState(0, &s), S_OK);
    EXPECT_EQ(s, State_Stopped);
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, false), S_OK);
    // The same graph has to run once the camera is free, without being rebuilt. TearDown stops it.
    EXPECT_EQ(control_->Run(), S_OK);
}

TEST_F(SimDevices, VanishingCameraIsReportedAndItsRecordingFinished) {
    TempDir dir;
    std::string file = dir.File("lost.avi");
    auto camera = SimCamera();
    ASSERT_TRUE(camera);
    ASSERT_EQ(SetFormat(camera.Get(), 160, 120, true, 30), S_OK);
    ASSERT_EQ(graph_->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(builder_->SetOutputFileName(&MEDIASUBTYPE_Avi, Utf8ToWide(file).c_str(),
                                          mux.GetAddressOf(), nullptr),
              S_OK);
    ASSERT_EQ(Connect(camera.Get(), mux.Get()), S_OK);
    EventWindow window(events_.Get());
    // The window is registered before Run so that no early event is missed.
    ASSERT_EQ(events_->SetNotifyWindow(&window, WM_GRAPHNOTIFY, 0), S_OK);
    // The camera still delivers 15 frames after this, which is 0.5 seconds at 30 fps and leaves a
    // margin over the 0.3 asked for below.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultUnplug, true), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return window.deviceLost > 0; }, 5000));
    // The end of the stream reaches the file without a Stop.
    EXPECT_TRUE(PumpUntil([&] { return window.completes > 0; }, 5000));
    EXPECT_EQ(control_->Stop(), S_OK);
    FileReport rep = Discover(file);
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.videoStreams, 1);
    EXPECT_GT(rep.seconds, 0.3);           // the 15 frames before the camera went away
    EXPECT_TRUE(FAILED(control_->Run()));  // the camera is gone for good
}

}  // namespace
}  // namespace velmo::dshow::test
