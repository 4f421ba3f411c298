// What GStreamer's discoverer and its decoders make of a written file, for the
// tests of the media layer and of the layers above it that record through it.
#pragma once

#include <dshow/GstRef.h>

#include <gst/gst.h>
#include <gst/audio/audio.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <string>

namespace velmo::dshow::test {

// What GStreamer's discoverer makes of a file.
struct FileReport {
    bool ok = false;
    std::string container;
    int videoStreams = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    double seconds = 0;
    std::string error;
};

inline FileReport Discover(const std::string& path) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    FileReport r;
    GError* err = nullptr;
    GstRef<GstDiscoverer> d = AdoptGst(gst_discoverer_new(10 * GST_SECOND, &err));
    if (!d) {
        r.error = err ? err->message : "no discoverer";
        g_clear_error(&err);
        return r;
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstRef<GstDiscovererInfo> info = AdoptGst(gst_discoverer_discover_uri(d.Get(), uri, &err));
    g_free(uri);
    if (err) {
        r.error = err->message;
        g_clear_error(&err);
    }
    if (info && gst_discoverer_info_get_result(info.Get()) == GST_DISCOVERER_OK) {
        r.ok = true;
        r.seconds = static_cast<double>(gst_discoverer_info_get_duration(info.Get())) / GST_SECOND;
        GstRef<GstDiscovererStreamInfo> top =
            AdoptGst(gst_discoverer_info_get_stream_info(info.Get()));
        if (top)
            if (GstRef<GstCaps> caps = AdoptGst(gst_discoverer_stream_info_get_caps(top.Get())))
                r.container = gst_structure_get_name(gst_caps_get_structure(caps.Get(), 0));
        GList* v = gst_discoverer_info_get_video_streams(info.Get());
        GList* a = gst_discoverer_info_get_audio_streams(info.Get());
        r.videoStreams = static_cast<int>(g_list_length(v));
        r.audioStreams = static_cast<int>(g_list_length(a));
        if (v) {
            auto* vi = static_cast<GstDiscovererVideoInfo*>(v->data);
            r.width = static_cast<int>(gst_discoverer_video_info_get_width(vi));
            r.height = static_cast<int>(gst_discoverer_video_info_get_height(vi));
        }
        gst_discoverer_stream_info_list_free(v);
        gst_discoverer_stream_info_list_free(a);
    }
    return r;
}

// What a decoder makes of one kind of stream of a file: every decoded
// buffer is counted, with the first timestamp and the end of the last one.
struct DecodedStream {
    int buffers = 0;
    double firstSeconds = -1;      // PTS of the first decoded buffer
    double endSeconds = 0;         // PTS plus duration of the last one
    double sampleSeconds = 0;      // audio: decoded samples over the rate
    int rateNum = 0, rateDen = 1;  // video: the decoded stream's frame rate
};

struct DecodeReport {
    bool ok = false;
    std::string error;
    DecodedStream video, audio;
};

namespace detail {

struct DecodeState {
    GstElement* pipeline = nullptr;
    DecodeReport* report = nullptr;
};

inline GstPadProbeReturn CountDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* stream = static_cast<DecodedStream*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstClockTime pts = GST_BUFFER_PTS(buf);
    ++stream->buffers;
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        double start = static_cast<double>(pts) / GST_SECOND;
        if (stream->firstSeconds < 0)
            stream->firstSeconds = start;
        double end = start;
        if (GST_BUFFER_DURATION_IS_VALID(buf))
            end += static_cast<double>(GST_BUFFER_DURATION(buf)) / GST_SECOND;
        stream->endSeconds = std::max(stream->endSeconds, end);
    }
    if (GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad))) {
        GstStructure* s = gst_caps_get_structure(caps.Get(), 0);
        GstAudioInfo ai;
        if (g_str_has_prefix(gst_structure_get_name(s), "audio/") &&
            gst_audio_info_from_caps(&ai, caps.Get()) && GST_AUDIO_INFO_BPF(&ai) > 0 &&
            GST_AUDIO_INFO_RATE(&ai) > 0)
            stream->sampleSeconds += static_cast<double>(gst_buffer_get_size(buf)) /
                                     GST_AUDIO_INFO_BPF(&ai) / GST_AUDIO_INFO_RATE(&ai);
        gst_structure_get_fraction(s, "framerate", &stream->rateNum, &stream->rateDen);
    }
    return GST_PAD_PROBE_OK;
}

inline void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
    auto* state = static_cast<DecodeState*>(data);
    GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = AdoptGst(gst_pad_query_caps(pad, nullptr));
    const char* name = gst_structure_get_name(gst_caps_get_structure(caps.Get(), 0));
    DecodedStream* stream = g_str_has_prefix(name, "video/x-raw")   ? &state->report->video
                            : g_str_has_prefix(name, "audio/x-raw") ? &state->report->audio
                                                                    : nullptr;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(state->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstRef<GstPad> sinkPad = AdoptGst(gst_element_get_static_pad(sink, "sink"));
    if (stream)
        gst_pad_add_probe(sinkPad.Get(), GST_PAD_PROBE_TYPE_BUFFER, &CountDecoded, stream, nullptr);
    gst_pad_link(pad, sinkPad.Get());
}

// Decodes the file in pipeline (uridecodebin, whose every decoded pad
// onPad(data) links) to its end, bounded by 60 s, and leaves the pipeline
// stopped; "" when it got there, else what went wrong.
inline std::string DecodeToEnd(GstElement* pipeline, const std::string& path, GCallback onPad,
                               gpointer data) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElement* src = gst_element_factory_make("uridecodebin", nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(src, "uri", uri, nullptr);
    g_free(uri);
    gst_bin_add(GST_BIN(pipeline), src);
    g_signal_connect(src, "pad-added", onPad, data);
    GstRef<GstBus> bus = AdoptGst(gst_element_get_bus(pipeline));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstRef<GstMessage> msg = AdoptGst(gst_bus_timed_pop_filtered(
        bus.Get(), 60 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    std::string error;
    if (!msg) {
        error = "the decoder did not reach the end of the file";
    } else if (GST_MESSAGE_TYPE(msg.Get()) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg.Get(), &err, nullptr);
        error = err ? err->message : "decode error";
        g_clear_error(&err);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return error;
}

}  // namespace detail

// Decodes the whole file as a player would (uridecodebin) and counts what
// comes out of the decoders, picture and sound apart.
inline DecodeReport Decode(const std::string& path) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    DecodeReport r;
    detail::DecodeState state;
    state.report = &r;
    state.pipeline = gst_pipeline_new(nullptr);
    GstRef<GstElement> pipeline = SinkGst(state.pipeline);
    r.error = detail::DecodeToEnd(state.pipeline, path, G_CALLBACK(detail::OnDecodedPad), &state);
    r.ok = r.error.empty();
    return r;
}

}  // namespace velmo::dshow::test
