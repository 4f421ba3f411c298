// The recording mixer: devices from the ALSA cards and from registered
// providers, opened into a snapshot of their lines and controls.
#include "os/Mixer.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <map>
#include <mutex>

#include "MixerBackends.h"

namespace velmo::os {

struct MixerHandle {
    std::shared_ptr<MixerDevice> device;
    std::vector<MixerLineDescription> destinations;
};

namespace {

constexpr DWORD kWindowsVolumeMax = 65535;

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// One ALSA card: its capture elements become the wave-in destination (the
// "Capture" element's volume, when there is one) and its sources (every
// other element with a capture volume, "Mic" ones as microphones).
class AlsaMixerDevice : public MixerDevice {
  public:
    AlsaMixerDevice(int card, std::string name) : card_(card), name_(std::move(name)) {}
    ~AlsaMixerDevice() override {
        if (mixer_ != nullptr)
            snd_mixer_close(mixer_);
    }

    std::string Name() const override { return name_; }

    std::vector<MixerLineDescription> Destinations() override {
        if (!OpenMixer())
            return {};
        MixerLineDescription destination;
        destination.line.dwLineID = 0;
        destination.line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        destination.line.cChannels = 2;
        destination.line.szName = "Recording Control";
        DWORD nextSource = 0;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            snd_mixer_elem_t* elem = elements_[i];
            if (!snd_mixer_selem_has_capture_volume(elem))
                continue;
            const std::string elemName = snd_mixer_selem_get_name(elem);
            MIXERCONTROL control;
            control.dwControlID = static_cast<DWORD>(i + 1);
            control.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
            control.dwMinimum = 0;
            control.dwMaximum = kWindowsVolumeMax;
            control.szName = elemName;
            if (elemName == "Capture" && destination.controls.empty()) {
                destination.controls.push_back(control);
                continue;
            }
            MixerLineDescription source;
            source.line.dwLineID = 0x10000u * (++nextSource);
            source.line.cChannels = snd_mixer_selem_is_capture_mono(elem) ? 1 : 2;
            source.line.szName = elemName;
            source.line.dwComponentType =
                elemName.find("Mic") != std::string::npos ? MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE
                : elemName.find("Line") != std::string::npos ? MIXERLINE_COMPONENTTYPE_SRC_LINE
                                                             : MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
            source.controls.push_back(control);
            destination.sources.push_back(std::move(source));
        }
        return {destination};
    }

    [[nodiscard]] bool GetValue(DWORD controlId, DWORD channel, DWORD* value) override {
        snd_mixer_elem_t* elem = Element(controlId);
        if (elem == nullptr)
            return false;
        long min = 0, max = 0, raw = 0;
        if (snd_mixer_selem_get_capture_volume_range(elem, &min, &max) < 0 || max <= min)
            return false;
        const auto ch = channel == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
        if (snd_mixer_selem_get_capture_volume(elem, ch, &raw) < 0)
            return false;
        *value = static_cast<DWORD>((raw - min) * static_cast<long long>(kWindowsVolumeMax) /
                                    (max - min));
        return true;
    }

    [[nodiscard]] bool SetValue(DWORD controlId, DWORD, DWORD value) override {
        snd_mixer_elem_t* elem = Element(controlId);
        if (elem == nullptr)
            return false;
        long min = 0, max = 0;
        if (snd_mixer_selem_get_capture_volume_range(elem, &min, &max) < 0 || max <= min)
            return false;
        if (value > kWindowsVolumeMax)
            value = kWindowsVolumeMax;
        // Rounded to the nearest step so that a value read back reads the same.
        const long raw = min + static_cast<long>((static_cast<long long>(value) * (max - min) +
                                                  kWindowsVolumeMax / 2) /
                                                 kWindowsVolumeMax);
        return snd_mixer_selem_set_capture_volume_all(elem, raw) >= 0;
    }

  private:
    [[nodiscard]] bool OpenMixer() {
        if (mixer_ != nullptr)
            return true;
        snd_lib_error_set_handler(SilentAlsaErrors);
        if (snd_mixer_open(&mixer_, 0) < 0)
            return false;
        const std::string hw = "hw:" + std::to_string(card_);
        if (snd_mixer_attach(mixer_, hw.c_str()) < 0 ||
            snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 || snd_mixer_load(mixer_) < 0) {
            snd_mixer_close(mixer_);
            mixer_ = nullptr;
            return false;
        }
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr;
             e = snd_mixer_elem_next(e)) {
            elements_.push_back(e);
        }
        return true;
    }

