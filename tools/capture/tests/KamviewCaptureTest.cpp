// kamview-capture end to end: the program run as a script runs it, on a
// settings tree imported from the shipped default tree, with a simulated
// camera and microphone; every file it writes is read back independently.
#include "CaptureTestSupport.h"
#include "WriteTargets.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <testsupport/ProcessResult.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

namespace velmo::capture::test {
namespace {

using Result = testsupport::ProcessResult;

class KamviewCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        const char* build = std::getenv("VELMO_BUILD_DIR");
        const char* source = std::getenv("VELMO_SOURCE_DIR");
        ASSERT_TRUE(build && source);
        build_ = build;
        source_ = source;
        std::filesystem::create_directory(dir_.File("reg"));
        std::filesystem::create_directory(dir_.File("tmp"));
        // The simulated camera's control socket, private to this test.
        std::filesystem::create_directory(dir_.File("run"));
        std::filesystem::permissions(dir_.File("run"), std::filesystem::perms::owner_all);
    }

    QProcessEnvironment Environment(const std::string& simcam = "3f1c:c5a1") const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(dir_.File("reg")));
        env.insert("TMPDIR", QString::fromStdString(dir_.File("tmp")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("run")));
        env.insert("VELMO_SIMCAM", QString::fromStdString(simcam));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    Result RunProgram(const std::string& program, const QStringList& args,
                      const std::string& simcam = "3f1c:c5a1",
                      const std::string& shellPrefix = "") {
        QProcess p;
        p.setProcessEnvironment(Environment(simcam));
        if (!workDir_.empty())
            p.setWorkingDirectory(QString::fromStdString(workDir_));
        if (shellPrefix.empty()) {
            p.start(QString::fromStdString(program), args);
        } else {
            // A shell only to set a resource limit for the program.
            QStringList shellArgs{"-c", QString::fromStdString(shellPrefix) + " exec \"$0\" \"$@\"",
                                  QString::fromStdString(program)};
            p.start("/bin/sh", shellArgs + args);
        }
        return Finish(p);
    }
    static Result Finish(QProcess& p) { return testsupport::FinishProcess(p); }
    // kamview-capture started in the background.
    std::unique_ptr<QProcess> Start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->start(QString::fromStdString(build_ + "/bin/kamview-capture"), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Waits until a temporary recording holds data: the streams were
    // released and the first samples written.
    bool WaitForTheRecording(int limitMs) {
        return PumpUntil(
            [&] {
                std::error_code ec;
                for (const auto& e :
                     std::filesystem::recursive_directory_iterator(dir_.File("tmp"), ec)) {
                    const std::string name = e.path().filename().string();
                    if ((name.rfind("videotmp", 0) == 0 || name.rfind("audiotmp", 0) == 0) &&
                        e.is_regular_file(ec) && e.file_size(ec) > 0)
                        return true;
                }
                return false;
            },
            limitMs);
    }
    Result Capture(const QStringList& args, const std::string& simcam = "3f1c:c5a1",
                   const std::string& shellPrefix = "") {
        return RunProgram(build_ + "/bin/kamview-capture", args, simcam, shellPrefix);
    }
    Result Reg(const QStringList& args) { return RunProgram(build_ + "/bin/reg", args); }

    // The installed default tree, the current user's copy made by the first
    // run, and the simulated microphone chosen in the settings.
    void Install() {
        ASSERT_EQ(
            Reg({"import", QString::fromStdString(source_ + "/data/registry/VelmoWebcam.reg")})
                .code,
            0);
        Result list = Capture({"list-audio"});
        ASSERT_EQ(list.code, 0) << list.err;
        std::vector<std::string> names;
        std::size_t start = 0, end;
        while ((end = list.out.find('\n', start)) != std::string::npos) {
            names.push_back(list.out.substr(start, end - start));
            start = end + 1;
        }
        auto it = std::find(names.begin(), names.end(), devices::kSimMicrophoneName);
        ASSERT_NE(it, names.end()) << list.out;
        ASSERT_EQ(Reg({"add", "HKCU\\Software\\VelmoWebcam\\SettingValue", "/v", "AudioIndex", "/t",
                       "REG_DWORD", "/d", QString::number(it - names.begin()), "/f"})
                      .code,
                  0);
    }
    bool Listed(const char* command, const std::string& name) {
        Result r = Capture({command});
        return r.out.find(name + "\n") != std::string::npos;
    }
    std::string Out(const std::string& name) const { return dir_.File(name); }
    // No temporary recording is left behind (Qt keeps its runtime folder there).
    bool TempFolderEmpty() const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("tmp"))) {
            std::string name = e.path().filename().string();
            if (name.rfind("videotmp", 0) == 0 || name.rfind("audiotmp", 0) == 0)
                return false;
        }
        return true;
    }

    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir_;
    std::string build_, source_;
    std::string workDir_;  // the programs' current folder ("" for the test's)
};

TEST_F(KamviewCapture, FirstRunCopiesTheDefaultTree) {
    ASSERT_NO_FATAL_FAILURE(Install());
    Result r = Reg({"query", "HKCU\\Software\\VelmoWebcam", "/v", "VRType"});
    EXPECT_EQ(r.code, 0) << r.err;
    Result devices = Capture({"list-devices"});
    EXPECT_EQ(devices.code, 0);
    EXPECT_NE(devices.out.find("(3f1c,c5a1)"), std::string::npos) << devices.out;
    Result compressors = Capture({"list-compressors"});
    EXPECT_EQ(compressors.out.rfind("No Compress AVI\n", 0), 0u) << compressors.out;
    Result audio = Capture({"list-audio-compressors"});
    EXPECT_EQ(audio.out.rfind("No Compress WAV\n", 0), 0u) << audio.out;
}

