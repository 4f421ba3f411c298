// Device events reach the queue as WM_DEVICECHANGE, and the simulated
// microphone's volume is reachable through the recording mixer.
#include "os/DeviceServices.h"

#include <devices/AudioDevice.h>
#include <devices/DeviceNotifier.h>
#include <devices/SimulatedDevices.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include "os/Mixer.h"

namespace velmo::os {
namespace {

// Follows device changes from the notifier through a message source and a queue to a recording
// sink, and follows a volume from the recording mixer down to the simulated microphone. Events are
// posted first and seen only once the queue is dispatched, so the tests poll the queue's
// descriptor before looking at what the sink holds. The source has to be started before an event
// is posted. Device registration and the mixer list belong to the whole process, so those tests
// leave state behind for later ones.
struct Seen {
    UINT message;
    WPARAM wParam;
    std::string name;
};

class Sink : public MessageSink {
  public:
    // The name is copied out of the lParam block during delivery, so later checks do not depend on
    // how long that block lives. A message without a block is recorded with an empty name.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const auto* head = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
        seen.push_back({message, wParam,
                        head != nullptr ? ReadDeviceInterfaceName(head, head->dbcc_size) : ""});
        return 1;
    }
    std::vector<Seen> seen;
};

// Waits (bounded) until `count` messages have been delivered.
void DispatchUntil(MessageQueue& queue, Sink& sink, std::size_t count, int rounds = 500) {
    // Stops early once enough messages are in. Otherwise 500 rounds of at most 10 ms make about 5
    // seconds of waiting, and 20 rounds about 0.2 seconds.
    for (int i = 0; i < rounds && sink.seen.size() < count; ++i) {
        pollfd p{queue.EventFd(), POLLIN, 0};
        poll(&p, 1, 10);
        // Dispatches after a timeout too, so the result of poll does not matter.
        queue.Dispatch(sink);
    }
}

TEST(DeviceServicesTest, ArrivalAndRemovalBecomeDeviceChangeMessages) {
    MessageQueue queue;
    DeviceMessageSource source(queue);
    ASSERT_TRUE(source.Start());
    devices::DeviceChangeEvent event;
    event.deviceName = devices::UsbDeviceInterfaceName(0x3F1C, 0xC5A1, "sim0");
    // Posted first on purpose: if it were forwarded, it would take the place of the arrival in
    // seen[0].
    event.eventType = 0x8006;  // a custom event: no message
    devices::PostDeviceChange(event);
    event.eventType = devices::kDbtDeviceArrival;
    devices::PostDeviceChange(event);
    event.eventType = devices::kDbtDeviceRemoveComplete;
    devices::PostDeviceChange(event);

    Sink sink;
    DispatchUntil(queue, sink, 2);
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].message, WM_DEVICECHANGE);
    EXPECT_EQ(sink.seen[0].wParam, DBT_DEVICEARRIVAL);
    // Only eventType changes between the posts, so the name still matches the first message.
    EXPECT_EQ(sink.seen[0].name, event.deviceName);
    EXPECT_EQ(sink.seen[1].wParam, DBT_DEVICEREMOVECOMPLETE);

    source.Stop();
    event.eventType = devices::kDbtDeviceArrival;
    devices::PostDeviceChange(event);
    // Unsubscribing waits for a running callback, so nothing can come now;
    // a few rounds show that nothing does.
    DispatchUntil(queue, sink, 3, 20);
    // The wait asks for a third message, so it runs all its rounds instead of returning at once
    // with the two already seen.
    EXPECT_EQ(sink.seen.size(), 2u);
}

TEST(DeviceServicesTest, UnpluggingTheSimulatedCameraIsARemoval) {
    ASSERT_TRUE(SUCCEEDED(devices::SimConfigure("3f1c:c5a1")));
    MessageQueue queue;
    DeviceMessageSource source(queue);
    ASSERT_TRUE(source.Start());
    // Index 0 is the one camera configured above.
    ASSERT_EQ(devices::SimUnplug(0), S_OK);
    Sink sink;
    DispatchUntil(queue, sink, 1);
    ASSERT_GE(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].wParam, DBT_DEVICEREMOVECOMPLETE);
    // The ids are configured in lower case but appear in upper case in the interface name.
    EXPECT_NE(sink.seen[0].name.find("VID_3F1C&PID_C5A1"), std::string::npos);
}

