// The recording mixer, shaped after the waveform-audio mixer calls Kamview's
// recording-volume logic makes: count and name the mixer devices, open one,
// find its wave-in destination line and that line's source lines, list a
// line's controls, and get or set one unsigned value of one control for one
// channel.
//
// Devices: one per capture source of the sound server (PulseAudio or
// PipeWire), named by its description as the media layer names audio
// inputs; then one per ALSA card, named by the card's name; then every
// device a provider registered (the simulated microphone's mixer among
// them). Device ids are positions in that order, valid until the
// set of devices changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <velmo/WinTypes.h>

namespace velmo::os {

using MMRESULT = std::uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_BASS = 0x50030002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_TREBLE = 0x50030003;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_EQUALIZER = 0x50030004;

// How MixerGetLineInfo picks the line.
constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;    // by line.dwDestination
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;         // by dwDestination and dwSource
constexpr DWORD MIXER_GETLINEINFOF_LINEID = 2;         // by dwLineID
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 3;  // by dwComponentType

// How MixerGetLineControls picks the controls.
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 1;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;

struct MIXERCAPS {
    std::string szPname;  // the device's name, UTF-8
    DWORD cDestinations = 0;
};

struct MIXERLINE {
    DWORD dwDestination = 0;
    DWORD dwSource = 0;
    DWORD dwLineID = 0;
    DWORD dwComponentType = 0;
    DWORD cChannels = 0;
    DWORD cConnections = 0;  // source lines of a destination, 0 for a source
    DWORD cControls = 0;
    std::string szName;
};

struct MIXERCONTROL {
    DWORD dwControlID = 0;
    DWORD dwControlType = 0;
    DWORD dwMinimum = 0;
    DWORD dwMaximum = 0;
    std::string szName;
};

// What a backend describes: the lines of one mixer and their controls. Line
// ids and control ids are the backend's and must be unique in the device.
struct MixerLineDescription {
    MIXERLINE line;  // dwDestination, dwSource, cConnections filled by the layer
    std::vector<MIXERCONTROL> controls;
    std::vector<MixerLineDescription> sources;  // only for destinations
};

// One mixer device as a backend provides it.
class MixerDevice {
  public:
    virtual ~MixerDevice() = default;
    virtual std::string Name() const = 0;
    // The destination lines with their sources; called at each open.
    virtual std::vector<MixerLineDescription> Destinations() = 0;
    // One unsigned value of `controlId` for `channel` (0 is the first).
    [[nodiscard]] virtual bool GetValue(DWORD controlId, DWORD channel, DWORD* value) = 0;
    [[nodiscard]] virtual bool SetValue(DWORD controlId, DWORD channel, DWORD value) = 0;
};

// Registers a provider of further mixer devices, asked at every count.
// Returns a token for UnregisterMixerProvider.
int RegisterMixerProvider(std::function<std::vector<std::shared_ptr<MixerDevice>>()> provider);
void UnregisterMixerProvider(int token);
// Leaves the system's mixers (sound-server sources and ALSA cards) out, so
// that only registered devices count (for tests).
void SetSystemMixersEnabled(bool enabled);
// The same; kept for callers written against its first name.
void SetAlsaMixersEnabled(bool enabled);

struct MixerHandle;
using HMIXER = MixerHandle*;

// The number of mixer devices present now.
UINT MixerGetNumDevs();

// Name and destination count of device `id`. MMSYSERR_BADDEVICEID past the
// last device.
MMRESULT MixerGetDevCaps(UINT id, MIXERCAPS* caps);

// Opens device `id` into *mixer. MMSYSERR_BADDEVICEID past the last device,
// MMSYSERR_NODRIVER when the device cannot be opened now.
MMRESULT MixerOpen(HMIXER* mixer, UINT id);

// Closes a handle from MixerOpen; MMSYSERR_INVALHANDLE for null.
MMRESULT MixerClose(HMIXER mixer);

// Fills *line for the line chosen by `flags` from the fields of *line.
// MIXERR_INVALLINE when no line matches, MMSYSERR_INVALFLAG for an unknown
// flag, MMSYSERR_INVALHANDLE for a bad handle.
MMRESULT MixerGetLineInfo(HMIXER mixer, MIXERLINE* line, DWORD flags);

// The controls of line `lineId`: all of them, or the one whose id or type
// is `idOrType`. MIXERR_INVALLINE for an unknown line, MIXERR_INVALCONTROL
// when the one asked for does not exist.
MMRESULT MixerGetLineControls(HMIXER mixer, DWORD lineId, DWORD flags, DWORD idOrType,
                              std::vector<MIXERCONTROL>* controls);

// One unsigned value of control `controlId`, first channel.
// MIXERR_INVALCONTROL for an unknown control, MMSYSERR_ERROR when the
// device fails to answer.
MMRESULT MixerGetControlDetails(HMIXER mixer, DWORD controlId, DWORD* value);

// Sets one unsigned value given for one channel, which applies to every
// channel of the control alike (clamped to the control's range). Results as
// MixerGetControlDetails.
MMRESULT MixerSetControlDetails(HMIXER mixer, DWORD controlId, DWORD value);

}  // namespace velmo::os
