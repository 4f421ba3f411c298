// Zoom, zoom-table, pattern-blend and YUY2-to-BGR kernels. Each has a plain
// C++ path and, on x86-64 processors with AVX2 (chosen at run time), a vector
// path (the YUY2-to-BGR one also AVX-512 and SSE2 paths); all give byte for
// byte the results of the per-pixel formulas.
#include "framefilter/PixelKernels.h"

#include <velmo/FetchAhead.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velmo {

namespace {

inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

namespace {

// Zooms groups [first, groups) of the frame from scratch; the whole-frame
// checks and the copy are ZoomYuy2's.
void ZoomGroupsScalar(std::uint8_t* frame, const std::uint8_t* scratch, std::size_t bytes,
                      const std::uint32_t* table, std::size_t first) {
    // An entry s is usable when its whole group (s rounded down to 4, plus 3)
    // lies inside the frame, which is s < bytes rounded down to 4.
    const std::size_t limit = bytes & ~std::size_t{3};
    const std::size_t groups = bytes / 4;
    const std::uint8_t* src = scratch;
    if constexpr (std::endian::native == std::endian::little) {
        // One load per source group: the luma is the group's byte s & 3, and
        // U and V (bytes 1 and 3) are averaged as two 16-bit lanes at once:
        // ((U0 - 128) + (U1 - 128)) >> 1, + 128, is (U0 + U1) >> 1.
        for (std::size_t q = first; q < groups; ++q) {
            std::size_t s0 = table[2 * q];
            std::size_t s1 = table[2 * q + 1];
            s0 = s0 < limit ? s0 : 0;
            s1 = s1 < limit ? s1 : 0;
            const std::uint32_t a = Load32(src + (s0 & ~std::size_t{3}));
            const std::uint32_t b = Load32(src + (s1 & ~std::size_t{3}));
            const std::uint32_t y0 = (a >> ((s0 & 3) * 8)) & 0xFF;
            const std::uint32_t y1 = (b >> ((s1 & 3) * 8)) & 0xFF;
            const std::uint32_t uv =
                ((((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF)) >> 1) & 0x00FF00FF;
            const std::uint32_t out = y0 | (uv << 8) | (y1 << 16);
            std::memcpy(frame + 4 * q, &out, 4);
        }
    } else {
        for (std::size_t q = first; q < groups; ++q) {
            std::size_t s0 = table[2 * q];
            std::size_t s1 = table[2 * q + 1];
            s0 = s0 < limit ? s0 : 0;
            s1 = s1 < limit ? s1 : 0;
            const std::size_t g0 = s0 & ~std::size_t{3};
            const std::size_t g1 = s1 & ~std::size_t{3};
            std::uint8_t* out = frame + 4 * q;
            out[0] = src[s0];
            out[1] = static_cast<std::uint8_t>((src[g0 + 1] + src[g1 + 1]) >> 1);
            out[2] = src[s1];
            out[3] = static_cast<std::uint8_t>((src[g0 + 3] + src[g1 + 3]) >> 1);
        }
    }
    if (bytes - groups * 4 >= 2) {
        // Odd pixel count: the last pixel opens a group of its own and only
        // its luma is set.
        std::size_t s = table[2 * groups];
        s = s < limit ? s : 0;
        frame[groups * 4] = src[s];
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define VELMO_HAVE_AVX2_KERNELS 1

// Eight output pixels (four groups) per step: one gather of the source
// groups, the luma picked by a variable shift, U and V averaged as 16-bit
// lanes of adjacent entries. Returns the number of groups done.
__attribute__((target("avx2"))) std::size_t ZoomGroupsAvx2(std::uint8_t* frame,
                                                           const std::uint8_t* scratch,
                                                           std::size_t bytes,
                                                           const std::uint32_t* table) {
    const std::size_t limit = bytes & ~std::size_t{3};
    const std::size_t steps = bytes / 16;
    const __m256i last = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(limit - 1)));
    const __m256i groupMask = _mm256_set1_epi32(~3);
    const __m256i three = _mm256_set1_epi32(3);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i chromaMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const int* base = reinterpret_cast<const int*>(scratch);
    for (std::size_t i = 0; i < steps; ++i) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * i));
        s = _mm256_and_si256(s, _mm256_cmpeq_epi32(_mm256_min_epu32(s, last), s));
        const __m256i g = _mm256_i32gather_epi32(base, _mm256_and_si256(s, groupMask), 1);
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(s, three), 3);
        const __m256i y = _mm256_and_si256(_mm256_srlv_epi32(g, shift), byteMask);
        const __m256i yy = _mm256_or_si256(y, _mm256_srli_epi64(y, 16));
        const __m256i c = _mm256_and_si256(_mm256_srli_epi32(g, 8), chromaMask);
        const __m256i sum = _mm256_add_epi32(c, _mm256_srli_epi64(c, 32));
        const __m256i uv =
            _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(sum, 1), chromaMask), 8);
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_or_si256(yy, uv), evenLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + 16 * i), _mm256_castsi256_si128(out));
    }
    return steps * 4;
}

#endif

std::atomic<KernelPath> gPath{KernelPath::Vector};

bool HaveAvx2() {
#ifdef VELMO_HAVE_AVX2_KERNELS
    static const bool have = __builtin_cpu_supports("avx2");
    const KernelPath path = gPath.load(std::memory_order_relaxed);
    return have && (path == KernelPath::Vector || path == KernelPath::Avx2);
#else
    return false;
#endif
}

// Every x86-64 processor has SSE2.
bool HaveSse2() {
#ifdef __SSE2__
    return gPath.load(std::memory_order_relaxed) != KernelPath::Plain;
#else
    return false;
#endif
}

}  // namespace

