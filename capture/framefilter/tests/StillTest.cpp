// Still capture: the YUY2 conversion, the request/done handshake with its
// timeout, what a still shows on each path, and buffer sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

// The conversion formula as written, one pixel at a time in single precision.
void ReferencePixel(int y, int u8, int v8, BYTE out[3]) {
    // Chroma is stored with an offset of 128, so 128 means no colour and leaves all three channels
    // equal to the luma.
    const float u = static_cast<float>(u8 - 128), v = static_cast<float>(v8 - 128);
    const float fy = static_cast<float>(y);
    // The order is blue, green, red. For (81, 90, 240), u = -38 and v = 112, which gives 20.2,
    // -0.8 and 249, stored as 20, 0 and 249. Single precision is part of the contract, since a
    // tiny rounding difference near a whole number changes the truncated byte.
    const float c[3] = {fy + 1.6f * u, fy - 0.9f * v - 0.5f * u, fy + 1.5f * v};
    for (int k = 0; k < 3; ++k) {
        // Clamping must come before the cast, because converting a float outside the target's
        // range is undefined. The cast truncates: 77.2 becomes 77.
        float x = c[k];
        if (x < 0)
            x = 0;
        if (x > 255)
            x = 255;
        out[k] = static_cast<BYTE>(static_cast<int>(x));
    }
}

TEST(StillConversionTest, WorkedExamples) {
    struct Case {
        BYTE y, u, v;
        BYTE blue, green, red;
    } cases[] = {
        {128, 128, 128, 128, 128, 128},
        {81, 90, 240, 20, 0, 249},
        {255, 255, 255, 255, 77, 255},
        {0, 0, 0, 0, 179, 0},
    };
    for (const auto& c : cases) {
        // One group holds two pixels with the same luma and shared chroma, so both output pixels
        // must be equal.
        const BYTE in[4] = {c.y, c.u, c.y, c.v};
        BYTE out[6];
        // The last argument counts pixels, not bytes: 2 pixels read 4 bytes and write 6.
        Yuy2ToBgr(in, out, 2);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(out[3 * p], c.blue) << int(c.y) << "," << int(c.u) << "," << int(c.v);
            EXPECT_EQ(out[3 * p + 1], c.green) << int(c.y) << "," << int(c.u) << "," << int(c.v);
            EXPECT_EQ(out[3 * p + 2], c.red) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        }
    }
}

TEST(StillConversionTest, EveryYuvTripleMatchesTheFormula) {
    // One row per luma value: every (U, V) pair, with that luma twice.
    std::vector<BYTE> in(65536 * 4), out(65536 * 6);
    for (int y = 0; y < 256; ++y) {
        for (int uv = 0; uv < 65536; ++uv) {
            // The high byte of uv is U and the low byte is V: 0x5AF0 stands for U = 90, V = 240.
            in[4 * uv] = static_cast<BYTE>(y), in[4 * uv + 1] = static_cast<BYTE>(uv >> 8);
            in[4 * uv + 2] = static_cast<BYTE>(y), in[4 * uv + 3] = static_cast<BYTE>(uv);
        }
        // One long call converts 131072 pixels, so groups are checked at many positions within a
        // run and not just at its start.
        Yuy2ToBgr(in.data(), out.data(), 65536 * 2);
        for (int uv = 0; uv < 65536; ++uv) {
            BYTE expected[3];
            ReferencePixel(y, uv >> 8, uv & 255, expected);
            // ASSERT stops the test at the first wrong byte; with over 16 million triples, EXPECT
            // could flood the log.
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(out[6 * uv + k], expected[k])
                    << y << "," << (uv >> 8) << "," << (uv & 255);
            // The formula was compared with the first pixel of the group; this covers the second.
            ASSERT_EQ(0, std::memcmp(&out[6 * uv], &out[6 * uv + 3], 3));
        }
    }
}

TEST(StillConversionTest, OddPixelCountUsesNeutralChromaForTheLastPixel) {
    // Three pixels take 6 bytes, so the last group ends after its U and has no V.
    const BYTE in[6] = {50, 200, 60, 30, 70, 200};
    BYTE out[9] = {};
    Yuy2ToBgr(in, out, 3);
    BYTE expected[3];
    // Just V falls back to 128, while the U of 200 still counts. The last pixel is therefore blue
    // 185, green 34, red 70.
    ReferencePixel(70, 200, 128, expected);
    EXPECT_EQ(0, std::memcmp(out + 6, expected, 3));
}

