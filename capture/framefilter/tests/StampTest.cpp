// Date and time stamps and the mix text: bitmap sizes, font sizes, texts,
// and where and how they land in both frame layouts.
#include <gtest/gtest.h>

#include <set>

#include "FilterTestSupport.h"
#include "text/Canvas.h"

namespace velmo::testing {
namespace {

TEST(StampTest, SizesAndFontSizes) {
    struct Case {
        int w, h;
        // In the rows below, both stamps are h/10 high with a font of h/20, the date is w/2 wide
        // and the time w/4 wide, starting at 3w/4: 640x480 gives 320x48 and 160x48 with 24 points.
        // The 160x120 row is the exception: its date is 15 high at 8 points, not 12 at 6, while
        // its time does follow the division. dateX is w/2 here although YUY2 frames carry the date
        // from column 0; it matches the column seen on RGB24.
        int dateW, dateH, dateX, datePt;
        int timeW, timeH, timeX, timePt;
    } cases[] = {
        {640, 480, 320, 48, 320, 24, 160, 48, 480, 24},
        {160, 120, 80, 15, 80, 8, 40, 12, 120, 6},
        {320, 240, 160, 24, 160, 12, 80, 24, 240, 12},
        {1600, 1200, 800, 120, 800, 60, 400, 120, 1200, 60},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(c.w, c.h)), S_OK);
        rig.filter.SetDateStampEnabled(true);
        rig.filter.SetTimeStampEnabled(true);
        std::vector<BYTE> frame = Yuy2Frame(c.w, c.h, 16, 128, 128);
        // The render info is read after a sample has run, so the sizes checked are those used for
        // a real frame of this size.
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        const FilterRenderInfo info = rig.filter.RenderInfo();
        EXPECT_EQ(info.dateWidth, c.dateW) << c.w;
        EXPECT_EQ(info.dateHeight, c.dateH) << c.w;
        EXPECT_EQ(info.dateX, c.dateX) << c.w;
        EXPECT_EQ(info.dateFontSize, c.datePt) << c.w;
        EXPECT_EQ(info.timeWidth, c.timeW) << c.w;
        EXPECT_EQ(info.timeHeight, c.timeH) << c.w;
        EXPECT_EQ(info.timeX, c.timeX) << c.w;
        EXPECT_EQ(info.timeFontSize, c.timePt) << c.w;
        // The text comes from the rig's clock and not from the system date, which keeps it fixed;
        // the next test moves it through rig.clock.date.
        EXPECT_EQ(info.dateText, "2026-12-31");
    }
}

TEST(StampTest, ElapsedTimeTextAndWhenItIsRendered) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(640, 480)), S_OK);
    rig.filter.SetTimeStampEnabled(true);
    std::vector<BYTE> frame = Yuy2Frame(640, 480, 16, 128, 128);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    // With no elapsed time set, the text is a placeholder of the same length as a real time.
    EXPECT_EQ(rig.filter.RenderInfo().timeText, "__:__:__");
    // The cases run in order on one filter. The zero time comes after real ones to show that 0:0:0
    // brings the placeholder back, and the last case shows that a real time replaces it again.
    struct Case {
        int h, m, s;
        const char* text;
    } cases[] = {{1, 2, 3, "01:02:03"},
                 {0, 1, 0, "00:01:00"},
                 {0, 0, 0, "__:__:__"},
                 {23, 59, 59, "23:59:59"}};
    for (const auto& c : cases) {
        rig.filter.SetElapsedTime(c.h, c.m, c.s);
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        EXPECT_EQ(rig.filter.RenderInfo().timeText, c.text);
    }
    // The date is rendered once per connection: a new day shows only after
    // the next accepted type.
    rig.clock.date = "2027-01-01";
    // The date stamp is switched off in this test, yet dateText is filled in, so rendering the
    // text does not depend on the switch.
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_EQ(rig.filter.RenderInfo().dateText, "2026-12-31");
    const AM_MEDIA_TYPE mt = Yuy2Type(640, 480);
    // The type has the same size as the connected one, so acceptance alone, not a change of size,
    // causes the new date to be rendered.
    ASSERT_EQ(rig.filter.CheckInputType(&mt), S_OK);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_EQ(rig.filter.RenderInfo().dateText, "2027-01-01");
}

