// What GStreamer's discoverer and its decoders make of a written file, for the
// tests of the media layer and of the layers above it that record through it.
#pragma once

#include <dshow/GstRef.h>

#include <gst/gst.h>
#include <gst/audio/audio.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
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
// buffer is counted, with the first timestamp and the end of the last one;
// and what the decoder was given: the coded format as the demultiplexer and
// parser describe it, and for a picture the sampling it decodes to.
struct DecodedStream {
    int buffers = 0;
    double firstSeconds = -1;      // PTS of the first decoded buffer
    double endSeconds = 0;         // PTS plus duration of the last one
    double sampleSeconds = 0;      // audio: decoded samples over the rate
    int rateNum = 0, rateDen = 1;  // video: the decoded stream's frame rate
    std::string codec;             // the coded caps' name, "video/x-h264"
    std::string profile;           // their "profile", where the format has one
    // The sampling the coded picture states: the caps' "chroma-format"
    // (H.264) or the frame header's (JPEG); "" where it states none.
    std::string codedChroma;
    std::string decodedChroma;  // the decoded picture's: "4:2:0", "4:2:2", "4:4:4" or "RGB"
    // The stream's sampling: what the coded picture states, else what it
    // decodes to. (jpegdec puts out 4:2:0 from 4:2:2 frames.)
    const std::string& Chroma() const { return codedChroma.empty() ? decodedChroma : codedChroma; }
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

// The sampling of a raw picture format: its chroma planes' subsampling.
inline std::string ChromaOf(GstVideoFormat format) {
    const GstVideoFormatInfo* f = gst_video_format_get_info(format);
    if (!f || format == GST_VIDEO_FORMAT_UNKNOWN)
        return "";
    if (GST_VIDEO_FORMAT_INFO_IS_RGB(f))
        return "RGB";
    if (!GST_VIDEO_FORMAT_INFO_IS_YUV(f))
        return gst_video_format_to_string(format);
    const int w = GST_VIDEO_FORMAT_INFO_W_SUB(f, 1), h = GST_VIDEO_FORMAT_INFO_H_SUB(f, 1);
    return w == 1 && h == 1   ? "4:2:0"
           : w == 1 && h == 0 ? "4:2:2"
           : w == 0 && h == 0 ? "4:4:4"
           : w == 2 && h == 0 ? "4:1:1"
                              : gst_video_format_to_string(format);
}

// The sampling a JPEG frame header (SOF) states: its chroma components'
// sampling factors against the first one's, or RGB for components named R,
// G and B. "" when the frame has no such header.
inline std::string JpegSampling(const guint8* d, gsize size) {
    for (gsize at = 2; at + 4 <= size && d[at] == 0xFF;) {
        const guint8 marker = d[at + 1];
        const gsize length = (gsize(d[at + 2]) << 8) | d[at + 3];
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader && at + 10 <= size && length >= 8 && at + 2 + length <= size) {
            const int components = d[at + 9];
            if (components == 1)
                return "4:0:0";
            if (components != 3 || length < gsize(8 + 3 * components))
                return "";
            const guint8* c = d + at + 10;  // id, sampling (H << 4 | V), table
            if (c[0] == 'R' && c[3] == 'G' && c[6] == 'B')
                return "RGB";
            const int h = c[1] >> 4, v = c[1] & 15, ch = c[4] >> 4, cv = c[4] & 15;
            if (ch == 0 || cv == 0)
                return "";
            return h == 2 * ch && v == 2 * cv ? "4:2:0"
                   : h == 2 * ch && v == cv   ? "4:2:2"
                   : h == ch && v == cv       ? "4:4:4"
                                              : "";
        }
        at += 2 + length;
    }
    return "";
}

// What a decoder is given, read from its input: the caps as they arrive and,
// for JPEG, the first frame's header.
inline GstPadProbeReturn NoteCodedCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* stream = static_cast<DecodedStream*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (stream->codec == "image/jpeg" && stream->codedChroma.empty()) {
            GstMapInfo map;
            GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
            if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
                stream->codedChroma = JpegSampling(map.data, map.size);
                gst_buffer_unmap(buf, &map);
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    stream->codec = gst_structure_get_name(s);
    const char* profile = gst_structure_get_string(s, "profile");
    stream->profile = profile ? profile : "";
    const char* chroma = gst_structure_get_string(s, "chroma-format");
    stream->codedChroma = chroma ? chroma : "";
    return GST_PAD_PROBE_OK;
}

// Every decoder that decodebin plugs in: its input is watched for the
// coded caps of the picture or the sound it decodes.
inline void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* state = static_cast<DecodeState*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klass =
        factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !std::strstr(klass, "Decoder"))
        return;
    DecodedStream* stream = std::strstr(klass, "Audio") ? &state->report->audio
                            : std::strstr(klass, "Video") || std::strstr(klass, "Image")
                                ? &state->report->video
                                : nullptr;
    GstRef<GstPad> sink = AdoptGst(gst_element_get_static_pad(element, "sink"));
    if (stream && sink)
        gst_pad_add_probe(sink.Get(),
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_BUFFER),
                          &NoteCodedCaps, stream, nullptr);
}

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
        if (g_str_has_prefix(gst_structure_get_name(s), "video/"))
            if (const char* format = gst_structure_get_string(s, "format"))
                stream->decodedChroma = ChromaOf(gst_video_format_from_string(format));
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
    // The coded streams' forms (profile, sampling) are read off the parsers
    // and decoders as the decoding bin adds them.
    g_signal_connect(state.pipeline, "deep-element-added", G_CALLBACK(detail::OnElementAdded),
                     &state);
    GstRef<GstElement> pipeline = SinkGst(state.pipeline);
    r.error = detail::DecodeToEnd(state.pipeline, path, G_CALLBACK(detail::OnDecodedPad), &state);
    r.ok = r.error.empty();
    return r;
}

}  // namespace velmo::dshow::test
