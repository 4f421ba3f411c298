// Graph building, the video window, teardown, stream configuration, the
// transform's view of frames, enumeration, profiles and the object table.
#include "MediaTestSupport.h"

#include <dshow/DShow.h>
#include <dshow/GstRef.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "FilterGraph.h"

#include <testsupport/TestApplication.h>

namespace velmo::dshow::test {
namespace {

// Qt needs its application object before any widget exists, so tests with widgets call this first.
QApplication* App() {
    return &testsupport::TestApplication();
}

// A graph with the builder already attached to it. The constructor uses EXPECT because the ASSERT
// macros return from the function and cannot be used in a constructor.
struct Graph {
    ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<ICaptureGraphBuilder2> builder =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ComPtr<IMediaControl> control;
    Graph() {
        EXPECT_EQ(graph.As(&control), S_OK);
        EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    }
    // Gives the first unconnected pin that matches, or null. A filter whose matching pins are all
    // in use therefore looks like one that has none.
    ComPtr<IPin> Pin(IBaseFilter* f, PIN_DIRECTION dir, const GUID* category = nullptr) {
        ComPtr<IPin> p;
        if (FAILED(builder->FindPin(f, dir, category, nullptr, TRUE, 0, p.GetAddressOf())))
            return nullptr;
        return p;
    }
    // The category is a preference: when no free output carries it, any free output is taken.
    // Tests can thus name a category without knowing whether the filter's pins have one.
    HRESULT Connect(IBaseFilter* up, IBaseFilter* down, const GUID* category = nullptr) {
        ComPtr<IPin> out = Pin(up, PINDIR_OUTPUT, category);
        if (!out)
            out = Pin(up, PINDIR_OUTPUT);
        ComPtr<IPin> in = Pin(down, PINDIR_INPUT);
        if (!out || !in)
            return E_FAIL;
        return graph->Connect(out.Get(), in.Get());
    }
};

// Makes a test camera with one set of options. A failure is recorded here and gives null, so
// callers go on without checking.
ComPtr<IBaseFilter> Camera(int w, int h, bool yuy2 = true, bool busy = false) {
    TestCameraOptions o;
    o.width = w;
    o.height = h;
    o.yuy2 = yuy2;
    o.busy = busy;
    ComPtr<IBaseFilter> f;
    EXPECT_EQ(CreateTestCameraFilter(o, f.GetAddressOf()), S_OK);
    return f;
}

// ---- Preview and video window ---------------------------------------------------------

TEST(Preview, FramesReachTheVideoWindowScaledToItsRectangle) {
    App();
    QWidget owner;
    owner.resize(320, 240);
    owner.show();
    Graph g;
    auto camera = Camera(160, 120);
    auto host = std::make_shared<CountingTransform>();
    ComPtr<IBaseFilter> transform, tee;
    ASSERT_EQ(CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf()), S_OK);
    tee = Create<IBaseFilter>(CLSID_SmartTee);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRendererDefault);
    // Both ends of a connection must be in the graph already, so all filters are added before the
    // first Connect.
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(tee.Get(), L"Smart Tee"), S_OK);
    ASSERT_EQ(g.Connect(camera.Get(), transform.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(g.Connect(transform.Get(), tee.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(g.Connect(tee.Get(), vmr.Get(), &PIN_CATEGORY_CAPTURE), S_OK);

    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.graph.As(&window), S_OK);
    // The rectangle is given before there is an owner or a running graph, and has to be kept until
    // the window appears.
    EXPECT_EQ(window->SetWindowPosition(0, 0, 320, 240), S_OK);
    EXPECT_EQ(window->put_Owner(&owner), S_OK);
    EXPECT_EQ(window->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS)), S_OK);
    EXPECT_EQ(window->put_MessageDrain(&owner), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);

    // The video is a real child widget of the owner, found by its object name. This works only
    // after put_Owner.
    auto* video = owner.findChild<QWidget*>(QStringLiteral("VelmoVideoWindow"));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 320, 240));
    // The frames are counted away from the test's thread, so the count is read atomically while
    // the event loop runs.
    ASSERT_TRUE(PumpUntil([&] { return host->frames.load() > 5; }, 5000));
    ASSERT_TRUE(DrainMainThread());  // the repaint the newest frame asked for
    QImage shot = video->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(320, 240));
    // The test pattern's colours fill the window: many distinct colours and
    // none of the black shown before the first frame at the far corner.
    std::set<QRgb> colours;
    // Takes every eighth pixel of row 60, which makes 40 samples. At least five colours are
    // required, which a plain fill cannot give.
    for (int x = 0; x < 320; x += 8)
        colours.insert(shot.pixel(x, 60));
    EXPECT_GT(colours.size(), 4u);
    EXPECT_EQ(host->lastSubtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(host->width, 160);
    // The transform gets the camera's 160 * 120 * 2 = 38400 bytes, so the scaling to 320x240
    // happens after it.
    EXPECT_EQ(host->lastSize.load(), 160 * 120 * 2);

    // Starts with the opposite of the expected answer, so a call that leaves it alone is noticed.
    OABool full = OATRUE;
    EXPECT_EQ(window->get_FullScreenMode(&full), S_OK);
    EXPECT_EQ(full, OAFALSE);
    EXPECT_EQ(window->put_FullScreenMode(OATRUE), S_OK);
    // For full screen the widget leaves its owner and becomes a top-level window. Going back must
    // restore both the parent and the old rectangle, as checked below.
    EXPECT_TRUE(video->isWindow());
    EXPECT_EQ(window->get_FullScreenMode(&full), S_OK);
    EXPECT_EQ(full, OATRUE);
    EXPECT_EQ(window->put_FullScreenMode(OAFALSE), S_OK);
    EXPECT_EQ(video->parentWidget(), &owner);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(g.control->Stop(), S_OK);
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    // Giving up the owner takes the video out of the widget tree. Qt deletes a widget's children
    // with it, so a video left in place would go down with the owner.
    EXPECT_EQ(window->put_Owner(nullptr), S_OK);
    EXPECT_EQ(owner.findChild<QWidget*>(QStringLiteral("VelmoVideoWindow")), nullptr);
}

