// The chunk gatherer of the file writer (see ChunkGather.h).
#include "ChunkGather.h"

#include "BaseFilter.h"

#include <cstring>

namespace velmo::dshow {

namespace {

// More than any single frame of the largest size; a chunk announced larger
// than this (or a damaged header) is not held back in memory.
constexpr gsize kMaxGathered = 32u << 20;
constexpr gsize kChunkHeader = 8;

struct ChunkGather {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
    GstBufferList* pending;  // the chunk gathered so far, or null
    gsize pendingBytes;
    guint64 remaining;  // data bytes of the current chunk still to come
    gboolean started;   // the first buffer has been seen
    gboolean avi;       // the stream is a RIFF AVI file
};

struct ChunkGatherClass {
    GstElementClass parentClass;
};

G_DEFINE_TYPE(ChunkGather, chunk_gather, GST_TYPE_ELEMENT)
#define VELMO_CHUNK_GATHER(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), chunk_gather_get_type(), ChunkGather))

GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate kSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// A chunk identifier as the AVI multiplexer writes them: four printable
// characters ("00dc", "01wb", "ix00", "idx1", "LIST", "JUNK").
[[nodiscard]] bool IsChunkId(const guint8* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E)
            return false;
    return true;
}

GstFlowReturn Flush(ChunkGather* self) {
    if (!self->pending)
        return GST_FLOW_OK;
    GstBufferList* list = self->pending;
    self->pending = nullptr;
    self->pendingBytes = 0;
    return gst_pad_push_list(self->src, list);
}

void Drop(ChunkGather* self) {
    if (self->pending)
        gst_buffer_list_unref(self->pending);
    self->pending = nullptr;
    self->pendingBytes = 0;
    self->remaining = 0;
}

void Gather(ChunkGather* self, GstBuffer* buffer, gsize size) {
    if (!self->pending)
        self->pending = gst_buffer_list_new();
    gst_buffer_list_add(self->pending, buffer);
    self->pendingBytes += size;
}

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    ChunkGather* self = VELMO_CHUNK_GATHER(parent);
    const gsize size = gst_buffer_get_size(buffer);
    if (!self->started) {
        // The multiplexer's first buffer is the file's headers.
        self->started = TRUE;
        guint8 head[12];
        self->avi = gst_buffer_extract(buffer, 0, head, sizeof head) == sizeof head &&
                    std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
    }
    if (!self->avi)
        return gst_pad_push(self->src, buffer);

    guint8 header[kChunkHeader];
    const bool isHeader = size == kChunkHeader &&
                          gst_buffer_extract(buffer, 0, header, kChunkHeader) == kChunkHeader &&
                          IsChunkId(header);
    if (self->remaining == 0 || isHeader) {
        // A new chunk begins, or a write outside any chunk: what was
        // gathered goes out first, in order.
        GstFlowReturn ret = Flush(self);
        self->remaining = 0;
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(buffer);
            return ret;
        }
        if (!isHeader)
            return gst_pad_push(self->src, buffer);
        const guint64 announced = GST_READ_UINT32_LE(header + 4);
        if (announced == 0 || announced > kMaxGathered)
            return gst_pad_push(self->src, buffer);
        self->remaining = announced;
        Gather(self, buffer, size);
        return GST_FLOW_OK;
    }
    Gather(self, buffer, size);
    self->remaining = size >= self->remaining ? 0 : self->remaining - size;
    if (self->remaining == 0 || self->pendingBytes > kMaxGathered)
        return Flush(self);
    return GST_FLOW_OK;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    ChunkGather* self = VELMO_CHUNK_GATHER(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP:
            Drop(self);
            break;
        case GST_EVENT_FLUSH_START:
            break;
        default:
            // A serialized event (a new segment before the headers are
            // written again, the end of stream) follows the data before it.
            if (GST_EVENT_IS_SERIALIZED(event)) {
                Flush(self);
                self->remaining = 0;
            }
            break;
    }
    return gst_pad_event_default(pad, parent, event);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    ChunkGather* self = VELMO_CHUNK_GATHER(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        Drop(self);
        self->started = FALSE;
        self->avi = FALSE;
    }
    GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(chunk_gather_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        Drop(self);
    return ret;
}

void Finalize(GObject* object) {
    Drop(VELMO_CHUNK_GATHER(object));
    G_OBJECT_CLASS(chunk_gather_parent_class)->finalize(object);
}

void chunk_gather_class_init(ChunkGatherClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    element->change_state = ChangeState;
    gst_element_class_add_static_pad_template(element, &kSinkTemplate);
    gst_element_class_add_static_pad_template(element, &kSrcTemplate);
    gst_element_class_set_static_metadata(element, "Chunk gatherer", "Generic",
                                          "Hands an AVI stream to its sink one chunk at a time",
                                          "Velmo");
}

void chunk_gather_init(ChunkGather* self) {
    self->sink = gst_pad_new_from_static_template(&kSinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, Chain);
    gst_pad_set_event_function(self->sink, SinkEvent);
    GST_PAD_SET_PROXY_CAPS(self->sink);
    GST_PAD_SET_PROXY_ALLOCATION(self->sink);
    GST_PAD_SET_PROXY_SCHEDULING(self->sink);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&kSrcTemplate, "src");
    GST_PAD_SET_PROXY_CAPS(self->src);
    GST_PAD_SET_PROXY_ALLOCATION(self->src);
    GST_PAD_SET_PROXY_SCHEDULING(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
    self->pending = nullptr;
    self->pendingBytes = 0;
    self->remaining = 0;
    self->started = FALSE;
    self->avi = FALSE;
}

}  // namespace

GstElement* MakeChunkGather() {
    EnsureGstreamer();
    return GST_ELEMENT(g_object_new(chunk_gather_get_type(), nullptr));
}

}  // namespace velmo::dshow
