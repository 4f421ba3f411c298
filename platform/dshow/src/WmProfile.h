// Windows Media profiles: the parsed form of a .prx profile (UTF-16 XML with
// <profile>, <streamconfig>, <wmmediatype>, <videoinfoheader> /
// <waveformatex>) and the profile manager that loads it.
#pragma once

#include <dshow/DShow.h>

#include <string>
#include <vector>

namespace velmo::dshow {

struct WmStreamData {
    GUID majorType;
    WORD number = 0;
    std::wstring name;
    DWORD bitrate = 0;       // bits per second
    DWORD bufferWindow = 0;  // ms
    AM_MEDIA_TYPE mediaType;
    // Decoded from the media type for the encoders.
    int width = 0, height = 0;
    REFERENCE_TIME frameInterval = 0;
    int sampleRate = 0, channels = 0, bitsPerSample = 0;
};

struct WmProfileData {
    std::wstring name;
    std::wstring description;
    std::vector<WmStreamData> streams;
};

// Parses profile XML. Returns S_OK, or NS_E_INVALID_DATA with *error telling
// what is wrong (for logs and tests).
[[nodiscard]] HRESULT ParseWmProfile(const std::wstring& xml, WmProfileData* out,
                                     std::string* error);

// The profile data behind an IWMProfile of this layer; null for others.
const WmProfileData* ProfileData(IWMProfile* profile);

}  // namespace velmo::dshow
