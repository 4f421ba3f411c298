// Rendering of the simulated camera's test picture.
#include "SimScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmo::devices {

namespace {

int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
int Even(int v) {
    return v & ~1;
}

struct Rgb {
    int r, g, b;
};

// 75% colour bars, left to right.
constexpr Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};

// 3x5 digit glyphs, one row per 3-bit group, top row first.
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kCounterDigits = 6;

void RgbToYuv(Rgb c, BYTE* y, BYTE* u, BYTE* v) {
    const double yy = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    *y = static_cast<BYTE>(Clamp255(static_cast<int>(std::lround(yy))));
    *u = static_cast<BYTE>(Clamp255(static_cast<int>(std::lround((c.b - yy) * 0.564 + 128))));
    *v = static_cast<BYTE>(Clamp255(static_cast<int>(std::lround((c.r - yy) * 0.713 + 128))));
}

inline void YuvToBgr(int y, int u, int v, BYTE* out) {
    const int d = u - 128;
    const int e = v - 128;
    out[0] = static_cast<BYTE>(Clamp255(y + ((1814 * d) >> 10)));
    out[1] = static_cast<BYTE>(Clamp255(y - ((352 * d + 731 * e) >> 10)));
    out[2] = static_cast<BYTE>(Clamp255(y + ((1436 * e) >> 10)));
}

// Geometry of the scene, shared by the static part and the overlays.
struct Layout {
    int barsBottom, rampBottom;
    int cell;  // counter cell size
    int boxW, boxH, boxY, boxStep;
};

Layout MakeLayout(int w, int h) {
    Layout l;
    l.barsBottom = Even(h * 6 / 10);
    l.rampBottom = Even(h * 8 / 10);
    l.cell = std::max(2, Even(h / 80));
    const int strip = h - l.rampBottom;
    l.boxH = std::max(2, strip * 3 / 4);
    l.boxW = std::max(2, Even(l.boxH));
    l.boxY = l.rampBottom + (strip - l.boxH) / 2;
    l.boxStep = std::max(2, Even(w / 64));
    return l;
}

}  // namespace

void SimScene::BuildBase() {
    const int w = format_.width, h = format_.height;
    if (baseWidth_ == w && baseHeight_ == h)
        return;
    const Layout l = MakeLayout(w, h);
    const std::size_t n = static_cast<std::size_t>(w) * h;
    baseY_.assign(n, 0);
    baseU_.assign(n, 128);
    baseV_.assign(n, 128);
    for (int x = 0; x < w; ++x) {
        const int bar = std::min(7, x * 8 / w);
        BYTE by, bu, bv;
        RgbToYuv(kBars[bar], &by, &bu, &bv);
        const BYTE ramp = static_cast<BYTE>(w > 1 ? x * 255 / (w - 1) : 0);
        for (int y = 0; y < h; ++y) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (y < l.barsBottom) {
                baseY_[i] = by;
                baseU_[i] = bu;
                baseV_[i] = bv;
            } else if (y < l.rampBottom) {
                baseY_[i] = ramp;
            } else {
                baseY_[i] = 40;
            }
        }
    }
    baseWidth_ = w;
    baseHeight_ = h;
}

SimScene::Yuv SimScene::Adjust(Yuv c) const {
    const int du = c.u - 128, dv = c.v - 128;
    const int u = ((uvMatrix_[0] * du + uvMatrix_[1] * dv) >> 12) + uOffset_;
    const int v = ((uvMatrix_[2] * du + uvMatrix_[3] * dv) >> 12) + vOffset_;
    return {lutY_[static_cast<BYTE>(Clamp255(c.y))], Clamp255(u + 128), Clamp255(v + 128)};
}

