// The uncompressed YUY2 capture format record.
#include "capture/Yuy2Format.h"

#include <cstring>

namespace velmo::capture {

// Describes uncompressed 16-bit YUY2 frames in a VIDEOINFOHEADER, clearing it first so that
// members not set here are zero; a null pointer is ignored.
void FillYuy2Format(VIDEOINFOHEADER* format, int width, int height, int fps) {
    if (!format)
        return;
    std::memset(static_cast<void*>(format), 0, sizeof *format);
    const DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height);
    // At 640 x 480 and 30 fps this gives 147456000 bits a second and 333333 units of 100 ns;
    // otherwise both stay zero.
    if (fps > 0) {
        format->dwBitRate = w * h * 2u * static_cast<DWORD>(fps) * 8u;
        format->AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000LL / fps);
    }
    format->bmiHeader.biSize = 40;
    format->bmiHeader.biWidth = width;
    format->bmiHeader.biHeight = height;
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 16;
    format->bmiHeader.biCompression = FOURCC_YUY2;
    format->bmiHeader.biSizeImage = w * h * 2u;
}

}  // namespace velmo::capture
