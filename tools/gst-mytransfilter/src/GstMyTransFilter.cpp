// "mytransfilter": the frame filter as an in-place GStreamer transform.
// Negotiation turns the caps into the filter's media type; each buffer is
// handed over as a sample. YUY2 frames go through in place when their rows
// are packed. BGR frames are top-down in GStreamer and bottom-up for the
// filter, so they are copied into a flipped scratch frame and back, and only
// when the filter has something to do on them.
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framefilter/MyTransFilter.h"
#include "framefilter/PixelKernels.h"

namespace {

// Connects a GStreamer element to a frame filter that knows media types and samples rather than
// caps and buffers. Properties are stored under one lock and sent on to the filter, while the
// streaming thread brings the caps and then the frames. The filter must be offered a type before
// it gets frames, and the zoom must follow each offer, so both go through one routine that caps
// changes and size changes share. The lock is released before a frame is filtered. Stills and the
// elapsed time are asked for through action signals, and motion is reported back through the owner
// object.
struct GstMyTransFilter;

// The filter's owner: raises "motion" and reports the configured charset.
class ElementOwner final : public velmo::IFilterOwner {
  public:
    explicit ElementOwner(GstMyTransFilter* self) : self_(self) {}
    // The handlers run in the calling thread, before this returns. TransformIp gives up the
    // element's lock before it runs the filter, so a handler reached from there can set properties
    // without blocking on that lock.
    void Motion() override;
    int FontCharset() const override { return charset.load(); }
    [[nodiscard]] bool SnapFlip() const override { return false; }
    // Atomic so that FontCharset() needs no lock: SetProperty calls into the filter with the lock
    // held, and a GMutex cannot be taken twice by one thread.
    std::atomic<int> charset{1};

  private:
    GstMyTransFilter* self_;
};

struct GstMyTransFilter {
    // Must stay the first member, since GObject casts between the instance and its parent by
    // address.
    GstBaseTransform parent;
    // This and the other C++ objects are held by pointer because GObject hands out zeroed memory
    // and runs no C++ constructors or destructors; the init function creates them and Finalize
    // deletes them.
    velmo::MyTransFilter* filter;
    ElementOwner* owner;
    GMutex lock;  // the properties below
    int frameWidth;
    int frameHeight;
    int zoom;
    // The element's own reference, or NULL when the zoom window is to be computed.
    GBytes* zoomTable;
    char* mixText;
    gboolean dateStamp, timeStamp, stillByFilter, streamDebug;
    // Streaming state.
    GstVideoInfo info;
    // FALSE until SetCaps has stored usable caps; until then info holds no frame size.
    gboolean negotiated;
    // frame-width or frame-height changed while negotiated: the streaming
    // thread offers the filter the type at the new size before its next frame.
    gboolean typeDirty;
    // Kept from frame to frame, so that resizing it allocates only when a frame needs more room
    // than before.
    std::vector<guint8>* scratch;
};

struct GstMyTransFilterClass {
    GstBaseTransformClass parentClass;
    // The action signals find these two slots by their offset in this structure, so they must be
    // filled in class_init.
    void (*setElapsedTime)(GstMyTransFilter* self, gint hours, gint minutes, gint seconds);
    GBytes* (*takeStill)(GstMyTransFilter* self, guint timeoutMs);
};

enum {
    // GObject reserves property id 0, so real ids start at 1.
    kPropZero,
    kPropFrameWidth,
    kPropFrameHeight,
    kPropZoom,
    kPropZoomTable,
    kPropMixText,
    kPropDateStamp,
    kPropTimeStamp,
    kPropStillByFilter,
    kPropStreamDebug,
    kPropMotionEnabled,
    kPropFontCharset,
};

enum { kSignalMotion, kSignalSetElapsedTime, kSignalTakeStill, kSignalCount };
// Filled by class_init; the ids are needed to emit.
guint gSignals[kSignalCount];

GST_DEBUG_CATEGORY_STATIC(gMyTransFilterDebug);
// Makes the plain GST_DEBUG macros log to this category, which PluginInit sets up before the
// element is registered.
#define GST_CAT_DEFAULT gMyTransFilterDebug

// Declared ahead because the cast macro uses it before G_DEFINE_TYPE, which defines it, declares
// the init functions found further down and provides the parent class pointer that Finalize uses.
GType gst_my_trans_filter_get_type();
#define GST_MY_TRANS_FILTER(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), gst_my_trans_filter_get_type(), GstMyTransFilter))

G_DEFINE_TYPE(GstMyTransFilter, gst_my_trans_filter, GST_TYPE_BASE_TRANSFORM)

GstStaticPadTemplate gSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ YUY2, BGR }")));
// Same formats as the sink: the transform works in place and cannot convert between them.
GstStaticPadTemplate gSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ YUY2, BGR }")));

