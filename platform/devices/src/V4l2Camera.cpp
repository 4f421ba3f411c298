// V4L2 cameras: discovery and naming from sysfs, the UVC controls behind the
// property interfaces, the vendor extension unit through the UVC driver's
// control query, and memory-mapped streaming of YUYV frames (RGB24 converted
// from them).
#include <devices/UvcDescriptors.h>
#include <devices/V4l2Camera.h>

#include "XuRequest.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace velmo::devices {

namespace fs = std::filesystem;

V4l2Environment V4l2Environment::System() {
    V4l2Environment env;
    env.open = [](const char* path, int flags) { return ::open(path, flags); };
    env.close = [](int fd) { return ::close(fd); };
    env.ioctl = [](int fd, unsigned long request, void* arg) {
        int r;
        do {
            r = ::ioctl(fd, request, arg);
        } while (r < 0 && errno == EINTR);
        return r;
    };
    env.mmap = [](std::size_t length, int fd, off_t offset) -> void* {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        return p == MAP_FAILED ? nullptr : p;
    };
    env.munmap = [](void* address, std::size_t length) { return ::munmap(address, length); };
    env.waitReadable = [](int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return -1;
        return r;
    };
    if (const char* chosen = std::getenv(kV4l2DeviceVariable))
        env.chosenNode = chosen;
    return env;
}

namespace {

// Fills the hooks a caller left empty with the real calls.
V4l2Environment Complete(V4l2Environment env) {
    const V4l2Environment sys = V4l2Environment::System();
    if (!env.open)
        env.open = sys.open;
    if (!env.close)
        env.close = sys.close;
    if (!env.ioctl)
        env.ioctl = sys.ioctl;
    if (!env.mmap)
        env.mmap = sys.mmap;
    if (!env.munmap)
        env.munmap = sys.munmap;
    if (!env.waitReadable)
        env.waitReadable = sys.waitReadable;
    return env;
}

// An open descriptor, closed with the environment's close.
using EnvPtr = std::shared_ptr<const V4l2Environment>;

class Fd {
  public:
    Fd(EnvPtr env, int fd) : env_(std::move(env)), fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            env_->close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Ioctl(unsigned long request, void* arg) const { return env_->ioctl(fd_, request, arg); }

