// The gadget camera's answers to the class driver's requests: ranges and
// defaults of the model, control sets and refusals, the extension unit's
// register requests into the bridge model, the error code after a stall, and
// probe and commit of the streaming interface.
#include "GadgetControls.h"

#include <devices/SimulatedDevices.h>

#include <gtest/gtest.h>

#include <linux/usb/video.h>

#include <vector>

namespace velmo::uvcgadget {
namespace {

constexpr int kControlIf = 0;
constexpr int kStreamingIf = 1;
constexpr int kXuId = 4;
constexpr std::uint8_t kGet = 0xA1;  // class, interface, device to host
constexpr std::uint8_t kSet = 0x21;

using Bytes = std::vector<std::uint8_t>;

SetupRequest Request(std::uint8_t type, std::uint8_t request, int entity, int selector,
                     std::uint16_t length, int interface = kControlIf) {
    SetupRequest r;
    r.requestType = type;
    r.request = request;
    r.value = static_cast<std::uint16_t>(selector << 8);
    r.index = static_cast<std::uint16_t>(entity << 8 | interface);
    r.length = length;
    return r;
}

// Sets a control through both stages, as the driver's SET_CUR arrives.
bool Set(GadgetControls& g, int entity, int selector, const Bytes& data) {
    const Response r = g.Setup(Request(kSet, UVC_SET_CUR, entity, selector,
                                       static_cast<std::uint16_t>(data.size())));
    if (r.stall || r.data.size() != data.size())
        return false;
    g.Data(data.data(), static_cast<int>(data.size()));
    return true;
}

Bytes Get(GadgetControls& g, std::uint8_t request, int entity, int selector,
          std::uint16_t length) {
    const Response r = g.Setup(Request(kGet, request, entity, selector, length));
    EXPECT_FALSE(r.stall);
    return r.data;
}

std::uint8_t ErrorCode(GadgetControls& g) {
    const Bytes b = Get(g, UVC_GET_CUR, 0, UVC_VC_REQUEST_ERROR_CODE_CONTROL, 1);
    return b.empty() ? 0xFF : b[0];
}

// Every request the driver makes of a control, for the controls the settings
// window moves; values little-endian in the control's size.
TEST(GadgetControlsTest, ControlsAnswerTheModelsRangesAndDefaults) {
    const struct {
        int entity, selector;
        Bytes info, len, min, max, res, def;
    } cases[] = {
        // brightness -64..64: a signed 16-bit control
        {kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, {3}, {2, 0}, {0xC0, 0xFF}, {64, 0}, {1, 0},
         {0, 0}},
        {kProcessingUnitId, UVC_PU_CONTRAST_CONTROL, {3}, {2, 0}, {0, 0}, {64, 0}, {1, 0}, {32, 0}},
        {kProcessingUnitId, UVC_PU_HUE_CONTROL, {3}, {2, 0}, {0xD8, 0xFF}, {40, 0}, {1, 0}, {0, 0}},
        {kProcessingUnitId, UVC_PU_GAMMA_CONTROL, {3}, {2, 0}, {72, 0}, {0xF4, 1}, {1, 0}, {100, 0}},
        {kProcessingUnitId, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, {3}, {2, 0}, {0xF0, 0x0A},
         {0x64, 0x19}, {1, 0}, {0xF8, 0x11}},
        // automatic by default
        {kProcessingUnitId, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, {3}, {1, 0}, {0}, {1},
         {1}, {1}},
        {kProcessingUnitId, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, {3}, {1, 0}, {0}, {2}, {1}, {2}},
        {kProcessingUnitId, UVC_PU_BACKLIGHT_COMPENSATION_CONTROL, {3}, {2, 0}, {0, 0}, {2, 0},
         {1, 0}, {0, 0}},
        {kCameraTerminalId, UVC_CT_FOCUS_ABSOLUTE_CONTROL, {3}, {2, 0}, {0, 0}, {40, 0}, {1, 0},
         {0, 0}},
        {kCameraTerminalId, UVC_CT_FOCUS_AUTO_CONTROL, {3}, {1, 0}, {0}, {1}, {1}, {1}},
        {kCameraTerminalId, UVC_CT_AE_PRIORITY_CONTROL, {3}, {1, 0}, {0}, {1}, {1}, {0}},
    };
    GadgetControls g(0xC5A1, kControlIf, kStreamingIf, kXuId);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entity " << c.entity << " selector " << c.selector);
        const auto size = static_cast<std::uint16_t>(c.def.size());
        EXPECT_EQ(Get(g, UVC_GET_INFO, c.entity, c.selector, 1), c.info);
        EXPECT_EQ(Get(g, UVC_GET_LEN, c.entity, c.selector, 2), c.len);
        EXPECT_EQ(Get(g, UVC_GET_MIN, c.entity, c.selector, size), c.min);
        EXPECT_EQ(Get(g, UVC_GET_MAX, c.entity, c.selector, size), c.max);
        EXPECT_EQ(Get(g, UVC_GET_RES, c.entity, c.selector, size), c.res);
        EXPECT_EQ(Get(g, UVC_GET_DEF, c.entity, c.selector, size), c.def);
        EXPECT_EQ(Get(g, UVC_GET_CUR, c.entity, c.selector, size), c.def);
    }
}

TEST(GadgetControlsTest, SetsInRangeAreKeptAndLoggedOthersRefused) {
    GadgetControls g(0xC5A1, kControlIf, kStreamingIf, kXuId);
    ASSERT_TRUE(Set(g, kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, {0xD6, 0xFF}));  // -42
    EXPECT_EQ(Get(g, UVC_GET_CUR, kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, 2),
              (Bytes{0xD6, 0xFF}));
    EXPECT_EQ(ErrorCode(g), 0);
    ASSERT_TRUE(Set(g, kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, {77, 0}));  // above 64
    EXPECT_EQ(g.Current(kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL), -42);
    EXPECT_EQ(ErrorCode(g), 0x04);  // out of range
    ASSERT_TRUE(Set(g, kCameraTerminalId, UVC_CT_FOCUS_AUTO_CONTROL, {0}));
    EXPECT_EQ((std::vector<std::string>{"pu brightness set -42", "pu brightness refused 77",
                                        "ct focus-auto set 0"}),
              g.TakeLog());
    EXPECT_TRUE(g.TakeLog().empty());
    // A set of the wrong length is refused before its data stage.
    EXPECT_TRUE(g.Setup(Request(kSet, UVC_SET_CUR, kProcessingUnitId, UVC_PU_CONTRAST_CONTROL, 1))
                    .stall);
}

// What a model lacks, and requests no control takes, stall with the reason
// in the request error code, as the class driver reads it after a stall.
TEST(GadgetControlsTest, UnknownUnitsControlsAndRequestsStallWithTheirErrorCode) {
    GadgetControls g(0xC5A2, kControlIf, kStreamingIf, kXuId);  // no focus motor
    const struct {
        SetupRequest request;
        std::uint8_t error;
    } cases[] = {
        {Request(kGet, UVC_GET_CUR, kCameraTerminalId, UVC_CT_FOCUS_ABSOLUTE_CONTROL, 2), 0x06},
        {Request(kGet, UVC_GET_CUR, 9, 1, 2), 0x05},
        {Request(kGet, UVC_GET_CUR, kXuId, 2, 4), 0x06},
        {Request(kGet, 0x88, kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, 2), 0x07},
        {Request(0xC0, UVC_GET_CUR, kProcessingUnitId, UVC_PU_BRIGHTNESS_CONTROL, 2), 0x07},
        {Request(kGet, UVC_GET_CUR, 0, 1, 1, 7), 0x05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << int(c.request.request) << " index "
                                        << c.request.index);
        EXPECT_TRUE(g.Setup(c.request).stall);
        EXPECT_EQ(ErrorCode(g), c.error);
    }
}

// The register requests camctl sends reach the bridge model: a write, then a
// read of the control register with the value in byte 2, and a sensor read
// through the serial-bus window; the log prints them as the simulated camera's.
TEST(GadgetControlsTest, ExtensionUnitRequestsGoToTheBridgeModel) {
    GadgetControls g(0xC5A1, kControlIf, kStreamingIf, kXuId);
    EXPECT_EQ(Get(g, UVC_GET_INFO, kXuId, 1, 1), (Bytes{3}));
    EXPECT_EQ(Get(g, UVC_GET_LEN, kXuId, 1, 2), (Bytes{4, 0}));
    ASSERT_TRUE(Set(g, kXuId, 1, {0x2A, 0x11, 0x06, 0x00}));
    EXPECT_EQ(g.Bridge().Register(devices::kSimControlRegisterAddress), 0x06);
    ASSERT_TRUE(Set(g, kXuId, 1, {0x2A, 0x11, 0x00, 0xFF}));
    EXPECT_EQ(Get(g, UVC_GET_CUR, kXuId, 1, 4), (Bytes{0x2A, 0x11, 0x06, 0xFF}));
    ASSERT_TRUE(Set(g, kXuId, 1, {0x2A, 0x11, 0x00, 0x07}));  // no such mode
    EXPECT_EQ(g.Bridge().Register(devices::kSimControlRegisterAddress), 0x06);
    EXPECT_EQ((std::vector<std::string>{"xu set 2A 11 06 00 -> 00000000",
                                        "xu set 2A 11 00 FF -> 00000000",
                                        "xu get 00 00 00 00 -> 2A 11 06 FF 00000000",
                                        "xu set 2A 11 00 07 -> 80070057"}),
              g.TakeLog());

    // Sensor register 0x12 (day mode 0x62) read through the bus window.
    const std::vector<std::pair<WORD, BYTE>> read = {
        {0x10D9, 1}, {0x10D8, 1},    {0x10D0, 0x90}, {0x10D1, 0x30}, {0x10D2, 0x12},
        {0x10D3, 0}, {0x10D4, 0},    {0x10D5, 0},    {0x10D6, 0},    {0x10D7, 0x10},
        {0x10D0, 0x92}, {0x10D7, 0x10}, {0x10D6, 0},
    };
    for (std::size_t i = 0; i + 1 < read.size(); ++i)
        ASSERT_TRUE(Set(g, kXuId, 1,
                        {static_cast<std::uint8_t>(read[i].first & 0xFF),
                         static_cast<std::uint8_t>(read[i].first >> 8), read[i].second, 0x00}));
    EXPECT_EQ(g.Bridge().Register(0x10D0) & 0x0C, 0x04);  // done, no error
    ASSERT_TRUE(Set(g, kXuId, 1, {0xD6, 0x10, 0x00, 0xFF}));
    EXPECT_EQ(Get(g, UVC_GET_CUR, kXuId, 1, 4)[2], 0x62);
}

TEST(GadgetControlsTest, ProbeAndCommitSettleOnAnOfferedFrameAndInterval) {
    GadgetControls g(0xC5A1, kControlIf, kStreamingIf, kXuId);
    auto streaming = [&](std::uint8_t type, std::uint8_t request, int selector,
                         std::uint16_t length) {
        return g.Setup(Request(type, request, 0, selector, length, kStreamingIf));
    };
    const Response def = streaming(kGet, UVC_GET_DEF, UVC_VS_PROBE_CONTROL, 34);
    ASSERT_EQ(def.data.size(), 34u);
    EXPECT_EQ(def.data[2], 1);  // format
    EXPECT_EQ(def.data[3], 5);  // 640x480 is the fifth size
    EXPECT_EQ(def.data[4] | def.data[5] << 8 | def.data[6] << 16, 333333);
    EXPECT_EQ(def.data[18] | def.data[19] << 8 | def.data[20] << 16, 640 * 480 * 2);

    // Frame 8 (1600x1200) at 30 fps: only 5 fps is offered there.
    Bytes ask(34, 0);
    ask[2] = 1;
    ask[3] = 8;
    ask[4] = 0x15, ask[5] = 0x16, ask[6] = 0x05;  // 333333
    ASSERT_FALSE(streaming(kSet, UVC_SET_CUR, UVC_VS_PROBE_CONTROL, 34).stall);
    g.Data(ask.data(), 34);
    const Response cur = streaming(kGet, UVC_GET_CUR, UVC_VS_PROBE_CONTROL, 34);
    EXPECT_EQ(cur.data[3], 8);
    EXPECT_EQ(cur.data[4] | cur.data[5] << 8 | cur.data[6] << 16, 2000000);
    EXPECT_EQ(cur.data[18] | cur.data[19] << 8 | cur.data[20] << 16, 1600 * 1200 * 2);
    // A frame index past the list falls back to the first.
    ask[3] = 99;
    ASSERT_FALSE(streaming(kSet, UVC_SET_CUR, UVC_VS_COMMIT_CONTROL, 26).stall);
    g.Data(ask.data(), 26);
    EXPECT_EQ(streaming(kGet, UVC_GET_CUR, UVC_VS_COMMIT_CONTROL, 26).data[3], 1);
    int width = 0, height = 0;
    std::uint32_t interval = 0;
    g.Committed(&width, &height, &interval);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_EQ(interval, 333333u);
    EXPECT_TRUE(streaming(kGet, UVC_GET_CUR, 3, 26).stall);
}

// Only the host's SET_CUR of the streaming commit is the one a rig may hold
// back: holding a probe or a control's request instead would stop another
// step of the host than the one asked for.
TEST(GadgetControlsTest, OnlyTheStreamingCommitsSetIsTheStreamCommit) {
    const GadgetControls g(0xC5A1, kControlIf, kStreamingIf, kXuId);
    const struct {
        const char* what;
        SetupRequest request;
        bool commit;
    } cases[] = {
        {"commit set", Request(kSet, UVC_SET_CUR, 0, UVC_VS_COMMIT_CONTROL, 26, kStreamingIf),
         true},
        {"probe set", Request(kSet, UVC_SET_CUR, 0, UVC_VS_PROBE_CONTROL, 26, kStreamingIf), false},
        {"commit read", Request(kGet, UVC_GET_CUR, 0, UVC_VS_COMMIT_CONTROL, 26, kStreamingIf),
         false},
        {"selector 2 on the control interface",
         Request(kSet, UVC_SET_CUR, 0, UVC_VS_COMMIT_CONTROL, 1, kControlIf), false},
        {"selector 2 of a unit", Request(kSet, UVC_SET_CUR, kProcessingUnitId, 2, 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.IsStreamCommit(c.request), c.commit) << c.what;
}

TEST(GadgetControlsTest, DescriptorsComeFromTheModel) {
    const struct {
        WORD product;
        Bytes processing, camera;
        std::size_t sizes;
        std::vector<std::uint32_t> vga;
    } cases[] = {
        {0xC5A1, {0x7F, 0x17}, {0x24, 0x00, 0x02}, 8, {333333, 500000, 666666, 1000000, 2000000}},
        {0xC5A2, {0x7F, 0x17}, {0x04, 0x00, 0x00}, 5, {454545, 500000, 666666, 1000000, 2000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(ProcessingUnitControls(c.product), c.processing);
        EXPECT_EQ(CameraTerminalControls(c.product), c.camera);
        const auto sizes = GadgetFrameSizes(c.product);
        ASSERT_EQ(sizes.size(), c.sizes);
        EXPECT_EQ(sizes[0].width, 160);
        EXPECT_EQ(sizes[4].width, 640);
        EXPECT_EQ(sizes[4].intervals, c.vga);
    }
}

}  // namespace
}  // namespace velmo::uvcgadget