TEST_F(KamviewCapture, WithoutAnyTreeItSaysThatTheProgramMustBeInstalled) {
    Result r = Capture({"photo", QString::fromStdString(Out("p.jpg"))});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("must be installed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("p.jpg")));
}

TEST_F(KamviewCapture, PhotosAreWrittenAtTheAskedSize) {
    ASSERT_NO_FATAL_FAILURE(Install());
    Result jpg = Capture({"--size", "320x240", "photo", QString::fromStdString(Out("p.jpg"))});
    ASSERT_EQ(jpg.code, 0) << jpg.err;
    QImage a(QString::fromStdString(Out("p.jpg")), "JPEG");
    EXPECT_EQ(a.size(), QSize(320, 240));
    Result bmp = Capture({"--size", "160x120", "--fps", "15", "photo",
                          QString::fromStdString(Out("p.bmp")), "--date-stamp"});
    ASSERT_EQ(bmp.code, 0) << bmp.err;
    QImage b(QString::fromStdString(Out("p.bmp")), "BMP");
    ASSERT_EQ(b.size(), QSize(160, 120));
    EXPECT_EQ(b.depth(), 32);  // Qt's reading of a 24-bit file
    int red = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 80; ++x) {
            QRgb c = b.pixel(x, y);
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        }
    EXPECT_GT(red, 10);
}

// One row per recording path: a 3-second recording, read back by the
// discoverer (streams, size) and by a decoder (every frame and sample).
struct RecordCase {
    std::string label;
    std::string file;
    QStringList args;         // FILE stands for the file's path
    std::string needs;        // a name the list command must print ("" for none)
    const char* listCommand;  // list-compressors or list-audio-compressors
    int width, height;        // 0: sound alone
    int fps;                  // the camera's rate at that size
    bool sound;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

constexpr double kRecordSeconds = 3.0;

std::vector<RecordCase> RecordCases() {
    std::vector<RecordCase> rows;
    const QString seconds = QString::number(kRecordSeconds);
    // AVI, uncompressed and through every compressor offered, with and
    // without sound.
    const std::pair<const char*, const char*> videoCompressors[] = {
        {"Uncompressed", "No Compress AVI"},   {"Mjpeg", "MJPEG Compressor"},
        {"Mpeg4", "MPEG-4 Video Codec"},       {"H264", "H.264 Video Codec"},
        {"Wmv8", "Windows Media Video 8"},     {"Wmv7", "Windows Media Video 7"},
        {"Huffyuv", "Huffyuv Lossless Codec"},
    };
    for (const auto& [label, name] : videoCompressors)
        for (bool sound : {true, false})
            rows.push_back({std::string("Avi") + label + (sound ? "WithSound" : "Silent"),
                            "v.avi",
                            {"--size", "320x240", "video", "FILE", "--seconds", seconds,
                             "--compressor", name, sound ? "--audio" : "--no-audio"},
                            name,
                            "list-compressors",
                            320,
                            240,
                            30,
                            sound});
    // Windows Media through each standard profile (one per size, at the
    // size's first rate), with and without sound.
    const std::tuple<const char*, int, int, int> sizes[] = {
        {"160x120", 160, 120, 30},  {"176x144", 176, 144, 30},    {"320x240", 320, 240, 30},
        {"352x288", 352, 288, 30},  {"640x480", 640, 480, 30},    {"800x600", 800, 600, 20},
        {"1280x960", 1280, 960, 8}, {"1600x1200", 1600, 1200, 5},
    };
    for (const auto& [size, w, h, fps] : sizes)
        for (bool sound : {true, false})
            rows.push_back({std::string("Wmv") + size + (sound ? "WithSound" : "Silent"),
                            "v.wmv",
                            {"--size", size, "video", "FILE", "--seconds", seconds,
                             sound ? "--audio" : "--no-audio"},
                            "",
                            "",
                            w,
                            h,
                            fps,
                            sound});
    rows.push_back(
        {"WmvNamed",
         "n.wmv",
         {"--size", "320x240", "video", "FILE", "--seconds", seconds, "--compressor", "WMV"},
         "",
         "",
         320,
         240,
         30,
         true});  // the stored CapAudio
    // Sound alone: WAV, WMA, and the audio-only AVI uncompressed and through
    // every audio compressor offered.
    rows.push_back(
        {"Wav", "a.wav", {"audio", "FILE", "--seconds", seconds}, "", "", 0, 0, 0, true});
    rows.push_back(
        {"Wma", "a.wma", {"audio", "FILE", "--seconds", seconds}, "", "", 0, 0, 0, true});
    rows.push_back({"WmaNamed",
                    "n.wma",
                    {"audio", "FILE", "--seconds", seconds, "--compressor", "WMA"},
                    "",
                    "",
                    0,
                    0,
                    0,
                    true});
    const std::pair<const char*, const char*> audioCompressors[] = {
        {"Uncompressed", "No Compress WAV"},
        {"Mp3", "MPEG Layer-3"},
        {"ALaw", "CCITT A-Law"},
        {"ULaw", "CCITT u-Law"},
        {"Wma2", "Windows Media Audio V2"},
    };
    for (const auto& [label, name] : audioCompressors)
        rows.push_back({std::string("AudioAvi") + label,
                        "a.avi",
                        {"audio", "FILE", "--seconds", seconds, "--compressor", name},
                        name,
                        "list-audio-compressors",
                        0,
                        0,
                        0,
                        true});
    return rows;
}

class KamviewRecording : public KamviewCapture, public ::testing::WithParamInterface<RecordCase> {
  protected:
    // The settings installed; a case whose compressor is missing is skipped.
    void SetUp() override {
        KamviewCapture::SetUp();
        const RecordCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(Install());
        if (!c.needs.empty() && !Listed(c.listCommand, c.needs))
            GTEST_SKIP() << c.needs << " is not installed";
    }
    // The case's command line, FILE in place.
    QStringList Args() const {
        QStringList args = GetParam().args;
        args.replaceInStrings("FILE", QString::fromStdString(Out(GetParam().file)));
        return args;
    }
};

TEST_P(KamviewRecording, EverySecondHoldsItsFrames) {
    const RecordCase& c = GetParam();
    Result r = Capture(Args());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("Saved " + Out(c.file) + "\n"), std::string::npos) << r.out;
    FileReport report = Discover(Out(c.file));
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.videoStreams, c.width ? 1 : 0);
    EXPECT_EQ(report.audioStreams, c.sound ? 1 : 0);
    if (c.width) {
        EXPECT_EQ(report.width, c.width);
        EXPECT_EQ(report.height, c.height);
    }
    EXPECT_TRUE(TempFolderEmpty());

    DecodeReport d = Decode(Out(c.file));
    ASSERT_TRUE(d.ok) << d.error;
    if (c.width) {
        // Every frame of every second, stamped from 0 to the length, at the
        // camera's rate (within 3 %, or one frame at the low rates).
        const double frames = kRecordSeconds * c.fps;
        EXPECT_NEAR(d.video.buffers, frames, std::max(0.03 * frames, 1.0));
        EXPECT_LT(d.video.firstSeconds, 1.5 / c.fps);
        // (A microsecond more, so that exactly one frame is within, whatever
        // the rounding of the sum.)
        EXPECT_NEAR(d.video.endSeconds, kRecordSeconds,
                    std::max(0.03 * kRecordSeconds, 1.0 / c.fps) + 1e-6);
        ASSERT_GT(d.video.rateDen, 0);
        EXPECT_NEAR(static_cast<double>(d.video.rateNum) / d.video.rateDen, c.fps, 0.01);
    } else {
        EXPECT_EQ(d.video.buffers, 0);
    }
    if (c.sound) {
        EXPECT_LT(d.audio.firstSeconds, 0.05);
        EXPECT_NEAR(d.audio.endSeconds, kRecordSeconds, 0.03 * kRecordSeconds);
    } else {
        EXPECT_EQ(d.audio.buffers, 0);
    }
    if (c.width && c.sound) {
        EXPECT_NEAR(d.video.endSeconds, d.audio.endSeconds, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KamviewRecording, ::testing::ValuesIn(RecordCases()),
                         [](const auto& info) { return info.param.label; });

// Sends a signal to a started program that still runs; never to pid 0,
// which would be this test's whole process group.
void SignalProgram(const QProcess& p, int signal) {
    const qint64 pid = p.processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), signal);
}

