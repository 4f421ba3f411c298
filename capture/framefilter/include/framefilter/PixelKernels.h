// The frame filter's per-pixel work on whole frames, kept apart from its
// state so tests and benchmarks can drive each step alone. Every kernel
// stays inside the sizes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

// Which code the kernels run. Vector picks the processor's widest vector
// code (on x86-64 AVX2 where the processor has it, and AVX-512 for the still
// conversion, else the plain code); Plain is the portable C++ every vector
// path must match byte for byte. Sse2 and Avx2 stop at that width (a kernel
// without code of that width runs the next narrower one, or plain), so that
// the narrower paths are checked on wider processors too. Process-wide;
// tests and benchmarks set it, nothing else needs to.
enum class KernelPath { Vector, Plain, Sse2, Avx2 };
void SetKernelPath(KernelPath path);
KernelPath CurrentKernelPath();
// True when Vector really runs vector code on this processor.
[[nodiscard]] bool VectorKernelsAvailable();

// Entries of the filter's zoom table: one per output pixel of the largest
// frame the design allows for.
inline constexpr std::size_t kZoomTableEntries = 3840000;

// Digital zoom of a YUY2 frame of `bytes` bytes (2 per pixel) in place.
// scratch must hold `bytes` bytes; table must hold bytes / 2 entries, each the
// byte offset of a source pixel's luma. An entry whose 4-byte group does not
// lie wholly inside the frame counts as 0. Output luma is the source luma;
// each output group's chroma is the rounded-down mean of the two source
// groups. Does nothing for frames of fewer than 4 bytes.
void ZoomYuy2(std::uint8_t* frame, std::uint8_t* scratch, std::size_t bytes,
              const std::uint32_t* table);

// How one zoom table is applied to frames of one size, worked out once per
// table: the byte range of the frame the table reads (only that is copied to
// the scratch buffer) and, when the table is rows[i] + cols[j] with every
// entry inside the frame (as zoom windows are), the two short vectors that
// replace it, so the per-pixel pass no longer streams the whole table.
struct ZoomPlan {
    int width = 0, height = 0;
    std::size_t bytes = 0;      // width * height * 2
    std::size_t copyBegin = 0;  // [copyBegin, copyEnd) of the frame is read
    std::size_t copyEnd = 0;
    bool separable = false;
    std::vector<std::uint32_t> rows;  // per output row (separable)
    std::vector<std::uint32_t> cols;  // per output column (separable)
    // Separable tables whose every `chunkPixels` (8, else 4) output pixels
    // read at most 16 source bytes: per pair of chunks their two source
    // offsets and byte-shuffle masks, so a row is built without per-pixel
    // loads.
    int chunkPixels = 0;
    std::vector<std::uint32_t> chunkBase;
    std::vector<std::uint8_t> chunkMasks;  // 64 bytes per pair of chunks
    int shuffledPixels = 0;                // leading pixels of each row done by shuffles
    std::uint32_t windowEnd = 0;           // past the last byte a row's shuffles read
    // Separable tables whose rows can be built in the frame itself: rows
    // [0, split) top-down and the rest bottom-up, the bottom-up run first
    // when bottomFirst, each output row built from source bytes no earlier
    // row has overwritten. Only the source window is read and every row
    // written once, and an output row that repeats the one before is
    // copied, not built again.
    bool inPlace = false;
    bool bottomFirst = false;
    int split = 0;
    std::uint32_t colBegin = 0, colEnd = 0;  // a row's source bytes, from its offset
    std::size_t scratchBytes = 0;            // what ApplyZoomPlan's scratch must hold
};

// Bytes a zoom scratch buffer needs beyond the frame (the shuffles read
// whole 16-byte windows).
inline constexpr std::size_t kZoomScratchPadding = 16;

// The plan for table (width * height entries) on a width x height frame;
// bytes is 0 (nothing to do) for a frame of fewer than 2 pixels.
ZoomPlan PlanZoom(const std::uint32_t* table, int width, int height);

// The same output as ZoomYuy2 with the same table, through its plan.
// scratch must hold plan.scratchBytes bytes (plan.bytes + kZoomScratchPadding
// at most).
void ApplyZoomPlan(std::uint8_t* frame, std::uint8_t* scratch, const std::uint32_t* table,
                   const ZoomPlan& plan);

// The zoom table of a width x height YUY2 frame at zoom percent with the
// window's top-left corner at (offsetX, offsetY): entry (i, j) is
// (i * 100 / zoom + offsetY) * 2 * width + (j * 100 / zoom + offsetX) * 2,
// or 0 when that lies at or beyond width * height * 2. Empty for a size or
// zoom of 0 or less.
std::vector<std::uint32_t> BuildZoomTable(int width, int height, int zoom, int offsetX,
                                          int offsetY);
// The same entries written into table (width * height of them, at most
// kZoomTableEntries); nothing for a size or zoom of 0 or less.
void FillZoomTable(std::uint32_t* table, int width, int height, int zoom, int offsetX, int offsetY);

// The window offset that keeps a zoom centred, as the settings window
// computes it when zooming in from 100 percent.
void CentredZoomOffset(int width, int height, int zoom, int* offsetX, int* offsetY);

// A run of frame bytes that a pattern blend changes, from a 4-byte group
// boundary of the frame.
struct BlendSpan {
    std::uint32_t offset;   // frame byte offset, a multiple of 4
    std::uint32_t bytes;    // may end inside a group (the frame's last)
    std::uint32_t pattern;  // the repeating 4 bytes, first byte lowest
};

// Blends each span's pattern into its bytes of a frame of frameBytes bytes.
// codes holds one byte per group of each span in turn (a span of b bytes
// takes (b + 3) / 4), then kBlendCodePadding readable bytes: bit k (0 to 3)
// makes byte k of the group the pattern's, bit k + 4 the rounded-down mean
// of the byte and the pattern's; set wins over mean, and bytes with neither
// bit stay. Spans are applied in order up to the first that leaves the
// frame. Bytes outside the spans may be read and written back unchanged,
// never outside the frame.
inline constexpr std::size_t kBlendCodePadding = 8;
void BlendPatternSpans(std::uint8_t* frame, std::size_t frameBytes, const BlendSpan* spans,
                       std::size_t count, const std::uint8_t* codes);

// YUY2 to 24-bit blue, green, red, keeping the row order, for `pixels`
// pixels (yuy2 holds pixels * 2 bytes, bgr pixels * 3). With u = U - 128 and
// v = V - 128 in single precision: blue = Y + 1.6u, green = Y - 0.9v - 0.5u,
// red = Y + 1.5v, each clamped to 0..255 and truncated. A last pixel without
// its group's V byte (odd pixel count) takes V = 128.
void Yuy2ToBgr(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels);

}  // namespace velmo
