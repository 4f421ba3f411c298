// Zoom, zoom-table and YUY2-to-BGR kernels. Both per-frame loops are written
// branch-free over precomputed tables; the results are byte-for-byte those of
// the plain per-pixel formulas.
#include "framefilter/PixelKernels.h"

#include <algorithm>
#include <cstring>

namespace velmo {

void ZoomYuy2(std::uint8_t* frame, std::uint8_t* scratch, std::size_t bytes,
              const std::uint32_t* table) {
    if (!frame || !scratch || !table || bytes < 4)
        return;
    std::memcpy(scratch, frame, bytes);
    // An entry s is usable when its whole group (s rounded down to 4, plus 3)
    // lies inside the frame, which is s < bytes rounded down to 4.
    const std::size_t limit = bytes & ~std::size_t{3};
    const std::size_t groups = bytes / 4;
    const std::uint8_t* src = scratch;
    for (std::size_t q = 0; q < groups; ++q) {
        std::size_t s0 = table[2 * q];
        std::size_t s1 = table[2 * q + 1];
        s0 = s0 < limit ? s0 : 0;
        s1 = s1 < limit ? s1 : 0;
        const std::size_t g0 = s0 & ~std::size_t{3};
        const std::size_t g1 = s1 & ~std::size_t{3};
        // ((U0 - 128) + (U1 - 128)) >> 1, + 128, is (U0 + U1) >> 1.
        std::uint8_t* out = frame + 4 * q;
        out[0] = src[s0];
        out[1] = static_cast<std::uint8_t>((src[g0 + 1] + src[g1 + 1]) >> 1);
        out[2] = src[s1];
        out[3] = static_cast<std::uint8_t>((src[g0 + 3] + src[g1 + 3]) >> 1);
    }
    if (bytes - groups * 4 >= 2) {
        // Odd pixel count: the last pixel opens a group of its own and only
        // its luma is set.
        std::size_t s = table[2 * groups];
        s = s < limit ? s : 0;
        frame[groups * 4] = src[s];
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

void Yuy2ToBgr(const std::uint8_t* yuy2, std::uint8_t* bgr, std::size_t pixels) {
    if (!yuy2 || !bgr)
        return;
    const ConversionTables& t = Tables();
    const std::size_t groups = pixels / 2;
    for (std::size_t q = 0; q < groups; ++q) {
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

}  // namespace velmo
