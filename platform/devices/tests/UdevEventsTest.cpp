// udev events as a USB camera's plug, unplug and driver rebind produce them,
// and the device-interface events they become.
#include "UdevEvents.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace velmo::devices {
namespace {

// The sysfs path of the camera's USB device. The node helpers build their paths below it, and
// NodeAdd also passes it as usbSyspath, which is what marks several nodes as belonging to one
// camera.
const std::string kUsb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";

// A complete, acceptable add event; the ignored cases further down start from it and spoil one
// field. With capture false it stands for a metadata node.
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

// Carries no ids and no USB path, unlike NodeAdd. The translator can therefore only name the
// camera in a removal if it remembers the node from its arrival.
UdevEventFacts NodeRemove(const std::string& node) {
    UdevEventFacts f;
    f.subsystem = "video4linux";
    f.action = "remove";
    f.syspath = kUsb + "/1-2:1.0/video4linux/" + node;
    f.sysname = node;
    return f;
}

// The product text has the form vendor/product/third number in hex. The sysname is the last part
// of the path, so kUsb gives "1-2".
UdevEventFacts UsbRemove(const std::string& syspath, const std::string& product) {
    UdevEventFacts f;
    f.subsystem = "usb";
    f.action = "remove";
    f.syspath = syspath;
    f.sysname = syspath.substr(syspath.rfind('/') + 1);
    f.product = product;
    return f;
}

// One translator sees the whole sequence, as its answers depend on earlier events: the first
// capture node announces the camera, and only the removal of that same node takes it back.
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

    // Neither of these nodes announced the camera, so their going says nothing while video0 is
    // still there.
    EXPECT_FALSE(t.Translate(NodeRemove("video2")));
    EXPECT_FALSE(t.Translate(NodeRemove("video1")));
    auto removal = t.Translate(NodeRemove("video0"));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eventType, kDbtDeviceRemoveComplete);
    // The remove event holds no ids, so the equal name must come from what was stored at arrival.
    // A listener can match the two events by it.
    EXPECT_EQ(removal->deviceName, arrival->deviceName);
    EXPECT_FALSE(t.Translate(UsbRemove(kUsb, "3f1c/c5a1/100"))) << "reported with its node";

    // Plugged again: a new arrival.
    EXPECT_TRUE(t.Translate(NodeAdd("video0", true)));
}

TEST(UdevEvents, CameraPresentBeforeStartIsRemovedWithItsUsbDevice) {
    UdevEventTranslator t;
    // The translator never saw this node arrive and the event has no ids to build a name from, so
    // it stays silent. The USB removal that follows has the product text and can speak for the
    // camera.
    EXPECT_FALSE(t.Translate(NodeRemove("video0")));
    auto removal = t.Translate(UsbRemove(kUsb, "3f1c/c5a1/100"));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eventType, kDbtDeviceRemoveComplete);
    EXPECT_NE(removal->deviceName.find("VID_3F1C&PID_C5A1"), std::string::npos);
}

// Unlike the first test, the camera is still announced when its USB device goes, because no node
// removal follows the second arrival. The earlier removal must not silence this one.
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
// googletest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const IgnoredCase& c, std::ostream* os) {
    *os << c.name;
}

class UdevIgnored : public ::testing::TestWithParam<IgnoredCase> {};

// Each case gets a new translator, so the silence comes from the event itself and not from an
// earlier one.
TEST_P(UdevIgnored, NoEvent) {
    UdevEventTranslator t;
    EXPECT_FALSE(t.Translate(GetParam().facts));
}

// Takes the facts by value and clears the field chosen by the member pointer, so the cases can
// pass a temporary and get the changed copy back.
UdevEventFacts Without(UdevEventFacts f, std::string UdevEventFacts::*field) {
    f.*field = "";
    return f;
}
UdevEventFacts BadVendor() {
    UdevEventFacts f = NodeAdd("video0", true);
    // The first four digits are a valid id, so a parser that stops at the first bad character
    // without checking for leftovers would let this through.
    f.idVendor = "3f1cz";
    return f;
}

// The too large id, 13f1c, does not fit in 16 bits; cut down it would become 3f1c and look like a
// real vendor. The last argument names each test after its case, so the names must be unique and
// fit for a test name.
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
                        // Everything but the action is valid, so only "change" can be the reason
                        // for ignoring it.
                        UdevEventFacts f = NodeAdd("video0", true);
                        f.action = "change";
                        return f;
                    }()}),
    [](const auto& info) { return std::string(info.param.name); });

// No arrival came before, so the name is built from the product text alone. Its ids lack leading
// zeros: 46d has to be padded to 046D.
TEST(UdevEvents, OtherUsbDevicesAreReportedRemovedFromTheirProductText) {
    UdevEventTranslator t;
    auto e = t.Translate(UsbRemove("/sys/devices/x/usb1/1-4", "46d/c52b/1211"));
    ASSERT_TRUE(e);
    EXPECT_NE(e->deviceName.find("VID_046D&PID_C52B"), std::string::npos) << e->deviceName;
}

// Where no udev daemon runs, the kernel's own uevents stand in: the raw
// messages of a camera's plug and unplug, parsed and completed from sysfs,
// give the same arrival and removal as udev's.
std::string Message(const std::vector<std::string>& fields) {
    // Ends every field with a zero byte, the last one too, as the kernel does. The byte is added
    // as a char because a "\0" literal would append nothing.
    std::string m;
    for (const auto& f : fields)
        m += f + '\0';
    return m;
}

