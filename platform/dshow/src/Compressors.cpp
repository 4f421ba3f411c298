// Compressor tables, probed once against the installed element factories.
#include "Compressors.h"

#include "BaseFilter.h"

#include <mutex>

namespace velmo::dshow {

namespace {

constexpr CLSID CompressorClsid(DWORD n) {
    return CLSID{0x5f3e1000u + n, 0x7a61, 0x4d33, {0x9b, 0x1e, 0x43, 0x4f, 0x44, 0x45, 0x43, 0x53}};
}

std::vector<CompressorInfo> VideoTable() {
    // Settings chosen for live capture: real-time speed over the last bit of
    // quality. Each encoder is fed the sampling its players expect: left to
    // itself, x264 keeps the camera's 4:2:2 (or 4:4:4 from RGB) and writes a
    // High 4:2:2 or 4:4:4 stream that browsers and hardware decoders refuse;
    // JPEG from RGB comes out in RGB, which most MJPEG decoders cannot show.
    // Motion JPEG and Huffyuv keep the 4:2:2 of a YUY2 camera, the form
    // their AVI streams have always had.
    return {
        {"MJPEG Compressor",
         "jpegenc",
         MakeFourCC('M', 'J', 'P', 'G'),
         true,
         CompressorClsid(1),
         {{"quality", "85"}},
         "video/x-raw,format=YUY2",
         nullptr},
        {"MPEG-4 Video Codec",
         "avenc_mpeg4",
         MakeFourCC('F', 'M', 'P', '4'),
         true,
         CompressorClsid(2),
         {{"bitrate", "4000000"}},
         "video/x-raw,format=I420",
         nullptr},
        {"H.264 Video Codec",
         "x264enc",
         MakeFourCC('H', '2', '6', '4'),
         true,
         CompressorClsid(3),
         // x264's profile is a ceiling: at its fastest it writes Constrained
         // Baseline; CABAC and the 8x8 transform make the stream High.
         {{"tune", "zerolatency"},
          {"speed-preset", "ultrafast"},
          {"bitrate", "4000"},
          {"cabac", "true"},
          {"dct8x8", "true"}},
         "video/x-raw,format=I420",
         "video/x-h264,profile=high"},
        {"Windows Media Video 8",
         "avenc_wmv2",
         MakeFourCC('W', 'M', 'V', '2'),
         true,
         CompressorClsid(4),
         {{"bitrate", "2000000"}},
         "video/x-raw,format=I420",
         nullptr},
        {"Windows Media Video 7",
         "avenc_wmv1",
         MakeFourCC('W', 'M', 'V', '1'),
         true,
         CompressorClsid(5),
         {{"bitrate", "2000000"}},
         "video/x-raw,format=I420",
         nullptr},
        {"Huffyuv Lossless Codec",
         "avenc_huffyuv",
         MakeFourCC('H', 'F', 'Y', 'U'),
         true,
         CompressorClsid(6),
         {},
         "video/x-raw,format=Y42B",
         nullptr},
    };
}

std::vector<CompressorInfo> AudioTable() {
    return {
        {"MPEG Layer-3",
         "lamemp3enc",
         0x0055,
         false,
         CompressorClsid(101),
         {{"target", "bitrate"}, {"bitrate", "128"}, {"cbr", "true"}},
         nullptr,
         nullptr},
        {"CCITT A-Law", "alawenc", 0x0006, false, CompressorClsid(102), {}, nullptr, nullptr},
        {"CCITT u-Law", "mulawenc", 0x0007, false, CompressorClsid(103), {}, nullptr, nullptr},
        {"Windows Media Audio V2",
         "avenc_wmav2",
         0x0161,
         false,
         CompressorClsid(104),
         {{"bitrate", "128000"}},
         nullptr,
         nullptr},
    };
}

}  // namespace

const std::vector<CompressorInfo>& AvailableCompressors(bool video) {
    static std::once_flag once;
    static std::vector<CompressorInfo> tables[2];
    std::call_once(once, [] {
        for (int kind = 0; kind < 2; ++kind)
            for (auto& c : kind ? VideoTable() : AudioTable())
                if (HaveFactory(c.factory))
                    tables[kind].push_back(c);
    });
    return tables[video ? 1 : 0];
}

}  // namespace velmo::dshow
