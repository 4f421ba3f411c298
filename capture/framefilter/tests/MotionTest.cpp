// The one-shot motion detector on RGB24 frames: events, non-events, the
// reference it keeps and the marked still it leaves.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

constexpr int kW = 160, kH = 120;

void SetPixel(std::vector<BYTE>& f, int x, int y, BYTE b, BYTE g, BYTE r) {
    BYTE* p = &f[3 * (y * kW + x)];
    p[0] = b, p[1] = g, p[2] = r;
}

// A checkerboard square: brightness 0 / 750 against a flat grey reference
// passes both tests.
std::vector<BYTE> WithChecker(std::vector<BYTE> f, int x0, int y0, int size) {
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const BYTE v = (x + y) % 2 ? 250 : 0;
            SetPixel(f, x, y, v, v, v);
        }
    return f;
}

struct MotionRig : FilterRig {
    MotionRig() {
        EXPECT_EQ(Connect(Rgb24Type(kW, kH)), S_OK);
        filter.SetStillByFilter(true);  // past the early return
        filter.SetMotionEnabled(true);
    }
    void Feed(std::vector<BYTE>& f) { EXPECT_EQ(RunSample(filter, f), S_OK); }
};

const std::vector<BYTE> kGrey = RgbFrame(kW, kH, 100, 100, 100);

TEST(MotionTest, CheckerSquareFiresOnceAndMarksTheOverlap) {
    MotionRig rig;
    std::vector<BYTE> first = kGrey;
    rig.Feed(first);  // records the reference only
    EXPECT_EQ(rig.owner.motions, 0);
    EXPECT_TRUE(rig.filter.IsMotionEnabled());

    const std::vector<BYTE> moved = WithChecker(kGrey, 50, 40, 30);
    std::vector<BYTE> frame = moved;
    rig.Feed(frame);
    ASSERT_EQ(rig.owner.motions, 1);
    EXPECT_FALSE(rig.filter.IsMotionEnabled());
    EXPECT_FALSE(rig.filter.IsStillDone());  // an event does not touch the handshake

    // Pixel box x 50..79, y 40..69; block box x 51..84 (start column + 5),
    // y 40..69: the overlap is 51..79 x 40..69.
    const int left = 51, right = 79, top = 40, bottom = 69;
    std::vector<BYTE> expected = moved;
    for (int x = left; x <= right; ++x)
        SetPixel(expected, x, top, 0, 0, 255), SetPixel(expected, x, bottom, 0, 0, 255);
    for (int y = top; y < bottom; ++y)
        SetPixel(expected, left, y, 0, 0, 255), SetPixel(expected, right, y, 0, 0, 255);
    EXPECT_EQ(frame, expected);
    std::vector<BYTE> still(kW * kH * 3);
    ASSERT_TRUE(rig.filter.CopyStill(still.data(), kW, kH, false));
    EXPECT_EQ(still, expected);

    // Disarmed: a further change fires nothing.
    std::vector<BYTE> again = WithChecker(kGrey, 10, 10, 30);
    rig.Feed(again);
    EXPECT_EQ(rig.owner.motions, 1);
    // Re-armed: compared at once against the reference of the event.
    rig.filter.SetMotionEnabled(true);
    again = WithChecker(kGrey, 10, 10, 30);
    rig.Feed(again);
    EXPECT_EQ(rig.owner.motions, 2);
}

TEST(MotionTest, ChangesThatAreNotMotion) {
    struct Case {
        const char* name;
        std::vector<BYTE> frame;
    };
    // 9 x 9 = 81 changed pixels: below the 100 the pixel test needs.
    std::vector<BYTE> small = WithChecker(kGrey, 20, 20, 9);
    // Every byte + 50: every pixel passes the pixel test, no run the block test.
    std::vector<BYTE> brighter = RgbFrame(kW, kH, 150, 150, 150);
    // Brightness above 750 never counts in the pixel test.
    std::vector<BYTE> glare = kGrey;
    for (int y = 30; y < 90; ++y)
        for (int x = 30; x < 130; ++x)
            SetPixel(glare, x, y, 251, 251, 251);
    const Case cases[] = {
        {"fewer than 100 pixels", small}, {"uniform brightness", brighter}, {"glare", glare}};
    for (const auto& c : cases) {
        MotionRig rig;
        std::vector<BYTE> ref = kGrey;
        rig.Feed(ref);
        std::vector<BYTE> f = c.frame;
        rig.Feed(f);
        EXPECT_EQ(rig.owner.motions, 0) << c.name;
        EXPECT_EQ(f, c.frame) << c.name;
        EXPECT_TRUE(rig.filter.IsMotionEnabled()) << c.name;
    }
}