void ElementOwner::Motion() {
    g_signal_emit(self_, gSignals[kSignalMotion], 0);
}

// The frame size the filter works at: the properties, or the negotiated
// size where they are 0. Call with the lock held.
void EffectiveFrameSize(GstMyTransFilter* self, int* w, int* h) {
    *w = self->frameWidth > 0 ? self->frameWidth : GST_VIDEO_INFO_WIDTH(&self->info);
    *h = self->frameHeight > 0 ? self->frameHeight : GST_VIDEO_INFO_HEIGHT(&self->info);
}

// Sends the zoom to the filter: the given table, or without one a centred
// window at the frame size (zooming out needs a table; without one it is
// none). Call with the lock held.
void ApplyZoomLocked(GstMyTransFilter* self) {
    // A table set from outside wins whatever the zoom value is, even at 100 or below. Its size is
    // passed in bytes and capped to what an int can hold.
    if (self->zoomTable) {
        gsize size = 0;
        const void* data = g_bytes_get_data(self->zoomTable, &size);
        self->filter->SetZoom(self->zoom, data, static_cast<int>(std::min<gsize>(size, G_MAXINT)));
        return;
    }
    int w = 0, h = 0;
    // Width and height fall back separately: with frame-width 640, frame-height 0 and caps of
    // 320x240, the size is 640x240.
    EffectiveFrameSize(self, &w, &h);
    // Before negotiation no window is sent even if both size properties are set; SetCaps comes
    // back here once the format is known.
    if (self->zoom <= 100 || !self->negotiated || w <= 0 || h <= 0) {
        self->filter->SetZoom(100, nullptr, 0);
        return;
    }
    int x = 0, y = 0;
    velmo::CentredZoomOffset(w, h, self->zoom, &x, &y);
    // A local table, gone when this function returns; each size or zoom change builds a new one.
    const auto table = velmo::BuildZoomTable(w, h, self->zoom, x, y);
    if (table.empty()) {
        self->filter->SetZoom(100, nullptr, 0);
        return;
    }
    // The size is in bytes at four per entry: 307200 entries, one for each pixel of 640x480, are
    // passed as 1228800.
    self->filter->SetZoom(self->zoom, table.data(), static_cast<int>(table.size() * 4));
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstMyTransFilter* self = GST_MY_TRANS_FILTER(object);
    g_mutex_lock(&self->lock);
    switch (id) {
        case kPropFrameWidth:
        case kPropFrameHeight:
            (id == kPropFrameWidth ? self->frameWidth : self->frameHeight) = g_value_get_int(value);
            // Only marked here, because the type is offered from the streaming side. Setting width
            // and then height between two frames therefore costs one offer, not two. Before
            // negotiation no mark is needed, as SetCaps reads both properties itself.
            if (self->negotiated)
                self->typeDirty = TRUE;
            break;
        case kPropZoom:
            self->zoom = g_value_get_int(value);
            ApplyZoomLocked(self);
            break;
        case kPropZoomTable:
            if (self->zoomTable)
                g_bytes_unref(self->zoomTable);
            // Takes a new reference to the bytes, or gives NULL for an unset value, which brings
            // back the centred window.
            self->zoomTable = static_cast<GBytes*>(g_value_dup_boxed(value));
            ApplyZoomLocked(self);
            break;
        case kPropMixText:
            g_free(self->mixText);
            self->mixText = g_value_dup_string(value);
            // A NULL string is sent as empty text, and GetProperty reports it as empty too.
            self->filter->SetMixText(self->mixText ? self->mixText : "");
            break;
        case kPropDateStamp:
            self->dateStamp = g_value_get_boolean(value);
            self->filter->SetDateStampEnabled(self->dateStamp);
            break;
        case kPropTimeStamp:
            self->timeStamp = g_value_get_boolean(value);
            self->filter->SetTimeStampEnabled(self->timeStamp);
            break;
        case kPropStillByFilter:
            self->stillByFilter = g_value_get_boolean(value);
            self->filter->SetStillByFilter(self->stillByFilter);
            break;
        case kPropStreamDebug:
            self->streamDebug = g_value_get_boolean(value);
            self->filter->SetStreamDebug(self->streamDebug);
            break;
        case kPropMotionEnabled:
            // Not stored in the element: the detector switches itself off when it fires, so a copy
            // here would go stale. GetProperty asks the filter instead.
            self->filter->SetMotionEnabled(g_value_get_boolean(value));
            break;
        case kPropFontCharset:
            self->owner->charset.store(g_value_get_int(value));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    g_mutex_unlock(&self->lock);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstMyTransFilter* self = GST_MY_TRANS_FILTER(object);
    g_mutex_lock(&self->lock);
    switch (id) {
        case kPropFrameWidth:
            g_value_set_int(value, self->frameWidth);
            break;
        case kPropFrameHeight:
            g_value_set_int(value, self->frameHeight);
            break;
        case kPropZoom:
            g_value_set_int(value, self->zoom);
            break;
        case kPropZoomTable:
            // The value takes its own reference, so the caller may keep the table after the
            // property has changed.
            g_value_set_boxed(value, self->zoomTable);
            break;
        case kPropMixText:
            g_value_set_string(value, self->mixText ? self->mixText : "");
            break;
        case kPropDateStamp:
            g_value_set_boolean(value, self->dateStamp);
            break;
        case kPropTimeStamp:
            g_value_set_boolean(value, self->timeStamp);
            break;
        case kPropStillByFilter:
            g_value_set_boolean(value, self->stillByFilter);
            break;
        case kPropStreamDebug:
            g_value_set_boolean(value, self->streamDebug);
            break;
        case kPropMotionEnabled:
            g_value_set_boolean(value, self->filter->IsMotionEnabled());
            break;
        case kPropFontCharset:
            g_value_set_int(value, self->owner->charset.load());
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
    g_mutex_unlock(&self->lock);
}

// Offers the filter the negotiated format at the effective frame size: the
// type is the filter's only source of its frame geometry. Call with the
// lock held, from SetCaps or the streaming thread.
velmo::HRESULT OfferTypeLocked(GstMyTransFilter* self) {
    // One test is enough to tell the formats apart, since SetCaps lets only YUY2 and BGR into
    // info.
    const bool yuy2 = GST_VIDEO_INFO_FORMAT(&self->info) == GST_VIDEO_FORMAT_YUY2;
    velmo::AM_MEDIA_TYPE mt;
    mt.majortype = velmo::MEDIATYPE_Video;
    mt.subtype = yuy2 ? velmo::MEDIASUBTYPE_YUY2 : velmo::MEDIASUBTYPE_RGB24;
    mt.formattype = velmo::FORMAT_VideoInfo;
    velmo::VIDEOINFOHEADER vih;
    int w = 0, h = 0;
    EffectiveFrameSize(self, &w, &h);
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;  // positive: RGB24 rows bottom-up
    vih.bmiHeader.biBitCount = yuy2 ? 16 : 24;
    vih.bmiHeader.biCompression = yuy2 ? velmo::FOURCC_YUY2 : velmo::BI_RGB;
    // Counts rows without padding, as RunFilter's callers deliver them: 320x240 takes 153600 bytes
    // in YUY2 and 230400 in RGB24.
    vih.bmiHeader.biSizeImage = static_cast<velmo::DWORD>(w) * h * (yuy2 ? 2 : 3);
    // The frame time is in units of 100 ns: 30/1 gives 333333 and 30000/1001 gives 333666. A rate
    // of 0, which caps use for a variable or unknown rate, would divide by zero and is left out.
    if (GST_VIDEO_INFO_FPS_N(&self->info) > 0)
        vih.AvgTimePerFrame = gst_util_uint64_scale_int(
            10000000, GST_VIDEO_INFO_FPS_D(&self->info), GST_VIDEO_INFO_FPS_N(&self->info));
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    // Cleared with the lock held, so a size set after this offer marks the type again and is
    // picked up by the next frame.
    self->typeDirty = FALSE;
    const velmo::HRESULT hr = self->filter->CheckInputType(&mt);
    // Accepting a type switches the zoom off; send it again.
    ApplyZoomLocked(self);
    return hr;
}

gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps) {
    (void)outcaps;
    GstMyTransFilter* self = GST_MY_TRANS_FILTER(trans);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, incaps))
        return FALSE;
    const bool yuy2 = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YUY2;
    // Keeps to the two formats that the type offer and the row copies know how to lay out.
    if (!yuy2 && GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return FALSE;
    g_mutex_lock(&self->lock);
    // Stored before the offer, which reads format, size and rate from here rather than from its
    // arguments.
    self->info = info;
    self->negotiated = TRUE;
    const velmo::HRESULT hr = OfferTypeLocked(self);
    g_mutex_unlock(&self->lock);
    GST_DEBUG_OBJECT(self, "caps %" GST_PTR_FORMAT " -> 0x%08x", incaps, static_cast<unsigned>(hr));
    // A type the filter refuses fails the negotiation, so the caps are rejected rather than frames
    // being passed on unfiltered.
    return velmo::SUCCEEDED(hr);
}

