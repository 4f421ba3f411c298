// Control operations from another thread while frames are in flight: no
// torn zoom table or mix text, and (built with -fsanitize=thread) no race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

TEST(ConcurrencyTest, ControlsChangeWhileTransformRuns) {
    const int w = 64, h = 48;
    FixedClock clock;
    RecordingOwner owner;
    MyTransFilter filter;
    filter.SetClock(&clock);
    filter.SetOwner(&owner);
    const AM_MEDIA_TYPE mt = Yuy2Type(w, h);
    ASSERT_EQ(filter.CheckInputType(&mt), S_OK);
    // Two whole tables: every entry 0, or every entry the last pixel. A frame
    // zoomed with a torn table would mix the two lumas.
    const std::vector<std::uint32_t> first(w * h, 0), last(w * h, (w * h - 1) * 2);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread streaming([&] {
        while (!stop.load()) {
            std::vector<BYTE> frame = Yuy2Frame(w, h, 0, 128, 128);
            frame[0] = 10;
            frame[(w * h - 1) * 2] = 20;
            MemorySample sample(frame.data(), static_cast<LONG>(frame.size()));
            sample.SetTime(frames * 333333LL, frames * 333333LL + 333333);
            ASSERT_EQ(filter.Transform(&sample), S_OK);
            if (filter.ZoomValue() != 100) {
                // Rows below the stamps and above the mix text keep the zoom.
                const BYTE luma = frame[2 * (w * (h - 1))];
                for (int x = 0; x < w; ++x) {
                    const BYTE y = frame[2 * (w * (h - 1) + x)];
                    ASSERT_TRUE(y == luma && (y == 10 || y == 20)) << int(y);
                }
            }
            frames.fetch_add(1);
        }
    });
    const int target = 300;
    for (int i = 0; frames.load() < target && i < 200000; ++i) {
        filter.SetZoom(200, (i % 2 ? first : last).data(), w * h * 4);
        filter.SetMixText(i % 3 ? "Audio Only" : "");
        filter.SetDateStampEnabled(i % 5 == 0);
        filter.SetTimeStampEnabled(i % 7 == 0);
        filter.SetStreamDebug(i % 4 == 0);
        filter.SetStillByFilter(i % 2 == 0);
        filter.SetElapsedTime(0, i % 60, i % 60);
        filter.SetMotionEnabled(i % 11 == 0);
        if (i % 13 == 0) {
            filter.RequestStill();
            if (filter.IsStillDone()) {
                std::vector<BYTE> still(w * h * 3);
                EXPECT_TRUE(filter.CopyStill(still.data(), w, h, false));
            }
        }
        (void)filter.NeedsFrame();
        (void)filter.RenderInfo();
        std::this_thread::yield();
    }
    stop.store(true);
    streaming.join();
    EXPECT_GE(frames.load(), 1);
}

}  // namespace
}  // namespace velmo::testing
