// Digital zoom: the table formula, the kernel against the plain per-byte
// algorithm, and how the filter gates the step.
#include <gtest/gtest.h>

#include <random>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

// Checks the zoom at three levels: the table of source byte offsets, the kernel that rewrites a
// YUY2 frame from that table, and the filter that decides whether a sample is zoomed at all. A
// table has one 32-bit entry per output pixel, row by row, and BuildZoomTable feeds both the
// kernel tests and the filter tests. Expected frames are either written out by hand or computed by
// ReferenceZoom, which is itself held to the hand-written cases. The filter tests must connect
// before they call SetZoom, because a new connection switches the zoom off.
TEST(ZoomTableTest, FormulaAndOffsets) {
    int x = -1, y = -1;
    // At 400 percent a quarter of each side is visible, 160 x 120, so the centred corner is (640 -
    // 160) / 2 = 240 and (480 - 120) / 2 = 180.
    CentredZoomOffset(640, 480, 400, &x, &y);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 180);
    const auto table = BuildZoomTable(640, 480, 400, 240, 180);
    ASSERT_EQ(table.size(), 640u * 480u);
    // An entry is (y + row * 100 / zoom) * 1280 + (x + col * 100 / zoom) * 2, each division
    // rounding down. For row 7, column 9 that is 7 * 100 / 400 = 1 and 9 * 100 / 400 = 2, hence
    // source row 181 and column 242.
    struct Case {
        int row, col;
        std::uint32_t expected;
    } cases[] = {
        {0, 0, 180 * 1280 + 240 * 2},     {0, 3, 180 * 1280 + 240 * 2},  // 3 * 100 / 400 = 0
        {0, 4, 180 * 1280 + 241 * 2},     {7, 9, 181 * 1280 + 242 * 2},
        {479, 639, 299 * 1280 + 399 * 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table[c.row * 640 + c.col], c.expected) << c.row << "," << c.col;
    // A window placed past the frame gives 0 entries where it leaves it.
    const auto past = BuildZoomTable(4, 2, 100, 0, 1);
    // Output row 0 reads source row 1, bytes 8 to 14; output row 1 would start at byte 16, the
    // size of the 4 x 2 frame, so its entries become 0.
    EXPECT_EQ(past, (std::vector<std::uint32_t>{8, 10, 12, 14, 0, 0, 0, 0}));
    EXPECT_TRUE(BuildZoomTable(0, 10, 200, 0, 0).empty());
    EXPECT_TRUE(BuildZoomTable(10, 10, 0, 0, 0).empty());
}

TEST(ZoomKernelTest, KnownFrameLumaAndChromaMeans) {
    // 4 x 1 frame: groups (Y 10, U 100, Y 20, V 200) and (Y 30, U 50, Y 40, V 7).
    const std::vector<BYTE> frame{10, 100, 20, 200, 30, 50, 40, 7};
    // Luma is taken per pixel, but two neighbouring output pixels share one U and one V, the mean
    // over their two source groups. Entries 2 and 4 give luma 20 and 30, U (100 + 50) / 2 = 75 and
    // V (200 + 7) / 2 = 103. Entry 8 is the first offset outside this 8-byte frame.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> table;
        std::vector<BYTE> expected;
    } cases[] = {
        {"identity", {0, 2, 4, 6}, frame},
        {"all entry 0: first pixel and first group",
         {0, 0, 0, 0},
         {10, 100, 10, 200, 10, 100, 10, 200}},
        {"pixels from two groups get the mean chroma",
         {2, 4, 6, 0},
         {20, 75, 30, 103, 40, 75, 10, 103}},
        {"odd chroma sums round down", {0, 6, 6, 6}, {10, 75, 40, 103, 40, 50, 40, 7}},
        {"entries past the frame count as 0",
         {8, 1000, 0xFFFFFFFF, 6},
         {10, 100, 10, 200, 10, 75, 40, 103}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> f = frame, scratch(f.size());
        ZoomYuy2(f.data(), scratch.data(), f.size(), c.table.data());
        EXPECT_EQ(f, c.expected) << c.name;
        // Holding the reference to the same bytes lets the later tests use it as the source of
        // their expected frames.
        EXPECT_EQ(ReferenceZoom(frame, c.table), c.expected) << c.name;
    }
}

