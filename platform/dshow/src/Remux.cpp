// The remultiplexing of an interrupted recording (see dshow/Remux.h).
#include <dshow/Remux.h>

#include <dshow/GstRef.h>

#include "BaseFilter.h"
#include "Filters.h"

#include <gst/gst.h>

#include <mutex>
#include <vector>

namespace velmo::dshow {

namespace {

// Shared between RemuxRecording, which keeps it on its stack, and OnPad, which runs on a streaming
// thread of the demultiplexer. RemuxRecording sets pipeline and mux before it starts the pipeline;
// OnPad fills in the rest under mutex as pads appear, and the results are read once the pipeline
// is back at NULL.
struct RemuxState {
    GstElement* pipeline = nullptr;
    GstElement* mux = nullptr;
    std::mutex mutex;
    int streams = 0;
    int videoStreams = 0;
    bool unlinked = false;  // a stream the multiplexer cannot take
    // In units of 100 ns. It stays 0 when no video caps carry a frame rate; with several video
    // streams the last one that has a rate wins.
    REFERENCE_TIME frameDuration = 0;
};

// A stream of the demultiplexer goes through a queue (the demultiplexer
// feeds all streams from one thread; the multiplexer interleaves them) and,
// for H.264, the parser that gives the multiplexer whole access units.
void OnPad(GstElement*, GstPad* pad, gpointer data) {
    auto* state = static_cast<RemuxState*>(data);
    GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = AdoptGst(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.Get()))
        return;
    const GstStructure* s = gst_caps_get_structure(caps.Get(), 0);
    const std::string name = gst_structure_get_name(s);
    // Motion JPEG has the caps name image/jpeg, so image types count as video. Pads of other kinds
    // are passed over without setting unlinked.
    const bool video = name.rfind("video/", 0) == 0 || name.rfind("image/", 0) == 0;
    const bool audio = name.rfind("audio/", 0) == 0;
    if (!video && !audio)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    int num = 0, den = 0;
    // 30000/1001 frames per second gives 10000000 * 1001 / 30000 = 333666; the tests for positive
    // values keep a variable rate of 0/1 out of the division.
    if (video && gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
        state->frameDuration = static_cast<REFERENCE_TIME>(10000000LL * den / num);
    std::vector<GstElement*> chain{gst_element_factory_make("queue", nullptr)};
    if (name == "video/x-h264")
        chain.push_back(gst_element_factory_make("h264parse", nullptr));
    for (GstElement* e : chain)
        if (!e) {
            state->unlinked = true;
            return;
        }
    // Zero lifts each limit. A full queue would block the demultiplexer's one thread while the
    // multiplexer still waits for data of another stream, and neither could go on.
    g_object_set(chain.front(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    for (GstElement* e : chain) {
        gst_bin_add(GST_BIN(state->pipeline), e);
        // The pipeline is already starting when pads appear, so an element added now must be
        // brought to its state or it would stay at NULL and refuse data.
        gst_element_sync_state_with_parent(e);
    }
    for (std::size_t i = 1; i < chain.size(); ++i)
        gst_element_link(chain[i - 1], chain[i]);
    GstRef<GstPad> muxPad =
        AdoptGst(gst_element_request_pad_simple(state->mux, video ? "video_%u" : "audio_%u"));
    GstRef<GstPad> queueSink = StaticPad(chain.front(), "sink");
    GstRef<GstPad> last = StaticPad(chain.back(), "src");
    if (!muxPad || gst_pad_link(pad, queueSink.Get()) != GST_PAD_LINK_OK ||
        gst_pad_link(last.Get(), muxPad.Get()) != GST_PAD_LINK_OK) {
        state->unlinked = true;
        return;
    }
    // Counted only once linked at both ends, so the totals are streams that reach the multiplexer.
    ++state->streams;
    if (video)
        ++state->videoStreams;
}

}  // namespace

RemuxResult RemuxRecording(const std::string& in, const std::string& out, bool asf, int timeoutMs) {
    EnsureGstreamer();
    RemuxResult result;
    RemuxState state;
    GstRef<GstElement> pipeline = SinkGst(gst_pipeline_new("remux"));
    state.pipeline = pipeline.Get();
    GstElement* src = MakeElement("filesrc");
    GstElement* demux = MakeElement(asf ? "asfdemux" : "avidemux");
    GstElement* mux = MakeElement(asf ? "asfmux" : "avimux");
    GstElement* sink = MakeElement("filesink");
    if (!AddToBin(GST_BIN(pipeline.Get()), {src, demux, mux, sink}) ||
        !gst_element_link(src, demux) || !gst_element_link(mux, sink)) {
        result.error = "the demultiplexer or multiplexer is missing";
        return result;
    }
    state.mux = mux;
    g_object_set(src, "location", in.c_str(), nullptr);
    // Without sync the sink writes as fast as data comes instead of at the recording's own pace.
    g_object_set(sink, "location", out.c_str(), "sync", FALSE, nullptr);
    g_signal_connect(demux, "pad-added", G_CALLBACK(OnPad), &state);

    GstRef<GstBus> bus = AdoptGst(gst_element_get_bus(pipeline.Get()));
    if (gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
        result.error = "the file cannot be read";
        return result;
    }
    // Waits for the first end of stream or error; null means that timeoutMs ran out.
    GstRef<GstMessage> msg = AdoptGst(gst_bus_timed_pop_filtered(
        bus.Get(), static_cast<GstClockTime>(timeoutMs) * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (!msg) {
        result.error = "the file was not rewritten in time";
    } else if (GST_MESSAGE_TYPE(msg.Get()) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg.Get(), &err, nullptr);
        result.error = err ? err->message : "the file cannot be rewritten";
        g_clear_error(&err);
    }
    // Stops the streaming threads, so OnPad can no longer touch state, and closes the output file
    // before the header is edited below.
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    std::lock_guard<std::mutex> lock(state.mutex);
    result.streams = state.streams;
    result.videoStreams = state.videoStreams;
    // The pipeline's own error takes precedence. One stream that could not be linked fails the
    // whole result, even if the others were written.
    if (result.error.empty() && state.unlinked)
        result.error = "a stream of the file cannot be written again";
    if (result.error.empty() && state.streams == 0)
        result.error = "the file holds no stream";
    result.ok = result.error.empty();
    if (result.ok && asf)
        WriteAsfFrameDuration(out, state.frameDuration);
    return result;
}

}  // namespace velmo::dshow
