// One-pass conversion and nearest-pixel scaling of the video window's frame.
#include "PreviewPicture.h"

#include <dshow/GstRef.h>
#include <velmo/FetchAhead.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Turns one video frame into a 32-bit picture of the window's size. Render chooses between three
// row paths: YUY2 and BGR rows are converted directly, while other formats first pass whole
// through ConvertWhole. For YUY2, YuvMatrixFor derives the integer coefficients that the plain,
// SSE2 and AVX2 forms share, and the processor is asked at run time which form may run. Nearest
// maps target rows and columns back to the source. The column map, the row buffer, the converter
// and its image are kept between calls for the next frame.
#define VELMO_PREVIEW_X86 1
#endif

namespace velmo::dshow {

namespace {

// Drops the 6 fraction bits and limits the result to a byte. The shift keeps the sign, so a
// negative sum ends as 0, while 17842 shifts to 278 and is cut to 255.
inline std::uint8_t Clamp6(int v) {
    v >>= 6;
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

#if VELMO_PREVIEW_X86

// Eight YUY2 pixels in 16-bit lanes to B, G and R before the final shift;
// the same arithmetic as the plain form, lane for lane. The 256-bit form
// works on each 128-bit half alike.
struct Sse2Coeffs {
    // The casts to short rely on coefficients that fit 16 signed bits: for BT.601 video range
    // yGain is 19077 and the largest chroma factor, ub, is 129.
    __m128i lowMask, chromaBias, yGain, yBias, ub, ug, vg, vr;
    explicit Sse2Coeffs(const YuvMatrix& m)
        : lowMask(_mm_set1_epi16(0x00FF)),
          chromaBias(_mm_set1_epi16(128)),
          yGain(_mm_set1_epi16(static_cast<short>(m.yGain))),
          yBias(_mm_set1_epi16(static_cast<short>(m.yBias))),
          ub(_mm_set1_epi16(static_cast<short>(m.ub))),
          ug(_mm_set1_epi16(static_cast<short>(m.ug))),
          vg(_mm_set1_epi16(static_cast<short>(m.vg))),
          vr(_mm_set1_epi16(static_cast<short>(m.vr))) {}
};

// Loaded little-endian, a 16-bit lane has a luma byte below and a chroma byte above, with U and V
// in alternate lanes.
inline void Yuy2Lanes(__m128i px, const Sse2Coeffs& c, __m128i& b, __m128i& g, __m128i& r) {
    __m128i y = _mm_and_si128(px, c.lowMask);
    __m128i uv = _mm_sub_epi16(_mm_srli_epi16(px, 8), c.chromaBias);
    // Lanes U0 V0 U1 V1 become U0 U0 U1 U1 here and V0 V0 V1 V1 below, so both pixels of a pair
    // get the pair's chroma. Each shuffle moves only four of the eight lanes, hence the low and
    // the high one.
    __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)),
                                    _MM_SHUFFLE(2, 2, 0, 0));
    __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)),
                                    _MM_SHUFFLE(3, 3, 1, 1));
    // Keeping the high 16 bits of the product equals the shift by 16 in the plain form. The
    // multiply has to be the unsigned one: y << 8 reaches 65280, which a signed lane would read as
    // negative.
    __m128i ys = _mm_sub_epi16(_mm_mulhi_epu16(_mm_slli_epi16(y, 8), c.yGain), c.yBias);
    // The sum can pass 32767, as in 17842 + 127 * 129 = 34225. Saturated, it shifts to 511 and
    // still packs to 255; a wrapping add would turn it negative and the channel would end as 0.
    b = _mm_srai_epi16(_mm_adds_epi16(ys, _mm_mullo_epi16(u, c.ub)), 6);
    g = _mm_srai_epi16(
        _mm_subs_epi16(ys, _mm_adds_epi16(_mm_mullo_epi16(u, c.ug), _mm_mullo_epi16(v, c.vg))), 6);
    r = _mm_srai_epi16(_mm_adds_epi16(ys, _mm_mullo_epi16(v, c.vr)), 6);
}

