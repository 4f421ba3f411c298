// usbenum on a fake sysfs tree and the simulated cameras, its keys read back,
// uvctune after it, and the installer step that runs them.
#include "HiveFixture.h"
#include "ToolRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kUsb = "SYSTEM\\ControlSet001\\Enum\\USB\\";
const std::string kClass = "SYSTEM\\ControlSet001\\Control\\Class\\";
const std::string kImage = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
const std::string kUsbClass = "{36fc9e60-c465-11cf-8056-444553540000}";

class UsbEnumTest : public MachineHiveTest {
  protected:
    void SetUp() override {
        MachineHiveTest::SetUp();
        sysfs = fs::path(TestPrefix()) /
                ("sysfs-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(sysfs);
    }
    void File(const std::string& dir, const std::string& name, const std::string& text) {
        fs::create_directories(sysfs / dir);
        std::ofstream(sysfs / dir / name) << text << "\n";
    }
    void Device(const std::string& name, const char* vendor, const char* product, int interfaces,
                const char* serial, const char* description) {
        File(name, "idVendor", vendor);
        File(name, "idProduct", product);
        File(name, "bNumInterfaces", " " + std::to_string(interfaces));
        if (serial != nullptr)
            File(name, "serial", serial);
        if (description != nullptr)
            File(name, "product", description);
    }
    void Interface(const std::string& name, const char* cls, const char* subclass,
                   const char* number) {
        File(name, "bInterfaceClass", cls);
        File(name, "bInterfaceSubClass", subclass);
        File(name, "bInterfaceNumber", number);
    }
    // The instance text of the device's display name: "6&" and the FNV-1a hash
    // of its resolved sysfs folder.
    std::string InstanceOf(const std::string& device) {
        std::string path = fs::canonical(sysfs / device).string();
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : path)
            hash = (hash ^ c) * 16777619u;
        char id[32];
        std::snprintf(id, sizeof id, "6&%08x&0&0000", hash);
        return id;
    }
    ToolResult RunUsbEnum(const std::string& simcam) {
        return RunTool({BuildDir() + "/bin/usbenum", sysfs.string()}, {{"VELMO_SIMCAM", simcam}});
    }
    fs::path sysfs;
};

TEST_F(UsbEnumTest, RegistersVideoFunctionsInTheWindowsLayout) {
    Device("1-2", "3f1c", "c5a1", 3, "SN\\01", "Velmo Cam");
    Interface("1-2:1.0", "0e", "01", "00");  // video control: the function
    Interface("1-2:1.1", "0e", "02", "01");  // video streaming of the same function
    Interface("1-2:1.2", "01", "01", "02");  // audio
    Device("1-3", "046d", "0825", 4, nullptr, nullptr);
    Interface("1-3:1.0", "0e", "01", "00");
    Device("2-1", "0bda", "8153", 1, nullptr, nullptr);
    Interface("2-1:1.0", "ff", "ff", "00");

    ToolResult result = RunUsbEnum("3f1c:c5a3");
    ASSERT_EQ(result.ExitStatus, 0) << result.Output;

    const std::string camera = kUsb + "VID_3F1C&PID_C5A1&MI_00\\" + InstanceOf("1-2");
    EXPECT_EQ(Text(camera, "Class"), "Image");
    EXPECT_EQ(Text(camera, "ClassGUID"), kImage);
    EXPECT_EQ(Text(camera, "DeviceDesc"), "Velmo Cam");
    const std::string cameraDriver = Text(camera, "Driver");
    EXPECT_THAT(cameraDriver, StartsWith(kImage + "\\"));
    EXPECT_EQ(Text(kClass + cameraDriver, "MatchingDeviceId"), "usb\\vid_3f1c&pid_c5a1&mi_00");
    EXPECT_EQ(Text(kClass + kImage, "Class"), "Image");
    // The composite parent, its serial made a single key name.
    const std::string parent = kUsb + "VID_3F1C&PID_C5A1\\SN_01";
    EXPECT_EQ(Text(parent, "Class"), "USB");
    EXPECT_THAT(Text(parent, "Driver"), StartsWith(kUsbClass + "\\"));

    const std::string other = kUsb + "VID_046D&PID_0825&MI_00\\" + InstanceOf("1-3");
    EXPECT_EQ(Text(other, "Class"), "Image");
    EXPECT_EQ(Text(other, "DeviceDesc"), "USB Video Device");
    EXPECT_FALSE(KeyExists(kUsb + "VID_0BDA&PID_8153"));

    const std::string simulated = kUsb + "VID_3F1C&PID_C5A3&MI_00\\7&2f1c0a5e&0&0000";
    EXPECT_EQ(Text(simulated, "Class"), "Image");
    const std::string simDriver = Text(simulated, "Driver");
    EXPECT_THAT(simDriver, StartsWith(kImage + "\\"));

    // Every function has a driver key of its own.
    std::set<std::string> drivers{cameraDriver, Text(other, "Driver"), simDriver};
    EXPECT_EQ(drivers.size(), 3u);

    // A second run keeps the driver keys.
    ASSERT_EQ(RunUsbEnum("3f1c:c5a3").ExitStatus, 0);
    EXPECT_EQ(Text(camera, "Driver"), cameraDriver);
    EXPECT_EQ(Text(simulated, "Driver"), simDriver);

    // uvctune then flags the vendor's cameras only.
    ASSERT_EQ(RunTool({BuildDir() + "/bin/uvctune"}).ExitStatus, 0);
    EXPECT_EQ(Dword(kClass + cameraDriver, "UvcFlags"), 16);
    EXPECT_EQ(Dword(kClass + simDriver, "UvcFlags"), 16);
    EXPECT_EQ(Dword(kClass + Text(other, "Driver"), "UvcFlags"), -1);
    EXPECT_EQ(Dword(kClass + Text(parent, "Driver"), "UvcFlags"), -1);
}

