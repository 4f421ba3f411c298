// Stream control of one output pin: a buffer probe on the pin's pad that
// drops samples while the stream is held and, once released, restamps them so
// that the written stream starts at time 0. Events (caps, segment, end of
// stream) always pass, so a held writer still finishes its file.
#pragma once

#include "BaseFilter.h"

#include <atomic>
#include <mutex>

namespace velmo::dshow {

class StreamControl final : public IAMStreamControl {
  public:
    // pin must outlive the control (both belong to one filter).
    explicit StreamControl(Pin* pin);
    ~StreamControl();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return pin_->AddRef(); }
    ULONG Release() override { return pin_->Release(); }
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;

    // Forget times of the last run (the graph stopped).
    void Reset();

  private:
    static GstPadProbeReturn OnProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    GstPadProbeReturn Probe(GstPadProbeInfo* info);
    REFERENCE_TIME Now() const;

    Pin* pin_;
    gulong probe_ = 0;
    std::mutex mutex_;
    // Running-time window in ns during which samples pass; kNever marks none.
    static constexpr gint64 kNever = G_MAXINT64;
    gint64 startNs_ = 0;      // pass from here (0: from the first sample)
    gint64 stopNs_ = kNever;  // drop from here
    gint64 originNs_ = 0;     // subtracted from passing samples
    GstSegment segment_;
};

}  // namespace velmo::dshow
