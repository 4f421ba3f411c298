// kamview-capture end to end: the program run as a script runs it, on a
// settings tree imported from the shipped default tree, with a simulated
// camera and microphone; every file it writes is read back independently.
#include "CaptureTestSupport.h"
#include "WriteTargets.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace velmo::capture::test {
namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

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
    }

    Result RunProgram(const std::string& program, const QStringList& args,
                      const std::string& simcam = "3f1c:c5a1",
                      const std::string& shellPrefix = "") {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(dir_.File("reg")));
        env.insert("TMPDIR", QString::fromStdString(dir_.File("tmp")));
        env.insert("VELMO_SIMCAM", QString::fromStdString(simcam));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        if (shellPrefix.empty()) {
            p.start(QString::fromStdString(program), args);
        } else {
            // A shell only to set a resource limit for the program.
            QStringList shellArgs{"-c", QString::fromStdString(shellPrefix) + " exec \"$0\" \"$@\"",
                                  QString::fromStdString(program)};
            p.start("/bin/sh", shellArgs + args);
        }
        Result r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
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
};

TEST_F(KamviewCapture, FirstRunCopiesTheDefaultTree) {
    Install();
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
    Install();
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

struct RecordCase {
    const char* label;
    const char* file;
    QStringList extra;
    std::string needs;  // a compressor that must be listed
    const char* listCommand;
    int videoStreams, audioStreams, width, height;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class KamviewRecording : public KamviewCapture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(KamviewRecording, RecordsAPlayableFile) {
    const RecordCase& c = GetParam();
    Install();
    if (!c.needs.empty() && !Listed(c.listCommand, c.needs))
        GTEST_SKIP() << c.needs << " is not installed";
    QStringList args = c.extra;
    args.replaceInStrings("FILE", QString::fromStdString(Out(c.file)));
    Result r = Capture(args);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    FileReport report = Discover(Out(c.file));
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.videoStreams, c.videoStreams);
    EXPECT_EQ(report.audioStreams, c.audioStreams);
    if (c.videoStreams) {
        EXPECT_EQ(report.width, c.width);
        EXPECT_EQ(report.height, c.height);
    }
    EXPECT_GT(report.seconds, 0.6);
    EXPECT_LT(report.seconds, 3.0);
    EXPECT_TRUE(TempFolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KamviewRecording,
    ::testing::Values(
        RecordCase{"AviWithSound",
                   "v.avi",
                   {"--size", "160x120", "video", "FILE", "--seconds", "1", "--audio"},
                   "",
                   "",
                   1,
                   1,
                   160,
                   120},
        RecordCase{"AviCompressed",
                   "c.avi",
                   {"--size", "160x120", "video", "FILE", "--seconds", "1", "--compressor",
                    "MJPEG Compressor"},
                   "MJPEG Compressor",
                   "list-compressors",
                   1,
                   1,
                   160,
                   120},  // stored CapAudio
        RecordCase{"WmvWithSound",
                   "v.wmv",
                   {"--size", "320x240", "video", "FILE", "--seconds", "1", "--audio"},
                   "",
                   "",
                   1,
                   1,
                   320,
                   240},
        RecordCase{"Wav", "a.wav", {"audio", "FILE", "--seconds", "1"}, "", "", 0, 1, 0, 0},
        RecordCase{"Wma", "a.wma", {"audio", "FILE", "--seconds", "1"}, "", "", 0, 1, 0, 0},
        RecordCase{"AudioAviCompressed",
                   "a.avi",
                   {"audio", "FILE", "--seconds", "1", "--compressor", "CCITT A-Law"},
                   "CCITT A-Law",
                   "list-audio-compressors",
                   0,
                   1,
                   0,
                   0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KamviewCapture, RecordingsAdvanceTheStoredCounter) {
    Install();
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
    Install();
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
    Install();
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

TEST_F(KamviewCapture, InterruptedRecordingIsFinishedAndKept) {
    Install();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(dir_.File("reg")));
    env.insert("TMPDIR", QString::fromStdString(dir_.File("tmp")));
    env.insert("VELMO_SIMCAM", "3f1c:c5a1");
    p.setProcessEnvironment(env);
    p.start(
        QString::fromStdString(build_ + "/bin/kamview-capture"),
        {"--size", "160x120", "video", QString::fromStdString(Out("int.avi")), "--seconds", "60"});
    ASSERT_TRUE(p.waitForStarted());
    p.waitForFinished(6000);  // past the three-second pause into the recording
    ASSERT_EQ(p.state(), QProcess::Running);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    FileReport report = Discover(Out("int.avi"));
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.videoStreams, 1);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(KamviewCapture, NoCameraExitsWithOne) {
    Install();
    Result r = Capture({"photo", QString::fromStdString(Out("p.jpg"))}, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Please turn on the camera."), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Out("p.jpg")));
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
    Install();
    Result r = Capture({"video", QString::fromStdString(Out("v.avi")), "--seconds", "1",
                        "--compressor", "No Such Codec"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("list-compressors"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Out("v.avi")));
}

TEST_F(KamviewCapture, FileLimitStopsTheRecordingAndKeepsWhatWasWritten) {
    Install();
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