// A recording killed outright (SIGKILL, no chance to finish its file) 3 s
// into its capture: the file it leaves in the private folder holds all but
// at most the last second of picture and sound, and `recover` finishes it
// into a playable file in the named folder. One row per format: AVI through
// every video compressor, Windows Media at two sizes, WAV, WMA and the
// audio-only AVI through every audio compressor.
std::vector<RecordCase> KillCases() {
    std::vector<RecordCase> rows;
    for (RecordCase c : RecordCases()) {
        const bool wmvSize = c.label == "Wmv320x240WithSound" || c.label == "Wmv640x480WithSound";
        const bool avi = c.label.rfind("Avi", 0) == 0 && c.sound;
        const bool sound = c.width == 0 && c.label.find("Named") == std::string::npos;
        if (!wmvSize && !avi && !sound)
            continue;
        for (QString& a : c.args)
            if (a == QString::number(kRecordSeconds))
                a = "60";
        rows.push_back(c);
    }
    return rows;
}

class KamviewKill : public KamviewRecording {
  protected:
    // The interrupted recording in the private folder (one expected).
    std::vector<std::string> TempRecordings() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("tmp"))) {
            const std::string name = e.path().filename().string();
            if (name.rfind("videotmp", 0) == 0 || name.rfind("audiotmp", 0) == 0)
                found.push_back(e.path().string());
        }
        return found;
    }
};

TEST_P(KamviewKill, AKilledRecordingKeepsAllButTheLastSecondAndIsRecovered) {
    const RecordCase& c = GetParam();
    auto p = Start(Args());
    ASSERT_TRUE(WaitForTheRecording(20000));
    const auto started = std::chrono::steady_clock::now();
    Pump(3000);
    ASSERT_EQ(p->state(), QProcess::Running);
    SignalProgram(*p, SIGKILL);
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    p->waitForFinished(testsupport::ScaledMs(10000));
    std::vector<std::string> left = TempRecordings();
    ASSERT_EQ(left.size(), 1u);
    // What a player makes of the killed file as it lies.
    DecodeReport killed = Decode(left[0]);

    const std::string out = Out("recovered");
    std::filesystem::create_directory(out);
    Result r = Capture({"recover", QString::fromStdString(out)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(out))
        made.push_back(e.path().string());
    ASSERT_EQ(made.size(), 1u) << r.out;
    EXPECT_EQ(r.out, made[0] + "\n");
    EXPECT_EQ(std::filesystem::path(made[0]).extension(),
              std::filesystem::path(c.file).extension());
    EXPECT_TRUE(TempRecordings().empty());
    EXPECT_EQ(std::filesystem::status(made[0]).permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);

    FileReport report = Discover(made[0]);
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_GT(report.seconds, 0) << "no length in the finished header";
    DecodeReport d = Decode(made[0]);
    ASSERT_TRUE(d.ok) << d.error;
    // All but the last second, however slow this machine ran the recording.
    const double kept = ran - 1.0 * testsupport::TimeScale();
    std::printf(
        "[ kill ] %-28s ran %.2f s; as killed: %d frames to %.2f s, sound to %.2f s; "
        "recovered: %d frames to %.2f s, sound to %.2f s, header %.2f s\n",
        c.label.c_str(), ran, killed.video.buffers, killed.video.endSeconds,
        killed.audio.endSeconds, d.video.buffers, d.video.endSeconds, d.audio.endSeconds,
        report.seconds);
    if (c.width) {
        EXPECT_GE(d.video.endSeconds, kept);
        EXPECT_GE(d.video.buffers, kept * c.fps);
    }
    EXPECT_GE(d.audio.endSeconds, kept);
    EXPECT_GE(d.audio.sampleSeconds, kept);
    // Finishing the file loses nothing a player could already read from it
    // (but a packet cut short by the kill).
    EXPECT_GE(d.video.buffers + 2, killed.video.buffers);
    EXPECT_GE(d.audio.endSeconds + 0.1, killed.audio.endSeconds);
}

INSTANTIATE_TEST_SUITE_P(Formats, KamviewKill, ::testing::ValuesIn(KillCases()),
                         [](const auto& info) { return info.param.label; });

// Nothing to recover is no error; a recording that a running program holds
// is never taken, and is saved by that program as usual.
TEST_F(KamviewCapture, RecoveryLeavesRunningRecordingsAlone) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const std::string out = Out("recovered");
    std::filesystem::create_directory(out);
    Result none = Capture({"recover", QString::fromStdString(out)});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(out));

    auto p = Start(
        {"--size", "160x120", "video", QString::fromStdString(Out("held.avi")), "--seconds", "60"});
    ASSERT_TRUE(WaitForTheRecording(20000));
    Result r = Capture({"recover", QString::fromStdString(out)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(out));
    SignalProgram(*p, SIGINT);
    Result done = Finish(*p);
    EXPECT_EQ(done.code, 0) << done.err;
    DecodeReport d = Decode(Out("held.avi"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.video.buffers, 0);

    // A missing folder is told, and nothing is moved.
    Result missing = Capture({"recover", QString::fromStdString(Out("nowhere"))});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("Folder does not exist"), std::string::npos) << missing.err;
}

