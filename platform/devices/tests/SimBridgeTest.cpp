// The simulated bridge answered through the extension-unit channel: register
// writes and reads byte for byte, serial-bus transfers to the sensor with
// their status rules, faults of the bus, and malformed requests.
#include <devices/SimulatedDevices.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace velmo::devices::test {
namespace {

// Drives camera 0 through its extension unit, mostly by way of BridgeChannel, and compares the
// outcome with the request log and with registers read directly through the Sim functions. The
// fixture binds a newly configured camera and empties the log, so a test finds only its own
// requests there. Direct register access leaves no log entry, which lets tests seed and inspect
// state without upsetting the counts. This helper gives the log as text, so that whole requests
// can be compared at once.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (const auto& r : SimExtensionUnitLog(0))
        lines.push_back(FormatXuRequestRecord(r));
    return lines;
}

class SimBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capture_ = ConfigureAndBind("3f1c:c5a1");
        ASSERT_NE(capture_, nullptr);
        xu_ = capture_->ExtensionUnit();
        ASSERT_NE(xu_, nullptr);
        // Drops whatever binding may have logged, since tests below expect exact log sizes.
        SimClearExtensionUnitLog(0);
    }
    std::shared_ptr<IVideoCapture> capture_;
    // A plain pointer handed out by capture_, which the fixture therefore holds for the whole
    // test.
    IExtensionUnitControl* xu_ = nullptr;
};

TEST_F(SimBridgeTest, RegisterWriteSendsAddressValueAndZero) {
    BridgeChannel ch(xu_);
    ASSERT_TRUE(ch.WriteAsic(0x1234, 0x5A));
    const auto log = SimExtensionUnitLog(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].isSet);
    EXPECT_EQ(log[0].flags, 0x10000002u);
    // The address goes low byte first, so 0x1234 becomes 34 12; then come the value and the mode
    // byte, 00 for a write.
    EXPECT_EQ(FormatXuRequestRecord(log[0]), "set 34 12 5A 00 -> 00000000");
    BYTE v = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x1234, &v));
    EXPECT_EQ(v, 0x5A);
}

TEST_F(SimBridgeTest, RegisterReadIsSetThenClearedGetWithValueInByteTwo) {
    ASSERT_TRUE(SimWriteBridgeRegister(0, 0x112A, 0x06));
    BridgeChannel ch(xu_);
    BYTE v = 0;
    ASSERT_TRUE(ch.ReadAsic(0x112A, &v));
    EXPECT_EQ(v, 0x06);
    const auto log = SimExtensionUnitLog(0);
    ASSERT_EQ(log.size(), 2u);
    // Mode byte FF asks for a read. The set only names the register, and the get that follows
    // fetches its value.
    EXPECT_EQ(FormatXuRequestRecord(log[0]), "set 2A 11 00 FF -> 00000000");
    EXPECT_FALSE(log[1].isSet);
    EXPECT_EQ(log[1].flags, 0x10000001u);
    const BYTE zeros[4] = {0, 0, 0, 0};
    // The get goes out with a zeroed buffer, so the 06 in the reply cannot be an echo of what was
    // sent.
    EXPECT_EQ(std::memcmp(log[1].dataIn, zeros, 4), 0);
    EXPECT_EQ(log[1].dataOut[2], 0x06);
    // A read request changes no register.
    BYTE after = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x112A, &after));
    EXPECT_EQ(after, 0x06);
}

// Serial-bus writes: the command byte carries the number of bus bytes, and
// the data land in the sensor's registers.
struct SensorWriteCase {
    const char* name;
    BYTE reg;
    // With a count of 2 the high byte goes to reg and the low byte to reg + 1: 0xBEEF at 0x40
    // leaves BE in 0x40 and EF in 0x41.
    int data;
    int count;
    // The high digit grows with the bus bytes, register address included: 0x90 for the address
    // alone, 0xA0 with one data byte, 0xB0 with two.
    BYTE command;
    std::vector<std::pair<BYTE, BYTE>> sensorAfter;
};
// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const SensorWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SensorWriteTest : public SimBridgeTest,
                        public ::testing::WithParamInterface<SensorWriteCase> {};

