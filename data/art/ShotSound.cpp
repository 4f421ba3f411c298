// The shutter sound played after a saved photo, synthesised: a sharp click,
// a short whirr of the winding motor, and a softer closing click.
#include "ArtWriters.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise so the file is the same on every build.
class Noise {
  public:
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }

  private:
    std::uint32_t state_ = 0x5eed1234u;
};

void AddClick(std::vector<double>& out, double at, double pitch, double gain, Noise& noise) {
    const int start = static_cast<int>(at * kRate);
    const int len = static_cast<int>(0.018 * kRate);
    double low = 0;
    for (int i = 0; i < len && start + i < static_cast<int>(out.size()); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::exp(-t / 0.0022);
        // High-passed noise burst for the snap, a damped ping for the body.
        const double n = noise.Next();
        low += (n - low) * 0.35;
        const double snap = (n - low) * env;
        const double ping = std::sin(2 * kPi * pitch * t) * std::exp(-t / 0.006);
        out[start + i] += gain * (0.75 * snap + 0.45 * ping);
    }
}

void AddWhirr(std::vector<double>& out, double from, double to, Noise& noise) {
    const int start = static_cast<int>(from * kRate);
    const int end = std::min(static_cast<int>(to * kRate), static_cast<int>(out.size()));
    double phase = 0, gearPhase = 0, band = 0;
    for (int i = start; i < end; ++i) {
        const double u = static_cast<double>(i - start) / (end - start);  // 0..1
        const double freq = 190 + 260 * std::sin(u * kPi * 0.5);          // the motor spins up
        phase += freq / kRate;
        gearPhase += (freq * 0.23) / kRate;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        const double gear = 0.55 + 0.45 * std::pow(std::abs(std::sin(gearPhase * 2 * kPi)), 6);
        band += (noise.Next() - band) * 0.2;
        const double env = std::sin(std::min(1.0, u * 5) * kPi / 2) * (1 - std::pow(u, 4));
        out[i] += env * 0.22 * (0.7 * saw * gear + 0.5 * band);
    }
}

}  // namespace

bool WriteShotSound(const QString& outDir, QString* error) {
    const double seconds = 0.21;
    std::vector<double> mix(static_cast<std::size_t>(seconds * kRate), 0.0);
    Noise noise;
    AddClick(mix, 0.000, 2300, 0.95, noise);
    AddWhirr(mix, 0.020, 0.170, noise);
    AddClick(mix, 0.178, 1700, 0.70, noise);
    // Fade the last milliseconds so playback ends without a pop.
    const int fade = static_cast<int>(0.008 * kRate);
    for (int i = 0; i < fade; ++i)
        mix[mix.size() - 1 - i] *= static_cast<double>(i) / fade;

    const std::uint32_t dataBytes = static_cast<std::uint32_t>(mix.size() * 2);
    QByteArray wav;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        wav.append(static_cast<char>(v & 0xff));
        wav.append(static_cast<char>(v >> 8));
    };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);          // PCM
    u16(1);          // mono
    u32(kRate);      // samples per second
    u32(kRate * 2);  // bytes per second
    u16(2);          // block align
    u16(16);         // bits per sample
    wav.append("data");
    u32(dataBytes);
    for (double s : mix) {
        const double clipped = std::clamp(s, -1.0, 1.0);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 30000))));
    }

    QFile f(outDir + QStringLiteral("/ShotSound.wav"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wav) != wav.size()) {
        *error =
            QStringLiteral("cannot write ") + f.fileName() + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

}  // namespace art
