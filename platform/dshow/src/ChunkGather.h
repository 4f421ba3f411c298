// The element in front of the file writer's sink that hands an AVI
// multiplexer's output to the file one chunk at a time: the 8-byte chunk
// header, the chunk's data and any small writes in between go out as one
// buffer list, which the sink writes with one system call. A killed program
// loses at most the chunk being gathered; the file never holds half a
// header. Streams that are not AVI (a WAV file, anything else) pass
// through unchanged.
#pragma once

#include <gst/gst.h>

namespace velmo::dshow {

// A new (floating) gathering element.
GstElement* MakeChunkGather();

}  // namespace velmo::dshow
