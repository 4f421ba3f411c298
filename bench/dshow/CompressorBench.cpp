// Video compressors of the media layer at 640x480 YUY2, 30 frames per
// second: each offered compressor records the same camera-like picture (the
// test camera's moving scene with sensor noise, as a webcam's picture has)
// into an AVI, and is set against the uncompressed AVI in the same run. A
// table gives, per compressor, the CPU per recorded second (the whole
// process: camera, preview branch, encoder, multiplexer, file), the encoder's
// share of it over the uncompressed recording, the bytes per minute of
// recording, both as ratios to the uncompressed AVI, and the frames the file
// holds against the frames the camera sent.
//
// Usage: dshow_compressor_bench [seconds]   (default 10; VELMO_BENCH_SECONDS too)
#include <dshow/DShow.h>
#include <dshow/InPlaceTransform.h>
#include <dshow/TestSources.h>

#include <gst/gst.h>
#include <velmo/StandardOptions.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MediaFileReport.h"

#include <testsupport/SuitePlugins.h>

namespace {

using namespace velmo;
using namespace velmo::dshow;

constexpr int kWidth = 640, kHeight = 480, kFps = 30;

// Adds sensor noise of a few levels to every byte, so that the encoders see
// the grain of a real camera rather than flat test colours.
class CameraNoise : public InPlaceTransform {
  public:
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override {
        return mt && mt->VideoInfo() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample* sample) override {
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p)) || !p)
            return S_OK;
        const LONG n = sample->GetActualDataLength();
        for (LONG i = 0; i < n; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            const int v = p[i] + static_cast<int>(state_ % 7) - 3;
            p[i] = static_cast<BYTE>(v < 16 ? 16 : v > 235 ? 235 : v);
        }
        ++frames;
        return S_OK;
    }
    std::atomic<long> frames{0};

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

template <class T>
ComPtr<T> Create(REFCLSID clsid) {
    ComPtr<T> p;
    if (FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIid, p.GetVoidAddressOf())))
        return nullptr;
    return p;
}

// The offered video compressors, by friendly name, with their filters.
std::vector<std::pair<std::string, ComPtr<IMoniker>>> VideoCompressors() {
    std::vector<std::pair<std::string, ComPtr<IMoniker>>> out;
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> e;
    if (!devEnum ||
        devEnum->CreateClassEnumerator(CLSID_VideoCompressorCategory, e.GetAddressOf(), 0) != S_OK)
        return out;
    ComPtr<IMoniker> m;
    while (e->Next(1, m.GetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        std::wstring name;
        if (SUCCEEDED(m->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf())) && bag &&
            bag->Read(L"FriendlyName", &name) == S_OK)
            out.push_back({WideToUtf8(name), m});
    }
    return out;
}

struct Result {
    bool ok = false;
    double cpu = 0;      // seconds of CPU over the run
    double seconds = 0;  // recorded seconds (frames sent over the rate)
    long sent = 0, written = 0;
    std::uintmax_t bytes = 0;
};

// Records seconds of the camera through compressor (null: uncompressed).
Result Record(IMoniker* compressor, const std::string& file, int seconds) {
    Result r;
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    auto builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    if (!graph || !builder || FAILED(builder->SetFiltergraph(graph.Get())))
        return r;
    auto noise = std::make_shared<CameraNoise>();
    TestCameraOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.framesPerSecond = kFps;
    ComPtr<IBaseFilter> camera, transform, encoder, mux;
    if (FAILED(CreateTestCameraFilter(o, camera.GetAddressOf())) ||
        FAILED(CreateTransInPlaceFilter(noise, GUID_NULL, transform.GetAddressOf())))
        return r;
    auto tee = Create<IBaseFilter>(CLSID_SmartTee);
    auto renderer = Create<IBaseFilter>(CLSID_VideoRenderer);
    if (compressor &&
        FAILED(compressor->BindToObject(IBaseFilter::kIid, encoder.GetVoidAddressOf())))
        return r;
    if (!camera || !transform || !tee || !renderer || (compressor && !encoder))
        return r;
    if (FAILED(graph->AddFilter(camera.Get(), L"Source Capture")) ||
        FAILED(graph->AddFilter(transform.Get(), L"My TransFilter")) ||
        FAILED(graph->AddFilter(tee.Get(), L"Smart Tee")) ||
        FAILED(graph->AddFilter(renderer.Get(), L"VMR")) ||
        (encoder && FAILED(graph->AddFilter(encoder.Get(), L"Video Compressor"))))
        return r;
    if (FAILED(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, Utf8ToWide(file).c_str(),
                                          mux.GetAddressOf(), nullptr)))
        return r;
    auto connect = [&](IBaseFilter* a, IBaseFilter* b, const GUID* category) {
        ComPtr<IPin> out, in;
        if (FAILED(builder->FindPin(a, PINDIR_OUTPUT, category, nullptr, TRUE, 0,
                                    out.GetAddressOf())) &&
            FAILED(
                builder->FindPin(a, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, out.GetAddressOf())))
            return false;
        if (FAILED(builder->FindPin(b, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, in.GetAddressOf())))
            return false;
        return out && in && SUCCEEDED(graph->Connect(out.Get(), in.Get()));
    };
    bool built = connect(camera.Get(), transform.Get(), &PIN_CATEGORY_CAPTURE) &&
                 connect(transform.Get(), tee.Get(), &PIN_CATEGORY_CAPTURE) &&
                 (encoder ? connect(tee.Get(), encoder.Get(), &PIN_CATEGORY_CAPTURE) &&
                                connect(encoder.Get(), mux.Get(), nullptr)
                          : connect(tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE)) &&
                 connect(tee.Get(), renderer.Get(), &PIN_CATEGORY_PREVIEW);
    ComPtr<IMediaControl> control;
    if (!built || FAILED(graph.As(&control)))
        return r;
    const double before = CpuSeconds();
    if (FAILED(control->Run()))
        return r;
    const long target = static_cast<long>(seconds) * kFps;
    while (noise->frames < target)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A writer that could not finish in time shows in the frames decoded below.
    (void)control->Stop();
    r.cpu = CpuSeconds() - before;
    r.sent = noise->frames;
    r.seconds = static_cast<double>(r.sent) / kFps;
    // The frames a decoder gets back from the file.
    r.written = test::Decode(file).video.buffers;
    std::error_code ec;
    r.bytes = std::filesystem::file_size(file, ec);
    r.ok = !ec && r.written > 0;
    return r;
}

}  // namespace