// Runs the filter over one contiguous frame of `size` bytes.
void RunFilter(GstMyTransFilter* self, GstBuffer* buf, guint8* data, gsize size) {
    // The sample's length is a 32-bit LONG, so a larger size is capped instead of wrapping to a
    // negative number.
    velmo::MemorySample sample(data, static_cast<velmo::LONG>(std::min<gsize>(size, G_MAXINT32)));
    if (GST_BUFFER_PTS_IS_VALID(buf)) {
        // GStreamer counts nanoseconds and the sample 100 ns units: a frame at 40 ms has a pts of
        // 40000000 and gets the start time 400000. A buffer without a pts gets no time at all.
        const GstClockTime pts = GST_BUFFER_PTS(buf);
        const GstClockTime duration =
            GST_BUFFER_DURATION_IS_VALID(buf) ? GST_BUFFER_DURATION(buf) : 0;
        // An unknown duration and one of 0 are treated alike: only the start is set, not an end
        // equal to it.
        if (duration)
            sample.SetTime(static_cast<velmo::REFERENCE_TIME>(pts / 100),
                           static_cast<velmo::REFERENCE_TIME>((pts + duration) / 100));
        else
            sample.SetStartTimeOnly(static_cast<velmo::REFERENCE_TIME>(pts / 100));
    }
    // The buffer's offsets serve as media times, and only as a pair; one valid end alone is not
    // passed on.
    if (GST_BUFFER_OFFSET_IS_VALID(buf) && GST_BUFFER_OFFSET_END_IS_VALID(buf))
        sample.SetMediaTime(static_cast<velmo::LONGLONG>(GST_BUFFER_OFFSET(buf)),
                            static_cast<velmo::LONGLONG>(GST_BUFFER_OFFSET_END(buf)));
    // Only a null sample fails; a frame the filter cannot work on passes
    // through untouched, as the element's frames should.
    (void)self->filter->Transform(&sample);
}

GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buf) {
    GstMyTransFilter* self = GST_MY_TRANS_FILTER(trans);
    if (!self->negotiated)
        return GST_FLOW_NOT_NEGOTIATED;
    // Held only for the type offer. Filtering under it would block property calls for the length
    // of a frame, and motion handlers that set properties would deadlock.
    g_mutex_lock(&self->lock);
    if (self->typeDirty)
        (void)OfferTypeLocked(self);  // the negotiated format was accepted already
    g_mutex_unlock(&self->lock);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &self->info, buf, GST_MAP_READWRITE))
        return GST_FLOW_ERROR;
    const bool yuy2 = GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_YUY2;
    const int w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
    // The bytes that hold pixels; the stride may be larger. GStreamer rounds rows up to four bytes
    // by default, so a BGR row of 322 pixels has 966 bytes in a stride of 968, and a YUY2 row of
    // 321 pixels has 642 in 644.
    const gsize rowBytes = static_cast<gsize>(w) * (yuy2 ? 2 : 3);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    guint8* data = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const gsize frameBytes = rowBytes * h;

    // Equal stride and row length mean the plane is one unbroken block, which is what the filter
    // expects, so no copy is needed.
    if (yuy2 && static_cast<gsize>(stride) == rowBytes) {
        RunFilter(self, buf, data, frameBytes);
    } else if (!yuy2 && !self->filter->NeedsFrame()) {
        // Nothing on RGB frames would change or read the pixels.
        RunFilter(self, buf, nullptr, 0);
    } else {
        // Reached by YUY2 with padded rows and by BGR frames the filter wants. The BGR frames it
        // does not want went to RunFilter with no pixels, so it still sees their times.
        std::vector<guint8>& scratch = *self->scratch;
        scratch.resize(frameBytes);
        for (int row = 0; row < h; ++row) {
            // YUY2 keeps its row order and only loses the padding; BGR is turned over, so with 240
            // rows, row 0 goes to 239 and row 239 to 0.
            const int target = yuy2 ? row : h - 1 - row;
            std::memcpy(scratch.data() + target * rowBytes, data + static_cast<gsize>(row) * stride,
                        rowBytes);
        }
        RunFilter(self, buf, scratch.data(), frameBytes);
        // The same mapping backwards. It writes only rowBytes of each row, so the padding in the
        // buffer stays as it was.
        for (int row = 0; row < h; ++row) {
            const int source = yuy2 ? row : h - 1 - row;
            std::memcpy(data + static_cast<gsize>(row) * stride, scratch.data() + source * rowBytes,
                        rowBytes);
        }
    }
    gst_video_frame_unmap(&frame);
    return GST_FLOW_OK;
}