void SetKernelPath(KernelPath path) {
    gPath.store(path, std::memory_order_relaxed);
}

KernelPath CurrentKernelPath() {
    return gPath.load(std::memory_order_relaxed);
}

bool VectorKernelsAvailable() {
#ifdef VELMO_HAVE_AVX2_KERNELS
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

namespace {

void ZoomGroups(std::uint8_t* frame, const std::uint8_t* scratch, std::size_t bytes,
                const std::uint32_t* table) {
    std::size_t done = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
    // The gather takes signed 32-bit offsets.
    if (HaveAvx2() && bytes <= 0x7FFFFFFF)
        done = ZoomGroupsAvx2(frame, scratch, bytes, table);
#endif
    ZoomGroupsScalar(frame, scratch, bytes, table, done);
}

// One output row of a separable plan: entry j is row + cols[j], all inside
// the frame, and the row holds whole groups (even width).
void ZoomRowScalar(std::uint8_t* out, const std::uint8_t* src, std::uint32_t row,
                   const std::uint32_t* cols, int width, int first) {
    for (int j = first; j + 1 < width; j += 2) {
        const std::uint32_t s0 = row + cols[j], s1 = row + cols[j + 1];
        const std::uint32_t a = Load32(src + (s0 & ~3u));
        const std::uint32_t b = Load32(src + (s1 & ~3u));
        const std::uint32_t y0 = (a >> ((s0 & 3) * 8)) & 0xFF;
        const std::uint32_t y1 = (b >> ((s1 & 3) * 8)) & 0xFF;
        const std::uint32_t uv =
            ((((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF)) >> 1) & 0x00FF00FF;
        const std::uint32_t v = y0 | (uv << 8) | (y1 << 16);
        std::memcpy(out + 2 * j, &v, 4);
    }
}

}  // namespace

void ZoomYuy2(std::uint8_t* frame, std::uint8_t* scratch, std::size_t bytes,
              const std::uint32_t* table) {
    if (!frame || !scratch || !table || bytes < 4)
        return;
    std::memcpy(scratch, frame, bytes);
    ZoomGroups(frame, scratch, bytes, table);
}

namespace {

// Whether the rows of a separable plan can be built in the frame itself, and
// in which order: rows that read only from their own frame row or below go
// top-down, the others bottom-up, the bottom-up run first (a zoom window's
// middle row reads itself and the row after it reads it too) or, failing
// that, second. An order is kept only if no row reads a frame row that an
// earlier row has already written.
void PlanInPlace(ZoomPlan& plan) {
    const int h = plan.height;
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(plan.width);
    const auto [lo, hi] = std::minmax_element(plan.cols.begin(), plan.cols.end());
    const std::size_t colBegin = *lo & ~3u, colEnd = (std::size_t{*hi} | 3u) + 1;
    plan.colBegin = static_cast<std::uint32_t>(colBegin);
    plan.colEnd = static_cast<std::uint32_t>(colEnd);
    auto firstRow = [&](int i) { return (plan.rows[i] + colBegin) / rowBytes; };
    auto lastRow = [&](int i) { return (plan.rows[i] + colEnd - 1) / rowBytes; };
    int split = 0;
    while (split < h && firstRow(split) >= static_cast<std::size_t>(split))
        ++split;
    const std::size_t top = static_cast<std::size_t>(split), bottom = h - top;
    std::vector<std::size_t> lastRead(static_cast<std::size_t>(h));
    for (bool bottomFirst : {true, false}) {
        // The moment each output row is written.
        auto when = [&](std::size_t i) {
            if (i < top)
                return bottomFirst ? bottom + i : i;
            return (bottomFirst ? 0 : top) + (h - 1 - i);
        };
        // The last moment each frame row is read; it must not come after the
        // moment the row is written (a row reading itself is built first).
        std::fill(lastRead.begin(), lastRead.end(), 0);
        for (int i = 0; i < h; ++i) {
            const std::size_t t = when(static_cast<std::size_t>(i));
            const std::size_t end = std::min(lastRow(i), static_cast<std::size_t>(h - 1));
            for (std::size_t r = firstRow(i); r <= end; ++r)
                lastRead[r] = std::max(lastRead[r], t);
        }
        bool valid = true;
        for (std::size_t r = 0; r < static_cast<std::size_t>(h) && valid; ++r)
            valid = lastRead[r] <= when(r);
        if (valid) {
            plan.inPlace = true;
            plan.bottomFirst = bottomFirst;
            plan.split = split;
            plan.scratchBytes = rowBytes + kZoomScratchPadding;
            return;
        }
    }
}

// Shuffle masks for chunks of output pixels whose sources fit in 16 bytes
// from their first group (relative to the row's offset): 8 pixels a chunk
// where the zoom allows, else 4.
[[nodiscard]] bool PlanShufflesOf(ZoomPlan& plan, int chunk) {
    const int pairs = plan.width / (2 * chunk);
    plan.chunkBase.assign(static_cast<std::size_t>(pairs) * 2, 0);
    plan.chunkMasks.assign(static_cast<std::size_t>(pairs) * 64, 0x80);
    std::uint32_t windowEnd = 0;
    for (int c = 0; c < pairs * 2; ++c) {
        const std::uint32_t* s = plan.cols.data() + chunk * c;
        std::uint32_t base = s[0] & ~3u, end = s[0] | 3u;
        for (int k = 1; k < chunk; ++k)
            base = std::min(base, s[k] & ~3u), end = std::max(end, s[k] | 3u);
        if (end - base >= 16)
            return false;
        plan.chunkBase[static_cast<std::size_t>(c)] = base;
        windowEnd = std::max(windowEnd, base + 16);
        // Mask A takes the chroma of each group's first source pixel, mask B
        // of its second; lumas are the same in both. Chunk c sits in lane c % 2.
        std::uint8_t* maskA = plan.chunkMasks.data() + (c / 2) * 64 + (c % 2) * 16;
        std::uint8_t* maskB = maskA + 32;
        for (int k = 0; k < chunk / 2; ++k) {
            const std::uint32_t s0 = s[2 * k] - base, s1 = s[2 * k + 1] - base;
            const std::uint32_t g0 = s0 & ~3u, g1 = s1 & ~3u;
            maskA[4 * k] = maskB[4 * k] = static_cast<std::uint8_t>(s0);
            maskA[4 * k + 2] = maskB[4 * k + 2] = static_cast<std::uint8_t>(s1);
            maskA[4 * k + 1] = static_cast<std::uint8_t>(g0 + 1);
            maskA[4 * k + 3] = static_cast<std::uint8_t>(g0 + 3);
            maskB[4 * k + 1] = static_cast<std::uint8_t>(g1 + 1);
            maskB[4 * k + 3] = static_cast<std::uint8_t>(g1 + 3);
        }
    }
    plan.chunkPixels = chunk;
    plan.shuffledPixels = pairs * 2 * chunk;
    plan.windowEnd = windowEnd;
    return true;
}

void PlanShuffles(ZoomPlan& plan) {
    if (PlanShufflesOf(plan, 8) || PlanShufflesOf(plan, 4))
        return;
    plan.chunkBase.clear();
    plan.chunkMasks.clear();
}

}  // namespace

ZoomPlan PlanZoom(const std::uint32_t* table, int width, int height) {
    ZoomPlan plan;
    plan.width = width;
    plan.height = height;
    if (!table || width <= 0 || height <= 0)
        return plan;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels < 2)
        return plan;
    plan.bytes = pixels * 2;
    plan.scratchBytes = plan.bytes + kZoomScratchPadding;
    const std::size_t limit = plan.bytes & ~std::size_t{3};
    std::size_t lo = SIZE_MAX, hi = 0;
    bool inside = true;
    for (std::size_t p = 0; p < pixels; ++p) {
        std::size_t s = table[p];
        inside &= s < limit;
        s = s < limit ? s : 0;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    plan.copyBegin = lo & ~std::size_t{3};
    plan.copyEnd = std::min((hi | 3) + 1, plan.bytes);
    if (!inside || width % 2 || plan.bytes > 0x7FFFFFFF)
        return plan;
    // Separable when every row is row 0 shifted by one non-negative offset.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(height));
    const std::uint32_t* first = table;
    for (int i = 0; i < height; ++i) {
        const std::uint32_t* row = table + static_cast<std::size_t>(i) * width;
        if (row[0] < first[0])
            return plan;
        const std::uint32_t shift = row[0] - first[0];
        for (int j = 0; j < width; ++j)
            if (static_cast<std::uint64_t>(row[j]) != std::uint64_t{first[j]} + shift)
                return plan;
        rows[static_cast<std::size_t>(i)] = shift;
    }
    plan.separable = true;
    plan.rows = std::move(rows);
    plan.cols.assign(first, first + width);
    PlanInPlace(plan);
    PlanShuffles(plan);
    return plan;
}

namespace {

#ifdef VELMO_HAVE_AVX2_KERNELS
// The shuffled part of one output row: two 16-byte source windows per step
// (one per 128-bit lane), picked apart by the masks; each chroma byte is the
// rounded-down mean of the two picks, (a + b + 1) / 2 minus the odd bit.
// Chunks of 8 pixels fill both lanes; chunks of 4 their low halves, which
// are packed together.
__attribute__((target("avx2"), always_inline)) inline __m256i ZoomStep(const std::uint8_t* src,
                                                                       const std::uint32_t* bases,
                                                                       const std::uint8_t* masks) {
    const __m256i window = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bases[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bases[1])), 1);
    const __m256i a =
        _mm256_shuffle_epi8(window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks)));
    const __m256i b = _mm256_shuffle_epi8(
        window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 32)));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

