// The simulated camera, its bound capture and its paced stream.
#include "SimCamera.h"

#include "SimRegistry.h"

#include <devices/SimulatedDevices.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmo::devices {

namespace {

constexpr struct {
    const char* name;
    unsigned bit;
} kFaultNames[] = {
    {kSimFaultBusy, kFaultBusy},         {kSimFaultBind, kFaultBind},
    {kSimFaultFormat, kFaultFormat},     {kSimFaultNoXu, kFaultNoXu},
    {kSimFaultBusStall, kFaultBusStall}, {kSimFaultUnplug, kFaultUnplug},
};

// Slowest frame interval a stream may ask for (1 frame per second).
constexpr REFERENCE_TIME kMaxAskedInterval = 10000000;

SimProperty FromModel(const CameraModelProperty& m) {
    SimProperty p;
    p.present = m.present;
    p.range = m.range;
    p.defaultFlags = m.defaultFlags;
    p.value = m.range.Default;
    p.flags = m.defaultFlags;
    return p;
}

}  // namespace

unsigned SimFaultFromName(const std::string& name) {
    for (const auto& f : kFaultNames)
        if (name == f.name)
            return f.bit;
    return 0;
}

std::string SimFaultNames(unsigned faults) {
    std::string out;
    for (const auto& f : kFaultNames) {
        if ((faults & f.bit) == 0)
            continue;
        if (!out.empty())
            out += ',';
        out += f.name;
    }
    return out.empty() ? "none" : out;
}

// ---------------------------------------------------------------------------
// Stream

// Everything the stream thread touches, kept alive by the thread itself so
// that the stream object may be destroyed from inside a callback.
class SimStreamShared {
  public:
    std::mutex mutex;
    std::condition_variable cv;
    bool stopRequested = false;
    bool gone = false;
    bool running = true;

    std::shared_ptr<SimCamera> camera;
    std::uint64_t generation = 0;
    VideoFormat format;
    VideoStreamCallbacks callbacks;

    void Run();
};

void SimStreamShared::Run() {
    using Clock = std::chrono::steady_clock;
    SimScene scene;
    std::vector<BYTE> buffer(format.SampleSize());
    // Benchmarks time the way from the camera to the screen: with
    // VELMO_SIMCAM_FRAME_LOG set, each frame's number and the moment it is
    // handed on (steady clock, nanoseconds) are appended to that file.
    std::FILE* frameLog = nullptr;
    if (const char* path = std::getenv("VELMO_SIMCAM_FRAME_LOG"); path && *path)
        frameLog = std::fopen(path, "a");
    const auto interval = std::chrono::nanoseconds(format.frameInterval * 100);
    const Clock::time_point origin = Clock::now();
    Clock::time_point deadline = origin;
    std::uint64_t sequence = 0;
    HRESULT error = S_OK;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            cv.wait_until(lock, deadline, [&] { return stopRequested || gone; });
            if (stopRequested)
                break;
            if (gone) {
                error = kDeviceNotConnected;
                break;
            }
        }
        if (!camera->Alive(generation)) {
            error = kDeviceNotConnected;
            break;
        }
        if ((camera->Faults() & kFaultUnplug) != 0 && sequence >= kSimUnplugFaultFrames) {
            SimUnplugCamera(*camera);
            error = kDeviceNotConnected;
            break;
        }
        scene.Prepare(format, camera->CurrentPicture());
        scene.Render(sequence, buffer.data());
        VideoSample sample;
        sample.data = buffer.data();
        sample.size = buffer.size();
        sample.start =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - origin).count() / 100;
        sample.stop = sample.start + format.frameInterval;
        sample.sequence = sequence++;
        if (frameLog) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 Clock::now().time_since_epoch())
                                 .count();
            std::fprintf(frameLog, "%llu %lld\n", static_cast<unsigned long long>(sample.sequence),
                         static_cast<long long>(now));
            std::fflush(frameLog);
        }
        if (callbacks.onSample)
            callbacks.onSample(sample);
        deadline += interval;
        // After a long stall (a debugger, a suspended machine) start pacing
        // afresh instead of delivering a burst of late frames.
        const Clock::time_point now = Clock::now();
        if (now - deadline > 5 * interval)
            deadline = now;
    }
    if (frameLog)
        std::fclose(frameLog);
    camera->StreamEnded(this);
    bool report = false;
    {
        std::lock_guard lock(mutex);
        running = false;
        report = error != S_OK && !stopRequested;
    }
    if (report && callbacks.onError)
        callbacks.onError(error);
    cv.notify_all();
}