TEST_P(SensorWriteTest, CommandAndSensorRegisters) {
    const SensorWriteCase& c = GetParam();
    // Known values in both registers let the pointer-only case show that nothing was written.
    ASSERT_TRUE(SimWriteSensorRegister(0, 0x40, 0x11));
    ASSERT_TRUE(SimWriteSensorRegister(0, 0x41, 0x22));
    BridgeChannel ch(xu_);
    ASSERT_TRUE(ch.WriteSensor(c.reg, c.data, c.count));
    const std::string expected = [&] {
        char buf[40];
        std::snprintf(buf, sizeof buf, "set D0 10 %02X 00 -> 00000000", c.command);
        return std::string(buf);
    }();
    const auto lines = LogLines();
    // Searched for rather than compared by position, because a transfer logs other requests around
    // the command.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    for (auto [reg, value] : c.sensorAfter) {
        BYTE v = 0;
        ASSERT_TRUE(SimReadSensorRegister(0, reg, &v));
        EXPECT_EQ(v, value) << "sensor register " << int(reg);
    }
    BYTE status = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x10D0, &status));
    // Bit 2 is done and bit 3 is error, so 0x04 under this mask means finished without an error.
    EXPECT_EQ(status & 0x0C, 0x04);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SensorWriteTest,
    ::testing::Values(
        SensorWriteCase{"OneByte", 0x12, 0x02, 1, 0xA0, {{0x12, 0x02}}},
        SensorWriteCase{"TwoBytesHighFirst", 0x40, 0xBEEF, 2, 0xB0, {{0x40, 0xBE}, {0x41, 0xEF}}},
        SensorWriteCase{"PointerOnly", 0x40, 0, 0, 0x90, {{0x40, 0x11}, {0x41, 0x22}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBridgeTest, SensorReadReturnsRegisterThroughLastWindowByte) {
    ASSERT_TRUE(SimWriteSensorRegister(0, 0x1A, 0x3D));
    ASSERT_TRUE(SimWriteSensorRegister(0, 0x12, 0x62));
    BridgeChannel ch(xu_);
    BYTE v = 0;
    ASSERT_TRUE(ch.ReadSensor(0x1A, &v));
    EXPECT_EQ(v, 0x3D);
    ASSERT_TRUE(ch.ReadSensor(0x12, &v));
    EXPECT_EQ(v, 0x62);
    BYTE slot = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x10D6, &slot));
    // The value read from the sensor also stays behind in bridge register 0x10D6, the last byte of
    // the data window.
    EXPECT_EQ(slot, 0x62);
}

TEST_F(SimBridgeTest, SensorModeTablesRoundTrip) {
    // The night-mode table, then reading register 0x12 back as the mode check does.
    const std::pair<BYTE, BYTE> tableB[] = {{0x12, 0x02}, {0x36, 0xF8}, {0x3E, 0x0E}, {0x41, 0x41},
                                            {0x72, 0x40}, {0x74, 0x20}, {0x75, 0x20}, {0x17, 0x44},
                                            {0x19, 0x20}, {0x1A, 0x5D}};
    BridgeChannel ch(xu_);
    // All writes come before the first read, so a write that disturbed another register of the
    // table would show.
    for (auto [reg, value] : tableB)
        ASSERT_TRUE(ch.WriteSensor(reg, value, 1));
    for (auto [reg, value] : tableB) {
        BYTE v = 0;
        ASSERT_TRUE(ch.ReadSensor(reg, &v));
        EXPECT_EQ(v, value);
    }
}

TEST_F(SimBridgeTest, BusStallNeverShowsDoneAndPollStopsAfterTen) {
    ASSERT_EQ(SimSetFault(0, kSimFaultBusStall, true), S_OK);
    BridgeChannel ch(xu_);
    EXPECT_FALSE(ch.WriteSensor(0x12, 0x02, 1));
    int statusGets = 0;
    for (const auto& r : SimExtensionUnitLog(0)) {
        // A get whose reply starts with D0 10 is a read of status register 0x10D0, that is, one
        // poll.
        if (!r.isSet && r.dataOut[0] == 0xD0 && r.dataOut[1] == 0x10) {
            EXPECT_EQ(r.dataOut[2] & 0x04, 0) << "done bit while stalled";
            ++statusGets;
        }
    }
    EXPECT_EQ(statusGets, 10);
    BYTE v = 0;
    ASSERT_TRUE(SimReadSensorRegister(0, 0x12, &v));
    EXPECT_NE(v, 0x02) << "a stalled transfer must not reach the sensor";
    // A marker value: a failed read must leave the caller's byte as it was.
    BYTE out = 0xEE;
    EXPECT_FALSE(ch.ReadSensor(0x12, &out));
    EXPECT_EQ(out, 0xEE);

    ASSERT_EQ(SimSetFault(0, kSimFaultBusStall, false), S_OK);
    EXPECT_TRUE(ch.WriteSensor(0x12, 0x02, 1));
}

TEST_F(SimBridgeTest, UnansweredBusAddressReadsDoneAndErrorAndFails) {
    BridgeChannel ch(xu_);
    EXPECT_FALSE(ch.WriteSensor(0x12, 0x55, 1, /*busAddress=*/0x31));
    BYTE status = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x10D0, &status));
    // A transfer that no device answers still sets the done bit, so done alone does not mean
    // success; the error bit tells them apart.
    EXPECT_EQ(status & 0x0C, 0x0C);
    BYTE v = 0;
    ASSERT_TRUE(SimReadSensorRegister(0, 0x12, &v));
    EXPECT_NE(v, 0x55);
}

TEST_F(SimBridgeTest, ControlRegisterKeepsOtherBits) {
    ASSERT_TRUE(SimWriteBridgeRegister(0, 0x112A, 0xF1));
    BridgeChannel ch(xu_);
    // The sensor sequence clears bit 0 and leaves the rest.
    ASSERT_TRUE(ch.WriteSensor(0x12, 0x62, 1));
    BYTE v = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x112A, &v));
    EXPECT_EQ(v, 0xF0);
}