// Converts 16 pixels per step from two loads of 8 and leaves the last 0 to 15 to the plain form.
// Loads and stores are the unaligned kind, so neither pointer needs alignment.
void Yuy2RowSse2(const std::uint8_t* src, std::uint8_t* dst, int width, const YuvMatrix& m) {
    const Sse2Coeffs c(m);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        __m128i b0, g0, r0, b1, g1, r1;
        Yuy2Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)), c, b0, g0, r0);
        Yuy2Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16)), c, b1, g1,
                  r1);
        // Packing with unsigned saturation is the clamp to 0..255 that the plain form does in
        // Clamp6.
        __m128i b = _mm_packus_epi16(b0, b1);
        __m128i g = _mm_packus_epi16(g0, g1);
        __m128i r = _mm_packus_epi16(r0, r1);
        // Two rounds of interleaving build the pixels: first bytes into B G and R A pairs, then
        // those pairs as 16-bit units, which gives B G R A in memory and four pixels per store.
        __m128i bgLo = _mm_unpacklo_epi8(b, g);
        __m128i bgHi = _mm_unpackhi_epi8(b, g);
        __m128i raLo = _mm_unpacklo_epi8(r, alpha);
        __m128i raHi = _mm_unpackhi_epi8(r, alpha);
        auto* out = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
    }
    // i is a multiple of 16, so the rest starts on a pixel pair.
    Yuy2RowToBgrxPlain(src + 2 * i, dst + 4 * i, width - i, m);
}

// Lets the compiler use AVX2 in the marked functions alone, so the rest still runs on a processor
// without it. A marked function may be entered only after a run-time check.
#define VELMO_AVX2 __attribute__((target("avx2")))

// The constructor fills 256-bit registers and so carries the target mark too; build this only
// inside AVX2 code.
struct Avx2Coeffs {
    __m256i lowMask, chromaBias, yGain, yBias, ub, ug, vg, vr;
    VELMO_AVX2 explicit Avx2Coeffs(const YuvMatrix& m)
        : lowMask(_mm256_set1_epi16(0x00FF)),
          chromaBias(_mm256_set1_epi16(128)),
          yGain(_mm256_set1_epi16(static_cast<short>(m.yGain))),
          yBias(_mm256_set1_epi16(static_cast<short>(m.yBias))),
          ub(_mm256_set1_epi16(static_cast<short>(m.ub))),
          ug(_mm256_set1_epi16(static_cast<short>(m.ug))),
          vg(_mm256_set1_epi16(static_cast<short>(m.vg))),
          vr(_mm256_set1_epi16(static_cast<short>(m.vr))) {}
};

// The 256-bit shuffles cannot move a lane across the middle of the register. None has to, because
// each half holds four complete pixel pairs.
VELMO_AVX2 inline void Yuy2Lanes(__m256i px, const Avx2Coeffs& c, __m256i& b, __m256i& g,
                                 __m256i& r) {
    __m256i y = _mm256_and_si256(px, c.lowMask);
    __m256i uv = _mm256_sub_epi16(_mm256_srli_epi16(px, 8), c.chromaBias);
    __m256i u = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)),
                                       _MM_SHUFFLE(2, 2, 0, 0));
    __m256i v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)),
                                       _MM_SHUFFLE(3, 3, 1, 1));
    __m256i ys = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(y, 8), c.yGain), c.yBias);
    b = _mm256_srai_epi16(_mm256_adds_epi16(ys, _mm256_mullo_epi16(u, c.ub)), 6);
    g = _mm256_srai_epi16(_mm256_subs_epi16(ys, _mm256_adds_epi16(_mm256_mullo_epi16(u, c.ug),
                                                                  _mm256_mullo_epi16(v, c.vg))),
                          6);
    r = _mm256_srai_epi16(_mm256_adds_epi16(ys, _mm256_mullo_epi16(v, c.vr)), 6);
}