namespace {

class SimVideoStream : public IVideoStream {
  public:
    SimVideoStream(std::shared_ptr<SimStreamShared> shared) : shared_(std::move(shared)) {
        thread_ = std::thread([s = shared_] { s->Run(); });
    }
    ~SimVideoStream() override {
        Stop();
        if (thread_.joinable())
            thread_.detach();
    }
    void Stop() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopRequested = true;
        }
        shared_->cv.notify_all();
        if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
            thread_.join();
    }
    VideoFormat Format() const override { return shared_->format; }
    [[nodiscard]] bool IsRunning() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->running && !shared_->stopRequested;
    }

  private:
    std::shared_ptr<SimStreamShared> shared_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Bound capture and its property interfaces

class SimCapture;

class SimPropertyInterface : public IVideoProcAmp, public ICameraControl {
  public:
    SimPropertyInterface(SimCamera* camera, std::uint64_t generation, bool procAmp)
        : camera_(camera), generation_(generation), procAmp_(procAmp) {}
    [[nodiscard]] HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                   LONG* defaultValue, LONG* capsFlags) override {
        if (!min || !max || !steppingDelta || !defaultValue || !capsFlags)
            return E_POINTER;
        DevicePropertyRange r;
        const HRESULT hr = camera_->GetRange(generation_, procAmp_, property, &r);
        if (hr != S_OK)
            return hr;
        *min = r.Min;
        *max = r.Max;
        *steppingDelta = r.SteppingDelta;
        *defaultValue = r.Default;
        *capsFlags = r.CapsFlags;
        return S_OK;
    }
    [[nodiscard]] HRESULT Set(LONG property, LONG value, LONG flags) override {
        return camera_->SetProperty(generation_, procAmp_, property, value, flags);
    }
    [[nodiscard]] HRESULT Get(LONG property, LONG* value, LONG* flags) override {
        if (!value || !flags)
            return E_POINTER;
        return camera_->GetProperty(generation_, procAmp_, property, value, flags);
    }

  private:
    SimCamera* camera_;
    std::uint64_t generation_;
    bool procAmp_;
};

class SimExtensionUnit : public IExtensionUnitControl {
  public:
    SimExtensionUnit(SimCamera* camera, std::uint64_t generation)
        : camera_(camera), generation_(generation) {}
    [[nodiscard]] HRESULT KsProperty(const void* property, ULONG propertyLength, void* data,
                                     ULONG dataLength, ULONG* bytesReturned) override {
        return camera_->XuRequest(generation_, property, propertyLength, data, dataLength,
                                  bytesReturned);
    }

  private:
    SimCamera* camera_;
    std::uint64_t generation_;
};

class SimCapture : public IVideoCapture {
  public:
    SimCapture(std::shared_ptr<SimCamera> camera, std::uint64_t generation)
        : camera_(std::move(camera)),
          generation_(generation),
          procAmp_(camera_.get(), generation, true),
          camCtl_(camera_.get(), generation, false),
          xu_(camera_.get(), generation) {}
    std::vector<StreamCapability> GetStreamCaps() override {
        return camera_->StreamCaps(generation_);
    }
    [[nodiscard]] HRESULT CheckFormat(const VideoFormat& format) override {
        return camera_->CheckFormat(generation_, format);
    }
    [[nodiscard]] HRESULT OpenStream(const VideoFormat& format, VideoStreamCallbacks callbacks,
                                     std::unique_ptr<IVideoStream>* out) override {
        return camera_->OpenStream(generation_, format, std::move(callbacks), out);
    }
    IVideoProcAmp* ProcAmp() override { return &procAmp_; }
    ICameraControl* CameraControl() override { return &camCtl_; }
    IExtensionUnitControl* ExtensionUnit() override {
        return camera_->HasExtensionUnit() ? &xu_ : nullptr;
    }

