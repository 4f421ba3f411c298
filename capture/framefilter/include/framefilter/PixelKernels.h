// The frame filter's per-pixel work on whole frames, kept apart from its
// state so tests and benchmarks can drive each step alone. Every kernel
// stays inside the sizes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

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
    // Separable tables whose every four output pixels read at most 16
    // source bytes: per pair of 4-pixel chunks their two source offsets and
    // byte-shuffle masks, so a row is built without per-pixel loads.
    std::vector<std::uint32_t> chunkBase;
    std::vector<std::uint8_t> chunkMasks;  // 64 bytes per pair of chunks
    int shuffledPixels = 0;                // leading pixels of each row done by shuffles
};

// Bytes a zoom scratch buffer needs beyond the frame (the shuffles read
// whole 16-byte windows).
inline constexpr std::size_t kZoomScratchPadding = 16;

// The plan for table (width * height entries) on a width x height frame;
// bytes is 0 (nothing to do) for a frame of fewer than 2 pixels.
ZoomPlan PlanZoom(const std::uint32_t* table, int width, int height);

// The same output as ZoomYuy2 with the same table, through its plan.
// scratch must hold plan.bytes + kZoomScratchPadding bytes.
void ApplyZoomPlan(std::uint8_t* frame, std::uint8_t* scratch, const std::uint32_t* table,
                   const ZoomPlan& plan);

// The zoom table of a width x height YUY2 frame at zoom percent with the
// window's top-left corner at (offsetX, offsetY): entry (i, j) is
// (i * 100 / zoom + offsetY) * 2 * width + (j * 100 / zoom + offsetX) * 2,
// or 0 when that lies at or beyond width * height * 2. Empty for a size or
// zoom of 0 or less.
std::vector<std::uint32_t> BuildZoomTable(int width, int height, int zoom, int offsetX,
                                          int offsetY);

// The window offset that keeps a zoom centred, as the settings window
// computes it when zooming in from 100 percent.
void CentredZoomOffset(int width, int height, int zoom, int* offsetX, int* offsetY);

// Blends the repeating 4-byte pattern (first byte lowest) into n bytes of
// dst, which starts at a pattern boundary: where set is 0xFF a byte becomes
// the pattern's, where avg is 0xFF the rounded-down mean of the two, and
// stays elsewhere (set wins over avg). set and avg hold n bytes.
void MaskedPatternBlend(std::uint8_t* dst, const std::uint8_t* set, const std::uint8_t* avg,
                        std::size_t n, std::uint32_t pattern);

// YUY2 to 24-bit blue, green, red, keeping the row order, for `pixels`
// pixels (yuy2 holds pixels * 2 bytes, bgr pixels * 3). With u = U - 128 and
// v = V - 128 in single precision: blue = Y + 1.6u, green = Y - 0.9v - 0.5u,
// red = Y + 1.5v, each clamped to 0..255 and truncated. A last pixel without
// its group's V byte (odd pixel count) takes V = 128.
void Yuy2ToBgr(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels);

}  // namespace velmo