TEST(ZoomKernelTest, MatchesTheByteAlgorithmOnRandomFramesAndTables) {
    // The fixed seed repeats the same sequence on each run, so the iteration number in a failure
    // message is enough to find the case again.
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 60; ++iter) {
        const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
        const size_t n = static_cast<size_t>(w) * h * 2;
        std::vector<BYTE> frame(n);
        for (auto& b : frame)
            b = static_cast<BYTE>(rng());
        std::vector<std::uint32_t> table;
        // Iterations rotate through three kinds of table: a real zoom window, random offsets up to
        // 7 bytes past the frame's end, and full-range 32-bit values that nearly all lie outside
        // it. Random offsets may also be odd.
        if (iter % 3 == 0) {
            table = BuildZoomTable(w, h, 100 + static_cast<int>(rng() % 300),
                                   static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        } else {
            table.resize(n / 2);
            for (auto& e : table)
                e = iter % 3 == 1 ? static_cast<std::uint32_t>(rng() % (n + 8)) : rng();
        }
        // The kernel gets the table as a bare pointer without an entry count, so there must be one
        // entry for each of the n / 2 pixels.
        if (table.size() < n / 2)
            table.resize(n / 2, 0);
        const auto expected = ReferenceZoom(frame, table);
        std::vector<BYTE> f = frame, scratch(n);
        ZoomYuy2(f.data(), scratch.data(), n, table.data());
        ASSERT_EQ(f, expected) << w << "x" << h << " iteration " << iter;
        // Through a plan: the same bytes, whether the table is separable or not.
        const ZoomPlan plan = PlanZoom(table.data(), w, h);
        f = frame;
        // The non-zero fill makes output that depends on unwritten scratch bytes differ from the
        // expected frame, where zeros might hide it.
        std::vector<BYTE> planScratch(plan.bytes + kZoomScratchPadding, 0xCD);
        ApplyZoomPlan(f.data(), planScratch.data(), table.data(), plan);
        ASSERT_EQ(f, expected) << w << "x" << h << " iteration " << iter << " separable "
                               << plan.separable;
    }
}

TEST(ZoomKernelTest, PlansFindZoomWindowsSeparable) {
    // copyBegin is a byte offset into the frame: in the first case row 180 * 1280 plus column 240
    // * 2, or 230880. Where the window leaves the frame it has to be 0, since 0 entries read the
    // first pixel.
    struct Case {
        int w, h, zoom, x, y;
        bool separable;
        size_t copyBegin;  // only the window's rows (and from its first group) are copied
    } cases[] = {
        {640, 480, 400, 240, 180, true, 180 * 1280 + 480},
        {1600, 1200, 200, 400, 300, true, 300 * 3200 + 800},
        {64, 48, 150, 0, 0, true, 0},
        {65, 48, 150, 0, 0, false, 0},    // odd width: groups straddle rows
        {64, 48, 100, 10, 10, false, 0},  // the window leaves the frame: 0 entries
    };
    for (const auto& c : cases) {
        const auto table = BuildZoomTable(c.w, c.h, c.zoom, c.x, c.y);
        const ZoomPlan plan = PlanZoom(table.data(), c.w, c.h);
        EXPECT_EQ(plan.separable, c.separable) << c.w << "x" << c.h << " at " << c.zoom;
        EXPECT_EQ(plan.copyBegin, c.copyBegin) << c.w << "x" << c.h;
    }
    std::vector<std::uint32_t> shuffled = BuildZoomTable(64, 48, 200, 16, 12);
    // A zoom window's entry is a row start plus a column offset. Swapping row 1, column 36 with
    // row 31, column 16 exchanges the values 1604 and 3504 and breaks that sum.
    std::swap(shuffled[100], shuffled[2000]);
    EXPECT_FALSE(PlanZoom(shuffled.data(), 64, 48).separable);
    EXPECT_EQ(PlanZoom(shuffled.data(), 1, 1).bytes, 0u);
    EXPECT_EQ(PlanZoom(nullptr, 64, 48).bytes, 0u);
}

TEST(ZoomFilterTest, ZoomRunsOnlyForYuy2AtAnotherValue) {
    const int w = 64, h = 48;
    std::vector<BYTE> frame = Yuy2Frame(w, h, 0, 128, 128);
    // A flat frame would look the same after zooming, so the luma has to vary; it wraps every 256
    // pixels. Chroma stays at 128 throughout, which averaging leaves unchanged.
    for (int i = 0; i < w * h; ++i)
        frame[2 * i] = static_cast<BYTE>(i);  // luma ramp
    const auto table = BuildZoomTable(w, h, 200, 16, 12);
    const auto zoomed = ReferenceZoom(frame, table);
    struct Case {
        const char* name;
        bool yuy2;
        int zoom;
        bool reconnect;
        bool changes;
    } cases[] = {
        {"yuy2 at 200", true, 200, false, true},
        {"zoom value 100 ignores the table", true, 100, false, false},
        {"rgb24 is never zoomed", false, 200, false, false},
        {"a new connection switches the zoom off", true, 200, true, false},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(c.yuy2 ? Yuy2Type(w, h) : Rgb24Type(w, h)), S_OK);
        // The last argument counts bytes, not entries: 64 * 48 entries of 4 bytes are 12288.
        rig.filter.SetZoom(c.zoom, table.data(), static_cast<int>(table.size() * 4));
        if (c.reconnect) {
            const AM_MEDIA_TYPE mt = Yuy2Type(w, h);
            // CheckInputType alone is enough to count as a new connection, and it has to follow
            // SetZoom for the reset to show.
            ASSERT_EQ(rig.filter.CheckInputType(&mt), S_OK);
        }
        std::vector<BYTE> f = frame;
        f.resize(c.yuy2 ? f.size() : static_cast<size_t>(w) * h * 3, 0);
        const auto before = f;
        ASSERT_EQ(RunSample(rig.filter, f), S_OK);
        if (!c.changes)
            EXPECT_EQ(f, before) << c.name;
        else
            EXPECT_EQ(f, zoomed) << c.name;
    }
}

