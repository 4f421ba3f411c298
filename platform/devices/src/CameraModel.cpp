// The family's models: sizes, rates and image property ranges by product id.
#include <devices/CameraModel.h>

#include <algorithm>

namespace velmo::devices {

namespace {

struct SizeEntry {
    int width, height;
};
constexpr SizeEntry kSizes[] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},
                                {640, 480}, {800, 600}, {1280, 960}, {1600, 1200}};

[[nodiscard]] bool HasLargeSizes(WORD pid) {
    return pid == 0xC5A1 || pid == 0xC5A3 || pid == 0xC5A5;
}
[[nodiscard]] bool Has22Fps(WORD pid) {
    return pid == 0xC5A2 || pid == 0xC5A4 || pid == 0xC5A6;
}
[[nodiscard]] bool HasFocus(WORD pid) {
    return HasLargeSizes(pid);
}

std::vector<int> RatesForSize(WORD pid, int sizeIndex) {
    switch (sizeIndex) {
        case 5:
            return {20, 15, 10, 5};
        case 6:
            return {8, 5};
        case 7:
            return {5};
        default:
            return {Has22Fps(pid) ? 22 : 30, 20, 15, 10, 5};
    }
}

CameraModelProperty Property(LONG min, LONG max, LONG def, LONG caps, LONG defFlags) {
    CameraModelProperty p;
    p.present = true;
    p.range = {min, max, 1, def, caps};
    p.defaultFlags = defFlags;
    return p;
}

}  // namespace

CameraModelProperties CameraModelPropertiesOf(WORD productId) {
    constexpr LONG kManual = kPropertyFlagsManual;
    constexpr LONG kAutoManual = kPropertyFlagsAuto | kPropertyFlagsManual;
    CameraModelProperties m;
    m.procAmp[kProcAmpBrightness] = Property(-64, 64, 0, kManual, kManual);
    m.procAmp[kProcAmpContrast] = Property(0, 64, 32, kManual, kManual);
    m.procAmp[kProcAmpHue] = Property(-40, 40, 0, kManual, kManual);
    m.procAmp[kProcAmpSaturation] = Property(0, 128, 64, kManual, kManual);
    m.procAmp[kProcAmpSharpness] = Property(0, 6, 3, kManual, kManual);
    m.procAmp[kProcAmpGamma] = Property(72, 500, 100, kManual, kManual);
    m.procAmp[kProcAmpWhiteBalance] = Property(2800, 6500, 4600, kAutoManual, kPropertyFlagsAuto);
    m.procAmp[kProcAmpBacklightCompensation] = Property(0, 2, 0, kManual, kManual);
    m.procAmp[kProcAmpGain] = Property(0, 100, 0, kManual, kManual);
    m.procAmp[kProcAmpPowerlineFrequency] = Property(0, 2, 2, kManual, kManual);
    m.camCtl[kCamCtlExposure] = Property(-13, -1, -6, kAutoManual, kPropertyFlagsAuto);
    if (HasFocus(productId))
        m.camCtl[kCamCtlFocus] = Property(0, 40, 0, kAutoManual, kPropertyFlagsAuto);
    m.camCtl[kCamCtlAutoExposurePriority] = Property(0, 1, 0, kManual, kManual);
    return m;
}

std::vector<VideoFormat> CameraModelFormats(WORD productId) {
    std::vector<VideoFormat> formats;
    const int sizeCount = HasLargeSizes(productId) ? 8 : 5;
    for (int s = 0; s < sizeCount; ++s) {
        for (PixelFormat pf : {PixelFormat::Yuy2, PixelFormat::Rgb24}) {
            for (int fps : RatesForSize(productId, s)) {
                formats.push_back({kSizes[s].width, kSizes[s].height, 10000000 / fps, pf});
            }
        }
    }
    // The default format first: YUY2 at 640x480 and the model's top rate.
    auto def = std::find_if(formats.begin(), formats.end(), [](const VideoFormat& f) {
        return f.width == 640 && f.pixelFormat == PixelFormat::Yuy2;
    });
    if (def != formats.end())
        std::rotate(formats.begin(), def, def + 1);
    return formats;
}

}  // namespace velmo::devices
