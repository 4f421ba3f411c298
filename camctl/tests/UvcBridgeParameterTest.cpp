// Byte sequences of the bridge channel against a fake extension unit.
#include "FakeBridge.h"
#include "UvcBridgeParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace velmo::camctl {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeBridge;
using testing::LoggedRequest;

// Drives UvcBridgeParameter against a FakeBridge and checks the logged requests, the register file
// and the returned values. A register write is one set request; a read is a set with 0xFF in byte
// 3, which latches the address, followed by a get. Sensor transfers are built from these on
// registers 0x10D0 to 0x10D9 and end in a status poll. The fixture gives every test a new bridge
// and parameter, and tests that need fresh status answers build their own pair.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge = std::make_shared<FakeBridge>();
        parameter.AttachChannel(bridge);
    }
    std::shared_ptr<FakeBridge> bridge;
    // The address given here is the control register whose bit 0 is cleared before each sensor
    // transfer.
    UvcBridgeParameter parameter{0x112A};
};

TEST_F(BridgeTest, RegisterWriteIsOneSetRequestWithTheNodeProperty) {
    ASSERT_TRUE(parameter.WriteAsicRegister(0x1234, 0x5A));
    ASSERT_EQ(bridge->Log.size(), 1u);
    const auto& property = bridge->Log[0].Property;
    EXPECT_EQ(property.Set, kBridgePropertySet);
    EXPECT_EQ(GuidToString(property.Set), "28F03370-6311-4A2E-BA2C-6890EB334016");
    EXPECT_EQ(property.Id, 1u);
    EXPECT_EQ(property.Flags, 0x10000002u);
    EXPECT_EQ(property.NodeId, 1u);
    EXPECT_EQ(property.Reserved, 0u);
    // The address goes low byte first, so 0x1234 is sent as 34 12, followed by the data and a 00
    // that marks a write.
    EXPECT_THAT(bridge->Lines(), ElementsAre("set 34 12 5A 00"));
}

TEST_F(BridgeTest, RegisterReadIsSetThenClearedGetAndTakesByteTwo) {
    bridge->Registers[0x112A] = 0x06;
    std::uint8_t value = 0;
    ASSERT_TRUE(parameter.ReadAsicRegister(0x112A, &value));
    EXPECT_EQ(value, 0x06);
    // The get carries no address: it returns whatever register the preceding set latched, so the
    // two requests must stay adjacent.
    EXPECT_THAT(bridge->Lines(), ElementsAre("set 2A 11 00 FF", "get 00 00 00 00"));
    EXPECT_EQ(bridge->Log[1].Property.Flags, 0x10000001u);
}

TEST_F(BridgeTest, FailedReadLeavesTheOutputAlone) {
    // Either half of the read failing fails the read.
    for (std::size_t failing : {0u, 1u}) {
        // Restarts the index passed to Fails, so 0 is this read's address request and 1 is its
        // get.
        bridge->Log.clear();
        bridge->Fails = [failing](const auto&, std::size_t i) { return i == failing; };
        std::uint8_t value = 0x77;
        EXPECT_FALSE(parameter.ReadAsicRegister(0x112A, &value)) << failing;
        EXPECT_EQ(value, 0x77);
        // The read stops at the failing request: one entry when the address request fails, two
        // when the get does.
        EXPECT_EQ(bridge->Log.size(), failing + 1);
    }
}

TEST_F(BridgeTest, SensorWriteSendsTheWholeBusSequence) {
    // Bit 0 starts set so that clearing it is visible: 0x07 becomes 0x06. The whole write takes 15
    // requests: three for the control register, ten bus registers and two for one poll.
    bridge->Registers[0x112A] = 0x07;
    ASSERT_TRUE(parameter.WriteSensorRegister(0x12, 0x62, 1));
    EXPECT_THAT(bridge->Lines(),
                ElementsAre("set 2A 11 00 FF", "get 00 00 00 00",  // control register read
                            "set 2A 11 06 00",                     // bit 0 cleared
                            "set D9 10 01 00", "set D8 10 01 00", "set D0 10 A0 00",
                            "set D1 10 30 00", "set D2 10 12 00", "set D3 10 62 00",
                            "set D4 10 00 00", "set D5 10 00 00", "set D6 10 00 00",
                            "set D7 10 10 00",                    //
                            "set D0 10 00 FF", "get 00 00 00 00"  // one status poll
                            ));
    EXPECT_EQ(bridge->Registers[0x112A], 0x06);  // not restored
}

