// The stream-timing overlay: its texts, the frame-rate history and graph,
// and clipping at the frame's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "FilterTestSupport.h"
#include "framefilter/OverlayFont.h"

namespace velmo::testing {
namespace {

constexpr BYTE kBackground = 16;

// True when text appears at (x, y) in the frame's luma exactly as the
// overlay font draws its first 12 rows: lit bits 255 (chroma byte 127),
// clear bits untouched.
bool TextAt(const std::vector<BYTE>& frame, int w, int x, int y, const std::string& s) {
    const auto& font = OverlayFont();
    for (size_t k = 0; k < s.size(); ++k)
        for (int row = 0; row < 12; ++row)
            for (int col = 0; col < 8; ++col) {
                const bool bit = font[static_cast<unsigned char>(s[k]) * 16 + row] & (0x80 >> col);
                const size_t off = 2 * (static_cast<size_t>(y + row) * w + x + 8 * k + col);
                if (bit && (frame[off] != 255 || frame[off + 1] != 127))
                    return false;
                if (!bit && frame[off] != kBackground)
                    return false;
            }
    return true;
}

struct OverlayRig : FilterRig {
    int w, h;
    OverlayRig(int width, int height) : w(width), h(height) {
        EXPECT_EQ(Connect(Yuy2Type(w, h)), S_OK);
        filter.SetStreamDebug(true);
    }
    std::vector<BYTE> Frame(REFERENCE_TIME start, REFERENCE_TIME stop, LONGLONG m0, LONGLONG m1) {
        std::vector<BYTE> frame = Yuy2Frame(w, h, kBackground, 128, 128);
        MemorySample sample(frame.data(), static_cast<LONG>(frame.size()));
        sample.SetTime(start, stop);
        sample.SetMediaTime(m0, m1);
        EXPECT_EQ(filter.Transform(&sample), S_OK);
        return frame;
    }
};

TEST(OverlayTest, FontHasPrintableShapesInTheDrawnRows) {
    const auto& font = OverlayFont();
    for (int c = 0; c < 256; ++c) {
        int bits = 0;
        for (int row = 0; row < 16; ++row) {
            if (font[c * 16 + row] && row >= 12)
                ADD_FAILURE() << "glyph " << c << " below row 11";
            bits += font[c * 16 + row] != 0;
        }
        EXPECT_EQ(bits > 0, c > 32 && c < 127) << c;
    }
}

TEST(OverlayTest, FirstFrameTextsAndElapsedZero) {
    OverlayRig rig(320, 240);
    rig.clock.counter = 123456789;
    const auto frame = rig.Frame(20000000, 20333333, 60, 61);
    EXPECT_TRUE(TextAt(frame, 320, 10, 10, "stS -   2.00   0.00"));
    EXPECT_TRUE(TextAt(frame, 320, 10, 25, "stE -   2.03"));
    EXPECT_TRUE(TextAt(frame, 320, 10, 40, "mt  - 60 61"));
    // The first start is measured against 0: 2 s gives 0.5 frames per second.
    EXPECT_TRUE(TextAt(frame, 320, 10, 55, "FRate   - 0.50"));
    EXPECT_TRUE(TextAt(frame, 320, 2, 240 - 14, "0"));
    EXPECT_TRUE(TextAt(frame, 320, 2, 240 - 88, "30"));
    // Half a second later on the clock, at a 10 MHz counter.
    rig.clock.counter += 5000000;
    const auto next = rig.Frame(20333333, 20666666, 61, 62);
    EXPECT_TRUE(TextAt(next, 320, 10, 10, "stS -   2.03   0.50"));
}

TEST(OverlayTest, RateHistoryAndGraph) {
    const int w = 200, h = 120;
    struct Case {
        const char* name;
        REFERENCE_TIME step;
        int history;  // plotted value: row h - 15 - history at the last column
        const char* line;
    } cases[] = {
        {"30 fps on the 30 line", 333333, 60, "FRate   - 30.00"},
        {"faster than 35 fps is 35", 100000, 70, "FRate   - 35.00"},
        {"equal start times are 35", 0, 70, "FRate   - 35.00"},
        {"a start before the previous one is 0", -333333, 0, "FRate   - 0.00"},
        {"15 fps", 666666, 30, "FRate   - 15.00"},
    };
    for (const auto& c : cases) {
        OverlayRig rig(w, h);
        rig.Frame(10000000, 10000001, 0, 1);
        const auto frame = rig.Frame(10000000 + c.step, 10000001 + c.step, 1, 2);
        EXPECT_TRUE(TextAt(frame, w, 10, 55, c.line)) << c.name;
        const int y = h - 15 - c.history;
        EXPECT_EQ(frame[2 * (y * w + w - 1)], 255) << c.name;
        // The line from the previous column's point reaches this one.
        const int prevY = h - 15 - 2;  // the first frame: 1 fps, history 2 at column w - 2
        for (int j = std::min(y, prevY); j < std::max(y, prevY); ++j)
            EXPECT_EQ(frame[2 * (j * w + w - 1)], 255) << c.name << " row " << j;
        // Grey reference lines in every column from 1; a column without
        // history (column 1 here) has nothing else.
        for (int x = 1; x < w; ++x) {
            EXPECT_EQ(frame[2 * ((h - 15) * w + x)] == 175 || x >= w - 2, true) << c.name << x;
            EXPECT_EQ(frame[2 * ((h - 75) * w + x)] == 175 || x >= w - 2, true) << c.name << x;
        }
        for (int row = 60; row < h; ++row)
            if (row != h - 15 && row != h - 75) {
                EXPECT_EQ(frame[2 * (row * w + 1)], kBackground) << c.name << " row " << row;
            }
        EXPECT_EQ(frame[2 * ((h - 15) * w + 0)], kBackground) << c.name;  // column 0 never
    }
}

TEST(OverlayTest, TextsAreClippedAtTheEdges) {
    // 64 wide: "stS - ..." keeps only the characters whose cell ends before
    // the right edge (x + 8 < width).
    OverlayRig narrow(64, 240);
    const auto frame = narrow.Frame(0, 1, 0, 1);
    EXPECT_TRUE(TextAt(frame, 64, 10, 10, "stS - "));
    for (int row = 10; row < 22; ++row)
        for (int x = 58; x < 64; ++x)
            EXPECT_EQ(frame[2 * (row * 64 + x)], kBackground) << x << "," << row;
    // Too short for the "30" label (height - 88 < 0) and for the first lines.
    OverlayRig low(320, 60);
    const auto lowFrame = low.Frame(0, 1, 0, 1);
    EXPECT_TRUE(TextAt(lowFrame, 320, 10, 10, "stS -   0.00   0.00"));
    EXPECT_TRUE(TextAt(lowFrame, 320, 10, 25, "stE -   0.00"));
    // (10, 55): 55 + 12 >= 60, not drawn.
    for (int row = 55; row < 60; ++row)
        for (int x = 10; x < 200; ++x)
            EXPECT_NE(lowFrame[2 * (row * 320 + x) + 1], 127) << x << "," << row;
}

// Each frame lies between two guard zones that no pipeline step may touch;
// where the first line fits, the first frame shows it.
TEST(OverlayTest, TinyAndVeryWideFramesStayInBounds) {
    constexpr std::size_t kGuard = 256;
    constexpr BYTE kGuardByte = 0xA5;
    const int sizes[][2] = {{1, 1},   {2, 2},      {8, 12},    {9, 13},
                            {30, 89}, {2000, 100}, {1601, 16}, {2000, 240}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        OverlayRig rig(w, h);
        const std::vector<BYTE> blank = Yuy2Frame(w, h, kBackground, 128, 128);
        std::vector<BYTE> buffer(kGuard + blank.size() + kGuard, kGuardByte);
        BYTE* frame = buffer.data() + kGuard;
        auto run = [&](REFERENCE_TIME start, REFERENCE_TIME stop, LONGLONG m0, LONGLONG m1) {
            std::copy(blank.begin(), blank.end(), frame);
            MemorySample sample(frame, static_cast<LONG>(blank.size()));
            sample.SetTime(start, stop);
            sample.SetMediaTime(m0, m1);
            return rig.filter.Transform(&sample);
        };
        EXPECT_EQ(run(0, 1, 0, 1), S_OK);
        // The first frame's first line, where it fits and the rate graph
        // (its top 88 rows above the bottom) stays below it.
        if (w >= 10 + 8 * 6 && h >= 22 + 88) {
            const std::vector<BYTE> drawn(frame, frame + blank.size());
            EXPECT_TRUE(TextAt(drawn, w, 10, 10, "stS - "));
        }
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(run(i * 333333, i * 333333 + 1, i, i + 1), S_OK);
        EXPECT_EQ(run(INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX), S_OK);
        EXPECT_EQ(run(INT64_MAX, INT64_MIN, 0, 0), S_OK);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + kGuard,
                                [](BYTE b) { return b == kGuardByte; }));
        EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(),
                                [](BYTE b) { return b == kGuardByte; }));
    }
}

}  // namespace
}  // namespace velmo::testing