// Requests the unit does not serve fail with an error and change nothing.
struct BadRequestCase {
    const char* name;
    // Starts from a valid set request and spoils one part of it, so the expected error has a
    // single cause.
    std::function<void(KsPropertyNode&, ULONG& propLen, ULONG& dataLen, BYTE* data)> tweak;
    HRESULT expected;
};
void PrintTo(const BadRequestCase& c, std::ostream* os) {
    *os << c.name;
}

class BadRequestTest : public SimBridgeTest,
                       public ::testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequestTest, RefusedAndNothingChanges) {
    const BadRequestCase& c = GetParam();
    ASSERT_TRUE(SimWriteBridgeRegister(0, 0x1234, 0x11));
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = 1;
    node.Flags = 0x10000002;
    node.NodeId = 1;
    ULONG propLen = sizeof node, dataLen = 4;
    // Asks to write 0x99 to register 0x1234, which holds 0x11. The array has 8 bytes so that the
    // case with a data length of 8 has real memory behind it.
    BYTE data[8] = {0x34, 0x12, 0x99, 0x00, 0, 0, 0, 0};
    c.tweak(node, propLen, dataLen, data);
    // Taken after the tweak, since a case may change the data itself.
    BYTE before[8];
    std::memcpy(before, data, sizeof data);
    // A marker that shows whether a refused call wrote the returned length.
    ULONG returned = 0xABCD;
    EXPECT_EQ(xu_->KsProperty(&node, propLen, data, dataLen, &returned), c.expected);
    EXPECT_EQ(std::memcmp(before, data, sizeof data), 0);
    EXPECT_EQ(returned, 0xABCDu);
    BYTE v = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x1234, &v));
    EXPECT_EQ(v, 0x11);
    const auto log = SimExtensionUnitLog(0);
    // Refused requests are logged too, together with the error they got.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].result, c.expected);
}

// CheckXuRequest does not look at the data bytes, so UnknownMode is the one case refused for its
// content; the others fail on identity, flags or a length.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRequestTest,
    ::testing::Values(
        BadRequestCase{"OtherPropertySet",
                       [](KsPropertyNode& n, ULONG&, ULONG&, BYTE*) { n.Set.Data1 ^= 1; },
                       kPropertyNotFound},
        BadRequestCase{"OtherId", [](KsPropertyNode& n, ULONG&, ULONG&, BYTE*) { n.Id = 2; },
                       kPropertyNotFound},
        BadRequestCase{"OtherNode", [](KsPropertyNode& n, ULONG&, ULONG&, BYTE*) { n.NodeId = 0; },
                       kPropertyNotFound},
        BadRequestCase{"ShortRequest", [](KsPropertyNode&, ULONG& p, ULONG&, BYTE*) { p = 24; },
                       E_INVALIDARG},
        BadRequestCase{"ThreeDataBytes", [](KsPropertyNode&, ULONG&, ULONG& d, BYTE*) { d = 3; },
                       E_INVALIDARG},
        BadRequestCase{"EightDataBytes", [](KsPropertyNode&, ULONG&, ULONG& d, BYTE*) { d = 8; },
                       E_INVALIDARG},
        BadRequestCase{"SetWithoutTopology",
                       [](KsPropertyNode& n, ULONG&, ULONG&, BYTE*) { n.Flags = 2; }, E_NOTIMPL},
        BadRequestCase{"UnknownMode", [](KsPropertyNode&, ULONG&, ULONG&, BYTE* d) { d[3] = 0x7F; },
                       E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBridgeTest, NullPointersAreRefused) {
    KsPropertyNode node;
    node.Set = kExtensionUnitPropertySet;
    node.Id = 1;
    node.Flags = 0x10000001;
    node.NodeId = 1;
    BYTE data[4] = {};
    EXPECT_EQ(xu_->KsProperty(nullptr, 32, data, 4, nullptr), E_POINTER);
    EXPECT_EQ(xu_->KsProperty(&node, 32, nullptr, 4, nullptr), E_POINTER);
    // bytesReturned is optional.
    EXPECT_EQ(xu_->KsProperty(&node, 32, data, 4, nullptr), S_OK);
}

TEST_F(SimBridgeTest, NoXuFaultHidesTheUnitAndRefusesHeldChannels) {
    ASSERT_EQ(SimSetFault(0, kSimFaultNoXu, true), S_OK);
    EXPECT_EQ(capture_->ExtensionUnit(), nullptr);
    BYTE d[4] = {0x34, 0x12, 0x5A, 0x00};
    BridgeChannel ch(xu_);
    // The channel was built on a pointer obtained before the fault, so hiding the unit is not
    // enough: the held pointer must fail as well.
    EXPECT_EQ(ch.Send(true, d), kPropertyNotFound);
    BYTE v = 0;
    ASSERT_TRUE(SimReadBridgeRegister(0, 0x1234, &v));
    EXPECT_EQ(v, 0);
    ASSERT_EQ(SimSetFault(0, kSimFaultNoXu, false), S_OK);
    EXPECT_NE(capture_->ExtensionUnit(), nullptr);
}

}  // namespace
}  // namespace velmo::devices::test
