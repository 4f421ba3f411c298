// The in-place transform: a GstBaseTransform of our own that hands each
// writable buffer to the hosted object, and the filter that wraps it.
// RGB24 frames are turned bottom-up for the host (rows swapped in place) and
// back afterwards, since GStreamer keeps BGR rows top-down.
#include <dshow/InPlaceTransform.h>

#include "BaseFilter.h"
#include "ThreadHandOver.h"

#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

#include <cstring>
#include <vector>

namespace velmo::dshow {
namespace {

// Adapts a hosted object that edits frames in place to GStreamer's base transform. The element's
// callbacks share one HostState: VelmoInPlaceSetCaps asks the host about the format and records
// the row geometry, and VelmoInPlaceTransformIp then maps each buffer, wraps it in a Sample on the
// stack and calls the host's Transform. The host is put into the state right after the element is
// made, which must happen before caps arrive. The filter keeps a second reference to the same
// host, so it can question it about a type while pins connect.
struct HostState {
    std::shared_ptr<InPlaceTransform> host;
    bool bottomUp = false;  // RGB24: present rows bottom-up
    int height = 0;
    std::size_t stride = 0;
    std::vector<BYTE> row;
    LONGLONG frame = 0;
};

// Swaps rows pairwise from the outside in, so a second call restores the picture. With 5 rows it
// swaps 0 with 4 and 1 with 3 and leaves row 2. A buffer too small for stride times height is left
// untouched, by both calls alike.
void FlipRows(BYTE* data, std::size_t size, HostState& s) {
    if (s.height < 2 || s.stride == 0 || s.stride * static_cast<std::size_t>(s.height) > size)
        return;
    // The scratch row lives in the state, so its memory is reused from frame to frame.
    s.row.resize(s.stride);
    for (int top = 0, bottom = s.height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = data + s.stride * top;
        BYTE* b = data + s.stride * bottom;
        std::memcpy(s.row.data(), a, s.stride);
        std::memcpy(a, b, s.stride);
        std::memcpy(b, s.row.data(), s.stride);
    }
}

// A view of one mapped buffer that owns nothing: its pointer is valid only until
// VelmoInPlaceTransformIp unmaps the buffer, so a host must not keep it after Transform returns.
class Sample final : public IMediaSample {
  public:
    Sample(BYTE* data, LONG size, REFERENCE_TIME start, REFERENCE_TIME stop, bool timed,
           LONGLONG media, bool discont)
        : data_(data),
          size_(size),
          length_(size),
          start_(start),
          stop_(stop),
          timed_(timed),
          media_(media),
          discont_(discont) {}
    [[nodiscard]] HRESULT GetPointer(BYTE** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = data_;
        return S_OK;
    }
    [[nodiscard]] LONG GetSize() override { return size_; }
    [[nodiscard]] LONG GetActualDataLength() override { return length_; }
    [[nodiscard]] HRESULT SetActualDataLength(LONG length) override {
        // The length may shrink and grow again, but never past the mapped bytes.
        if (length < 0 || length > size_)
            return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        if (!start || !stop)
            return E_POINTER;
        // An untimed sample reports this code and leaves both outputs as they were.
        if (!timed_)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = start_;
        *stop = stop_;
        return S_OK;
    }
    // Media time counts frames, not time: frame 7 spans 7 to 8.
    [[nodiscard]] HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
        if (!start || !stop)
            return E_POINTER;
        *start = media_;
        *stop = media_ + 1;
        return S_OK;
    }
    [[nodiscard]] HRESULT IsDiscontinuity() override { return discont_ ? S_OK : S_FALSE; }

  private:
    BYTE* data_;
    LONG size_, length_;
    REFERENCE_TIME start_, stop_;
    bool timed_;
    LONGLONG media_;
    bool discont_;
};

}  // namespace
}  // namespace velmo::dshow

using velmo::dshow::HostState;