// Counts the input events it receives. As it never passes them on, a count shows that the event
// was delivered to this widget.
class DrainWidget : public QWidget {
  public:
    int presses = 0;
    int keys = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(Preview, InputOverTheVideoReachesTheMessageDrain) {
    App();
    QWidget owner;
    DrainWidget drain;
    auto renderer = Create<IBaseFilter>(CLSID_VideoRenderer);
    ComPtr<IVideoWindow> window;
    // The window comes from the renderer itself here, so no graph is needed for the input tests.
    ASSERT_EQ(renderer.As(&window), S_OK);
    ASSERT_EQ(window->put_Owner(&owner), S_OK);
    ASSERT_EQ(window->put_MessageDrain(&owner), S_OK);
    auto* video = owner.findChild<QWidget*>(QStringLiteral("VelmoVideoWindow"));
    ASSERT_NE(video, nullptr);
    // Over its own drain the video lets the mouse through to it.
    EXPECT_TRUE(video->testAttribute(Qt::WA_TransparentForMouseEvents));

    ASSERT_EQ(window->put_MessageDrain(&drain), S_OK);
    // The drain is now a different widget that does not lie under the video, so letting the mouse
    // fall through would not reach it. The video has to take the event and forward it.
    EXPECT_FALSE(video->testAttribute(Qt::WA_TransparentForMouseEvents));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the count can be checked at once without running
    // the event loop.
    QCoreApplication::sendEvent(video, &press);
    EXPECT_EQ(drain.presses, 1);

    ASSERT_EQ(window->put_MessageDrain(&owner), S_OK);
    // The first key is sent while the owner is the drain. It must not show up in the other widget,
    // which is why the count below is 1 after two keys.
    ASSERT_EQ(window->put_FullScreenMode(OATRUE), S_OK);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(video, &key);
    // Full screen the video is its own window; keys still go to the drain.
    ASSERT_EQ(window->put_MessageDrain(&drain), S_OK);
    QCoreApplication::sendEvent(video, &key);
    EXPECT_EQ(drain.keys, 1);
    // Leaves full screen and then the owner, in this order, while the owner still exists.
    ASSERT_EQ(window->put_FullScreenMode(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(nullptr), S_OK);
}

// The graph hands out the interface even without a renderer; it is the calls on it that answer
// E_NOINTERFACE.
TEST(Preview, GraphWithoutRendererHasNoVideoWindow) {
    Graph g;
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(g.graph.As(&window), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), E_NOINTERFACE);
    OABool full;
    EXPECT_EQ(window->get_FullScreenMode(&full), E_NOINTERFACE);
}

TEST(Preview, RenderStreamInsertsASmartTeeForACameraWithoutPreviewPin) {
    Graph g;
    auto camera = Camera(160, 120);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    // With neither a compressor nor a renderer given, RenderStream supplies what is needed. The
    // result is a success code with a message, so it is compared exactly and not just tested for
    // success.
    EXPECT_EQ(g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(),
                                      nullptr, nullptr),
              VFW_S_NOPREVIEWPIN);
    ComPtr<IBaseFilter> tee, renderer;
    // Both filters were added by RenderStream, and these are the names it gave them.
    EXPECT_EQ(g.graph->FindFilterByName(L"Smart Tee", tee.GetAddressOf()), S_OK);
    EXPECT_EQ(g.graph->FindFilterByName(L"Video Renderer", renderer.GetAddressOf()), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    Pump(300);
    EXPECT_EQ(g.control->Stop(), S_OK);
    ComPtr<IBaseFilter> nothing;
    EXPECT_EQ(g.graph->FindFilterByName(L"Nothing", nothing.GetAddressOf()), VFW_E_NOT_FOUND);
}

TEST(Preview, RunOnABusyCameraFailsAndLeavesTheGraphStopped) {
    Graph g;
    // The last argument makes the camera busy. That does not stop it from being added or
    // connected, so the error first appears in Run.
    auto camera = Camera(160, 120, true, true);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ASSERT_EQ(g.Connect(camera.Get(), vmr.Get()), S_OK);
    HRESULT hr = g.control->Run();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(hr, VFW_E_DEVICE_IN_USE);
    // Starts as running, so only a real answer from GetState can satisfy the check for stopped.
    OAFilterState s = State_Running;
    EXPECT_EQ(g.control->GetState(0, &s), S_OK);
    EXPECT_EQ(s, State_Stopped);
}

// ---- Connections --------------------------------------------------------------------

TEST(Connect, ConverterIsInsertedWhereTheTransformRefusesTheCameraFormat) {
    // The camera delivers RGB24 and the transform takes only YUY2, so the two have no format in
    // common.
    Graph g;
    auto camera = Camera(160, 120, /*yuy2=*/false);
    auto host = std::make_shared<CountingTransform>();
    host->onlyYuy2 = true;
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf()), S_OK);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ComPtr<IPin> out = g.Pin(camera.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = g.Pin(transform.Get(), PINDIR_INPUT);
    // ConnectDirect never adds a filter, so it has to fail where Connect succeeds. The pins must
    // also be left free for the second try.
    EXPECT_EQ(g.graph->ConnectDirect(out.Get(), in.Get(), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(g.graph->Connect(out.Get(), in.Get()), S_OK);
    AM_MEDIA_TYPE mt;
    // Asked at the transform's input, so this is the format after the converter and not the one
    // the camera sends.
    ASSERT_EQ(in->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);
    ASSERT_EQ(g.Connect(transform.Get(), vmr.Get()), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return host->frames.load() > 2; }, 5000));
    EXPECT_EQ(host->lastSize.load(), 160 * 120 * 2);
    EXPECT_EQ(g.control->Stop(), S_OK);

    // A connected pin refuses a second connection; disconnecting frees both ends.
    EXPECT_EQ(g.graph->Connect(out.Get(), in.Get()), VFW_E_ALREADY_CONNECTED);
    // Disconnecting the camera's end must also free the transform's input, although a converter
    // sits between them. The second call finds nothing to undo and says so with S_FALSE.
    EXPECT_EQ(out->Disconnect(), S_OK);
    ComPtr<IPin> peer;
    EXPECT_EQ(in->ConnectedTo(peer.GetAddressOf()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->Disconnect(), S_FALSE);
}

// Two rules are checked: names in a graph are unique, and a filter belongs to one graph at a time.
TEST(Connect, FiltersEnterUnderUniqueNamesAndLeaveByRemoval) {
    Graph g;
    auto a = Create<IBaseFilter>(CLSID_SmartTee);
    auto b = Create<IBaseFilter>(CLSID_SmartTee);
    EXPECT_EQ(g.graph->AddFilter(a.Get(), L"Smart Tee"), S_OK);
    // The second filter is added all the same, under a changed name. The code is a success, so
    // callers who compare with S_OK would take it for a failure.
    EXPECT_EQ(g.graph->AddFilter(b.Get(), L"Smart Tee"), VFW_S_DUPLICATE_NAME);
    FILTER_INFO info;
    ASSERT_EQ(b->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName, L"Smart Tee 0001");
    EXPECT_NE(info.pGraph, nullptr);
    Graph other;
    // The filter is still in the first graph, so the second one refuses it. After the removal
    // below the same call succeeds.
    EXPECT_EQ(other.graph->AddFilter(a.Get(), L"Elsewhere"), E_FAIL);
    ComPtr<IEnumFilters> e;
    ASSERT_EQ(g.graph->EnumFilters(e.GetAddressOf()), S_OK);
    int count = 0;
    ComPtr<IBaseFilter> f;
    while (e->Next(1, f.GetAddressOf(), nullptr) == S_OK)
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(g.graph->RemoveFilter(a.Get()), S_OK);
    // Removing it twice is an error and not a silent success.
    EXPECT_EQ(g.graph->RemoveFilter(a.Get()), VFW_E_NOT_FOUND);
    EXPECT_EQ(other.graph->AddFilter(a.Get(), L"Elsewhere"), S_OK);
}

TEST(Connect, StoppingIgnoresAWriterNothingFeeds) {
    // An ASF writer left unconnected (a branch whose connection failed) must
    // not hold the stop up waiting for its file.
    TempDir dir;
    // Declared after the directory and therefore destroyed before it, so the graph lets go of its
    // file before the directory is removed.
    Graph g;
    auto camera = Camera(160, 120);
    auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR"), S_OK);
    ASSERT_EQ(g.Connect(camera.Get(), vmr.Get()), S_OK);
    ComPtr<IBaseFilter> writer;
    // The writer enters the graph here but is connected to nothing, so no end of stream will ever
    // reach it.
    ASSERT_EQ(g.builder->SetOutputFileName(&MEDIASUBTYPE_Asf, dir.WFile("idle.wmv").c_str(),
                                           writer.GetAddressOf(), nullptr),
              S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    Pump(200);
    EXPECT_EQ(g.control->Stop(), S_OK);  // S_FALSE would mean it waited out the bound
}

// ---- Teardown ---------------------------------------------------------------------------

void Finalized(gpointer counter, GObject*) {
    // GObject calls this once for each weak reference when the object is disposed. The object is
    // already going away and must not be used, so only the counter is touched.
    ++*static_cast<int*>(counter);
}

TEST(Teardown, ReleasingTheGraphLeavesNoElementBehind) {
    // The counters live outside the inner block because the callbacks fire when that block ends.
    int finalized = 0;
    int watched = 0;
    TempDir dir;
    {
        // Everything that holds the graph or a filter lives in this block. The graph is released
        // while it is still running, since nothing here calls Stop.
        Graph g;
        auto camera = Camera(160, 120, false);
        auto host = std::make_shared<CountingTransform>();
        host->onlyYuy2 = true;  // forces a converter into the graph
        ComPtr<IBaseFilter> transform;
        ASSERT_EQ(CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf()), S_OK);
        auto tee = Create<IBaseFilter>(CLSID_SmartTee);
        auto vmr = Create<IBaseFilter>(CLSID_VideoRenderer);
        for (auto [f, n] : {std::pair{camera.Get(), L"Source Capture"},
                            std::pair{transform.Get(), L"My TransFilter"},
                            std::pair{tee.Get(), L"Smart Tee"}, std::pair{vmr.Get(), L"VMR"}})
            ASSERT_EQ(g.graph->AddFilter(f, n), S_OK);
        ComPtr<IBaseFilter> mux;
        ASSERT_EQ(g.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, dir.WFile("t.avi").c_str(),
                                               mux.GetAddressOf(), nullptr),
                  S_OK);
        ASSERT_EQ(g.Connect(camera.Get(), transform.Get()), S_OK);
        ASSERT_EQ(g.Connect(transform.Get(), tee.Get()), S_OK);
        ASSERT_EQ(g.Connect(tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        ASSERT_EQ(g.Connect(tee.Get(), vmr.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
        ASSERT_EQ(g.control->Run(), S_OK);
        Pump(300);
        // The pipeline is reached through the concrete class, as the public graph interface is not
        // used to get at it.
        auto* fg = dynamic_cast<FilterGraph*>(g.graph.Get());
        ASSERT_NE(fg, nullptr);
        // Every element in the pipeline, nested bins included.
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(fg->Pipeline()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            // A weak reference reports the end of an element without keeping it alive, so watching
            // does not change the outcome.
            g_object_weak_ref(G_OBJECT(g_value_get_object(&item)), Finalized, &finalized);
            ++watched;
            // Drops the reference the iterator put into the value. One forgotten here would keep
            // its element alive and fail the final comparison.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // The walk yields only what is inside the pipeline, so the pipeline itself is added by
        // hand.
        g_object_weak_ref(G_OBJECT(fg->Pipeline()), Finalized, &finalized);
        ++watched;
    }
    // Without a lower bound an empty walk would pass, as zero finalized equals zero watched.
    EXPECT_GT(watched, 10);
    EXPECT_EQ(finalized, watched);
}

// ---- Stream configuration ----------------------------------------------------------------

TEST(StreamConfig, CameraTakesExactlyTheFormatAskedForAndRefusesOthers) {
    // The format is read and set on the camera alone; it needs no connection for that.
    Graph g;
    auto camera = Camera(320, 240);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                       IAMStreamConfig::kIid, config.GetVoidAddressOf()),
              S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_GT(count, 8);
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    AM_MEDIA_TYPE mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(config->GetStreamCaps(0, &mt, &caps), S_OK);
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
    // The valid indexes run from 0 to count - 1. The first one past the end is the normal end of
    // the list and gives S_FALSE, while a negative one is a caller's mistake.
    EXPECT_EQ(config->GetStreamCaps(count, &mt, &caps), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(-1, &mt, &caps), E_INVALIDARG);

    struct Case {
        int w, h;
        bool yuy2;
        REFERENCE_TIME interval;
        bool accepted;
    };
    // Intervals are in 100 ns units: 10000000 / 333333 is about 30 fps, 10000000 / 2000000 is 5,
    // and 10000000 / 100000 would be 100. Each refused case breaks one thing only, either the size
    // or the rate.
    const Case cases[] = {
        {640, 480, true, 333333, true},      // 30 fps YUY2
        {1600, 1200, false, 2000000, true},  // 5 fps RGB24
        {123, 77, true, 333333, false},      // a size the camera lacks
        {640, 480, true, 100000, false},     // faster than it can go
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE want = mt;
        want.subtype = c.yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24;
        VIDEOINFOHEADER vih;
        // The header sits in a plain byte buffer, so it is copied out, changed and copied back
        // instead of being edited through a cast pointer.
        std::memcpy(&vih, want.format.data(), sizeof vih);
        vih.bmiHeader.biWidth = c.w;
        vih.bmiHeader.biHeight = c.h;
        // Subtype, bit count and compression have to agree: 16 bits with the YUY2 code, or 24 bits
        // with 0 for uncompressed RGB.
        vih.bmiHeader.biBitCount = c.yuy2 ? 16 : 24;
        vih.bmiHeader.biCompression = c.yuy2 ? FOURCC_YUY2 : 0;
        vih.AvgTimePerFrame = c.interval;
        std::memcpy(want.format.data(), &vih, sizeof vih);
        HRESULT hr = config->SetFormat(&want);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        if (c.accepted) {
            EXPECT_EQ(hr, S_OK);
            AM_MEDIA_TYPE now;
            // Reading the format back shows that it was stored as asked and not merely accepted or
            // adjusted.
            ASSERT_EQ(config->GetFormat(&now), S_OK);
            EXPECT_EQ(now.VideoInfo()->bmiHeader.biWidth, c.w);
            EXPECT_EQ(now.subtype, want.subtype);
        } else {
            EXPECT_EQ(hr, VFW_E_INVALIDMEDIATYPE);
        }
    }
}

TEST(StreamConfig, RecordedFramesHaveTheSetFormat) {
    Graph g;
    auto camera = Camera(320, 240);
    auto host = std::make_shared<CountingTransform>();
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf()), S_OK);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                       IAMStreamConfig::kIid, config.GetVoidAddressOf()),
              S_OK);
    AM_MEDIA_TYPE mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // Capability 0 supplies a complete, valid type. Only its size fields are changed, so subtype
    // and rate stay as they are.
    ASSERT_EQ(config->GetStreamCaps(0, &mt, &caps), S_OK);
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.format.data(), sizeof vih);
    vih.bmiHeader.biWidth = 176;
    vih.bmiHeader.biHeight = 144;
    // The image size must match the new dimensions: 176 * 144 * 2 = 50688 bytes.
    vih.bmiHeader.biSizeImage = 176 * 144 * 2;
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    // Set before connecting, so the transform is offered the new format when the pins agree on a
    // type.
    ASSERT_EQ(config->SetFormat(&mt), S_OK);
    ASSERT_EQ(g.Connect(camera.Get(), transform.Get()), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return host->frames.load() > 2; }, 5000));
    // The transform is told the new size, and the frames that arrive have it too, so the setting
    // reached the stream itself.
    EXPECT_EQ(host->width, 176);
    EXPECT_EQ(host->height, 144);
    EXPECT_EQ(host->lastSize.load(), 176 * 144 * 2);
    EXPECT_EQ(g.control->Stop(), S_OK);
}

