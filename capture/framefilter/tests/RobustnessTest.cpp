// Random types, sizes, buffers, tables, texts and times through the filter.
// Deterministic and bounded. Frames, tables and stills lie in guarded
// buffers, so a read or write outside one faults or shows here with or
// without the sanitizers.
#include <gtest/gtest.h>

#include <testsupport/GuardedBuffer.h>

#include <random>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

// Every choice in the test below comes from one seeded generator, so a failing round and step can
// be run again. Adding, removing or reordering a draw changes all the input after it.
class Random {
  public:
    explicit Random(unsigned seed) : rng_(seed) {}
    // Both ends are included, and lo must not exceed hi.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // Half of the draws lie within 3 of an end of the 64-bit range, where subtracting two times
    // can overflow. The rest are moderate, negative or positive; the cast before * 7 keeps the
    // product out of 32-bit arithmetic.
    std::int64_t Time() {
        switch (Int(0, 3)) {
            case 0:
                return INT64_MIN + Int(0, 3);
            case 1:
                return INT64_MAX - Int(0, 3);
            case 2:
                return -static_cast<std::int64_t>(Int(0, 1 << 30));
            default:
                return static_cast<std::int64_t>(Int(0, 1 << 30)) * 7;
        }
    }
    // About three in ten characters may be any byte, including zero and values above 127.
    std::string Text() {
        std::string s(static_cast<size_t>(Int(0, Chance(10) ? 300 : 20)), ' ');
        for (auto& c : s)
            c = static_cast<char>(Chance(70) ? Int(32, 126) : Int(0, 255));
        return s;
    }
    unsigned Raw() { return rng_(); }

  private:
    std::mt19937 rng_;
};

AM_MEDIA_TYPE RandomType(Random& r, int w, int h) {
    static const DWORD kCompressions[] = {FOURCC_YUY2, BI_RGB, 0x32424752, FOURCC_MJPG, 3};
    const DWORD compression = kCompressions[r.Int(0, 4)];
    // Four times in five the depth fits the compression, so that enough types get past the first
    // checks.
    const WORD bits =
        static_cast<WORD>(r.Chance(80) ? (compression == FOURCC_YUY2 ? 16 : 24) : r.Int(0, 40));
    AM_MEDIA_TYPE mt = VideoType(compression, bits, r.Chance(10) ? -w : w, r.Chance(30) ? -h : h,
                                 r.Chance(5) ? 0 : 40);
    if (r.Chance(5))
        mt.majortype = MEDIATYPE_Audio;
    // At most 87 bytes remain, one short of a whole VIDEOINFOHEADER.
    if (r.Chance(5))
        mt.format.resize(static_cast<size_t>(r.Int(0, 87)));
    // A block cut just above can grow again here: its first bytes stay and 0xAB fills the rest.
    if (r.Chance(5))
        mt.format.resize(200, 0xAB);
    return mt;
}