    snd_mixer_elem_t* Element(DWORD controlId) {
        if (!OpenMixer() || controlId == 0 || controlId > elements_.size())
            return nullptr;
        snd_mixer_handle_events(mixer_);
        return elements_[controlId - 1];
    }

    int card_;
    std::string name_;
    snd_mixer_t* mixer_ = nullptr;
    std::vector<snd_mixer_elem_t*> elements_;
};

struct Registry {
    std::mutex mutex;
    std::map<int, std::function<std::vector<std::shared_ptr<MixerDevice>>()>> providers;
    int nextToken = 1;
    std::atomic<bool> systemEnabled{true};
    std::vector<std::shared_ptr<MixerDevice>> snapshot;
    bool haveSnapshot = false;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::vector<std::shared_ptr<MixerDevice>> Enumerate() {
    std::vector<std::shared_ptr<MixerDevice>> devices;
    Registry& r = TheRegistry();
    if (r.systemEnabled.load()) {
        // The sound server's sources first: they are what the media layer
        // lists as audio inputs on a desktop.
        devices = detail::PulseMixerDevices();
        snd_lib_error_set_handler(SilentAlsaErrors);
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0) {
            char* name = nullptr;
            if (snd_card_get_name(card, &name) < 0 || name == nullptr)
                continue;
            devices.push_back(std::make_shared<AlsaMixerDevice>(card, name));
            free(name);
        }
    }
    std::vector<std::function<std::vector<std::shared_ptr<MixerDevice>>()>> providers;
    {
        std::lock_guard lock(r.mutex);
        for (auto& [token, provider] : r.providers)
            providers.push_back(provider);
    }
    for (auto& provider : providers) {
        for (auto& device : provider()) {
            if (device)
                devices.push_back(std::move(device));
        }
    }
    return devices;
}

std::shared_ptr<MixerDevice> DeviceAt(UINT id) {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        if (r.haveSnapshot)
            return id < r.snapshot.size() ? r.snapshot[id] : nullptr;
    }
    MixerGetNumDevs();
    std::lock_guard lock(r.mutex);
    return id < r.snapshot.size() ? r.snapshot[id] : nullptr;
}

// Fills in the numbering fields a backend leaves to the layer.
void Number(std::vector<MixerLineDescription>& destinations) {
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        MIXERLINE& line = destinations[d].line;
        line.dwDestination = static_cast<DWORD>(d);
        line.dwSource = 0;
        line.cConnections = static_cast<DWORD>(destinations[d].sources.size());
        line.cControls = static_cast<DWORD>(destinations[d].controls.size());
        for (std::size_t s = 0; s < destinations[d].sources.size(); ++s) {
            MixerLineDescription& source = destinations[d].sources[s];
            source.line.dwDestination = static_cast<DWORD>(d);
            source.line.dwSource = static_cast<DWORD>(s);
            source.line.cConnections = 0;
            source.line.cControls = static_cast<DWORD>(source.controls.size());
            source.sources.clear();
        }
    }
}

const MixerLineDescription* FindLine(const MixerHandle& h, DWORD lineId) {
    for (const auto& d : h.destinations) {
        if (d.line.dwLineID == lineId)
            return &d;
        for (const auto& s : d.sources) {
            if (s.line.dwLineID == lineId)
                return &s;
        }
    }
    return nullptr;
}

const MIXERCONTROL* FindControl(const MixerHandle& h, DWORD controlId) {
    for (const auto& d : h.destinations) {
        for (const auto& c : d.controls) {
            if (c.dwControlID == controlId)
                return &c;
        }
        for (const auto& s : d.sources) {
            for (const auto& c : s.controls) {
                if (c.dwControlID == controlId)
                    return &c;
            }
        }
    }
    return nullptr;
}

}  // namespace

int RegisterMixerProvider(std::function<std::vector<std::shared_ptr<MixerDevice>>()> provider) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const int token = r.nextToken++;
    r.providers[token] = std::move(provider);
    r.haveSnapshot = false;
    return token;
}

void UnregisterMixerProvider(int token) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.providers.erase(token);
    r.haveSnapshot = false;
}

void SetAlsaMixersEnabled(bool enabled) {
    SetSystemMixersEnabled(enabled);
}

void SetSystemMixersEnabled(bool enabled) {
    Registry& r = TheRegistry();
    r.systemEnabled.store(enabled);
    std::lock_guard lock(r.mutex);
    r.haveSnapshot = false;
}

UINT MixerGetNumDevs() {
    auto devices = Enumerate();
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.snapshot = std::move(devices);
    r.haveSnapshot = true;
    return static_cast<UINT>(r.snapshot.size());
}

