// Recording volumes of the sound server's sources, over libpulse with a
// private main loop and bounded waits: a server that does not answer costs
// at most a second and never blocks for good.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <mutex>
#include <string>

#include "MixerBackends.h"

namespace velmo::os::detail {

namespace {

// Offers each input source of the PulseAudio server as a mixer device with one volume control.
// PulseMixerDevices lists the sources once; each PulseSourceMixer then asks the server again by
// source name when its value is read or set. They share one PulseConnection, used in a fixed
// order: lock Mutex(), call Ready(), start an operation on Context(), hand it to Wait(). The
// callbacks run inside Wait, on the calling thread, and fill locals of the caller.
constexpr auto kWaitLimit = std::chrono::milliseconds(1000);
constexpr DWORD kWindowsVolumeMax = 65535;
constexpr DWORD kVolumeControl = 1;

struct SourceInfo {
    std::string name;
    std::string description;
    unsigned channels = 0;
    pa_cvolume volume{};
};

// One connection for the process, made on first use and again after it
// failed; every call holds the mutex for its whole round trip.
class PulseConnection {
  public:
    static PulseConnection& Instance() {
        static PulseConnection connection;
        return connection;
    }

    std::mutex& Mutex() { return mutex_; }

    // The caller must hold Mutex(). A context that is still ready is reused, anything else is torn
    // down and connected anew; after false both pointers are null.
    [[nodiscard]] bool Ready() {
        if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY)
            return true;
        Reset();
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr)
            return false;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Velmo Webcam");
        // PA_CONTEXT_NOAUTOSPAWN: asking for volumes must not start a sound server where none
        // runs.
        if (context_ == nullptr ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Reset();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return true;
            // Failed and terminated states are not good, so a refused connection ends here at once
            // instead of using up the time limit.
            if (!PA_CONTEXT_IS_GOOD(state) || !Iterate(deadline)) {
                Reset();
                return false;
            }
        }
    }

    // Runs the loop until `op` is done; false on timeout or a lost server.
    [[nodiscard]] bool Wait(pa_operation* op) {
        if (op == nullptr)
            return false;
        // Each operation gets a fresh limit, apart from the one Ready spends on connecting.
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        bool ok = true;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!Iterate(deadline)) {
                // Without the cancel, a late answer could still call the callback with a pointer
                // to a local of a caller that has already returned.
                pa_operation_cancel(op);
                ok = false;
                break;
            }
        }
        // The reference is ours whether the operation finished or was cancelled, and it is dropped
        // before Reset frees the context and loop.
        pa_operation_unref(op);
        if (!ok)
            Reset();
        return ok;
    }

    pa_context* Context() { return context_; }

  private:
    ~PulseConnection() { Reset(); }

    // One turn of the loop. libpulse wants prepare, poll and dispatch in this order; dispatch is
    // where the callbacks run.
    [[nodiscard]] bool Iterate(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make the poll wait without limit, so an expired deadline must
        // stop here.
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0)
            return false;
        if (pa_mainloop_poll(loop_) < 0)
            return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    // The context goes first because it works through the loop's API. Cleared pointers make a
    // second call harmless.
    void Reset() {
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    std::mutex mutex_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

void CollectSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    // libpulse calls this once per source and a last time with eol set and no info.
    if (eol != 0 || info == nullptr)
        return;
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;  // an output's monitor, no input
    auto* out = static_cast<std::vector<SourceInfo>*>(userdata);
    // The info and its strings last only for this call, so everything needed later is copied.
    SourceInfo source;
    source.name = info->name != nullptr ? info->name : "";
    source.description = info->description != nullptr ? info->description : source.name;
    source.channels = info->channel_map.channels;
    source.volume = info->volume;
    out->push_back(std::move(source));
}

void SuccessCallback(pa_context*, int success, void* userdata) {
    *static_cast<bool*>(userdata) = success != 0;
}

