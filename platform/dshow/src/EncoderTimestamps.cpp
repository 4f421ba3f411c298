// Encoder timestamps mapped back to their input's running time.
#include "EncoderTimestamps.h"

#include <dshow/GstRef.h>

#include <deque>
#include <mutex>

namespace velmo::dshow {

namespace {

struct Frame {
    GstClockTime runningTime;
    GstClockTime duration;
};

struct Repair {
    std::mutex mutex;
    GstSegment in;               // the encoder's input segment
    GstSegment out;              // the segment the encoder announced
    std::deque<Frame> pending;   // input frames not yet seen at the output
    GstClockTime latestEnd = 0;  // end of the newest input frame, in running time
};

GstPadProbeReturn OnInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* r = static_cast<Repair*>(data);
    std::lock_guard lock(r->mutex);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(ev) == GST_EVENT_SEGMENT) {
            const GstSegment* seg = nullptr;
            gst_event_parse_segment(ev, &seg);
            gst_segment_copy_into(seg, &r->in);
        } else if (GST_EVENT_TYPE(ev) == GST_EVENT_FLUSH_STOP) {
            r->pending.clear();
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstClockTime pts = GST_BUFFER_PTS(buf);
    GstClockTime rt = r->in.format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(pts)
                          ? gst_segment_to_running_time(&r->in, GST_FORMAT_TIME, pts)
                          : GST_CLOCK_TIME_NONE;
    r->pending.push_back({rt, GST_BUFFER_DURATION(buf)});
    if (GST_CLOCK_TIME_IS_VALID(rt))
        r->latestEnd = rt + (GST_BUFFER_DURATION_IS_VALID(buf) ? GST_BUFFER_DURATION(buf) : 0);
    // An encoder that drops frames would let the queue grow; this is far
    // more frames than any encoder here holds back.
    while (r->pending.size() > 256)
        r->pending.pop_front();
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* r = static_cast<Repair*>(data);
    std::lock_guard lock(r->mutex);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(ev) != GST_EVENT_SEGMENT)
            return GST_PAD_PROBE_OK;
        const GstSegment* seg = nullptr;
        gst_event_parse_segment(ev, &seg);
        gst_segment_copy_into(seg, &r->out);
        // Downstream sees running time as the timestamps themselves.
        GstSegment plain;
        gst_segment_init(&plain, GST_FORMAT_TIME);
        GstEvent* replacement = gst_event_new_segment(&plain);
        gst_event_set_seqnum(replacement, gst_event_get_seqnum(ev));
        GstRef<GstEvent> replaced = AdoptGst(ev);  // the probe's data until now
        GST_PAD_PROBE_INFO_DATA(info) = replacement;
        return GST_PAD_PROBE_OK;
    }
    if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstClockTime pts = GST_BUFFER_PTS(buf);
    GstClockTime rt = GST_CLOCK_TIME_NONE;
    if (GST_CLOCK_TIME_IS_VALID(pts) && r->out.format == GST_FORMAT_TIME)
        rt = gst_segment_to_running_time(&r->out, GST_FORMAT_TIME, pts);
    // Nothing leaves an encoder before it came in: a later time is garbage
    // (avenc_mpeg4 stamps its output with a "no time" of the codec library).
    if (GST_CLOCK_TIME_IS_VALID(rt) && rt > r->latestEnd + GST_MSECOND)
        rt = GST_CLOCK_TIME_NONE;
    Frame source{GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE};
    if (GST_CLOCK_TIME_IS_VALID(rt)) {
        // Frames up to this one have left the encoder.
        while (!r->pending.empty() && (!GST_CLOCK_TIME_IS_VALID(r->pending.front().runningTime) ||
                                       r->pending.front().runningTime <= rt)) {
            source = r->pending.front();
            r->pending.pop_front();
        }
    } else if (!r->pending.empty()) {
        // No usable timestamp: the oldest frame still inside is this one.
        source = r->pending.front();
        r->pending.pop_front();
        rt = source.runningTime;
    }
    buf = gst_buffer_make_writable(buf);
    GST_BUFFER_PTS(buf) = rt;
    GST_BUFFER_DTS(buf) = rt;  // no encoder here reorders frames
    if (!GST_BUFFER_DURATION_IS_VALID(buf))
        GST_BUFFER_DURATION(buf) = source.duration;
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    return GST_PAD_PROBE_OK;
}

}  // namespace

void RepairEncoderTimestamps(GstElement* encoder) {
    GstRef<GstPad> sink = AdoptGst(gst_element_get_static_pad(encoder, "sink"));
    GstRef<GstPad> src = AdoptGst(gst_element_get_static_pad(encoder, "src"));
    if (!sink || !src)
        return;
    auto* r = new Repair;
    gst_segment_init(&r->in, GST_FORMAT_UNDEFINED);
    gst_segment_init(&r->out, GST_FORMAT_UNDEFINED);
    // The repair lives as long as the encoder: it goes with the element's data.
    g_object_set_data_full(G_OBJECT(encoder), "velmo-timestamp-repair", r,
                           [](gpointer p) { delete static_cast<Repair*>(p); });
    const auto types = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    gst_pad_add_probe(sink.Get(), types, &OnInput, r, nullptr);
    gst_pad_add_probe(src.Get(), types, &OnOutput, r, nullptr);
}

}  // namespace velmo::dshow
