// Arrival and removal events of the simulated cameras, and the simulated
// microphone's stream and mixer.
#include <devices/AudioDevice.h>
#include <devices/DeviceNotifier.h>
#include <devices/SimulatedDevices.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmo::devices::test {
namespace {

// Checks which plug and unplug events reach subscribers, and how the simulated microphone's sound
// follows its mixer. Tests that need a device set up the cameras with SimConfigure first and
// subscribe afterwards. Callbacks store what they get under a mutex, or count it in an atomic,
// while the test thread polls with WaitFor. EventLog is the shared recorder: it subscribes for its
// lifetime and drops events of real hardware, so exact event counts hold on any machine.
struct EventLog {
    std::mutex mutex;
    std::vector<DeviceChangeEvent> events;
    int id = 0;

    EventLog() {
        id = SubscribeDeviceChanges([this](const DeviceChangeEvent& e) {
            if (!e.simulated)
                return;  // a real USB device of the test machine
            std::lock_guard lock(mutex);
            events.push_back(e);
        });
    }
    // The destructor body runs before the members are destroyed, so the subscription ends while
    // the mutex and the vector still exist.
    ~EventLog() { UnsubscribeDeviceChanges(id); }
    std::size_t Size() {
        std::lock_guard lock(mutex);
        return events.size();
    }
    // Returns a copy, since a reference into the vector could dangle once the lock is gone and
    // another event arrives.
    DeviceChangeEvent At(std::size_t i) {
        std::lock_guard lock(mutex);
        return events.at(i);
    }
};

TEST(DeviceNotifier, InterfaceNameSpellsIdsInUpperCase) {
    EXPECT_EQ(UsbDeviceInterfaceName(0x3f1c, 0xc5a1, "5&1a&0&2"),
              "\\\\?\\USB#VID_3F1C&PID_C5A1#5&1a&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    // '#' would split the name into other fields.
    EXPECT_EQ(UsbDeviceInterfaceName(1, 2, "a#b").find("a#b"), std::string::npos);
}

TEST(DeviceNotifier, SimulatedPlugAndUnplugAreReported) {
    ASSERT_EQ(SimConfigure("3f1c:c5a1;3f1c:c5a3"), S_OK);
    EventLog log;
    ASSERT_GT(log.id, 0);
    ASSERT_EQ(SimUnplug(1), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Size() == 1; }));
    DeviceChangeEvent e = log.At(0);
    EXPECT_EQ(e.eventType, kDbtDeviceRemoveComplete);
    EXPECT_EQ(e.deviceType, kDbtDevtypDeviceInterface);
    EXPECT_EQ(e.classGuid, kGuidDevinterfaceUsbDevice);
    EXPECT_NE(e.deviceName.find("VID_3F1C&PID_C5A3"), std::string::npos) << e.deviceName;
    EXPECT_EQ(e.productId, 0xC5A3);

    EXPECT_EQ(SimUnplug(1), S_FALSE);  // no change, no event
    ASSERT_EQ(SimPlug(kSimAllCameras), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Size() == 2; }));
    EXPECT_EQ(log.At(1).eventType, kDbtDeviceArrival);
    EXPECT_NE(log.At(1).deviceName.find("VID_3F1C&PID_C5A3"), std::string::npos);
    // The next change is the barrier: an arrival of camera 0, which was
    // plugged already, would come before it.
    ASSERT_EQ(SimUnplug(1), S_OK);
    // Waits for at least 3 rather than exactly 3, so that a surplus event fails the checks below
    // instead of running into the timeout.
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    EXPECT_EQ(log.At(2).eventType, kDbtDeviceRemoveComplete) << "camera 0 was plugged already";
    EXPECT_EQ(log.At(2).productId, 0xC5A3);
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_EQ(SimPlug(7), E_INVALIDARG);
}

TEST(DeviceNotifier, UnsubscribedCallbacksAreNotCalledAndEmptyOnesRefused) {
    ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
    EXPECT_EQ(SubscribeDeviceChanges(nullptr), 0);
    std::atomic<int> calls{0};
    const int id = SubscribeDeviceChanges([&](const DeviceChangeEvent& e) {
        if (e.simulated)
            ++calls;
    });
    EventLog witness;  // sees every event, so we know when delivery happened
    ASSERT_EQ(SimUnplug(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return witness.Size() == 1; }));
    // Read as soon as the witness has its event, so the test relies on the earlier subscriber
    // having been called by then.
    EXPECT_EQ(calls, 1);
    UnsubscribeDeviceChanges(id);
    ASSERT_EQ(SimPlug(0), S_OK);
    // The witness proves that the second event was delivered, which gives the unchanged count
    // below its meaning.
    ASSERT_TRUE(WaitFor([&] { return witness.Size() == 2; }));
    EXPECT_EQ(calls, 1);
    UnsubscribeDeviceChanges(12345);  // unknown: ignored
}

