// The vector kernels against the plain ones, byte for byte, on random frames
// and tables of awkward sizes (odd widths, two-pixel frames, the largest
// frame), and the whole pipeline on both paths. Where the processor has no
// vector code both runs take the plain path and the comparisons still hold.
#include <gtest/gtest.h>

#include <testsupport/GuardedBuffer.h>

#include <cstring>
#include <memory>
#include <random>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

// Runs f on each kernel path and gives back what it returned on each.
template <typename F>
auto OnBothPaths(F&& f) {
    SetKernelPath(KernelPath::Plain);
    auto plain = f();
    SetKernelPath(KernelPath::Vector);
    auto vector = f();
    return std::pair{std::move(plain), std::move(vector)};
}

// f's results on the plain, SSE2, AVX2 and widest paths, in that order (a
// kernel without code of a width runs the next narrower).
template <typename F>
auto OnEachPath(F&& f) {
    std::vector<decltype(f())> out;
    for (KernelPath path :
         {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Vector}) {
        SetKernelPath(path);
        out.push_back(f());
    }
    return out;
}

using testsupport::GuardedBuffer;

// Frames and tables are handed to the kernels in guarded buffers: a vector
// step that reads or writes past a buffer's end faults here, not only under
// a sanitizer.
std::vector<std::uint32_t> Entries(const GuardedBuffer& b) {
    std::vector<std::uint32_t> out(b.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), b.data(), b.size());
    return out;
}
std::unique_ptr<GuardedBuffer> Guarded(const std::vector<std::uint32_t>& table) {
    auto b = std::make_unique<GuardedBuffer>(table.size() * 4);
    if (!table.empty())
        std::memcpy(b->data(), table.data(), table.size() * 4);
    return b;
}

std::vector<BYTE> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<BYTE> v(n);
    for (auto& b : v)
        b = static_cast<BYTE>(rng());
    return v;
}

struct Size {
    int w, h;
};
const Size kSizes[] = {{2, 1},  {1, 2},   {3, 1},   {5, 3},     {17, 9},     {33, 7},
                       {48, 2}, {64, 48}, {641, 3}, {161, 120}, {1600, 1200}};