// The header line alone is not enough: the "remove@" message without an ACTION field is refused
// although its header names the action. A message that starts with "libudev" is refused even with
// the three fields present.
TEST(KernelUevents, OnlyKernelMessagesWithActionPathAndSubsystemParse) {
    const struct {
        std::string message;
        bool parses;
    } cases[] = {
        {Message({"add@/devices/x/video4linux/video0", "ACTION=add",
                  "DEVPATH=/devices/x/video4linux/video0", "SUBSYSTEM=video4linux", "SEQNUM=7"}),
         true},
        // udev's own broadcast of the same event
        {Message({"libudev", "ACTION=add", "DEVPATH=/devices/x", "SUBSYSTEM=video4linux"}), false},
        {Message({"add@/devices/x", "ACTION=add", "DEVPATH=/devices/x"}), false},
        {Message({"remove@/devices/x", "DEVPATH=/devices/x", "SUBSYSTEM=usb"}), false},
        // a last field without its zero byte still counts
        {Message({"remove@/devices/x", "ACTION=remove", "DEVPATH=/devices/x"}) + "SUBSYSTEM=usb",
         true},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Data and size are passed separately because the message has zero bytes inside; taken as
        // a C string it would end after the header.
        EXPECT_EQ(ParseKernelUevent(c.message.data(), c.message.size()).has_value(), c.parses);
    }
}

TEST(KernelUevents, CameraPlugAndUnplugBecomeArrivalAndRemoval) {
    namespace fs = std::filesystem;
    // This folder takes the place of /sys: FactsFromKernelUevent gets it as root and looks up
    // there what the message itself lacks, such as the ids for a video node.
    const std::string root = test::MakeTempDir("uevent");
    ASSERT_FALSE(root.empty());
    const std::string usb = "/devices/platform/vhci_hcd.0/usb1/1-1";
    // Joined as strings on purpose: usb starts with a slash, and the path operator / would drop
    // root and point at the real absolute path.
    const fs::path usbDir = root + usb;
    fs::create_directories(usbDir / "1-1:1.0/video4linux/video1");
    fs::create_directories(usbDir / "1-1:1.0/video4linux/video2");
    // Sysfs attributes end in a newline, so the reader has to cope with it before checking the
    // digits.
    std::ofstream(usbDir / "idVendor") << "3f1c\n";
    std::ofstream(usbDir / "idProduct") << "c5a1\n";
    std::ofstream(usbDir / "busnum") << "1\n";
    // The index file decides the role, not the node's name: video1 has index 0 and is the capture
    // node, video2 has index 1 and counts as metadata.
    std::ofstream(usbDir / "1-1:1.0/video4linux/video1/index") << "0\n";
    std::ofstream(usbDir / "1-1:1.0/video4linux/video2/index") << "1\n";

    // Sends one event through the whole chain, from raw bytes to parsed message to facts. Only
    // events with a devtype carry a PRODUCT field, so the video nodes must get their ids from the
    // folder tree.
    auto event = [&](const std::string& action, const std::string& path,
                     const std::string& subsystem, const std::string& devtype) {
        std::vector<std::string> fields = {action + "@" + path, "ACTION=" + action,
                                           "DEVPATH=" + path, "SUBSYSTEM=" + subsystem};
        if (!devtype.empty()) {
            fields.push_back("DEVTYPE=" + devtype);
            fields.push_back("PRODUCT=3f1c/c5a1/100");
        }
        const std::string m = Message(fields);
        auto parsed = ParseKernelUevent(m.data(), m.size());
        // An ASSERT macro returns without a value and cannot be used in a lambda that returns
        // facts. A failed parse is recorded here and empty facts go on.
        EXPECT_TRUE(parsed);
        return parsed ? FactsFromKernelUevent(*parsed, root) : UdevEventFacts{};
    };
    const std::string node1 = usb + "/1-1:1.0/video4linux/video1";
    const std::string node2 = usb + "/1-1:1.0/video4linux/video2";
    UdevEventTranslator t;
    EXPECT_FALSE(t.Translate(event("add", usb, "usb", "usb_device")));
    auto arrival = t.Translate(event("add", node1, "video4linux", ""));
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->eventType, kDbtDeviceArrival);
    EXPECT_EQ(arrival->vendorId, 0x3F1C);
    EXPECT_EQ(arrival->productId, 0xC5A1);
    // The name also holds the USB device's own sysname, 1-1, between the ids and the rest.
    EXPECT_NE(arrival->deviceName.find("VID_3F1C&PID_C5A1#1-1#"), std::string::npos)
        << arrival->deviceName;
    EXPECT_FALSE(t.Translate(event("add", node2, "video4linux", ""))) << "metadata node";
    EXPECT_FALSE(t.Translate(event("remove", node2, "video4linux", "")));
    auto removal = t.Translate(event("remove", node1, "video4linux", ""));
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->eventType, kDbtDeviceRemoveComplete);
    EXPECT_EQ(removal->deviceName, arrival->deviceName);
    // Stays silent because the node's removal has already reported the camera. That holds for one
    // event only: the same message sent again below counts as the removal of a camera never seen
    // arriving.
    EXPECT_FALSE(t.Translate(event("remove", usb, "usb", "usb_device"))) << "reported already";

    // A camera that was there before the process started goes with its USB device.
    auto lateRemoval = t.Translate(event("remove", usb, "usb", "usb_device"));
    ASSERT_TRUE(lateRemoval);
    EXPECT_EQ(lateRemoval->eventType, kDbtDeviceRemoveComplete);
    EXPECT_EQ(lateRemoval->productId, 0xC5A1);
    // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace velmo::devices
