// Windows-shaped value types shared by every layer of the suite: result codes,
// GUIDs, the bitmap and video format records in their exact little-endian
// layouts, media types and reference times. Only plain data lives here; the
// layers that give these values meaning define their own interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace velmo {

using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONGLONG = std::int64_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using REFERENCE_TIME = std::int64_t;  // 100 ns units

// The sign bit alone decides, so S_FALSE (1) and VFW_S_NOPREVIEWPIN (0x0004027E) count as success
// too; comparing with S_OK is a stricter test than this one.
[[nodiscard]] constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
[[nodiscard]] constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Takes the code unsigned because a literal such as 0x80004005 is too large for a positive
// HRESULT; the cast keeps its bits and gives -2147467259, which FAILED recognises by its sign.
[[nodiscard]] constexpr HRESULT MakeHr(std::uint32_t v) {
    return static_cast<HRESULT>(v);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002);
constexpr HRESULT E_POINTER = MakeHr(0x80004003);
constexpr HRESULT E_ABORT = MakeHr(0x80004004);
constexpr HRESULT E_FAIL = MakeHr(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHr(0x800401F0);

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHr(0x80040200);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHr(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHr(0x8004020A);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHr(0x80040216);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHr(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHr(0x80040218);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHr(0x80040204);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHr(0x8004022A);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHr(0x80040227);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHr(0x80040224);
constexpr HRESULT VFW_E_TIMEOUT = MakeHr(0x8004022E);
constexpr HRESULT VFW_E_DEVICE_IN_USE = MakeHr(0x80040287);
constexpr HRESULT VFW_E_NO_CAPTURE_HARDWARE = MakeHr(0x80040273);
constexpr HRESULT VFW_S_NOPREVIEWPIN = MakeHr(0x0004027E);

// Keeps the low 16 bits of the code under the prefix 0x8007, so 5 becomes 0x80070005, while 0
// stays a success. A value that is already an HRESULT must not be passed in: 0x80040216 would come
// out as 0x80070216.
[[nodiscard]] constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? S_OK : MakeHr((code & 0xFFFFu) | 0x80070000u);
}

// Compared as raw memory, which needs a layout without padding: 4 + 2 + 2 + 8 bytes fill the 16
// that the assertion below checks. A new or reordered field would have to keep that true.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    [[nodiscard]] friend bool operator==(const GUID& a, const GUID& b) {
        return std::memcmp(&a, &b, sizeof(GUID)) == 0;
    }
    [[nodiscard]] friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
    // A consistent order for sorted containers, but not the order of the text form. Data1 is
    // stored low byte first on a little-endian machine, so 0x00000100 sorts before 0x00000001.
    [[nodiscard]] friend bool operator<(const GUID& a, const GUID& b) {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};
static_assert(sizeof(GUID) == 16);
using CLSID = GUID;
using IID = GUID;

constexpr GUID GUID_NULL{};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional) into a GUID.
[[nodiscard]] inline bool GuidFromString(const std::string& text, GUID* out) {
    // Braces are dropped wherever they stand, not just at the ends; the length and dash checks
    // then apply to what is left.
    std::string s;
    for (char c : text)
        if (c != '{' && c != '}')
            s += c;
    // 32 digits and 4 dashes make 36 characters. Every fixed offset used below lies inside that
    // length, so the digit reader needs no bounds check of its own.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    // Reads a run of digits from pos, four bits each and highest first: "1F" gives 1, then 0x1F. A
    // dash in a digit's place is refused here like any other character that is not hexadecimal.
    auto hex = [&](std::size_t pos, int digits, std::uint64_t* v) {
        *v = 0;
        for (int i = 0; i < digits; ++i) {
            char c = s[pos + i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0)
                return false;
            *v = (*v << 4) | static_cast<std::uint64_t>(d);
        }
        return true;
    };
    std::uint64_t v = 0;
    // Filled apart from *out, so text that fails halfway leaves the caller's GUID as it was.
    GUID g;
    if (!hex(0, 8, &v))
        return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!hex(9, 4, &v))
        return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!hex(14, 4, &v))
        return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Offsets of the digit pairs of Data4, taken byte by byte in text order. The step from 21 to
    // 24 skips the dash at 23.
    const std::size_t pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!hex(pos[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    *out = g;
    return true;
}

// Upper-case text without braces, as CLSIDs are written in class strings.
inline std::string GuidToString(const GUID& g) {
    // Holds the 36 characters and the terminating zero.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'Y', 'U', 'Y', '2' gives 0x32595559. Each character passes through BYTE first, since a
// negative char would otherwise extend its sign over the higher bytes.
[[nodiscard]] constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD BI_RGB = 0;
constexpr DWORD FOURCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD FOURCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');
constexpr DWORD kNoFormatMarker = 0xFFFFFFFFu;  // biCompression of a record holding no format

#pragma pack(push, 1)
struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

// The 88-byte video format record ("Pin_Data", CaptureFormat, FORMAT_VideoInfo).
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    // Duration of one frame in 100 ns units, so 30 frames per second is 333333. Packed, it sits at
    // offset 40 and the bitmap header at 48.
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};

// The packing matters here: the fields add up to 18 bytes, which natural alignment would round up
// to 20.
struct WAVEFORMATEX {
    WORD wFormatTag = 1;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(sizeof(WAVEFORMATEX) == 18);

// Well-known media type identifiers.
inline constexpr GUID MEDIATYPE_Video{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Audio{
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Stream{
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Data1 is the same number as FOURCC_YUY2, as it is FOURCC_MJPG in the next subtype.
inline constexpr GUID MEDIASUBTYPE_YUY2{
    0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_MJPG{
    0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_PCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_Avi{
    0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_Asf{
    0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
inline constexpr GUID FORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// A media type with its format block owned by value.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples = 1;
    BOOL bTemporalCompression = 0;
    ULONG lSampleSize = 0;
    GUID formattype;
    std::vector<BYTE> format;  // cbFormat == format.size(), pbFormat == format.data()

    ULONG cbFormat() const { return static_cast<ULONG>(format.size()); }
    // Null for an empty block, whatever the vector's own data() would return. A pointer handed out
    // here goes stale once format is resized or reassigned.
    const BYTE* pbFormat() const { return format.empty() ? nullptr : format.data(); }
    BYTE* pbFormat() { return format.empty() ? nullptr : format.data(); }

    // The video header when the format block is FORMAT_VideoInfo and large
    // enough to hold one; null otherwise.
    const VIDEOINFOHEADER* VideoInfo() const {
        // Both tests are needed: the size alone does not tell one format from another, and the
        // identifier does not prove that 88 bytes are present. Extra bytes after the header are
        // accepted. The packed header has an alignment of 1, so the byte buffer may start at any
        // address; the result points into format and lives no longer than its contents.
        return formattype == FORMAT_VideoInfo && format.size() >= sizeof(VIDEOINFOHEADER)
                   ? reinterpret_cast<const VIDEOINFOHEADER*>(format.data())
                   : nullptr;
    }
};

}  // namespace velmo
