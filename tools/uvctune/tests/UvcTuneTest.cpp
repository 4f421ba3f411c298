// uvctune on hive fixtures: which instances get the driver flag, the exit
// codes, and a hive this user may not write.
#include "HiveFixture.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

namespace velmo::testing {
namespace {

const std::string kUsb = "SYSTEM\\ControlSet001\\Enum\\USB\\";
const std::string kClass = "SYSTEM\\ControlSet001\\Control\\Class\\";
const std::string kImage = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

class UvcTuneTest : public MachineHiveTest {
  protected:
    ToolResult RunUvcTune() { return RunTool({BuildDir() + "/bin/uvctune"}); }
    // An instance key with its class and driver, and the driver key itself.
    void Instance(const std::string& device, const std::string& instance, const char* cls,
                  const char* driver, bool createDriverKey = true) {
        std::string path = kUsb + device + "\\" + instance;
        ASSERT_NO_FATAL_FAILURE(CreateKey(path));
        if (cls != nullptr) {
            ASSERT_NO_FATAL_FAILURE(SetText(path, "Class", cls));
        }
        if (driver != nullptr) {
            ASSERT_NO_FATAL_FAILURE(SetText(path, "Driver", driver));
            if (createDriverKey && *driver) {
                ASSERT_NO_FATAL_FAILURE(CreateKey(kClass + driver));
            }
        }
    }
};

TEST_F(UvcTuneTest, WritesTheFlagForImagingInstancesOfTheVendorOnly) {
    struct Case {
        const char* device;
        const char* cls;
        const char* driver;
        bool written;
    };
    const Case cases[] = {
        {"VID_3F1C&PID_C5A1&MI_00", "Image", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000", true},
        // The device id is upper-cased before the vendor is compared.
        {"vid_3f1c&pid_c5a2", "IMAGE", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0001", true},
        {"VID_3F1C&PID_C5A7&MI_02", "image", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0002", true},
        // The vendor only later in the name does not match.
        {"VID_046D&PID_0825&VID_3F1C", "Image", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0003",
         false},
        {"VID_3F1D&PID_C5A1", "Image", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0004", false},
        // The composite parent is of the USB class.
        {"VID_3F1C&PID_C5A1", "USB", "{36fc9e60-c465-11cf-8056-444553540000}\\0000", false},
        // The class must be exactly IMAGE.
        {"VID_3F1C&PID_C5A3&MI_00", "Imaging", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0005",
         false},
        {"VID_3F1C&PID_C5A4&MI_00", nullptr, "{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0006", false},
    };
    for (const auto& c : cases)
        ASSERT_NO_FATAL_FAILURE(Instance(c.device, "6&1a2b&0&0000", c.cls, c.driver));
    // An imaging instance without a driver, and one whose driver key is missing.
    ASSERT_NO_FATAL_FAILURE(Instance("VID_3F1C&PID_C5A5&MI_00", "6&aa&0&0000", "Image", nullptr));
    ASSERT_NO_FATAL_FAILURE(Instance("VID_3F1C&PID_C5A6&MI_00", "6&bb&0&0000", "Image",
                                     (kImage + "\\0099").c_str(), false));

    ToolResult result = RunUvcTune();
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Output, "");
    for (const auto& c : cases)
        EXPECT_EQ(Dword(kClass + c.driver, "UvcFlags"), c.written ? 16 : -1) << c.device;
    // A driver key that does not exist is not created.
    EXPECT_FALSE(KeyExists(kClass + kImage + "\\0099"));
}

TEST_F(UvcTuneTest, EveryInstanceOfADeviceIsVisited) {
    ASSERT_NO_FATAL_FAILURE(
        Instance("VID_3F1C&PID_C5A1&MI_00", "6&1&0&0000", "Image", (kImage + "\\0000").c_str()));
    ASSERT_NO_FATAL_FAILURE(
        Instance("VID_3F1C&PID_C5A1&MI_00", "6&2&0&0000", "USB", (kImage + "\\0001").c_str()));
    ASSERT_NO_FATAL_FAILURE(
        Instance("VID_3F1C&PID_C5A1&MI_00", "6&3&0&0000", "Image", (kImage + "\\0002").c_str()));
    ASSERT_EQ(RunUvcTune().ExitStatus, 0);
    EXPECT_EQ(Dword(kClass + kImage + "\\0000", "UvcFlags"), 16);
    EXPECT_EQ(Dword(kClass + kImage + "\\0001", "UvcFlags"), -1);
    EXPECT_EQ(Dword(kClass + kImage + "\\0002", "UvcFlags"), 16);
}

TEST_F(UvcTuneTest, AnOldValueIsOverwrittenAndASecondRunChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(
        Instance("VID_3F1C&PID_C5A1&MI_00", "6&1&0&0000", "Image", (kImage + "\\0000").c_str()));
    ASSERT_NO_FATAL_FAILURE(SetDword(kClass + kImage + "\\0000", "UvcFlags", 5));
    ASSERT_EQ(RunUvcTune().ExitStatus, 0);
    EXPECT_EQ(Dword(kClass + kImage + "\\0000", "UvcFlags"), 16);
    ASSERT_EQ(RunUvcTune().ExitStatus, 0);
    EXPECT_EQ(Dword(kClass + kImage + "\\0000", "UvcFlags"), 16);
}

TEST_F(UvcTuneTest, AnEmptyDriverDoesNotNameTheClassKey) {
    ASSERT_NO_FATAL_FAILURE(Instance("VID_3F1C&PID_C5A1&MI_00", "6&1&0&0000", "Image", ""));
    ASSERT_NO_FATAL_FAILURE(CreateKey("SYSTEM\\ControlSet001\\Control\\Class"));
    ASSERT_EQ(RunUvcTune().ExitStatus, 0);
    EXPECT_EQ(Dword("SYSTEM\\ControlSet001\\Control\\Class", "UvcFlags"), -1);
}

TEST_F(UvcTuneTest, WithoutTheUsbKeyTheExitCodeIsMinusOne) {
    ASSERT_NO_FATAL_FAILURE(CreateKey("SYSTEM\\ControlSet001\\Enum"));
    EXPECT_EQ(RunUvcTune().ExitStatus, 255);
    // The current control set link is never used instead.
    ASSERT_NO_FATAL_FAILURE(CreateKey("SYSTEM\\CurrentControlSet\\Enum\\USB"));
    EXPECT_EQ(RunUvcTune().ExitStatus, 255);
}

TEST_F(UvcTuneTest, WithoutWriteAccessTheWalkWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(
        Instance("VID_3F1C&PID_C5A1&MI_00", "6&1&0&0000", "Image", (kImage + "\\0000").c_str()));
    ASSERT_NO_FATAL_FAILURE(SetDword(kClass + kImage + "\\0000", "UvcFlags", 5));
    ASSERT_EQ(chmod((RegistryDir() + "/HKLM.db").c_str(), 0444), 0);
    ToolResult result = RunUvcTune();
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(Dword(kClass + kImage + "\\0000", "UvcFlags"), 5);
}

}  // namespace
}  // namespace velmo::testing