// Bounding box of the pixels or groups passed to Add. The limits start inverted, so the first Add
// sets all four. An empty box has maxX = -1 and minX = 1 << 30 and would satisfy bounds such as
// maxX < 320, which is why the tests also check counts.
struct Box {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    int count = 0;
    void Add(int x, int y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        ++count;
    }
};

TEST(StampTest, Yuy2PlacementAndGroupRules) {
    const int w = 640, h = 480;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
    rig.filter.SetDateStampEnabled(true);
    rig.filter.SetTimeStampEnabled(true);
    rig.filter.SetElapsedTime(12, 34, 56);
    // The background (200, 50, 50) shares no value with the stamp colour (81, 90, 240), so a
    // changed byte can be told from an untouched one.
    std::vector<BYTE> frame = Yuy2Frame(w, h, 200, 50, 50);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    Box date, time;
    int both = 0, one = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; x += 2) {
            // Four bytes Y0, U, Y1, V cover pixels x and x + 1. The width is even here, so a group
            // never crosses a row, and the boxes count groups by their even column.
            const BYTE* g = &frame[2 * (row * w + x)];
            if (g[0] == 200 && g[1] == 50 && g[2] == 200 && g[3] == 50)
                continue;
            (x < w / 2 ? date : time).Add(x, row);
            if (x < w / 2) {
                // Date groups: both lit, or one lit with chroma halfway to red.
                if (g[0] == 81 && g[2] == 81) {
                    EXPECT_EQ(g[1], 90);
                    EXPECT_EQ(g[3], 240);
                    ++both;
                } else {
                    // Exactly one of the two pixels is lit; the next check makes sure the other
                    // one keeps the background luma.
                    EXPECT_TRUE((g[0] == 81) != (g[2] == 81)) << x << "," << row;
                    EXPECT_TRUE(g[0] == 200 || g[2] == 200) << x << "," << row;
                    // Integer halves: U becomes (50 + 90) / 2 = 70 and V becomes (50 + 240) / 2 =
                    // 145.
                    EXPECT_EQ(g[1], (50 + 90) / 2);
                    EXPECT_EQ(g[3], (50 + 240) / 2);
                    ++one;
                }
            } else {
                // Time pixels: luma 81; an even lit pixel sets the group's chroma.
                EXPECT_TRUE(g[0] == 81 || g[2] == 81);
                if (g[0] == 81) {
                    EXPECT_TRUE(g[1] == 90 && g[3] == 240);
                } else {
                    // With just the odd pixel lit, the time stamp writes its luma and leaves U and
                    // V at the background's 50.
                    EXPECT_TRUE(g[1] == 50 && g[3] == 50);
                }
            }
        }
    // Both kinds of date group must occur, or the checks in the branches above would prove
    // nothing.
    EXPECT_GT(both, 10);
    EXPECT_GT(one, 10);
    EXPECT_GE(date.minX, 0);
    EXPECT_LT(date.maxX, 320);
    EXPECT_LT(date.maxY, 48);
    EXPECT_GE(time.minX, 480);
    // The time starts 10 rows down, so its 48 rows end before row 58; the date starts at the top.
    EXPECT_GE(time.minY, 10);
    EXPECT_LT(time.maxY, 10 + 48);
    EXPECT_GT(time.count, 50);
}

