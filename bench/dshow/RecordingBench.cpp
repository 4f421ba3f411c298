// Recording benchmark: Kamview's recording path, run as kamview-capture
// (640x480 YUY2 at 30 frames per second with sound into AVI: simulated camera
// and microphone, frame filter, Smart Tee, preview renderer, compressor, AVI
// multiplexer), against a bare GStreamer pipeline writing the same file from
// the same simulated camera and microphone (appsrc, tee, the same encoder,
// avimux and filesink, with a preview branch into an appsink), each in its
// own process.
//
// Both run at two lengths. Per-frame CPU is the difference of the two runs'
// CPU over the difference of their frames, counted by demuxing the files;
// start-up is what the short run spends beyond its frames (for
// kamview-capture that includes reading the settings, building the graph
// and the 3 s a recording runs before its capture starts). Peak memory is
// each process's peak resident size in the long run, with the peaks of its
// private part and of its proportional size (shared library pages split
// among the processes that map them). Rounds alternate the two programs;
// medians are reported.
//
// Usage: dshow_recording_bench [--short S] [--long S] [--rounds N]
//                              [--codec mjpeg|none]
//        (defaults 5, 30, 3 and both: the shipped settings' Motion JPEG and
//        uncompressed frames; VELMO_BENCH_SHORT, VELMO_BENCH_LONG,
//        VELMO_BENCH_ROUNDS too)
//        dshow_recording_bench --bare FILE SECONDS ENCODER   (the baseline)
#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>
#include <testsupport/SuitePlugins.h>

#include <gst/gst.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MediaFileReport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace velmo;

constexpr int kWidth = 640, kHeight = 480, kFps = 30;
constexpr REFERENCE_TIME kFrameInterval = 10000000 / kFps;

// ---- the bare pipeline (child process) --------------------------------------

