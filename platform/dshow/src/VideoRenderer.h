// Introspection of the video renderer for tests and benchmarks.
#pragma once

#include <dshow/DShow.h>

#include <cstdint>

namespace velmo::dshow {

// Frames the renderer has received since it was created; 0 for other filters.
std::uint64_t RendererFrameCount(IBaseFilter* filter);

}  // namespace velmo::dshow