// Takes 32 pixels per step and hands the rest to the SSE2 row, which ends in the plain form: a
// width of 50 runs as 32, 16 and 2 pixels.
VELMO_AVX2 void Yuy2RowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width,
                            const YuvMatrix& m) {
    const Avx2Coeffs c(m);
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    int i = 0;
    for (; i + 32 <= width; i += 32) {
        // Each load holds 16 pixels, 8 per half; packing and unpacking keep
        // the halves apart, so the last step puts the quarters in order.
        __m256i b0, g0, r0, b1, g1, r1;
        Yuy2Lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i)), c, b0, g0, r0);
        Yuy2Lanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32)), c, b1, g1,
                  r1);
        __m256i b = _mm256_packus_epi16(b0, b1);
        __m256i g = _mm256_packus_epi16(g0, g1);
        __m256i r = _mm256_packus_epi16(r0, r1);
        __m256i bgLo = _mm256_unpacklo_epi8(b, g);
        __m256i bgHi = _mm256_unpackhi_epi8(b, g);
        __m256i raLo = _mm256_unpacklo_epi8(r, alpha);
        __m256i raHi = _mm256_unpackhi_epi8(r, alpha);
        // Of the step's 32 pixels, q0 holds 0-3 and 8-11, q1 holds 4-7 and 12-15, q2 holds 16-19
        // and 24-27, and q3 holds 20-23 and 28-31.
        __m256i q0 = _mm256_unpacklo_epi16(bgLo, raLo);
        __m256i q1 = _mm256_unpackhi_epi16(bgLo, raLo);
        __m256i q2 = _mm256_unpacklo_epi16(bgHi, raHi);
        __m256i q3 = _mm256_unpackhi_epi16(bgHi, raHi);
        auto* out = reinterpret_cast<__m256i*>(dst + 4 * i);
        // 0x20 joins the two low halves and 0x31 the two high ones, so q0 and q1 give pixels 0-7
        // and then 8-15. Stored as they are, the registers would leave groups of four pixels out
        // of order.
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
    Yuy2RowSse2(src + 2 * i, dst + 4 * i, width - i, m);
}

// The vector twin of the scalar Clamp6; the limits are passed in so that the loop builds them
// once.
VELMO_AVX2 inline __m256i Clamp6(__m256i v, __m256i zero, __m256i top) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 6), zero), top);
}

// Eight target pixels per step, each from its own source column: the pair
// holding it in one 32-bit load (plain loads: the gather instruction is
// slower here), its luma picked by the column's parity. The arithmetic is
// the plain form's, in 32-bit lanes, so no lane saturates where the plain
// form does not.
VELMO_AVX2 void Yuy2PickAvx2(const std::uint8_t* src, std::uint8_t* dst, const int* columns,
                             int count, const YuvMatrix& m) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i bias = _mm256_set1_epi32(128);
    const __m256i top = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i yGain = _mm256_set1_epi32(m.yGain), yBias = _mm256_set1_epi32(m.yBias);
    const __m256i ub = _mm256_set1_epi32(m.ub), ug = _mm256_set1_epi32(m.ug);
    const __m256i vg = _mm256_set1_epi32(m.vg), vr = _mm256_set1_epi32(m.vr);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
        // memcpy, because a pair need not be aligned for an int. A pair takes 4 bytes, so columns
        // 4 and 5 both load from byte 8.
        auto at = [&](int k) {
            int v;
            std::memcpy(&v, src + 4 * (columns[x + k] >> 1), 4);
            return v;
        };
        const __m256i g = _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
        // The load has Y0 in bits 0-7, U in 8-15, Y1 in 16-23 and V in 24-31. The column's low bit
        // times 16 is the shift: column 4 shifts by 0 and takes Y0, column 5 shifts by 16 and
        // takes Y1.
        const __m256i y = _mm256_and_si256(
            _mm256_srlv_epi32(g, _mm256_slli_epi32(_mm256_and_si256(c, one), 4)), low);
        const __m256i u = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(g, 8), low), bias);
        const __m256i v = _mm256_sub_epi32(_mm256_srli_epi32(g, 24), bias);
        // With a yGain of 19077 the product is at most 65280 * 19077 = 1245346560, below 2^31, so
        // the low 32 bits hold it whole.
        const __m256i ys = _mm256_sub_epi32(
            _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_slli_epi32(y, 8), yGain), 16), yBias);
        const __m256i b = Clamp6(_mm256_add_epi32(ys, _mm256_mullo_epi32(u, ub)), zero, top);
        const __m256i gr = Clamp6(_mm256_sub_epi32(ys, _mm256_add_epi32(_mm256_mullo_epi32(u, ug),
                                                                        _mm256_mullo_epi32(v, vg))),
                                  zero, top);
        const __m256i r = Clamp6(_mm256_add_epi32(ys, _mm256_mullo_epi32(v, vr)), zero, top);
        // The channels are already within 0..255, so the shifted values do not overlap and can be
        // joined with OR.
        const __m256i out = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(gr, 8)),
                                            _mm256_or_si256(_mm256_slli_epi32(r, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
    }
    // At most 7 columns are left. src is not advanced, because the columns count from the start of
    // the row.
    Yuy2PickToBgrxPlain(src, dst + 4 * x, columns + x, count - x, m);
}

