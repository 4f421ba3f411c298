// The simulated camera microphone: a paced 440 Hz tone scaled by its mixer
// volume.
#include <devices/AudioDevice.h>

#include "SimRegistry.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo::devices {

namespace {

// Produces a sine tone in fixed blocks on a thread of its own and hands each block to the client's
// callback. The device owns the mixer and shares it with each stream it opens, so a volume change
// reaches running streams. The stream object and its thread share one state block, whose mutex
// guards the stop and running flags. Stopping sets the flag, wakes the thread and joins it, unless
// the call comes from that thread itself.
constexpr DWORD kMixerMaximum = 65535;
constexpr DWORD kMixerDefault = 49152;  // three quarters, a usual recording level

class SimMixer : public IRecordingMixerControl {
  public:
    std::string Name() const override { return kSimMicrophoneName; }
    [[nodiscard]] DWORD Minimum() const override { return 0; }
    [[nodiscard]] DWORD Maximum() const override { return kMixerMaximum; }
    [[nodiscard]] DWORD Value() const override { return value_.load(); }
    // Values above the maximum are clamped, and the caller gets back what was really stored: 70000
    // returns 65535.
    DWORD SetValue(DWORD value) override {
        const DWORD v = value > kMixerMaximum ? kMixerMaximum : value;
        value_.store(v);
        return v;
    }

  private:
    std::atomic<DWORD> value_{kMixerDefault};
};

struct AudioShared {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopRequested = false;
    bool running = true;
    AudioStreamCallbacks callbacks;
    std::shared_ptr<SimMixer> mixer;

    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto blockTime = std::chrono::nanoseconds(
            static_cast<std::int64_t>(kSimMicrophoneBlockFrames) * 1000000000 / kSimMicrophoneRate);
        std::vector<BYTE> block(kSimMicrophoneBlockFrames * kSimMicrophoneChannels * 2);
        const Clock::time_point origin = Clock::now();
        Clock::time_point deadline = origin + blockTime;  // a block is ready once it is recorded
        std::uint64_t frame = 0;
        const double step =
            2.0 * 3.14159265358979323846 * kSimMicrophoneToneHz / kSimMicrophoneRate;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // Running into the deadline is the normal case and leads to the next block; only a
                // stop request ends the wait early. The lock is released before the callback runs,
                // so the callback may call Stop or IsRunning without deadlock.
                cv.wait_until(lock, deadline, [&] { return stopRequested; });
                if (stopRequested)
                    break;
            }
            // The volume is read once per block, so a change is heard from the next block on. The
            // default of 49152 gives a peak of about 24576.
            const double gain = 32767.0 * mixer->Value() / kMixerMaximum;
            for (std::size_t i = 0; i < kSimMicrophoneBlockFrames; ++i) {
                // The tone makes a whole number of cycles per second, so wrapping the frame count
                // each second causes no jump and keeps the sine's argument small.
                const double s =
                    std::sin(step * static_cast<double>((frame + i) % kSimMicrophoneRate));
                const auto v = static_cast<std::int16_t>(std::lround(gain * s));
                for (int c = 0; c < kSimMicrophoneChannels; ++c) {
                    // Samples are interleaved, two bytes each, low byte first. With two channels,
                    // frame 3 of channel 1 lands in bytes 14 and 15.
                    const std::size_t at = (i * kSimMicrophoneChannels + c) * 2;
                    block[at] = static_cast<BYTE>(v & 0xFF);
                    block[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
                }
            }
            AudioSample sample;
            sample.data = block.data();
            sample.size = block.size();
            // Times are in 100 ns units and come from the frame count, not the clock, so late
            // wake-ups do not shift them and each block starts exactly where the last one stopped.
            sample.start = static_cast<REFERENCE_TIME>(frame * 10000000 / kSimMicrophoneRate);
            frame += kSimMicrophoneBlockFrames;
            sample.stop = static_cast<REFERENCE_TIME>(frame * 10000000 / kSimMicrophoneRate);
            if (callbacks.onSample)
                callbacks.onSample(sample);
            deadline += blockTime;
            const Clock::time_point now = Clock::now();
            // After a short delay the missed blocks are sent without waiting until the thread has
            // caught up. Beyond 50 blocks the backlog is dropped, which avoids a long burst.
            if (now - deadline > 50 * blockTime)
                deadline = now;
        }
        std::lock_guard lock(mutex);
        running = false;
    }
};

class SimAudioStream : public IAudioStream {
  public:
    explicit SimAudioStream(std::shared_ptr<AudioShared> shared) : shared_(std::move(shared)) {
        thread_ = std::thread([s = shared_] { s->Run(); });
    }
    ~SimAudioStream() override {
        Stop();
        // Still joinable here means that the stream is being destroyed from its own callback. A
        // thread cannot join itself, and destroying a joinable std::thread would terminate the
        // process; the thread's own reference keeps the shared state alive until Run returns.
        if (thread_.joinable())
            thread_.detach();
    }
    void Stop() override {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // check and its wait.
            std::lock_guard lock(shared_->mutex);
            shared_->stopRequested = true;
        }
        shared_->cv.notify_all();
        if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
            thread_.join();
    }
    [[nodiscard]] bool IsRunning() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->running && !shared_->stopRequested;
    }

  private:
    std::shared_ptr<AudioShared> shared_;
    std::thread thread_;
};

class SimMicrophoneDevice : public IAudioInputDevice {
  public:
    std::string FriendlyName() const override { return kSimMicrophoneName; }
    WAVEFORMATEX Format() const override {
        WAVEFORMATEX f;
        // Tag 1 is uncompressed PCM.
        f.wFormatTag = 1;
        f.nChannels = kSimMicrophoneChannels;
        f.nSamplesPerSec = kSimMicrophoneRate;
        f.wBitsPerSample = kSimMicrophoneBits;
        f.nBlockAlign = static_cast<WORD>(kSimMicrophoneChannels * kSimMicrophoneBits / 8);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        f.cbSize = 0;
        return f;
    }
    IRecordingMixerControl* Mixer() override { return mixer_.get(); }
    [[nodiscard]] HRESULT OpenStream(AudioStreamCallbacks callbacks,
                                     std::unique_ptr<IAudioStream>* out) override {
        if (out == nullptr)
            return E_POINTER;
        auto shared = std::make_shared<AudioShared>();
        shared->callbacks = std::move(callbacks);
        shared->mixer = mixer_;
        try {
            *out = std::make_unique<SimAudioStream>(std::move(shared));
        } catch (...) {
            // A thread that cannot be started is reported this way too, and *out keeps its old
            // value.
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

  private:
    std::shared_ptr<SimMixer> mixer_ = std::make_shared<SimMixer>();
};

}  // namespace

std::shared_ptr<IAudioInputDevice> CreateSimMicrophone() {
    return std::make_shared<SimMicrophoneDevice>();
}

// Holds one entry at most, and none when there are neither cameras nor VELMO_SIMMIC=1.
std::vector<std::shared_ptr<IAudioInputDevice>> EnumerateAudioInputDevices() {
    std::vector<std::shared_ptr<IAudioInputDevice>> list;
    if (auto mic = SimMicrophone())
        list.push_back(std::move(mic));
    return list;
}

}  // namespace velmo::devices
