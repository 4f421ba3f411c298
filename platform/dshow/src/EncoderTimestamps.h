// Encoder output on the running-time base of its input. Some encoders move
// their output segment by 1000 hours to keep decode times positive (which
// asfmux does not follow, so its file puts the picture 1000 hours after the
// sound) or lose the timestamps altogether (avenc_mpeg4, which stalls
// avimux's interleaving with sound until the end). Behind this repair every
// encoded buffer carries the running time of the frame it came from, in a
// segment that starts at 0, so that every multiplexer lays picture and sound
// side by side as they were captured.
#pragma once

#include <gst/gst.h>

namespace velmo::dshow {

// Watches the encoder's sink and source pads for as long as the element
// lives. The encoder must keep its input order (no reordered frames), as
// every encoder of this layer is configured to.
void RepairEncoderTimestamps(GstElement* encoder);

}  // namespace velmo::dshow
