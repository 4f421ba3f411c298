// WAV playback on ALSA: the file is read whole (a shot sound is short),
// played with non-blocking writes and bounded waits, so that a missing,
// busy or stuck device costs at most the sound's length plus a margin.
#include "os/Sound.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace velmo::os {

namespace {

constexpr std::size_t kMaxWaveBytes = 64u << 20;
constexpr auto kMargin = std::chrono::seconds(2);

struct Wave {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned frameBytes = 0;
    std::vector<std::uint8_t> samples;
};

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

[[nodiscard]] bool ReadWave(const std::string& path, Wave* wave) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 12 || static_cast<std::uint64_t>(length) > kMaxWaveBytes)
        return false;
    std::vector<std::uint8_t> file(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), length))
        return false;
    if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;

    bool haveFormat = false;
    unsigned tag = 0, bits = 0, blockAlign = 0;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::uint8_t* chunk = file.data() + pos;
        const std::uint64_t size = Le32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = file.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > available)
                return false;
            const std::uint8_t* f = file.data() + body;
            tag = Le16(f);
            wave->channels = Le16(f + 2);
            wave->rate = Le32(f + 4);
            blockAlign = Le16(f + 12);
            bits = Le16(f + 14);
            if (tag == 0xFFFE && size >= 40)
                tag = Le16(f + 24);  // the extensible form's sub-format
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            // A data size past the end (a recording cut short) plays what is there.
            const std::size_t take = size < available ? static_cast<std::size_t>(size) : available;
            wave->samples.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                                 file.begin() + static_cast<std::ptrdiff_t>(body + take));
            break;
        }
        pos = body + static_cast<std::size_t>(size < available ? size : available) + (size & 1);
    }
    if (!haveFormat || wave->channels == 0 || wave->channels > 32 || wave->rate < 1000 ||
        wave->rate > 768000) {
        return false;
    }
    if (tag == 1) {
        switch (bits) {
            case 8:
                wave->format = SND_PCM_FORMAT_U8;
                break;
            case 16:
                wave->format = SND_PCM_FORMAT_S16_LE;
                break;
            case 24:
                wave->format = SND_PCM_FORMAT_S24_3LE;
                break;
            case 32:
                wave->format = SND_PCM_FORMAT_S32_LE;
                break;
            default:
                return false;
        }
    } else if (tag == 3 && bits == 32) {
        wave->format = SND_PCM_FORMAT_FLOAT_LE;
    } else {
        return false;
    }
    wave->frameBytes = wave->channels * (bits / 8);
    if (blockAlign != 0 && blockAlign != wave->frameBytes)
        return false;
    wave->samples.resize(wave->samples.size() - wave->samples.size() % wave->frameBytes);
    return true;
}

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool PlayWaveFile(const std::string& path) {
    Wave wave;
    if (!ReadWave(path, &wave))
        return false;
    snd_lib_error_set_handler(SilentAlsaErrors);

    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    if (snd_pcm_set_params(pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels,
                           wave.rate, 1, 200000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }

    const snd_pcm_uframes_t frames = wave.samples.size() / wave.frameBytes;
    const auto duration =
        std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1000000 / wave.rate);
    const auto deadline = std::chrono::steady_clock::now() + duration + kMargin;

    bool ok = true;
    snd_pcm_uframes_t written = 0;
    while (written < frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            ok = false;
            break;
        }
        const snd_pcm_sframes_t n =
            snd_pcm_writei(pcm, wave.samples.data() + written * wave.frameBytes, frames - written);
        if (n > 0) {
            written += static_cast<snd_pcm_uframes_t>(n);
        } else if (n == -EAGAIN) {
            snd_pcm_wait(pcm, 100);
        } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
            ok = false;
            break;
        }
    }
    // Wait for the device to play out what it holds, without the blocking
    // drain that a stuck device would never return from.
    if (ok) {
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm);
        while (std::chrono::steady_clock::now() < deadline) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 ||
                delay <= 0)
                break;
            const auto wait =
                std::chrono::microseconds(static_cast<std::int64_t>(delay) * 1000000 / wave.rate);
            std::this_thread::sleep_for(
                std::min<std::chrono::microseconds>(wait, std::chrono::milliseconds(20)));
        }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return ok;
}

}  // namespace velmo::os