// In a frame of odd width every other row starts in the middle of a 4-byte
// group; the stamps still write their bytes in pixel-pair order from each
// pair's first luma byte (Y0, U, Y1, V), as on even widths.
TEST(StampTest, Yuy2BytesFollowThePixelPairOnOddWidths) {
    // The even width is the control. With 641 pixels, row 1 starts at byte 1282, two bytes into a
    // 4-byte group.
    const int sizes[][2] = {{640, 480}, {641, 480}, {161, 120}, {17, 30}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
        rig.filter.SetDateStampEnabled(true);
        rig.filter.SetTimeStampEnabled(true);
        rig.filter.SetElapsedTime(1, 2, 3);
        // On a black frame the lit pixels are those whose luma becomes 81.
        std::vector<BYTE> probe(static_cast<size_t>(w) * h * 2, 0);
        ASSERT_EQ(RunSample(rig.filter, probe), S_OK);
        // Reads the probe frame by reference, so probe must stay as the filter left it until the
        // expected bytes are built.
        auto lit = [&](int x, int y) { return probe[2 * (static_cast<size_t>(y) * w + x)] == 81; };

        std::vector<BYTE> frame(probe.size());
        // The factor 37 is odd, so any 256 neighbouring bytes all differ, and a write to the wrong
        // byte or a blend with the wrong neighbour is likely to show.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<BYTE>(i * 37 + 11);
        std::vector<BYTE> expected = frame;
        const size_t n = frame.size();
        const FilterRenderInfo info = rig.filter.RenderInfo();
        // Model of the date stamp: column pairs from column 0 and row 0, cut at the bottom of the
        // frame. A last column without a partner is not drawn.
        for (int r = 0; r < info.dateHeight && r < h; ++r)
            for (int x = 0; x + 1 < info.dateWidth; x += 2) {
                const size_t off = 2 * (static_cast<size_t>(r) * w + x);
                const bool a = lit(x, r), b = lit(x + 1, r);
                // A pair whose four bytes run past the end of the buffer is left out whole, even
                // if its luma would still fit.
                if (off + 3 >= n || (!a && !b))
                    continue;
                BYTE* g = &expected[off];
                if (a && b) {
                    g[0] = 81, g[1] = 90, g[2] = 81, g[3] = 240;
                    continue;
                }
                // One lit pixel: its own luma is replaced and the shared chroma moves halfway. At
                // bytes 0 to 3 the pattern is 11, 48, 85, 122, so U becomes (48 + 90) / 2 = 69 and
                // V (122 + 240) / 2 = 181.
                g[a ? 0 : 2] = 81;
                g[1] = static_cast<BYTE>((g[1] + 90) / 2);
                g[3] = static_cast<BYTE>((g[3] + 240) / 2);
            }
        // Model of the time stamp: single pixels from timeX to the right edge, 10 rows down.
        for (int r = 0; r < info.timeHeight && r + 10 < h; ++r)
            for (int x = info.timeX; x < w; ++x) {
                if (!lit(x, r + 10))
                    continue;
                const size_t off = 2 * (static_cast<size_t>(r + 10) * w + x);
                expected[off] = 81;
                // An even column also sets U and V without blending. On an odd width the last
                // column is even, so its V is the second byte of the next row; the bound matters
                // on the last row, where no such byte exists.
                if (x % 2 == 0 && off + 3 < n)
                    expected[off + 1] = 90, expected[off + 3] = 240;
            }
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        // Mismatches are counted and reported once with the first position, since a shifted stamp
        // would otherwise print thousands of failures.
        size_t differing = 0, first = n;
        for (size_t i = 0; i < n; ++i)
            if (frame[i] != expected[i])
                first = std::min(first, i), ++differing;
        EXPECT_EQ(differing, 0u) << w << "x" << h << ", first at byte " << first;
    }
}