std::vector<SourceInfo> ListSources() {
    PulseConnection& pulse = PulseConnection::Instance();
    std::lock_guard lock(pulse.Mutex());
    std::vector<SourceInfo> sources;
    if (!pulse.Ready())
        return {};
    // An incomplete listing is dropped as a whole; the caller sees no sources rather than some of
    // them.
    if (!pulse.Wait(pa_context_get_source_info_list(pulse.Context(), CollectSource, &sources)))
        return {};
    return sources;
}

class PulseSourceMixer : public MixerDevice {
  public:
    explicit PulseSourceMixer(SourceInfo source) : source_(std::move(source)) {}

    std::string Name() const override { return source_.description; }

    std::vector<MixerLineDescription> Destinations() override {
        MixerLineDescription wavein;
        wavein.line.dwLineID = 0xFFFF0000;
        wavein.line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        wavein.line.cChannels = source_.channels;
        wavein.line.szName = "Recording Control";
        wavein.controls.push_back(
            {kVolumeControl, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, kWindowsVolumeMax, "Volume"});
        return {wavein};
    }

    // Asks the server instead of using source_.volume, so changes made by other programs show.
    // *value is written only on success.
    [[nodiscard]] bool GetValue(DWORD controlId, DWORD, DWORD* value) override {
        if (controlId != kVolumeControl)
            return false;
        PulseConnection& pulse = PulseConnection::Instance();
        std::lock_guard lock(pulse.Mutex());
        if (!pulse.Ready())
            return false;
        std::vector<SourceInfo> found;
        if (!pulse.Wait(pa_context_get_source_info_by_name(pulse.Context(), source_.name.c_str(),
                                                           CollectSource, &found)) ||
            found.empty()) {
            return false;
        }
        // 100 % (PA_VOLUME_NORM) is the top of the Windows range; the
        // server's software boost above it reads as full.
        pa_volume_t level = pa_cvolume_avg(&found.front().volume);
        // Adding half the divisor rounds to the nearest step: with PA_VOLUME_NORM at 65536, a
        // level of 32769 gives 32768.
        if (level > PA_VOLUME_NORM)
            level = PA_VOLUME_NORM;
        *value = static_cast<DWORD>(
            (static_cast<std::uint64_t>(level) * kWindowsVolumeMax + PA_VOLUME_NORM / 2) /
            PA_VOLUME_NORM);
        return true;
    }

    [[nodiscard]] bool SetValue(DWORD controlId, DWORD, DWORD value) override {
        if (controlId != kVolumeControl)
            return false;
        if (value > kWindowsVolumeMax)
            value = kWindowsVolumeMax;
        PulseConnection& pulse = PulseConnection::Instance();
        std::lock_guard lock(pulse.Mutex());
        if (!pulse.Ready())
            return false;
        pa_cvolume volume;
        // A volume needs at least one channel. All channels get the same level, so a difference
        // between them is lost on setting.
        const unsigned channels = source_.channels > 0 ? source_.channels : 1;
        // The reverse scaling, rounded the same way: 65535 gives exactly PA_VOLUME_NORM, and 32768
        // gives 32769, which GetValue turns back into 32768.
        pa_cvolume_set(
            &volume, channels,
            static_cast<pa_volume_t>(
                (static_cast<std::uint64_t>(value) * PA_VOLUME_NORM + kWindowsVolumeMax / 2) /
                kWindowsVolumeMax));
        // Stays false unless the server confirms, so a change it refuses is told apart from one it
        // made even though Wait succeeds for both.
        bool success = false;
        if (!pulse.Wait(pa_context_set_source_volume_by_name(pulse.Context(), source_.name.c_str(),
                                                             &volume, SuccessCallback, &success))) {
            return false;
        }
        return success;
    }

  private:
    // As found when listed. The name is the key for later requests; the volume in here is not
    // refreshed.
    SourceInfo source_;
};

}  // namespace

std::vector<std::shared_ptr<MixerDevice>> PulseMixerDevices() {
    std::vector<std::shared_ptr<MixerDevice>> devices;
    for (SourceInfo& source : ListSources())
        devices.push_back(std::make_shared<PulseSourceMixer>(std::move(source)));
    return devices;
}

}  // namespace velmo::os::detail
