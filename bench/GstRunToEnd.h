// Benchmarks that read a recording back run a pipeline to its end: this plays
// it until end of stream or an error (bounded, so a broken file cannot hang
// the run), then stops and releases it.
#pragma once

#include <gst/gst.h>

namespace velmo::bench {

inline void RunToEndAndRelease(GstElement* pipeline) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

}  // namespace velmo::bench
