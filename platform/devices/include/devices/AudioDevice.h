// Audio input devices of this layer: the simulated camera microphone, with its
// recording-mixer volume control and a PCM stream of its test tone. Real sound
// cards are found by the media layer itself; this list holds only what the
// devices library simulates.
#pragma once

#include <devices/DevicesApi.h>
#include <velmo/WinTypes.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo::devices {

// The simulated microphone's friendly name, also the name of its mixer.
inline constexpr const char* kSimMicrophoneName = "Velmo USB Camera Microphone";
// Its stream: 44.1 kHz, 16-bit signed little-endian PCM, mono, a 440 Hz sine
// at full scale times volume / 65535, in blocks of 10 ms (441 samples).
constexpr DWORD kSimMicrophoneRate = 44100;
constexpr WORD kSimMicrophoneChannels = 1;
constexpr WORD kSimMicrophoneBits = 16;
constexpr double kSimMicrophoneToneHz = 440.0;
constexpr std::size_t kSimMicrophoneBlockFrames = 441;

// The recording volume fader of an audio input, shaped like a mixer control.
class VELMO_DEVICES_API IRecordingMixerControl {
  public:
    virtual ~IRecordingMixerControl() = default;
    // The mixer's name (equal to the device's friendly name).
    virtual std::string Name() const = 0;
    [[nodiscard]] virtual DWORD Minimum() const = 0;  // 0
    [[nodiscard]] virtual DWORD Maximum() const = 0;  // 65535
    // Current volume. Never fails.
    [[nodiscard]] virtual DWORD Value() const = 0;
    // Sets the volume, clamped to Minimum..Maximum (as a mixer fader does);
    // returns the value now in effect. Takes effect on the next block streamed.
    virtual DWORD SetValue(DWORD value) = 0;
};

// One block of PCM samples. data stays valid only during the callback.
struct AudioSample {
    const BYTE* data = nullptr;
    std::size_t size = 0;      // bytes; kSimMicrophoneBlockFrames * block align
    REFERENCE_TIME start = 0;  // stream time, from 0 at stream start
    REFERENCE_TIME stop = 0;
};

struct AudioStreamCallbacks {
    std::function<void(const AudioSample&)> onSample;  // on the stream's own thread
    std::function<void(HRESULT)> onError;              // once, if the stream ends by itself
};

class VELMO_DEVICES_API IAudioStream {
  public:
    virtual ~IAudioStream() = default;
    // Stops delivery; after it returns (from another thread) no callback runs.
    // Safe from a callback and more than once.
    virtual void Stop() = 0;
    [[nodiscard]] virtual bool IsRunning() const = 0;
};

class VELMO_DEVICES_API IAudioInputDevice {
  public:
    virtual ~IAudioInputDevice() = default;
    virtual std::string FriendlyName() const = 0;
    virtual WAVEFORMATEX Format() const = 0;
    // The device's volume control; never null.
    virtual IRecordingMixerControl* Mixer() = 0;
    // Starts a stream at Format(), paced in real time. Several streams may run
    // at once. Returns S_OK; E_POINTER for a null out; E_OUTOFMEMORY when no
    // thread can be started.
    [[nodiscard]] virtual HRESULT OpenStream(AudioStreamCallbacks callbacks,
                                             std::unique_ptr<IAudioStream>* out) = 0;
};

// The simulated microphone when VELMO_SIMCAM names at least one valid camera
// or VELMO_SIMMIC is 1; empty otherwise. Never fails.
VELMO_DEVICES_API std::vector<std::shared_ptr<IAudioInputDevice>> EnumerateAudioInputDevices();

}  // namespace velmo::devices