extern "C" {
// The parent must stay the first member, since GObject casts the same pointer to either type. The
// state is made in velmo_in_place_init and deleted in VelmoInPlaceFinalize.
struct VelmoInPlace {
    GstBaseTransform parent;
    HostState* state;
};
struct VelmoInPlaceClass {
    GstBaseTransformClass parentClass;
};
}

// Generates velmo_in_place_get_type and velmo_in_place_parent_class, and binds the init functions
// below by their names.
G_DEFINE_TYPE(VelmoInPlace, velmo_in_place, GST_TYPE_BASE_TRANSFORM)

static GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
static GstStaticPadTemplate kSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// Runs before the first buffer of a format; FALSE refuses the caps. The geometry is replaced only
// once the host has accepted the type.
static gboolean VelmoInPlaceSetCaps(GstBaseTransform* trans, GstCaps* in, GstCaps*) {
    auto* self = reinterpret_cast<VelmoInPlace*>(trans);
    HostState& s = *self->state;
    velmo::AM_MEDIA_TYPE mt;
    if (!velmo::dshow::MediaTypeFromCaps(in, &mt))
        return FALSE;
    if (velmo::FAILED(s.host->CheckInputType(&mt)))
        return FALSE;
    GstVideoInfo info;
    gst_video_info_from_caps(&info, in);
    s.bottomUp = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR;
    s.height = GST_VIDEO_INFO_HEIGHT(&info);
    // The stride includes row padding: 322 BGR pixels take 966 bytes, padded to 968 by GStreamer's
    // default layout.
    s.stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    return TRUE;
}

static GstFlowReturn VelmoInPlaceTransformIp(GstBaseTransform* trans, GstBuffer* buf) {
    auto* self = reinterpret_cast<VelmoInPlace*>(trans);
    HostState& s = *self->state;
    // Must come before the first access to the frame's bytes.
    velmo::dshow::TakeOverBuffer(buf);
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READWRITE))
        return GST_FLOW_ERROR;
    bool timed = GST_BUFFER_PTS_IS_VALID(buf);
    velmo::REFERENCE_TIME start = 0, stop = 0;
    if (timed) {
        // Running time has the segment's start and offset taken out. A timestamp outside the
        // segment gives an invalid result, and the sample then counts as untimed.
        guint64 rt =
            gst_segment_to_running_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
        timed = GST_CLOCK_TIME_IS_VALID(rt);
        // Nanoseconds become units of 100 ns: 40 ms is 40,000,000 ns, so start is 400,000. Without
        // a duration, stop equals start.
        start = static_cast<velmo::REFERENCE_TIME>(rt / 100);
        stop = start + (GST_BUFFER_DURATION_IS_VALID(buf)
                            ? static_cast<velmo::REFERENCE_TIME>(GST_BUFFER_DURATION(buf) / 100)
                            : 0);
    }
    // An offset of 0 is treated as not set, and the local counter is used instead. The counter
    // also advances for frames that bring their own offset.
    velmo::LONGLONG media = GST_BUFFER_OFFSET_IS_VALID(buf) && GST_BUFFER_OFFSET(buf) != 0
                                ? static_cast<velmo::LONGLONG>(GST_BUFFER_OFFSET(buf))
                                : s.frame;
    ++s.frame;
    auto* data = static_cast<velmo::BYTE*>(map.data);
    auto size = static_cast<velmo::LONG>(map.size);
    if (s.bottomUp)
        velmo::dshow::FlipRows(data, map.size, s);
    velmo::dshow::Sample sample(data, size, start, stop, timed, media,
                                GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DISCONT));
    velmo::HRESULT hr = s.host->Transform(&sample);
    // The rows are turned back before unmapping, whether or not the host succeeded.
    if (s.bottomUp)
        velmo::dshow::FlipRows(data, map.size, s);
    gst_buffer_unmap(buf, &map);
    // A host failure costs only this frame: the base class drops the buffer and the stream goes
    // on.
    return velmo::FAILED(hr) ? GST_BASE_TRANSFORM_FLOW_DROPPED : GST_FLOW_OK;
}