// The command rises by 0x10 per data byte, from 0x90 for none. One byte travels in the first data
// register; two go high byte first, so 0x1234 is split into 0x12 and 0x34. With count 0 the data
// 0xABCD must not appear at all.
TEST_F(BridgeTest, SensorWriteCommandAndDataByCount) {
    struct Case {
        int count;
        std::uint16_t data;
        BYTE command, d3, d4;
    };
    const Case cases[] = {
        {0, 0xABCD, 0x90, 0x00, 0x00},
        {1, 0x00CD, 0xA0, 0xCD, 0x00},
        {2, 0x1234, 0xB0, 0x12, 0x34},
    };
    for (const auto& c : cases) {
        bridge->Log.clear();
        ASSERT_TRUE(parameter.WriteSensorRegister(0x41, c.data, c.count));
        // The command is still readable after the poll because latching an address does not store
        // anything, and status answers come from StatusAnswers instead of the register file.
        EXPECT_EQ(bridge->Registers[kBusCommand], c.command) << c.count;
        EXPECT_EQ(bridge->Registers[kBusData0], c.d3) << c.count;
        EXPECT_EQ(bridge->Registers[kBusData1], c.d4) << c.count;
        EXPECT_EQ(bridge->Registers[kBusRegister], 0x41);
    }
}

// Bit 2 (0x04) means done and bit 3 (0x08) means error, which counts only once done is set. Thus
// 0x84 succeeds, 0x0C fails at once, and 0x08 alone keeps polling until the limit of ten.
TEST_F(BridgeTest, StatusPollingStopsAtDoneAndJudgesBitsTwoAndThree) {
    struct Case {
        std::vector<BYTE> answers;
        bool ok;
        std::size_t polls;
    };
    const Case cases[] = {
        {{0x04}, true, 1},   {{0x00, 0x00, 0x84}, true, 3},  // other bits do not matter
        {{0x0C}, false, 1},                                  // done with the error bit
        {{0x00}, false, 10},                                 // never done: ten reads, no more
        {{0x08}, false, 10},                                 // error bit without done is not done
    };
    for (const auto& c : cases) {
        // The fake's position in StatusAnswers only moves forward, so each case needs its own
        // bridge to start at its first answer.
        auto fresh = std::make_shared<FakeBridge>();
        fresh->StatusAnswers = c.answers;
        UvcBridgeParameter p(0x112A);
        p.AttachChannel(fresh);
        EXPECT_EQ(p.WriteSensorRegister(0x12, 0, 0), c.ok);
        std::size_t polls = 0;
        // Each poll begins by latching 0x10D0. Byte 3 tells that request apart from the command
        // write to the same address, which carries 00 there.
        for (const auto& r : fresh->Log)
            if (r.IsSet() && r.Data[0] == 0xD0 && r.Data[1] == 0x10 && r.Data[3] == 0xFF)
                ++polls;
        EXPECT_EQ(polls, c.polls);
    }
}

TEST_F(BridgeTest, FailedStatusReadsKeepTheLastStatus) {
    // Every read of 0x10D0 fails: the status stays 0 and the poll runs out.
    bridge->Fails = [](const LoggedRequest& r, std::size_t) {
        return r.IsSet() && r.Data[0] == 0xD0 && r.Data[3] == 0xFF;
    };
    EXPECT_FALSE(parameter.WriteSensorRegister(0x12, 1, 1));
    std::size_t polls = 0;
    for (const auto& r : bridge->Log)
        if (r.Data[0] == 0xD0 && r.Data[3] == 0xFF)
            ++polls;
    // A failed status read uses up one of the ten attempts but does not end the polling.
    EXPECT_EQ(polls, 10u);
}

TEST_F(BridgeTest, SensorReadSequenceAndValueFromTheLastDataRegister) {
    bridge->Registers[0x112A] = 0x03;
    // Overrides are needed because the transfer itself writes zero to these data registers, which
    // would wipe values preset in Registers. The differing 0x55 shows that the result comes from
    // 0x10D6 and not from its neighbour.
    bridge->ReadOverrides[kBusData2] = 0x55;
    bridge->ReadOverrides[kBusData3] = 0x02;  // what the sensor returned
    std::uint8_t value = 0;
    ASSERT_TRUE(parameter.ReadSensorRegister(0x12, &value));
    EXPECT_EQ(value, 0x02);
    auto lines = bridge->Lines();
    // Second half: after the 15 requests of the pointer write.
    std::vector<std::string> tail(lines.begin() + 15, lines.end());
    // The read transfer uses command 0x92 with no register number, relying on the pointer write
    // before it to have selected 0x12. All five registers from 0x10D2 to 0x10D6 are then read, two
    // requests each, making 25 requests here and 40 in total.
    EXPECT_THAT(tail,
                ElementsAreArray({
                    "set 2A 11 00 FF", "get 00 00 00 00", "set 2A 11 02 00", "set D9 10 01 00",
                    "set D8 10 01 00", "set D0 10 92 00", "set D1 10 30 00", "set D2 10 00 00",
                    "set D3 10 00 00", "set D4 10 00 00", "set D5 10 00 00", "set D6 10 00 00",
                    "set D7 10 10 00", "set D0 10 00 FF", "get 00 00 00 00", "set D2 10 00 FF",
                    "get 00 00 00 00", "set D3 10 00 FF", "get 00 00 00 00", "set D4 10 00 FF",
                    "get 00 00 00 00", "set D5 10 00 FF", "get 00 00 00 00", "set D6 10 00 FF",
                    "get 00 00 00 00",
                }));
    // The pointer write is a sensor write with count 0, hence command 0x90. It already turns the
    // control register from 0x03 into 0x02, which is what the second half reads back.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 6),
                ElementsAre("set 2A 11 00 FF", "get 00 00 00 00", "set 2A 11 02 00",
                            "set D9 10 01 00", "set D8 10 01 00", "set D0 10 90 00"));
}

