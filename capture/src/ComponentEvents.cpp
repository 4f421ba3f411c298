// The capture component's graph events, motion reports, recording clock and
// media position.
#include "capture/TDirectShow.h"

#include "ComponentTrace.h"
#include "FrameFilterHost.h"

#include <framefilter/MyTransFilter.h>
#include <os/Clock.h>

namespace velmo::capture {

using namespace velmo::dshow;

// ---- events, motion, clock and position ----------------------------------------------------

HRESULT TDirectShow::DrainGraphEvents(const std::function<void(LONG, LONG_PTR)>& look) {
    if (!mediaEvent_)
        return E_POINTER;
    HRESULT hr = S_OK;
    LONG code;
    LONG_PTR p1, p2;
    // A handler seen before may have closed the graph.
    while (mediaEvent_ && mediaEvent_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (look)
            look(code, p1);
        hr = mediaEvent_->FreeEventParams(code, p1, p2);
    }
    return hr;
}

void TDirectShow::OnGraphNotify() {
    // One pass over the queue looks at every event and frees it; an event
    // queued after the pass brings its own notification.
    bool aborted = false;
    HRESULT abortCode = S_OK;
    // Only an abort is acted on; a graph without an event queue sends none.
    (void)DrainGraphEvents([&](LONG code, LONG_PTR p1) {
        if (code == EC_ERRORABORT) {
            aborted = true;
            abortCode = static_cast<HRESULT>(p1);
        }
    });
    if (!aborted)
        return;
    // A handler may close the graph; both checks use the remembered code.
    if (abortCode == kAbortDiskFull && onRecordDiskFull_)
        onRecordDiskFull_(this, nullptr);
    if (abortCode == kAbortFileLimit && onRecordFileLimit_)
        onRecordFileLimit_(this, nullptr);
}

HRESULT TDirectShow::HandleGraphEvent() {
    return DrainGraphEvents(nullptr);
}

void TDirectShow::Motion() {
    if (onMotion_)
        onMotion_(this, nullptr);
}

bool TDirectShow::MotionEnabled_get() const {
    return frameHost_ ? frameHost_->Filter().IsMotionEnabled() : false;
}

void TDirectShow::MotionEnabled_set(bool on) {
    if (frameHost_)
        frameHost_->Filter().SetMotionEnabled(on);
}

void TDirectShow::FilterTimerTimer() {
    if (!frameHost_ || !CaptureStarted())
        return;
    MyTransFilter& f = frameHost_->Filter();
    if (!f.HasStreamStarted())
        return;
    const std::uint32_t e = os::GetTickCount() - f.ConnectTick() + 500u;
    const std::uint32_t s = e / 1000u, m = s / 60u, h = m / 60u;
    f.SetElapsedTime(static_cast<int>(h % 24u), static_cast<int>(m % 60u),
                     static_cast<int>(s % 60u));
}

void TDirectShow::GetMediaPos(LONGLONG* position) {
    if (!position)
        return;
    *position = 0;
    if (mediaSeeking_ && FAILED(mediaSeeking_->GetCurrentPosition(position)))
        *position = 0;
}

bool TDirectShow::SetMediaPos(LONGLONG position) {
    if (!mediaSeeking_)
        return false;
    LONGLONG current = position;
    return mediaSeeking_->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                       AM_SEEKING_NoPositioning) == S_OK;
}

LONGLONG TDirectShow::GetMediaLength() {
    if (!mediaSeeking_)
        return 0;
    LONGLONG stop = 0;
    if (FAILED(mediaSeeking_->GetStopPosition(&stop)))
        return 0;
    return stop;
}

}  // namespace velmo::capture
