// Zoom, zoom-table and YUY2-to-BGR kernels. Both per-frame loops are written
// branch-free over precomputed tables; the results are byte-for-byte those of
// the plain per-pixel formulas.
#include "framefilter/PixelKernels.h"

#include <algorithm>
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

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

}  // namespace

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
    // Shuffle masks for pairs of 4-pixel chunks whose sources fit in 16 bytes
    // from their first group (relative to the row's offset).
    const int pairs = width / 8;
    plan.chunkBase.resize(static_cast<std::size_t>(pairs) * 2);
    plan.chunkMasks.assign(static_cast<std::size_t>(pairs) * 64, 0x80);
    for (int c = 0; c < pairs * 2; ++c) {
        const std::uint32_t* s = plan.cols.data() + 4 * c;
        std::uint32_t base = s[0] & ~3u, end = s[0] | 3u;
        for (int k = 1; k < 4; ++k)
            base = std::min(base, s[k] & ~3u), end = std::max(end, s[k] | 3u);
        if (end - base >= 16) {
            plan.chunkBase.clear();
            plan.chunkMasks.clear();
            return plan;
        }
        plan.chunkBase[static_cast<std::size_t>(c)] = base;
        // Mask A takes the chroma of each group's first source pixel, mask B
        // of its second; lumas are the same in both. Chunk c sits in lane c % 2.
        std::uint8_t* maskA = plan.chunkMasks.data() + (c / 2) * 64 + (c % 2) * 16;
        std::uint8_t* maskB = maskA + 32;
        for (int k = 0; k < 2; ++k) {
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
    plan.shuffledPixels = pairs * 8;
    return plan;
}

namespace {

#ifdef VELMO_HAVE_AVX2_KERNELS
// The shuffled part of one output row: two 16-byte source windows per step
// (one per 128-bit lane), picked apart by the masks; each chroma byte is the
// rounded-down mean of the two picks, (a + b + 1) / 2 minus the odd bit.
__attribute__((target("avx2"))) void ZoomRowShuffled(std::uint8_t* out, const std::uint8_t* src,
                                                     const ZoomPlan& plan) {
    const int pairs = plan.shuffledPixels / 8;
    const __m256i one = _mm256_set1_epi8(1);
    const std::uint32_t* bases = plan.chunkBase.data();
    const std::uint8_t* masks = plan.chunkMasks.data();
    for (int p = 0; p < pairs; ++p) {
        const __m256i window = _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bases[2 * p]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bases[2 * p + 1])), 1);
        const __m256i a = _mm256_shuffle_epi8(
            window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 64 * p)));
        const __m256i b = _mm256_shuffle_epi8(
            window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 64 * p + 32)));
        const __m256i mean =
            _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
        const __m256i packed = _mm256_permute4x64_epi64(mean, 0x08);  // lane 0 low, lane 1 low
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * p), _mm256_castsi256_si128(packed));
    }
}
#endif

}  // namespace

void ApplyZoomPlan(std::uint8_t* frame, std::uint8_t* scratch, const std::uint32_t* table,
                   const ZoomPlan& plan) {
    if (!frame || !scratch || !table || plan.bytes < 4)
        return;
    std::memcpy(scratch + plan.copyBegin, frame + plan.copyBegin, plan.copyEnd - plan.copyBegin);
    if (!plan.separable) {
        ZoomGroups(frame, scratch, plan.bytes, table);
        return;
    }
    const bool avx2 =
#ifdef VELMO_HAVE_AVX2_KERNELS
        HaveAvx2();
#else
        false;
#endif
    const bool shuffled = avx2 && plan.shuffledPixels > 0;
    for (int i = 0; i < plan.height; ++i) {
        std::uint8_t* out = frame + static_cast<std::size_t>(i) * plan.width * 2;
        int j = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
        if (shuffled) {
            ZoomRowShuffled(out, scratch + plan.rows[i], plan);
            j = plan.shuffledPixels;
        }
#endif
        (void)avx2;
        ZoomRowScalar(out, scratch, plan.rows[i], plan.cols.data(), plan.width, j);
    }
}

namespace {

#ifdef VELMO_HAVE_AVX2_KERNELS
// 32 bytes per step; returns the bytes done (a multiple of 32).
__attribute__((target("avx2"))) std::size_t MaskedPatternBlendAvx2(std::uint8_t* dst,
                                                                   const std::uint8_t* set,
                                                                   const std::uint8_t* avg,
                                                                   std::size_t n,
                                                                   std::uint32_t pattern) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(pattern));
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    const std::size_t steps = n / 32;
    for (std::size_t i = 0; i < steps; ++i) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + 32 * i);
        const __m256i f = _mm256_loadu_si256(d);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set + 32 * i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(avg + 32 * i));
        const __m256i x = _mm256_xor_si256(f, v);
        const __m256i mean = _mm256_add_epi8(_mm256_and_si256(f, v),
                                             _mm256_and_si256(_mm256_srli_epi16(x, 1), low7));
        const __m256i t = _mm256_xor_si256(f, _mm256_and_si256(_mm256_xor_si256(f, mean), a));
        _mm256_storeu_si256(d, _mm256_xor_si256(t, _mm256_and_si256(_mm256_xor_si256(t, v), s)));
    }
    return steps * 32;
}
#endif

}  // namespace

