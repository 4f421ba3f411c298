// Wave playback refuses what it cannot play and always comes back.
#include "os/Sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include <testsupport/TempFolder.h>

namespace velmo::os {
namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;

std::string WaveFile(std::uint16_t tag, std::uint16_t bits, std::uint32_t dataBytes,
                     std::uint32_t declaredData) {
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::uint16_t channels = 1;
    const std::uint32_t rate = 8000;
    std::string fmt = le16(tag) + le16(channels) + le32(rate) + le32(rate * bits / 8) +
                      le16(bits / 8) + le16(bits);
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(declaredData) +
                       std::string(dataBytes, '\0');
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(SoundTest, FilesThatAreNoPcmWaveAreRefused) {
    TempFolder dir;
    WriteFile(dir / "text.wav", "this is not a riff file at all");
    WriteFile(dir / "short.wav", "RIFF");
    WriteFile(dir / "adpcm.wav", WaveFile(2, 4, 400, 400));
    WriteFile(dir / "odd-bits.wav", WaveFile(1, 12, 400, 400));
    for (const char* name : {"missing.wav", "text.wav", "short.wav", "adpcm.wav", "odd-bits.wav"}) {
        EXPECT_FALSE(PlayWaveFile(dir / name)) << name;
    }
}

TEST(SoundTest, AValidSoundReturnsWithOrWithoutASoundDevice) {
    TempFolder dir;
    // 50 ms of silence, and one whose data size claims more than the file holds.
    WriteFile(dir / "shot.wav", WaveFile(1, 16, 800, 800));
    WriteFile(dir / "cut.wav", WaveFile(1, 16, 800, 0x7FFFFFFF));
    // With a sound card (or a sound server) it plays; without any it fails
    // at once. Either way it must come back.
    const bool played = PlayWaveFile(dir / "shot.wav");
    const bool playedCut = PlayWaveFile(dir / "cut.wav");
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool soundServer =
        std::getenv("PULSE_SERVER") != nullptr ||
        (runtime != nullptr && (std::filesystem::exists(std::string(runtime) + "/pulse", ec) ||
                                std::filesystem::exists(std::string(runtime) + "/pipewire-0", ec)));
    if (!std::filesystem::exists("/dev/snd", ec) && !soundServer) {
        EXPECT_FALSE(played);
        EXPECT_FALSE(playedCut);
    }
}

}  // namespace
}  // namespace velmo::os