// ---- In-place transform --------------------------------------------------------------------

// Writes a marker into the first bytes of every RGB24 frame it sees: with
// bottom-up rows that is the bottom row of the picture.
class RowProbe : public InPlaceTransform {
  public:
    // Keeps its own copy of the header and subtype for the test to read later. When it is asked
    // several times, the last type offered is the one that remains.
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override {
        if (!mt->VideoInfo())
            return VFW_E_TYPE_NOT_ACCEPTED;
        vih = *mt->VideoInfo();
        subtype = mt->subtype;
        return S_OK;
    }
    HRESULT Transform(IMediaSample* s) override {
        BYTE* p = nullptr;
        LONGLONG m0 = 0, m1 = 0;
        if (FAILED(s->GetPointer(&p)) || FAILED(s->GetMediaTime(&m0, &m1)))
            return E_FAIL;  // the frame is not probed, which the test reports
        // Read before the marker is written, otherwise it would show the marker and not the
        // picture.
        firstByte = p[0];
        REFERENCE_TIME a, b;
        // S_OK alone is accepted because a sample with no usable stop time can answer with another
        // success code. The end must also lie after the start.
        timed = s->GetTime(&a, &b) == S_OK && b > a;
        mediaStart = m0;
        // Three bytes are one pixel, so the rest of the row keeps its old value and shows how far
        // the marker reached.
        std::memset(p, 0x5A, 3);
        return S_OK;
    }
    VIDEOINFOHEADER vih;
    GUID subtype;
    int firstByte = -1;
    bool timed = false;
    LONGLONG mediaStart = -1;
};