// A save across file systems (the private folder on a tmpfs, the target on
// disk) killed once the copy is complete beside the target: the recording
// lives on only under the hidden staging name, and recovery brings it back.
TEST_F(KamviewCapture, AKilledSaveAcrossFileSystemsIsRecovered) {
    ASSERT_NO_FATAL_FAILURE(Install());
    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.Path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable tmpfs apart from the test's folder";
    // A recording made normally, then left as a killed cross-device save
    // leaves it: copied beside the target under the staging name, the
    // private copy gone.
    Result r = Capture(
        {"--size", "160x120", "video", QString::fromStdString(Out("full.avi")), "--seconds", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string saves = Out("saves");
    std::filesystem::create_directory(saves);
    const std::string staged = saves + "/.o.avi.k3x9q2.tmp";
    std::filesystem::copy_file(Out("full.avi"), staged);
    Result rec = Capture({"recover", QString::fromStdString(saves)});
    ASSERT_EQ(rec.code, 0) << rec.err;
    EXPECT_FALSE(std::filesystem::exists(staged));
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(saves))
        made.push_back(e.path().filename().string());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("recovered-", 0), 0u) << made[0];
    DecodeReport before = Decode(Out("full.avi"));
    DecodeReport after = Decode(saves + "/" + made[0]);
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.video.buffers, before.video.buffers);
    EXPECT_NEAR(after.audio.endSeconds, before.audio.endSeconds, 0.05);

    // The real thing: a long recording saved from a tmpfs, killed as its
    // staging file appears. Whenever the kill lands, the recording is in
    // exactly one place once recovery has run: at its name, or recovered.
    std::string shmDir = "/dev/shm/velmo-recover-XXXXXX";
    ASSERT_NE(::mkdtemp(shmDir.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } removeShm{shmDir};
    QProcessEnvironment env = Environment();
    env.insert("TMPDIR", QString::fromStdString(shmDir));
    QProcess p;
    p.setProcessEnvironment(env);
    const std::string target = saves + "/o.avi";
    p.start(QString::fromStdString(build_ + "/bin/kamview-capture"),
            {"--size", "640x480", "video", QString::fromStdString(target), "--seconds", "4",
             "--compressor", "No Compress AVI"});
    ASSERT_TRUE(p.waitForStarted());
    const bool appeared = PumpUntil(
        [&] {
            for (const auto& e : std::filesystem::directory_iterator(saves)) {
                const std::string name = e.path().filename().string();
                if (name.rfind(".o.avi.", 0) == 0)
                    return true;
            }
            return p.state() != QProcess::Running;
        },
        60000);
    ASSERT_TRUE(appeared);
    SignalProgram(p, SIGKILL);
    p.waitForFinished(testsupport::ScaledMs(10000));
    QProcess again;
    env.insert("TMPDIR", QString::fromStdString(shmDir));
    again.setProcessEnvironment(env);
    again.start(QString::fromStdString(build_ + "/bin/kamview-capture"),
                {"recover", QString::fromStdString(saves)});
    Result second = Finish(again);
    ASSERT_EQ(second.code, 0) << second.err;
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(saves)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".o.avi.", 0) == 0 || name.find(".moving-") != std::string::npos)
            ADD_FAILURE() << name << " stayed hidden";
        if (name == "o.avi" || (name.rfind("recovered-", 0) == 0 && name != made[0])) {
            ++copies;
            DecodeReport d = Decode(e.path().string());
            EXPECT_TRUE(d.ok) << name << ": " << d.error;
            EXPECT_GT(d.video.buffers, 60) << name;
        }
    }
    // Anything still in the private folder is a copy too (recovery would
    // have taken it).
    for (const auto& e : std::filesystem::directory_iterator(shmDir))
        if (e.is_directory() && e.path().filename().string().rfind("velmo-recordings-", 0) == 0)
            copies += static_cast<int>(std::distance(std::filesystem::directory_iterator(e.path()),
                                                     std::filesystem::directory_iterator()));
    EXPECT_EQ(copies, 1);
}

// Every name the compressor lists print (the Windows Media ones too, which
// the lists show when the settings ask for them) has its row above.
TEST_F(KamviewCapture, EveryListedCompressorHasARecordingPath) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\VelmoWebcam", "/v", "COMPRESSORMODE", "/t", "REG_DWORD",
                   "/d", "2", "/f"})
                  .code,
              0);
    std::set<std::string> covered;
    for (const RecordCase& c : RecordCases()) {
        const int named = c.args.indexOf("--compressor");
        if (named >= 0)
            covered.insert(c.args[named + 1].toStdString());
    }
    for (const char* command : {"list-compressors", "list-audio-compressors"}) {
        Result r = Capture({command});
        ASSERT_EQ(r.code, 0) << r.err;
        std::size_t start = 0, end;
        while ((end = r.out.find('\n', start)) != std::string::npos) {
            const std::string name = r.out.substr(start, end - start);
            EXPECT_TRUE(covered.count(name)) << name << " (" << command << ")";
            start = end + 1;
        }
    }
}

TEST_F(KamviewCapture, RecordingsAdvanceTheStoredCounter) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_EQ(Capture({"--size", "160x120", "video", QString::fromStdString(Out("1.avi")),
                       "--seconds", "0.5"})
                  .code,
              0);
    Result r = Reg({"query", "HKCU\\Software\\VelmoWebcam", "/v", "VidFileID"});
    EXPECT_NE(r.out.find("0x1"), std::string::npos) << r.out;
}

