// Format arithmetic and the media-type records shared by every video device.
#include <devices/DeviceProperties.h>
#include <devices/VideoDevice.h>

#include <cstdio>
#include <cstring>

namespace velmo::devices {

namespace {
// Computes row and frame sizes for YUY2 and RGB24 video and converts a VideoFormat to a DirectShow
// media type and back. The size functions return 0 for a side outside 1 to 8192, while the
// conversion back refuses such a side with an error. The forward conversion makes no check of its
// own, so a bad size shows there as a sample size of 0. The last function turns a logged
// extension-unit request into one line of hex text.
constexpr int kMaxDimension = 8192;

int BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Rgb24 ? 3 : 2;
}
}  // namespace

std::size_t VideoFormat::Stride() const {
    if (width <= 0 || width > kMaxDimension)
        return 0;
    std::size_t row = static_cast<std::size_t>(width) * BytesPerPixel(pixelFormat);
    // RGB24 rows are padded to a multiple of 4 bytes: a width of 162 gives 486, and (486 + 3) & ~3
    // makes 488.
    if (pixelFormat == PixelFormat::Rgb24)
        row = (row + 3) & ~static_cast<std::size_t>(3);
    return row;
}

std::size_t VideoFormat::SampleSize() const {
    if (height <= 0 || height > kMaxDimension)
        return 0;
    // A bad width makes the stride 0 and so the product too. The largest result, 8192 * 3 * 8192 =
    // 201326592, fits the 32-bit lSampleSize.
    return Stride() * static_cast<std::size_t>(height);
}

AM_MEDIA_TYPE MediaTypeFromVideoFormat(const VideoFormat& format) {
    AM_MEDIA_TYPE mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = format.pixelFormat == PixelFormat::Rgb24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2;
    mt.bFixedSizeSamples = 1;
    mt.bTemporalCompression = 0;
    mt.lSampleSize = static_cast<ULONG>(format.SampleSize());
    mt.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih;
    vih.AvgTimePerFrame = format.frameInterval;
    const int bits = format.pixelFormat == PixelFormat::Rgb24 ? 24 : 16;
    // Keeps a zero interval out of the division. An interval of 333333 is about 30 fps, so 640x480
    // at 16 bits comes to roughly 147 million bits per second.
    if (format.frameInterval > 0) {
        const double fps = 10000000.0 / static_cast<double>(format.frameInterval);
        vih.dwBitRate = static_cast<DWORD>(fps * format.width * format.height * bits);
    }
    vih.bmiHeader.biWidth = format.width;
    vih.bmiHeader.biHeight = format.height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = static_cast<WORD>(bits);
    vih.bmiHeader.biCompression = format.pixelFormat == PixelFormat::Rgb24 ? BI_RGB : FOURCC_YUY2;
    vih.bmiHeader.biSizeImage = mt.lSampleSize;
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    return mt;
}

HRESULT VideoFormatFromMediaType(const AM_MEDIA_TYPE& mediaType, VideoFormat* out) {
    if (out == nullptr)
        return E_POINTER;
    if (mediaType.majortype != MEDIATYPE_Video)
        return VFW_E_INVALIDMEDIATYPE;
    const VIDEOINFOHEADER* vih = mediaType.VideoInfo();
    if (vih == nullptr)
        return VFW_E_INVALIDMEDIATYPE;
    // Filled locally and copied out only after the range check, so a refused type leaves *out
    // untouched.
    VideoFormat f;
    if (mediaType.subtype == MEDIASUBTYPE_YUY2) {
        f.pixelFormat = PixelFormat::Yuy2;
    } else if (mediaType.subtype == MEDIASUBTYPE_RGB24) {
        f.pixelFormat = PixelFormat::Rgb24;
    } else {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    f.width = vih->bmiHeader.biWidth;
    // A negative RGB height would mean top-down rows, which these devices do not offer.
    f.height = vih->bmiHeader.biHeight;
    f.frameInterval = vih->AvgTimePerFrame;
    if (f.width <= 0 || f.width > kMaxDimension || f.height <= 0 || f.height > kMaxDimension ||
        f.frameInterval <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    *out = f;
    return S_OK;
}

std::string FormatXuRequestRecord(const XuRequestRecord& r) {
    char buf[96];
    if (r.isSet) {
        std::snprintf(buf, sizeof buf, "set %02X %02X %02X %02X -> %08X", r.dataIn[0], r.dataIn[1],
                      r.dataIn[2], r.dataIn[3], static_cast<unsigned>(r.result));
    } else {
        std::snprintf(buf, sizeof buf, "get %02X %02X %02X %02X -> %02X %02X %02X %02X %08X",
                      r.dataIn[0], r.dataIn[1], r.dataIn[2], r.dataIn[3], r.dataOut[0],
                      r.dataOut[1], r.dataOut[2], r.dataOut[3], static_cast<unsigned>(r.result));
    }
    return buf;
}

}  // namespace velmo::devices