// Frame numbers begin at 0 again each time the element starts.
static gboolean VelmoInPlaceStart(GstBaseTransform* trans) {
    reinterpret_cast<VelmoInPlace*>(trans)->state->frame = 0;
    return TRUE;
}

static void VelmoInPlaceFinalize(GObject* obj) {
    delete reinterpret_cast<VelmoInPlace*>(obj)->state;
    // The parent's finalize comes last, after our own state is gone.
    G_OBJECT_CLASS(velmo_in_place_parent_class)->finalize(obj);
}

static void velmo_in_place_class_init(VelmoInPlaceClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &kSinkTemplate);
    gst_element_class_add_static_pad_template(element, &kSrcTemplate);
    gst_element_class_set_static_metadata(element, "In-place frame transform", "Filter/Video",
                                          "Hands every frame to a hosted object", "Velmo Webcam");
    GstBaseTransformClass* bt = GST_BASE_TRANSFORM_CLASS(klass);
    bt->set_caps = VelmoInPlaceSetCaps;
    bt->transform_ip = VelmoInPlaceTransformIp;
    bt->start = VelmoInPlaceStart;
    // Input and output caps are equal here, so with TRUE the base class could switch to
    // passthrough and frames would bypass the host.
    bt->passthrough_on_same_caps = FALSE;
    G_OBJECT_CLASS(klass)->finalize = VelmoInPlaceFinalize;
}

static void velmo_in_place_init(VelmoInPlace* self) {
    self->state = new HostState();
    // In place and without passthrough, the base class makes a shared buffer writable, by copying
    // if needed, before it calls transform_ip.
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), FALSE);
}

namespace velmo::dshow {

::_GstElement* CreateInPlaceTransformElement(std::shared_ptr<InPlaceTransform> host) {
    if (!host)
        return nullptr;
    EnsureGstreamer();
    // The new element has a floating reference, which gst_bin_add takes over.
    auto* e = static_cast<VelmoInPlace*>(g_object_new(velmo_in_place_get_type(), nullptr));
    e->state->host = std::move(host);
    return GST_ELEMENT(e);
}

namespace {

class TransInPlaceFilter final : public BaseFilter {
  public:
    // host_ copies the shared pointer before the body moves the parameter away.
    TransInPlaceFilter(std::shared_ptr<InPlaceTransform> host, const CLSID& clsid)
        : BaseFilter(clsid, "transform"), host_(host) {
        GstElement* e = CreateInPlaceTransformElement(std::move(host));
        gst_bin_add(GST_BIN(Bin()), e);
        // The input pin is added first because OutputType takes pins_.front() to be the input.
        AddPin(PINDIR_INPUT, L"XForm In", GUID_NULL, {MakeMajorType(MEDIATYPE_Video)},
               StaticPad(e, "sink"));
        AddPin(PINDIR_OUTPUT, L"XForm Out", GUID_NULL, {}, StaticPad(e, "src"));
    }
    // Whatever error the host gives, the connecting side sees VFW_E_TYPE_NOT_ACCEPTED.
    [[nodiscard]] HRESULT PrepareInput(Pin*, const AM_MEDIA_TYPE& mt) override {
        return FAILED(host_->CheckInputType(&mt)) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
    }
    // The output offers exactly the type the input was connected with; until then it can promise
    // only video.
    AM_MEDIA_TYPE OutputType(Pin*) override {
        Pin* in = pins_.front().get();
        return in->IsConnected() ? in->ConnectionType() : MakeMajorType(MEDIATYPE_Video);
    }

  private:
    std::shared_ptr<InPlaceTransform> host_;
};

}  // namespace

HRESULT CreateTransInPlaceFilter(std::shared_ptr<InPlaceTransform> host, REFCLSID clsid,
                                 IBaseFilter** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Checked here because the constructor would otherwise add a null element to the bin.
    if (!host)
        return E_POINTER;
    *out = new TransInPlaceFilter(std::move(host), clsid);
    return S_OK;
}

}  // namespace velmo::dshow