__attribute__((target("avx2"))) void ZoomRowShuffled(std::uint8_t* out, const std::uint8_t* src,
                                                     const ZoomPlan& plan, bool stream) {
    const int pairs = plan.shuffledPixels / (2 * plan.chunkPixels);
    const std::uint32_t* bases = plan.chunkBase.data();
    const std::uint8_t* masks = plan.chunkMasks.data();
    if (plan.chunkPixels == 8) {
        if (stream) {
            for (int p = 0; p < pairs; ++p)
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * p),
                                    ZoomStep(src, bases + 2 * p, masks + 64 * p));
            return;
        }
        for (int p = 0; p < pairs; ++p)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * p),
                                ZoomStep(src, bases + 2 * p, masks + 64 * p));
        return;
    }
    for (int p = 0; p < pairs; ++p) {
        const __m256i packed =  // both low halves
            _mm256_permute4x64_epi64(ZoomStep(src, bases + 2 * p, masks + 64 * p), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * p), _mm256_castsi256_si128(packed));
    }
}
#endif

// Builds output row `row` (a source offset of the plan) into out from src.
// The shuffles read whole 16-byte windows, so they run only where every
// window of the row lies inside the `readable` bytes of src.
void BuildZoomRow(std::uint8_t* out, const std::uint8_t* src, std::size_t readable,
                  std::uint32_t row, const ZoomPlan& plan, bool shuffled, bool stream = false) {
    int j = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
    if (shuffled && std::size_t{row} + plan.windowEnd <= readable) {
        ZoomRowShuffled(out, src + row, plan, stream);
        j = plan.shuffledPixels;
    }
#else
    (void)readable;
    (void)shuffled;
    (void)stream;
#endif
    ZoomRowScalar(out, src, row, plan.cols.data(), plan.width, j);
}

