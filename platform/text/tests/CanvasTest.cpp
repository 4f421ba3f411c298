// Bitmaps, fills, text measuring and drawing, and stretch drawing on the
// installed fonts.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "text/Canvas.h"

namespace velmo::text {
namespace {

int CountPixels(const Bitmap& bm, Color c) {
    int n = 0;
    for (int y = 0; y < bm.Height(); ++y)
        for (int x = 0; x < bm.Width(); ++x)
            n += bm.Pixel(x, y) == c;
    return n;
}

TEST(BitmapTest, SizesAndRefusedSizes) {
    struct Case {
        int w, h, expectW, expectH;
    } cases[] = {
        {160, 120, 160, 120},     {1, 1, 1, 1}, {0, 10, 0, 0}, {-5, 10, 0, 0}, {10, -1, 0, 0},
        {1 << 20, 1 << 20, 0, 0},  // too large: empty, not a crash
    };
    for (const auto& c : cases) {
        Bitmap bm(c.w, c.h);
        EXPECT_EQ(bm.Width(), c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(bm.Height(), c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(bm.Bytes().size(), static_cast<size_t>(c.expectW) * c.expectH * 3);
    }
    Bitmap bm(4, 4);
    EXPECT_EQ(bm.Row(-1), nullptr);
    EXPECT_EQ(bm.Row(4), nullptr);
    EXPECT_EQ(bm.Pixel(9, 9), kBlack);
}

TEST(BitmapTest, FillRectIsClippedAndBlueFirst) {
    Bitmap bm(10, 8);
    bm.FillRect(Rect{-5, -5, 3, 2}, Color{1, 2, 3});
    EXPECT_EQ(CountPixels(bm, Color{1, 2, 3}), 3 * 2);
    EXPECT_EQ(bm.Row(0)[0], 3);  // blue
    EXPECT_EQ(bm.Row(0)[1], 2);  // green
    EXPECT_EQ(bm.Row(0)[2], 1);  // red
    bm.FillRect(Rect{8, 6, 100, 100}, kWhite);
    EXPECT_EQ(CountPixels(bm, kWhite), 2 * 2);
    bm.FillRect(Rect{5, 5, 2, 2}, kRed);  // inverted: nothing
    EXPECT_EQ(CountPixels(bm, kRed), 0);
}

TEST(FontTest, ArialAndTheDefaultFaceResolve) {
    Font arial;
    arial.name = "Arial";
    EXPECT_EQ(ResolvedFamily(arial), "Liberation Sans");
    Font canvasDefault;  // face not set
    EXPECT_EQ(ResolvedFamily(canvasDefault), "DejaVu Sans");
}

TEST(CanvasTest, MeasureGrowsWithSizeAndText) {
    Bitmap bm(10, 10);
    Canvas canvas(bm);
    canvas.GetFont().name = "Arial";
    int lastWidth = 0, lastHeight = 0;
    for (int size : {4, 8, 12, 16, 20, 24, 48}) {
        canvas.GetFont().size = size;
        const TextSize s = canvas.TextExtent("Audio Only");
        EXPECT_GT(s.width, lastWidth) << size;
        EXPECT_GT(s.height, lastHeight) << size;
        // Ascent plus descent of a sans face is a little more than the em size
        // of size * 96 / 72 pixels.
        EXPECT_GE(s.height, size * 96 / 72) << size;
        EXPECT_LE(s.height, size * 96 / 72 * 3 / 2 + 1) << size;
        lastWidth = s.width;
        lastHeight = s.height;
    }
    canvas.GetFont().size = 24;
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_GT(canvas.TextHeight(""), 0);
    EXPECT_EQ(canvas.TextWidth("ab"), canvas.TextWidth("a") + canvas.TextWidth("b"));
    canvas.GetFont().size = 0;
    EXPECT_EQ(canvas.TextExtent("x").width, 0);
    EXPECT_EQ(canvas.TextExtent("x").height, 0);
}

TEST(CanvasTest, TransparentTextDrawsOnlyFontColourInsideItsCell) {
    Bitmap bm(200, 60);
    Canvas canvas(bm);
    canvas.GetBrush().color = kBlack;
    canvas.FillRect(Rect{0, 0, 200, 60});
    canvas.GetFont().name = "Arial";
    canvas.GetFont().size = 24;
    canvas.GetFont().color = kRed;
    canvas.GetBrush().color = kWhite;
    canvas.GetBrush().clear = true;
    const TextSize cell = canvas.TextExtent("2026-12-31");
    canvas.TextOut(0, 0, "2026-12-31");
    std::set<std::tuple<int, int, int>> colours;
    int lit = 0;
    for (int y = 0; y < bm.Height(); ++y)
        for (int x = 0; x < bm.Width(); ++x) {
            const Color c = bm.Pixel(x, y);
            colours.insert({c.red, c.green, c.blue});
            if (c == kRed) {
                ++lit;
                EXPECT_LT(x, cell.width + 2);
                EXPECT_LT(y, cell.height);
            }
        }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(colours.size(), 2u);  // monochrome glyphs: black background and red only
}

TEST(CanvasTest, OpaqueBrushFillsTheTextCell) {
    Bitmap bm(100, 50);
    Canvas canvas(bm);
    canvas.GetFont().size = 12;
    canvas.GetFont().color = kBlack;
    canvas.GetBrush().color = kWhite;
    canvas.TextOut(1, 1, "Hi");
    const TextSize cell = canvas.TextExtent("Hi");
    // The cell is white except for the black glyph pixels; nothing outside it.
    const int white = CountPixels(bm, kWhite);
    EXPECT_LE(white, cell.width * cell.height);
    EXPECT_GT(white, cell.width * cell.height / 2);
    EXPECT_EQ(bm.Pixel(0, 0), kBlack);
    EXPECT_EQ(bm.Pixel(1 + cell.width, 1), kBlack);
}

TEST(CanvasTest, TextOutsideOrAcrossTheEdgesIsClipped) {
    const auto draw = [](Bitmap& bm, int x, int y) {
        Canvas canvas(bm);
        canvas.GetFont().size = 48;
        canvas.GetFont().color = kWhite;
        canvas.GetBrush().clear = true;
        canvas.TextOut(x, y, "WWWW\xE4\xBB\x85");
    };
    // Text across the edges: the small bitmap shows exactly its window of
    // the same text drawn whole on a bitmap with room all round.
    constexpr int kMargin = 300;
    struct Across {
        int x, y;
        bool inkInside;  // the glyphs' lower part lies in the bitmap
    };
    const Across across[] = {{-30, -30, true}, {15, 5, false}, {0, -40, true}};
    for (const Across& p : across) {
        Bitmap small(20, 10);
        draw(small, p.x, p.y);
        Bitmap whole(20 + 2 * kMargin, 10 + 2 * kMargin);
        draw(whole, p.x + kMargin, p.y + kMargin);
        ASSERT_GT(CountPixels(whole, kWhite), 0) << p.x << "," << p.y;
        if (p.inkInside) {
            EXPECT_GT(CountPixels(small, kWhite), 0) << p.x << "," << p.y;
        }
        for (int y = 0; y < small.Height(); ++y)
            for (int x = 0; x < small.Width(); ++x)
                ASSERT_EQ(small.Pixel(x, y), whole.Pixel(x + kMargin, y + kMargin))
                    << "text at " << p.x << "," << p.y << ", pixel " << x << "," << y;
    }
    // Text far outside, even where coordinates would overflow, leaves the
    // bitmap as it was.
    const int outside[][2] = {{-1000000, 0}, {1000000, 1000000}, {-2147483000, 2147483000}};
    for (const auto& p : outside) {
        Bitmap bm(20, 10);
        draw(bm, p[0], p[1]);
        EXPECT_EQ(bm.Bytes(), Bitmap(20, 10).Bytes()) << p[0] << "," << p[1];
    }
    Bitmap empty;
    draw(empty, 0, 0);
    EXPECT_TRUE(empty.Empty());
}

TEST(CanvasTest, ChineseTextMeasuresAndDraws) {
    // The mix text of the Chinese translation; with no CJK face installed the
    // face's own missing-glyph boxes are drawn, still with a width.
    Bitmap bm(160, 120);
    Canvas canvas(bm);
    canvas.GetFont().size = 24;
    canvas.GetFont().charset = kGb2312Charset;
    canvas.GetFont().color = kWhite;
    canvas.GetBrush().clear = true;
    const TextSize s = canvas.TextExtent("\xE4\xBB\x85\xE9\x9F\xB3\xE9\xA2\x91");
    EXPECT_GT(s.width, 0);
    canvas.TextOut(0, 0, "\xE4\xBB\x85\xE9\x9F\xB3\xE9\xA2\x91");
    EXPECT_GT(CountPixels(bm, kWhite), 0);
}

TEST(CanvasTest, StretchDrawDoublesPixels) {
    Bitmap src(2, 2);
    src.FillRect(Rect{0, 0, 1, 1}, kWhite);
    src.FillRect(Rect{1, 1, 2, 2}, kRed);
    Bitmap dst(4, 4);
    Canvas canvas(dst);
    canvas.StretchDraw(Rect{0, 0, 4, 4}, src);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Pixel(x, y), src.Pixel(x / 2, y / 2)) << x << "," << y;
    canvas.StretchDraw(Rect{-3, -3, 100, 100}, src);  // clipped
    canvas.StretchDraw(Rect{0, 0, 4, 4}, Bitmap());   // empty source: nothing
    canvas.StretchDraw(Rect{2, 2, 1, 1}, src);        // inverted: nothing
}

TEST(CanvasTest, ConcurrentRenderingIsSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                Bitmap bm(120, 40);
                Canvas canvas(bm);
                canvas.GetFont().name = t % 2 ? "Arial" : "";
                canvas.GetFont().size = 8 + i;
                canvas.GetFont().color = kWhite;
                canvas.GetBrush().clear = true;
                canvas.TextOut(0, 0, "12:34:56");
                EXPECT_GT(canvas.TextWidth("12:34:56"), 0);
            }
        });
    for (auto& th : threads)
        th.join();
}

}  // namespace
}  // namespace velmo::text
