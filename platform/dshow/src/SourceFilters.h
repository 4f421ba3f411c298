// Source filters: cameras (test pattern, devices-layer cameras fed through
// appsrc, V4L2 nodes through v4l2src) and microphones (tone, devices-layer
// microphone, sound-server inputs). Each has one "Capture" output pin with
// stream control; cameras offer IAMStreamConfig on it and the property
// interfaces on the filter, microphones IAMBufferNegotiation.
#pragma once

#include "BaseFilter.h"
#include "StreamControl.h"

#include <memory>

namespace velmo::dshow {

struct VideoCap {
    AM_MEDIA_TYPE mediaType;
    VIDEO_STREAM_CONFIG_CAPS caps;
};

class CameraFilter : public BaseFilter {
  public:
    CameraFilter(const char* kind);
    ~CameraFilter() override;

    HRESULT QueryPinExtra(Pin* pin, REFIID iid, void** out) override;
    AM_MEDIA_TYPE OutputType(Pin*) override { return format_; }
    bool IsLive() const override { return true; }
    void Stopped() override;

    // IAMStreamConfig, through the pin.
    virtual std::vector<VideoCap> Capabilities() = 0;
    // S_OK or the refusal code for an exact format.
    virtual HRESULT CheckFormat(const AM_MEDIA_TYPE& mt) = 0;
    HRESULT SetFormat(const AM_MEDIA_TYPE& mt);
    const AM_MEDIA_TYPE& Format() const { return format_; }

  protected:
    // Called after the format changed (update caps of the source elements).
    virtual void FormatChanged() {}
    void Init(GstPad* target);

    AM_MEDIA_TYPE format_;
    Pin* pin_ = nullptr;
    std::unique_ptr<StreamControl> control_;
    class Config;
    std::unique_ptr<Config> config_;
};

class MicrophoneFilter : public BaseFilter {
  public:
    MicrophoneFilter(const char* kind, AM_MEDIA_TYPE format);
    ~MicrophoneFilter() override;

    HRESULT QueryPinExtra(Pin* pin, REFIID iid, void** out) override;
    AM_MEDIA_TYPE OutputType(Pin*) override { return format_; }
    bool IsLive() const override { return true; }
    void Stopped() override;

    // The suggested buffering: count buffers of bytes each (0: default size).
    virtual void ApplyBuffering(LONG count, LONG bytes) = 0;
    ALLOCATOR_PROPERTIES Suggested() const { return suggested_; }
    HRESULT Suggest(const ALLOCATOR_PROPERTIES& p);

  protected:
    void Init(GstPad* target);
    // Buffer (total) and per-buffer latency in microseconds for a suggestion.
    void BufferTimes(LONG count, LONG bytes, gint64* bufferUs, gint64* latencyUs) const;

    AM_MEDIA_TYPE format_;
    Pin* pin_ = nullptr;
    std::unique_ptr<StreamControl> control_;
    ALLOCATOR_PROPERTIES suggested_;
    class Negotiation;
    std::unique_ptr<Negotiation> negotiation_;
};

// A GStreamer device (sound-server microphone) as a microphone filter.
ComPtr<BaseFilter> CreateGstMicrophone(GstDevice* device);

}  // namespace velmo::dshow
