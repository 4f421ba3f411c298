// The two ends of the whole-process preview benchmark
// (preview_process_bench.sh):
//
//   velmo_preview_probe bare
//     The bare pipeline: the simulated camera's 640x480 YUY2 frames at 30 a
//     second, as Kamview's preview receives them, through GStreamer's
//     converter into an X window of the same size (ximagesink), until
//     SIGTERM. Its window is titled "Velmo bare preview".
//   velmo_preview_probe watch X Y SECONDS
//     Reads the frame counter the simulated camera draws at the top left of
//     each frame from the screen of $DISPLAY, where the picture's top left
//     is at X,Y, as often as the server answers, for SECONDS; prints each
//     counter value once, with the moment it was first seen (steady clock,
//     nanoseconds, the clock of the camera's frame log).
#include <devices/VideoDevice.h>
#include "BenchSupport.h"
#include <gst/gst.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kWidth = 640, kHeight = 480, kFps = 30;

std::atomic<bool> gStop{false};

int Bare() {
    gst_init(nullptr, nullptr);
    g_set_application_name("Velmo bare preview");
    const std::string desc =
        "appsrc name=v is-live=true do-timestamp=true format=time caps=video/"
        "x-raw,format=YUY2,width=" +
        std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
        ",framerate=" + std::to_string(kFps) + "/1 ! videoconvert ! ximagesink";
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
    if (!pipeline || err) {
        std::fprintf(stderr, "bare preview: %s\n", err ? err->message : "not built");
        return 1;
    }
    GstElement* video = gst_bin_get_by_name(GST_BIN(pipeline), "v");
    std::shared_ptr<velmo::devices::IVideoCapture> camera;
    for (auto& dev : velmo::devices::EnumerateVideoInputDevices())
        if (dev->IsSimulated() && dev->Bind(&camera) == velmo::S_OK)
            break;
    if (!camera) {
        std::fprintf(stderr, "bare preview: no simulated camera\n");
        return 1;
    }
    velmo::devices::VideoFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.frameInterval = 10000000 / kFps;
    velmo::devices::VideoStreamCallbacks callbacks;
    callbacks.onSample = [&](const velmo::devices::VideoSample& s) {
        GstBuffer* buffer = gst_buffer_new_memdup(s.data, s.size);
        GstFlowReturn ret;
        g_signal_emit_by_name(video, "push-buffer", buffer, &ret);
        gst_buffer_unref(buffer);
    };
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::unique_ptr<velmo::devices::IVideoStream> stream;
    if (velmo::FAILED(camera->OpenStream(format, callbacks, &stream))) {
        std::fprintf(stderr, "bare preview: the camera would not stream\n");
        return 1;
    }
    std::signal(SIGTERM, [](int) { gStop = true; });
    GstBus* bus = gst_element_get_bus(pipeline);
    int rc = 0;
    while (!gStop) {
        GstMessage* m = gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND, GST_MESSAGE_ERROR);
        if (m) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            std::fprintf(stderr, "bare preview: %s\n", e ? e->message : "error");
            g_clear_error(&e);
            gst_message_unref(m);
            rc = 1;
            break;
        }
    }
    stream.reset();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(video);
    gst_object_unref(pipeline);
    return rc;
}

// The simulated camera's counter at 640x480: six digits of 3 x 5 cells of
// 6 pixels, the first at 18,18, 24 pixels apart, light on dark. -1 where a
// digit is not one of the ten (a frame half drawn, another picture).
long ReadCounter(XImage* image) {
    static const int kDigits[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    constexpr int cell = 6, first = 18, step = 24;
    long value = 0;
    for (int d = 0; d < 6; ++d) {
        int rows[5] = {};
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                const unsigned long p = XGetPixel(image, first + d * step + col * cell + cell / 2,
                                                  first + row * cell + cell / 2);
                const unsigned g = (p >> 8) & 0xFF;
                if (g > 128)
                    rows[row] |= 4 >> col;
            }
        int digit = -1;
        for (int k = 0; k < 10; ++k)
            if (std::memcmp(rows, kDigits[k], sizeof rows) == 0)
                digit = k;
        if (digit < 0)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

int Watch(int x, int y, double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "watch: no display\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const Window root = DefaultRootWindow(display);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    long last = -1;
    long seen = 0;
    while (Clock::now() < end) {
        XImage* image = XGetImage(display, root, x, y, 160, 60, AllPlanes, ZPixmap);
        const auto now = Clock::now();
        if (!image)
            continue;
        const long value = ReadCounter(image);
        XDestroyImage(image);
        if (value >= 0 && value != last) {
            std::printf("%ld %lld\n", value,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   now.time_since_epoch())
                                                   .count()));
            last = value;
            ++seen;
        }
    }
    XCloseDisplay(display);
    return seen > 0 ? 0 : 1;
}

}  // namespace

constexpr char kUsage[] =
    "Usage: velmo_preview_probe bare | watch X Y SECONDS\n"
    "The two ends of the whole-process preview benchmark (preview_process_bench.sh):\n"
    "  bare                the bare pipeline: the simulated camera's 640x480 YUY2\n"
    "                      frames through GStreamer's converter into an X window\n"
    "                      titled \"Velmo bare preview\", until SIGTERM\n"
    "  watch X Y SECONDS   reads the frame counter the simulated camera draws from\n"
    "                      the screen of $DISPLAY, the picture's top left at X,Y,\n"
    "                      for SECONDS, and prints each value with the moment it\n"
    "                      was first seen\n"
    "\n";

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::string usage = std::string(kUsage) + velmo::bench::kInfoOptions;
    if (velmo::bench::AnswerInfoRequest(argc, argv, usage.c_str(), &exitCode))
        return exitCode;
    if (argc == 2 && std::strcmp(argv[1], "bare") == 0)
        return Bare();
    if (argc == 5 && std::strcmp(argv[1], "watch") == 0)
        return Watch(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    std::fputs(usage.c_str(), stderr);
    return 2;
}