  private:
    EnvPtr env_;
    int fd_;
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::vector<BYTE> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[nodiscard]] bool ParseHex(const std::string& s, unsigned max, unsigned* out) {
    if (s.empty() || s.size() > 8)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (*end != '\0' || v > max)
        return false;
    *out = static_cast<unsigned>(v);
    return true;
}

std::uint32_t Fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// Facts about a node gathered at discovery.
struct NodeInfo {
    std::string path;
    std::string card;
    bool usb = false;
    WORD vendorId = 0, productId = 0;
    int interfaceNumber = 0;
    std::string usbDir;  // sysfs folder of the USB device
    bool hasXu = false;
    int xuUnit = 0;
};

// --- controls ---------------------------------------------------------------

struct ControlMap {
    std::uint32_t cid;      // the value control; 0 when absent
    std::uint32_t autoCid;  // its automatic form; 0 when none
    LONG maxOverride;       // > 0 caps the reported maximum
};

ControlMap ProcAmpControl(LONG property) {
    switch (property) {
        case kProcAmpBrightness:
            return {V4L2_CID_BRIGHTNESS, 0, 0};
        case kProcAmpContrast:
            return {V4L2_CID_CONTRAST, 0, 0};
        case kProcAmpHue:
            return {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 0};
        case kProcAmpSaturation:
            return {V4L2_CID_SATURATION, 0, 0};
        case kProcAmpSharpness:
            return {V4L2_CID_SHARPNESS, 0, 0};
        case kProcAmpGamma:
            return {V4L2_CID_GAMMA, 0, 0};
        case kProcAmpWhiteBalance:
            return {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 0};
        case kProcAmpBacklightCompensation:
            return {V4L2_CID_BACKLIGHT_COMPENSATION, 0, 0};
        case kProcAmpGain:
            return {V4L2_CID_GAIN, 0, 0};
        case kProcAmpPowerlineFrequency:
            // The driver's menu adds 3 (automatic); the property knows 0 to 2.
            return {V4L2_CID_POWER_LINE_FREQUENCY, 0, 2};
        default:
            return {0, 0, 0};
    }
}

ControlMap CameraControlMap(LONG property) {
    switch (property) {
        case kCamCtlPan:
            return {V4L2_CID_PAN_ABSOLUTE, 0, 0};
        case kCamCtlTilt:
            return {V4L2_CID_TILT_ABSOLUTE, 0, 0};
        case kCamCtlZoom:
            return {V4L2_CID_ZOOM_ABSOLUTE, 0, 0};
        case kCamCtlExposure:
            return {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, 0};
        case kCamCtlIris:
            return {V4L2_CID_IRIS_ABSOLUTE, 0, 0};
        case kCamCtlFocus:
            return {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 0};
        case kCamCtlPrivacy:
            return {V4L2_CID_PRIVACY, 0, 0};
        case kCamCtlAutoExposurePriority:
            return {V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0, 0};
        default:
            return {0, 0, 0};
    }
}

// Exposure's automatic form is a menu: 1 manual, 3 aperture priority (the
// automatic mode UVC cameras offer); the others are booleans.
int AutoOnValue(std::uint32_t autoCid) {
    return autoCid == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_APERTURE_PRIORITY : 1;
}
int AutoOffValue(std::uint32_t autoCid) {
    return autoCid == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0;
}

class V4l2Properties : public IVideoProcAmp, public ICameraControl {
  public:
    V4l2Properties(std::shared_ptr<Fd> fd, bool procAmp) : fd_(std::move(fd)), procAmp_(procAmp) {}

    [[nodiscard]] HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                   LONG* defaultValue, LONG* capsFlags) override {
        if (!min || !max || !steppingDelta || !defaultValue || !capsFlags)
            return E_POINTER;
        const ControlMap map = Map(property);
        v4l2_queryctrl q{};
        HRESULT hr = Query(map.cid, &q);
        if (hr != S_OK)
            return hr;
        *min = q.minimum;
        *max = map.maxOverride > 0 ? std::min<LONG>(q.maximum, map.maxOverride) : q.maximum;
        *steppingDelta = q.step;
        *defaultValue = q.default_value;
        v4l2_queryctrl qa{};
        *capsFlags = kPropertyFlagsManual |
                     (map.autoCid != 0 && Query(map.autoCid, &qa) == S_OK ? kPropertyFlagsAuto : 0);
        return S_OK;
    }

    [[nodiscard]] HRESULT Set(LONG property, LONG value, LONG flags) override {
        const ControlMap map = Map(property);
        v4l2_queryctrl q{};
        HRESULT hr = Query(map.cid, &q);
        if (hr != S_OK)
            return hr;
        const LONG effective = flags == 0 ? kPropertyFlagsManual : flags;
        v4l2_queryctrl qa{};
        const bool hasAuto = map.autoCid != 0 && Query(map.autoCid, &qa) == S_OK;
        if (effective == kPropertyFlagsAuto) {
            if (!hasAuto)
                return E_INVALIDARG;
            return SetControl(map.autoCid, AutoOnValue(map.autoCid));
        }
        if (effective != kPropertyFlagsManual)
            return E_INVALIDARG;
        const LONG max =
            map.maxOverride > 0 ? std::min<LONG>(q.maximum, map.maxOverride) : q.maximum;
        if (value < q.minimum || value > max)
            return E_INVALIDARG;
        if (hasAuto) {
            hr = SetControl(map.autoCid, AutoOffValue(map.autoCid));
            if (hr != S_OK)
                return hr;
        }
        return SetControl(map.cid, value);
    }