TEST(InPlace, Rgb24FramesAreSeenBottomUpAndGoOnTopDown) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The element runs between a plain source and sink, without a graph, so that the exact bytes
    // on both sides can be seen.
    auto host = std::make_shared<RowProbe>();
    GstRef<GstElement> pipe = SinkGst(gst_pipeline_new(nullptr));
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* xf = CreateInPlaceTransformElement(host);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // Four pixels of three bytes give a row of 12, which is already a multiple of four and needs
    // no padding. Two rows make the 24 bytes allocated below.
    GstRef<GstCaps> caps =
        AdoptGst(gst_caps_from_string("video/x-raw,format=BGR,width=4,height=2,framerate=30/1"));
    g_object_set(src, "caps", caps.Get(), "format", GST_FORMAT_TIME, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipe.Get()), src, xf, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(src, xf, sink, nullptr));
    gst_element_set_state(pipe.Get(), GST_STATE_PLAYING);
    // Top row 0x11, bottom row 0x22 (GStreamer order); stride 12 bytes.
    GstBuffer* buf = gst_buffer_new_allocate(nullptr, 24, nullptr);
    gst_buffer_memset(buf, 0, 0x11, 12);
    gst_buffer_memset(buf, 12, 0x22, 12);
    // Start and duration are both needed: the probe counts a frame as timed only when its end lies
    // after its start.
    GST_BUFFER_PTS(buf) = 0;
    GST_BUFFER_DURATION(buf) = GST_SECOND / 30;
    gst_app_src_push_buffer(GST_APP_SRC(src), buf);
    // Waits until the frame has gone through the transform, so the probe's fields are complete
    // when they are read below. The wait is limited to five seconds.
    GstRef<GstSample> out =
        AdoptGst(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND));
    ASSERT_TRUE(out);
    GstMapInfo map;
    GstBuffer* ob = gst_sample_get_buffer(out.Get());
    gst_buffer_map(ob, &map, GST_MAP_READ);
    EXPECT_EQ(host->firstByte, 0x22);  // the host's row 0 is the bottom row
    EXPECT_EQ(map.data[0], 0x11);      // the top row is untouched
    EXPECT_EQ(map.data[12], 0x5A);     // the marker landed in the bottom row
    // Byte 15 is the second pixel of the bottom row, just past the three marked bytes, and must be
    // unchanged.
    EXPECT_EQ(map.data[15], 0x22);
    gst_buffer_unmap(ob, &map);
    EXPECT_EQ(host->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(host->vih.bmiHeader.biHeight, 2);  // positive: bottom-up
    EXPECT_EQ(host->vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(host->vih.bmiHeader.biCompression, 0u);
    // 10000000 / 30 rounded down, from the 30/1 frame rate in the caps.
    EXPECT_EQ(host->vih.AvgTimePerFrame, 333333);
    EXPECT_TRUE(host->timed);
    EXPECT_EQ(host->mediaStart, 0);
    gst_element_set_state(pipe.Get(), GST_STATE_NULL);
}

TEST(InPlace, HostRefusingTheTypeRefusesTheConnection) {
    // Turns down every type, so unlike the YUY2-only transform it leaves nothing a converter could
    // produce.
    class Refuser : public InPlaceTransform {
      public:
        HRESULT CheckInputType(const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
        HRESULT Transform(IMediaSample*) override { return S_OK; }
    };
    Graph g;
    auto camera = Camera(160, 120);
    ComPtr<IBaseFilter> transform;
    ASSERT_EQ(
        CreateTransInPlaceFilter(std::make_shared<Refuser>(), GUID_NULL, transform.GetAddressOf()),
        S_OK);
    ASSERT_EQ(g.graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
    // Goes through Connect, which may insert converters, and must fail even so.
    EXPECT_TRUE(FAILED(g.Connect(camera.Get(), transform.Get())));
    EXPECT_EQ(CreateTransInPlaceFilter(nullptr, GUID_NULL, transform.GetAddressOf()), E_POINTER);
}

// ---- Enumeration ---------------------------------------------------------------------------

std::vector<std::string> Names(const GUID& category) {
    // Returns the friendly names of a category in enumeration order. On the way each device is
    // bound to a filter, and one that fails is reported by name but stays in the list.
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    std::vector<std::string> names;
    ComPtr<IEnumMoniker> e;
    // A category that is empty or unknown gives S_FALSE and no enumerator; the list is then empty.
    if (devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0) != S_OK)
        return names;
    ComPtr<IMoniker> m;
    while (e->Next(1, m.GetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(m->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf()), S_OK);
        std::wstring name;
        EXPECT_EQ(bag->Read(L"FriendlyName", &name), S_OK);
        names.push_back(WideToUtf8(name));
        ComPtr<IBaseFilter> f;
        EXPECT_EQ(m->BindToObject(IBaseFilter::kIid, f.GetVoidAddressOf()), S_OK) << names.back();
    }
    return names;
}

TEST(Enumeration, CompressorsAreListedStablyAndEachBinds) {
    std::vector<std::string> video = Names(CLSID_VideoCompressorCategory);
    std::vector<std::string> audio = Names(CLSID_AudioCompressorCategory);
    // A second enumeration must give the same names in the same order, so a position in the list
    // can be relied on.
    EXPECT_EQ(video, Names(CLSID_VideoCompressorCategory));
    EXPECT_NE(std::find(video.begin(), video.end(), "MJPEG Compressor"), video.end());
    EXPECT_NE(std::find(audio.begin(), audio.end(), "MPEG Layer-3"), audio.end());
    std::vector<std::string> outputs = Names(CLSID_AudioRendererCategory);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.front(), "Default Audio Device");  // there even without a sound card

    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> e;
    // An unknown category is not an error: S_FALSE comes back with a null enumerator. Testing only
    // for failure would lead the caller to use that null.
    EXPECT_EQ(devEnum->CreateClassEnumerator(GUID{1, 2, 3, {4}}, e.GetAddressOf(), 0), S_FALSE);
    EXPECT_FALSE(e);
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(CoCreateInstance(GUID{1, 2, 3, {4}}, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               none.GetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);
}

TEST(Enumeration, SkipSucceedsWhenItSkipsAsManyAsAsked) {
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> e;
    ASSERT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoCompressorCategory, e.GetAddressOf(), 0),
              S_OK);
    // Counted with a separate enumeration, so the enumerator under test is not moved by it.
    ULONG total = static_cast<ULONG>(Names(CLSID_VideoCompressorCategory).size());
    ASSERT_GT(total, 0u);
    struct Case {
        ULONG count;
        HRESULT expected;
    };
    // Covers both sides of the limit. With total entries, skipping total succeeds and total + 1
    // gives S_FALSE. Skipping none is a success as well.
    for (Case c : {Case{0, S_OK}, Case{1, S_OK}, Case{total, S_OK}, Case{total + 1, S_FALSE}}) {
        // Each case starts from the front again, as the one before has moved the position.
        ASSERT_EQ(e->Reset(), S_OK);
        EXPECT_EQ(e->Skip(c.count), c.expected) << c.count;
    }
    // Skipping to the end leaves nothing to fetch; skipping past it fails.
    ASSERT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Skip(total), S_OK);
    ComPtr<IMoniker> m;
    EXPECT_EQ(e->Next(1, m.GetAddressOf(), nullptr), S_FALSE);
    EXPECT_EQ(e->Skip(1), S_FALSE);
}