// Rows of source window fetched ahead of the one being built.
constexpr int kZoomPrefetchRows = 8;

}  // namespace

void ApplyZoomPlan(std::uint8_t* frame, std::uint8_t* scratch, const std::uint32_t* table,
                   const ZoomPlan& plan) {
    if (!frame || !scratch || !table || plan.bytes < 4)
        return;
    const bool shuffled = HaveAvx2() && plan.shuffledPixels > 0;
    const std::size_t rowBytes = static_cast<std::size_t>(plan.width) * 2;
    if (plan.inPlace) {
        // A row is built straight into the frame unless it reads its own
        // bytes (then through the scratch row); a row that repeats the source
        // row of the one before is a copy of that one.
        // Whole rows of 8-pixel chunks into a frame on a 32-byte boundary go
        // out with streaming stores: the frame's cold lines are not fetched
        // only to be overwritten. A repeated row is then built again rather
        // than copied, since the row it repeats is no longer in cache.
        const bool stream = shuffled && plan.chunkPixels == 8 &&
                            plan.shuffledPixels == plan.width && rowBytes % 32 == 0 &&
                            reinterpret_cast<std::uintptr_t>(frame) % 32 == 0;
        const std::uint8_t* built = nullptr;
        std::uint32_t builtRow = 0;
        auto emit = [&](int i) {
            const std::uint32_t row = plan.rows[static_cast<std::size_t>(i)];
            std::uint8_t* out = frame + static_cast<std::size_t>(i) * rowBytes;
            if (stream) {
                const std::size_t rowBegin = static_cast<std::size_t>(i) * rowBytes;
                const bool self = std::size_t{row} + plan.colBegin < rowBegin + rowBytes &&
                                  std::size_t{row} + plan.colEnd > rowBegin;
                if (!self && std::size_t{row} + plan.windowEnd <= plan.bytes) {
                    BuildZoomRow(out, frame, plan.bytes, row, plan, shuffled, true);
                    return;
                }
            }
            if (built && row == builtRow) {
                std::memcpy(out, built, rowBytes);
                built = out;
                return;
            }
            const std::size_t rowBegin = static_cast<std::size_t>(i) * rowBytes;
            const bool self = std::size_t{row} + plan.colBegin < rowBegin + rowBytes &&
                              std::size_t{row} + plan.colEnd > rowBegin;
            if (self) {
                BuildZoomRow(scratch, frame, plan.bytes, row, plan, shuffled);
                std::memcpy(out, scratch, rowBytes);
            } else {
                BuildZoomRow(out, frame, plan.bytes, row, plan, shuffled);
            }
            built = out;
            builtRow = row;
        };
        // The source rows are visited out of memory order (the lower half
        // bottom-up): the window of the row kZoomPrefetchRows ahead is asked
        // for by hand.
        auto prefetch = [&](int i) {
            if (i < 0 || i >= plan.height)
                return;
            const std::size_t first = plan.rows[static_cast<std::size_t>(i)] + plan.colBegin;
            FetchAhead(frame + first,
                       std::min<std::size_t>(plan.colEnd - plan.colBegin, plan.bytes - first));
        };
        auto down = [&] {
            for (int i = 0; i < plan.split; ++i) {
                if (stream)
                    prefetch(i + kZoomPrefetchRows < plan.split ? i + kZoomPrefetchRows : -1);
                emit(i);
            }
        };
        auto up = [&] {
            for (int i = plan.height - 1; i >= plan.split; --i) {
                if (stream)
                    prefetch(i - kZoomPrefetchRows >= plan.split ? i - kZoomPrefetchRows : -1);
                emit(i);
            }
        };
        if (plan.bottomFirst)
            up(), down();
        else
            down(), up();
#ifdef VELMO_HAVE_AVX2_KERNELS
        // The streamed rows reach memory before the frame is handed on.
        if (stream)
            _mm_sfence();
#endif
        return;
    }
    std::memcpy(scratch + plan.copyBegin, frame + plan.copyBegin, plan.copyEnd - plan.copyBegin);
    if (!plan.separable) {
        ZoomGroups(frame, scratch, plan.bytes, table);
        return;
    }
    // The scratch copy carries kZoomScratchPadding bytes past the frame.
    for (int i = 0; i < plan.height; ++i)
        BuildZoomRow(frame + static_cast<std::size_t>(i) * rowBytes, scratch,
                     plan.bytes + kZoomScratchPadding, plan.rows[static_cast<std::size_t>(i)], plan,
                     shuffled);
}