MMRESULT MixerGetDevCaps(UINT id, MIXERCAPS* caps) {
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    auto device = DeviceAt(id);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    caps->szPname = device->Name();
    auto destinations = device->Destinations();
    caps->cDestinations = static_cast<DWORD>(destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT MixerOpen(HMIXER* mixer, UINT id) {
    if (mixer == nullptr)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    auto device = DeviceAt(id);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    auto destinations = device->Destinations();
    if (destinations.empty())
        return MMSYSERR_NODRIVER;
    Number(destinations);
    *mixer = new MixerHandle{std::move(device), std::move(destinations)};
    return MMSYSERR_NOERROR;
}

MMRESULT MixerClose(HMIXER mixer) {
    if (mixer == nullptr)
        return MMSYSERR_INVALHANDLE;
    delete mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT MixerGetLineInfo(HMIXER mixer, MIXERLINE* line, DWORD flags) {
    if (mixer == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (line == nullptr)
        return MMSYSERR_INVALPARAM;
    const auto& destinations = mixer->destinations;
    switch (flags) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line->dwDestination >= destinations.size())
                return MMSYSERR_INVALPARAM;
            *line = destinations[line->dwDestination].line;
            return MMSYSERR_NOERROR;
        case MIXER_GETLINEINFOF_SOURCE: {
            if (line->dwDestination >= destinations.size())
                return MMSYSERR_INVALPARAM;
            const auto& sources = destinations[line->dwDestination].sources;
            if (line->dwSource >= sources.size())
                return MMSYSERR_INVALPARAM;
            *line = sources[line->dwSource].line;
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINEINFOF_LINEID: {
            const MixerLineDescription* found = FindLine(*mixer, line->dwLineID);
            if (found == nullptr)
                return MIXERR_INVALLINE;
            *line = found->line;
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            for (const auto& d : destinations) {
                if (d.line.dwComponentType == line->dwComponentType) {
                    *line = d.line;
                    return MMSYSERR_NOERROR;
                }
                for (const auto& s : d.sources) {
                    if (s.line.dwComponentType == line->dwComponentType) {
                        *line = s.line;
                        return MMSYSERR_NOERROR;
                    }
                }
            }
            return MIXERR_INVALLINE;
        default:
            return MMSYSERR_INVALFLAG;
    }
}

MMRESULT MixerGetLineControls(HMIXER mixer, DWORD lineId, DWORD flags, DWORD idOrType,
                              std::vector<MIXERCONTROL>* controls) {
    if (mixer == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (controls == nullptr)
        return MMSYSERR_INVALPARAM;
    controls->clear();
    if (flags == MIXER_GETLINECONTROLSF_ONEBYID) {
        // By id the line is not looked at, as on Windows.
        const MIXERCONTROL* control = FindControl(*mixer, idOrType);
        if (control == nullptr)
            return MIXERR_INVALCONTROL;
        controls->push_back(*control);
        return MMSYSERR_NOERROR;
    }
    const MixerLineDescription* line = FindLine(*mixer, lineId);
    if (line == nullptr)
        return MIXERR_INVALLINE;
    switch (flags) {
        case MIXER_GETLINECONTROLSF_ALL:
            *controls = line->controls;
            return MMSYSERR_NOERROR;
        case MIXER_GETLINECONTROLSF_ONEBYTYPE:
            for (const auto& c : line->controls) {
                if (c.dwControlType == idOrType) {
                    controls->push_back(c);
                    return MMSYSERR_NOERROR;
                }
            }
            return MIXERR_INVALCONTROL;
        default:
            return MMSYSERR_INVALFLAG;
    }
}

MMRESULT MixerGetControlDetails(HMIXER mixer, DWORD controlId, DWORD* value) {
    if (mixer == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (value == nullptr)
        return MMSYSERR_INVALPARAM;
    if (FindControl(*mixer, controlId) == nullptr)
        return MIXERR_INVALCONTROL;
    return mixer->device->GetValue(controlId, 0, value) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT MixerSetControlDetails(HMIXER mixer, DWORD controlId, DWORD value) {
    if (mixer == nullptr)
        return MMSYSERR_INVALHANDLE;
    const MIXERCONTROL* control = FindControl(*mixer, controlId);
    if (control == nullptr)
        return MIXERR_INVALCONTROL;
    if (value < control->dwMinimum)
        value = control->dwMinimum;
    if (value > control->dwMaximum)
        value = control->dwMaximum;
    return mixer->device->SetValue(controlId, 0, value) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

}  // namespace velmo::os
