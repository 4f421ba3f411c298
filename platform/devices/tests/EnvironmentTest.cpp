// The simulated devices as a process gets them from its environment: run
// with VELMO_SIMCAM holding good and malformed entries and VELMO_SIMMIC=1.
#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmo::devices::test {
namespace {

// The environment as a launcher would set it, before anything reads it.
[[maybe_unused]] const bool kEnvironmentSet = [] {
    setenv("VELMO_SIMCAM", "3f1c:c5a1; 3f1c-c5a2 ;3F1C:C5A5;", 1);
    setenv("VELMO_SIMMIC", "1", 1);
    return true;
}();

TEST(SimEnvironment, ListIsReadOnceAndBadEntriesReportedOnce) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SimCameraCount(), 2);
    EXPECT_EQ(EnumerateVideoInputDevices().size() >= 2, true);
    EXPECT_EQ(SimCameraCount(), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("\"3f1c-c5a2\""), std::string::npos) << err;
    WORD vid = 0, pid = 0;
    ASSERT_TRUE(SimCameraIds(1, &vid, &pid));
    EXPECT_EQ(vid, 0x3F1C);
    EXPECT_EQ(pid, 0xC5A5);
    EXPECT_FALSE(SimCameraIds(2, &vid, &pid));
    EXPECT_FALSE(SimControlSocketPath().empty()) << "the first camera starts the control socket";
}

TEST(SimEnvironment, MicrophoneStaysWithoutCamerasWhenAskedFor) {
    ASSERT_EQ(EnumerateAudioInputDevices().size(), 1u);
    ASSERT_EQ(SimConfigure(""), S_OK);
    EXPECT_EQ(EnumerateAudioInputDevices().size(), 1u) << "VELMO_SIMMIC=1 keeps it";
}

}  // namespace
}  // namespace velmo::devices::test