  private:
    std::shared_ptr<SimCamera> camera_;
    std::uint64_t generation_;
    SimPropertyInterface procAmp_;
    SimPropertyInterface camCtl_;
    SimExtensionUnit xu_;
};

}  // namespace

// ---------------------------------------------------------------------------
// SimCamera

SimCamera::SimCamera(int index, WORD vendorId, WORD productId)
    : index_(index),
      vendorId_(vendorId),
      productId_(productId),
      formats_(CameraModelFormats(productId)) {
    const CameraModelProperties model = CameraModelPropertiesOf(productId);
    for (std::size_t i = 0; i < procAmp_.size(); ++i)
        procAmp_[i] = FromModel(model.procAmp[i]);
    for (std::size_t i = 0; i < camCtl_.size(); ++i)
        camCtl_[i] = FromModel(model.camCtl[i]);
}

std::string SimCamera::FriendlyName() const {
    return "Velmo USB Camera";
}

std::string SimCamera::UsbInstance() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "VELMOSIM%04d", index_);
    return buf;
}

std::string SimCamera::DisplayName() const {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "\\\\?\\usb#vid_%04x&pid_%04x&mi_00#7&2f1c0a5e&0&%04d#%s\\global", vendorId_,
                  productId_, index_, InterfaceClassText(kKsCategoryVideo).c_str());
    return buf;
}

bool SimCamera::IsPresent() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

HRESULT SimCamera::Bind(std::shared_ptr<IVideoCapture>* out) {
    if (out == nullptr)
        return E_POINTER;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_)
            return kDeviceNotConnected;
        if (faults_ & kFaultBind)
            return E_FAIL;
        generation = generation_;
    }
    *out = std::make_shared<SimCapture>(shared_from_this(), generation);
    return S_OK;
}

bool SimCamera::Plug() {
    std::lock_guard lock(mutex_);
    if (plugged_)
        return false;
    plugged_ = true;
    return true;
}

bool SimCamera::Unplug() {
    std::shared_ptr<SimStreamShared> stream;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_)
            return false;
        plugged_ = false;
        ++generation_;  // every earlier binding is dead from now on
        stream = std::move(stream_);
    }
    if (stream) {
        {
            std::lock_guard lock(stream->mutex);
            stream->gone = true;
        }
        stream->cv.notify_all();
    }
    return true;
}

void SimCamera::SetFault(unsigned bit, bool on) {
    std::lock_guard lock(mutex_);
    faults_ = on ? (faults_ | bit) : (faults_ & ~bit);
}

unsigned SimCamera::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

bool SimCamera::Alive(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return plugged_ && generation == generation_;
}

bool SimCamera::OffersLocked(const VideoFormat& format, VideoFormat* effective) const {
    // Like a driver with discrete intervals, the camera takes any rate for a
    // size it has and runs at the nearest one it offers for that size.
    if (format.frameInterval <= 0 || format.frameInterval > kMaxAskedInterval)
        return false;
    const VideoFormat* best = nullptr;
    REFERENCE_TIME bestDiff = 0;
    for (const VideoFormat& f : formats_) {
        if (f.width != format.width || f.height != format.height ||
            f.pixelFormat != format.pixelFormat)
            continue;
        const REFERENCE_TIME diff = f.frameInterval > format.frameInterval
                                        ? f.frameInterval - format.frameInterval
                                        : format.frameInterval - f.frameInterval;
        if (best == nullptr || diff < bestDiff) {
            best = &f;
            bestDiff = diff;
        }
    }
    if (best == nullptr)
        return false;
    if (effective != nullptr)
        *effective = *best;
    return true;
}

std::vector<StreamCapability> SimCamera::StreamCaps(std::uint64_t generation) const {
    std::vector<StreamCapability> caps;
    if (!Alive(generation))
        return caps;
    for (const VideoFormat& f : formats_) {
        StreamCapability c;
        c.format = f;
        c.mediaType = MediaTypeFromVideoFormat(f);
        c.caps.InputSize = {f.width, f.height};
        c.caps.MinCroppingSize = c.caps.MaxCroppingSize = {f.width, f.height};
        c.caps.MinOutputSize = c.caps.MaxOutputSize = {f.width, f.height};
        c.caps.MinFrameInterval = c.caps.MaxFrameInterval = f.frameInterval;
        const VIDEOINFOHEADER* vih = c.mediaType.VideoInfo();
        c.caps.MinBitsPerSecond = c.caps.MaxBitsPerSecond = static_cast<LONG>(vih->dwBitRate);
        caps.push_back(std::move(c));
    }
    return caps;
}

