// The recording writers' file sink (see RecordingSink.h).
#include "RecordingSink.h"

#include "BaseFilter.h"

#include <gst/base/gstbasesink.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace velmo::dshow {

namespace {

// A GStreamer sink element that writes the buffers it receives to a file with gathered writes.
// Start opens and empties the file, Render and RenderList pass their buffers to WriteBuffers,
// Event moves the file offset when a byte segment asks for it, and Stop closes the file. The name
// and the write position are shared with other threads under the object lock. A failed system call
// is posted on the bus with its errno in a details field of this name, which RecordingSinkErrno
// reads back.
constexpr const char* kErrnoField = "errno";

// parent has to stay the first member, because GObject casts the same pointer between this type
// and its base types.
struct RecordingSink {
    GstBaseSink parent;
    gchar* location;   // under the object lock
    int fd;            // -1 while stopped
    guint64 position;  // the file offset of the next write, under the object lock
};

struct RecordingSinkClass {
    GstBaseSinkClass parentClass;
};

// Generates recording_sink_get_type and recording_sink_parent_class, and expects
// recording_sink_init and recording_sink_class_init under exactly these names.
G_DEFINE_TYPE(RecordingSink, recording_sink, GST_TYPE_BASE_SINK)
#define VELMO_RECORDING_SINK(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), recording_sink_get_type(), RecordingSink))

enum { kPropLocation = 1 };

// GstBaseSink looks its pad template up by the name "sink", so the name cannot change. Any caps
// are accepted, as the bytes are written without being looked at.
GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Posts a failed write or seek with its errno in the details; a full disk
// has GStreamer's own code, which readers of the bus already know.
void PostFileError(RecordingSink* self, GstResourceError code, int err) {
    // The lock covers only the reading of the name. It is released before the message is posted,
    // since it is not recursive and GStreamer takes it itself while posting.
    GST_OBJECT_LOCK(self);
    gchar* debug =
        g_strdup_printf("\"%s\": %s", self->location ? self->location : "", g_strerror(err));
    GST_OBJECT_UNLOCK(self);
    // Takes over both debug and the details structure, so neither is freed here. The null text
    // lets GStreamer supply its standard message for the code.
    gst_element_message_full_with_details(
        GST_ELEMENT(self), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, code, nullptr, debug, __FILE__,
        GST_FUNCTION, __LINE__,
        gst_structure_new("details", kErrnoField, G_TYPE_INT, err, nullptr));
}

void PostWriteError(RecordingSink* self, int err) {
    PostFileError(self, err == ENOSPC ? GST_RESOURCE_ERROR_NO_SPACE_LEFT : GST_RESOURCE_ERROR_WRITE,
                  err);
}

// Takes the new absolute offset, not a distance.
void AdvancePosition(RecordingSink* self, guint64 to) {
    GST_OBJECT_LOCK(self);
    self->position = to;
    GST_OBJECT_UNLOCK(self);
}

guint64 Position(RecordingSink* self) {
    GST_OBJECT_LOCK(self);
    guint64 p = self->position;
    GST_OBJECT_UNLOCK(self);
    return p;
}

// Writes every byte the vectors name, at most IOV_MAX vectors per call and
// again after a short write or a signal; 0 or the errno of the failed call.
int WriteAll(int fd, std::vector<iovec>& iov, guint64* written) {
    // Index of the first vector not yet written in full; an empty list skips the loop and counts
    // as success.
    std::size_t first = 0;
    while (first < iov.size()) {
        // writev refuses a call with more than IOV_MAX vectors, so a longer list goes out in
        // several calls.
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, iov.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        *written += static_cast<guint64>(n);
        auto left = static_cast<std::size_t>(n);
        // Steps over the vectors that went out whole. With lengths 100 and 50 and 120 bytes
        // written, the first is passed and left becomes 20.
        while (first < iov.size() && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        // The vector cut short is trimmed to its unwritten part: in that example it starts 20
        // bytes later and has 30 left.
        if (left > 0) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return 0;
}

// Maps every memory of the buffers and writes them with as few calls as the
// vector limit allows.
GstFlowReturn WriteBuffers(RecordingSink* self, GstBuffer* const* buffers, guint count) {
    // maps and mems run in step, one entry per mapped memory, for the unmapping. iov can be
    // shorter, as empty memories are left out of it.
    std::vector<GstMapInfo> maps;
    std::vector<GstMemory*> mems;
    std::vector<iovec> iov;
    bool mapped = true;
    for (guint b = 0; b < count && mapped; ++b) {
        const guint n = gst_buffer_n_memory(buffers[b]);
        for (guint m = 0; m < n; ++m) {
            GstMemory* mem = gst_buffer_peek_memory(buffers[b], m);
            GstMapInfo info;
            // A failed mapping ends both loops and nothing of this call is written, but the
            // memories mapped so far are still released below.
            if (!gst_memory_map(mem, &info, GST_MAP_READ)) {
                mapped = false;
                break;
            }
            maps.push_back(info);
            mems.push_back(mem);
            if (info.size > 0)
                iov.push_back({info.data, info.size});
        }
    }
    int err = 0;
    guint64 written = 0;
    if (mapped)
        err = WriteAll(self->fd, iov, &written);
    // Only after the write, because the vectors point into the mapped memory.
    for (std::size_t i = 0; i < maps.size(); ++i)
        gst_memory_unmap(mems[i], &maps[i]);
    // Also after a failed write: the bytes that did go out have moved the file offset, and
    // position has to match it for the comparison in Event.
    AdvancePosition(self, Position(self) + written);
    if (!mapped) {
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE, (nullptr), ("a buffer cannot be read"));
        return GST_FLOW_ERROR;
    }
    if (err != 0) {
        PostWriteError(self, err);
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

GstFlowReturn Render(GstBaseSink* sink, GstBuffer* buffer) {
    return WriteBuffers(VELMO_RECORDING_SINK(sink), &buffer, 1);
}

// Passes the whole list on at once, so that one writev can cover many buffers. The pointers stay
// owned by the list, and an empty list succeeds without writing.
GstFlowReturn RenderList(GstBaseSink* sink, GstBufferList* list) {
    const guint n = gst_buffer_list_length(list);
    std::vector<GstBuffer*> buffers(n);
    for (guint i = 0; i < n; ++i)
        buffers[i] = gst_buffer_list_get(list, i);
    return WriteBuffers(VELMO_RECORDING_SINK(sink), buffers.data(), n);
}

gboolean Start(GstBaseSink* sink) {
    auto* self = VELMO_RECORDING_SINK(sink);
    // Works on a copy, since SetProperty may free the string from another thread once the lock is
    // released.
    GST_OBJECT_LOCK(self);
    gchar* location = g_strdup(self->location);
    GST_OBJECT_UNLOCK(self);
    if (!location || !*location) {
        g_free(location);
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, (nullptr), ("no file name given"));
        return FALSE;
    }
    // An existing file loses its content here, at the start and not at the first buffer.
    self->fd = ::open(location, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Saved at once, because the g_free that follows may change errno.
    const int err = errno;
    g_free(location);
    if (self->fd < 0) {
        PostFileError(self, GST_RESOURCE_ERROR_OPEN_WRITE, err);
        return FALSE;
    }
    // A restarted sink begins a new file, so the position left from the last run must not remain.
    AdvancePosition(self, 0);
    return TRUE;
}

gboolean Stop(GstBaseSink* sink) {
    auto* self = VELMO_RECORDING_SINK(sink);
    // Nothing to close, for example after an open that failed.
    if (self->fd < 0)
        return TRUE;
    // A file system that writes back late (a network share) reports its
    // failure at the close.
    const int rc = ::close(self->fd);
    const int err = errno;
    // Reset whatever close answered, so that neither a second Stop nor Finalize closes a number
    // that may by then belong to another file.
    self->fd = -1;
    // On Linux the descriptor is released even when close is interrupted, so EINTR counts as done
    // and the close is not repeated.
    if (rc != 0 && err != EINTR) {
        PostWriteError(self, err);
        return FALSE;
    }
    return TRUE;
}

gboolean Event(GstBaseSink* sink, GstEvent* event) {
    auto* self = VELMO_RECORDING_SINK(sink);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && self->fd >= 0) {
        // The multiplexers seek back by a byte segment to fill in their
        // headers once the data is written.
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        // A segment in another format, or one that starts where the file already stands, needs no
        // seek. After 5000 bytes, a segment starting at 0 moves back, and the next buffer
        // overwrites the start of the file.
        if (segment->format == GST_FORMAT_BYTES && segment->start != Position(self)) {
            if (::lseek(self->fd, static_cast<off_t>(segment->start), SEEK_SET) < 0) {
                PostFileError(self, GST_RESOURCE_ERROR_SEEK, errno);
                // The event is owned by this function; on this path it does not reach the base
                // class, which would otherwise release it.
                gst_event_unref(event);
                return FALSE;
            }
            AdvancePosition(self, segment->start);
        }
    }
    return GST_BASE_SINK_CLASS(recording_sink_parent_class)->event(sink, event);
}

gboolean Query(GstBaseSink* sink, GstQuery* query) {
    auto* self = VELMO_RECORDING_SINK(sink);
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_POSITION: {
            GstFormat format;
            gst_query_parse_position(query, &format, nullptr);
            // Other formats, such as time, are left to the base class.
            if (format != GST_FORMAT_BYTES && format != GST_FORMAT_DEFAULT)
                break;
            gst_query_set_position(query, GST_FORMAT_BYTES, static_cast<gint64>(Position(self)));
            return TRUE;
        }
        case GST_QUERY_FORMATS:
            gst_query_set_formats(query, 2, GST_FORMAT_DEFAULT, GST_FORMAT_BYTES);
            return TRUE;
        case GST_QUERY_SEEKING: {
            GstFormat format;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            const bool bytes = format == GST_FORMAT_BYTES || format == GST_FORMAT_DEFAULT;
            // The caller's own format goes back with the answer; the range begins at 0, and -1
            // stands for an unknown end.
            gst_query_set_seeking(query, format, bytes, 0, -1);
            return TRUE;
        }
        default:
            break;
    }
    return GST_BASE_SINK_CLASS(recording_sink_parent_class)->query(sink, query);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    auto* self = VELMO_RECORDING_SINK(object);
    if (id != kPropLocation) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    // The old name is freed and replaced under one lock, so a reader sees either name whole. A
    // change while the file is open takes effect at the next Start.
    GST_OBJECT_LOCK(self);
    g_free(self->location);
    self->location = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    auto* self = VELMO_RECORDING_SINK(object);
    if (id != kPropLocation) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    GST_OBJECT_LOCK(self);
    // The value gets its own copy, made while the lock still protects the string.
    g_value_set_string(value, self->location);
    GST_OBJECT_UNLOCK(self);
}

// Closes a file that Stop did not get to, without reporting an error. The parent's finalize comes
// last, because it releases the object itself.
void Finalize(GObject* object) {
    auto* self = VELMO_RECORDING_SINK(object);
    if (self->fd >= 0)
        ::close(self->fd);
    g_free(self->location);
    G_OBJECT_CLASS(recording_sink_parent_class)->finalize(object);
}

void recording_sink_class_init(RecordingSinkClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass* base = GST_BASE_SINK_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    g_object_class_install_property(
        object, kPropLocation,
        g_param_spec_string("location", "File location", "The file to write", nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // The base class calls these: start before the first buffer, and stop when the element leaves
    // the paused state.
    base->start = Start;
    base->stop = Stop;
    base->render = Render;
    base->render_list = RenderList;
    base->event = Event;
    base->query = Query;
    gst_element_class_add_static_pad_template(element, &kSinkTemplate);
    gst_element_class_set_static_metadata(element, "Recording file sink", "Sink/File",
                                          "Writes a recording to its file, unbuffered", "Velmo");
}

void recording_sink_init(RecordingSink* self) {
    self->location = nullptr;
    // GObject hands over zeroed memory, and 0 is a valid descriptor; without this, Stop or
    // Finalize could close the process's standard input.
    self->fd = -1;
    self->position = 0;
}

}  // namespace

// The new element carries a floating reference, as GStreamer elements do, which a bin takes over
// when the element is added.
GstElement* MakeRecordingSink() {
    EnsureGstreamer();
    return GST_ELEMENT(g_object_new(recording_sink_get_type(), nullptr));
}

// Gives 0 for null details, and when the field is absent or not an int, so 0 means that no errno
// is known.
int RecordingSinkErrno(const GstStructure* details) {
    int err = 0;
    if (!details || !gst_structure_get_int(details, kErrnoField, &err))
        return 0;
    return err;
}

}  // namespace velmo::dshow
