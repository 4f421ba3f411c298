// The zoom given as a window (percent and top-left corner): the filter plans
// its own table, which must give the frames the settings window's table gave,
// and holds nothing while the zoom is off.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

// The table the settings window used to build and hand over: a 1600 x 1200
// map of which the first W x H entries are filled row by row.
std::vector<std::int32_t> SettingsWindowTable(int W, int H, int percent, int x, int y) {
    std::vector<std::int32_t> map(static_cast<std::size_t>(1600) * 1200);
    if (percent == 100)
        return map;
    const std::int64_t frameBytes = static_cast<std::int64_t>(W) * H * 2;
    std::int32_t* out = map.data();
    for (int i = 0; i < H; ++i) {
        const std::int64_t rowBase = (static_cast<std::int64_t>(i) * 100 / percent + y) * 2 * W;
        for (int j = 0; j < W; ++j) {
            const std::int64_t e = rowBase + (static_cast<std::int64_t>(j) * 100 / percent + x) * 2;
            *out++ = e < frameBytes ? static_cast<std::int32_t>(e) : 0;
        }
    }
    return map;
}

std::vector<BYTE> PatternFrame(int w, int h) {
    std::vector<BYTE> f(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<BYTE>(i * 7 + i / 311);
    return f;
}

TEST(ZoomWindowTest, FramesMatchTheSettingsWindowsTableByteForByte) {
    struct Case {
        int w, h, percent, x, y;
    } cases[] = {
        {640, 480, 400, 240, 180},  // centred at the largest zoom
        {640, 480, 101, 0, 0},
        {640, 480, 250, 383, 287},  // bottom-right corner
        {320, 240, 333, 17, 5},
        {176, 144, 150, 3, 9},    // odd multiples and a size of the small list
        {160, 120, 200, 90, 70},  // a window that leaves the frame: entries 0
        {1600, 1200, 200, 400, 300},
        {64, 48, 375, 1, 47},
    };
    for (const auto& c : cases) {
        const auto old = SettingsWindowTable(c.w, c.h, c.percent, c.x, c.y);
        const auto frame = PatternFrame(c.w, c.h);
        FilterRig byWindow, byTable;
        ASSERT_EQ(byWindow.Connect(Yuy2Type(c.w, c.h)), S_OK);
        ASSERT_EQ(byTable.Connect(Yuy2Type(c.w, c.h)), S_OK);
        byWindow.filter.SetZoom(c.percent, c.x, c.y);
        byTable.filter.SetZoom(c.percent, old.data(), c.w * c.h * 4);
        // Two frames each: the second runs on the plan the first made.
        for (int frameNo = 0; frameNo < 2; ++frameNo) {
            std::vector<BYTE> a = frame, b = frame;
            ASSERT_EQ(RunSample(byWindow.filter, a), S_OK);
            ASSERT_EQ(RunSample(byTable.filter, b), S_OK);
            const std::vector<std::uint32_t> entries(
                old.begin(), old.begin() + static_cast<std::ptrdiff_t>(c.w) * c.h);
            ASSERT_EQ(a, ReferenceZoom(frame, entries))
                << c.w << "x" << c.h << " at " << c.percent << " (" << c.x << "," << c.y << ")";
            ASSERT_EQ(a, b) << c.w << "x" << c.h << " frame " << frameNo;
        }
        EXPECT_EQ(byWindow.filter.ZoomValue(), c.percent);
    }
}

// Moving the window re-plans from the new corner; the frame after each move
// shows the new window, not the old one.
TEST(ZoomWindowTest, EachMoveIsTakenByTheNextFrame) {
    const int w = 64, h = 48;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
    const auto frame = PatternFrame(w, h);
    struct Move {
        int percent, x, y;
    } moves[] = {{200, 0, 0}, {200, 16, 12}, {300, 30, 20}, {150, 5, 5}};
    for (const auto& m : moves) {
        rig.filter.SetZoom(m.percent, m.x, m.y);
        std::vector<BYTE> f = frame;
        ASSERT_EQ(RunSample(rig.filter, f), S_OK);
        EXPECT_EQ(f, ReferenceZoom(frame, BuildZoomTable(w, h, m.percent, m.x, m.y)))
            << m.percent << " at " << m.x << "," << m.y;
    }
}

// At 100 percent nothing is built or held and frames pass as they came; a
// percent of 0 or less is not a zoom either.
TEST(ZoomWindowTest, HundredPercentBuildsNothing) {
    const int w = 64, h = 48;
    const auto frame = PatternFrame(w, h);
    struct Case {
        const char* name;
        bool zoomFirst;  // a zoom ran before the call
        int percent;
    } cases[] = {
        {"100 from the start", false, 100},
        {"back to 100 after a zoom", true, 100},
        {"0 percent", true, 0},
        {"negative percent", false, -50},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
        if (c.zoomFirst) {
            rig.filter.SetZoom(200, 16, 12);
            std::vector<BYTE> f = frame;
            ASSERT_EQ(RunSample(rig.filter, f), S_OK);
            ASSERT_GT(rig.filter.ZoomBufferBytes(), 0u) << c.name;
        }
        rig.filter.SetZoom(c.percent, 8, 8);
        for (int i = 0; i < 3; ++i) {
            std::vector<BYTE> f = frame;
            ASSERT_EQ(RunSample(rig.filter, f), S_OK);
            EXPECT_EQ(f, frame) << c.name;
        }
        EXPECT_EQ(rig.filter.ZoomBufferBytes(), 0u) << c.name << " after frames";
    }
}

// A new connection switches a window zoom off, as it does a table's.
TEST(ZoomWindowTest, NewConnectionSwitchesTheWindowOff) {
    const int w = 64, h = 48;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
    rig.filter.SetZoom(200, 16, 12);
    const AM_MEDIA_TYPE mt = Yuy2Type(w, h);
    ASSERT_EQ(rig.filter.CheckInputType(&mt), S_OK);
    const auto frame = PatternFrame(w, h);
    std::vector<BYTE> f = frame;
    ASSERT_EQ(RunSample(rig.filter, f), S_OK);
    EXPECT_EQ(f, frame);
    EXPECT_EQ(rig.filter.ZoomValue(), 100);
    EXPECT_EQ(rig.filter.ZoomBufferBytes(), 0u);
}

}  // namespace
}  // namespace velmo::testing