std::string Name(const Size& s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// The formula per pixel, with the last pixel of an odd count taking V = 128.
std::vector<BYTE> FormulaBgr(const std::vector<BYTE>& yuy2, size_t pixels) {
    std::vector<BYTE> out(pixels * 3);
    for (size_t p = 0; p < pixels; ++p) {
        const BYTE* g = &yuy2[(p / 2) * 4];
        const int v8 = p / 2 * 4 + 3 < yuy2.size() ? g[3] : 128;
        const float y = g[p % 2 ? 2 : 0], u = static_cast<float>(g[1] - 128),
                    v = static_cast<float>(v8 - 128);
        const float c[3] = {y + 1.6f * u, y - 0.9f * v - 0.5f * u, y + 1.5f * v};
        for (int k = 0; k < 3; ++k)
            out[3 * p + k] =
                static_cast<BYTE>(static_cast<int>(std::min(std::max(c[k], 0.0f), 255.0f)));
    }
    return out;
}

TEST(KernelPathTest, StillConversionAgreesOnEverySize) {
    std::mt19937 rng(11);
    for (const Size& s : kSizes) {
        const size_t pixels = static_cast<size_t>(s.w) * s.h;
        // An odd pixel count has no V byte for its last pixel.
        const std::vector<BYTE> frame = RandomBytes(rng, pixels * 2);
        const GuardedBuffer input(frame);
        const auto results = OnEachPath([&] {
            GuardedBuffer bgr(std::vector<BYTE>(pixels * 3, 0xAB));
            Yuy2ToBgr(input.data(), bgr.data(), pixels);
            EXPECT_TRUE(bgr.Untouched()) << Name(s);
            return bgr.Bytes();
        });
        const std::vector<BYTE> formula = FormulaBgr(frame, pixels);
        for (size_t k = 0; k < results.size(); ++k)
            EXPECT_EQ(results[k], formula) << Name(s) << " path " << k;
    }
}

// Tables of the kinds the filter meets: centred and off-centre zoom windows,
// windows leaving the frame, random entries inside and past it.
std::vector<std::uint32_t> TableOfKind(int kind, const Size& s, std::mt19937& rng) {
    const size_t pixels = static_cast<size_t>(s.w) * s.h;
    switch (kind) {
        case 0: {
            int x = 0, y = 0;
            CentredZoomOffset(s.w, s.h, 200, &x, &y);
            return BuildZoomTable(s.w, s.h, 200, x, y);
        }
        case 1: {
            const int zoom = 101 + static_cast<int>(rng() % 300);
            return BuildZoomTable(s.w, s.h, zoom, static_cast<int>(rng() % s.w) / 2,
                                  static_cast<int>(rng() % s.h) / 2);
        }
        case 2:
            return BuildZoomTable(s.w, s.h, 150, s.w / 2 + 1, s.h / 2 + 1);  // leaves the frame
        default: {
            std::vector<std::uint32_t> t(pixels);
            for (auto& e : t)
                e = static_cast<std::uint32_t>(rng() % (pixels * 2 + 9));
            return t;
        }
    }
}

TEST(KernelPathTest, ZoomAgreesOnEverySizeAndTable) {
    std::mt19937 rng(12);
    for (const Size& s : kSizes) {
        const size_t n = static_cast<size_t>(s.w) * s.h * 2;
        const std::vector<BYTE> frame = RandomBytes(rng, n);
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<std::uint32_t> table = TableOfKind(kind, s, rng);
            table.resize(n / 2, 0);
            const std::vector<BYTE> expected = ReferenceZoom(frame, table);
            const auto guardedTable = Guarded(table);
            const auto* entries = reinterpret_cast<const std::uint32_t*>(guardedTable->data());
            const ZoomPlan plan = PlanZoom(entries, s.w, s.h);
            const auto [plain, vector] = OnBothPaths([&] {
                GuardedBuffer direct(frame), planned(frame), scratch(n),
                    planScratch(std::vector<BYTE>(plan.scratchBytes, 0xCD));
                ZoomYuy2(direct.data(), scratch.data(), n, entries);
                ApplyZoomPlan(planned.data(), planScratch.data(), entries, plan);
                for (const GuardedBuffer* b : {&direct, &planned, &scratch, &planScratch})
                    EXPECT_TRUE(b->Untouched()) << Name(s) << " table kind " << kind;
                return std::pair{direct.Bytes(), planned.Bytes()};
            });
            EXPECT_EQ(Entries(*guardedTable), table) << "the table is only read";
            const std::string what = Name(s) + " table kind " + std::to_string(kind);
            EXPECT_EQ(plain.first, expected) << what;
            EXPECT_EQ(vector.first, expected) << what;
            EXPECT_EQ(plain.second, expected) << what << " through the plan";
            EXPECT_EQ(vector.second, expected) << what << " through the plan";
        }
    }
}