struct StillCase {
    const char* name;
    bool yuy2;
    bool stillByFilter;
    bool served;
};

TEST(StillHandshakeTest, WhichFramesServeARequest) {
    const StillCase cases[] = {
        {"rgb24 with every switch off (early return)", false, false, false},
        {"rgb24 with still by filter", false, true, true},
        {"yuy2 with still by filter", true, true, true},
        {"yuy2 without still by filter, but a stamp on", true, false, false},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(c.yuy2 ? Yuy2Type(32, 16) : Rgb24Type(32, 16)), S_OK);
        rig.filter.SetStillByFilter(c.stillByFilter);
        // The stamp gives the filter work to do on this frame, so the case shows that the still
        // switch decides, not a frame that passes through idle.
        if (!c.stillByFilter && c.yuy2)
            rig.filter.SetDateStampEnabled(true);
        // The request comes before the frame, and done must be false until a frame has served it.
        rig.filter.RequestStill();
        EXPECT_FALSE(rig.filter.IsStillDone());
        std::vector<BYTE> frame =
            c.yuy2 ? Yuy2Frame(32, 16, 81, 90, 240) : RgbFrame(32, 16, 1, 2, 3);
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        EXPECT_EQ(rig.filter.IsStillDone(), c.served) << c.name;
        if (!c.served)
            continue;
        std::vector<BYTE> still(32 * 16 * 3);
        ASSERT_TRUE(rig.filter.CopyStill(still.data(), 32, 16, false));
        // The RGB24 still repeats the frame's bytes, while the YUY2 one is converted: (81, 90,
        // 240) becomes 20, 0, 249.
        const BYTE expected[3] = {static_cast<BYTE>(c.yuy2 ? 20 : 1),
                                  static_cast<BYTE>(c.yuy2 ? 0 : 2),
                                  static_cast<BYTE>(c.yuy2 ? 249 : 3)};
        for (size_t i = 0; i < still.size(); ++i)
            ASSERT_EQ(still[i], expected[i % 3]) << c.name << i;
        // A second frame does not store again: done stays, the request is gone.
        std::vector<BYTE> other = c.yuy2 ? Yuy2Frame(32, 16, 0, 0, 0) : RgbFrame(32, 16, 9, 9, 9);
        // The second frame has other colours, so storing it by mistake would change the copy
        // compared below.
        ASSERT_EQ(RunSample(rig.filter, other), S_OK);
        std::vector<BYTE> again(still.size());
        ASSERT_TRUE(rig.filter.CopyStill(again.data(), 32, 16, false)) << c.name;
        EXPECT_EQ(again, still) << c.name;
        EXPECT_TRUE(rig.filter.IsStillDone());
    }
}

TEST(StillHandshakeTest, YuyStillCarriesStampsButNotMixTextAndRgbStillNoStamps) {
    for (bool yuy2 : {true, false}) {
        FilterRig rig;
        const int w = 320, h = 240;
        ASSERT_EQ(rig.Connect(yuy2 ? Yuy2Type(w, h) : Rgb24Type(w, h)), S_OK);
        rig.filter.SetStillByFilter(true);
        rig.filter.SetDateStampEnabled(true);
        rig.filter.SetMixText("MIX");
        rig.filter.RequestStill();
        // Both backgrounds are dark and grey, so the red and white counts below can come only from
        // a stamp or the mix text.
        std::vector<BYTE> frame = yuy2 ? Yuy2Frame(w, h, 16, 128, 128) : RgbFrame(w, h, 0, 0, 0);
        const auto original = frame;
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        ASSERT_TRUE(rig.filter.IsStillDone());
        std::vector<BYTE> still(w * h * 3);
        ASSERT_TRUE(rig.filter.CopyStill(still.data(), w, h, false));
        // Red stamp pixels in the still: present for YUY2, absent for RGB24.
        int red = 0, white = 0;
        for (size_t i = 0; i < still.size(); i += 3) {
            // A fully lit stamp pixel converts to blue 20, green 0, red 249 and passes both
            // limits.
            red += still[i + 2] > 200 && still[i + 1] < 50;
            // Mix text has luma 255 over neutral chroma and would convert to 255 in all three
            // channels.
            white += still[i] > 200 && still[i + 1] > 200 && still[i + 2] > 200;
        }
        EXPECT_EQ(red > 0, yuy2) << yuy2;
        EXPECT_EQ(white, 0) << yuy2;  // the mix text comes after the still
        if (!yuy2) {
            // The RGB24 still equals the frame as it was before the stamps were drawn into it.
            EXPECT_EQ(std::vector<BYTE>(still.begin(), still.end()), original);
        }
    }
}