TEST_F(UsbEnumTest, AKeptDriverWhoseKeyIsGoneIsNotSharedWithANewFunction) {
    // The simulated camera was registered before, but its driver key has gone
    // with the class tree; a new camera found first must not be handed the
    // number the old instance still names.
    const std::string simulated = kUsb + "VID_3F1C&PID_C5A3&MI_00\\7&2f1c0a5e&0&0000";
    ASSERT_NO_FATAL_FAILURE(SetText(simulated, "Class", "Image"));
    ASSERT_NO_FATAL_FAILURE(SetText(simulated, "Driver", kImage + "\\0000"));
    Device("1-2", "3f1c", "c5a1", 2, "SN1", "Velmo Cam");
    Interface("1-2:1.0", "0e", "01", "00");

    ASSERT_EQ(RunUsbEnum("3f1c:c5a3").ExitStatus, 0);
    const std::string camera = kUsb + "VID_3F1C&PID_C5A1&MI_00\\" + InstanceOf("1-2");
    const std::string cameraDriver = Text(camera, "Driver");
    const std::string simDriver = Text(simulated, "Driver");
    EXPECT_THAT(cameraDriver, StartsWith(kImage + "\\"));
    EXPECT_THAT(simDriver, StartsWith(kImage + "\\"));
    EXPECT_NE(cameraDriver, simDriver);
    EXPECT_EQ(Text(kClass + cameraDriver, "MatchingDeviceId"), "usb\\vid_3f1c&pid_c5a1&mi_00");
    EXPECT_EQ(Text(kClass + simDriver, "MatchingDeviceId"), "usb\\vid_3f1c&pid_c5a3&mi_00");
}

TEST_F(UsbEnumTest, NoDevicesStillMakesTheUsbKeyAndAReadOnlyHiveFails) {
    ToolResult result = RunUsbEnum("");
    ASSERT_EQ(result.ExitStatus, 0);
    EXPECT_TRUE(KeyExists("SYSTEM\\ControlSet001\\Enum\\USB"));
    EXPECT_TRUE(KeyExists("SYSTEM\\ControlSet001\\Control\\Class"));
    EXPECT_EQ(RunTool({BuildDir() + "/bin/uvctune"}).ExitStatus, 0);

    ASSERT_EQ(chmod((RegistryDir() + "/HKLM.db").c_str(), 0444), 0);
    EXPECT_EQ(RunUsbEnum("3f1c:c5a1").ExitStatus, 1);
    EXPECT_FALSE(KeyExists(kUsb + "VID_3F1C&PID_C5A1&MI_00"));
}

TEST_F(UsbEnumTest, InstallerStepRunsTheToolsInOrder) {
    ToolResult result =
        RunTool({"/bin/sh", std::string(VELMO_TEST_SOURCE_DIR) + "/tools/uvctune/install-step.sh",
                 BuildDir(), TestPrefix()},
                {{"VELMO_SIMCAM", "3f1c:c5a1"}});
    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    std::vector<std::string> lines;
    std::stringstream stream(result.Output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << result.Output;
    EXPECT_THAT(lines[0], StartsWith("usbenum: "));
    EXPECT_THAT(lines[1], StartsWith("uvctune: "));
    EXPECT_THAT(lines[2], StartsWith("devprobe: "));
    const std::string simulated = kUsb + "VID_3F1C&PID_C5A1&MI_00\\7&2f1c0a5e&0&0000";
    EXPECT_EQ(Dword(kClass + Text(simulated, "Driver"), "UvcFlags"), 16);
}

}  // namespace
}  // namespace velmo::testing
