// The frame rates Kamview offers per capture size and camera model. The
// settings window's rate list, the resolution menu (through that list) and
// kamview-capture all use these, so a size and rate chosen anywhere agree.
#pragma once

#include <string>
#include <vector>

namespace velmo::capture {

// The frame rates offered for a size index of the size list (-1 for no
// size), fastest first: up to 640x480 30 (or 22 on the models that deliver
// no more, c5a2, c5a4 and c5a6, of vendor 3f1c), 20, 15, 10, 5; 800x600 20,
// 15, 10, 5; 1280x960 8, 5; 1600x1200, an index past the list and no size 5.
std::vector<int> FrameRateList(int sizeIndex, const std::string& vendorId,
                               const std::string& productId);

// Whether the model runs at most 22 frames a second up to 640x480.
[[nodiscard]] bool IsSlowRateModel(const std::string& vendorId, const std::string& productId);

}  // namespace velmo::capture
