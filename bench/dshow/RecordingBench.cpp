// Recording graph benchmark: camera (640x480 YUY2 at 30 frames per second) →
// pass-through in-place transform → Smart Tee → renderer without a window
// and uncompressed AVI, built through the media layer, against the same
// pipeline run by gst-launch-1.0 in the same run. Reports CPU time per frame
// of both, their ratio, and the frames the camera sent against the frames
// the file holds.
//
// Usage: dshow_recording_bench [seconds]   (default 10; VELMO_BENCH_SECONDS too)
#include <dshow/DShow.h>
#include <dshow/InPlaceTransform.h>
#include <dshow/TestSources.h>

#include <gst/gst.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace velmo;
using namespace velmo::dshow;

constexpr int kWidth = 640, kHeight = 480, kFps = 30;

class PassThrough : public InPlaceTransform {
  public:
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override {
        return mt && mt->VideoInfo() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample*) override {
        ++frames;
        return S_OK;
    }
    std::atomic<long> frames{0};
};

double CpuSeconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Video frames in an AVI file, counted by demuxing it.
long CountFrames(const std::string& path) {
    std::string desc = "filesrc location=\"" + path + "\" ! avidemux ! fakesink name=sink";
    GstElement* p = gst_parse_launch(desc.c_str(), nullptr);
    if (!p)
        return -1;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(p), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    static std::atomic<long> count;
    count = 0;
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer) {
            ++count;
            return GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return count;
}

struct Result {
    double cpu = 0;
    long sent = 0;
    long written = 0;
};

Result RunOurs(const std::string& file, int seconds) {
    Result r;
    auto host = std::make_shared<PassThrough>();
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.GetVoidAddressOf());
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                     ICaptureGraphBuilder2::kIid, builder.GetVoidAddressOf());
    builder->SetFiltergraph(graph.Get());
    TestCameraOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.framesPerSecond = kFps;
    ComPtr<IBaseFilter> camera, transform, tee, renderer, mux;
    CreateTestCameraFilter(o, camera.GetAddressOf());
    CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf());
    CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     tee.GetVoidAddressOf());
    CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     renderer.GetVoidAddressOf());
    graph->AddFilter(camera.Get(), L"Source Capture");
    graph->AddFilter(transform.Get(), L"My TransFilter");
    graph->AddFilter(tee.Get(), L"Smart Tee");
    graph->AddFilter(renderer.Get(), L"VMR");
    builder->SetOutputFileName(&MEDIASUBTYPE_Avi, Utf8ToWide(file).c_str(), mux.GetAddressOf(),
                               nullptr);
    auto connect = [&](IBaseFilter* a, IBaseFilter* b, const GUID* cat) {
        ComPtr<IPin> out, in;
        builder->FindPin(a, PINDIR_OUTPUT, cat, nullptr, TRUE, 0, out.GetAddressOf());
        if (!out)
            builder->FindPin(a, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, out.GetAddressOf());
        builder->FindPin(b, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.GetAddressOf());
        return out && in ? graph->Connect(out.Get(), in.Get()) : E_FAIL;
    };
    HRESULT hr = S_OK;
    for (HRESULT step : {connect(camera.Get(), transform.Get(), &PIN_CATEGORY_CAPTURE),
                         connect(transform.Get(), tee.Get(), &PIN_CATEGORY_CAPTURE),
                         connect(tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE),
                         connect(tee.Get(), renderer.Get(), &PIN_CATEGORY_PREVIEW)})
        if (FAILED(step))
            hr = step;
    if (FAILED(hr)) {
        std::fprintf(stderr, "graph build failed: 0x%08x\n", static_cast<unsigned>(hr));
        return r;
    }
    ComPtr<IMediaControl> control;
    graph.As(&control);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    control->Run();
    const long target = static_cast<long>(seconds) * kFps;
    while (host->frames < target)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control->Stop();
    getrusage(RUSAGE_SELF, &after);
    r.cpu = CpuSeconds(after) - CpuSeconds(before);
    r.sent = host->frames;
    r.written = CountFrames(file);
    return r;
}

