// Source filters: cameras (test pattern, devices-layer cameras fed through
// appsrc, V4L2 nodes through v4l2src) and microphones (tone, devices-layer
// microphone, sound-server inputs). All are capture sources with one
// "Capture" output pin with stream control; cameras offer IAMStreamConfig on
// it and the property interfaces on the filter, microphones
// IAMBufferNegotiation.
#pragma once

#include "BaseFilter.h"
#include "StreamControl.h"

#include <memory>

namespace velmo::dshow {

struct VideoCap {
    AM_MEDIA_TYPE mediaType;
    VIDEO_STREAM_CONFIG_CAPS caps;
};

// What every live capture source shares: one "Capture" output pin with
// stream control, the format it delivers now and the source element that
// starts its chain. Subclasses choose the elements and their properties.
class CaptureSource : public BaseFilter {
  public:
    CaptureSource(const char* kind, AM_MEDIA_TYPE format);
    ~CaptureSource() override;

    [[nodiscard]] HRESULT QueryPinExtra(Pin* pin, REFIID iid, void** out) override;
    AM_MEDIA_TYPE OutputType(Pin*) override { return format_; }
    [[nodiscard]] bool IsLive() const override { return true; }
    void Stopped() override;
    // End of stream from the source element.
    void SendEndOfStream() override;
    void CatchUp(std::chrono::steady_clock::time_point deadline) override;
    // Whether the chain could be built.
    [[nodiscard]] bool Ok() const { return src_ != nullptr; }

  protected:
    // Adds src and the elements after it to the bin, linked in order, and
    // gives the Capture pin the last one's source pad; false (and nothing
    // added) when an element is missing.
    [[nodiscard]] bool BuildChain(std::initializer_list<GstElement*> chain);
    // Sets the caps of the current format on each element.
    void ApplyFormatCaps(std::initializer_list<GstElement*> elements) const;
    // The pin's interfaces beyond stream control.
    [[nodiscard]] virtual HRESULT QueryCaptureExtra(REFIID iid, void** out) = 0;

    AM_MEDIA_TYPE format_;
    Pin* pin_ = nullptr;
    GstElement* src_ = nullptr;  // the bin owns it
    // How the pin's stream control starts a released stream (set before
    // BuildChain).
    StreamControl::Start controlStart_ = StreamControl::Start::AtOnce;

  private:
    std::unique_ptr<StreamControl> control_;
};

class CameraFilter : public CaptureSource {
  public:
    explicit CameraFilter(const char* kind, AM_MEDIA_TYPE format = {});
    ~CameraFilter() override;

    // IAMStreamConfig, through the pin.
    virtual std::vector<VideoCap> Capabilities() = 0;
    // S_OK or the refusal code for an exact format.
    [[nodiscard]] virtual HRESULT CheckFormat(const AM_MEDIA_TYPE& mt) = 0;
    [[nodiscard]] HRESULT SetFormat(const AM_MEDIA_TYPE& mt);
    const AM_MEDIA_TYPE& Format() const { return format_; }

  protected:
    [[nodiscard]] HRESULT QueryCaptureExtra(REFIID iid, void** out) override;
    // Called after the format changed (update caps of the source elements).
    virtual void FormatChanged() {}

  private:
    class Config;
    std::unique_ptr<Config> config_;
};

class MicrophoneFilter : public CaptureSource {
  public:
    MicrophoneFilter(const char* kind, AM_MEDIA_TYPE format);
    ~MicrophoneFilter() override;

    // The suggested buffering: count buffers of bytes each (0: default size).
    virtual void ApplyBuffering(LONG count, LONG bytes) = 0;
    ALLOCATOR_PROPERTIES Suggested() const { return suggested_; }
    [[nodiscard]] HRESULT Suggest(const ALLOCATOR_PROPERTIES& p);

  protected:
    [[nodiscard]] HRESULT QueryCaptureExtra(REFIID iid, void** out) override;
    // Buffer (total) and per-buffer latency in microseconds for a suggestion.
    void BufferTimes(LONG count, LONG bytes, gint64* bufferUs, gint64* latencyUs) const;

  private:
    ALLOCATOR_PROPERTIES suggested_;
    class Negotiation;
    std::unique_ptr<Negotiation> negotiation_;
};

// A GStreamer device (sound-server microphone) as a microphone filter.
ComPtr<BaseFilter> CreateGstMicrophone(GstDevice* device);

}  // namespace velmo::dshow