// What a photo or a recording does to each kind of thing already at its
// name: a regular file is replaced; a link, FIFO, device node or folder is
// refused and left as it was (the recording stays in the temporary folder),
// and a missing folder is an error.
TEST_F(KamviewCapture, EveryKindOfTargetIsReplacedOnlyWhenARegularFile) {
    using os::test::WriteTarget;
    ASSERT_NO_FATAL_FAILURE(Install());
    const WriteTarget kinds[] = {WriteTarget::kRegular, WriteTarget::kSymlink,
                                 WriteTarget::kFifo,    WriteTarget::kDevice,
                                 WriteTarget::kFolder,  WriteTarget::kNoFolder};
    struct Writer {
        const char* name;
        QStringList args;  // the target is appended
        const char* extension;
    };
    const Writer writers[] = {
        {"photo", {"--size", "160x120", "photo"}, ".jpg"},
        {"sound recording", {"--seconds", "0.3", "audio"}, ".wav"},
    };
    std::filesystem::create_directory(Out("victims"));
    const std::string victim = Out("victims/kept.txt");
    for (const Writer& writer : writers) {
        for (WriteTarget kind : kinds) {
            SCOPED_TRACE(std::string(writer.name) + " over a " + os::test::WriteTargetName(kind));
            const std::string target = Out((kind == WriteTarget::kNoFolder ? "missing/x" : "x") +
                                           std::string(writer.extension));
            std::filesystem::remove_all(target);
            std::ofstream(victim) << "kept";
            if (!os::test::MakeWriteTarget(kind, target, victim)) {
                ASSERT_EQ(kind, WriteTarget::kDevice) << "only a device node needs a privilege";
                continue;
            }
            QStringList args = writer.args;
            args << QString::fromStdString(target);
            const Result r = Capture(args);
            struct stat st {};
            if (kind == WriteTarget::kRegular) {
                EXPECT_EQ(r.code, 0) << r.err;
                ASSERT_EQ(lstat(target.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_GT(st.st_size, 3) << "the old content was replaced";
                continue;
            }
            EXPECT_NE(r.code, 0) << r.out;
            EXPECT_EQ(ReadText(victim), "kept");
            if (kind == WriteTarget::kNoFolder) {
                EXPECT_FALSE(std::filesystem::exists(Out("missing")));
                continue;
            }
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, os::test::WriteTargetType(kind));
            if (kind != WriteTarget::kFolder && std::string(writer.name) == "sound recording") {
                EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
            }
        }
        std::filesystem::remove_all(Out(std::string("x") + writer.extension));
    }
}

TEST_F(KamviewCapture, StoredSizeAndAShortCaptureFormatAreHonoured) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const QString root = "HKCU\\Software\\VelmoWebcam";
    ASSERT_EQ(
        Reg({"add", root + "\\SettingValue", "/v", "SizeIndex", "/t", "REG_DWORD", "/d", "1", "/f"})
            .code,
        0);
    Result r = Capture({"photo", QString::fromStdString(Out("stored.jpg"))});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(QImage(QString::fromStdString(Out("stored.jpg"))).size(), QSize(176, 144));
    // A stored format cut short and no stored size: what is there is used,
    // the missing size falls back to 640x480.
    ASSERT_EQ(Reg({"add", root, "/v", "Pin_Data", "/t", "REG_BINARY", "/d", "00112233", "/f"}).code,
              0);
    ASSERT_EQ(Reg({"delete", root + "\\SettingValue", "/v", "SizeIndex", "/f"}).code, 0);
    r = Capture({"photo", QString::fromStdString(Out("short.bmp"))});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(QImage(QString::fromStdString(Out("short.bmp"))).size(), QSize(640, 480));
}

// A recording ended by a signal (the session's end, a closed terminal) is
// finished and kept like one that ran its time.
class KamviewSignal : public KamviewCapture, public ::testing::WithParamInterface<int> {};

TEST_P(KamviewSignal, InterruptedRecordingIsFinishedAndKept) {
    ASSERT_NO_FATAL_FAILURE(Install());
    auto p = Start(
        {"--size", "160x120", "video", QString::fromStdString(Out("int.avi")), "--seconds", "60"});
    ASSERT_TRUE(WaitForTheRecording(20000));
    Pump(1000);
    ASSERT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), GetParam());
    Result r = Finish(*p);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the recording is kept"), std::string::npos) << r.err;
    FileReport report = Discover(Out("int.avi"));
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.videoStreams, 1);
    DecodeReport d = Decode(Out("int.avi"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.video.buffers, 15);
    EXPECT_TRUE(TempFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, KamviewSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM  ? "Term"
                                                : info.param == SIGHUP ? "Hangup"
                                                                       : "Interrupt");
                         });

// A stop before any frame reached the file: the command says that nothing
// was recorded, fails, and leaves no file anywhere.
TEST_F(KamviewCapture, AStopBeforeTheFirstFrameSaysNothingWasRecorded) {
    ASSERT_NO_FATAL_FAILURE(Install());
    // Interrupted in the three seconds before the streams are released.
    auto p = Start({"--size", "160x120", "video", QString::fromStdString(Out("early.avi")),
                    "--seconds", "10"});
    Pump(1500);
    ASSERT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), SIGINT);
    Result r = Finish(*p);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("nothing was recorded"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("early.avi")));
    EXPECT_TRUE(TempFolderEmpty());
    // A length too short to hold a frame.
    r = Capture({"--size", "160x120", "video", QString::fromStdString(Out("short.avi")),
                 "--seconds", "1e-300"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("nothing was recorded"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("short.avi")));
    EXPECT_TRUE(TempFolderEmpty());
}

// The camera pulled out during the recording (after 1 s or 5 s of it): the
// recording stops at once, the file holds picture and sound up to then, and
// the command says so with its own exit code.
class KamviewUnplug : public KamviewCapture, public ::testing::WithParamInterface<int> {};