Result RunBaseline(const std::string& file, long frames) {
    Result r;
    std::vector<std::string> args = {"gst-launch-1.0",
                                     "-q",
                                     "-e",
                                     "videotestsrc",
                                     "is-live=true",
                                     "horizontal-speed=2",
                                     "num-buffers=" + std::to_string(frames),
                                     "!",
                                     "video/x-raw,format=YUY2,width=" + std::to_string(kWidth) +
                                         ",height=" + std::to_string(kHeight) +
                                         ",framerate=" + std::to_string(kFps) + "/1",
                                     "!",
                                     "identity",
                                     "!",
                                     "tee",
                                     "name=t",
                                     "allow-not-linked=true",
                                     "!",
                                     "queue",
                                     "max-size-buffers=60",
                                     "max-size-bytes=0",
                                     "max-size-time=0",
                                     "!",
                                     "avimux",
                                     "!",
                                     "filesink",
                                     "location=" + file,
                                     "async=false",
                                     "buffer-mode=unbuffered",
                                     "t.",
                                     "!",
                                     "queue",
                                     "leaky=downstream",
                                     "max-size-buffers=2",
                                     "max-size-bytes=0",
                                     "max-size-time=0",
                                     "!",
                                     "appsink",
                                     "sync=false",
                                     "async=false",
                                     "max-buffers=1",
                                     "drop=true",
                                     "wait-on-eos=false"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "gst-launch-1.0", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "gst-launch-1.0 could not be started\n");
        return r;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.cpu = CpuSeconds(usage);
    r.sent = frames;
    r.written = CountFrames(file);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(nullptr, nullptr);
    int seconds = 10;
    if (const char* env = std::getenv("VELMO_BENCH_SECONDS"))
        seconds = std::atoi(env);
    if (argc > 1)
        seconds = std::atoi(argv[1]);
    if (seconds <= 0)
        seconds = 10;
    int rounds = 3;
    if (const char* env = std::getenv("VELMO_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(env));
    auto dir =
        std::filesystem::temp_directory_path() / ("velmo-dshow-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string ours = (dir / "ours.avi").string();
    std::string bare = (dir / "bare.avi").string();

    std::printf("run length %d s at %dx%d YUY2 %d fps, %d rounds (baseline and ours in turn)\n",
                seconds, kWidth, kHeight, kFps, rounds);
    // gst-launch-1.0 pays for starting up and loading plugins, which the
    // graph of ours did before its measurement began: a one-frame run gives
    // that cost, and it is taken off the baseline.
    Result startup = RunBaseline(bare, 1);
    std::printf("gst-launch-1.0 start-up cpu %.3f s (taken off the baseline)\n", startup.cpu);
    std::vector<double> ratios;
    bool allWritten = true;
    for (int i = 0; i < rounds; ++i) {
        Result base = RunBaseline(bare, static_cast<long>(seconds) * kFps);
        base.cpu = std::max(0.0, base.cpu - startup.cpu);
        Result mine = RunOurs(ours, seconds);
        double basePerFrame = base.written > 0 ? base.cpu / base.written : 0;
        double minePerFrame = mine.written > 0 ? mine.cpu / mine.written : 0;
        double ratio = basePerFrame > 0 ? minePerFrame / basePerFrame : 0;
        ratios.push_back(ratio);
        allWritten = allWritten && mine.written >= mine.sent && mine.sent > 0;
        std::printf(
            "round %d: baseline cpu %.3f s (%ld/%ld frames written), ours cpu %.3f s "
            "(%ld/%ld frames written), ratio %.3f\n",
            i + 1, base.cpu, base.written, base.sent, mine.cpu, mine.written, mine.sent, ratio);
    }
    std::filesystem::remove_all(dir);
    std::sort(ratios.begin(), ratios.end());
    double median = ratios[ratios.size() / 2];
    std::printf("cpu per frame ratio (median) %.3f (goal <= 1.10)\n", median);
    std::printf("every frame the camera sent was written: %s\n", allWritten ? "yes" : "NO");
    return allWritten ? 0 : 1;
}