TEST(StampTest, Rgb24PlacementHasNoBackground) {
    const int w = 640, h = 480;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Rgb24Type(w, h)), S_OK);
    rig.filter.SetDateStampEnabled(true);
    rig.filter.SetTimeStampEnabled(true);
    rig.filter.SetElapsedTime(1, 2, 3);
    std::vector<BYTE> frame = RgbFrame(w, h, 7, 8, 9);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    Box date, time;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = &frame[3 * (row * w + x)];
            if (p[0] == 7 && p[1] == 8 && p[2] == 9)
                continue;
            // The bytes of a pixel are blue, green, red, so (0, 0, 255) is red. A background box
            // or blended edges would fail here.
            EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255)
                << x << "," << row;  // pure red text only
            (row < 48 ? date : time).Add(x, row);
        }
    // Buffer row 0 is the bottom of the picture: the date sits bottom right.
    EXPECT_GE(date.minX, 320);
    EXPECT_GT(date.count, 50);
    // The time: buffer rows h - 48 + s - 10 for stored rows s >= 1.
    EXPECT_GE(time.minX, 480);
    // For h = 480 the stored rows 1 to 47 land in buffer rows 423 to 469. Row 469 is picture row
    // 10 from the top, the same offset as on YUY2.
    EXPECT_GE(time.minY, h - 48 + 1 - 10);
    EXPECT_LE(time.maxY, h - 11);
    EXPECT_GT(time.count, 50);
}

TEST(StampTest, FramesTooSmallForTheStampsAreClipped) {
    // 320x11 leaves one row below the 10-row offset of the time, 33x9 leaves none, and 3x400 is
    // too narrow for a quarter-width stamp.
    const int sizes[][2] = {{2, 2}, {8, 6}, {33, 9}, {320, 11}, {3, 400}, {641, 17}};
    for (const auto& s : sizes)
        for (bool yuy2 : {true, false}) {
            FilterRig rig;
            ASSERT_EQ(rig.Connect(yuy2 ? Yuy2Type(s[0], s[1]) : Rgb24Type(s[0], s[1])), S_OK);
            rig.filter.SetDateStampEnabled(true);
            rig.filter.SetTimeStampEnabled(true);
            rig.filter.SetElapsedTime(0, 0, 7);
            rig.filter.SetMixText("Audio Only");
            // The buffer has exactly the bytes of the pixels, with no row padding, so a write
            // beyond the frame leaves the allocation, where a memory checker can see it. The test
            // itself checks the result code.
            std::vector<BYTE> frame(static_cast<size_t>(s[0]) * s[1] * (yuy2 ? 2 : 3), 1);
            EXPECT_EQ(RunSample(rig.filter, frame), S_OK);
        }
}

TEST(MixTextTest, MaskSizeFollowsTheFrame) {
    struct Case {
        // The mask is a quarter of the frame in both directions: 700x100 gives 175x25. The 320x240
        // frame gets 160x120 instead of 80x60.
        int w, h, mixW, mixH;
    } cases[] = {
        {640, 480, 160, 120}, {320, 240, 160, 120},   {1280, 960, 320, 240},
        {800, 600, 200, 150}, {1600, 1200, 400, 300}, {700, 100, 175, 25},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(c.w, c.h)), S_OK);
        rig.filter.SetMixText("Audio Only");
        std::vector<BYTE> frame = Yuy2Frame(c.w, c.h, 16, 128, 128);
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        EXPECT_EQ(rig.filter.RenderInfo().mixWidth, c.mixW) << c.w << "x" << c.h;
        EXPECT_EQ(rig.filter.RenderInfo().mixHeight, c.mixH) << c.w << "x" << c.h;
        EXPECT_EQ(rig.filter.MixMask().size(), static_cast<size_t>(c.mixW) * c.mixH);
    }
}

// The first size of 24, 20, ... 4 points at which text fits in 158 pixels.
int ExpectedMixSize(const std::string& s) {
    // The same size as the mask of a 640x480 frame, which the font test uses; 158 leaves two of
    // its 160 pixels free.
    text::Bitmap bm(160, 120);
    text::Canvas canvas(bm);
    for (int size = 24; size > 4; size -= 4) {
        canvas.GetFont().size = size;
        if (canvas.TextWidth(s) <= 158)
            return size;
    }
    // Four points is the last resort and is returned unmeasured, so a text of 200 letters gets it
    // whether it fits or not.
    return 4;
}

