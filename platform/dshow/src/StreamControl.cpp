// Held and released streams through a pad probe.
#include "StreamControl.h"

#include "FilterGraph.h"
#include "ThreadHandOver.h"

namespace velmo::dshow {

StreamControl::StreamControl(Pin* pin, Start start) : pin_(pin), start_(start) {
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

bool StreamControl::GraphRunning() const {
    FilterGraph* g = pin_->Filter()->Graph();
    OAFilterState state = State_Stopped;
    return g && SUCCEEDED(g->GetState(0, &state)) && state == State_Running;
}

HRESULT StreamControl::StartAt(const REFERENCE_TIME* start, DWORD) {
    const bool running = GraphRunning();
    std::unique_lock lock(mutex_);
    // Each release times its stream anew.
    awaitingFirst_ = firstTimed_ = false;
    if (!start && start_ == Start::WithFirstSample && running && !seen_) {
        // Nothing captured yet: the first sample opens the stream, and the
        // release returns when it came, so that whoever times the recording
        // from here times what is written.
        awaitingFirst_ = true;
        startNs_ = 0;
        originNs_ = 0;
        sampled_.wait_for(lock, std::chrono::milliseconds(kFirstSampleTimeoutMs),
                          [&] { return !awaitingFirst_; });
        return S_OK;
    }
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
    seen_ = awaitingFirst_ = firstTimed_ = passedAny_ = false;
    passedEndNs_ = 0;
    caughtUpNs_ = kNever;
}

void StreamControl::CatchUp(std::chrono::steady_clock::time_point deadline) {
    if (start_ != Start::WithFirstSample)
        return;
    const gint64 clockNs = Now() * 100;
    std::unique_lock lock(mutex_);
    if (startNs_ == kNever || awaitingFirst_ || !passedAny_)
        return;
    // A stream opened by its first sample is as long as the time since that
    // sample passed: the source's clock may still have been settling then.
    gint64 target = clockNs;
    if (firstTimed_)
        target = startNs_ + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - firstPassed_)
                                .count();
    target = std::min(target, stopNs_);
    catchingUp_ = true;
    sampled_.wait_until(lock, deadline, [&] { return passedEndNs_ >= target; });
    catchingUp_ = false;
    caughtUpNs_ = target;
}

void StreamControl::OpenWithFirstSample(gint64 runningNs) {
    if (!awaitingFirst_)
        return;
    startNs_ = originNs_ = runningNs;
    // A stop set before this start is a stale one, as for a release at once.
    if (stopNs_ != kNever && stopNs_ <= startNs_)
        stopNs_ = kNever;
    awaitingFirst_ = false;
    firstTimed_ = true;
    firstPassed_ = std::chrono::steady_clock::now();
    sampled_.notify_all();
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
    if (!seen_) {
        seen_ = true;
        sampled_.notify_all();
    }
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
    if (!GST_CLOCK_TIME_IS_VALID(pts)) {
        if (startNs_ > 0)
            return GST_PAD_PROBE_DROP;
        OpenWithFirstSample(0);
        return GST_PAD_PROBE_OK;
    }
    guint64 rt = gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, pts);
    if (!GST_CLOCK_TIME_IS_VALID(rt))
        return GST_PAD_PROBE_DROP;
    gint64 runningNs = static_cast<gint64>(rt);
    OpenWithFirstSample(runningNs);
    if (runningNs < startNs_ || runningNs >= std::min(stopNs_, caughtUpNs_))
        return GST_PAD_PROBE_DROP;
    passedAny_ = true;
    const gint64 endNs =
        runningNs + (GST_BUFFER_DURATION_IS_VALID(buf)
                         ? static_cast<gint64>(GST_BUFFER_DURATION(buf))
                         : 0);
    if (endNs > passedEndNs_) {
        passedEndNs_ = endNs;
        if (catchingUp_)
            sampled_.notify_all();
    }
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