namespace {

// Bytes [first, bytes) of one span, a group at a time.
void BlendSpanScalar(std::uint8_t* dst, std::size_t bytes, const std::uint8_t* codes,
                     std::uint32_t pattern, std::size_t first) {
    for (std::size_t g = first / 4; g * 4 < bytes; ++g) {
        const unsigned code = codes[g];
        if (!code)
            continue;
        for (std::size_t k = 0; k < 4 && g * 4 + k < bytes; ++k) {
            const unsigned p = (pattern >> (8 * k)) & 0xFF;
            std::uint8_t& b = dst[g * 4 + k];
            if (code & (1u << k))
                b = static_cast<std::uint8_t>(p);
            else if (code & (16u << k))
                b = static_cast<std::uint8_t>((b + p) >> 1);
        }
    }
}

#ifdef VELMO_HAVE_AVX2_KERNELS
// One step of eight groups (32 bytes) at d with their eight codes (first
// group lowest): the codes spread to their groups' bytes and tested against
// each byte's bit. Groups with code 0 are written back as they were.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendStep(__m256i f,
                                                                        std::uint64_t eight,
                                                                        __m256i v) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                                            4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    const __m256i setBits = _mm256_set1_epi32(0x08040201);
    const __m256i avgBits = _mm256_set1_epi32(static_cast<int>(0x80402010u));
    const __m256i c =
        _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(eight)), spread);
    const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(c, setBits), setBits);
    const __m256i avg = _mm256_cmpeq_epi8(_mm256_and_si256(c, avgBits), avgBits);
    const __m256i mean = _mm256_add_epi8(
        _mm256_and_si256(f, v),
        _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(f, v), 1), _mm256_set1_epi8(0x7F)));
    return _mm256_blendv_epi8(_mm256_blendv_epi8(f, mean, avg), v, set);
}

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The whole groups of one span, in steps of eight. A span's last, short
// step is the eight groups ending at the span's end, with the groups already
// done given code 0; a span of fewer than eight groups takes the eight from
// its start where the frame has them (the codes past it are masked off), or
// a masked load and store at the frame's end. Returns the bytes done.
__attribute__((target("avx2"))) std::size_t BlendSpanAvx2(std::uint8_t* frame,
                                                          std::size_t frameBytes,
                                                          const BlendSpan& span,
                                                          const std::uint8_t* codes) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(span.pattern));
    std::uint8_t* d = frame + span.offset;
    const std::size_t groups = span.bytes / 4;
    std::size_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        const std::uint64_t eight = Load64(codes + g);
        if (!eight)
            continue;
        __m256i* p = reinterpret_cast<__m256i*>(d + 4 * g);
        _mm256_storeu_si256(p, BlendStep(_mm256_loadu_si256(p), eight, v));
    }
    const std::size_t left = groups - g;
    if (left == 0)
        return groups * 4;
    if (groups >= 8) {
        const std::uint64_t eight =
            Load64(codes + groups - 8) & (~std::uint64_t{0} << (8 * (8 - left)));
        __m256i* p = reinterpret_cast<__m256i*>(d + 4 * (groups - 8));
        if (eight)
            _mm256_storeu_si256(p, BlendStep(_mm256_loadu_si256(p), eight, v));
        return groups * 4;
    }
    const std::uint64_t eight = Load64(codes) & ((std::uint64_t{1} << (8 * left)) - 1);
    if (!eight)
        return groups * 4;
    if (std::size_t{span.offset} + 32 <= frameBytes) {
        __m256i* p = reinterpret_cast<__m256i*>(d);
        _mm256_storeu_si256(p, BlendStep(_mm256_loadu_si256(p), eight, v));
    } else {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(left)),
                                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* p = reinterpret_cast<int*>(d);
        _mm256_maskstore_epi32(p, mask, BlendStep(_mm256_maskload_epi32(p, mask), eight, v));
    }
    return groups * 4;
}
#endif

#ifdef VELMO_HAVE_AVX2_KERNELS
#define VELMO_AVX512_BMI2 __attribute__((target("avx512f,avx512bw,bmi2")))

// Sixteen groups (64 bytes) per step: the codes' low and high nibbles,
// gathered into byte masks, choose the pattern's bytes and the means.
// Returns the groups done, the whole steps of the span.
VELMO_AVX512_BMI2 std::size_t BlendSpanAvx512(std::uint8_t* frame, const BlendSpan& span,
                                              const std::uint8_t* codes) {
    const __m512i v = _mm512_set1_epi32(static_cast<int>(span.pattern));
    const __m512i one = _mm512_set1_epi8(1);
    constexpr std::uint64_t kSetBits = 0x0F0F0F0F0F0F0F0Full, kMeanBits = ~kSetBits;
    std::uint8_t* d = frame + span.offset;
    const std::size_t groups = span.bytes / 4;
    std::size_t g = 0;
    for (; g + 16 <= groups; g += 16) {
        const std::uint64_t lo = Load64(codes + g), hi = Load64(codes + g + 8);
        if (!(lo | hi))
            continue;
        const __mmask64 set = _pext_u64(lo, kSetBits) | (_pext_u64(hi, kSetBits) << 32);
        const __mmask64 mean = _pext_u64(lo, kMeanBits) | (_pext_u64(hi, kMeanBits) << 32);
        const __m512i f = _mm512_loadu_si512(d + 4 * g);
        const __m512i m =
            _mm512_sub_epi8(_mm512_avg_epu8(f, v), _mm512_and_si512(_mm512_xor_si512(f, v), one));
        _mm512_storeu_si512(d + 4 * g,
                            _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(f, mean, m), set, v));
    }
    return g;
}

bool HaveAvx512Bmi2() {
    static const bool have = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
    return have && HaveAvx2() && gPath.load(std::memory_order_relaxed) == KernelPath::Vector;
}
#endif

}  // namespace

void BlendPatternSpans(std::uint8_t* frame, std::size_t frameBytes, const BlendSpan* spans,
                       std::size_t count, const std::uint8_t* codes) {
    if (!frame || (count && (!spans || !codes)))
        return;
    const bool avx2 = HaveAvx2();
#ifdef VELMO_HAVE_AVX2_KERNELS
    const bool avx512 = HaveAvx512Bmi2();
#endif
    for (std::size_t i = 0; i < count; ++i) {
        const BlendSpan& span = spans[i];
        // A span outside the frame is a caller's fault; it is skipped whole.
        if (std::size_t{span.offset} + span.bytes > frameBytes)
            return;
        std::size_t done = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
        if (avx512)
            done = 4 * BlendSpanAvx512(frame, span, codes);
        if (avx2) {
            const BlendSpan rest{static_cast<std::uint32_t>(span.offset + done),
                                 static_cast<std::uint32_t>(span.bytes - done), span.pattern};
            done += BlendSpanAvx2(frame, frameBytes, rest, codes + done / 4);
        }
#else
        (void)avx2;
#endif
        BlendSpanScalar(frame + span.offset, span.bytes, codes, span.pattern, done);
        codes += (std::size_t{span.bytes} + 3) / 4;
    }
}

