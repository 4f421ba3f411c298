// The uncompressed YUY2 capture format that Kamview's settings window and
// resolution menu ask the camera for, and that kamview-capture asks for the
// same way: one record for a size and a whole frame rate.
#pragma once

#include <velmo/WinTypes.h>

namespace velmo::capture {

// Fills *format for width x height YUY2 at fps frames per second: both
// rectangles empty, bit rate width x height x 2 x fps x 8, no bit errors,
// frame duration 10,000,000 / fps (100 ns units, whole), a 40-byte bitmap
// header with one plane of 16 bits and image size width x height x 2,
// resolutions and colour counts 0. A rate below 1 leaves the duration and
// the bit rate 0 (a record that names no rate) instead of dividing by it.
void FillYuy2Format(VIDEOINFOHEADER* format, int width, int height, int fps);

}  // namespace velmo::capture