using Yuy2RowFn = void (*)(const std::uint8_t*, std::uint8_t*, int, const YuvMatrix&);

// Runs once, for the static in Yuy2RowToBgrx. The SSE2 form is the fallback, with no check of its
// own.
Yuy2RowFn PickYuy2Row() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &Yuy2RowAvx2 : &Yuy2RowSse2;
}

// The scaled path asks this for each row it converts, so the answer is kept in a static.
[[nodiscard]] bool HaveAvx2() {
    __builtin_cpu_init();
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

// B, G and R already stand in target order and only the fourth byte is added: pixel 2 moves from
// byte 6 to byte 8.
void BgrRowToBgrx(const std::uint8_t* src, std::uint8_t* dst, int width) {
    for (int i = 0; i < width; ++i) {
        dst[4 * i] = src[3 * i];
        dst[4 * i + 1] = src[3 * i + 1];
        dst[4 * i + 2] = src[3 * i + 2];
        dst[4 * i + 3] = 0xFF;
    }
}

// Copies whole 4-byte pixels out of a row that is already BGRx. The columns must lie inside that
// row, which Nearest ensures, and src and dst must not overlap.
void PickColumns(const std::uint8_t* src, std::uint8_t* dst, const int* columns, int width) {
    for (int x = 0; x < width; ++x)
        std::memcpy(dst + 4 * x, src + 4 * static_cast<std::size_t>(columns[x]), 4);
}

// Counted in target rows: at a third of the frame's height, 8 rows ahead lie 24 source rows
// further down.
constexpr int kPrefetchRows = 8;

// The source index whose pixel centre is nearest the target pixel's centre.
inline int Nearest(int target, int from, int to) {
    // Going from 2 to 4, targets 0 to 3 give 2/8, 6/8, 10/8 and 14/8, so 0, 0, 1, 1. For targets
    // below to, the result stays below from and does not decrease as target grows; the row loop
    // needs both. The 64-bit product keeps large sizes from overflowing.
    return static_cast<int>((2LL * target + 1) * from / (2LL * to));
}

}  // namespace