// Class handler of "set-elapsed-time"; it runs in the thread that emits the signal.
void SetElapsedTime(GstMyTransFilter* self, gint hours, gint minutes, gint seconds) {
    self->filter->SetElapsedTime(hours, minutes, seconds);
}

// Requests a still and waits for it in 10 ms steps; NULL when no frame
// served the request within timeoutMs.
GBytes* TakeStill(GstMyTransFilter* self, guint timeoutMs) {
    // The request is served by a later frame, so the element must be streaming. Emitting
    // "take-still" from the streaming thread would hold up the very frame it waits for and end in
    // the timeout.
    self->filter->RequestStill();
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    // With a timeout of 0 the still is looked for once and not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!self->filter->IsStillDone()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The size comes from the filter and not from the caps, because frame-width and frame-height
    // may have changed it.
    const int w = self->filter->FrameWidth(), h = self->filter->FrameHeight();
    if (w <= 0 || h <= 0)
        return nullptr;
    // Three bytes a pixel without row padding: 230400 for 320x240.
    const gsize size = static_cast<gsize>(w) * h * 3;
    auto* pixels = static_cast<guint8*>(g_malloc(size));
    if (!self->filter->CopyStill(pixels, w, h, false)) {
        g_free(pixels);
        return nullptr;
    }
    // Hands the pixels over without copying them; the GBytes frees them with g_free, which is why
    // they come from g_malloc.
    return g_bytes_new_take(pixels, size);
}

void Finalize(GObject* object) {
    GstMyTransFilter* self = GST_MY_TRANS_FILTER(object);
    // The filter goes first, because it was given a pointer to the owner, which in turn points to
    // this element.
    delete self->filter;
    delete self->owner;
    delete self->scratch;
    if (self->zoomTable)
        g_bytes_unref(self->zoomTable);
    g_free(self->mixText);
    g_mutex_clear(&self->lock);
    // The parent's part is torn down last, after everything that belongs to this class.
    G_OBJECT_CLASS(gst_my_trans_filter_parent_class)->finalize(object);
}