void Push(GstElement* src, const BYTE* data, std::size_t size, REFERENCE_TIME start,
          REFERENCE_TIME stop) {
    GstBuffer* buffer = gst_buffer_new_memdup(data, size);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(start) * 100;
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(stop - start) * 100;
    GstFlowReturn ret;
    g_signal_emit_by_name(src, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
}

// encoder: the gst-launch description of the compressor kamview-capture
// uses, or empty for uncompressed frames.
int RunBare(const std::string& file, double seconds, const std::string& encoder) {
    gst_init(nullptr, nullptr);
    const std::string caps = "video/x-raw,format=YUY2,width=" + std::to_string(kWidth) +
                             ",height=" + std::to_string(kHeight) + ",framerate=10000000/" +
                             std::to_string(kFrameInterval);
    const std::string desc =
        "avimux name=m ! filesink location=\"" + file +
        "\" async=false"
        " appsrc name=v is-live=true format=time caps=" +
        caps +
        " ! tee name=t allow-not-linked=true"
        " ! queue max-size-buffers=60 max-size-bytes=0 max-size-time=0 ! " +
        (encoder.empty() ? std::string() : encoder + " ! ") +
        "m.video_0"
        " t. ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0"
        " ! appsink sync=false async=false max-buffers=1 drop=true wait-on-eos=false"
        " appsrc name=a is-live=true format=time"
        " caps=audio/x-raw,format=S16LE,layout=interleaved,channels=1,rate=44100"
        " ! queue ! m.audio_0";
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
    if (!pipeline || err) {
        std::fprintf(stderr, "bare pipeline: %s\n", err ? err->message : "not built");
        return 1;
    }
    GstElement* video = gst_bin_get_by_name(GST_BIN(pipeline), "v");
    GstElement* audio = gst_bin_get_by_name(GST_BIN(pipeline), "a");

    // The same simulated devices kamview-capture records from.
    std::shared_ptr<devices::IVideoCapture> camera;
    for (auto& dev : devices::EnumerateVideoInputDevices())
        if (dev->IsSimulated() && dev->Bind(&camera) == S_OK)
            break;
    std::shared_ptr<devices::IAudioInputDevice> microphone;
    for (auto& dev : devices::EnumerateAudioInputDevices())
        if (dev->FriendlyName() == devices::kSimMicrophoneName)
            microphone = dev;
    if (!camera || !microphone) {
        std::fprintf(stderr, "bare pipeline: no simulated camera or microphone\n");
        return 1;
    }
    const WAVEFORMATEX wf = microphone->Format();
    if (wf.nSamplesPerSec != 44100 || wf.nChannels != 1 || wf.wBitsPerSample != 16) {
        std::fprintf(stderr, "bare pipeline: the microphone's format changed\n");
        return 1;
    }

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const long frames = std::lround(seconds * kFps);
    const REFERENCE_TIME end = frames * kFrameInterval;
    std::atomic<bool> videoDone{false}, audioDone{false};
    std::mutex lock;  // one end-of-stream each, after the last push
    devices::VideoFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.frameInterval = kFrameInterval;
    std::unique_ptr<devices::IVideoStream> videoStream;
    std::unique_ptr<devices::IAudioStream> audioStream;
    // Pushes one block and, after the last, the source's end of stream.
    auto feed = [&](GstElement* src, std::atomic<bool>& done, const BYTE* data, std::size_t size,
                    REFERENCE_TIME start, REFERENCE_TIME stop, bool last) {
        std::lock_guard<std::mutex> g(lock);
        if (done)
            return;
        Push(src, data, size, start, stop);
        if (last) {
            done = true;
            GstFlowReturn ret;
            g_signal_emit_by_name(src, "end-of-stream", &ret);
        }
    };
    devices::AudioStreamCallbacks audioCallbacks;
    audioCallbacks.onSample = [&](const devices::AudioSample& s) {
        feed(audio, audioDone, s.data, s.size, s.start, s.stop, s.stop >= end);
    };
    devices::VideoStreamCallbacks videoCallbacks;
    videoCallbacks.onSample = [&](const devices::VideoSample& s) {
        feed(video, videoDone, s.data, s.size, s.start, s.stop,
             static_cast<long>(s.sequence) + 1 >= frames);
    };
    if (FAILED(microphone->OpenStream(audioCallbacks, &audioStream)) ||
        FAILED(camera->OpenStream(format, videoCallbacks, &videoStream))) {
        std::fprintf(stderr, "bare pipeline: the devices would not stream\n");
        return 1;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, static_cast<GstClockTime>((seconds + 60) * GST_SECOND),
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m && !ok) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        std::fprintf(stderr, "bare pipeline: %s\n", e ? e->message : "error");
        g_clear_error(&e);
    } else if (!m) {
        std::fprintf(stderr, "bare pipeline: no end of stream\n");
    }
    if (m)
        gst_message_unref(m);
    videoStream->Stop();
    audioStream->Stop();
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(video);
    gst_object_unref(audio);
    gst_object_unref(pipeline);
    return ok ? 0 : 1;
}

// ---- the driver -------------------------------------------------------------

struct Run {
    bool ok = false;
    double cpu = 0;       // user + system seconds of the process
    long peakKb = 0;      // peak resident size
    long peakAnonKb = 0;  // peak of its private (anonymous) part, sampled
    long peakPssKb = 0;   // peak proportional size: shared pages split among their users
    long frames = 0;      // video frames in the file
    double last = 0;      // end of the last video frame, seconds
    double audio = 0;     // end of the sound, seconds
    long writes = 0;      // write system calls of the whole process (write, writev, pwrite)
};

