// Held and released streams through a pad probe.
#include "StreamControl.h"

#include "FilterGraph.h"
#include "ThreadHandOver.h"

namespace velmo::dshow {

StreamControl::StreamControl(Pin* pin) : pin_(pin) {
    gst_segment_init(&segment_, GST_FORMAT_TIME);
    probe_ = gst_pad_add_probe(
        pin_->Pad(),
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                     GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &StreamControl::OnProbe, this, nullptr);
}

StreamControl::~StreamControl() {
    gst_pad_remove_probe(pin_->Pad(), probe_);
}

HRESULT StreamControl::QueryInterface(REFIID iid, void** out) {
    return QueryInterfaceOf<IAMStreamControl>(this, iid, out);
}

REFERENCE_TIME StreamControl::Now() const {
    FilterGraph* g = pin_->Filter()->Graph();
    return g ? g->StreamTimeNow() : 0;
}

HRESULT StreamControl::StartAt(const REFERENCE_TIME* start, DWORD) {
    std::lock_guard lock(mutex_);
    if (!start) {
        // At once: the stream's time 0 is now, so the file holds only what
        // follows the release.
        startNs_ = Now() * 100;
        originNs_ = startNs_;
        if (stopNs_ != kNever && stopNs_ <= startNs_)
            stopNs_ = kNever;
    } else if (*start == MAXLONGLONG) {
        startNs_ = kNever;
    } else {
        startNs_ = *start * 100;
        originNs_ = startNs_;
    }
    return S_OK;
}

HRESULT StreamControl::StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) {
    std::lock_guard lock(mutex_);
    if (!stop)
        stopNs_ = Now() * 100;
    else if (*stop == MAXLONGLONG)
        stopNs_ = kNever;
    else
        stopNs_ = *stop * 100;
    return S_OK;
}

void StreamControl::Reset() {
    std::lock_guard lock(mutex_);
    gst_segment_init(&segment_, GST_FORMAT_TIME);
}

GstPadProbeReturn StreamControl::OnProbe(GstPad*, GstPadProbeInfo* info, gpointer self) {
    return static_cast<StreamControl*>(self)->Probe(info);
}

GstPadProbeReturn StreamControl::Probe(GstPadProbeInfo* info) {
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(ev) == GST_EVENT_SEGMENT) {
            const GstSegment* seg = nullptr;
            gst_event_parse_segment(ev, &seg);
            std::lock_guard lock(mutex_);
            if (seg->format == GST_FORMAT_TIME)
                gst_segment_copy_into(seg, &segment_);
        }
        return GST_PAD_PROBE_OK;
    }
    std::lock_guard lock(mutex_);
    if (startNs_ == kNever)
        return GST_PAD_PROBE_DROP;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        // Lists come only from elements we do not place behind a stream
        // control; pass them whole when the window is open.
        return stopNs_ == kNever ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    }
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    TakeOverBuffer(buf);
    GstClockTime pts = GST_BUFFER_PTS(buf);
    if (!GST_CLOCK_TIME_IS_VALID(pts))
        return startNs_ <= 0 ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    guint64 rt = gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, pts);
    if (!GST_CLOCK_TIME_IS_VALID(rt))
        return GST_PAD_PROBE_DROP;
    gint64 runningNs = static_cast<gint64>(rt);
    if (runningNs < startNs_ || runningNs >= stopNs_)
        return GST_PAD_PROBE_DROP;
    if (originNs_ <= 0)
        return GST_PAD_PROBE_OK;
    // Restamp: the muxer sees the stream begin at 0 when it was released.
    guint64 newPts = gst_segment_position_from_running_time(
        &segment_, GST_FORMAT_TIME, static_cast<guint64>(runningNs - originNs_));
    if (!GST_CLOCK_TIME_IS_VALID(newPts))
        return GST_PAD_PROBE_DROP;
    GstClockTime delta = pts - newPts;
    buf = gst_buffer_make_writable(buf);
    GST_BUFFER_PTS(buf) = newPts;
    if (GST_BUFFER_DTS_IS_VALID(buf))
        GST_BUFFER_DTS(buf) = GST_BUFFER_DTS(buf) >= delta ? GST_BUFFER_DTS(buf) - delta : 0;
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    return GST_PAD_PROBE_OK;
}

}  // namespace velmo::dshow