TEST(MixTextTest, FontShrinksInFourPointSteps) {
    const std::string texts[] = {
        "Audio Only",
        "Audio Only Audio",
        "Audio Only Audio Only",
        "Audio Only Audio Only Audio Only",
        std::string(200, 'W'),
        "",
    };
    std::set<int> seen;
    for (const auto& s : texts) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(640, 480)), S_OK);
        // An empty text is replaced by one space here and in the expected size, so both sides
        // measure the same string.
        rig.filter.SetMixText(s.empty() ? " " : s);
        std::vector<BYTE> frame = Yuy2Frame(640, 480, 16, 128, 128);
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        const int expected = ExpectedMixSize(s.empty() ? " " : s);
        EXPECT_EQ(rig.filter.RenderInfo().mixFontSize, expected) << s;
        seen.insert(expected);
    }
    // The widths depend on the installed font, so these checks make sure that the texts still
    // reach both ends of the range and a step between.
    EXPECT_GE(seen.size(), 3u);  // the texts really exercise several steps
    EXPECT_TRUE(seen.count(24));
    EXPECT_TRUE(seen.count(4));
}

TEST(MixTextTest, DrawnCentredInLumaOnlyAndNeverOnRgb24) {
    const int w = 640, h = 480;
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(w, h)), S_OK);
    rig.filter.SetMixText("Audio Only");
    std::vector<BYTE> frame = Yuy2Frame(w, h, 16, 100, 150);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    const auto mask = rig.filter.MixMask();
    int lit = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            // The 160x120 mask is centred on (320, 240), so its top left corner is at column 240,
            // row 180.
            const int r = row - (240 - 60), c = x - (320 - 80);
            // The range tests come first and keep the mask index inside its 160 * 120 bytes.
            const bool inMask = r >= 0 && r < 120 && c >= 0 && c < 160 && mask[r * 160 + c] != 0;
            EXPECT_EQ(frame[2 * (row * w + x)], inMask ? 255 : 16) << x << "," << row;
            // The second byte of a pixel is U on even columns and V on odd ones; both must keep
            // their values under the text.
            EXPECT_EQ(frame[2 * (row * w + x) + 1], x % 2 ? 150 : 100);
            lit += inMask;
        }
    EXPECT_GT(lit, 100);

    FilterRig rgb;
    ASSERT_EQ(rgb.Connect(Rgb24Type(w, h)), S_OK);
    rgb.filter.SetMixText("Audio Only");
    std::vector<BYTE> rgbFrame = RgbFrame(w, h, 16, 16, 16);
    const auto before = rgbFrame;
    ASSERT_EQ(RunSample(rgb.filter, rgbFrame), S_OK);
    EXPECT_EQ(rgbFrame, before);
}

TEST(MixTextTest, MaskLargerThanTheFrameIsClippedAndClearingStopsIt) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(100, 50)), S_OK);
    rig.filter.SetMixText("WWWWWW");
    std::vector<BYTE> frame = Yuy2Frame(100, 50, 16, 128, 128);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    int lit = 0;
    // Steps over the chroma and counts luma bytes, as the text is drawn at 255 on a background of
    // 16.
    for (size_t i = 0; i < frame.size(); i += 2)
        lit += frame[i] == 255;
    EXPECT_GT(lit, 0);
    rig.filter.SetMixText("");
    // The old frame still holds white text, so a fresh one is needed. There is no new connection:
    // clearing the text must work from the next frame on.
    frame = Yuy2Frame(100, 50, 16, 128, 128);
    const auto before = frame;
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_EQ(frame, before);
}

}  // namespace
}  // namespace velmo::testing
