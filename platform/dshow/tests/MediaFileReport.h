// What GStreamer's discoverer makes of a written file, for the tests of the
// media layer and of the layers above it that record through it.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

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
    GstDiscoverer* d = gst_discoverer_new(10 * GST_SECOND, &err);
    if (!d) {
        r.error = err ? err->message : "no discoverer";
        g_clear_error(&err);
        return r;
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, &err);
    g_free(uri);
    if (err) {
        r.error = err->message;
        g_clear_error(&err);
    }
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        r.ok = true;
        r.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
        if (top) {
            GstCaps* caps = gst_discoverer_stream_info_get_caps(top);
            if (caps) {
                r.container = gst_structure_get_name(gst_caps_get_structure(caps, 0));
                gst_caps_unref(caps);
            }
            gst_discoverer_stream_info_unref(top);
        }
        GList* v = gst_discoverer_info_get_video_streams(info);
        GList* a = gst_discoverer_info_get_audio_streams(info);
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
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(d);
    return r;
}

}  // namespace velmo::dshow::test
