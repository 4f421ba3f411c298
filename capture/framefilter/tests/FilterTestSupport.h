// Shared pieces of the frame filter tests: a fixed clock, media types of the
// two frame layouts, and frame buffers with a sample over them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "framefilter/IFilterClock.h"
#include "framefilter/IFilterOwner.h"
#include "framefilter/IFrameSample.h"
#include "framefilter/MyTransFilter.h"

namespace velmo::testing {

class FixedClock final : public IFilterClock {
  public:
    std::uint32_t tick = 1000;
    std::int64_t counter = 0;
    std::int64_t frequency = 10000000;
    std::string date = "2026-12-31";

    std::uint32_t TickCount() override { return tick; }
    std::int64_t PerformanceCounter() override { return counter; }
    std::int64_t PerformanceFrequency() override { return frequency; }
    std::string LocalDate() override { return date; }
};

class RecordingOwner final : public IFilterOwner {
  public:
    int motions = 0;
    int charset = 1;
    void Motion() override { ++motions; }
    int FontCharset() const override { return charset; }
    [[nodiscard]] bool SnapFlip() const override { return false; }
};

inline AM_MEDIA_TYPE VideoType(DWORD compression, WORD bitCount, int width, int height,
                               DWORD biSize = 40) {
    AM_MEDIA_TYPE mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = compression == FOURCC_YUY2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih;
    vih.bmiHeader.biSize = biSize;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = compression;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bitCount / 8);
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    return mt;
}

inline AM_MEDIA_TYPE Yuy2Type(int w, int h) {
    return VideoType(FOURCC_YUY2, 16, w, h);
}
inline AM_MEDIA_TYPE Rgb24Type(int w, int h) {
    return VideoType(BI_RGB, 24, w, h);
}

// A YUY2 frame of one colour.
inline std::vector<BYTE> Yuy2Frame(int w, int h, BYTE y, BYTE u, BYTE v) {
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i + 3 < f.size(); i += 4)
        f[i] = y, f[i + 1] = u, f[i + 2] = y, f[i + 3] = v;
    return f;
}

inline std::vector<BYTE> RgbFrame(int w, int h, BYTE b, BYTE g, BYTE r) {
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < f.size(); i += 3)
        f[i] = b, f[i + 1] = g, f[i + 2] = r;
    return f;
}

// The zoom exactly as the algorithm reads, one byte index at a time.
inline std::vector<BYTE> ReferenceZoom(const std::vector<BYTE>& frame,
                                       const std::vector<std::uint32_t>& table) {
    const size_t n = frame.size();
    std::vector<BYTE> scratch = frame, out = frame;
    int ua = 0, va = 0;
    for (size_t i = 0; i < n; i += 2) {
        size_t s = table[i / 2];
        if ((s | 3) >= n)
            s = 0;  // an entry whose group leaves the frame counts as 0
        out[i] = scratch[s];
        const size_t g = s / 4 * 4;
        const int ub = scratch[g + 1] - 128, vb = scratch[g + 3] - 128;
        if (i % 4 == 0) {
            ua = ub, va = vb;
        } else {
            out[i - 1] = static_cast<BYTE>(((ua + ub) >> 1) + 128);
            out[i + 1] = static_cast<BYTE>(((va + vb) >> 1) + 128);
        }
    }
    return out;
}

// Runs one sample over frame through the filter.
[[nodiscard]] inline HRESULT RunSample(MyTransFilter& filter, std::vector<BYTE>& frame,
                                       REFERENCE_TIME start = 0, REFERENCE_TIME stop = 333333) {
    MemorySample sample(frame.data(), static_cast<LONG>(frame.size()));
    sample.SetTime(start, stop);
    sample.SetMediaTime(start / 333333, start / 333333 + 1);
    return filter.Transform(&sample);
}

// A filter on a fixed clock, connected to a type and sized to its frames.
struct FilterRig {
    FixedClock clock;
    MyTransFilter filter;
    RecordingOwner owner;

    FilterRig() {
        filter.SetClock(&clock);
        filter.SetOwner(&owner);
    }
    // The type alone gives the frame size.
    [[nodiscard]] HRESULT Connect(const AM_MEDIA_TYPE& mt) { return filter.CheckInputType(&mt); }
};

}  // namespace velmo::testing