    [[nodiscard]] HRESULT Get(LONG property, LONG* value, LONG* flags) override {
        if (!value || !flags)
            return E_POINTER;
        const ControlMap map = Map(property);
        v4l2_queryctrl q{};
        HRESULT hr = Query(map.cid, &q);
        if (hr != S_OK)
            return hr;
        v4l2_control c{};
        c.id = map.cid;
        if (fd_->Ioctl(VIDIOC_G_CTRL, &c) < 0)
            return DeviceResultFromErrno(errno);
        LONG f = kPropertyFlagsManual;
        v4l2_queryctrl qa{};
        if (map.autoCid != 0 && Query(map.autoCid, &qa) == S_OK) {
            v4l2_control a{};
            a.id = map.autoCid;
            if (fd_->Ioctl(VIDIOC_G_CTRL, &a) == 0 && a.value != AutoOffValue(map.autoCid))
                f = kPropertyFlagsAuto;
        }
        *value = c.value;
        *flags = f;
        return S_OK;
    }

  private:
    ControlMap Map(LONG property) const {
        return procAmp_ ? ProcAmpControl(property) : CameraControlMap(property);
    }
    [[nodiscard]] HRESULT Query(std::uint32_t cid, v4l2_queryctrl* q) const {
        if (cid == 0)
            return kPropertyNotFound;
        q->id = cid;
        if (fd_->Ioctl(VIDIOC_QUERYCTRL, q) < 0)
            return errno == EINVAL ? kPropertyNotFound : DeviceResultFromErrno(errno);
        if (q->flags & V4L2_CTRL_FLAG_DISABLED)
            return kPropertyNotFound;
        return S_OK;
    }
    [[nodiscard]] HRESULT SetControl(std::uint32_t cid, LONG value) const {
        v4l2_control c{};
        c.id = cid;
        c.value = value;
        if (fd_->Ioctl(VIDIOC_S_CTRL, &c) < 0)
            return DeviceResultFromErrno(errno);
        return S_OK;
    }

    std::shared_ptr<Fd> fd_;
    bool procAmp_;
};

// --- extension unit -----------------------------------------------------------

class V4l2ExtensionUnit : public IExtensionUnitControl {
  public:
    V4l2ExtensionUnit(std::shared_ptr<Fd> fd, int unit) : fd_(std::move(fd)), unit_(unit) {}
    [[nodiscard]] HRESULT KsProperty(const void* property, ULONG propertyLength, void* data,
                                     ULONG dataLength, ULONG* bytesReturned) override {
        bool isSet = false;
        ULONG flags = 0;
        const HRESULT hr =
            CheckXuRequest(property, propertyLength, data, dataLength, &isSet, &flags);
        if (hr != S_OK)
            return hr;
        std::lock_guard lock(mutex_);
        BYTE buffer[kExtensionUnitDataSize];
        std::memcpy(buffer, data, sizeof buffer);
        uvc_xu_control_query q{};
        q.unit = static_cast<__u8>(unit_);
        q.selector = static_cast<__u8>(kExtensionUnitPropertyId);
        q.query = isSet ? UVC_SET_CUR : UVC_GET_CUR;
        q.size = kExtensionUnitDataSize;
        q.data = buffer;
        if (fd_->Ioctl(UVCIOC_CTRL_QUERY, &q) < 0) {
            const int err = errno;
            return err == ENOENT ? kPropertyNotFound : DeviceResultFromErrno(err);
        }
        if (!isSet)
            std::memcpy(data, buffer, sizeof buffer);
        if (bytesReturned != nullptr)
            *bytesReturned = isSet ? 0 : kExtensionUnitDataSize;
        return S_OK;
    }

  private:
    std::shared_ptr<Fd> fd_;
    int unit_;
    std::mutex mutex_;
};

// --- formats ------------------------------------------------------------------

constexpr int kStandardRates[] = {30, 25, 20, 15, 10, 5};
constexpr FrameSize kStandardSizes[] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},
                                        {640, 480}, {800, 600}, {1280, 960}, {1600, 1200}};