std::vector<std::uint32_t> BuildZoomTable(int width, int height, int zoom, int offsetX,
                                          int offsetY) {
    std::vector<std::uint32_t> table;
    if (width <= 0 || height <= 0 || zoom <= 0)
        return table;
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > static_cast<std::int64_t>(kZoomTableEntries))
        return table;
    table.resize(static_cast<std::size_t>(pixels));
    FillZoomTable(table.data(), width, height, zoom, offsetX, offsetY);
    return table;
}

void FillZoomTable(std::uint32_t* table, int width, int height, int zoom, int offsetX,
                   int offsetY) {
    if (!table || width <= 0 || height <= 0 || zoom <= 0)
        return;
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > static_cast<std::int64_t>(kZoomTableEntries))
        return;
    const std::int64_t bytes = pixels * 2;
    // The column part of an entry is the same in every row: worked out once,
    // so a row costs an add and a compare per entry, not a division.
    std::vector<std::int64_t> cols(static_cast<std::size_t>(width));
    for (int j = 0; j < width; ++j)
        cols[static_cast<std::size_t>(j)] = (std::int64_t{j} * 100 / zoom + offsetX) * 2;
    std::uint32_t* out = table;
    for (int i = 0; i < height; ++i) {
        const std::int64_t row = (std::int64_t{i} * 100 / zoom + offsetY) * 2 * width;
        for (const std::int64_t col : cols) {
            const std::int64_t e = row + col;
            *out++ = e >= 0 && e < bytes ? static_cast<std::uint32_t>(e) : 0;
        }
    }
}

void CentredZoomOffset(int width, int height, int zoom, int* offsetX, int* offsetY) {
    int x = 0, y = 0;
    if (zoom > 0) {
        x = (width - static_cast<int>(std::int64_t{width} * 100 / zoom)) / 2;
        y = (height - static_cast<int>(std::int64_t{height} * 100 / zoom)) / 2;
    }
    if (offsetX)
        *offsetX = std::max(x, 0);
    if (offsetY)
        *offsetY = std::max(y, 0);
}

namespace {

inline std::uint8_t ClampToByte(float f) {
    return static_cast<std::uint8_t>(static_cast<int>(std::min(std::max(f, 0.0f), 255.0f)));
}

// Blue depends on Y and U only and red on Y and V only, so both are looked
// up; green's three inputs are computed with the same single-precision steps
// as the formula.
struct ConversionTables {
    std::uint8_t blue[256][256];  // [U][Y]
    std::uint8_t red[256][256];   // [V][Y]
    float greenV[256];            // 0.9 * v
    float greenU[256];            // 0.5 * u

    ConversionTables() {
        for (int c = 0; c < 256; ++c) {
            const float d = static_cast<float>(c - 128);
            greenV[c] = 0.9f * d;
            greenU[c] = 0.5f * d;
            for (int y = 0; y < 256; ++y) {
                const float fy = static_cast<float>(y);
                blue[c][y] = ClampToByte(fy + 1.6f * d);
                red[c][y] = ClampToByte(fy + 1.5f * d);
            }
        }
    }
};

const ConversionTables& Tables() {
    static const ConversionTables tables;
    return tables;
}

}  // namespace