TEST(DeviceNotifier, UnsubscribeFromInsideTheCallbackDoesNotHang) {
    ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
    std::atomic<int> calls{0};
    // Atomic because the callback reads it while the test thread assigns it. The unplug comes
    // after the assignment, so the simulated event finds the real id.
    std::atomic<int> id{0};
    id = SubscribeDeviceChanges([&](const DeviceChangeEvent& e) {
        if (!e.simulated)
            return;
        ++calls;
        UnsubscribeDeviceChanges(id);
    });
    EventLog witness;
    ASSERT_EQ(SimUnplug(0), S_OK);
    ASSERT_EQ(SimPlug(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return witness.Size() == 2; }));
    EXPECT_EQ(calls, 1);
}

TEST(SimMicrophone, PresentWithACameraAndGoneWithout) {
    ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
    auto list = EnumerateAudioInputDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->FriendlyName(), kSimMicrophoneName);
    EXPECT_EQ(list[0]->Mixer()->Name(), list[0]->FriendlyName());
    const WAVEFORMATEX f = list[0]->Format();
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
    // With VELMO_SIMMIC set the microphone may stay without a camera, so its absence is checked
    // only when the variable is missing.
    if (std::getenv("VELMO_SIMMIC") == nullptr) {
        ASSERT_EQ(SimConfigure(""), S_OK);
        EXPECT_TRUE(EnumerateAudioInputDevices().empty());
    }
}

TEST(SimMicrophone, ToneFollowsTheMixerVolume) {
    ASSERT_EQ(SimConfigure("3f1c:c5a1"), S_OK);
    auto mic = EnumerateAudioInputDevices().at(0);
    IRecordingMixerControl* mixer = mic->Mixer();
    EXPECT_EQ(mixer->Minimum(), 0u);
    EXPECT_EQ(mixer->Maximum(), 65535u);
    // A value above the maximum is clamped, and SetValue returns what was really set.
    EXPECT_EQ(mixer->SetValue(70000), 65535u);
    EXPECT_EQ(mixer->Value(), 65535u);

    std::mutex m;
    std::vector<std::vector<std::int16_t>> blocks;
    std::vector<REFERENCE_TIME> starts;
    AudioStreamCallbacks cb;
    cb.onSample = [&](const AudioSample& s) {
        // The size is in bytes, so half of it is the number of 16-bit samples.
        std::vector<std::int16_t> v(s.size / 2);
        std::memcpy(v.data(), s.data, v.size() * 2);
        std::lock_guard lock(m);
        blocks.push_back(std::move(v));
        starts.push_back(s.start);
    };
    std::unique_ptr<IAudioStream> stream;
    ASSERT_EQ(mic->OpenStream(cb, &stream), S_OK);
    auto count = [&] {
        std::lock_guard lock(m);
        return blocks.size();
    };
    ASSERT_TRUE(WaitFor([&] { return count() >= 3; }));
    const std::size_t loudEnd = count();
    mixer->SetValue(16384);
    // Three more blocks make sure that block loudEnd + 2 exists and was made well after the volume
    // change; the block under way at the change may still be loud.
    ASSERT_TRUE(WaitFor([&] { return count() >= loudEnd + 3; }));
    mixer->SetValue(0);
    // One block of slack for a block already being made when the volume went to 0.
    const std::size_t quietFrom = count() + 1;
    ASSERT_TRUE(WaitFor([&] { return count() >= quietFrom + 2; }));
    stream->Stop();
    EXPECT_FALSE(stream->IsRunning());

    std::lock_guard lock(m);
    auto peak = [&](std::size_t i) {
        int p = 0;
        for (auto v : blocks[i])
            p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].size(), kSimMicrophoneBlockFrames);
        if (i > 0) {
            EXPECT_EQ(starts[i] - starts[i - 1], 100000) << "10 ms blocks";
        }
    }
    EXPECT_GT(peak(0), 32000);
    // 16384 of 65535 is a quarter of the volume, so the peak should be near 32767 / 4 = 8191.
    EXPECT_NEAR(peak(loudEnd + 2), 32767 / 4, 400);
    EXPECT_EQ(peak(quietFrom + 1), 0);
    // About 440 zero crossings per second: 8 or 9 in a 10 ms block.
    int crossings = 0;
    // A crossing is a change of sign between neighbours, with 0 counted as positive. Block 0 is
    // used because it was recorded at full volume.
    for (std::size_t i = 1; i < blocks[0].size(); ++i)
        if ((blocks[0][i - 1] < 0) != (blocks[0][i] < 0))
            ++crossings;
    EXPECT_GE(crossings, 8);
    EXPECT_LE(crossings, 10);
}

}  // namespace
}  // namespace velmo::devices::test