constexpr char kUsage[] =
    "Usage: dshow_compressor_bench [SECONDS]\n"
    "Every offered video compressor recording 640x480 YUY2 at 30 frames a second\n"
    "for SECONDS (default 10, or VELMO_BENCH_SECONDS), against the uncompressed\n"
    "AVI in the same run: CPU per recorded second, bytes per minute, frames\n"
    "written. The recordings are written under TMPDIR and removed.\n"
    "\n";

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::string usage = std::string(kUsage) + bench::kInfoOptions;
    if (bench::AnswerInfoRequest(argc, argv, usage.c_str(), &exitCode))
        return exitCode;
    if (argc > 2 || (argc == 2 && IsOption(argv[1])))
        return argc > 2
                   ? UsageError("dshow_compressor_bench", "one argument at most", usage.c_str())
                   : RefuseOption("dshow_compressor_bench", argv[1], usage.c_str());
    velmo::testsupport::UseSuiteGstPlugins();
    gst_init(nullptr, nullptr);
    int seconds = 10;
    if (const char* env = std::getenv("VELMO_BENCH_SECONDS"))
        seconds = std::atoi(env);
    if (argc > 1)
        seconds = std::atoi(argv[1]);
    if (seconds <= 0)
        seconds = 10;
    // Its files go when it ends, also by Ctrl+C: an uncompressed minute is
    // hundreds of megabytes.
    const bench::ScratchFolder scratch("velmo-compressor-bench");
    const std::filesystem::path& dir = scratch.Path();

    std::printf("%d s per compressor at %dx%d YUY2 %d fps, camera picture with sensor noise\n",
                seconds, kWidth, kHeight, kFps);
    const Result base = Record(nullptr, (dir / "uncompressed.avi").string(), seconds);
    if (!base.ok) {
        std::fprintf(stderr, "the uncompressed recording failed\n");
        return 1;
    }
    auto perMinute = [](const Result& r) { return r.bytes / r.seconds * 60.0; };
    std::printf("%-26s %10s %8s %12s %10s %8s %9s\n", "compressor", "cpu s/s", "x base",
                "encoder s/s", "MB/min", "x base", "frames");
    auto row = [&](const char* name, const Result& r) {
        const double cpu = r.cpu / r.seconds, baseCpu = base.cpu / base.seconds;
        std::printf("%-26s %10.3f %8.2f %12.3f %10.1f %8.3f %4ld/%-4ld\n", name, cpu, cpu / baseCpu,
                    cpu - baseCpu, perMinute(r) / 1e6, perMinute(r) / perMinute(base), r.written,
                    r.sent);
    };
    row("No Compress AVI", base);
    bool allWritten = base.written >= base.sent;
    for (auto& [name, moniker] : VideoCompressors()) {
        const Result r = Record(moniker.Get(), (dir / "compressed.avi").string(), seconds);
        if (!r.ok) {
            std::printf("%-26s failed\n", name.c_str());
            allWritten = false;
            continue;
        }
        row(name.c_str(), r);
        allWritten = allWritten && r.written >= r.sent;
    }
    std::printf("every frame the camera sent was written: %s\n", allWritten ? "yes" : "NO");
    return allWritten ? 0 : 1;
}