TEST(ZoomFilterTest, OversizedAndShortTablesStayInBounds) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(8, 4)), S_OK);
    // More bytes than the table holds: only the table's size is copied.
    std::vector<std::uint32_t> huge(kZoomTableEntries + 1000, 2);
    rig.filter.SetZoom(150, huge.data(), static_cast<int>(huge.size() * 4));
    std::vector<BYTE> f = Yuy2Frame(8, 4, 9, 128, 128);
    f[2] = 99;  // second pixel's luma
    ASSERT_EQ(RunSample(rig.filter, f), S_OK);
    // With every entry 2, all 32 pixels take the luma at byte 2, the 99 set above.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(f[2 * i], 99) << i;
    // A partial table keeps the rest of the previous one; negative counts copy nothing.
    const std::uint32_t zeros[2] = {0, 0};
    rig.filter.SetZoom(150, zeros, 8);
    rig.filter.SetZoom(150, zeros, -5);
    f = Yuy2Frame(8, 4, 9, 128, 128);
    f[2] = 99;
    ASSERT_EQ(RunSample(rig.filter, f), S_OK);
    // The 8 bytes replaced two entries, so pixels 0 and 1 now read byte 0 and get 9, while pixel 2
    // still has the old entry 2 and gets 99.
    EXPECT_EQ(f[0], 9);
    EXPECT_EQ(f[2], 9);
    EXPECT_EQ(f[4], 99);
}

// The table and the zoom's other buffers exist only while a zoom is on.
TEST(ZoomFilterTest, BuffersHeldOnlyWhileZoomIsOn) {
    const int w = 64, h = 48;
    const auto table = BuildZoomTable(w, h, 200, 16, 12);
    const auto tableBytes = static_cast<int>(table.size() * 4);
    struct Case {
        const char* name;
        int zoom;
        bool reconnect;
        bool held;
    } cases[] = {
        {"zoom on", 200, false, true},
        {"zoom back to 100", 100, false, false},
        {"a new connection switches it off", 200, true, false},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
        EXPECT_EQ(rig.filter.ZoomBufferBytes(), 0u) << c.name;
        rig.filter.SetZoom(200, table.data(), tableBytes);
        std::vector<BYTE> f = Yuy2Frame(w, h, 9, 128, 128);
        ASSERT_EQ(RunSample(rig.filter, f), S_OK);
        // A lower bound, because the total may include working buffers besides the table.
        EXPECT_GE(rig.filter.ZoomBufferBytes(), table.size() * 4) << c.name;
        if (c.reconnect) {
            const AM_MEDIA_TYPE mt = Yuy2Type(w, h);
            ASSERT_EQ(rig.filter.CheckInputType(&mt), S_OK);
        } else {
            rig.filter.SetZoom(c.zoom, table.data(), tableBytes);
        }
        // What is held is measured after one more frame has run, not straight after the switch. A
        // table passed along with zoom 100 must not be kept either.
        ASSERT_EQ(RunSample(rig.filter, f), S_OK);
        EXPECT_EQ(rig.filter.ZoomBufferBytes() > 0, c.held) << c.name;
    }
}

// A zoom switched on again without a table works on a table of 0 entries,
// as a new filter's: every output pixel takes the frame's first pixel.
TEST(ZoomFilterTest, ZoomWithoutATableAfterItWasOff) {
    const int w = 8, h = 4;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
    const auto table = BuildZoomTable(w, h, 200, 2, 1);
    rig.filter.SetZoom(200, table.data(), static_cast<int>(table.size() * 4));
    rig.filter.SetZoom(100, nullptr, 0);
    rig.filter.SetZoom(300, nullptr, 0);
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 2);
    // Distinct bytes reveal which pixel was read. A leftover first entry from the earlier window
    // would be 1 * 16 + 2 * 2 = 20 and give luma 21, where a 0 entry gives 1.
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<BYTE>(i + 1);
    const auto expected = ReferenceZoom(f, std::vector<std::uint32_t>(table.size(), 0));
    ASSERT_EQ(RunSample(rig.filter, f), S_OK);
    EXPECT_EQ(f, expected);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[2], 1);
}

}  // namespace
}  // namespace velmo::testing