// The restored value is not the initial one. The pointer write turns 0x0B into 0x0A, the read step
// saves that 0x0A, and the failure path writes it back as the last request.
TEST_F(BridgeTest, FailedSensorReadRestoresTheControlRegister) {
    bridge->Registers[0x112A] = 0x0B;
    // The pointer write succeeds (first status answer), the read transfer fails.
    bridge->StatusAnswers = {0x04, 0x0C};
    std::uint8_t value = 0x99;
    EXPECT_FALSE(parameter.ReadSensorRegister(0x12, &value));
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(bridge->Registers[0x112A], 0x0A);  // value kept by the read step, bit 0 cleared
    EXPECT_EQ(bridge->Lines().back(), "set 2A 11 0A 00");
}

TEST_F(BridgeTest, SensorModeTablesAreWrittenInOrderAndStopAtAFailure) {
    ASSERT_TRUE(parameter.SetSensorMode(1));
    std::vector<std::pair<int, int>> writes;
    // Pairs each register number written to 0x10D2 with the data in the request right after it, so
    // this relies on 0x10D3 being written next. Comparing i + 1 with the size keeps the look-ahead
    // in bounds and avoids underflow on an empty log.
    for (std::size_t i = 0; i + 1 < bridge->Log.size(); ++i) {
        const auto& r = bridge->Log[i];
        if (r.IsSet() && r.Data[0] == 0xD2 && r.Data[1] == 0x10 && r.Data[3] == 0x00)
            writes.push_back({r.Data[2], bridge->Log[i + 1].Data[2]});
    }
    EXPECT_THAT(writes,
                ElementsAre(std::pair{0x12, 0x02}, std::pair{0x36, 0xF8}, std::pair{0x3E, 0x0E},
                            std::pair{0x41, 0x41}, std::pair{0x72, 0x40}, std::pair{0x74, 0x20},
                            std::pair{0x75, 0x20}, std::pair{0x17, 0x44}, std::pair{0x19, 0x20},
                            std::pair{0x1A, 0x5D}));

    auto second = std::make_shared<FakeBridge>();
    // Every answer has the done bit, so each transfer uses exactly one, and 0x0C lands on the
    // third.
    second->StatusAnswers = {0x04, 0x04, 0x0C};  // the third transfer fails
    UvcBridgeParameter p(0x112A);
    p.AttachChannel(second);
    EXPECT_FALSE(p.SetSensorMode(0));
    std::size_t transfers = 0;
    // 0x10D7 is written once per transfer, as its last bus register, so counting those writes
    // counts the transfers started.
    for (const auto& r : second->Log)
        if (r.IsSet() && r.Data[0] == 0xD7 && r.Data[1] == 0x10)
            ++transfers;
    EXPECT_EQ(transfers, 3u);
    EXPECT_EQ(second->Registers[kBusRegister], 0x1A);  // table A's third register
}

TEST_F(BridgeTest, SensorModeReadsRegister12) {
    int32_t mode = -1;
    // The mode is derived from the register value rather than equal to it: 0x02 reads as mode 1
    // and 0x62 as mode 0.
    bridge->ReadOverrides[kBusData3] = 0x02;
    ASSERT_TRUE(parameter.GetSensorMode(&mode));
    EXPECT_EQ(mode, 1);
    bridge->ReadOverrides[kBusData3] = 0x62;
    ASSERT_TRUE(parameter.GetSensorMode(&mode));
    EXPECT_EQ(mode, 0);
}