TEST(DeviceServicesTest, RegistrationGivesOneHandleOrFailsWithTheForcedCode) {
    // The registration lasts for the process: it posts to the process's queue.
    MessageQueue& queue = MainMessageQueue();
    {
        // The forced failure comes before the first successful registration and ends with this
        // block, so the calls below can succeed.
        ScopedDeviceNotificationFailure failure(ERROR_NOT_ENOUGH_MEMORY);
        // Cleared so that the code read afterwards must come from the failing call and not from an
        // earlier one.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RegisterDeviceNotification(queue), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
    HDEVNOTIFY first = RegisterDeviceNotification(queue);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RegisterDeviceNotification(queue), first);
}

TEST(DeviceServicesTest, SimulatedMicrophoneVolumeThroughTheMixer) {
    setenv("VELMO_SIMMIC", "1", 1);
    SetSystemMixersEnabled(false);
    RegisterDeviceMixers();
    const UINT count = MixerGetNumDevs();
    // Once only: registering again adds no second copy of the inputs' mixers.
    RegisterDeviceMixers();
    EXPECT_EQ(MixerGetNumDevs(), count);

    // 1999 stands for "not found"; the assertion after the loop stops the test before it could be
    // used as a device id.
    UINT id = 1999;
    for (UINT i = 0; i < count; ++i) {
        MIXERCAPS caps;
        if (MixerGetDevCaps(i, &caps) == MMSYSERR_NOERROR &&
            caps.szPname == devices::kSimMicrophoneName)
            id = i;
    }
    ASSERT_NE(id, 1999u);
    HMIXER mixer = nullptr;
    ASSERT_EQ(MixerOpen(&mixer, id), MMSYSERR_NOERROR);
    MIXERLINE wavein;
    // The line is looked up by its type; the call fills in the line id, destination and connection
    // count used below.
    wavein.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    ASSERT_EQ(MixerGetLineInfo(mixer, &wavein, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
    std::vector<MIXERCONTROL> controls;
    ASSERT_EQ(
        MixerGetLineControls(mixer, wavein.dwLineID, MIXER_GETLINECONTROLSF_ALL, 0, &controls),
        MMSYSERR_NOERROR);
    EXPECT_TRUE(controls.empty());  // the volume sits on the microphone source
    // One connection means that source index 0 is the only one to ask for.
    ASSERT_EQ(wavein.cConnections, 1u);
    MIXERLINE mic;
    mic.dwDestination = wavein.dwDestination;
    mic.dwSource = 0;
    ASSERT_EQ(MixerGetLineInfo(mixer, &mic, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(mic.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
    ASSERT_EQ(MixerGetLineControls(mixer, mic.dwLineID, MIXER_GETLINECONTROLSF_ONEBYTYPE,
                                   MIXERCONTROL_CONTROLTYPE_VOLUME, &controls),
              MMSYSERR_NOERROR);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].dwMaximum, 65535u);
    // 12345 lies within the range 0 to 65535 and is unlikely to be a starting value, so reading it
    // back shows that the write took effect.
    ASSERT_EQ(MixerSetControlDetails(mixer, controls[0].dwControlID, 12345), MMSYSERR_NOERROR);
    DWORD value = 0;
    ASSERT_EQ(MixerGetControlDetails(mixer, controls[0].dwControlID, &value), MMSYSERR_NOERROR);
    EXPECT_EQ(value, 12345u);
    MixerClose(mixer);

    // The device itself sees the new volume.
    for (auto& input : devices::EnumerateAudioInputDevices()) {
        // Asks the device's own mixer after the handle was closed, so the value cannot merely be
        // something the handle remembered.
        if (input->FriendlyName() == devices::kSimMicrophoneName) {
            EXPECT_EQ(input->Mixer()->Value(), 12345u);
        }
    }
}

}  // namespace
}  // namespace velmo::os