TEST_P(KamviewUnplug, ARemovedCameraEndsTheRecordingAndKeepsTheFile) {
    ASSERT_NO_FATAL_FAILURE(Install());
    auto p = Start({"--size", "320x240", "video", QString::fromStdString(Out("gone.avi")),
                    "--seconds", "30", "--audio"});
    ASSERT_TRUE(WaitForTheRecording(20000));
    Pump(GetParam() * 1000);
    ASSERT_EQ(p->state(), QProcess::Running);
    Result unplug =
        RunProgram(build_ + "/bin/simcam", {"--pid", QString::number(p->processId()), "unplug"});
    ASSERT_EQ(unplug.code, 0) << unplug.err << unplug.out;
    Result r = Finish(*p);
    EXPECT_EQ(r.code, 5) << r.err << r.out;
    EXPECT_NE(r.out.find("The camera was removed. Recording stopped."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved " + Out("gone.avi")), std::string::npos) << r.out;
    DecodeReport d = Decode(Out("gone.avi"));
    ASSERT_TRUE(d.ok) << d.error;
    // What was recorded is whole: every frame up to the removal, and the
    // sound ends with the picture rather than running on.
    EXPECT_GT(d.video.endSeconds, GetParam() - 0.5);
    EXPECT_LT(d.video.endSeconds, 25.0);
    EXPECT_NEAR(d.video.buffers, d.video.endSeconds * 30,
                std::max(0.03 * d.video.endSeconds * 30, 1.0));
    EXPECT_NEAR(d.audio.endSeconds, d.video.endSeconds, 0.2);
    EXPECT_TRUE(TempFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(After, KamviewUnplug, ::testing::Values(1, 5),
                         [](const auto& info) { return std::to_string(info.param) + "s"; });

// A camera pulled out while a video starts (its temporary file made, in the
// seconds before the streams are released) is a removal, told as one: not a
// camera that another program holds, and nothing is left anywhere.
TEST_F(KamviewCapture, ARemovalWhileTheVideoStartsIsTheRemoval) {
    ASSERT_NO_FATAL_FAILURE(Install());
    auto p = Start({"--size", "320x240", "video", QString::fromStdString(Out("start.avi")),
                    "--seconds", "10", "--compressor", "No Compress AVI"});
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::error_code ec;
            for (const auto& e :
                 std::filesystem::recursive_directory_iterator(dir_.File("tmp"), ec))
                if (e.path().filename().string().rfind("videotmp", 0) == 0)
                    return true;
            return false;
        },
        20000));
    Result unplug =
        RunProgram(build_ + "/bin/simcam", {"--pid", QString::number(p->processId()), "unplug"});
    ASSERT_EQ(unplug.code, 0) << unplug.err << unplug.out;
    Result r = Finish(*p);
    EXPECT_EQ(r.code, 5) << r.err << r.out;
    EXPECT_NE(r.out.find("The camera was removed.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Locked by another application"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Out("start.avi"))) << r.out;
    EXPECT_TRUE(TempFolderEmpty());
}

// A recording that cannot be put at its name once it is done (the folder
// went, or something other than a regular file took the name meanwhile) is
// kept where it was made, private and whole, and the command says where
// with an exit code of its own, never that nothing was recorded.
TEST_F(KamviewCapture, ARecordingKeptElsewhereHasItsOwnExitCode) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::ofstream(Out("victim.txt")) << "kept";
    const struct {
        const char* what;
        std::function<void(const std::string& folder, const std::string& target)> spoil;
    } cases[] = {
        {"target folder removed",
         [](const std::string& folder, const std::string&) {
             std::filesystem::remove_all(folder);
         }},
        {"target folder renamed",
         [](const std::string& folder, const std::string&) {
             std::filesystem::rename(folder, folder + "-moved");
         }},
        {"link planted at the name",
         [&](const std::string&, const std::string& target) {
             ASSERT_EQ(symlink(Out("victim.txt").c_str(), target.c_str()), 0);
         }},
        {"FIFO planted at the name",
         [](const std::string&, const std::string& target) {
             ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Out("out" + std::to_string(++row));
        std::filesystem::create_directory(folder);
        const std::string target = folder + "/v.avi";
        // Three seconds: time enough to spoil the name after the first frames.
        auto p = Start({"--size", "160x120", "video", QString::fromStdString(target), "--seconds",
                        "3", "--no-audio"});
        ASSERT_TRUE(WaitForTheRecording(20000));
        ASSERT_NO_FATAL_FAILURE(c.spoil(folder, target));
        Result r = Finish(*p);
        EXPECT_EQ(r.code, 6) << r.err << r.out;
        EXPECT_EQ(r.err.find("nothing was recorded"), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(Out("victim.txt")), "kept");
        const std::string stays = "The recording stays in ";
        const std::size_t at = r.err.find(stays);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::size_t from = at + stays.size();
        const std::string kept = r.err.substr(from, r.err.find('\n', from) - from);
        struct stat st {};
        ASSERT_EQ(lstat(kept.c_str(), &st), 0) << kept;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << kept;
        DecodeReport d = Decode(kept);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_NEAR(d.video.buffers, 90, 3);
        std::filesystem::remove(kept);
    }
}

// Who owns what each writer of the command and of the reg tool leaves over
// another user's file, the writer's own and a new name: always the writer,
// with the bits of a new file (umask 022) unless the file was its own.
TEST_F(KamviewCapture, EveryWriterLeavesItsOwnFileWithTheRightBits) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be arranged by root";
    ASSERT_NO_FATAL_FAILURE(Install());
    const std::string shared = Out("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    auto photo = [&](const std::string& t) {
        return RunProgram(build_ + "/bin/kamview-capture",
                          {"--size", "160x120", "photo", QString::fromStdString(t)}, "3f1c:c5a1",
                          "umask 022;");
    };
    auto photoIntact = [](const std::string& t) {
        return QImage(QString::fromStdString(t)).width() == 160;
    };
    const struct {
        const char* what;
        const char* name;
        std::function<Result(const std::string&)> write;
        std::function<bool(const std::string&)> intact;  // the new content is there
    } writers[] = {
        {"JPEG photo", "p.jpg", photo, photoIntact},
        {"BMP photo", "p.bmp", photo, photoIntact},
        {"video", "v.avi",
         [&](const std::string& t) {
             return RunProgram(build_ + "/bin/kamview-capture",
                               {"--size", "160x120", "video", QString::fromStdString(t),
                                "--seconds", "0.5", "--no-audio"},
                               "3f1c:c5a1", "umask 022;");
         },
         [](const std::string& t) { return Decode(t).video.buffers > 5; }},
        {"reg export", "k.reg",
         [&](const std::string& t) {
             return RunProgram(build_ + "/bin/reg",
                               {"export", "HKCU\\Software\\VelmoWebcam", QString::fromStdString(t),
                                "/y"},
                               "3f1c:c5a1", "umask 022;");
         },
         [](const std::string& t) { return ReadText(t).size() > 1000; }},
    };
    const struct {
        const char* what;
        bool exists;
        uid_t owner;
        mode_t mode, expected;
    } owners[] = {
        {"nobody's 0666 file", true, 65534, 0666, 0644},
        {"the writer's own 0604 file", true, 0, 0604, 0604},
        {"a new name", false, 0, 0, 0644},
    };
    for (const auto& w : writers) {
        for (const auto& o : owners) {
            SCOPED_TRACE(std::string(w.what) + " over " + o.what);
            const std::string target = shared + "/" + w.name;
            std::filesystem::remove(target);
            if (o.exists) {
                std::ofstream(target) << "the other user's bytes";
                ASSERT_EQ(chown(target.c_str(), o.owner, o.owner), 0);
                ASSERT_EQ(chmod(target.c_str(), o.mode), 0);
            }
            Result r = w.write(target);
            ASSERT_EQ(r.code, 0) << r.err << r.out;
            struct stat st {};
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << "never given to another owner";
            EXPECT_EQ(st.st_mode & 07777, o.expected);
            EXPECT_TRUE(w.intact(target));
            EXPECT_EQ(std::filesystem::directory_iterator(shared)->path().filename(), w.name)
                << "nothing beside";
        }
        std::filesystem::remove(shared + "/" + w.name);
    }
}

// A damaged settings file of the current user is found at the start, moved
// aside with one line that names it, and the tree is set up again from the
// default user's as at a first start; a file that cannot be used is told
// once by its real cause, never as a program that is not installed.
TEST_F(KamviewCapture, DamagedOrUnusableSettingsFilesAreToldByTheirCause) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const std::string hive = dir_.File("reg") + "/HKCU.db";
    const std::string intact = Out("intact.db");
    std::filesystem::copy_file(hive, intact);
    const auto size = std::filesystem::file_size(intact);
    ASSERT_GT(size, 32768u);
    auto cut = [&](std::uintmax_t to) {
        return [&, to] {
            std::filesystem::resize_file(hive, to);
            return true;
        };
    };
    auto replaceBy = [&](std::function<int()> make) {
        return [&, make] {
            std::filesystem::remove(hive);
            return make() == 0;
        };
    };
    const struct {
        const char* what;
        std::function<bool()> spoil;
        const char* told;  // what follows "registry: the settings file <hive> "
        bool restored;     // else refused: the command fails and leaves it
    } cases[] = {
        {"cut to 30000 bytes", cut(30000), "is damaged; moved it aside as", true},
        {"cut inside the second page", cut(4096 + 100), "is damaged; moved it aside as", true},
        {"cut to half its length", cut(size / 2), "is damaged; moved it aside as", true},
        {"cut inside the first page", cut(1000), "is damaged; moved it aside as", true},
        {"garbage",
         [&] {
             std::ofstream(hive, std::ios::binary | std::ios::trunc)
                 << std::string(40000, 'g');
             return true;
         },
         "is damaged; moved it aside as", true},
        {"a folder", replaceBy([&] { return mkdir(hive.c_str(), 0700); }),
         "is not a regular file; it is left alone", false},
        {"a link", replaceBy([&] { return symlink(intact.c_str(), hive.c_str()); }),
         "is not a regular file; it is left alone", false},
        {"a FIFO", replaceBy([&] { return mkfifo(hive.c_str(), 0600); }),
         "is not a regular file; it is left alone", false},
        {"read-only and empty",
         replaceBy([&] {
             const int fd = open(hive.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0400);
             return fd < 0 ? -1 : close(fd);
         }),
         "is read-only", false},
        {"missing in a read-only folder",
         replaceBy([&] { return chmod(dir_.File("reg").c_str(), 0500); }),
         "cannot be created: permission denied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(hive);
        std::filesystem::copy_file(intact, hive);
        ASSERT_EQ(chmod(hive.c_str(), 0600), 0);
        ASSERT_TRUE(c.spoil());
        struct stat before {};
        lstat(hive.c_str(), &before);
        Result r = Capture({"--size", "160x120", "photo", QString::fromStdString(Out("p.jpg"))});
        chmod(dir_.File("reg").c_str(), 0700);
        std::vector<std::string> told;
        for (std::size_t start = 0, end; (end = r.err.find('\n', start)) != std::string::npos;
             start = end + 1)
            if (r.err.compare(start, 10, "registry: ") == 0)
                told.push_back(r.err.substr(start, end - start));
        ASSERT_EQ(told.size(), 1u) << r.err;
        EXPECT_EQ(told[0].rfind("registry: the settings file " + hive + " " + c.told, 0), 0u)
            << told[0];
        EXPECT_EQ(r.err.find("must be installed"), std::string::npos) << r.err;
        if (c.restored) {
            EXPECT_EQ(r.code, 0) << r.err;
            Result mine = Reg({"query", "HKCU\\Software\\VelmoWebcam", "/s"});
            Result defaults = Reg({"query", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "/s"});
            ASSERT_EQ(mine.code, 0) << mine.err;
            std::string expected = QString::fromStdString(defaults.out)
                                       .replace("HKEY_USERS\\.DEFAULT\\", "HKEY_CURRENT_USER\\")
                                       .toStdString();
            EXPECT_EQ(mine.out, expected);
            std::size_t aside = 0;
            for (const auto& e : std::filesystem::directory_iterator(dir_.File("reg")))
                aside += e.path().filename().string().rfind("HKCU.db.corrupt-", 0) == 0;
            EXPECT_EQ(aside, 1u);
        } else {
            EXPECT_EQ(r.code, 4) << r.err;
            EXPECT_FALSE(std::filesystem::exists(Out("p.jpg")));
            struct stat after {};
            lstat(hive.c_str(), &after);
            EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
            EXPECT_EQ(after.st_size, before.st_size);
        }
        for (const auto& e : std::filesystem::directory_iterator(dir_.File("reg")))
            if (e.path().filename().string().rfind("HKCU.db.corrupt-", 0) == 0)
                std::filesystem::remove(e.path());
        std::filesystem::remove(Out("p.jpg"));
    }
}

// A relative name is the caller's folder's, for recordings as for photos.
TEST_F(KamviewCapture, RelativeNamesLandInTheCallersFolder) {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::filesystem::create_directory(Out("here"));
    workDir_ = Out("here");
    Result video =
        Capture({"--size", "160x120", "video", "rel.avi", "--seconds", "1", "--no-audio"});
    EXPECT_EQ(video.code, 0) << video.err;
    Result sound = Capture({"audio", "rel.wav", "--seconds", "1"});
    EXPECT_EQ(sound.code, 0) << sound.err;
    Result photo = Capture({"--size", "160x120", "photo", "sub/../rel.jpg"});
    EXPECT_EQ(photo.code, 2) << "a folder on the way that does not exist";
    photo = Capture({"--size", "160x120", "photo", "rel.jpg"});
    EXPECT_EQ(photo.code, 0) << photo.err;
    for (const char* name : {"rel.avi", "rel.wav", "rel.jpg"}) {
        EXPECT_TRUE(std::filesystem::exists(Out(std::string("here/") + name))) << name;
        EXPECT_NE(video.out.find("Saved " + Out("here/rel.avi")), std::string::npos) << video.out;
    }
    EXPECT_GT(Decode(Out("here/rel.avi")).video.buffers, 20);
    EXPECT_GT(Decode(Out("here/rel.wav")).audio.sampleSeconds, 0.9);
}

// A folder that does not exist is told before anything is recorded.
TEST_F(KamviewCapture, AMissingFolderIsToldBeforeRecording) {
    ASSERT_NO_FATAL_FAILURE(Install());
    for (const QStringList& args :
         {QStringList{"video", QString::fromStdString(Out("none/v.avi")), "--seconds", "5"},
          QStringList{"audio", QString::fromStdString(Out("none/a.wav")), "--seconds", "5"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Result r = Capture(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(Out("none") + ": Folder does not exist."), std::string::npos) << r.err;
        EXPECT_TRUE(TempFolderEmpty());
    }
    // Nothing was started: the recording counters did not move.
    Result r = Reg({"query", "HKCU\\Software\\VelmoWebcam", "/v", "VidFileID"});
    EXPECT_NE(r.out.find("0x0"), std::string::npos) << r.out;
}

// --audio and --no-audio override the stored "CapAudio" both ways.
TEST_F(KamviewCapture, SoundFollowsTheCommandLineOverTheStoredChoice) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\VelmoWebcam\\SettingValue", "/v", "CapAudio", "/t",
                   "REG_SZ", "/d", "N", "/f"})
                  .code,
              0);
    const std::tuple<const char*, const char*, int> cases[] = {
        {"stored.avi", nullptr, 0}, {"on.avi", "--audio", 1}, {"off.avi", "--no-audio", 0}};
    for (const auto& [file, flag, streams] : cases) {
        SCOPED_TRACE(file);
        QStringList args{"--size",    "160x120", "video", QString::fromStdString(Out(file)),
                         "--seconds", "1"};
        if (flag)
            args << flag;
        ASSERT_EQ(Capture(args).code, 0);
        EXPECT_EQ(Discover(Out(file)).audioStreams, streams);
    }
}