HRESULT SimCamera::CheckFormat(std::uint64_t generation, const VideoFormat& format) const {
    std::lock_guard lock(mutex_);
    if (!plugged_ || generation != generation_)
        return kDeviceNotConnected;
    if ((faults_ & kFaultFormat) || !OffersLocked(format, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT SimCamera::OpenStream(std::uint64_t generation, const VideoFormat& format,
                              VideoStreamCallbacks callbacks, std::unique_ptr<IVideoStream>* out) {
    if (out == nullptr)
        return E_POINTER;
    auto shared = std::make_shared<SimStreamShared>();
    {
        std::lock_guard lock(mutex_);
        if (!plugged_ || generation != generation_)
            return kDeviceNotConnected;
        VideoFormat effective;
        if ((faults_ & kFaultFormat) || !OffersLocked(format, &effective))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if ((faults_ & kFaultBusy) || stream_)
            return VFW_E_DEVICE_IN_USE;
        shared->camera = shared_from_this();
        shared->generation = generation;
        shared->format = effective;
        shared->callbacks = std::move(callbacks);
        stream_ = shared;
        streamFormat_ = effective;
    }
    try {
        *out = std::make_unique<SimVideoStream>(shared);
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (stream_ == shared)
            stream_.reset();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SimCamera::StreamEnded(const SimStreamShared* stream) {
    std::lock_guard lock(mutex_);
    if (stream_.get() == stream)
        stream_.reset();
}

const SimProperty* SimCamera::FindLocked(bool procAmp, LONG property) const {
    if (procAmp) {
        if (property < 0 || property >= kProcAmpPropertyCount)
            return nullptr;
        return procAmp_[property].present ? &procAmp_[property] : nullptr;
    }
    if (property < 0 || property >= kCamCtlPropertyCount)
        return nullptr;
    return camCtl_[property].present ? &camCtl_[property] : nullptr;
}

HRESULT SimCamera::GetRange(std::uint64_t generation, bool procAmp, LONG property,
                            DevicePropertyRange* range) const {
    std::lock_guard lock(mutex_);
    if (!plugged_ || generation != generation_)
        return kDeviceNotConnected;
    const SimProperty* p = FindLocked(procAmp, property);
    if (p == nullptr)
        return kPropertyNotFound;
    *range = p->range;
    return S_OK;
}

HRESULT SimCamera::SetProperty(std::uint64_t generation, bool procAmp, LONG property, LONG value,
                               LONG flags) {
    std::lock_guard lock(mutex_);
    if (!plugged_ || generation != generation_)
        return kDeviceNotConnected;
    const SimProperty* found = FindLocked(procAmp, property);
    if (found == nullptr)
        return kPropertyNotFound;
    auto& p = const_cast<SimProperty&>(*found);
    // Flags 0 is taken as manual, as drivers do for callers that leave it unset.
    const LONG effectiveFlags = flags == 0 ? kPropertyFlagsManual : flags;
    if ((effectiveFlags & ~(kPropertyFlagsAuto | kPropertyFlagsManual)) != 0 ||
        effectiveFlags == (kPropertyFlagsAuto | kPropertyFlagsManual) ||
        (effectiveFlags & p.range.CapsFlags) == 0)
        return E_INVALIDARG;
    // Out-of-range values are refused, not clamped, as the UVC class driver does.
    if (value < p.range.Min || value > p.range.Max)
        return E_INVALIDARG;
    p.value = value;
    p.flags = effectiveFlags;
    return S_OK;
}

HRESULT SimCamera::GetProperty(std::uint64_t generation, bool procAmp, LONG property, LONG* value,
                               LONG* flags) const {
    std::lock_guard lock(mutex_);
    if (!plugged_ || generation != generation_)
        return kDeviceNotConnected;
    const SimProperty* p = FindLocked(procAmp, property);
    if (p == nullptr)
        return kPropertyNotFound;
    *value = p->value;
    *flags = p->flags;
    return S_OK;
}

bool SimCamera::HasExtensionUnit() const {
    std::lock_guard lock(mutex_);
    return (faults_ & kFaultNoXu) == 0;
}

HRESULT SimCamera::XuRequest(std::uint64_t generation, const void* property, ULONG propertyLength,
                             void* data, ULONG dataLength, ULONG* bytesReturned) {
    std::lock_guard lock(mutex_);
    if (!plugged_ || generation != generation_)
        return kDeviceNotConnected;
    return bridge_.Request(property, propertyLength, data, dataLength, bytesReturned,
                           (faults_ & kFaultNoXu) != 0, (faults_ & kFaultBusStall) != 0);
}

std::vector<XuRequestRecord> SimCamera::XuLog() const {
    std::lock_guard lock(mutex_);
    return bridge_.Log();
}

void SimCamera::ClearXuLog() {
    std::lock_guard lock(mutex_);
    bridge_.ClearLog();
}

BYTE SimCamera::BridgeRegister(WORD address) const {
    std::lock_guard lock(mutex_);
    return bridge_.Register(address);
}

void SimCamera::SetBridgeRegister(WORD address, BYTE value) {
    std::lock_guard lock(mutex_);
    bridge_.SetRegister(address, value);
}

BYTE SimCamera::SensorRegister(BYTE reg) const {
    std::lock_guard lock(mutex_);
    return bridge_.SensorRegister(reg);
}

void SimCamera::SetSensorRegister(BYTE reg, BYTE value) {
    std::lock_guard lock(mutex_);
    bridge_.SetSensorRegister(reg, value);
}

PictureSettings SimCamera::PictureLocked() const {
    PictureSettings s;
    s.brightness = procAmp_[kProcAmpBrightness].value;
    s.contrast = procAmp_[kProcAmpContrast].value;
    s.hue = procAmp_[kProcAmpHue].value;
    s.saturation = procAmp_[kProcAmpSaturation].value;
    s.sharpness = procAmp_[kProcAmpSharpness].value;
    s.gamma = procAmp_[kProcAmpGamma].value;
    s.whiteBalance = procAmp_[kProcAmpWhiteBalance].flags == kPropertyFlagsAuto
                         ? procAmp_[kProcAmpWhiteBalance].range.Default
                         : procAmp_[kProcAmpWhiteBalance].value;
    const BYTE control = bridge_.Register(kSimControlRegisterAddress);
    s.mirror = (control & kSimControlMirrorBit) != 0;
    s.flip = (control & kSimControlFlipBit) != 0;
    return s;
}

PictureSettings SimCamera::CurrentPicture() const {
    std::lock_guard lock(mutex_);
    return PictureLocked();
}

HRESULT SimCamera::RenderFrame(const VideoFormat& format, std::uint64_t counter, BYTE* buffer,
                               std::size_t size) const {
    PictureSettings settings;
    {
        std::lock_guard lock(mutex_);
        if (!OffersLocked(format, nullptr))
            return E_INVALIDARG;
        settings = PictureLocked();
    }
    if (buffer == nullptr)
        return E_POINTER;
    if (size < format.SampleSize())
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::lock_guard lock(renderMutex_);
    renderScene_.Prepare(format, settings);
    renderScene_.Render(counter, buffer);
    return S_OK;
}

std::string SimCamera::Describe() const {
    std::lock_guard lock(mutex_);
    char buf[200];
    std::string streaming = "idle";
    if (stream_) {
        std::snprintf(buf, sizeof buf, "streaming %dx%d %s %.3g fps", streamFormat_.width,
                      streamFormat_.height,
                      streamFormat_.pixelFormat == PixelFormat::Rgb24 ? "RGB24" : "YUY2",
                      10000000.0 / static_cast<double>(streamFormat_.frameInterval));
        streaming = buf;
    }
    std::snprintf(buf, sizeof buf, "%d %04x:%04x %s faults=%s %s", index_, vendorId_, productId_,
                  plugged_ ? "plugged" : "unplugged", SimFaultNames(faults_).c_str(),
                  streaming.c_str());
    return buf;
}

}  // namespace velmo::devices
