// Recording from Kamview's main window against kamview-capture recording the
// same format, in the same run: 640x480 YUY2 at 30 frames a second into
// uncompressed AVI with sound, on the simulated camera and microphone, for
// the same seconds. Each side runs in its own process on Qt's offscreen
// platform with the installed settings tree; its CPU time (user + system,
// from wait4), less that of a one-second recording of the same program (the
// start-up), is the measure. Reported: the ratio window / kamview-capture,
// and the frames each file holds against its seconds recorded times the
// rate.
//
// Usage: capture_window_recording_bench [--benchmark_...]
//        (VELMO_BENCH_SECONDS, default 30, sets the recording length)
// The program runs itself with --window-record FILE SECONDS for the
// window's side.
#include "Forms.h"
#include "Main.h"
#include "Startup.h"

#include <os/ProgramFile.h>
#include <testsupport/SuitePlugins.h>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QApplication>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MediaFileReport.h"

extern char** environ;

namespace {

constexpr int kFps = 30;

int BenchSeconds() {
    const char* env = std::getenv("VELMO_BENCH_SECONDS");
    const int s = env ? std::atoi(env) : 0;
    return s > 0 ? s : 30;
}

double CpuSeconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The window's side: the six windows as start-up makes them, the video
// button's focus-button variant, the recording for `seconds`, the stop into
// the review; the temporary file's name goes to `report`.
int WindowRecord(int argc, char** argv, const std::string& report, int seconds) {
    QApplication app(argc, argv);
    using namespace velmo::app;
    CreateForms();
    MainForm->show();
    int rc = 1;
    QTimer::singleShot(2500, [&] {
        // The settings reload after the camera start has run by now.
        MainForm->Button2Click();
        if (!MainForm->DirectShow1->InRecord()) {
            app.exit(1);
            return;
        }
        QTimer::singleShot(seconds * 1000, [&] {
            MainForm->RecSeconds = 3;  // the two-second rule is not what is measured
            MainForm->ToggleVideoRecord(true);
            std::ofstream(report) << MainForm->VideoTempFile << "\n";
            rc = MainForm->ReviewPending ? 0 : 1;
            app.exit(rc);
        });
    });
    app.exec();
    return rc;
}

struct Run {
    bool ok = false;
    double cpu = 0;
    std::string file;
};

Run Spawn(const std::vector<std::string>& args) {
    Run r;
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    // A signal to the benchmark ends this child before the folder goes.
    velmo::bench::ScratchFolder::SetRunningChild(pid);
    int status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    velmo::bench::ScratchFolder::SetRunningChild(0);
    if (waited != pid)
        return r;
    r.cpu = CpuSeconds(usage);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::string gSelf;

void WindowAgainstKamviewCapture(benchmark::State& state) {
    gst_init(nullptr, nullptr);
    const int seconds = BenchSeconds();
    const std::string bin = velmo::os::ProgramDirectory() + "/../bin";
    const velmo::bench::ScratchFolder scratch("velmo-window-bench");
    const std::filesystem::path& dir = scratch.Path();
    std::filesystem::create_directories(dir / "registry");
    std::filesystem::create_directories(dir / "tmp");
    setenv("VELMO_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("VELMO_SIMCAM", "3f1c:c5a1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const std::string tree = std::string(VELMO_BENCH_SOURCE_DIR) + "/data/registry/VelmoWebcam.reg";
    Spawn({bin + "/reg", "import", tree});
    Spawn({bin + "/reg", "copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam",
           "HKCU\\Software\\VelmoWebcam", "/s", "/f"});

    // Both programs pay for starting (windows, skin, settings, plugins) and
    // for the three-second hold before the streams are released; a
    // one-second recording of each gives that cost, which is taken off, so
    // that the ratio compares the recording itself.
    struct Side {
        Run run;
        // The picture as a decoder gives it back: frames and the end of the last.
        velmo::dshow::test::DecodedStream frames;
    };
    const auto record = [&](bool fromWindow, int length) {
        Side side;
        if (fromWindow) {
            const std::string report = (dir / "window.txt").string();
            std::filesystem::remove(report);
            // The window runs from the program folder, as the program does.
            const std::string cwd = std::filesystem::current_path().string();
            std::filesystem::current_path(bin);
            side.run = Spawn({gSelf, "--window-record", report, std::to_string(length)});
            std::filesystem::current_path(cwd);
            std::ifstream(report) >> side.run.file;
        } else {
            side.run.file = (dir / "tool.avi").string();
            const std::string file = side.run.file;
            side.run =
                Spawn({bin + "/kamview-capture", "--size", "640x480", "--fps", std::to_string(kFps),
                       "video", file, "--seconds", std::to_string(length)});
            side.run.file = file;
        }
        side.run.ok = side.run.ok && !side.run.file.empty();
        if (side.run.ok)
            side.frames = velmo::dshow::test::Decode(side.run.file).video;
        return side;
    };

    for (auto _ : state) {
        const Side toolStart = record(false, 1);
        const Side windowStart = record(true, 1);
        const Side tool = record(false, seconds);
        const Side window = record(true, seconds);
        if (!toolStart.run.ok || !windowStart.run.ok || !tool.run.ok || !window.run.ok) {
            state.SkipWithError("a recording did not finish (no simulated camera?)");
            break;
        }
        const double toolCpu = tool.run.cpu - toolStart.run.cpu;
        const double windowCpu = window.run.cpu - windowStart.run.cpu;
        state.counters["capture_cpu_s"] = toolCpu;
        state.counters["window_cpu_s"] = windowCpu;
        state.counters["capture_startup_cpu_s"] = toolStart.run.cpu;
        state.counters["window_startup_cpu_s"] = windowStart.run.cpu;
        state.counters["ratio"] = toolCpu > 0 ? windowCpu / toolCpu : 0;
        state.counters["window_frames"] = static_cast<double>(window.frames.buffers);
        state.counters["window_expected"] = window.frames.endSeconds * kFps;
        state.counters["capture_frames"] = static_cast<double>(tool.frames.buffers);
        state.counters["capture_expected"] = tool.frames.endSeconds * kFps;
        state.SetIterationTime(std::max(windowCpu, 1e-6));
    }
}

BENCHMARK(WindowAgainstKamviewCapture)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::string usage = velmo::bench::GoogleBenchmarkUsage(
        "capture_window_recording_bench",
        "Recording from Kamview's main window against kamview-capture recording the\n"
        "same format in the same run (VELMO_BENCH_SECONDS, default 30, sets the\n"
        "length): the CPU ratio window / kamview-capture and the frames each file\n"
        "holds. The files are written under TMPDIR and removed.");
    if (velmo::bench::AnswerInfoRequest(argc, argv, usage.c_str(), &exitCode))
        return exitCode;
    velmo::testsupport::UseSuiteGstPlugins();
    gSelf = velmo::os::ProgramFilePath();
    if (argc == 4 && std::strcmp(argv[1], "--window-record") == 0)
        return WindowRecord(argc, argv, argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