void gst_my_trans_filter_class_init(GstMyTransFilterClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    // The names and texts are literals, so GObject need not copy them. The properties are not
    // construct properties: the defaults given below are only declared, and the init function must
    // set the same values itself.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, kPropFrameWidth,
        g_param_spec_int("frame-width", "Frame width",
                         "Width frames are processed at (0: negotiated)", 0, G_MAXINT, 0, flags));
    g_object_class_install_property(
        objectClass, kPropFrameHeight,
        g_param_spec_int("frame-height", "Frame height",
                         "Height frames are processed at (0: negotiated)", 0, G_MAXINT, 0, flags));
    // GObject brings a value outside 1 to 10000 into the range before SetProperty sees it.
    g_object_class_install_property(
        objectClass, kPropZoom,
        g_param_spec_int("zoom", "Zoom",
                         "Digital zoom in percent (100: none); centred unless zoom-table is set", 1,
                         10000, 100, flags));
    g_object_class_install_property(
        objectClass, kPropZoomTable,
        g_param_spec_boxed("zoom-table", "Zoom table",
                           "Source luma byte offset per output pixel, 32-bit entries", G_TYPE_BYTES,
                           flags));
    g_object_class_install_property(
        objectClass, kPropMixText,
        g_param_spec_string("mix-text", "Mix text", "Text drawn white in the centre of YUY2 frames",
                            "", flags));
    // The switches differ only in id and texts; all are declared off by default. Another one also
    // needs its enum entry and its case in both property functions.
    struct BoolProp {
        int id;
        const char* name;
        const char* nick;
        const char* blurb;
    } bools[] = {
        {kPropDateStamp, "date-stamp", "Date stamp", "Burn today's date into the frames"},
        {kPropTimeStamp, "time-stamp", "Time stamp", "Burn the elapsed time into the frames"},
        {kPropStillByFilter, "still-by-filter", "Still by filter", "Let YUY2 frames serve stills"},
        {kPropStreamDebug, "stream-debug", "Stream debug",
         "Draw the stream-timing overlay on YUY2 frames"},
        {kPropMotionEnabled, "motion-enabled", "Motion enabled",
         "Arm the one-shot motion detector (RGB frames; clears itself when it fires)"},
    };
    for (const auto& b : bools)
        g_object_class_install_property(
            objectClass, b.id, g_param_spec_boolean(b.name, b.nick, b.blurb, FALSE, flags));
    g_object_class_install_property(
        objectClass, kPropFontCharset,
        g_param_spec_int("font-charset", "Font charset",
                         "Charset of the mix text's font (1: default)", 0, 255, 1, flags));

    // These must be set for the two action signals to do anything, as their class offsets point at
    // these slots.
    klass->setElapsedTime = SetElapsedTime;
    klass->takeStill = TakeStill;
    // The offset 0 means there is no class handler: only handlers connected from outside receive
    // it.
    gSignals[kSignalMotion] = g_signal_new("motion", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                           nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    // The action flag marks it as meant to be emitted by applications, which makes it a method
    // they can call by name.
    gSignals[kSignalSetElapsedTime] =
        g_signal_new("set-elapsed-time", G_TYPE_FROM_CLASS(klass),
                     static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                     G_STRUCT_OFFSET(GstMyTransFilterClass, setElapsedTime), nullptr, nullptr,
                     nullptr, G_TYPE_NONE, 3, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT);
    // The emitter receives the returned bytes, or NULL, and must release them.
    gSignals[kSignalTakeStill] =
        g_signal_new("take-still", G_TYPE_FROM_CLASS(klass),
                     static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                     G_STRUCT_OFFSET(GstMyTransFilterClass, takeStill), nullptr, nullptr, nullptr,
                     G_TYPE_BYTES, 1, G_TYPE_UINT);

    gst_element_class_set_static_metadata(
        elementClass, "Velmo frame filter", "Filter/Effect/Video",
        "Digital zoom, date and time stamps, stills, motion detection "
        "and overlays on YUY2 and BGR frames",
        "Velmo Webcam developers");
    gst_element_class_add_static_pad_template(elementClass, &gSinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &gSrcTemplate);
    transformClass->set_caps = SetCaps;
    transformClass->transform_ip = TransformIp;
    // Equal caps on both sides are the normal case here; with TRUE the base class would switch to
    // passthrough and the frames would skip the filter.
    transformClass->passthrough_on_same_caps = FALSE;
    transformClass->transform_ip_on_passthrough = FALSE;
}

void gst_my_trans_filter_init(GstMyTransFilter* self) {
    g_mutex_init(&self->lock);
    // These objects must exist before any property is set, because SetProperty uses them without
    // checking.
    self->filter = new velmo::MyTransFilter();
    self->owner = new ElementOwner(self);
    self->scratch = new std::vector<guint8>();
    self->frameWidth = 0;
    self->frameHeight = 0;
    self->typeDirty = FALSE;
    // 100 matches the declared default and means no zoom; ApplyZoomLocked treats anything up to it
    // the same way when no table is set.
    self->zoom = 100;
    self->zoomTable = nullptr;
    self->mixText = g_strdup("");
    self->negotiated = FALSE;
    self->dateStamp = self->timeStamp = self->stillByFilter = self->streamDebug = FALSE;
    // Gives an unknown format and a size of 0, so the size fallback yields 0 rather than stray
    // values before the first caps.
    gst_video_info_init(&self->info);
    // The owner is attached before the element can receive frames, so motion and charset requests
    // have somewhere to go from the first one.
    self->filter->SetOwner(self->owner);
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), FALSE);
}

gboolean PluginInit(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(gMyTransFilterDebug, "mytransfilter", 0, "Velmo frame filter");
    // Rank NONE keeps automatic plugging from choosing the element; a pipeline has to name it.
    return gst_element_register(plugin, "mytransfilter", GST_RANK_NONE,
                                gst_my_trans_filter_get_type());
}

}  // namespace

// GST_PLUGIN_DEFINE uses PACKAGE, so it must be defined before that macro.
#define PACKAGE "velmo"
// Stands outside the unnamed namespace because GStreamer looks up the symbols it defines when it
// loads the library. The plugin name is part of those symbols and must agree with the library's
// file name.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, mytransfilter, "Velmo Webcam frame filter",
                  PluginInit, "1.0.0", "Proprietary", "Velmo Webcam for Linux", "unknown")