// Each round keeps one filter for 25 steps, so a still, text or zoom table set in one step meets
// the frame sizes of later ones.
TEST(RobustnessTest, RandomInputsNeverFaultOrFail) {
    Random r(20261231);
    FixedClock clock;
    RecordingOwner owner;
    for (int round = 0; round < 30; ++round) {
        MyTransFilter filter;
        filter.SetClock(&clock);
        if (r.Chance(80))
            filter.SetOwner(&owner);
        for (int step = 0; step < 25; ++step) {
            // Sizes mostly small, sometimes odd, zero, negative or larger
            // than the buffers that follow.
            const int w = r.Chance(5) ? r.Int(-5, 0) : r.Int(1, r.Chance(10) ? 700 : 96);
            const int h = r.Chance(5) ? r.Int(-5, 0) : r.Int(1, r.Chance(10) ? 500 : 72);
            {
                // A refused type does not end the step; the samples below are sent all the same.
                const AM_MEDIA_TYPE mt = RandomType(r, w, h);
                const HRESULT hr = filter.CheckInputType(&mt);
                ASSERT_TRUE(hr == S_OK || hr == VFW_E_TYPE_NOT_ACCEPTED) << std::hex << hr;
            }
            filter.SetDateStampEnabled(r.Chance(50));
            filter.SetTimeStampEnabled(r.Chance(50));
            filter.SetStillByFilter(r.Chance(50));
            filter.SetStreamDebug(r.Chance(40));
            filter.SetMotionEnabled(r.Chance(40));
            if (r.Chance(30))
                filter.SetMixText(r.Text());
            if (r.Chance(20))
                filter.SetElapsedTime(r.Int(-100, 100), r.Int(-100, 100), r.Int(-100, 100));
            if (r.Chance(30))
                filter.RequestStill();
            // The table is freed at the end of this block, before Transform runs, so a filter that
            // kept the pointer would fault there.
            if (r.Chance(30)) {
                const size_t entries = static_cast<size_t>(r.Int(0, 9000));
                testsupport::GuardedBuffer table(entries * 4);
                auto* entry = reinterpret_cast<std::uint32_t*>(table.data());
                for (size_t i = 0; i < entries; ++i)
                    entry[i] = r.Chance(70) ? r.Raw() % 20000 : r.Raw();
                // The size never exceeds the table, but may be negative or end inside an entry: 10
                // entries give 37 to 40 bytes.
                const int bytes =
                    r.Chance(10) ? -r.Int(0, 100) : static_cast<int>(entries * 4) - r.Int(0, 3);
                // The max only matters for an empty table, where -2 becomes 0 to go with the null
                // pointer.
                filter.SetZoom(r.Chance(10) ? 100 : r.Int(-50, 500),
                               table.empty() ? nullptr : entry,
                               std::max(bytes, table.empty() ? 0 : bytes));
            }
            clock.counter = r.Time();
            clock.frequency = r.Chance(5) ? r.Int(-2, 0) : 10000000;
            // Bytes per pixel are drawn without regard to the type, so buffers are often too short
            // or too long for the format.
            const std::int64_t frameBytes =
                static_cast<std::int64_t>(std::max(w, 0)) * std::max(h, 0) * (r.Chance(50) ? 2 : 3);
            const std::int64_t size =
                std::max<std::int64_t>(0, r.Chance(70) ? frameBytes : frameBytes + r.Int(-64, 64));
            testsupport::GuardedBuffer buffer(static_cast<size_t>(size));
            for (size_t i = 0; i < buffer.size(); ++i)
                buffer.data()[i] = static_cast<BYTE>(r.Raw());
            MemorySample sample(buffer.empty() ? nullptr : buffer.data(), static_cast<LONG>(size));
            if (r.Chance(80))
                sample.SetTime(r.Time(), r.Time());
            if (r.Chance(20))
                sample.SetStartTimeOnly(r.Time());
            if (r.Chance(70))
                sample.SetMediaTime(r.Time(), r.Time());
            // The limit is drawn anew before each pass: the first always runs, the second two
            // times in three, the third one in three. Later passes work on the frame as the
            // earlier ones left it.
            for (int k = 0; k < r.Int(1, 3); ++k)
                ASSERT_EQ(filter.Transform(&sample), S_OK);
            ASSERT_TRUE(buffer.Untouched()) << "round " << round << ", step " << step;
            testsupport::GuardedBuffer still(static_cast<size_t>(std::max(w, 1)) * std::max(h, 1) *
                                             3);
            // The size asked for is this step's, while the still may date from an earlier step
            // with another size.
            const bool copied =
                filter.CopyStill(still.data(), std::max(w, 1), std::max(h, 1), r.Chance(50));
            // A stored still is always there to copy.
            if (filter.IsStillDone()) {
                ASSERT_TRUE(copied) << "round " << round << ", step " << step;
            }
            ASSERT_TRUE(still.Untouched()) << "round " << round << ", step " << step;
        }
    }
}

}  // namespace
}  // namespace velmo::testing
