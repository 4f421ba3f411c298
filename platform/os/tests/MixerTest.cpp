// The mixer calls, walked the way the recording-volume logic walks them,
// on a registered test device.
#include "os/Mixer.h"

#include <gtest/gtest.h>

#include <map>

namespace velmo::os {
namespace {

// A mixer like a USB microphone's: a wave-in destination without a volume
// of its own and one microphone source with a volume.
class FakeMixer : public MixerDevice {
  public:
    // By default the wave-in line offers just a mute control, so a search for a fader has to go on
    // to the sources. With destinationVolume it also gets a fader and a treble control.
    explicit FakeMixer(std::string name, bool destinationVolume = false)
        : name_(std::move(name)), destinationVolume_(destinationVolume) {}
    std::string Name() const override { return name_; }
    // Builds the description afresh on each call. Speakers are returned first, so the wave-in
    // destination has index 1, which the source lookups in the tests depend on.
    std::vector<MixerLineDescription> Destinations() override {
        MixerLineDescription wavein;
        wavein.line.dwLineID = 0xFFFF0000;
        wavein.line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        wavein.line.szName = "Recording";
        wavein.controls.push_back({7, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 1, "Mute"});
        if (destinationVolume_) {
            wavein.controls.push_back({8, MIXERCONTROL_CONTROLTYPE_FADER, 0, 100, "Fader"});
            // Its maximum of 200 differs from the fader's 100, so a test can tell from the range
            // which of the two was picked.
            wavein.controls.push_back({9, MIXERCONTROL_CONTROLTYPE_TREBLE, 0, 200, "Treble"});
        }
        MixerLineDescription line;
        line.line.dwLineID = 0x10000;
        line.line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        line.controls.push_back({20, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, "Line"});
        MixerLineDescription mic;
        mic.line.dwLineID = 0x20000;
        mic.line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        mic.controls.push_back({30, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 65535, "Mic"});
        // The line input comes before the microphone, so a search that simply took source 0 would
        // end up with control 20 instead of 30.
        wavein.sources = {line, mic};
        MixerLineDescription speakers;
        speakers.line.dwLineID = 0xFFFF0001;
        speakers.line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        return {speakers, wavein};
    }
    // An id that was never written reads as 0, since the map creates the missing entry.
    bool GetValue(DWORD id, DWORD, DWORD* value) override {
        *value = values_[id];
        return true;
    }
    // Stores whatever it is given without a range check, so the clamping seen in the tests is the
    // work of the mixer calls and not of this fake.
    bool SetValue(DWORD id, DWORD, DWORD value) override {
        values_[id] = value;
        return true;
    }