namespace {

// Groups [first, pixels / 2) and the odd last pixel, through the tables.
void Yuy2ToBgrScalar(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels,
                     std::size_t first) {
    const ConversionTables& t = Tables();
    const std::size_t groups = pixels / 2;
    for (std::size_t q = first; q < groups; ++q) {
        const std::uint8_t* in = yuy2 + 4 * q;
        const unsigned y0 = in[0], u = in[1], y1 = in[2], v = in[3];
        const std::uint8_t* blue = t.blue[u];
        const std::uint8_t* red = t.red[v];
        const float gv = t.greenV[v];
        const float gu = t.greenU[u];
        std::uint8_t* out = bgr + 6 * q;
        out[0] = blue[y0];
        out[1] = ClampToByte((static_cast<float>(y0) - gv) - gu);
        out[2] = red[y0];
        out[3] = blue[y1];
        out[4] = ClampToByte((static_cast<float>(y1) - gv) - gu);
        out[5] = red[y1];
    }
    if (pixels % 2) {
        const std::uint8_t* in = yuy2 + 4 * groups;
        const unsigned y0 = in[0], u = in[1], v = 128;
        std::uint8_t* out = bgr + 6 * groups;
        out[0] = t.blue[u][y0];
        out[1] = ClampToByte((static_cast<float>(y0) - t.greenV[v]) - t.greenU[u]);
        out[2] = t.red[v][y0];
    }
}

#ifdef VELMO_HAVE_AVX2_KERNELS
// 16 pixels (eight groups, 32 input bytes, 48 output bytes) per step, in
// 16-bit integers. For integer Y, U and V the single-precision formula comes
// out, after its clamp and truncation, as Y plus the floor of an exact
// fraction of the chroma, clamped: blue Y + floor(8u / 5), green
// Y + floor(-(9v + 5u) / 10), red Y + floor(3v / 2). (The float rounding
// never carries a result across a whole number: 1.6f, 0.9f and 1.5f times an
// integer below 129 land within half a unit of the last place of the exact
// product, and the exact results are at least 0.1 from the next whole number
// unless they are one.) Each floor is taken of a value made non-negative by
// an offset, as a multiply-high by the reciprocal (exact in this range), once
// per group; the saturating pack to bytes is the clamp. The test of every
// Y, U, V triple holds this to the formula.
__attribute__((target("avx2"))) std::size_t Yuy2ToBgrAvx2(const std::uint8_t* yuy2,
                                                          std::uint8_t* bgr, std::size_t pixels) {
    const std::size_t steps = pixels / 16;
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    // Per group (U, V as 16-bit words): 8U + 256 and 3V, then /5 and /2.
    const __m256i uvScale = _mm256_set1_epi32(8 | (3 << 16));
    const __m256i uvOffset = _mm256_set1_epi32(256);
    const __m256i uvReciprocal = _mm256_set1_epi32(13108 | (32768 << 16));
    const __m256i uvBias = _mm256_set1_epi32(256 | (192 << 16));
    // -(5U + 9V) + 3592, then /10, less 180.
    const __m256i greenScale = _mm256_set1_epi32((-5 & 0xFFFF) | (-9 << 16));
    const __m256i greenOffset = _mm256_set1_epi32(3592);
    const __m256i greenReciprocal = _mm256_set1_epi32(6554);
    const __m256i greenBias = _mm256_set1_epi32(180);
    // The group's low or high word into both pixels' words.
    const __m256i lowWord = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0,
                                             1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i highWord =
        _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7,
                         6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    // Per 128-bit lane: bg = blue of pixels 0..7, green of 0..7; r = red of
    // 0..7. Output bytes 0..15 and 16..23 of the lane's eight pixels.
    const __m256i bgFirst =
        _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5, 0, 8, -1, 1, 9, -1,
                         2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m256i rFirst =
        _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1,
                         -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m256i bgSecond =
        _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, 6,
                         14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rSecond =
        _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1,
                         6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t i = 0; i < steps; ++i) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuy2 + 32 * i));
        const __m256i y = _mm256_and_si256(in, lowBytes);
        const __m256i uv = _mm256_srli_epi16(in, 8);
        const __m256i br = _mm256_sub_epi16(
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(uv, uvScale), uvOffset),
                               uvReciprocal),
            uvBias);
        const __m256i g = _mm256_sub_epi32(
            _mm256_mulhi_epu16(_mm256_add_epi32(_mm256_madd_epi16(uv, greenScale), greenOffset),
                               greenReciprocal),
            greenBias);
        const __m256i b16 = _mm256_add_epi16(y, _mm256_shuffle_epi8(br, lowWord));
        const __m256i r16 = _mm256_add_epi16(y, _mm256_shuffle_epi8(br, highWord));
        const __m256i g16 = _mm256_add_epi16(y, _mm256_shuffle_epi8(g, lowWord));
        const __m256i bg = _mm256_packus_epi16(b16, g16);
        const __m256i r8 = _mm256_packus_epi16(r16, r16);
        const __m256i first =
            _mm256_or_si256(_mm256_shuffle_epi8(bg, bgFirst), _mm256_shuffle_epi8(r8, rFirst));
        const __m256i second =
            _mm256_or_si256(_mm256_shuffle_epi8(bg, bgSecond), _mm256_shuffle_epi8(r8, rSecond));
        std::uint8_t* out = bgr + 48 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(second, 1));
    }
    return steps * 8;
}
#endif

#ifdef VELMO_HAVE_AVX2_KERNELS
#define VELMO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The output byte order of 32 pixels: byte j is channel j % 3 of pixel j / 3,
// taken from the packed blue-green register (lane L: blue then green of its
// 8 pixels) or, at 64 + lane offset, from the packed red one.
struct InterleaveIndex {
    alignas(64) std::uint8_t bytes[128] = {};
    constexpr InterleaveIndex() {
        for (int j = 0; j < 96; ++j) {
            const int p = j / 3, c = j % 3, lane = p / 8, k = p % 8;
            bytes[j] =
                static_cast<std::uint8_t>(c == 2 ? 64 + 16 * lane + k : 16 * lane + 8 * c + k);
        }
    }
};
constexpr InterleaveIndex kInterleave;

