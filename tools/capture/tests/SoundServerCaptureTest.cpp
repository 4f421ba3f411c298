// kamview-capture recording from a real sound server: a private PulseAudio
// whose input "VirtualMic" carries a 1000 Hz tone and, like a desktop's
// virtual microphone, starts only a second or more after it was opened.
// Every sound format, and a video with sound, must hold the asked length
// and the tone from its first 100 ms to its end, read back by decoding.
#include "CaptureTestSupport.h"
#include "SoundCheck.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <testsupport/ProcessResult.h>
#include <testsupport/SoundServer.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace velmo::capture::test {
namespace {

using Result = testsupport::ProcessResult;

constexpr double kAskedSeconds = 4.0;
constexpr double kLengthTolerance = 0.03;  // of the asked length

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SoundServerCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        if (server_.Missing())
            GTEST_SKIP() << server_.Why();
        ASSERT_TRUE(server_.Ok()) << server_.Why();
        const char* build = std::getenv("VELMO_BUILD_DIR");
        const char* source = std::getenv("VELMO_SOURCE_DIR");
        ASSERT_TRUE(build && source);
        build_ = build;
        std::filesystem::create_directory(dir_.File("reg"));
        std::filesystem::create_directory(dir_.File("tmp"));
        std::filesystem::create_directory(dir_.File("run"));
        std::filesystem::permissions(dir_.File("run"), std::filesystem::perms::owner_all);
        ASSERT_EQ(Run(build_ + "/bin/reg",
                      {"import", QString::fromStdString(std::string(source) +
                                                        "/data/registry/VelmoWebcam.reg")})
                      .code,
                  0);
        // The server's input chosen in the settings, as a person picks it.
        Result list = Capture({"list-audio"});
        ASSERT_EQ(list.code, 0) << list.err;
        const std::vector<std::string> inputs = Lines(list.out);
        auto it = std::find(inputs.begin(), inputs.end(), testsupport::SoundServer::kInputName);
        ASSERT_NE(it, inputs.end()) << "the server's input is not listed:\n" << list.out;
        ASSERT_EQ(Run(build_ + "/bin/reg",
                      {"add", "HKCU\\Software\\VelmoWebcam\\SettingValue", "/v", "AudioIndex",
                       "/t", "REG_DWORD", "/d", QString::number(it - inputs.begin()), "/f"})
                      .code,
                  0);
    }

    Result Run(const std::string& program, const QStringList& args) {
        QProcess p;
        // The server's address comes with the test's own environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMO_REGISTRY_DIR", QString::fromStdString(dir_.File("reg")));
        env.insert("TMPDIR", QString::fromStdString(dir_.File("tmp")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("run")));
        env.insert("VELMO_SIMCAM", "3f1c:c5a1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(program), args);
        return testsupport::FinishProcess(p, testsupport::ScaledMs(60000));
    }
    Result Capture(const QStringList& args) { return Run(build_ + "/bin/kamview-capture", args); }
    std::string Out(const std::string& name) const { return dir_.File(name); }

    void ExpectTheToneThroughout(const std::string& path, double seconds) {
        EXPECT_EQ(dshow::test::ToneRecordingProblems(path, seconds, server_.FrequencyHz()), "")
            << path;
    }

    testsupport::SoundServer server_;
    TempDir dir_;
    std::string build_;
};

// ---------------------------------------------------------------- the fixture

// The server answers while its object lives; afterwards its process and its
// folder are gone and the variables that pointed at it are as they were.
TEST(PrivateSoundServer, EndsWithItsObjectAndLeavesNothing) {
    const char* before = std::getenv("PULSE_SERVER");
    const std::string previous = before ? before : "";
    std::string folder, address;
    {
        testsupport::SoundServer server(440);
        if (server.Missing())
            GTEST_SKIP() << server.Why();
        ASSERT_TRUE(server.Ok()) << server.Why();
        folder = server.Folder();
        address = server.Address();
        EXPECT_EQ(address, "unix:" + folder + "/native");
        EXPECT_EQ(std::getenv("PULSE_SERVER"), address);
        EXPECT_EQ(QProcess::execute("pactl", {"--server=" + QString::fromStdString(address), "info"}),
                  0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    EXPECT_NE(QProcess::execute("pactl", {"--server=" + QString::fromStdString(address), "info"}),
              0);
    const char* after = std::getenv("PULSE_SERVER");
    EXPECT_EQ(after ? after : "", previous);
}

// ---------------------------------------------------------------- sound only

struct SoundCase {
    const char* name;
    const char* file;
    const char* compressor;  // nullptr: the one the file's type implies
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundOnly : public SoundServerCapture, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundOnly, HoldsTheAskedLengthAndTheToneFromTheStart) {
    const SoundCase& c = GetParam();
    QStringList args{"audio", QString::fromStdString(Out(c.file)), "--seconds",
                     QString::number(kAskedSeconds)};
    if (c.compressor)
        args << "--compressor" << c.compressor;
    Result r = Capture(args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectTheToneThroughout(Out(c.file), kAskedSeconds);
}

const SoundCase kSoundCases[] = {
    {"Wav", "voice.wav", nullptr},
    {"Wma", "voice.wma", nullptr},
    {"AviUncompressed", "voice.avi", "No Compress WAV"},
    {"AviMp3", "mp3.avi", "MPEG Layer-3"},
    {"AviALaw", "alaw.avi", "CCITT A-Law"},
    {"AviMuLaw", "mulaw.avi", "CCITT u-Law"},
    {"AviWma", "wma.avi", "Windows Media Audio V2"},
};

INSTANTIATE_TEST_SUITE_P(Formats, SoundOnly, testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above covers every audio compressor the settings offer.
TEST_F(SoundServerCapture, EveryAudioCompressorIsInTheTable) {
    Result r = Capture({"list-audio-compressors"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& name : Lines(r.out))
        EXPECT_TRUE(std::any_of(std::begin(kSoundCases), std::end(kSoundCases),
                                [&](const SoundCase& c) {
                                    return c.compressor && name == c.compressor;
                                }))
            << name;
}

// An input that delivers nothing (suspended by its server) neither holds the
// release nor the stop for ever: the recording ends as one that received
// nothing, and leaves no file.
TEST_F(SoundServerCapture, SilentInputEndsTheRecordingWithNothingRecorded) {
    ASSERT_EQ(QProcess::execute("pactl", {"suspend-source", testsupport::SoundServer::kInputName,
                                          "1"}),
              0);
    Result r = Capture({"audio", QString::fromStdString(Out("silent.wav")), "--seconds", "1"});
    EXPECT_EQ(r.code, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("nothing was recorded"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("silent.wav")));
}

// ---------------------------------------------------------------- video with sound

struct VideoCase {
    const char* name;
    const char* file;
};

void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoWithSound : public SoundServerCapture, public testing::WithParamInterface<VideoCase> {};

TEST_P(VideoWithSound, PictureAndSoundHoldTheAskedLength) {
    const VideoCase& c = GetParam();
    Result r = Capture({"--size", "320x240", "video", QString::fromStdString(Out(c.file)),
                        "--seconds", QString::number(kAskedSeconds), "--audio"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const DecodeReport decoded = Decode(Out(c.file));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.video.buffers, 0);
    EXPECT_NEAR(decoded.video.endSeconds, kAskedSeconds, kAskedSeconds * kLengthTolerance);
    ExpectTheToneThroughout(Out(c.file), kAskedSeconds);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoWithSound,
                         testing::Values(VideoCase{"Avi", "clip.avi"},
                                         VideoCase{"Wmv", "clip.wmv"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::capture::test
