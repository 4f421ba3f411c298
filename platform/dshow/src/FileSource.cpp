// The source filter of a media file: the file is probed once (bounded) to
// learn its streams, then decoded by decodebin into a YUY2 "Video" and a
// 16-bit PCM "Audio" output.
#include "Filters.h"

#include <gst/pbutils/pbutils.h>

#include <sys/stat.h>

#include <cstring>

namespace velmo::dshow {

namespace {

// Open waits for the probe on the calling thread, so this also bounds how long a caller can be
// held up. A probe that runs out of time does not yield GST_DISCOVERER_OK and ends as
// VFW_E_INVALID_FILE_FORMAT.
constexpr GstClockTime kProbeTimeout = 5 * GST_SECOND;

// The header is filled in as a local struct and copied bytewise into mt.format. YUY2 takes two
// bytes per pixel, so a 640x480 picture has a biSizeImage and an lSampleSize of 614400.
AM_MEDIA_TYPE VideoType(int w, int h, int fpsN, int fpsD) {
    AM_MEDIA_TYPE mt = MakeMajorType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    VIDEOINFOHEADER vih;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    vih.bmiHeader.biBitCount = 16;
    vih.bmiHeader.biCompression = FOURCC_YUY2;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(w) * 2 * static_cast<DWORD>(h);
    // Frame time in units of 100 ns: 30000/1001 fps gives 10000000 * 1001 / 30000 = 333666. The LL
    // constant keeps the product in 64 bits. A rate of 0 falls back to 333333, about 30 fps.
    vih.AvgTimePerFrame = fpsN > 0 ? 10000000LL * fpsD / fpsN : 333333;
    mt.formattype = FORMAT_VideoInfo;
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    return mt;
}

// Open must succeed before the filter is of use: it learns the streams and then calls Build, which
// creates one pin per kind of stream found. The links behind decodebin come later, in OnPadAdded,
// once the decoder knows what the file holds.
class FileSource final : public BaseFilter {
  public:
    FileSource() : BaseFilter(GUID_NULL, "filesource") {}

    [[nodiscard]] HRESULT Open(const std::string& path) {
        struct stat st;
        // Checked ahead of the probe so that a missing file is reported as such and not as a bad
        // format.
        if (::stat(path.c_str(), &st) != 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // The discoverer takes a URI, while filesrc in Build gets the plain path.
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        if (!uri)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        GstRef<GstDiscoverer> disc = AdoptGst(gst_discoverer_new(kProbeTimeout, nullptr));
        GstRef<GstDiscovererInfo> info =
            AdoptGst(disc ? gst_discoverer_discover_uri(disc.Get(), uri, nullptr) : nullptr);
        g_free(uri);
        HRESULT hr = VFW_E_INVALID_FILE_FORMAT;
        if (info && gst_discoverer_info_get_result(info.Get()) == GST_DISCOVERER_OK) {
            duration_ = gst_discoverer_info_get_duration(info.Get());
            GList* videos = gst_discoverer_info_get_video_streams(info.Get());
            GList* audios = gst_discoverer_info_get_audio_streams(info.Get());
            if (videos) {
                // The first stream of each kind describes the pin; v and a point into the lists
                // and must not be used once those are freed below.
                auto* v = static_cast<GstDiscovererVideoInfo*>(videos->data);
                video_ =
                    VideoType(static_cast<int>(gst_discoverer_video_info_get_width(v)),
                              static_cast<int>(gst_discoverer_video_info_get_height(v)),
                              static_cast<int>(gst_discoverer_video_info_get_framerate_num(v)),
                              static_cast<int>(gst_discoverer_video_info_get_framerate_denom(v)));
            }
            if (audios) {
                auto* a = static_cast<GstDiscovererAudioInfo*>(audios->data);
                int rate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(a));
                int ch = static_cast<int>(gst_discoverer_audio_info_get_channels(a));
                // A missing rate becomes 44100 and a channel count outside 1 to 8 becomes stereo,
                // so the type can still be turned into caps.
                audio_ = MakePcmType(rate > 0 ? rate : 44100, ch > 0 && ch <= 8 ? ch : 2, 16);
            }
            hasVideo_ = videos != nullptr;
            hasAudio_ = audios != nullptr;
            gst_discoverer_stream_info_list_free(videos);
            gst_discoverer_stream_info_list_free(audios);
            hr = hasVideo_ || hasAudio_ ? S_OK : VFW_E_INVALID_FILE_FORMAT;
        }
        if (FAILED(hr))
            return hr;
        return Build(path);
    }