std::vector<REFERENCE_TIME> Intervals(const Fd& fd, std::uint32_t w, std::uint32_t h) {
    std::vector<REFERENCE_TIME> out;
    for (std::uint32_t i = 0; i < 64; ++i) {
        v4l2_frmivalenum e{};
        e.index = i;
        e.pixel_format = V4L2_PIX_FMT_YUYV;
        e.width = w;
        e.height = h;
        if (fd.Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &e) < 0)
            break;
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (e.discrete.numerator == 0 || e.discrete.denominator == 0)
                continue;
            out.push_back(static_cast<REFERENCE_TIME>(10000000ull * e.discrete.numerator /
                                                      e.discrete.denominator));
        } else {
            const v4l2_fract& lo = e.stepwise.min;
            const v4l2_fract& hi = e.stepwise.max;
            if (lo.denominator == 0 || hi.denominator == 0)
                break;
            const double minT = static_cast<double>(lo.numerator) / lo.denominator;
            const double maxT = static_cast<double>(hi.numerator) / hi.denominator;
            for (int fps : kStandardRates) {
                const double t = 1.0 / fps;
                if (t >= minT - 1e-9 && t <= maxT + 1e-9)
                    out.push_back(10000000 / fps);
            }
            break;
        }
    }
    return out;
}

std::vector<VideoFormat> EnumerateFormats(const Fd& fd) {
    bool yuyv = false;
    for (std::uint32_t i = 0; i < 64 && !yuyv; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd.Ioctl(VIDIOC_ENUM_FMT, &d) < 0)
            break;
        yuyv = d.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    std::vector<VideoFormat> formats;
    if (!yuyv)
        return formats;
    std::vector<FrameSize> sizes;
    for (std::uint32_t i = 0; i < 256; ++i) {
        v4l2_frmsizeenum e{};
        e.index = i;
        e.pixel_format = V4L2_PIX_FMT_YUYV;
        if (fd.Ioctl(VIDIOC_ENUM_FRAMESIZES, &e) < 0)
            break;
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back(
                {static_cast<LONG>(e.discrete.width), static_cast<LONG>(e.discrete.height)});
        } else {
            for (FrameSize s : kStandardSizes)
                if (s.cx >= static_cast<LONG>(e.stepwise.min_width) &&
                    s.cx <= static_cast<LONG>(e.stepwise.max_width) &&
                    s.cy >= static_cast<LONG>(e.stepwise.min_height) &&
                    s.cy <= static_cast<LONG>(e.stepwise.max_height))
                    sizes.push_back(s);
            break;
        }
    }
    for (FrameSize s : sizes) {
        if (s.cx <= 0 || s.cy <= 0 || s.cx > 8192 || s.cy > 8192 || (s.cx & 1))
            continue;
        const auto intervals =
            Intervals(fd, static_cast<std::uint32_t>(s.cx), static_cast<std::uint32_t>(s.cy));
        for (PixelFormat pf : {PixelFormat::Yuy2, PixelFormat::Rgb24})
            for (REFERENCE_TIME t : intervals)
                formats.push_back({s.cx, s.cy, t, pf});
    }
    auto def = std::find_if(formats.begin(), formats.end(), [](const VideoFormat& f) {
        return f.width == 640 && f.height == 480 && f.pixelFormat == PixelFormat::Yuy2;
    });
    if (def != formats.end())
        std::rotate(formats.begin(), def, def + 1);
    return formats;
}

// Any rate for an offered size and pixel format: the driver runs at the
// nearest interval it has.
[[nodiscard]] bool Offered(const std::vector<VideoFormat>& formats, const VideoFormat& f) {
    if (f.frameInterval <= 0 || f.frameInterval > 10000000)
        return false;
    return std::any_of(formats.begin(), formats.end(), [&](const VideoFormat& o) {
        return o.width == f.width && o.height == f.height && o.pixelFormat == f.pixelFormat;
    });
}