// Nothing is written to matrix until the checks have passed, so a false answer leaves it as it
// was.
bool YuvMatrixFor(const GstVideoInfo& info, YuvMatrix& matrix) {
    gdouble kr = 0, kb = 0;
    if (!GST_VIDEO_INFO_IS_YUV(&info) ||
        !gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb))
        return false;
    gint offset[GST_VIDEO_MAX_COMPONENTS];
    gint scale[GST_VIDEO_MAX_COMPONENTS];
    // For 8-bit video range this gives luma offset 16 with scale 219, and chroma scale 224.
    gst_video_color_range_offsets(info.colorimetry.range, info.finfo, offset, scale);
    if (scale[0] <= 0 || scale[1] <= 0)
        return false;
    const double kg = 1.0 - kr - kb;
    const double yGain = 255.0 / scale[0];
    const double cGain = 255.0 / scale[1] * 64.0;
    // 14 fraction bits here and 8 from the luma's shift, less the 16 shifted out, leave 6. For
    // video range, 255 / 219 * 16384 rounds to 19077, and the bias becomes 1192 - 32 = 1160.
    matrix.yGain = static_cast<int>(std::lround(yGain * 16384.0));
    // The bias carries the rounding half of the final shift.
    matrix.yBias = static_cast<int>(std::lround(offset[0] * yGain * 64.0)) - 32;
    // For BT.601 video range the four factors come to ub 129, vr 102, ug 25 and vg 52. ug and vg
    // are kept positive, and the row code subtracts them.
    matrix.ub = static_cast<int>(std::lround(2.0 * (1.0 - kb) * cGain));
    matrix.vr = static_cast<int>(std::lround(2.0 * (1.0 - kr) * cGain));
    matrix.ug = static_cast<int>(std::lround(2.0 * (1.0 - kb) * kb / kg * cGain));
    matrix.vg = static_cast<int>(std::lround(2.0 * (1.0 - kr) * kr / kg * cGain));
    return true;
}

namespace {

// Source pixel i of a YUY2 row to one BGRx pixel: the reference formula.
inline void Yuy2PixelPlain(const std::uint8_t* src, int i, std::uint8_t* dst, const YuvMatrix& m) {
    // A pair is Y0 U Y1 V. The last pixel of an odd width still reads its pair's V, so the row
    // must hold that pair whole.
    const std::uint8_t* pair = src + 4 * (i / 2);
    const int y = src[2 * i];
    const int u = pair[1] - 128;
    const int v = pair[3] - 128;
    // With yGain 19077 and yBias 1160, y 16 gives 1192 - 1160 = 32, which without chroma ends as
    // 0, and y 235 gives 17512 - 1160 = 16352, which ends as 255.
    const int ys = ((y << 8) * m.yGain >> 16) - m.yBias;
    dst[0] = Clamp6(ys + u * m.ub);
    dst[1] = Clamp6(ys - (u * m.ug + v * m.vg));
    dst[2] = Clamp6(ys + v * m.vr);
    dst[3] = 0xFF;
}

}  // namespace

// src must point at the first byte of a pixel pair, or U and V are read from the wrong places. A
// width of 0 writes nothing, which the vector rows rely on when no pixels are left over.
void Yuy2RowToBgrxPlain(const std::uint8_t* src, std::uint8_t* dst, int width, const YuvMatrix& m) {
    for (int i = 0; i < width; ++i)
        Yuy2PixelPlain(src, i, dst + 4 * i, m);
}

void Yuy2PickToBgrxPlain(const std::uint8_t* src, std::uint8_t* dst, const int* columns, int count,
                         const YuvMatrix& m) {
    for (int x = 0; x < count; ++x)
        Yuy2PixelPlain(src, columns[x], dst + 4 * x, m);
}

// On false the caller has to convert the row another way; Render then converts the whole row and
// picks from it.
bool Yuy2PickToBgrx(const std::uint8_t* src, std::uint8_t* dst, const int* columns, int count,
                    const YuvMatrix& m) {
#if VELMO_PREVIEW_X86
    if (HaveAvx2()) {
        Yuy2PickAvx2(src, dst, columns, count, m);
        return true;
    }
#endif
    (void)src, (void)dst, (void)columns, (void)count, (void)m;
    return false;
}