void SimScene::Prepare(const VideoFormat& format, const PictureSettings& settings) {
    if (prepared_ && format == format_ && settings == settings_)
        return;
    format_ = format;
    settings_ = settings;
    BuildBase();

    for (int i = 0; i < 256; ++i) {
        double t = (i - 128) * settings.contrast / 32.0 + 128 + settings.brightness;
        t = std::clamp(t, 0.0, 255.0);
        const double g = settings.gamma > 0 ? 100.0 / settings.gamma : 1.0;
        lutY_[i] = static_cast<BYTE>(
            Clamp255(static_cast<int>(std::lround(255.0 * std::pow(t / 255.0, g)))));
    }
    const double angle = settings.hue * 3.14159265358979323846 / 180.0;
    const double s = settings.saturation / 64.0;
    uvMatrix_[0] = static_cast<int>(std::lround(4096 * s * std::cos(angle)));
    uvMatrix_[1] = static_cast<int>(std::lround(-4096 * s * std::sin(angle)));
    uvMatrix_[2] = static_cast<int>(std::lround(4096 * s * std::sin(angle)));
    uvMatrix_[3] = uvMatrix_[0];
    uOffset_ = -(settings.whiteBalance - 4600) / 60;
    vOffset_ = (settings.whiteBalance - 4600) / 60;

    const int w = format_.width, h = format_.height;
    const int sharpen = settings.sharpness - 3;
    // Adjusted luma and chroma of every source pixel; the sharpening kernel is
    // symmetric, so mirroring afterwards gives exactly the reversed picture.
    std::vector<BYTE> ay(static_cast<std::size_t>(w) * h), au(ay.size()), av(ay.size());
    for (int y = 0; y < h; ++y) {
        const BYTE* row = &baseY_[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            int luma = row[x];
            if (sharpen != 0) {
                const int left = row[x > 0 ? x - 1 : x];
                const int right = row[x + 1 < w ? x + 1 : x];
                luma = Clamp255(luma + sharpen * (2 * luma - left - right) / 4);
            }
            const Yuv c = Adjust({luma, baseU_[i], baseV_[i]});
            ay[i] = static_cast<BYTE>(c.y);
            au[i] = static_cast<BYTE>(c.u);
            av[i] = static_cast<BYTE>(c.v);
        }
    }

    static_.assign(format_.SampleSize(), 0);
    const std::size_t stride = format_.Stride();
    for (int m = 0; m < h; ++m) {
        const int shownRow = format_.pixelFormat == PixelFormat::Rgb24 ? h - 1 - m : m;
        const int sy = settings.flip ? h - 1 - shownRow : shownRow;
        BYTE* out = &static_[static_cast<std::size_t>(m) * stride];
        const std::size_t srcRow = static_cast<std::size_t>(sy) * w;
        if (format_.pixelFormat == PixelFormat::Yuy2) {
            for (int x = 0; x + 1 < w; x += 2) {
                const int s0 = settings.mirror ? w - 1 - x : x;
                const int s1 = settings.mirror ? w - 2 - x : x + 1;
                out[0] = ay[srcRow + s0];
                out[1] = static_cast<BYTE>((au[srcRow + s0] + au[srcRow + s1] + 1) / 2);
                out[2] = ay[srcRow + s1];
                out[3] = static_cast<BYTE>((av[srcRow + s0] + av[srcRow + s1] + 1) / 2);
                out += 4;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                const int sx = settings.mirror ? w - 1 - x : x;
                YuvToBgr(ay[srcRow + sx], au[srcRow + sx], av[srcRow + sx], out);
                out += 3;
            }
        }
    }
    prepared_ = true;
}

void SimScene::FillSourceRect(BYTE* out, int x0, int y0, int x1, int y1, Yuv c) const {
    const int w = format_.width, h = format_.height;
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h);
    y1 = std::clamp(y1, 0, h);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (settings_.mirror) {
        const int t = w - x1;
        x1 = w - x0;
        x0 = t;
    }
    if (settings_.flip) {
        const int t = h - y1;
        y1 = h - y0;
        y0 = t;
    }
    const std::size_t stride = format_.Stride();
    if (format_.pixelFormat == PixelFormat::Yuy2) {
        const BYTE group[4] = {static_cast<BYTE>(c.y), static_cast<BYTE>(c.u),
                               static_cast<BYTE>(c.y), static_cast<BYTE>(c.v)};
        for (int y = y0; y < y1; ++y) {
            BYTE* p =
                out + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(Even(x0)) * 2;
            for (int x = Even(x0); x < x1; x += 2, p += 4)
                std::memcpy(p, group, 4);
        }
    } else {
        BYTE bgr[3];
        YuvToBgr(c.y, c.u, c.v, bgr);
        for (int y = y0; y < y1; ++y) {
            BYTE* p = out + static_cast<std::size_t>(h - 1 - y) * stride +
                      static_cast<std::size_t>(x0) * 3;
            for (int x = x0; x < x1; ++x, p += 3)
                std::memcpy(p, bgr, 3);
        }
    }
}

void SimScene::Render(std::uint64_t counter, BYTE* out) const {
    if (!prepared_)
        return;
    std::memcpy(out, static_.data(), static_.size());
    const int w = format_.width, h = format_.height;
    const Layout l = MakeLayout(w, h);

    // The box runs to the right edge and back.
    const int travel = std::max(2, w - l.boxW);
    const std::uint64_t period = 2 * static_cast<std::uint64_t>(travel);
    const int pos = static_cast<int>((counter * static_cast<std::uint64_t>(l.boxStep)) % period);
    const int boxX = Even(pos < travel ? pos : static_cast<int>(period) - pos);
    FillSourceRect(out, boxX, l.boxY, boxX + l.boxW, l.boxY + l.boxH, Adjust({235, 128, 128}));

    // Frame counter, top left, white on black.
    const int c = l.cell;
    const int boxWidth = (kCounterDigits * 4 + 1) * c;
    const int ox = 2 * c, oy = 2 * c;
    FillSourceRect(out, ox, oy, ox + boxWidth, oy + 7 * c, Adjust({16, 128, 128}));
    const Yuv ink = Adjust({235, 128, 128});
    std::uint64_t value = counter;
    for (int d = kCounterDigits - 1; d >= 0; --d) {
        const int digit = static_cast<int>(value % 10);
        value /= 10;
        const int dx = ox + c + d * 4 * c;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kDigits[digit][row] & (4 >> col))
                    FillSourceRect(out, dx + col * c, oy + c + row * c, dx + (col + 1) * c,
                                   oy + c + (row + 1) * c, ink);
    }
}

}  // namespace velmo::devices
