// Stream control of one output pin: a buffer probe on the pin's pad that
// drops samples while the stream is held and, once released, restamps them so
// that the written stream starts at time 0. Events (caps, segment, end of
// stream) always pass, so a held writer still finishes its file.
//
// A sound source may take a second or more from the graph's start to its
// first sample (a sound server's input starts with the server's next block),
// and its clock is not to be trusted before then. A control made for such a
// source (StartsWithFirstSample) therefore, when released before any sample
// came, waits for that sample and starts the stream with it, so the caller's
// own clock, started when the release returns, starts with the recording; and
// at the end (CatchUp) it lets the samples captured up to the stop through
// before the source is ended.
#pragma once

#include "BaseFilter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmo::dshow {

class StreamControl final : public IAMStreamControl {
  public:
    // pin must outlive the control (both belong to one filter).
    enum class Start { AtOnce, WithFirstSample };
    explicit StreamControl(Pin* pin, Start start = Start::AtOnce);
    ~StreamControl();

    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return pin_->AddRef(); }
    ULONG Release() override { return pin_->Release(); }
    [[nodiscard]] HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    [[nodiscard]] HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;

    // Forget times of the last run (the graph stopped).
    void Reset();
    // WithFirstSample controls of a released stream: waits, until deadline,
    // for the samples captured up to now to pass, then passes no later ones.
    // Does nothing for other controls, a held stream or a source that never
    // delivered.
    void CatchUp(std::chrono::steady_clock::time_point deadline);

    // How long a release waits for a source's first sample.
    static constexpr int kFirstSampleTimeoutMs = 5000;

  private:
    static GstPadProbeReturn OnProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    GstPadProbeReturn Probe(GstPadProbeInfo* info);
    REFERENCE_TIME Now() const;
    [[nodiscard]] bool GraphRunning() const;
    // Under mutex_: a release waiting for the first sample starts at the
    // sample of this running time.
    void OpenWithFirstSample(gint64 runningNs);

    Pin* pin_;
    const Start start_;
    gulong probe_ = 0;
    std::mutex mutex_;
    std::condition_variable sampled_;  // a sample reached the probe
    // Running-time window in ns during which samples pass; kNever marks none.
    static constexpr gint64 kNever = G_MAXINT64;
    gint64 startNs_ = 0;      // pass from here (0: from the first sample)
    gint64 stopNs_ = kNever;  // drop from here
    gint64 originNs_ = 0;     // subtracted from passing samples
    GstSegment segment_;
    // Since the last Reset: whether a sample reached the probe; whether the
    // release waits to start with the next one; when the stream's first
    // sample passed (steady clock) and its running time; the running time
    // the passed samples reach; the end CatchUp set.
    bool seen_ = false;
    bool awaitingFirst_ = false;
    bool firstTimed_ = false;
    std::chrono::steady_clock::time_point firstPassed_{};
    bool passedAny_ = false;
    bool catchingUp_ = false;
    gint64 passedEndNs_ = 0;
    gint64 caughtUpNs_ = kNever;
};

}  // namespace velmo::dshow