inline BYTE Clamp(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YUYV rows (top-down, given stride) into the sample layout of the format.
void ConvertFrame(const BYTE* src, std::size_t srcStride, const VideoFormat& f, BYTE* dst) {
    const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 2;
    if (f.pixelFormat == PixelFormat::Yuy2) {
        for (int y = 0; y < f.height; ++y)
            std::memcpy(dst + y * rowBytes, src + y * srcStride, rowBytes);
        return;
    }
    const std::size_t stride = f.Stride();
    for (int y = 0; y < f.height; ++y) {
        const BYTE* s = src + y * srcStride;
        BYTE* d = dst + static_cast<std::size_t>(f.height - 1 - y) * stride;
        for (int x = 0; x + 1 < f.width; x += 2, s += 4, d += 6) {
            const int u = s[1] - 128, v = s[3] - 128;
            const int r = (1436 * v) >> 10, g = (352 * u + 731 * v) >> 10, b = (1814 * u) >> 10;
            d[0] = Clamp(s[0] + b);
            d[1] = Clamp(s[0] - g);
            d[2] = Clamp(s[0] + r);
            d[3] = Clamp(s[2] + b);
            d[4] = Clamp(s[2] - g);
            d[5] = Clamp(s[2] + r);
        }
    }
}

// --- streaming ----------------------------------------------------------------

// Everything the stream thread uses, kept alive by the thread itself so that
// the stream may be destroyed from inside its own callback. The driver's
// queue is torn down when the last holder lets go.
class V4l2StreamState {
  public:
    struct Buffer {
        void* address = nullptr;
        std::size_t length = 0;
    };

    V4l2StreamState(EnvPtr env, std::unique_ptr<Fd> fd, VideoFormat format, std::size_t srcStride,
                    std::vector<Buffer> buffers, VideoStreamCallbacks callbacks)
        : env_(std::move(env)),
          fd_(std::move(fd)),
          format_(format),
          srcStride_(srcStride),
          buffers_(std::move(buffers)),
          callbacks_(std::move(callbacks)) {}
    ~V4l2StreamState() {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fd_->Ioctl(VIDIOC_STREAMOFF, &type);
        for (const Buffer& b : buffers_)
            env_->munmap(b.address, b.length);
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        fd_->Ioctl(VIDIOC_REQBUFS, &req);
    }
    void RequestStop() { stop_.store(true); }
    VideoFormat Format() const { return format_; }
    [[nodiscard]] bool IsRunning() const { return running_.load() && !stop_.load(); }

    void Run() {
        std::vector<BYTE> sample(format_.SampleSize());
        std::uint64_t sequence = 0;
        std::int64_t firstUs = -1;
        HRESULT error = S_OK;
        while (!stop_.load()) {
            const int ready = env_->waitReadable(fd_->get(), 100);
            if (ready == 0)
                continue;
            if (ready < 0) {
                error = kDeviceNotConnected;
                break;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (fd_->Ioctl(VIDIOC_DQBUF, &b) < 0) {
                if (errno == EAGAIN)
                    continue;
                error = DeviceResultFromErrno(errno);
                break;
            }
            const bool usable =
                b.index < buffers_.size() && (b.flags & V4L2_BUF_FLAG_ERROR) == 0 &&
                b.bytesused >= srcStride_ * static_cast<std::size_t>(format_.height) &&
                buffers_[b.index].length >= srcStride_ * static_cast<std::size_t>(format_.height);
            if (usable) {
                ConvertFrame(static_cast<const BYTE*>(buffers_[b.index].address), srcStride_,
                             format_, sample.data());
                const std::int64_t us =
                    static_cast<std::int64_t>(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec;
                if (firstUs < 0)
                    firstUs = us;
                VideoSample s;
                s.data = sample.data();
                s.size = sample.size();
                s.start = (us - firstUs) * 10;
                s.stop = s.start + format_.frameInterval;
                s.sequence = sequence++;
                if (callbacks_.onSample && !stop_.load())
                    callbacks_.onSample(s);
            }
            if (b.index < buffers_.size() && fd_->Ioctl(VIDIOC_QBUF, &b) < 0) {
                error = DeviceResultFromErrno(errno);
                break;
            }
        }
        running_.store(false);
        if (error != S_OK && !stop_.load() && callbacks_.onError)
            callbacks_.onError(error);
    }

  private:
    EnvPtr env_;
    std::unique_ptr<Fd> fd_;
    VideoFormat format_;
    std::size_t srcStride_;
    std::vector<Buffer> buffers_;
    VideoStreamCallbacks callbacks_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{true};
};

class V4l2Stream : public IVideoStream {
  public:
    explicit V4l2Stream(std::shared_ptr<V4l2StreamState> state) : state_(std::move(state)) {
        thread_ = std::thread([s = state_] { s->Run(); });
    }
    ~V4l2Stream() override {
        Stop();
        if (thread_.joinable())
            thread_.detach();  // destroyed from its own callback: the thread ends after it
    }
    void Stop() override {
        state_->RequestStop();
        if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
            thread_.join();
    }
    VideoFormat Format() const override { return state_->Format(); }
    [[nodiscard]] bool IsRunning() const override { return state_->IsRunning(); }

  private:
    std::shared_ptr<V4l2StreamState> state_;
    std::thread thread_;
};

// --- device and capture ------------------------------------------------------------

class V4l2Device;

class V4l2Capture : public IVideoCapture {
  public:
    V4l2Capture(std::shared_ptr<const V4l2Environment> env, NodeInfo info, std::shared_ptr<Fd> fd)
        : env_(std::move(env)),
          info_(std::move(info)),
          fd_(fd),
          formats_(EnumerateFormats(*fd)),
          procAmp_(fd, true),
          camCtl_(fd, false),
          xu_(fd, info_.xuUnit) {}

    std::vector<StreamCapability> GetStreamCaps() override {
        std::vector<StreamCapability> caps;
        for (const VideoFormat& f : formats_) {
            StreamCapability c;
            c.format = f;
            c.mediaType = MediaTypeFromVideoFormat(f);
            c.caps.InputSize = c.caps.MinCroppingSize =
                c.caps.MaxCroppingSize = {f.width, f.height};
            c.caps.MinOutputSize = c.caps.MaxOutputSize = {f.width, f.height};
            c.caps.MinFrameInterval = c.caps.MaxFrameInterval = f.frameInterval;
            c.caps.MinBitsPerSecond = c.caps.MaxBitsPerSecond =
                static_cast<LONG>(c.mediaType.VideoInfo()->dwBitRate);
            caps.push_back(std::move(c));
        }
        return caps;
    }
    [[nodiscard]] HRESULT CheckFormat(const VideoFormat& format) override {
        return Offered(formats_, format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    [[nodiscard]] HRESULT OpenStream(const VideoFormat& format, VideoStreamCallbacks callbacks,
                                     std::unique_ptr<IVideoStream>* out) override;
    IVideoProcAmp* ProcAmp() override { return &procAmp_; }
    ICameraControl* CameraControl() override { return &camCtl_; }
    IExtensionUnitControl* ExtensionUnit() override { return info_.hasXu ? &xu_ : nullptr; }

  private:
    std::shared_ptr<const V4l2Environment> env_;
    NodeInfo info_;
    std::shared_ptr<Fd> fd_;
    std::vector<VideoFormat> formats_;
    V4l2Properties procAmp_;
    V4l2Properties camCtl_;
    V4l2ExtensionUnit xu_;
};

HRESULT V4l2Capture::OpenStream(const VideoFormat& format, VideoStreamCallbacks callbacks,
                                std::unique_ptr<IVideoStream>* out) {
    if (out == nullptr)
        return E_POINTER;
    if (!Offered(formats_, format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const int raw = env_->open(info_.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return DeviceResultFromErrno(errno);
    auto fd = std::make_unique<Fd>(env_, raw);

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    fmt.fmt.pix.height = static_cast<std::uint32_t>(format.height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (fd->Ioctl(VIDIOC_S_FMT, &fmt) < 0)
        return DeviceResultFromErrno(errno);
    if (fmt.fmt.pix.width != static_cast<std::uint32_t>(format.width) ||
        fmt.fmt.pix.height != static_cast<std::uint32_t>(format.height) ||
        fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const std::size_t srcStride =
        std::max<std::size_t>(fmt.fmt.pix.bytesperline, static_cast<std::size_t>(format.width) * 2);

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Whole rates go as 1/fps, the form drivers list them in.
    const auto fps =
        static_cast<std::uint32_t>((10000000 + format.frameInterval / 2) / format.frameInterval);
    if (fps > 0 && 10000000 / fps == format.frameInterval) {
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = fps;
    } else {
        parm.parm.capture.timeperframe.numerator = static_cast<std::uint32_t>(format.frameInterval);
        parm.parm.capture.timeperframe.denominator = 10000000;
    }
    VideoFormat effective = format;
    // A driver without rate control streams at its own rate; one with it
    // answers the interval it took.
    if (fd->Ioctl(VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0 &&
        parm.parm.capture.timeperframe.denominator > 0)
        effective.frameInterval =
            static_cast<REFERENCE_TIME>(10000000ull * parm.parm.capture.timeperframe.numerator /
                                        parm.parm.capture.timeperframe.denominator);

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (fd->Ioctl(VIDIOC_REQBUFS, &req) < 0)
        return DeviceResultFromErrno(errno);
    if (req.count < 2)
        return E_OUTOFMEMORY;
    std::vector<V4l2StreamState::Buffer> buffers;
    auto release = [&] {
        for (const auto& b : buffers)
            env_->munmap(b.address, b.length);
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        fd->Ioctl(VIDIOC_REQBUFS, &none);
    };
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (fd->Ioctl(VIDIOC_QUERYBUF, &b) < 0) {
            const HRESULT hr = DeviceResultFromErrno(errno);
            release();
            return hr;
        }
        void* p = env_->mmap(b.length, fd->get(), static_cast<off_t>(b.m.offset));
        if (p == nullptr) {
            release();
            return E_OUTOFMEMORY;
        }
        buffers.push_back({p, b.length});
        if (fd->Ioctl(VIDIOC_QBUF, &b) < 0) {
            const HRESULT hr = DeviceResultFromErrno(errno);
            release();
            return hr;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fd->Ioctl(VIDIOC_STREAMON, &type) < 0) {
        const HRESULT hr = DeviceResultFromErrno(errno);
        release();
        return hr;
    }
    try {
        auto state = std::make_shared<V4l2StreamState>(env_, std::move(fd), effective, srcStride,
                                                       std::move(buffers), std::move(callbacks));
        *out = std::make_unique<V4l2Stream>(std::move(state));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

class V4l2Device : public IVideoInputDevice {
  public:
    V4l2Device(std::shared_ptr<const V4l2Environment> env, NodeInfo info)
        : env_(std::move(env)), info_(std::move(info)) {}
    std::string FriendlyName() const override { return info_.card; }
    std::string DisplayName() const override {
        char buf[200];
        const std::string node = fs::path(info_.path).filename().string();
        if (!info_.usb) {
            std::snprintf(buf, sizeof buf, "\\\\?\\root#video#%s#%s\\global", node.c_str(),
                          InterfaceClassText(kKsCategoryVideo).c_str());
        } else {
            std::snprintf(buf, sizeof buf,
                          "\\\\?\\usb#vid_%04x&pid_%04x&mi_%02x#6&%08x&0&0000#%s\\global",
                          info_.vendorId, info_.productId, info_.interfaceNumber & 0xFF,
                          Fnv1a(info_.usbDir), InterfaceClassText(kKsCategoryVideo).c_str());
        }
        return buf;
    }
    WORD VendorId() const override { return info_.vendorId; }
    WORD ProductId() const override { return info_.productId; }
    std::string DevicePath() const override { return info_.path; }
    [[nodiscard]] bool IsSimulated() const override { return false; }
    [[nodiscard]] bool IsPresent() const override {
        const int fd = env_->open(info_.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        env_->close(fd);
        return true;
    }
    [[nodiscard]] HRESULT Bind(std::shared_ptr<IVideoCapture>* out) override {
        if (out == nullptr)
            return E_POINTER;
        const int fd = env_->open(info_.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return DeviceResultFromErrno(errno);
        try {
            *out = std::make_shared<V4l2Capture>(env_, info_, std::make_shared<Fd>(env_, fd));
        } catch (...) {
            env_->close(fd);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

  private:
    std::shared_ptr<const V4l2Environment> env_;
    NodeInfo info_;
};

// Reads the USB side of a node from sysfs.
void ReadUsbInfo(const V4l2Environment& env, const std::string& node, NodeInfo* info) {
    std::error_code ec;
    const fs::path link = fs::path(env.sysfsRoot) / "class" / "video4linux" / node / "device";
    const fs::path iface = fs::canonical(link, ec);
    if (ec)
        return;
    unsigned number = 0, vid = 0, pid = 0;
    if (!ParseHex(ReadText(iface / "bInterfaceNumber"), 0xFF, &number))
        return;
    const fs::path usb = iface.parent_path();
    if (!ParseHex(ReadText(usb / "idVendor"), 0xFFFF, &vid) ||
        !ParseHex(ReadText(usb / "idProduct"), 0xFFFF, &pid))
        return;
    info->usb = true;
    info->vendorId = static_cast<WORD>(vid);
    info->productId = static_cast<WORD>(pid);
    info->interfaceNumber = static_cast<int>(number);
    info->usbDir = usb.string();
    const std::vector<BYTE> descriptors = ReadBytes(usb / "descriptors");
    UvcExtensionUnitInfo unit;
    if (FindUvcExtensionUnit(descriptors.data(), descriptors.size(), kExtensionUnitPropertySet,
                             &unit)) {
        info->hasXu = true;
        info->xuUnit = unit.unitId;
    }
}

}  // namespace

std::shared_ptr<IVideoInputDevice> OpenV4l2Camera(const V4l2Environment& environment,
                                                  const std::string& nodePath) {
    auto env = std::make_shared<const V4l2Environment>(Complete(environment));
    const int raw = env->open(nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return nullptr;
    Fd fd(env, raw);
    v4l2_capability cap{};
    if (fd.Ioctl(VIDIOC_QUERYCAP, &cap) < 0)
        return nullptr;
    const std::uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0)
        return nullptr;
    NodeInfo info;
    info.path = nodePath;
    info.card.assign(reinterpret_cast<const char*>(cap.card),
                     strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
    ReadUsbInfo(*env, fs::path(nodePath).filename().string(), &info);
    if (!env->chosenNode.empty() && nodePath == env->chosenNode &&
        !(info.usb && info.vendorId == kStandInVendorId)) {
        // The user's choice, named like a camera of the family (an
        // extension unit only when its descriptors carry ours).
        info.usb = true;
        info.vendorId = kStandInVendorId;
        info.productId = kStandInProductId;
        info.interfaceNumber = 0;
        info.usbDir = nodePath;
    }
    return std::make_shared<V4l2Device>(env, std::move(info));
}

std::vector<std::shared_ptr<IVideoInputDevice>> EnumerateV4l2Cameras(const V4l2Environment& env) {
    if (!env.chosenNode.empty()) {
        auto device = OpenV4l2Camera(env, env.chosenNode);
        if (!device)
            return {};
        return {std::move(device)};
    }
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ec;
    for (fs::directory_iterator it(env.devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 5 || name.compare(0, 5, "video") != 0)
            continue;
        const std::string digits = name.substr(5);
        if (digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        nodes.emplace_back(std::stoi(digits), it->path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::shared_ptr<IVideoInputDevice>> devices;
    for (const auto& [number, path] : nodes)
        if (auto dev = OpenV4l2Camera(env, path))
            devices.push_back(std::move(dev));
    return devices;
}

}  // namespace velmo::devices
