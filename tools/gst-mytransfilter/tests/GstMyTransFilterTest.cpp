// The "mytransfilter" element in real pipelines: negotiation in both
// formats, stamps where the filter puts them, zoom, stills through the
// action signal, motion events and properties.
#include <dshow/GstRef.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// GLib allocates its per-process tables when it is loaded and keeps them;
// the leak checker of sanitizer builds should not count them.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name. Each returned line is a "leak:" pattern
    // matched against the frames of an allocation's stack, so a block whose stack touches the GLib
    // library goes unreported.
    return "leak:libglib-2.0.so\n";
}

namespace {

using velmo::dshow::AdoptGst;
using velmo::dshow::GstRef;
using velmo::dshow::SinkGst;

// Holds one pipeline per test. Launch() builds it from a gst-launch style description, PullAll()
// plays it to the end and copies the frames out, and Drop() stops it. A test may run several
// pipelines in turn if it calls Drop() between them.
class GstElementTest : public ::testing::Test {
  protected:
    // GStreamer must be initialised before any factory lookup or parse, and once for the whole
    // suite is enough.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // Runs after a failed ASSERT too, so a test that returns early still has its pipeline stopped.
    void TearDown() override { Drop(); }

    // Builds the pipeline; false when it does not parse.
    bool Launch(const std::string& description) {
        GError* error = nullptr;
        // gst_parse_launch can set the error and still return a partly built pipeline. The error
        // therefore decides the result, and whatever was built stays in pipeline_ for Drop() to
        // release.
        pipeline_ = SinkGst(gst_parse_launch(description.c_str(), &error));
        if (error) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return false;
        }
        return static_cast<bool>(pipeline_);
    }

    // Stops the pipeline and lets it go.
    void Drop() {
        // The order matters: GStreamer wants an element in the NULL state before its last
        // reference goes. pipeline_ is empty here when Launch() failed or Drop() has already run.
        if (pipeline_)
            gst_element_set_state(pipeline_.Get(), GST_STATE_NULL);
        pipeline_.Reset();
    }

    // gst_bin_get_by_name returns a new reference, which the GstRef takes over, or null when no
    // element has that name.
    GstRef<GstElement> Get(const char* name) {
        return AdoptGst(gst_bin_get_by_name(GST_BIN(pipeline_.Get()), name));
    }

    // Plays the pipeline and collects every frame the appsink "sink" gets.
    std::vector<std::vector<guint8>> PullAll() {
        std::vector<std::vector<guint8>> frames;
        GstRef<GstElement> sink = Get("sink");
        // The ASSERT macros need a function returning void, so this one records the failure and
        // then returns an empty list.
        EXPECT_TRUE(sink);
        if (!sink)
            return frames;
        EXPECT_NE(gst_element_set_state(pipeline_.Get(), GST_STATE_PLAYING),
                  GST_STATE_CHANGE_FAILURE);
        // The loop ends at end of stream or when no sample arrives within five seconds. A stalled
        // pipeline thus gives too few frames, which the callers' size checks catch, instead of
        // hanging the test.
        while (GstRef<GstSample> sample = Pull(sink.Get())) {
            GstBuffer* buf = gst_sample_get_buffer(sample.Get());
            GstMapInfo map;
            if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
                // The bytes are copied because map.data is valid only until the unmap below.
                frames.emplace_back(map.data, map.data + map.size);
                gst_buffer_unmap(buf, &map);
            }
        }
        return frames;
    }

    static GstRef<GstSample> Pull(GstElement* appsink) {
        return AdoptGst(gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), 5 * GST_SECOND));
    }

    GstRef<GstElement> pipeline_;
};

// Gives the head of a launch description. It ends in " ! ", so the caller appends the next element
// directly. The caps pin format, size and rate, which leaves the filter no other input to
// negotiate.
std::string Source(const char* format, int w, int h, int buffers, const char* pattern = "black") {
    return "videotestsrc name=src num-buffers=" + std::to_string(buffers) + " pattern=" + pattern +
           " ! video/x-raw,format=" + format + ",width=" + std::to_string(w) +
           ",height=" + std::to_string(h) + ",framerate=30/1 ! ";
}

// sync=false delivers frames without waiting for the clock. wait-on-eos=false lets end of stream
// pass while samples are still queued, which the tests with a second, later read appsink rely on.
const char* kSink = " ! appsink name=sink sync=false wait-on-eos=false";

TEST_F(GstElementTest, FactoryIsRegistered) {
    GstRef<GstElementFactory> factory = AdoptGst(gst_element_factory_find("mytransfilter"));
    // The plugin path goes into the failure message because a wrong path is the likely cause. The
    // fallback covers an unset variable.
    ASSERT_TRUE(factory) << "GST_PLUGIN_PATH=" << (g_getenv("GST_PLUGIN_PATH") ?: "");
}