// 32 pixels per step: the AVX2 kernel's arithmetic on four 128-bit lanes
// at once, and one byte permute of the packed blue-green and red registers
// into 96 bytes in output order.
VELMO_AVX512 std::size_t Yuy2ToBgrAvx512(const std::uint8_t* yuy2, std::uint8_t* bgr,
                                         std::size_t pixels) {
    const std::size_t steps = pixels / 32;
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i uvScale = _mm512_set1_epi32(8 | (3 << 16));
    const __m512i uvOffset = _mm512_set1_epi32(256);
    const __m512i uvReciprocal = _mm512_set1_epi32(13108 | (32768 << 16));
    const __m512i uvBias = _mm512_set1_epi32(256 | (192 << 16));
    const __m512i greenScale = _mm512_set1_epi32((-5 & 0xFFFF) | (-9 << 16));
    const __m512i greenOffset = _mm512_set1_epi32(3592);
    const __m512i greenReciprocal = _mm512_set1_epi32(6554);
    const __m512i greenBias = _mm512_set1_epi32(180);
    // The AVX2 kernel's word spreads in every lane.
    const __m512i lowWord = _mm512_set4_epi32(0x0D0C0D0C, 0x09080908, 0x05040504, 0x01000100);
    const __m512i highWord = _mm512_set4_epi32(0x0F0E0F0E, 0x0B0A0B0A, 0x07060706, 0x03020302);
    const __m512i first = _mm512_load_si512(kInterleave.bytes);
    const __m512i second = _mm512_load_si512(kInterleave.bytes + 64);
    for (std::size_t i = 0; i < steps; ++i) {
        const __m512i in = _mm512_loadu_si512(yuy2 + 64 * i);
        const __m512i y = _mm512_and_si512(in, lowBytes);
        const __m512i uv = _mm512_srli_epi16(in, 8);
        const __m512i br = _mm512_sub_epi16(
            _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(uv, uvScale), uvOffset),
                               uvReciprocal),
            uvBias);
        const __m512i g = _mm512_sub_epi32(
            _mm512_mulhi_epu16(_mm512_add_epi32(_mm512_madd_epi16(uv, greenScale), greenOffset),
                               greenReciprocal),
            greenBias);
        const __m512i b16 = _mm512_add_epi16(y, _mm512_shuffle_epi8(br, lowWord));
        const __m512i r16 = _mm512_add_epi16(y, _mm512_shuffle_epi8(br, highWord));
        const __m512i g16 = _mm512_add_epi16(y, _mm512_shuffle_epi8(g, lowWord));
        const __m512i bg = _mm512_packus_epi16(b16, g16);
        const __m512i r8 = _mm512_packus_epi16(r16, r16);
        std::uint8_t* out = bgr + 96 * i;
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(bg, first, r8));
        _mm512_mask_storeu_epi8(out + 64, 0xFFFFFFFFull, _mm512_permutex2var_epi8(bg, second, r8));
    }
    return steps * 16;
}

bool HaveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have && HaveAvx2() && gPath.load(std::memory_order_relaxed) == KernelPath::Vector;
}
#endif

#ifdef __SSE2__
// 8 pixels (four groups, 16 input bytes, 24 output bytes) per step: the AVX2
// kernel's arithmetic, lane for lane, in 128 bits. Without a byte shuffle the
// pixels are first widened to blue, green, red, 0 words and then packed to 3
// bytes each by shifts within and across the 64-bit halves.
std::size_t Yuy2ToBgrSse2(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels) {
    const std::size_t steps = pixels / 8;
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i uvScale = _mm_set1_epi32(8 | (3 << 16));
    const __m128i uvOffset = _mm_set1_epi32(256);
    const __m128i uvReciprocal = _mm_set1_epi32(13108 | (32768 << 16));
    const __m128i uvBias = _mm_set1_epi32(256 | (192 << 16));
    const __m128i greenScale = _mm_set1_epi32((-5 & 0xFFFF) | (-9 << 16));
    const __m128i greenOffset = _mm_set1_epi32(3592);
    const __m128i greenReciprocal = _mm_set1_epi32(6554);
    const __m128i greenBias = _mm_set1_epi32(180);
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstPixel = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i secondPixel = _mm_set1_epi64x(0x0000FFFFFF000000);
    // Two pixels of blue, green, red, 0 in each 64-bit half to 6 bytes at its
    // start, then the upper half's 6 bytes right after the lower's.
    auto pack12 = [&](__m128i p) {
        const __m128i six = _mm_or_si128(_mm_and_si128(p, firstPixel),
                                         _mm_and_si128(_mm_srli_epi64(p, 8), secondPixel));
        return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
    };
    for (std::size_t i = 0; i < steps; ++i) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuy2 + 16 * i));
        const __m128i y = _mm_and_si128(in, lowBytes);
        const __m128i uv = _mm_srli_epi16(in, 8);
        const __m128i br = _mm_sub_epi16(
            _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(uv, uvScale), uvOffset), uvReciprocal),
            uvBias);
        const __m128i g = _mm_sub_epi32(
            _mm_mulhi_epu16(_mm_add_epi32(_mm_madd_epi16(uv, greenScale), greenOffset),
                            greenReciprocal),
            greenBias);
        // The group's low or high word into both pixels' words.
        const __m128i bLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xA0), 0xA0);
        const __m128i rHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xF5), 0xF5);
        const __m128i gLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(g, 0xA0), 0xA0);
        const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(y, bLow), zero);
        const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(y, gLow), zero);
        const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(y, rHigh), zero);
        const __m128i bg = _mm_unpacklo_epi8(b8, g8);
        const __m128i r0 = _mm_unpacklo_epi8(r8, zero);
        const __m128i first = pack12(_mm_unpacklo_epi16(bg, r0));
        const __m128i second = pack12(_mm_unpackhi_epi16(bg, r0));
        std::uint8_t* out = bgr + 24 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(second, 4));
    }
    return steps * 4;
}
#endif

// Whole groups from yuy2 into bgr, the widest code first; returns the
// groups done.
std::size_t Yuy2GroupsToBgrVector(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels) {
    std::size_t done = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
    if (HaveAvx512())
        done = Yuy2ToBgrAvx512(yuy2, bgr, pixels);
    if (HaveAvx2())
        done += Yuy2ToBgrAvx2(yuy2 + 4 * done, bgr + 6 * done, pixels - 2 * done);
#endif
#ifdef __SSE2__
    if (HaveSse2())
        done += Yuy2ToBgrSse2(yuy2 + 4 * done, bgr + 6 * done, pixels - 2 * done);
#endif
    return done;
}

}  // namespace

void Yuy2ToBgr(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels) {
    if (!yuy2 || !bgr)
        return;
    Yuy2ToBgrScalar(yuy2, bgr, pixels, Yuy2GroupsToBgrVector(yuy2, bgr, pixels));
}

}  // namespace velmo