// ---- Profiles --------------------------------------------------------------------------------

TEST(Profiles, MalformedProfilesAreRefused) {
    // The smallest profile that loads, with one sound stream. Its format tag 353 is 161 in
    // hexadecimal, which matches the start of the subtype.
    const wchar_t* good =
        L"<profile version=\"589824\" name=\"t\"><streamconfig "
        L"majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
        L"bitrate=\"64000\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">"
        L"<waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
        L"wBitsPerSample=\"16\"/></wmmediatype></streamconfig></profile>";
    struct Case {
        const char* why;
        std::wstring xml;
    };
    std::wstring g = good;
    // Works on a fresh copy each time. The text to replace has to occur in the good profile,
    // because std::wstring::replace throws when find came back with npos.
    auto replace = [&](const std::wstring& from, const std::wstring& to) {
        std::wstring s = g;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The entries made from the good profile differ from it in one place. For the unclosed one, 12
    // characters are cut: the 10 of the closing profile tag and the last two of the tag before it.
    const Case bad[] = {
        {"empty", L""},
        {"not XML", L"this is not a profile"},
        {"unclosed", g.substr(0, g.size() - 12)},
        {"other root", L"<settings><streamconfig/></settings>"},
        {"no streams", L"<profile name=\"x\"></profile>"},
        {"bad bitrate", replace(L"bitrate=\"64000\"", L"bitrate=\"fast\"")},
        {"zero bitrate", replace(L"bitrate=\"64000\"", L"bitrate=\"0\"")},
        {"bad major type", replace(L"{73647561-0000-0010-8000-00AA00389B71}", L"{nonsense}")},
        {"no wave format", replace(L"nSamplesPerSec=\"44100\"", L"")},
        {"video without size",
         L"<profile><streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" "
         L"bitrate=\"1000\"><wmmediatype><videoinfoheader avgtimeperframe=\"333333\">"
         L"<bitmapinfoheader biwidth=\"0\" biheight=\"480\"/></videoinfoheader></wmmediatype>"
         L"</streamconfig></profile>"},
    };
    ComPtr<IWMProfileManager> pm;
    ASSERT_EQ(WMCreateProfileManager(pm.GetAddressOf()), S_OK);
    ComPtr<IWMProfile> p;
    // The unchanged profile has to load first. Otherwise the refusals below could have a cause
    // other than the change under test.
    ASSERT_EQ(pm->LoadProfileByData(good, p.GetAddressOf()), S_OK);
    DWORD n = 0;
    ASSERT_EQ(p->GetStreamCount(&n), S_OK);
    EXPECT_EQ(n, 1u);
    ComPtr<IWMStreamConfig> s;
    ASSERT_EQ(p->GetStream(0, s.GetAddressOf()), S_OK);
    DWORD bitrate = 0;
    ASSERT_EQ(s->GetBitrate(&bitrate), S_OK);
    EXPECT_EQ(bitrate, 64000u);
    // The profile has one stream, so index 1 is the first invalid one.
    EXPECT_EQ(p->GetStream(1, s.GetAddressOf()), E_INVALIDARG);
    for (const Case& c : bad) {
        // A new pointer for each case, so the null check shows that this call handed nothing out.
        ComPtr<IWMProfile> q;
        EXPECT_EQ(pm->LoadProfileByData(c.xml.c_str(), q.GetAddressOf()), NS_E_INVALID_DATA)
            << c.why;
        EXPECT_FALSE(q) << c.why;
    }
    // A null text is a caller's mistake and is told apart from bad profile data by its own code.
    EXPECT_EQ(pm->LoadProfileByData(nullptr, p.GetAddressOf()), E_POINTER);
}

TEST(Profiles, ShippedProfilesAllLoadWithTheirFrameSize) {
    // The profiles are read from the source tree, so the test needs this variable and fails at
    // once without it.
    const char* srcDir = std::getenv("VELMO_SOURCE_DIR");
    ASSERT_NE(srcDir, nullptr);
    ComPtr<IWMProfileManager> pm;
    ASSERT_EQ(WMCreateProfileManager(pm.GetAddressOf()), S_OK);
    int loaded = 0;
    for (auto& entry : std::filesystem::directory_iterator(std::string(srcDir) + "/data/prxs")) {
        if (entry.path().extension() != ".prx")
            continue;
        // Binary mode keeps the UTF-16 bytes as they are; a text mode that converts line ends
        // would damage them.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);  // UTF-16LE byte-order mark
        std::wstring xml = Utf16BytesToWide(bytes.data(), bytes.size());
        ComPtr<IWMProfile> p;
        ASSERT_EQ(pm->LoadProfileByData(xml.c_str(), p.GetAddressOf()), S_OK) << entry.path();
        std::string name = entry.path().stem().string();
        DWORD streams = 0;
        ASSERT_EQ(p->GetStreamCount(&streams), S_OK) << name;
        // The expected streams follow from the file name. A name ending in _SA or _HA has sound
        // beside the picture and so two streams, Higher_Audio has sound only, and the others have
        // just the picture.
        bool audio = name.ends_with("_SA") || name.ends_with("_HA") || name == "Higher_Audio";
        bool video = name != "Higher_Audio";
        EXPECT_EQ(streams, (audio ? 1u : 0u) + (video ? 1u : 0u)) << name;
        if (video) {
            ComPtr<IWMStreamConfig> s;
            // Where there is video it must be stream 0, ahead of the sound.
            ASSERT_EQ(p->GetStream(0, s.GetAddressOf()), S_OK) << name;
            AM_MEDIA_TYPE mt;
            ASSERT_EQ(s->GetMediaType(&mt), S_OK) << name;
            ASSERT_NE(mt.VideoInfo(), nullptr);
            // The size in the profile has to appear in its file name: 320 by 240 requires _320x240
            // somewhere in it.
            std::string size = std::to_string(mt.VideoInfo()->bmiHeader.biWidth) + "x" +
                               std::to_string(mt.VideoInfo()->bmiHeader.biHeight);
            EXPECT_NE(name.find("_" + size), std::string::npos) << name;
        }
        ++loaded;
    }
    // The total is 49. It also catches an empty directory, where the loop would check nothing, and
    // has to be changed whenever a profile is added or removed.
    EXPECT_EQ(loaded, 8 * 6 + 1);
}

// ---- Running object table ------------------------------------------------------------------

TEST(RunningObjects, GraphsRegisterAndRevokeByName) {
    ComPtr<IRunningObjectTable> rot;
    ASSERT_EQ(GetRunningObjectTable(0, rot.GetAddressOf()), S_OK);
    Graph g;
    // Starts at 0, which is never a valid registration, so the check below shows that a cookie was
    // handed out.
    DWORD cookie = 0;
    ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, g.graph.Get(),
                            L"FilterGraph 00001234 pid 00000042", &cookie),
              S_OK);
    EXPECT_NE(cookie, 0u);
    ComPtr<IUnknown> found;
    // The lookup uses exactly the name given at registration.
    EXPECT_EQ(rot->GetObject(L"FilterGraph 00001234 pid 00000042", found.GetAddressOf()), S_OK);
    EXPECT_EQ(rot->Revoke(cookie), S_OK);
    // A cookie is good for one Revoke. Afterwards it is invalid, and the name can no longer be
    // found either.
    EXPECT_EQ(rot->Revoke(cookie), E_INVALIDARG);
    EXPECT_TRUE(FAILED(rot->GetObject(L"FilterGraph 00001234 pid 00000042", found.GetAddressOf())));
    // A graph cannot be registered without a name, since the name is what it is looked up by.
    EXPECT_EQ(rot->Register(0, g.graph.Get(), L"", &cookie), E_INVALIDARG);
}

}  // namespace
}  // namespace velmo::dshow::test
