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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

bool ParseProduct(const char* text, WORD* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (*text == '\0' || *end != '\0' || v > 0xFFFF)
        return false;
    *out = static_cast<WORD>(v);
    return true;
}

bool ParseNumber(const char* text, int max, int* out) {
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
    std::fprintf(stderr, "uvc-gadget: answering on %s\n", node);
    int rc = 0;
    while (!gStop) {
        pollfd p{fd, POLLPRI, 0};
        const int r = ::poll(&p, 1, 200);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            std::fprintf(stderr, "uvc-gadget: the node went away\n");
            rc = 1;
            break;
        }
        if (r == 0)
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
            case UVC_EVENT_DISCONNECT:
                note("event disconnect");
                break;
            case UVC_EVENT_STREAMON:
                note("event streamon");
                break;
            case UVC_EVENT_STREAMOFF:
                note("event streamoff");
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
        return Serve(argv[2], product, xu, controlIf, streamingIf, argc == 8 ? argv[7] : nullptr);
    }
    return velmo::UsageError("uvc-gadget", "unknown command", kUsage);
}