// Spawns argv with extra environment entries; fills cpu and peak memory.
bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, Run* run) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "%s could not be started\n", args[0].c_str());
        return false;
    }
    // A signal to the benchmark ends this child before the folder goes.
    bench::ScratchFolder::SetRunningChild(pid);
    // The resident size splits into mapped program files (shared with every
    // other process using the same libraries) and private memory; the
    // private part and the proportional size are sampled while the process
    // runs, the latter less often since the kernel walks every mapping for it.
    int status = 0;
    rusage usage{};
    const std::string proc = "/proc/" + std::to_string(pid);
    auto sample = [](const std::string& file, const char* format, long* peak) {
        if (FILE* f = std::fopen(file.c_str(), "r")) {
            char line[256];
            long kb = 0;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, format, &kb) == 1)
                    *peak = std::max(*peak, kb);
            std::fclose(f);
        }
    };
    run->peakAnonKb = run->peakPssKb = 0;
    run->writes = 0;
    for (int tick = 0; wait4(pid, &status, WNOHANG, &usage) == 0; ++tick) {
        // Write system calls so far (the count only grows; the last sample
        // misses at most the writes of the last 20 ms).
        sample(proc + "/io", "syscw: %ld", &run->writes);
        sample(proc + "/status", "RssAnon: %ld kB", &run->peakAnonKb);
        if (tick % 5 == 0)
            sample(proc + "/smaps_rollup", "Pss: %ld kB", &run->peakPssKb);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bench::ScratchFolder::SetRunningChild(0);
    run->cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run->peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", args[0].c_str(), status);
        return false;
    }
    return true;
}

// Frames and the ends of picture and sound, as a decoder gives them back.
void Decode(const std::string& path, Run* run) {
    const dshow::test::DecodeReport report = dshow::test::Decode(path);
    run->frames = report.video.buffers;
    run->last = report.video.endSeconds;
    run->audio = report.audio.endSeconds;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double EnvOr(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && std::atof(v) > 0 ? std::atof(v) : fallback;
}

}  // namespace