void Yuy2RowToBgrx(const std::uint8_t* src, std::uint8_t* dst, int width, const YuvMatrix& m) {
#if VELMO_PREVIEW_X86
    // Chosen at the first call and kept; the language makes the initialisation of a local static
    // thread-safe.
    static const Yuy2RowFn row = PickYuy2Row();
    row(src, dst, width, m);
#else
    Yuy2RowToBgrxPlain(src, dst, width, m);
#endif
}

PreviewPicture::~PreviewPicture() {
    if (converter_)
        gst_video_converter_free(converter_);
}

bool PreviewPicture::Render(GstSample* sample, QSize size) {
    // Caps and buffer are borrowed from the sample, so no return has anything to release.
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return false;
    return Render(info, buffer, size);
}

bool PreviewPicture::Render(const GstVideoInfo& info, GstBuffer* buffer, QSize size) {
    const int srcWidth = GST_VIDEO_INFO_WIDTH(&info);
    const int srcHeight = GST_VIDEO_INFO_HEIGHT(&info);
    // Checked before anything else because Nearest divides by the target's width and height.
    if (size.isEmpty() || srcWidth <= 0 || srcHeight <= 0 || !buffer)
        return false;
    GstVideoFrame src;
    // Once this succeeds, each way out of the method has to unmap the frame.
    if (!gst_video_frame_map(&src, &info, buffer, GST_MAP_READ))
        return false;

    YuvMatrix matrix;
    Rows rows = Rows::Converted;
    // A YUY2 frame whose colour matrix yields no coefficients stays at Converted and goes through
    // GStreamer's converter.
    if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YUY2 && YuvMatrixFor(info, matrix))
        rows = Rows::Yuy2;
    else if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR)
        rows = Rows::Bgr;
    // Done before image_ is touched, so a failed conversion leaves the last picture standing.
    if (rows == Rows::Converted && !ConvertWhole(info, src)) {
        gst_video_frame_unmap(&src);
        return false;
    }

    if (image_.size() != size)
        image_ = QImage(size, QImage::Format_RGB32);
    const int dstWidth = size.width();
    const int dstHeight = size.height();
    const bool sameWidth = dstWidth == srcWidth;
    if (!sameWidth)
        FillColumns(srcWidth, dstWidth);
    row_.resize(static_cast<std::size_t>(srcWidth) * 4);

    const auto* base = rows == Rows::Converted
                           ? whole_.constBits()
                           : static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&src, 0));
    const std::size_t stride =
        rows == Rows::Converted ? static_cast<std::size_t>(whole_.bytesPerLine())
                                : static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&src, 0));
    // If a copy of the image is still held elsewhere, bits() detaches first, and that copy keeps
    // its picture.
    std::uint8_t* out = image_.bits();
    const std::size_t outStride = static_cast<std::size_t>(image_.bytesPerLine());
    const std::size_t outBytes = static_cast<std::size_t>(dstWidth) * 4;
    // A scaled-down picture skips source rows, which the processor's own
    // prefetch does not foresee: the rows kPrefetchRows ahead are asked for,
    // so that a cold frame's rows arrive while earlier ones are converted.
    const std::size_t readBytes = rows == Rows::Converted ? 0
                                  : rows == Rows::Bgr     ? static_cast<std::size_t>(srcWidth) * 3
                                                          : static_cast<std::size_t>(srcWidth) * 2;
    auto prefetch = [&](int y) {
        if (y < dstHeight)
            FetchAhead(base + static_cast<std::size_t>(Nearest(y, srcHeight, dstHeight)) * stride,
                       readBytes);
    };
    // The first rows are asked for here and the loop then asks for row y + kPrefetchRows at each
    // step, so no target row is asked for twice.
    for (int y = 0; y < kPrefetchRows; ++y)
        prefetch(y);
    // No source row is -1, so the first target row is converted, and the copy below does not reach
    // back before the image.
    int lastRow = -1;
    for (int y = 0; y < dstHeight; ++y, out += outStride) {
        const int sy = Nearest(y, srcHeight, dstHeight);
        prefetch(y + kPrefetchRows);
        // When enlarging, neighbouring target rows share a source row, and the finished row above
        // is copied. Comparing with the last row is enough because sy does not go back.
        if (sy == lastRow) {
            std::memcpy(out, out - outStride, outBytes);
            continue;
        }
        lastRow = sy;
        const std::uint8_t* in = base + static_cast<std::size_t>(sy) * stride;
        // Only the pixels the panel shows, straight into its row.
        if (rows == Rows::Yuy2 && !sameWidth &&
            Yuy2PickToBgrx(in, out, columns_.data(), dstWidth, matrix))
            continue;
        // At equal widths the row is converted straight into the image; otherwise it goes to row_
        // and PickColumns takes the shown pixels from there.
        std::uint8_t* converted = sameWidth ? out : row_.data();
        const std::uint8_t* picked = converted;
        switch (rows) {
            case Rows::Yuy2:
                Yuy2RowToBgrx(in, converted, srcWidth, matrix);
                break;
            case Rows::Bgr:
                BgrRowToBgrx(in, converted, srcWidth);
                break;
            case Rows::Converted:
                if (sameWidth)
                    std::memcpy(out, in, outBytes);
                // whole_ already holds BGRx, so the columns are picked from it directly, without a
                // stop in row_.
                picked = in;
                break;
        }
        if (!sameWidth)
            PickColumns(picked, out, columns_.data(), dstWidth);
    }
    gst_video_frame_unmap(&src);
    return true;
}

