// The in-place transform filter: a filter with one video input and one output
// ("XForm In", "XForm Out") that hands every sample, on the streaming thread,
// to a hosted C++ object which may change the pixels in the buffer before the
// same buffer goes downstream. The host sees the media type as a DirectShow
// type with a FORMAT_VideoInfo block, and RGB24 frames with bottom-up rows.
#pragma once

#include <dshow/DShow.h>

#include <memory>

struct _GstCaps;
struct _GstElement;

namespace velmo::dshow {

// One sample as the hosted object sees it; valid only during Transform.
class IMediaSample {
  public:
    virtual ~IMediaSample() = default;
    // The frame bytes; E_POINTER for a null out.
    [[nodiscard]] virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // Allocated size of the buffer in bytes.
    [[nodiscard]] virtual LONG GetSize() = 0;
    // Bytes of frame data in the buffer.
    [[nodiscard]] virtual LONG GetActualDataLength() = 0;
    // E_INVALIDARG when length exceeds GetSize.
    [[nodiscard]] virtual HRESULT SetActualDataLength(LONG length) = 0;
    // Stream time of the sample in 100 ns units since the graph ran.
    // VFW_E_SAMPLE_TIME_NOT_SET when the sample has no time.
    [[nodiscard]] virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Media time: the frame number and the next one. VFW_E_MEDIA_TIME_NOT_SET.
    [[nodiscard]] virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
    // S_OK when this is the first sample after a break in the stream.
    [[nodiscard]] virtual HRESULT IsDiscontinuity() = 0;
};

constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHr(0x80040249);

// The object the filter hosts.
class InPlaceTransform {
  public:
    virtual ~InPlaceTransform() = default;
    // Called at connection and whenever the stream's format changes, with the
    // type (major MEDIATYPE_Video, FORMAT_VideoInfo block). A failure refuses
    // the connection (VFW_E_TYPE_NOT_ACCEPTED) or stops the stream with a
    // negotiation error.
    [[nodiscard]] virtual HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) = 0;
    // Called once per sample on the streaming thread. A failure drops the
    // sample; S_OK passes it on.
    [[nodiscard]] virtual HRESULT Transform(IMediaSample* sample) = 0;
};

// Creates the filter around host (shared with the caller, who may keep
// talking to it while it runs), reporting clsid from GetClassID.
// E_POINTER for a null host or out.
[[nodiscard]] HRESULT CreateTransInPlaceFilter(std::shared_ptr<InPlaceTransform> host,
                                               REFCLSID clsid, IBaseFilter** out);

// The transform as a bare GStreamer element (floating reference) for use in
// any pipeline; null for a null host.
::_GstElement* CreateInPlaceTransformElement(std::shared_ptr<InPlaceTransform> host);

// Media type of raw-video caps as DirectShow describes it (YUY2, RGB24 and
// other FOURCC formats, FORMAT_VideoInfo block). False for other caps.
[[nodiscard]] bool MediaTypeFromCaps(const ::_GstCaps* caps, AM_MEDIA_TYPE* mt);

}  // namespace velmo::dshow