constexpr char kUsage[] =
    "Usage: dshow_recording_bench [--short S] [--long S] [--rounds N] [--codec mjpeg|none]\n"
    "Kamview's recording path (kamview-capture, 640x480 YUY2 at 30 frames a second\n"
    "with sound into AVI) against a bare GStreamer pipeline writing the same file,\n"
    "each in its own process, at two lengths (default 5 s and 30 s, 3 rounds;\n"
    "VELMO_BENCH_SHORT, VELMO_BENCH_LONG, VELMO_BENCH_ROUNDS too). The files are\n"
    "written under TMPDIR and removed.\n"
    "\n";

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::string usage = std::string(kUsage) + bench::kInfoOptions;
    if (bench::AnswerInfoRequest(argc, argv, usage.c_str(), &exitCode))
        return exitCode;
    velmo::testsupport::UseSuiteGstPlugins();
    if (argc == 5 && std::string(argv[1]) == "--bare")
        return RunBare(argv[2], std::atof(argv[3]), argv[4]);

    // The compressors compared: the shipped settings' and none.
    struct Codec {
        const char* name;     // as kamview-capture lists it
        const char* element;  // the same encoder with the same settings
    };
    std::vector<Codec> codecs = {{"MJPEG Compressor", "jpegenc quality=85"},
                                 {"No Compress AVI", ""}};

    double shortSeconds = EnvOr("VELMO_BENCH_SHORT", 5);
    double longSeconds = EnvOr("VELMO_BENCH_LONG", 30);
    int rounds = static_cast<int>(EnvOr("VELMO_BENCH_ROUNDS", 3));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--codec") {
            const std::string c = argv[i + 1];
            std::erase_if(codecs, [&](const Codec& k) {
                return (c == "mjpeg") != (std::string(k.element) == "jpegenc quality=85");
            });
            continue;
        }
        const double v = std::atof(argv[i + 1]);
        if (v <= 0)
            continue;
        if (a == "--short")
            shortSeconds = v;
        else if (a == "--long")
            longSeconds = v;
        else if (a == "--rounds")
            rounds = static_cast<int>(v);
    }
    if (longSeconds <= shortSeconds)
        longSeconds = shortSeconds + 10;
    gst_init(nullptr, nullptr);

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path bin = self.parent_path().parent_path() / "bin";
    const std::string capture = (bin / "kamview-capture").string();
    const std::string reg = (bin / "reg").string();
    if (!fs::exists(capture) || !fs::exists(reg)) {
        std::fprintf(stderr, "kamview-capture and reg are needed in %s\n", bin.c_str());
        return 1;
    }
    const bench::ScratchFolder folder("velmo-dshow-bench");
    const fs::path& dir = folder.Path();
    fs::create_directories(dir / "reg");
    fs::create_directories(dir / "tmp");
    const std::vector<std::string> env = {"VELMO_REGISTRY_DIR=" + (dir / "reg").string(),
                                          "TMPDIR=" + (dir / "tmp").string(),
                                          "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                          "VELMO_SIMCAM=3f1c:c5a1", "QT_QPA_PLATFORM=offscreen"};
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    // The shipped default settings, with the simulated microphone chosen.
    Run scratch;
    if (!Spawn({reg, "import", VELMO_SOURCE_DIR "/data/registry/VelmoWebcam.reg"}, env, &scratch))
        return 1;
    {
        setenv("VELMO_SIMCAM", "3f1c:c5a1", 1);
        int index = 0, found = -1;
        for (auto& dev : devices::EnumerateAudioInputDevices()) {
            if (dev->FriendlyName() == devices::kSimMicrophoneName)
                found = index;
            ++index;
        }
        if (found < 0 ||
            !Spawn({reg, "add", "HKCU\\Software\\VelmoWebcam\\SettingValue", "/v", "AudioIndex",
                    "/t", "REG_DWORD", "/d", std::to_string(found), "/f"},
                   env, &scratch)) {
            std::fprintf(stderr, "the simulated microphone could not be chosen\n");
            return 1;
        }
    }

    auto ours = [&](const Codec& codec, double seconds, Run* run) {
        const std::string file = (dir / "ours.avi").string();
        fs::remove(file);
        run->ok = Spawn({capture, "--size", "640x480", "--fps", "30", "video", file, "--seconds",
                         std::to_string(seconds), "--compressor", codec.name, "--audio"},
                        env, run);
        if (run->ok)
            Decode(file, run);
        // Gone at once, its pages unwritten: a file left dirty in the page
        // cache would be written back while the next program runs (an
        // uncompressed one is hundreds of megabytes), which burdened only the
        // program after the bare pipeline, since ours syncs its file.
        fs::remove(file);
    };
    auto bare = [&](const Codec& codec, double seconds, Run* run) {
        const std::string file = (dir / "bare.avi").string();
        fs::remove(file);
        run->ok = Spawn({self.string(), "--bare", file, std::to_string(seconds), codec.element},
                        env, run);
        if (run->ok)
            Decode(file, run);
        fs::remove(file);
    };

    std::printf(
        "640x480 YUY2 at %d fps with sound into AVI; runs of %.0f s and %.0f s, %d rounds\n", kFps,
        shortSeconds, longSeconds, rounds);
    bool allOk = true;
    for (const Codec& codec : codecs) {
        std::vector<double> perFrameRatio, startOurs, startBare, peakRatio, wholeRatio;
        std::vector<double> perFrameOurs, perFrameBare, peakOurs, peakBare;
        std::vector<double> anonOurs, anonBare, anonRatio, pssOurs, pssBare, pssRatio;
        std::vector<double> writesOurs, writesBare;
        std::printf("%s (bare pipeline: %s)\n", codec.name,
                    *codec.element ? codec.element : "no encoder");
        for (int i = 0; i < rounds && allOk; ++i) {
            Run bs, os, bl, ol;
            bare(codec, shortSeconds, &bs);
            ours(codec, shortSeconds, &os);
            bare(codec, longSeconds, &bl);
            ours(codec, longSeconds, &ol);
            for (const auto* r : {&bs, &os, &bl, &ol})
                allOk = allOk && r->ok && r->frames > 0;
            if (!allOk)
                break;
            const double bareFrame = (bl.cpu - bs.cpu) / static_cast<double>(bl.frames - bs.frames);
            const double oursFrame = (ol.cpu - os.cpu) / static_cast<double>(ol.frames - os.frames);
            perFrameBare.push_back(bareFrame * 1e3);
            perFrameOurs.push_back(oursFrame * 1e3);
            perFrameRatio.push_back(bareFrame > 0 ? oursFrame / bareFrame : 0);
            startBare.push_back(bs.cpu - bareFrame * static_cast<double>(bs.frames));
            startOurs.push_back(os.cpu - oursFrame * static_cast<double>(os.frames));
            peakBare.push_back(static_cast<double>(bl.peakKb) / 1024);
            peakOurs.push_back(static_cast<double>(ol.peakKb) / 1024);
            peakRatio.push_back(bl.peakKb > 0 ? static_cast<double>(ol.peakKb) / bl.peakKb : 0);
            wholeRatio.push_back(bl.cpu > 0 ? ol.cpu / bl.cpu : 0);
            // Writes a second of recording, from the difference of the two
            // lengths (start-up writes settings and headers once).
            writesBare.push_back(static_cast<double>(bl.writes - bs.writes) /
                                 (longSeconds - shortSeconds));
            writesOurs.push_back(static_cast<double>(ol.writes - os.writes) /
                                 (longSeconds - shortSeconds));
            anonBare.push_back(static_cast<double>(bl.peakAnonKb) / 1024);
            anonOurs.push_back(static_cast<double>(ol.peakAnonKb) / 1024);
            anonRatio.push_back(
                bl.peakAnonKb > 0 ? static_cast<double>(ol.peakAnonKb) / bl.peakAnonKb : 0);
            pssBare.push_back(static_cast<double>(bl.peakPssKb) / 1024);
            pssOurs.push_back(static_cast<double>(ol.peakPssKb) / 1024);
            pssRatio.push_back(bl.peakPssKb > 0 ? static_cast<double>(ol.peakPssKb) / bl.peakPssKb
                                                : 0);
            std::printf(
                "round %d: long run bare cpu %.3f s, %ld frames (picture to %.2f s, sound to "
                "%.2f s), peak %.1f MiB (private %.1f, proportional %.1f); ours cpu %.3f s, %ld "
                "frames (picture to %.2f s, sound to %.2f s), peak %.1f MiB (private %.1f, "
                "proportional %.1f)\n",
                i + 1, bl.cpu, bl.frames, bl.last, bl.audio, bl.peakKb / 1024.0,
                bl.peakAnonKb / 1024.0, bl.peakPssKb / 1024.0, ol.cpu, ol.frames, ol.last, ol.audio,
                ol.peakKb / 1024.0, ol.peakAnonKb / 1024.0, ol.peakPssKb / 1024.0);
            std::printf(
                "         short run bare cpu %.3f s, %ld frames; ours cpu %.3f s, %ld frames\n",
                bs.cpu, bs.frames, os.cpu, os.frames);
        }
        if (!allOk)
            break;
        std::printf("medians of %d rounds:\n", rounds);
        std::printf("  cpu per frame: ours %.3f ms, bare %.3f ms, ratio %.3f (goal <= 1.0)\n",
                    Median(perFrameOurs), Median(perFrameBare), Median(perFrameRatio));
        std::printf(
            "  write system calls a second of recording (whole process): ours %.1f, bare %.1f\n"
            "  (the bare filesink buffers 64 KiB and so loses up to that on a kill; ours\n"
            "  writes each finished chunk at once)\n",
            Median(writesOurs), Median(writesBare));
        std::printf("  start-up cpu (beyond the frames): ours %.3f s, bare %.3f s\n",
                    Median(startOurs), Median(startBare));
        std::printf("  whole-process cpu of the %.0f s run: ratio %.3f\n", longSeconds,
                    Median(wholeRatio));
        std::printf(
            "  peak resident memory: ours %.1f MiB, bare %.1f MiB, ratio %.3f (goal <= 1.5)\n",
            Median(peakOurs), Median(peakBare), Median(peakRatio));
        std::printf(
            "  of which private: ours %.1f MiB, bare %.1f MiB, ratio %.3f (the rest is the\n"
            "  programs' mapped libraries: Qt, fonts and the component's own for ours)\n",
            Median(anonOurs), Median(anonBare), Median(anonRatio));
        std::printf(
            "  proportional (each shared page split among the processes mapping it): ours\n"
            "  %.1f MiB, bare %.1f MiB, ratio %.3f\n",
            Median(pssOurs), Median(pssBare), Median(pssRatio));
    }
    if (!allOk) {
        std::fprintf(stderr, "a run failed or wrote no frames\n");
        return 1;
    }
    return 0;
}
