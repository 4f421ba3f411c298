// uvc-gadget: the gadget side of a UVC camera of the family made with the
// kernel's configfs UVC function. It answers the function's class requests
// from the family's model (see GadgetControls) and keeps a log of every
// extension-unit request and control change for tests to read back; it also
// prints what the function's configuration needs from the model.
#include "GadgetControls.h"

#include <velmo/StandardOptions.h>

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace velmo::uvcgadget;
using velmo::WORD;

constexpr char kUsage[] =
    "usage: uvc-gadget serve NODE PRODUCT XU_UNIT CONTROL_IF STREAMING_IF [LOG]\n"
    "       uvc-gadget frames PRODUCT\n"
    "       uvc-gadget controls PRODUCT\n"
    "serve answers the UVC gadget function's requests on its video NODE for the\n"
    "model PRODUCT (four hex digits, e.g. c5a1) with the extension unit XU_UNIT\n"
    "and the function's interface numbers, appending every extension-unit\n"
    "request and control change to LOG; it runs until SIGTERM or SIGINT.\n"
    "SIGUSR1 makes serve leave the host's next stream commit unanswered (logged\n"
    "as \"hold commit\"), so that the host's stream start stays in its driver\n"
    "until the camera is pulled or the driver gives up; later requests are\n"
    "answered again.\n"
    "frames prints the model's YUY2 sizes, one line each: width, height and\n"
    "the frame intervals in 100 ns, the default first.\n"
    "controls prints the bmControls bytes of the processing unit and of the\n"
    "camera terminal, one line each.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
volatile std::sig_atomic_t gHoldCommit = 0;
void OnHold(int) {
    gHoldCommit = 1;
}

[[nodiscard]] bool ParseProduct(const char* text, WORD* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (*text == '\0' || *end != '\0' || v > 0xFFFF)
        return false;
    *out = static_cast<WORD>(v);
    return true;
}

[[nodiscard]] bool ParseNumber(const char* text, int max, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < 0 || v > max)
        return false;
    *out = static_cast<int>(v);
    return true;
}

int Frames(WORD product) {
    const auto sizes = GadgetFrameSizes(product);
    for (const FrameSize& s : sizes) {
        std::printf("%d %d", s.width, s.height);
        for (std::uint32_t i : s.intervals)
            std::printf(" %u", i);
        std::printf("\n");
    }
    return sizes.empty() ? 1 : 0;
}

void PrintBytes(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::printf("%s%u", i ? " " : "", bytes[i]);
    std::printf("\n");
}

// The gadget's side of a stream: the host's stream start waits for the gadget
// function's own stream to start (the function holds the interface request
// until then), so the first frame is queued at once. Later frames follow at
// the committed interval, as a camera's sensor delivers them: a buffer the
// function hands back waits for its frame's time (the function sends empty
// payloads meanwhile), so the host sees the rate it asked for, not the rate
// the link could carry.
class VideoPump {
  public:
    using Clock = std::chrono::steady_clock;

    explicit VideoPump(int fd) : fd_(fd) {}
    ~VideoPump() { Stop(); }

