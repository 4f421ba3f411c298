// udev events as a USB camera's plug, unplug and driver rebind produce them,
// and the device-interface events they become.
#include "UdevEvents.h"

#include <gtest/gtest.h>

namespace velmo::devices {
namespace {

const std::string kUsb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";

UdevEventFacts NodeAdd(const std::string& node, bool capture) {
    UdevEventFacts f;
    f.subsystem = "video4linux";
    f.action = "add";
    f.syspath = kUsb + "/1-2:1.0/video4linux/" + node;
    f.sysname = node;
    f.captureNode = capture;
    f.usbSyspath = kUsb;
    f.usbSysname = "1-2";
    f.idVendor = "3f1c";
    f.idProduct = "c5a1";
    return f;
}

UdevEventFacts NodeRemove(const std::string& node) {
    UdevEventFacts f;
    f.subsystem = "video4linux";
    f.action = "remove";
    f.syspath = kUsb + "/1-2:1.0/video4linux/" + node;
    f.sysname = node;
    return f;
}

UdevEventFacts UsbRemove(const std::string& syspath, const std::string& product) {
    UdevEventFacts f;
    f.subsystem = "usb";
    f.action = "remove";
    f.syspath = syspath;
    f.sysname = syspath.substr(syspath.rfind('/') + 1);
    f.product = product;
    return f;
}

TEST(UdevEvents, CameraArrivesOnceAndLeavesOnce) {
    UdevEventTranslator t;
    UdevEventFacts usbAdd;
    usbAdd.subsystem = "usb";
    usbAdd.action = "add";
    usbAdd.syspath = kUsb;
    EXPECT_FALSE(t.Translate(usbAdd)) << "announced when its video node is ready";
    auto arrival = t.Translate(NodeAdd("video0", true));
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->eventType, kDbtDeviceArrival);
    EXPECT_EQ(arrival->deviceType, kDbtDevtypDeviceInterface);
    EXPECT_NE(arrival->deviceName.find("VID_3F1C&PID_C5A1"), std::string::npos);
    EXPECT_FALSE(t.Translate(NodeAdd("video1", false))) << "metadata node";
    EXPECT_FALSE(t.Translate(NodeAdd("video2", true))) << "second capture node, same camera";

    EXPECT_FALSE(t.Translate(NodeRemove("video2")));
    EXPECT_FALSE(t.Translate(NodeRemove("video1")));
    auto removal = t.Translate(NodeRemove("video0"));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eventType, kDbtDeviceRemoveComplete);
    EXPECT_EQ(removal->deviceName, arrival->deviceName);
    EXPECT_FALSE(t.Translate(UsbRemove(kUsb, "3f1c/c5a1/100"))) << "reported with its node";

    // Plugged again: a new arrival.
    EXPECT_TRUE(t.Translate(NodeAdd("video0", true)));
}

TEST(UdevEvents, CameraPresentBeforeStartIsRemovedWithItsUsbDevice) {
    UdevEventTranslator t;
    EXPECT_FALSE(t.Translate(NodeRemove("video0")));
    auto removal = t.Translate(UsbRemove(kUsb, "3f1c/c5a1/100"));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eventType, kDbtDeviceRemoveComplete);
    EXPECT_NE(removal->deviceName.find("VID_3F1C&PID_C5A1"), std::string::npos);
}

TEST(UdevEvents, DriverRebindLeavesAndArrivesAgain) {
    UdevEventTranslator t;
    ASSERT_TRUE(t.Translate(NodeAdd("video0", true)));
    auto gone = t.Translate(NodeRemove("video0"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->eventType, kDbtDeviceRemoveComplete);
    auto back = t.Translate(NodeAdd("video0", true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->eventType, kDbtDeviceArrival);
    // Its USB device goes later: reported once more, as the camera was back.
    EXPECT_TRUE(t.Translate(UsbRemove(kUsb, "3f1c/c5a1/100")));
}

struct IgnoredCase {
    const char* name;
    UdevEventFacts facts;
};
void PrintTo(const IgnoredCase& c, std::ostream* os) {
    *os << c.name;
}

class UdevIgnored : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(UdevIgnored, NoEvent) {
    UdevEventTranslator t;
    EXPECT_FALSE(t.Translate(GetParam().facts));
}

UdevEventFacts Without(UdevEventFacts f, std::string UdevEventFacts::*field) {
    f.*field = "";
    return f;
}
UdevEventFacts BadVendor() {
    UdevEventFacts f = NodeAdd("video0", true);
    f.idVendor = "3f1cz";
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UdevIgnored,
    ::testing::Values(
        IgnoredCase{"NotOnUsb", Without(NodeAdd("video0", true), &UdevEventFacts::usbSyspath)},
        IgnoredCase{"NoVendorId", Without(NodeAdd("video0", true), &UdevEventFacts::idVendor)},
        IgnoredCase{"BadVendorId", BadVendor()},
        IgnoredCase{"MetadataNode", NodeAdd("video1", false)},
        IgnoredCase{"UsbRemoveWithoutProduct", UsbRemove("/sys/x/1-3", "")},
        IgnoredCase{"UsbRemoveBadProduct", UsbRemove("/sys/x/1-3", "zz/")},
        IgnoredCase{"UsbRemoveIdTooLarge", UsbRemove("/sys/x/1-3", "13f1c/c5a1/1")},
        IgnoredCase{"OtherAction",
                    [] {
                        UdevEventFacts f = NodeAdd("video0", true);
                        f.action = "change";
                        return f;
                    }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UdevEvents, OtherUsbDevicesAreReportedRemovedFromTheirProductText) {
    UdevEventTranslator t;
    auto e = t.Translate(UsbRemove("/sys/devices/x/usb1/1-4", "46d/c52b/1211"));
    ASSERT_TRUE(e);
    EXPECT_NE(e->deviceName.find("VID_046D&PID_C52B"), std::string::npos) << e->deviceName;
}

}  // namespace
}  // namespace velmo::devices