TEST(StillHandshakeTest, TimedOutRequestIsServedByALaterFrame) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(16, 8)), S_OK);
    std::atomic<bool> stop{false};
    std::atomic<bool> serve{false};
    // The streaming thread: frames that cannot serve a still until told.
    std::thread streaming([&] {
        while (!stop.load()) {
            // The switch is set on the thread that runs the samples, so it changes between frames
            // and never during one. The test thread reaches it through the atomic.
            rig.filter.SetStillByFilter(serve.load());
            std::vector<BYTE> frame = Yuy2Frame(16, 8, 128, 128, 128);
            // A failed ASSERT returns from the lambda alone: the streaming ends, and the test
            // thread can still join it.
            ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // A wait like the component's, with a short bound.
    auto waitForStill = [&](int polls) {
        // The request clears done before the polling starts, so a still from an earlier request
        // cannot end this wait.
        rig.filter.RequestStill();
        for (int i = 0; i < polls; ++i) {
            if (rig.filter.IsStillDone())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    // 25 polls of 2 ms wait for at least 50 ms while the switch is off, so the wait has to run
    // out.
    EXPECT_FALSE(waitForStill(25));
    serve.store(true);
    // This loop makes no new request. Done can become true only through the one that timed out.
    for (int i = 0; i < 2000 && !rig.filter.IsStillDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(rig.filter.IsStillDone());  // nobody waited, the request stayed pending
    EXPECT_TRUE(waitForStill(2000));        // the next request clears done again first
    stop.store(true);
    // The join comes before the ASSERT below. An ASSERT that returned earlier would destroy a
    // joinable thread, which ends the program through std::terminate; that is why the checks above
    // use EXPECT.
    streaming.join();
    std::vector<BYTE> still(16 * 8 * 3);
    ASSERT_TRUE(rig.filter.CopyStill(still.data(), 16, 8, false));
    EXPECT_EQ(still, std::vector<BYTE>(still.size(), 128));
}

TEST(StillBufferTest, SizeChangesFlipAndCopiesBeforeAnyStill) {
    FilterRig rig;
    // The fill value 5 shows that a refused copy leaves the caller's buffer alone.
    std::vector<BYTE> dst(8 * 4 * 3, 5);
    EXPECT_FALSE(rig.filter.CopyStill(dst.data(), 8, 4, false));
    EXPECT_TRUE(rig.filter.StillPixels().empty());
    EXPECT_EQ(dst, std::vector<BYTE>(dst.size(), 5));

    ASSERT_EQ(rig.Connect(Rgb24Type(8, 4)), S_OK);
    rig.filter.SetStillByFilter(true);
    std::vector<BYTE> frame(8 * 4 * 3);
    for (int row = 0; row < 4; ++row)
        std::fill_n(frame.begin() + row * 24, 24, static_cast<BYTE>(row + 1));
    rig.filter.RequestStill();
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    int w = 0, h = 0;
    rig.filter.StillSize(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    ASSERT_TRUE(rig.filter.CopyStill(dst.data(), 8, 4, true));
    // Flipped, the first row of the copy is the last row of the still: 4, 3, 2, 1.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(dst[row * 24], 4 - row) << row;
    ASSERT_TRUE(rig.filter.CopyStill(dst.data(), 8, 4, false));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(dst[row * 24], row + 1) << row;

    // The frame size grows: a copy at the new size is padded black until
    // the next still reallocates the buffer.
    ASSERT_EQ(rig.Connect(Rgb24Type(16, 6)), S_OK);
    // The old 8x4 still survives the new connection. The 0xEE fill proves that the copy writes the
    // black padding itself.
    std::vector<BYTE> big(16 * 6 * 3, 0xEE);
    ASSERT_TRUE(rig.filter.CopyStill(big.data(), 16, 6, false));
    EXPECT_EQ(big[0], 1);
    // Byte 24 is the first pixel to the right of the old still, and byte 5 * 48 starts a row below
    // its four rows.
    EXPECT_EQ(big[8 * 3], 0);
    EXPECT_EQ(big[5 * 48], 0);
    std::vector<BYTE> bigFrame(16 * 6 * 3, 42);
    rig.filter.RequestStill();
    ASSERT_EQ(RunSample(rig.filter, bigFrame), S_OK);
    rig.filter.StillSize(&w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 6);
    ASSERT_TRUE(rig.filter.CopyStill(big.data(), 16, 6, false));
    EXPECT_EQ(big, bigFrame);
    // A null buffer or a zero width is refused even though a still exists.
    EXPECT_FALSE(rig.filter.CopyStill(nullptr, 16, 6, false));
    EXPECT_FALSE(rig.filter.CopyStill(big.data(), 0, 6, false));
}

// A YUY2 still read back: CopyStill at the still's size in both row orders,
// into a larger and a narrower bitmap, and StillPixels, all against the
// formula run over the frame's pixels in order (with an odd width a group
// spans two rows). The frame is changed after it served the still: the
// still must not follow it.
TEST(StillBufferTest, YuyStillReadsBackInEachReadersRowsAndOrder) {
    struct Case {
        int w, h;
    } cases[] = {{2, 1}, {3, 3}, {7, 5}, {33, 4}, {640, 480}};
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        FilterRig rig;
        ASSERT_EQ(rig.Connect(Yuy2Type(c.w, c.h)), S_OK);
        rig.filter.SetStillByFilter(true);
        std::vector<BYTE> frame(static_cast<size_t>(c.w) * c.h * 2);
        for (auto& b : frame)
            b = static_cast<BYTE>(rng());
        const size_t pixels = static_cast<size_t>(c.w) * c.h;
        std::vector<BYTE> want(pixels * 3);
        for (size_t p = 0; p < pixels; ++p) {
            // Groups are counted through the whole frame and not per row. With 3x3 pixels, pixel 3
            // starts row 1 but takes its chroma from the group at byte 4, which began with pixel
            // 2.
            const BYTE* g = &frame[p / 2 * 4];
            // p | 1 is the second pixel of the group. If it lies beyond the frame, there is no V
            // byte to read: for 3x3, p = 8 gives 9, which is not below 9, so V is 128.
            ReferencePixel(g[2 * (p % 2)], g[1], (p | 1) < pixels ? g[3] : 128, &want[3 * p]);
        }
        rig.filter.RequestStill();
        ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
        ASSERT_TRUE(rig.filter.IsStillDone());
        std::fill(frame.begin(), frame.end(), BYTE{0});
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        const size_t row = static_cast<size_t>(c.w) * 3;
        for (bool flip : {false, true}) {
            std::vector<BYTE> still(pixels * 3, 0xEE);
            ASSERT_TRUE(rig.filter.CopyStill(still.data(), c.w, c.h, flip));
            for (int i = 0; i < c.h; ++i) {
                // Flipping reverses the rows and leaves the pixels within a row in order.
                const size_t to = static_cast<size_t>(flip ? c.h - 1 - i : i) * row;
                ASSERT_TRUE(std::equal(want.begin() + i * row, want.begin() + (i + 1) * row,
                                       still.begin() + to))
                    << name << " flip " << flip << " row " << i;
            }
            // One more column and row than the still: the rest is black.
            const int bw = c.w + 1, bh = c.h + 1;
            std::vector<BYTE> big(static_cast<size_t>(bw) * bh * 3, 0xEE);
            ASSERT_TRUE(rig.filter.CopyStill(big.data(), bw, bh, flip));
            for (int i = 0; i < bh; ++i) {
                // The flip covers the whole target, padding included, so the extra black row comes
                // first in memory. For a still of one row, the picture is in row 1 of the copy.
                const BYTE* out = &big[static_cast<size_t>(flip ? bh - 1 - i : i) * bw * 3];
                for (int x = 0; x < bw; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const BYTE expected = i < c.h && x < c.w ? want[i * row + 3 * x + k] : 0;
                        ASSERT_EQ(out[3 * x + k], expected) << name << " big " << i << "," << x;
                    }
            }
        }
        // A narrower bitmap takes the left part of each row.
        if (c.w > 1) {
            const int nw = c.w - 1;
            std::vector<BYTE> narrow(static_cast<size_t>(nw) * c.h * 3);
            ASSERT_TRUE(rig.filter.CopyStill(narrow.data(), nw, c.h, false));
            for (int i = 0; i < c.h; ++i)
                ASSERT_TRUE(std::equal(want.begin() + i * row, want.begin() + i * row + nw * 3,
                                       narrow.begin() + static_cast<long>(i) * nw * 3))
                    << name << " narrow row " << i;
        }
        // StillPixels returns the rows unflipped and without padding.
        EXPECT_EQ(rig.filter.StillPixels(), want) << name;
    }
}

}  // namespace
}  // namespace velmo::testing