    // Returns an empty string or what failed. interval: 100 ns units.
    std::string Start(int width, int height, std::uint32_t interval) {
        Stop();
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        fmt.fmt.pix.width = static_cast<__u32>(width);
        fmt.fmt.pix.height = static_cast<__u32>(height);
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        fmt.fmt.pix.sizeimage = static_cast<__u32>(width * height * 2);
        if (::ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0)
            return std::string("VIDIOC_S_FMT: ") + std::strerror(errno);
        width_ = width;
        height_ = height;
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        req.memory = V4L2_MEMORY_MMAP;
        if (::ioctl(fd_, VIDIOC_REQBUFS, &req) < 0)
            return std::string("VIDIOC_REQBUFS: ") + std::strerror(errno);
        for (__u32 i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (::ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0)
                return Fail("VIDIOC_QUERYBUF");
            void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED)
                return Fail("mmap");
            buffers_.push_back({static_cast<std::uint8_t*>(p), b.length});
            free_.push_back(i);
        }
        interval_ = std::chrono::microseconds(std::max<std::uint32_t>(interval, 10000) / 10);
        due_ = Clock::now();
        if (!QueueDue(due_))
            return Fail("VIDIOC_QBUF");
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        if (::ioctl(fd_, VIDIOC_STREAMON, &type) < 0)
            return Fail("VIDIOC_STREAMON");
        running_ = true;
        return {};
    }

    // Takes back the buffers the function is done with and queues the
    // frame whose time has come.
    void Service() {
        if (!running_)
            return;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        b.memory = V4L2_MEMORY_MMAP;
        while (::ioctl(fd_, VIDIOC_DQBUF, &b) == 0)
            if (b.index < buffers_.size())
                free_.push_back(b.index);
        // A buffer the driver refuses back is one fewer in the ring; the
        // host then sees frames less often, which this gadget cannot mend.
        (void)QueueDue(Clock::now());
    }

    // How long the event loop may sleep before the next frame is due.
    int WaitMs() const {
        if (!running_)
            return 200;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left + 1, 1, 200));
    }

    void Stop() {
        if (running_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
            ::ioctl(fd_, VIDIOC_STREAMOFF, &type);
            running_ = false;
        }
        for (auto& [p, length] : buffers_)
            ::munmap(p, length);
        if (!buffers_.empty()) {
            v4l2_requestbuffers none{};
            none.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
            none.memory = V4L2_MEMORY_MMAP;
            ::ioctl(fd_, VIDIOC_REQBUFS, &none);
        }
        buffers_.clear();
        free_.clear();
    }

  private:
    // Queues the next frame if its time has come and a buffer is free. A
    // frame that could not go out in its time is not made up for later.
    [[nodiscard]] bool QueueDue(Clock::time_point now) {
        if (now < due_ || free_.empty())
            return true;
        const __u32 index = free_.front();
        free_.erase(free_.begin());
        due_ += interval_;
        if (due_ <= now)
            due_ = now + interval_;
        return Queue(index);
    }

    std::string Fail(const char* what) {
        const std::string text = std::string(what) + ": " + std::strerror(errno);
        Stop();
        return text;
    }

    // Vertical bars that move one step a frame, so consecutive frames differ.
    [[nodiscard]] bool Queue(__u32 index) {
        auto& [p, length] = buffers_[index];
        const std::size_t size = static_cast<std::size_t>(width_) * height_ * 2;
        const std::size_t used = std::min(size, length);
        for (std::size_t i = 0; i + 3 < used; i += 4) {
            const std::size_t x = (i / 2) % static_cast<std::size_t>(width_);
            const auto luma = static_cast<std::uint8_t>(((x + frame_) / 40 % 2) ? 200 : 60);
            p[i] = luma;
            p[i + 1] = 128;
            p[i + 2] = luma;
            p[i + 3] = 128;
        }
        ++frame_;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = index;
        b.bytesused = static_cast<__u32>(used);
        return ::ioctl(fd_, VIDIOC_QBUF, &b) == 0;
    }

    int fd_;
    int width_ = 0, height_ = 0;
    std::size_t frame_ = 0;
    bool running_ = false;
    std::chrono::microseconds interval_{33333};
    Clock::time_point due_;
    std::vector<__u32> free_;  // buffers the function is done with
    std::vector<std::pair<std::uint8_t*, std::size_t>> buffers_;
};