TEST(MotionTest, DisjointBoxesRefreshTheReferenceWithoutAnEvent) {
    MotionRig rig;
    std::vector<BYTE> ref = kGrey;
    rig.Feed(ref);
    // Bottom right: a smooth ramp of change (pixel test only). Top left: a
    // fine texture of small differences (block test only).
    std::vector<BYTE> f = kGrey;
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 160; ++x) {
            const int d = std::min({x - 100, 159 - x, 20}) * 5 / 2;  // up to +50 per byte
            const BYTE v = static_cast<BYTE>(100 + d);
            SetPixel(f, x, y, v, v, v);
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const BYTE v = x % 2 ? 80 : 120;  // brightness 240 / 360 against 300
            SetPixel(f, x, y, v, v, v);
        }
    std::vector<BYTE> g = f;
    rig.Feed(g);
    EXPECT_EQ(rig.owner.motions, 0);
    EXPECT_EQ(g, f);
    // Against the refreshed reference only the new square moved, so the box
    // ends at its right edge (79); against the old grey one the pixel box
    // would reach the ramp and the overlap would end at the block box's 84.
    std::vector<BYTE> h = WithChecker(f, 50, 40, 30);
    rig.Feed(h);
    ASSERT_EQ(rig.owner.motions, 1);
    EXPECT_EQ(h[3 * (40 * kW + 51) + 2], 255);  // top-left corner of 51..79 x 40..69
    EXPECT_EQ(h[3 * (69 * kW + 79) + 2], 255);  // bottom-right corner
    EXPECT_EQ(h[3 * (40 * kW + 84) + 2], 100);  // not a wider box
}

TEST(MotionTest, YuyFramesAndTheEarlyReturnDoNotRunTheDetector) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Rgb24Type(kW, kH)), S_OK);
    rig.filter.SetMotionEnabled(true);  // every switch off: never reaches the step
    std::vector<BYTE> a = kGrey, b = WithChecker(kGrey, 50, 40, 30);
    ASSERT_EQ(RunSample(rig.filter, a), S_OK);
    ASSERT_EQ(RunSample(rig.filter, b), S_OK);
    EXPECT_EQ(rig.owner.motions, 0);

    FilterRig yuy;
    ASSERT_EQ(yuy.Connect(Yuy2Type(kW, kH)), S_OK);
    yuy.filter.SetStillByFilter(true);
    yuy.filter.SetMotionEnabled(true);
    std::vector<BYTE> y1 = Yuy2Frame(kW, kH, 100, 128, 128), y2 = Yuy2Frame(kW, kH, 0, 128, 128);
    for (int i = 0; i < 4000; i += 2)
        y2[i] = 250;
    ASSERT_EQ(RunSample(yuy.filter, y1), S_OK);
    ASSERT_EQ(RunSample(yuy.filter, y2), S_OK);
    EXPECT_EQ(yuy.owner.motions, 0);
    EXPECT_TRUE(yuy.filter.IsMotionEnabled());
}

TEST(MotionTest, FrameSizeChangeStartsANewReference) {
    MotionRig rig;
    std::vector<BYTE> ref = kGrey;
    rig.Feed(ref);
    ASSERT_EQ(rig.Connect(Rgb24Type(80, 60)), S_OK);
    std::vector<BYTE> smaller(80 * 60 * 3, 0);
    rig.Feed(smaller);  // new reference, no comparison across sizes
    EXPECT_EQ(rig.owner.motions, 0);
}

}  // namespace
}  // namespace velmo::testing