TEST_F(GstElementTest, Yuy2DateStampTopLeft) {
    ASSERT_TRUE(Launch(Source("YUY2", 320, 240, 3) + "mytransfilter date-stamp=true" + kSink));
    const auto frames = PullAll();
    ASSERT_EQ(frames.size(), 3u);
    int lit = 0, outside = 0;
    for (int row = 0; row < 240; ++row)
        for (int x = 0; x < 320; ++x) {
            // YUY2 has two bytes per pixel with luma at the even offsets. Pixel (x 3, row 1) has
            // its luma at byte 2 * (320 + 3) = 646.
            const bool stamp = frames[0][2 * (row * 320 + x)] == 81;
            lit += stamp;
            outside += stamp && (row >= 24 || x >= 160);
        }
    // A minimum count is needed because a frame without any stamp would pass the check for pixels
    // outside the corner.
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(GstElementTest, BgrFramesAreSeenBottomUp) {
    // The RGB24 date sits at the bottom right of the picture; in GStreamer's
    // top-down rows that is the last rows.
    ASSERT_TRUE(Launch(Source("BGR", 320, 240, 2) + "mytransfilter date-stamp=true" + kSink));
    const auto frames = PullAll();
    ASSERT_EQ(frames.size(), 2u);
    int lit = 0, misplaced = 0;
    for (int row = 0; row < 240; ++row)
        for (int x = 0; x < 320; ++x) {
            // BGR takes three bytes per pixel, and 320 * 3 = 960 is a multiple of four, so the
            // rows carry no padding and this index holds.
            const guint8* p = &frames[0][3 * (row * 320 + x)];
            const bool red = p[0] == 0 && p[1] == 0 && p[2] == 255;
            lit += red;
            // The stamp may touch rows 216 to 239 and columns 160 to 319 only.
            misplaced += red && (row < 240 - 24 || x < 160);
        }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(misplaced, 0);
}

TEST_F(GstElementTest, OddWidthAndNothingOnPassTheFrameIntact) {
    // The tee feeds the same frames to both branches. Each branch needs its own queue, and so its
    // own thread, or the first appsink to block in preroll would keep frames from the other.
    ASSERT_TRUE(Launch(Source("YUY2", 161, 120, 2, "smpte") + "tee name=t ! queue ! mytransfilter" +
                       kSink + " t. ! queue ! appsink name=plain sync=false wait-on-eos=false"));
    const auto frames = PullAll();
    ASSERT_EQ(frames.size(), 2u);
    // PullAll() read only "sink", so "plain" still has its samples queued and the first one pulled
    // matches frames[0].
    GstRef<GstSample> sample = Pull(Get("plain").Get());
    ASSERT_TRUE(sample);
    GstMapInfo map;
    GstBuffer* buf = gst_sample_get_buffer(sample.Get());
    ASSERT_TRUE(gst_buffer_map(buf, &map, GST_MAP_READ));
    EXPECT_EQ(std::vector<guint8>(map.data, map.data + map.size), frames[0]);
    gst_buffer_unmap(buf, &map);
}

TEST_F(GstElementTest, ZoomCentredAndByTable) {
    // A table of zeros: every pixel takes the first pixel's luma.
    ASSERT_TRUE(Launch(Source("YUY2", 64, 48, 1, "smpte") + "mytransfilter name=f" + kSink));
    std::vector<guint32> zeros(64 * 48, 0);
    // The table has one 32-bit entry per output pixel, and g_bytes_new copies it: 64 * 48 entries
    // of 4 bytes make 12288 bytes.
    GBytes* table = g_bytes_new(zeros.data(), zeros.size() * 4);
    g_object_set(Get("f").Get(), "zoom", 200, "zoom-table", table, nullptr);
    g_bytes_unref(table);
    const auto frames = PullAll();
    ASSERT_EQ(frames.size(), 1u);
    for (int i = 0; i < 64 * 48; ++i)
        ASSERT_EQ(frames[0][2 * i], frames[0][0]) << i;

    // Launch() merely replaces pipeline_, so the first pipeline has to be stopped before the
    // second is built.
    Drop();
    // No table: a centred 200 % window, so the top-left output pixel shows
    // the source pixel at a quarter of the width and height.
    ASSERT_TRUE(Launch(Source("YUY2", 64, 48, 1, "smpte") +
                       "tee name=t ! queue ! mytransfilter zoom=200" + kSink +
                       " t. ! queue ! appsink name=plain sync=false wait-on-eos=false"));
    const auto zoomed = PullAll();
    ASSERT_EQ(zoomed.size(), 1u);
    GstRef<GstSample> sample = Pull(Get("plain").Get());
    ASSERT_TRUE(sample);
    GstMapInfo map;
    GstBuffer* buf = gst_sample_get_buffer(sample.Get());
    ASSERT_TRUE(gst_buffer_map(buf, &map, GST_MAP_READ));
    // At 200 % the window is 32 by 24 source pixels starting at (16, 12). Output (0, 0) shows
    // source (16, 12) and output (63, 47) shows (47, 35). Only luma is compared.
    for (int row = 0; row < 48; ++row)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(zoomed[0][2 * (row * 64 + x)],
                      map.data[2 * ((row / 2 + 12) * 64 + x / 2 + 16)])
                << x << "," << row;
    gst_buffer_unmap(buf, &map);
}

TEST_F(GstElementTest, TakeStillFromALivePipeline) {
    ASSERT_TRUE(
        Launch("videotestsrc is-live=true pattern=black ! "
               "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1"
               " ! mytransfilter name=f ! fakesink sync=false"));
    GstRef<GstElement> filter = Get("f");
    GstElement* f = filter.Get();
    ASSERT_NE(gst_element_set_state(pipeline_.Get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // YUY2 frames serve stills only with still-by-filter.
    GBytes* none = nullptr;
    // The emit call is variadic and converts nothing, so the number must be passed as unsigned.
    // The last pointer receives the signal's return value.
    g_signal_emit_by_name(f, "take-still", 300u, &none);
    EXPECT_EQ(none, nullptr);
    g_object_set(f, "still-by-filter", TRUE, nullptr);
    GBytes* still = nullptr;
    g_signal_emit_by_name(f, "take-still", 5000u, &still);
    ASSERT_NE(still, nullptr);
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(g_bytes_get_data(still, &size));
    ASSERT_EQ(size, 160u * 120u * 3u);
    // Black (Y 16, U 128, V 128) converts to 16, 16, 16.
    for (gsize i = 0; i < size; ++i)
        ASSERT_EQ(data[i], 16) << i;
    // The caller owns the returned bytes and must release them before the variable is used for the
    // next still.
    g_bytes_unref(still);
    // frame-width and frame-height set the size the still is taken at.
    g_object_set(f, "frame-width", 80, "frame-height", 60, nullptr);
    g_signal_emit_by_name(f, "take-still", 5000u, &still);
    ASSERT_NE(still, nullptr);
    g_bytes_get_data(still, &size);
    EXPECT_EQ(size, 80u * 60u * 3u);
    g_bytes_unref(still);
    // Nothing is read back here; the test only shows that the signal can be emitted with three
    // integers on a playing pipeline.
    g_signal_emit_by_name(f, "set-elapsed-time", 1, 2, 3);
}

TEST_F(GstElementTest, MotionSignalFiresOnceOnAMovingBall) {
    ASSERT_TRUE(Launch(Source("BGR", 160, 120, 40, "ball") +
                       "mytransfilter name=f still-by-filter=true motion-enabled=true" + kSink));
    GstRef<GstElement> src = Get("src");
    ASSERT_TRUE(src);
    // Grey: below the glare limit.
    g_object_set(src.Get(), "foreground-color", 0xff808080u, nullptr);
    GstRef<GstElement> filter = Get("f");
    GstElement* f = filter.Get();
    // Atomic because the handler can run on a streaming thread while the test thread pulls frames.
    std::atomic<int> motions{0};
    // The plus sign turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. The counter travels as user data.
    g_signal_connect(f, "motion", G_CALLBACK(+[](GstElement*, gpointer data) {
                         static_cast<std::atomic<int>*>(data)->fetch_add(1);
                     }),
                     &motions);
    const auto frames = PullAll();
    EXPECT_EQ(frames.size(), 40u);
    EXPECT_EQ(motions.load(), 1);
    // Starts as TRUE so that a read that sets nothing fails the check. The filter is expected to
    // disarm itself once it has reported motion.
    gboolean armed = TRUE;
    g_object_get(f, "motion-enabled", &armed, nullptr);
    EXPECT_FALSE(armed);
}

TEST_F(GstElementTest, PropertiesReadBack) {
    GstRef<GstElement> filter = SinkGst(gst_element_factory_make("mytransfilter", nullptr));
    ASSERT_TRUE(filter);
    GstElement* f = filter.Get();
    g_object_set(f, "mix-text", "Audio Only", "date-stamp", TRUE, "time-stamp", TRUE,
                 "stream-debug", TRUE, "frame-width", 640, "frame-height", 480, "zoom", 150,
                 nullptr);
    // The start values all differ from the expected ones, so a property that is not written back
    // shows up.
    gchar* text = nullptr;
    gboolean date = FALSE, time = FALSE, debug = FALSE;
    gint w = 0, h = 0, zoom = 0;
    g_object_get(f, "mix-text", &text, "date-stamp", &date, "time-stamp", &time, "stream-debug",
                 &debug, "frame-width", &w, "frame-height", &h, "zoom", &zoom, nullptr);
    EXPECT_STREQ(text, "Audio Only");
    EXPECT_TRUE(date && time && debug);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(zoom, 150);
    // g_object_get returns a copy of a string property, which the caller frees.
    g_free(text);
}

TEST_F(GstElementTest, EveryOverlayOnAtOnceRunsInBothFormats) {
    for (const char* format : {"YUY2", "BGR"}) {
        // The quotes inside the description keep "Audio Only" together as one property value when
        // it is parsed.
        ASSERT_TRUE(
            Launch(Source(format, 640, 480, 5, "smpte") +
                   "mytransfilter date-stamp=true time-stamp=true still-by-filter=true "
                   "stream-debug=true motion-enabled=true zoom=150 mix-text=\"Audio Only\"" +
                   kSink));
        EXPECT_EQ(PullAll().size(), 5u) << format;
        Drop();
    }
}

}  // namespace