// On a terminal the command shows how far the recording is, of how long, and
// how large the file has grown, on one line that it rewrites.
TEST_F(KamviewCapture, ATerminalShowsTheProgress) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addclose(&actions, terminal);
    std::vector<std::string> env;
    const QProcessEnvironment e = Environment();
    for (const QString& key : e.keys())
        env.push_back((key + "=" + e.value(key)).toStdString());
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string program = build_ + "/bin/kamview-capture";
    std::string file = Out("tty.avi");
    std::vector<std::string> args = {program, "--size",    "160x120", "video",
                                     file,    "--seconds", "2",       "--no-audio"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    ASSERT_EQ(spawned, 0);
    std::string shown;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(master, chunk, sizeof chunk)) > 0)  // EIO once the program is gone
        shown.append(chunk, static_cast<std::size_t>(n));
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("\r00:00:01 of 00:00:02  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("00:00:02 of 00:00:02  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Saved " + file), std::string::npos) << shown;
}

// Two recordings at once with one settings store: each gets its own
// temporary file, and both are kept.
TEST_F(KamviewCapture, TwoRecordingsAtOnceShareNothing) {
    ASSERT_NO_FATAL_FAILURE(Install());
    auto first = Start(
        {"--size", "160x120", "video", QString::fromStdString(Out("one.avi")), "--seconds", "2"});
    auto second = Start(
        {"--size", "160x120", "video", QString::fromStdString(Out("two.avi")), "--seconds", "2"});
    Result a = Finish(*first), b = Finish(*second);
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(b.code, 0) << b.err;
    for (const char* file : {"one.avi", "two.avi"}) {
        DecodeReport d = Decode(Out(file));
        EXPECT_TRUE(d.ok) << file << ": " << d.error;
        EXPECT_NEAR(d.video.buffers, 60, 3) << file;
    }
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(KamviewCapture, NoCameraExitsWithOne) {
    ASSERT_NO_FATAL_FAILURE(Install());
    Result r = Capture({"photo", QString::fromStdString(Out("p.jpg"))}, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Please turn on the camera."), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Out("p.jpg")));
    // Listing with no camera attached lists nothing and succeeds.
    Result list = Capture({"list-devices"}, "");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "");
}

TEST_F(KamviewCapture, BadArgumentsExitWithTwoAndTheUsage) {
    const std::vector<QStringList> cases = {
        {},
        {"photo"},
        {"photo", "p.png"},
        {"video", "v.avi"},
        {"video", "v.mp4", "--seconds", "1"},
        {"--size", "100x100", "photo", "p.jpg"},
        {"--fps", "0", "photo", "p.jpg"},
        {"audio", "a.wav", "--seconds", "-1"},
        {"audio", "a.wav", "--seconds", "1", "--size", "160x120"},
        {"video", "v.wmv", "--seconds", "1", "--compressor", "X"},
        {"list-devices", "extra"},
        {"frobnicate"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Result r = Capture(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    ASSERT_NO_FATAL_FAILURE(Install());
    Result r = Capture({"video", QString::fromStdString(Out("v.avi")), "--seconds", "1",
                        "--compressor", "No Such Codec"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("list-compressors"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Out("v.avi")));
}

TEST_F(KamviewCapture, FileLimitStopsTheRecordingAndKeepsWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(Install());
    Result r = Capture(
        {"--size", "320x240", "video", QString::fromStdString(Out("big.avi")), "--seconds", "20"},
        "3f1c:c5a1", "ulimit -f 400;");
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("File size is limited. Recording stopped."), std::string::npos) << r.out;
    FileReport report = Discover(Out("big.avi"));
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.videoStreams, 1);
}

}  // namespace
}  // namespace velmo::capture::test