    // Without a picture videoPin_ stays null, so the audio pin gets its own type here too.
    AM_MEDIA_TYPE OutputType(Pin* out) override { return out == videoPin_ ? video_ : audio_; }

  private:
    [[nodiscard]] HRESULT Build(const std::string& path) {
        GstElement* src = MakeElement("filesrc");
        GstElement* dec = MakeElement("decodebin");
        if (!AddChain({src, dec}))
            return E_FAIL;
        g_object_set(src, "location", path.c_str(), nullptr);
        if (hasVideo_) {
            GstElement* conv = MakeElement("videoconvert");
            GstElement* caps = MakeElement("capsfilter");
            if (!AddChain({conv, caps}))
                return E_FAIL;
            GstRef<GstCaps> c = AdoptGst(
                gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", nullptr));
            g_object_set(caps, "caps", c.Get(), nullptr);
            // decodebin has no output pads yet, so the entry pad of the branch is kept for
            // OnPadAdded to link.
            videoIn_ = StaticPad(conv, "sink");
            videoPin_ =
                AddPin(PINDIR_OUTPUT, L"Video", GUID_NULL, {video_}, StaticPad(caps, "src"));
        }
        if (hasAudio_) {
            GstElement* conv = MakeElement("audioconvert");
            GstElement* caps = MakeElement("capsfilter");
            if (!AddChain({conv, MakeElement("audioresample"), caps}))
                return E_FAIL;
            // The full PCM layout is fixed by caps, so the samples that flow match the type the
            // pin announces.
            GstRef<GstCaps> c = AdoptGst(CapsFromMediaType(audio_));
            g_object_set(caps, "caps", c.Get(), nullptr);
            audioIn_ = StaticPad(conv, "sink");
            audioPin_ =
                AddPin(PINDIR_OUTPUT, L"Audio", GUID_NULL, {audio_}, StaticPad(caps, "src"));
        }
        g_signal_connect(dec, "pad-added", G_CALLBACK(&FileSource::OnPadAdded), this);
        // The length in nanoseconds travels with the bin under this key, where
        // FilterGraph::GetDuration looks it up before the first run. The destroy callback frees
        // the copy together with the bin.
        g_object_set_data_full(G_OBJECT(Bin()), "duration", new guint64(duration_),
                               [](gpointer p) { delete static_cast<guint64*>(p); });
        return S_OK;
    }

    // Called by decodebin for each decoded stream. The pad is sorted by its media type and linked
    // to the waiting branch; a stream whose kind has no branch is left alone.
    static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
        auto* self = static_cast<FileSource*>(data);
        // A new pad may not have negotiated caps yet; then what it could produce is asked instead.
        GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad));
        if (!caps)
            caps = AdoptGst(gst_pad_query_caps(pad, nullptr));
        const char* name = gst_structure_get_name(gst_caps_get_structure(caps.Get(), 0));
        GstPad* target = nullptr;
        if (g_str_has_prefix(name, "video/"))
            target = self->videoIn_.Get();
        else if (g_str_has_prefix(name, "audio/"))
            target = self->audioIn_.Get();
        // The first pad of a kind takes the branch, so a second sound track stays unlinked.
        if (target && !gst_pad_is_linked(target))
            gst_pad_link(pad, target);
    }

  private:
    bool hasVideo_ = false, hasAudio_ = false;
    AM_MEDIA_TYPE video_, audio_;
    Pin* videoPin_ = nullptr;
    Pin* audioPin_ = nullptr;
    // Entry pads of the two converter branches; null where the file has no such stream.
    GstRef<GstPad> videoIn_, audioIn_;
    guint64 duration_ = 0;
};

}  // namespace

ComPtr<BaseFilter> CreateFileSource(const std::string& path, HRESULT* hr) {
    auto* f = new FileSource();
    // The new object's first reference is adopted before Open, so a failed Open releases the
    // half-built filter on return. The caller then gets null and the reason in hr.
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    *hr = f->Open(path);
    return SUCCEEDED(*hr) ? p : nullptr;
}

}  // namespace velmo::dshow