  private:
    std::string name_;
    bool destinationVolume_;
    std::map<DWORD, DWORD> values_;
};

class MixerTest : public ::testing::Test {
  protected:
    // With the system's mixers off, device numbers 0 and 1 are the two fakes on whatever machine
    // this runs. The provider hands out shared pointers to the same objects each time, so written
    // values persist between calls.
    void SetUp() override {
        SetSystemMixersEnabled(false);
        token_ = RegisterMixerProvider([this] { return devices_; });
    }
    // The provider captures this, so it must be unregistered before the fixture is destroyed. The
    // system mixers are then switched on again for tests that follow.
    void TearDown() override {
        UnregisterMixerProvider(token_);
        SetSystemMixersEnabled(true);
    }
    // The order matters: it gives the built-in device number 0 and the USB one number 1.
    std::vector<std::shared_ptr<MixerDevice>> devices_{
        std::make_shared<FakeMixer>("Built-in Audio", true),
        std::make_shared<FakeMixer>("USB Camera Microphone")};
    int token_ = 0;
};

// What the settings window does to find the microphone's volume control.
struct Found {
    // Keeps this initial value when no device of the wanted name could be opened; ok tells whether
    // the other fields mean anything.
    UINT mixer = 1999;
    DWORD lineId = 0, controlId = 0, minimum = 0, maximum = 0;
    bool ok = false;
};

// Opens the first device with the given name and prefers a fader on its wave-in line. If there is
// none, it takes the volume control of the first microphone source. The result has ok false when
// neither is found.
Found FindMicrophoneControl(const std::string& deviceName) {
    Found found;
    HMIXER mixer = nullptr;
    const UINT count = MixerGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIXERCAPS caps;
        // The order of the conditions matters: caps is read only after a successful query, and
        // only a device with the right name is opened. If opening fails, the search goes on with
        // the next device.
        if (MixerGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == deviceName &&
            MixerOpen(&mixer, i) == MMSYSERR_NOERROR) {
            found.mixer = i;
            break;
        }
    }
    // A null handle means nothing was opened, so there is nothing to close on this path.
    if (mixer == nullptr)
        return found;
    MIXERLINE wavein;
    // The line is looked up by its type. The call fills in its id, its destination index and its
    // number of sources, which the steps below use.
    wavein.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    EXPECT_EQ(MixerGetLineInfo(mixer, &wavein, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    found.lineId = wavein.dwLineID;
    std::vector<MIXERCONTROL> controls;
    EXPECT_EQ(
        MixerGetLineControls(mixer, wavein.dwLineID, MIXER_GETLINECONTROLSF_ALL, 0, &controls),
        MMSYSERR_NOERROR);
    for (const MIXERCONTROL& c : controls) {
        // Accepts the types 0x50030000 to 0x50030004, the fader class from plain fader to
        // equalizer. Mute lies outside it. There is no break, so a later match replaces an earlier
        // one.
        if (c.dwControlType > 0x5002FFFF && c.dwControlType <= 0x50030004) {
            found = {found.mixer, wavein.dwLineID, c.dwControlID, c.dwMinimum, c.dwMaximum, true};
        }
    }
    // Runs only if the wave-in line gave no fader. Sources are numbered from 0 within their
    // destination, so both indexes are needed for the lookup.
    for (DWORD s = 0; !found.ok && s < wavein.cConnections; ++s) {
        MIXERLINE source;
        source.dwDestination = wavein.dwDestination;
        source.dwSource = s;
        if (MixerGetLineInfo(mixer, &source, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
            continue;
        if (source.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)
            continue;
        std::vector<MIXERCONTROL> volume;
        if (MixerGetLineControls(mixer, source.dwLineID, MIXER_GETLINECONTROLSF_ONEBYTYPE,
                                 MIXERCONTROL_CONTROLTYPE_VOLUME, &volume) == MMSYSERR_NOERROR) {
            // Element 0 is read only after the call has succeeded, which means that a control of
            // this type exists.
            found = {found.mixer,         source.dwLineID,     volume[0].dwControlID,
                     volume[0].dwMinimum, volume[0].dwMaximum, true};
        }
        // The first microphone source settles the search, even if it has no volume control; later
        // sources are not tried.
        break;
    }
    MixerClose(mixer);
    return found;
}

TEST_F(MixerTest, DevicesAreCountedAndNamed) {
    ASSERT_EQ(MixerGetNumDevs(), 2u);
    MIXERCAPS caps;
    ASSERT_EQ(MixerGetDevCaps(1, &caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "USB Camera Microphone");
    EXPECT_EQ(caps.cDestinations, 2u);
    // Valid numbers run from 0 to count - 1, so with two devices number 2 is the first bad one.
    EXPECT_EQ(MixerGetDevCaps(2, &caps), MMSYSERR_BADDEVICEID);
    HMIXER mixer = nullptr;
    EXPECT_EQ(MixerOpen(&mixer, 5), MMSYSERR_BADDEVICEID);
    // A failed open leaves the caller's handle null.
    EXPECT_EQ(mixer, nullptr);
    EXPECT_EQ(MixerClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(MixerTest, SystemMixersComeFirstAndRegisteredOnesFollow) {
    SetSystemMixersEnabled(true);
    // Without a sound server or card here the system part is empty; with
    // them it comes first. Either way the registered devices end the list.
    const UINT count = MixerGetNumDevs();
    ASSERT_GE(count, 2u);
    MIXERCAPS caps;
    // How many system devices come first depends on the machine, so the registered device is
    // addressed from the end of the list.
    ASSERT_EQ(MixerGetDevCaps(count - 1, &caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "USB Camera Microphone");
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(MixerGetDevCaps(i, &caps), MMSYSERR_NOERROR);
        EXPECT_FALSE(caps.szPname.empty()) << i;
    }
    SetSystemMixersEnabled(false);
}

// The wave-in controls come in the order mute 7, fader 8, treble 9. Mute is passed over, 8 is
// stored and then replaced by 9.
TEST_F(MixerTest, TheLastFaderOfTheWaveInLineWins) {
    const Found f = FindMicrophoneControl("Built-in Audio");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.mixer, 0u);
    EXPECT_EQ(f.controlId, 9u);  // treble after fader; the mute control is no fader
    EXPECT_EQ(f.maximum, 200u);
}

// The wave-in line has only its mute control here, so the sources are walked: source 0 is a line
// input and is skipped, and source 1 is the microphone with control 30.
TEST_F(MixerTest, WithoutAFaderTheMicrophoneSourceVolumeIsUsed) {
    const Found f = FindMicrophoneControl("USB Camera Microphone");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.mixer, 1u);
    EXPECT_EQ(f.lineId, 0x20000u);
    EXPECT_EQ(f.controlId, 30u);
    EXPECT_EQ(f.maximum, 65535u);
    EXPECT_FALSE(FindMicrophoneControl("No Such Device").ok);
}

TEST_F(MixerTest, OneValueIsReadAndWrittenAndClampedToTheRange) {
    const Found f = FindMicrophoneControl("Built-in Audio");
    HMIXER mixer = nullptr;
    ASSERT_EQ(MixerOpen(&mixer, f.mixer), MMSYSERR_NOERROR);
    MIXERLINE line;
    line.dwLineID = f.lineId;
    ASSERT_EQ(MixerGetLineInfo(mixer, &line, MIXER_GETLINEINFOF_LINEID), MMSYSERR_NOERROR);
    std::vector<MIXERCONTROL> controls;
    // With ONEBYID the control id alone selects the control, so the line id is passed as 0.
    ASSERT_EQ(
        MixerGetLineControls(mixer, 0, MIXER_GETLINECONTROLSF_ONEBYID, f.controlId, &controls),
        MMSYSERR_NOERROR);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(MixerSetControlDetails(mixer, f.controlId, 150), MMSYSERR_NOERROR);
    DWORD value = 0;
    EXPECT_EQ(MixerGetControlDetails(mixer, f.controlId, &value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 150u);
    // The treble control ranges from 0 to 200: 150 was kept as written, while 70000 is accepted
    // without an error and read back as 200.
    EXPECT_EQ(MixerSetControlDetails(mixer, f.controlId, 70000), MMSYSERR_NOERROR);
    MixerGetControlDetails(mixer, f.controlId, &value);
    EXPECT_EQ(value, 200u);
    MixerClose(mixer);
}

TEST_F(MixerTest, BadLinesControlsFlagsAndHandles) {
    HMIXER mixer = nullptr;
    ASSERT_EQ(MixerOpen(&mixer, 1), MMSYSERR_NOERROR);
    MIXERLINE line;
    line.dwLineID = 0x12345;
    EXPECT_EQ(MixerGetLineInfo(mixer, &line, MIXER_GETLINEINFOF_LINEID), MIXERR_INVALLINE);
    // The device has destinations 0 and 1 only. An index out of range is an invalid parameter,
    // whereas an unknown line id is an invalid line.
    line.dwDestination = 9;
    EXPECT_EQ(MixerGetLineInfo(mixer, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);
    // Destination 1 is the wave-in line with sources 0 and 1, so source 2 is just past the end.
    line.dwDestination = 1;
    line.dwSource = 2;
    EXPECT_EQ(MixerGetLineInfo(mixer, &line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_INVALPARAM);
    EXPECT_EQ(MixerGetLineInfo(mixer, &line, 77), MMSYSERR_INVALFLAG);
    std::vector<MIXERCONTROL> controls;
    EXPECT_EQ(MixerGetLineControls(mixer, 0x12345, MIXER_GETLINECONTROLSF_ALL, 0, &controls),
              MIXERR_INVALLINE);
    // The microphone line exists but carries only a volume control, so the error concerns the
    // control and not the line.
    EXPECT_EQ(MixerGetLineControls(mixer, 0x20000, MIXER_GETLINECONTROLSF_ONEBYTYPE,
                                   MIXERCONTROL_CONTROLTYPE_BASS, &controls),
              MIXERR_INVALCONTROL);
    DWORD value = 0;
    EXPECT_EQ(MixerGetControlDetails(mixer, 999, &value), MIXERR_INVALCONTROL);
    EXPECT_EQ(MixerSetControlDetails(mixer, 999, 1), MIXERR_INVALCONTROL);
    // Control 30 does exist on the open device, so the null handle is what this call is refused
    // for.
    EXPECT_EQ(MixerGetControlDetails(nullptr, 30, &value), MMSYSERR_INVALHANDLE);
    MixerClose(mixer);
}

}  // namespace
}  // namespace velmo::os