bool PreviewPicture::ConvertWhole(const GstVideoInfo& info, GstVideoFrame& src) {
    // Converter and image are set up again only when the frame's description changes; a converter
    // that could not be made is tried again at the next frame.
    if (!converter_ || !gst_video_info_is_equal(&info, &converterInfo_)) {
        if (converter_)
            gst_video_converter_free(converter_);
        GstVideoInfo out;
        gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, info.width, info.height);
        // The converter changes the pixel format only.
        out.fps_n = info.fps_n;
        out.fps_d = info.fps_d;
        out.par_n = info.par_n;
        out.par_d = info.par_d;
        out.interlace_mode = info.interlace_mode;
        converter_ = gst_video_converter_new(const_cast<GstVideoInfo*>(&info), &out, nullptr);
        converterInfo_ = info;
        // At the frame's size, not the window's; the scaling follows in Render.
        whole_ = QImage(info.width, info.height, QImage::Format_RGB32);
    }
    if (!converter_ || whole_.isNull())
        return false;
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, info.width, info.height);
    // The converter has to step by the image's own line length, or its rows would land in the
    // wrong places.
    out.stride[0] = static_cast<gint>(whole_.bytesPerLine());
    // The output frame is the image's own memory.
    GstRef<GstBuffer> outBuf = AdoptGst(gst_buffer_new_wrapped_full(
        static_cast<GstMemoryFlags>(0), whole_.bits(), static_cast<gsize>(whole_.sizeInBytes()), 0,
        static_cast<gsize>(whole_.sizeInBytes()), nullptr, nullptr));
    GstVideoFrame dst;
    // The wrapping buffer was given no release function: whole_ keeps owning the pixels and has to
    // stay in place until the unmap.
    bool ok = gst_video_frame_map(&dst, &out, outBuf.Get(), GST_MAP_WRITE);
    if (ok) {
        gst_video_converter_frame(converter_, &src, &dst);
        gst_video_frame_unmap(&dst);
    }
    return ok;
}

// The map depends on both widths and is rebuilt when either changes. From 1920 to 640 columns it
// holds 1, 4, 7 and so on up to 1918.
void PreviewPicture::FillColumns(int srcWidth, int dstWidth) {
    if (static_cast<int>(columns_.size()) == dstWidth && columnsFrom_ == srcWidth)
        return;
    columns_.resize(static_cast<std::size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x)
        columns_[static_cast<std::size_t>(x)] = Nearest(x, srcWidth, dstWidth);
    columnsFrom_ = srcWidth;
}

}  // namespace velmo::dshow