// A separable table the frame cannot be zoomed in place with: frame row 1 is
// read both before and after its own output row is written, in either order.
TEST(KernelPathTest, SeparableTableThatCannotZoomInPlace) {
    const int w = 16, h = 4;
    const std::uint32_t rowBytes = 2 * w;
    const std::uint32_t sourceRow[h] = {1, 3, 1, 1};
    std::vector<std::uint32_t> table(static_cast<size_t>(w) * h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            table[static_cast<size_t>(i) * w + j] = sourceRow[i] * rowBytes + 2 * (j / 2);
    const ZoomPlan plan = PlanZoom(table.data(), w, h);
    ASSERT_TRUE(plan.separable);
    EXPECT_FALSE(plan.inPlace);
    std::mt19937 rng(13);
    const std::vector<BYTE> frame = RandomBytes(rng, static_cast<size_t>(w) * h * 2);
    const auto [plain, vector] = OnBothPaths([&] {
        std::vector<BYTE> f = frame, scratch(plan.scratchBytes);
        ApplyZoomPlan(f.data(), scratch.data(), table.data(), plan);
        return f;
    });
    EXPECT_EQ(plain, ReferenceZoom(frame, table));
    EXPECT_EQ(vector, plain);
    // A centred zoom window can, and needs only a row of scratch.
    const auto centred = BuildZoomTable(64, 48, 200, 16, 12);
    const ZoomPlan inPlace = PlanZoom(centred.data(), 64, 48);
    EXPECT_TRUE(inPlace.inPlace);
    EXPECT_LT(inPlace.scratchBytes, inPlace.bytes);
}

// The blend spans exactly as documented, a byte at a time.
void ReferenceBlend(std::vector<BYTE>& frame, const std::vector<BlendSpan>& spans,
                    const std::vector<std::uint8_t>& codes) {
    size_t at = 0;
    for (const BlendSpan& span : spans) {
        for (size_t i = 0; i < span.bytes; ++i) {
            const unsigned code = codes[at + i / 4], k = i % 4;
            const unsigned p = (span.pattern >> (8 * k)) & 0xFF;
            BYTE& b = frame[span.offset + i];
            if (code & (1u << k))
                b = static_cast<BYTE>(p);
            else if (code & (16u << k))
                b = static_cast<BYTE>((b + p) >> 1);
        }
        at += (span.bytes + 3) / 4;
    }
}

TEST(KernelPathTest, PatternBlendAgreesOnRandomSpans) {
    std::mt19937 rng(14);
    // Frame sizes around the 32-byte step, and spans from one group to many
    // steps, at the frame's start, middle and end (where the last group may
    // be cut short).
    for (size_t frameBytes : {size_t{6}, size_t{32}, size_t{34}, size_t{100}, size_t{3202}}) {
        for (int iter = 0; iter < 40; ++iter) {
            std::vector<BlendSpan> spans;
            std::vector<std::uint8_t> codes;
            size_t offset = (rng() % 3) * 4;
            while (offset < frameBytes) {
                const size_t room = frameBytes - offset;
                // Long spans as well, for the widest path's 64-byte steps.
                const size_t bytes = std::min<size_t>(room, 1 + rng() % (iter % 2 ? 70 : 300));
                spans.push_back({static_cast<std::uint32_t>(offset),
                                 static_cast<std::uint32_t>(bytes),
                                 static_cast<std::uint32_t>(rng())});
                for (size_t g = 0; g < (bytes + 3) / 4; ++g)
                    codes.push_back(rng() % 4 == 0 ? 0 : static_cast<std::uint8_t>(rng()));
                offset += ((bytes + 3) / 4 + rng() % 12) * 4;
            }
            codes.insert(codes.end(), kBlendCodePadding, 0);
            const std::vector<BYTE> frame = RandomBytes(rng, frameBytes);
            std::vector<BYTE> expected = frame;
            ReferenceBlend(expected, spans, codes);
            const GuardedBuffer guardedCodes(codes);
            const auto results = OnEachPath([&] {
                GuardedBuffer f(frame);
                BlendPatternSpans(f.data(), f.size(), spans.data(), spans.size(),
                                  guardedCodes.data());
                EXPECT_TRUE(f.Untouched()) << frameBytes << " bytes, iteration " << iter;
                return f.Bytes();
            });
            for (size_t k = 0; k < results.size(); ++k)
                ASSERT_EQ(results[k], expected)
                    << frameBytes << " bytes, iteration " << iter << ", path " << k;
        }
    }
}

// Every step of the pipeline on (zoom, timing overlay, stamps, still, mix
// text) gives the same frame and still on both paths.
TEST(KernelPathTest, WholePipelineAgreesOnBothPaths) {
    const Size sizes[] = {{2, 2}, {17, 30}, {161, 120}, {641, 480}, {1600, 1200}};
    std::mt19937 rng(15);
    for (const Size& s : sizes) {
        const std::vector<BYTE> frame = RandomBytes(rng, static_cast<size_t>(s.w) * s.h * 2);
        int x = 0, y = 0;
        CentredZoomOffset(s.w, s.h, 250, &x, &y);
        const auto table = BuildZoomTable(s.w, s.h, 250, x, y);
        const auto [plain, vector] = OnBothPaths([&] {
            FilterRig rig;
            EXPECT_EQ(rig.Connect(Yuy2Type(s.w, s.h)), S_OK) << Name(s);
            rig.filter.SetDateStampEnabled(true);
            rig.filter.SetTimeStampEnabled(true);
            rig.filter.SetStreamDebug(true);
            rig.filter.SetStillByFilter(true);
            rig.filter.SetMixText("Audio Only");
            rig.filter.SetElapsedTime(1, 2, 3);
            rig.filter.SetZoom(250, table.data(), static_cast<int>(table.size() * 4));
            rig.filter.RequestStill();
            std::vector<BYTE> f = frame;
            EXPECT_EQ(RunSample(rig.filter, f), S_OK) << Name(s);
            std::vector<BYTE> still(static_cast<size_t>(s.w) * s.h * 3);
            EXPECT_TRUE(rig.filter.CopyStill(still.data(), s.w, s.h, false)) << Name(s);
            return std::pair{f, still};
        });
        EXPECT_EQ(plain.first, vector.first) << Name(s) << " frame";
        EXPECT_EQ(plain.second, vector.second) << Name(s) << " still";
        EXPECT_NE(plain.first, frame) << Name(s);
    }
}

}  // namespace
}  // namespace velmo::testing