int Serve(const char* node, WORD product, int xuUnit, int controlIf, int streamingIf,
          const char* logPath) {
    const int fd = ::open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "uvc-gadget: %s: %s\n", node, std::strerror(errno));
        return 1;
    }
    for (unsigned type : {UVC_EVENT_CONNECT, UVC_EVENT_DISCONNECT, UVC_EVENT_SETUP,
                          UVC_EVENT_DATA, UVC_EVENT_STREAMON, UVC_EVENT_STREAMOFF}) {
        v4l2_event_subscription sub{};
        sub.type = type;
        if (::ioctl(fd, VIDIOC_SUBSCRIBE_EVENT, &sub) < 0) {
            std::fprintf(stderr, "uvc-gadget: %s is no UVC gadget node: %s\n", node,
                         std::strerror(errno));
            ::close(fd);
            return 1;
        }
    }
    std::FILE* log = logPath ? std::fopen(logPath, "a") : nullptr;
    if (logPath && !log) {
        std::fprintf(stderr, "uvc-gadget: %s: %s\n", logPath, std::strerror(errno));
        ::close(fd);
        return 1;
    }
    auto note = [log](const std::string& line) {
        if (log) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fflush(log);
        }
    };
    GadgetControls controls(product, controlIf, streamingIf, xuUnit);
    VideoPump pump(fd);
    std::fprintf(stderr, "uvc-gadget: answering on %s\n", node);
    int rc = 0;
    while (!gStop) {
        // An output queue polls writable whenever a buffer is not queued,
        // which the pump's waiting buffers always are: it is served by time.
        pollfd p{fd, POLLPRI, 0};
        const int r = ::poll(&p, 1, pump.WaitMs());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            std::fprintf(stderr, "uvc-gadget: the node went away\n");
            rc = 1;
            break;
        }
        pump.Service();
        if (r == 0 || (p.revents & POLLPRI) == 0)
            continue;
        v4l2_event event{};
        if (::ioctl(fd, VIDIOC_DQEVENT, &event) < 0)
            continue;
        uvc_event uvc;
        std::memcpy(&uvc, event.u.data, sizeof uvc);
        switch (event.type) {
            case UVC_EVENT_SETUP: {
                SetupRequest req;
                req.requestType = uvc.req.bRequestType;
                req.request = uvc.req.bRequest;
                req.value = uvc.req.wValue;
                req.index = uvc.req.wIndex;
                req.length = uvc.req.wLength;
                const Response resp = controls.Setup(req);
                // Never answered, not even late: an answer after the host gave
                // up would be taken as the answer to its next request.
                if (gHoldCommit && controls.IsStreamCommit(req)) {
                    gHoldCommit = 0;
                    note("hold commit");
                    break;
                }
                uvc_request_data answer{};
                if (resp.stall || resp.data.size() > sizeof answer.data) {
                    answer.length = -EL2HLT;
                } else {
                    answer.length = static_cast<__s32>(resp.data.size());
                    std::memcpy(answer.data, resp.data.data(), resp.data.size());
                }
                if (::ioctl(fd, UVCIOC_SEND_RESPONSE, &answer) < 0)
                    std::fprintf(stderr, "uvc-gadget: a response was not taken: %s\n",
                                 std::strerror(errno));
                break;
            }
            case UVC_EVENT_DATA: {
                const int length = std::max(0, std::min<int>(uvc.data.length, 60));
                controls.Data(uvc.data.data, length);
                break;
            }
            case UVC_EVENT_CONNECT:
                note("event connect");
                break;
            case UVC_EVENT_STREAMON: {
                int width = 0, height = 0;
                std::uint32_t interval = 0;
                controls.Committed(&width, &height, &interval);
                const std::string problem = pump.Start(width, height, interval);
                note("event streamon " + std::to_string(width) + "x" + std::to_string(height) +
                     (problem.empty() ? "" : " failed: " + problem));
                break;
            }
            case UVC_EVENT_STREAMOFF:
                pump.Stop();
                note("event streamoff");
                break;
            case UVC_EVENT_DISCONNECT:
                pump.Stop();
                note("event disconnect");
                break;
            default:
                break;
        }
        for (const std::string& line : controls.TakeLog())
            note(line);
    }
    if (log)
        std::fclose(log);
    ::close(fd);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && velmo::IsOption(argv[1])) {
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "uvc-gadget", kUsage);
        return velmo::RefuseOption("uvc-gadget", argv[1], kUsage);
    }
    const std::string verb = argc > 1 ? argv[1] : "";
    WORD product = 0;
    if ((verb == "frames" || verb == "controls") && argc == 3) {
        if (!ParseProduct(argv[2], &product))
            return velmo::UsageError("uvc-gadget", "PRODUCT is four hex digits", kUsage);
        if (verb == "frames")
            return Frames(product);
        PrintBytes(ProcessingUnitControls(product));
        PrintBytes(CameraTerminalControls(product));
        return 0;
    }
    if (verb == "serve" && (argc == 7 || argc == 8)) {
        int xu = 0, controlIf = 0, streamingIf = 0;
        if (!ParseProduct(argv[3], &product) || !ParseNumber(argv[4], 255, &xu) ||
            !ParseNumber(argv[5], 255, &controlIf) || !ParseNumber(argv[6], 255, &streamingIf))
            return velmo::UsageError("uvc-gadget", "bad serve arguments", kUsage);
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        struct sigaction hold {};
        hold.sa_handler = OnHold;
        sigaction(SIGUSR1, &hold, nullptr);
        return Serve(argv[2], product, xu, controlIf, streamingIf, argc == 8 ? argv[7] : nullptr);
    }
    return velmo::UsageError("uvc-gadget", "unknown command", kUsage);
}
