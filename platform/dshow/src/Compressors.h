// The compressor tables: GStreamer encoders whose output an AVI file holds,
// under the stable friendly names the compressor category lists.
#pragma once

#include <dshow/DShow.h>

#include <string>
#include <utility>
#include <vector>

namespace velmo::dshow {

struct CompressorInfo {
    const char* friendlyName;
    const char* factory;
    DWORD fourcc;  // video FOURCC, or the audio format tag
    bool video;
    CLSID clsid;
    std::vector<std::pair<const char*, const char*>> properties;
    // Caps the encoder is fed and the caps it must produce (nullptr: any),
    // so that the stream is in the form players decode whatever the camera
    // sends.
    const char* inputCaps;
    const char* outputCaps;
};

// The compressors of one kind whose encoder is installed, in table order.
const std::vector<CompressorInfo>& AvailableCompressors(bool video);

}  // namespace velmo::dshow