void MaskedPatternBlend(std::uint8_t* dst, const std::uint8_t* set, const std::uint8_t* avg,
                        std::size_t n, std::uint32_t pattern) {
    if (!dst || !set || !avg)
        return;
    std::uint32_t v = pattern;
    if constexpr (std::endian::native != std::endian::little)
        v = __builtin_bswap32(pattern);
    std::size_t first = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
    if (HaveAvx2())
        first = MaskedPatternBlendAvx2(dst, set, avg, n, pattern);
#endif
    // Four bytes per word; the byte means carry nothing across bytes.
    const std::size_t words = n / 4;
    for (std::size_t i = first / 4; i < words; ++i) {
        const std::uint32_t f = Load32(dst + 4 * i), s = Load32(set + 4 * i),
                            a = Load32(avg + 4 * i);
        const std::uint32_t mean = (f & v) + (((f ^ v) >> 1) & 0x7F7F7F7Fu);
        const std::uint32_t t = f ^ ((f ^ mean) & a);
        const std::uint32_t out = t ^ ((t ^ v) & s);
        std::memcpy(dst + 4 * i, &out, 4);
    }
    for (std::size_t i = words * 4; i < n; ++i) {
        const std::uint8_t p = static_cast<std::uint8_t>(pattern >> (8 * (i % 4)));
        std::uint8_t b = dst[i];
        if (avg[i])
            b = static_cast<std::uint8_t>((b + p) >> 1);
        if (set[i])
            b = p;
        dst[i] = b;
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
    const std::int64_t bytes = pixels * 2;
    for (int i = 0; i < height; ++i) {
        const std::int64_t row = (std::int64_t{i} * 100 / zoom + offsetY) * 2 * width;
        for (int j = 0; j < width; ++j) {
            const std::int64_t e = row + (std::int64_t{j} * 100 / zoom + offsetX) * 2;
            table[static_cast<std::size_t>(std::int64_t{i} * width + j)] =
                e >= 0 && e < bytes ? static_cast<std::uint32_t>(e) : 0;
        }
    }
    return table;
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
// 16 pixels (eight groups, 32 input bytes, 48 output bytes) per step. Each
// 32-bit lane holds one group, so the chroma terms are worked out once per
// group and the even and odd pixels are two vectors. The clamp to 0..255 is
// left to the saturating packs: for the values the formula can give (about
// -350 to 460) truncating first and saturating after is the same as clamping
// first and truncating after. Returns the groups done.
__attribute__((target("avx2"))) std::size_t Yuy2ToBgrAvx2(const std::uint8_t* yuy2,
                                                          std::uint8_t* bgr, std::size_t pixels) {
    const std::size_t steps = pixels / 16;
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256 k128 = _mm256_set1_ps(128.0f);
    const __m256 k16 = _mm256_set1_ps(1.6f), k09 = _mm256_set1_ps(0.9f);
    const __m256 k05 = _mm256_set1_ps(0.5f), k15 = _mm256_set1_ps(1.5f);
    // Per 128-bit lane (four groups): bg = b even 0..3, b odd 0..3, g even,
    // g odd; r = r even, r odd, zeros. Output bytes 0..15 and 16..23 of the
    // lane's eight pixels.
    const __m256i bgFirst =
        _mm256_setr_epi8(0, 8, -1, 4, 12, -1, 1, 9, -1, 5, 13, -1, 2, 10, -1, 6, 0, 8, -1, 4, 12,
                         -1, 1, 9, -1, 5, 13, -1, 2, 10, -1, 6);
    const __m256i rFirst =
        _mm256_setr_epi8(-1, -1, 0, -1, -1, 4, -1, -1, 1, -1, -1, 5, -1, -1, 2, -1, -1, -1, 0, -1,
                         -1, 4, -1, -1, 1, -1, -1, 5, -1, -1, 2, -1);
    const __m256i bgSecond =
        _mm256_setr_epi8(14, -1, 3, 11, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 14, -1, 3,
                         11, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rSecond =
        _mm256_setr_epi8(-1, 6, -1, -1, 3, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 6, -1, -1,
                         3, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    for (std::size_t i = 0; i < steps; ++i) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuy2 + 32 * i));
        const __m256 ye = _mm256_cvtepi32_ps(_mm256_and_si256(in, byteMask));
        const __m256 yo = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(in, 16), byteMask));
        const __m256 u = _mm256_sub_ps(
            _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(in, 8), byteMask)), k128);
        const __m256 v = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(in, 24)), k128);
        // Same single-precision steps as the formula, no fused multiply-add.
        const __m256 bu = _mm256_mul_ps(k16, u), gv = _mm256_mul_ps(k09, v);
        const __m256 gu = _mm256_mul_ps(k05, u), rv = _mm256_mul_ps(k15, v);
        const __m256i be = _mm256_cvttps_epi32(_mm256_add_ps(ye, bu));
        const __m256i bo = _mm256_cvttps_epi32(_mm256_add_ps(yo, bu));
        const __m256i ge = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_sub_ps(ye, gv), gu));
        const __m256i go = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_sub_ps(yo, gv), gu));
        const __m256i re = _mm256_cvttps_epi32(_mm256_add_ps(ye, rv));
        const __m256i ro = _mm256_cvttps_epi32(_mm256_add_ps(yo, rv));
        const __m256i bg =
            _mm256_packus_epi16(_mm256_packus_epi32(be, bo), _mm256_packus_epi32(ge, go));
        const __m256i r8 = _mm256_packus_epi16(_mm256_packus_epi32(re, ro), _mm256_setzero_si256());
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

}  // namespace

void Yuy2ToBgr(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels) {
    if (!yuy2 || !bgr)
        return;
    std::size_t done = 0;
#ifdef VELMO_HAVE_AVX2_KERNELS
    if (HaveAvx2())
        done = Yuy2ToBgrAvx2(yuy2, bgr, pixels);
#endif
    Yuy2ToBgrScalar(yuy2, bgr, pixels, done);
}

}  // namespace velmo