TEST_F(BridgeTest, ControlBitsKeepTheOtherBits) {
    bridge->Registers[0x112A] = 0x04;
    int32_t value = -1;
    ASSERT_TRUE(parameter.GetControlBit(0x112A, 2, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(parameter.GetControlBit(0x112A, 1, &value));
    EXPECT_EQ(value, 0);

    bridge->Registers[0x112A] = 0xF1;
    // Unmasked, 3 shifted to bit 1 would also set bit 2 and give 0xF7 instead of 0xF3.
    ASSERT_TRUE(parameter.SetControlBit(0x112A, 1, 3));  // only bit 0 of the value counts
    EXPECT_EQ(bridge->Registers[0x112A], 0xF3);
    ASSERT_TRUE(parameter.SetControlBit(0x112A, 1, 0));
    EXPECT_EQ(bridge->Registers[0x112A], 0xF1);
    ASSERT_TRUE(parameter.SwitchBitZero(0x112A, false));
    EXPECT_EQ(bridge->Registers[0x112A], 0xF0);
    ASSERT_TRUE(parameter.SwitchBitZero(0x112A, true));
    EXPECT_EQ(bridge->Registers[0x112A], 0xF1);
}

TEST_F(BridgeTest, FailedReadWritesNothing) {
    bridge->Registers[0x112A] = 0x04;
    // Only gets fail, so the address request goes through but no value comes back. Writing anyway
    // would replace the other bits with a guess.
    bridge->Fails = [](const LoggedRequest& r, std::size_t) { return !r.IsSet(); };
    int32_t value = 0;
    EXPECT_FALSE(parameter.GetControlBit(0x112A, 2, &value));
    EXPECT_FALSE(parameter.SetControlBit(0x112A, 2, 0));
    EXPECT_FALSE(parameter.SwitchBitZero(0x112A, true));
    // The address requests are sets too, so byte 3 has to be checked to prove that no register was
    // written.
    for (const auto& r : bridge->Log) {
        if (r.IsSet()) {
            EXPECT_EQ(r.Data[3], 0xFF) << "a write was sent";
        }
    }
    EXPECT_EQ(bridge->Registers[0x112A], 0x04);
}

// Offers no property interfaces, and a channel only while a test has set one, so attaching can be
// made to succeed or fail on the same filter.
class NoXuFilter final : public CaptureFilter {
  public:
    std::shared_ptr<PropertyControl> QueryVideoProcAmp() override { return nullptr; }
    std::shared_ptr<PropertyControl> QueryCameraControl() override { return nullptr; }
    std::shared_ptr<KsControl> QueryKsControl() override { return channel; }
    std::shared_ptr<KsControl> channel;
};

TEST(BridgeAttach, WithoutAChannelEveryOperationFails) {
    UvcBridgeParameter parameter(0x112A);
    NoXuFilter filter;
    EXPECT_FALSE(parameter.Attach(nullptr));
    EXPECT_FALSE(parameter.Attach(&filter));
    std::uint8_t byte = 0;
    int32_t value = 0;
    EXPECT_FALSE(parameter.WriteAsicRegister(0x112A, 1));
    EXPECT_FALSE(parameter.ReadAsicRegister(0x112A, &byte));
    EXPECT_FALSE(parameter.WriteSensorRegister(0x12, 1, 1));
    EXPECT_FALSE(parameter.ReadSensorRegister(0x12, &byte));
    EXPECT_FALSE(parameter.SetSensorMode(1));
    EXPECT_FALSE(parameter.GetSensorMode(&value));

    // A later attach to a filter without the channel drops the earlier one.
    auto bridge = std::make_shared<FakeBridge>();
    filter.channel = bridge;
    EXPECT_TRUE(parameter.Attach(&filter));
    EXPECT_TRUE(parameter.WriteAsicRegister(0x112A, 1));
    filter.channel.reset();
    EXPECT_FALSE(parameter.Attach(&filter));
    EXPECT_FALSE(parameter.WriteAsicRegister(0x112A, 1));
    // Only the write between the two attaches arrived. The test's own pointer keeps the bridge
    // alive for this check after the filter and parameter let go of it.
    EXPECT_EQ(bridge->Log.size(), 1u);
}

}  // namespace
}  // namespace velmo::camctl

namespace velmo::camctl {
namespace {

TEST(BridgeSensorRead, AFailedReadOfTheValueRegisterFailsTheRead) {
    auto bridge = std::make_shared<testing::FakeBridge>();
    // If the failed last read were ignored, this 0x55 from the register before it could be
    // returned as the sensor value.
    bridge->ReadOverrides[kBusData2] = 0x55;
    bridge->ReadOverrides[kBusData3] = 0x02;
    // Request 39 is the get that answers 0x10D6 (15 pointer-write requests,
    // then 24 before it); an earlier byte must not stand in for it.
    bridge->Fails = [](const testing::LoggedRequest&, std::size_t i) { return i == 39; };
    UvcBridgeParameter parameter(0x112A);
    parameter.AttachChannel(bridge);
    std::uint8_t value = 0x99;
    EXPECT_FALSE(parameter.ReadSensorRegister(0x12, &value));
    EXPECT_EQ(value, 0x99);
    // The failing request is the last one sent, so no control register write follows, unlike after
    // a failed read transfer.
    EXPECT_EQ(bridge->Log.size(), 40u);
}

}  // namespace
}  // namespace velmo::camctl
