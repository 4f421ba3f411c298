// Cameras and microphones of the devices layer as source filters.
#include "DeviceSources.h"

#ifdef VELMO_DSHOW_HAVE_DEVICES

#include "FilterGraph.h"
#include "SourceFilters.h"
#include "ThreadHandOver.h"

#include <gst/app/gstappsrc.h>

#include <cstring>
#include <mutex>

namespace velmo::dshow {

namespace {

// Presents a device's property control under the matching DirectShow interface by forwarding the
// calls unchanged. It lives inside the filter that owns it and holds plain pointers, so the owner
// must keep the device's control alive.
template <class Iface, class Device>
class PropertyAdapter final : public Iface {
  public:
    PropertyAdapter(BaseFilter* owner, Device* device) : owner_(owner), device_(device) {}
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<Iface>(this, iid, out);
    }
    // References are counted on the owning filter: a client holding just this interface keeps the
    // whole filter alive, and the adapter is never deleted through Release.
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    [[nodiscard]] HRESULT GetRange(LONG p, LONG* min, LONG* max, LONG* step, LONG* def,
                                   LONG* caps) override {
        return device_->GetRange(p, min, max, step, def, caps);
    }
    [[nodiscard]] HRESULT Set(LONG p, LONG value, LONG flags) override {
        return device_->Set(p, value, flags);
    }
    [[nodiscard]] HRESULT Get(LONG p, LONG* value, LONG* flags) override {
        return device_->Get(p, value, flags);
    }

  private:
    BaseFilter* owner_;
    Device* device_;
};

// The same arrangement for a camera's extension unit: the count is the filter's, and the property
// block and its lengths pass through unexamined.
class KsAdapter final : public IKsControl {
  public:
    KsAdapter(BaseFilter* owner, devices::IExtensionUnitControl* unit)
        : owner_(owner), unit_(unit) {}
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IKsControl>(this, iid, out);
    }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    [[nodiscard]] HRESULT KsProperty(const void* prop, ULONG propLen, void* data, ULONG dataLen,
                                     ULONG* returned) override {
        return unit_->KsProperty(prop, propLen, data, dataLen, returned);
    }

  private:
    BaseFilter* owner_;
    devices::IExtensionUnitControl* unit_;
};

// Copies field by field, flattening each size into a Cx and Cy pair. A field added to the
// structures has to be added here too, or it will not reach clients.
VIDEO_STREAM_CONFIG_CAPS ConvertCaps(const devices::VideoStreamConfigCaps& c) {
    VIDEO_STREAM_CONFIG_CAPS k;
    k.guid = c.guid;
    k.VideoStandard = c.VideoStandard;
    k.InputSizeCx = c.InputSize.cx;
    k.InputSizeCy = c.InputSize.cy;
    k.MinCroppingSizeCx = c.MinCroppingSize.cx;
    k.MinCroppingSizeCy = c.MinCroppingSize.cy;
    k.MaxCroppingSizeCx = c.MaxCroppingSize.cx;
    k.MaxCroppingSizeCy = c.MaxCroppingSize.cy;
    k.CropGranularityX = c.CropGranularityX;
    k.CropGranularityY = c.CropGranularityY;
    k.CropAlignX = c.CropAlignX;
    k.CropAlignY = c.CropAlignY;
    k.MinOutputSizeCx = c.MinOutputSize.cx;
    k.MinOutputSizeCy = c.MinOutputSize.cy;
    k.MaxOutputSizeCx = c.MaxOutputSize.cx;
    k.MaxOutputSizeCy = c.MaxOutputSize.cy;
    k.OutputGranularityX = c.OutputGranularityX;
    k.OutputGranularityY = c.OutputGranularityY;
    k.StretchTapsX = c.StretchTapsX;
    k.StretchTapsY = c.StretchTapsY;
    k.ShrinkTapsX = c.ShrinkTapsX;
    k.ShrinkTapsY = c.ShrinkTapsY;
    k.MinFrameInterval = c.MinFrameInterval;
    k.MaxFrameInterval = c.MaxFrameInterval;
    k.MinBitsPerSecond = c.MinBitsPerSecond;
    k.MaxBitsPerSecond = c.MaxBitsPerSecond;
    return k;
}

// A devices-layer camera: its formats and property interfaces come from the
// bound capture; how frames enter the pipeline is the subclass's.
class DeviceCamera : public CameraFilter {
  public:
    // The order matters: FirstFormat reads capture before it is moved into capture_, and capture_
    // is declared before the adapters, so it is already set when they ask it for their controls.
    DeviceCamera(const char* kind, std::shared_ptr<devices::IVideoInputDevice> device,
                 std::shared_ptr<devices::IVideoCapture> capture)
        : CameraFilter(kind, FirstFormat(*capture)),
          device_(std::move(device)),
          capture_(std::move(capture)),
          procAmp_(this, capture_->ProcAmp()),
          cameraControl_(this, capture_->CameraControl()) {
        // Left null for a camera without an extension unit, so that QueryExtra does not offer
        // IKsControl for it.
        if (capture_->ExtensionUnit())
            ks_ = std::make_unique<KsAdapter>(this, capture_->ExtensionUnit());
    }

    [[nodiscard]] HRESULT QueryExtra(REFIID iid, void** out) override {
        if (iid == IAMVideoProcAmp::kIid)
            return procAmp_.QueryInterface(iid, out);
        if (iid == IAMCameraControl::kIid)
            return cameraControl_.QueryInterface(iid, out);
        if (iid == IKsControl::kIid && ks_)
            return ks_->QueryInterface(iid, out);
        return BaseFilter::QueryExtra(iid, out);
    }

    std::vector<VideoCap> Capabilities() override {
        std::vector<VideoCap> out;
        for (auto& c : capture_->GetStreamCaps())
            out.push_back({c.mediaType, ConvertCaps(c.caps)});
        return out;
    }

    // Refuses a media type that cannot be turned into a VideoFormat first, then lets the capture
    // decide whether the camera supports it.
    [[nodiscard]] HRESULT CheckFormat(const AM_MEDIA_TYPE& mt) override {
        devices::VideoFormat f;
        HRESULT hr = devices::VideoFormatFromMediaType(mt, &f);
        if (FAILED(hr))
            return hr;
        return capture_->CheckFormat(f);
    }

    // Converts the filter's current format afresh for each run, so a format set since the last run
    // is the one Start gets. A failure here or in Start is returned to the caller.
    [[nodiscard]] HRESULT PrepareRun(bool) override {
        devices::VideoFormat f;
        HRESULT hr = devices::VideoFormatFromMediaType(format_, &f);
        return FAILED(hr) ? hr : Start(f);
    }

  protected:
    // The source element, then a capsfilter holding the current format.
    [[nodiscard]] bool Build(GstElement* src) {
        GstElement* caps = MakeElement("capsfilter");
        if (!BuildChain({src, caps}))
            return false;
        // caps_ is set only once the chain is built, so after a failed Build it stays null; the
        // constructors return at that point without applying caps.
        caps_ = caps;
        return true;
    }
    // Opens (or checks) the device for a run in the current format.
    [[nodiscard]] virtual HRESULT Start(const devices::VideoFormat& f) = 0;

    std::shared_ptr<devices::IVideoInputDevice> device_;
    std::shared_ptr<devices::IVideoCapture> capture_;
    GstElement* caps_ = nullptr;

  private:
    static AM_MEDIA_TYPE FirstFormat(devices::IVideoCapture& capture) {
        std::vector<devices::StreamCapability> caps = capture.GetStreamCaps();
        // A camera that reports no formats starts with an empty media type instead of reading the
        // front of an empty list.
        return caps.empty() ? AM_MEDIA_TYPE{} : caps.front().mediaType;
    }

    // Declared after capture_ and so destroyed before it: the adapters hold pointers obtained from
    // the capture.
    PropertyAdapter<IAMVideoProcAmp, devices::IVideoProcAmp> procAmp_;
    PropertyAdapter<IAMCameraControl, devices::ICameraControl> cameraControl_;
    std::unique_ptr<KsAdapter> ks_;
};

// A V4L2 node read by v4l2src.
class V4l2Camera final : public DeviceCamera {
  public:
    V4l2Camera(std::shared_ptr<devices::IVideoInputDevice> device,
               std::shared_ptr<devices::IVideoCapture> capture)
        : DeviceCamera("camera", std::move(device), std::move(capture)) {
        if (!Build(MakeElement("v4l2src")))
            return;
        g_object_set(src_, "device", device_->DevicePath().c_str(), nullptr);
        // Puts the initial format on the capsfilter. This is done here and not in the DeviceCamera
        // constructor, where a virtual call would not reach this class and caps_ would still be
        // null.
        FormatChanged();
    }

  private:
    // Checks the format, then opens and closes a stream as a trial, so a refusal comes back as the
    // result of PrepareRun.
    [[nodiscard]] HRESULT Start(const devices::VideoFormat& f) override {
        HRESULT hr = capture_->CheckFormat(f);
        if (FAILED(hr))
            return hr;
        // v4l2src finds a busy device only on its streaming thread, after
        // Run has returned; opening a stream here answers at once.
        std::unique_ptr<devices::IVideoStream> probe;
        hr = capture_->OpenStream(f, devices::VideoStreamCallbacks{}, &probe);
        // The trial stream must not keep the device occupied, since v4l2src opens the same node
        // itself. Its callbacks are empty because no frame from it is wanted.
        if (probe)
            probe->Stop();
        return hr;
    }

    void FormatChanged() override { ApplyFormatCaps({caps_}); }
};

// A source fed from a devices-layer stream through an appsrc: the stream runs
// from the graph's start to its stop (or the filter's end). Stop may come
// from the graph's thread while the device's thread still delivers; a
// subclass whose members the stream's callbacks use stops it in its own
// destructor, before those members go.
template <class Base, class Stream>
class AppSrcSource : public Base {
  public:
    using Base::Base;
    // Covers subclasses that do not stop the stream themselves. After a subclass destructor has
    // done so, this call finds stream_ empty and does nothing.
    ~AppSrcSource() override { StopStream(); }

    void SendEndOfStream() override { gst_app_src_end_of_stream(GST_APP_SRC(this->src_)); }
    // The device is stopped before the base class does its own work, so no new frames are being
    // delivered by then.
    void Stopped() override {
        StopStream();
        Base::Stopped();
    }

  protected:
    // A live appsrc that stamps what it is given.
    static GstElement* MakeLiveAppSrc() {
        GstElement* src = MakeElement("appsrc");
        // Buffers are stamped with the running time at which they arrive, which is why the
        // callbacks set durations but no timestamps. With block off, a full queue does not hold up
        // the device's thread.
        if (src)
            g_object_set(src, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME,
                         "block", FALSE, nullptr);
        return src;
    }
    // The stream the device opened (with its answer) becomes the running one.
    [[nodiscard]] HRESULT Hold(HRESULT opened, std::unique_ptr<Stream> stream) {
        // On failure the stream argument is dropped and stream_ keeps its earlier value.
        if (FAILED(opened))
            return opened;
        std::lock_guard lock(mutex_);
        stream_ = std::move(stream);
        return S_OK;
    }
    // The push takes over the caller's reference, so the buffer must not be touched or released
    // after this call.
    void Push(GstBuffer* buffer) {
        HandOverBuffer(buffer);
        gst_app_src_push_buffer(GST_APP_SRC(this->src_), buffer);
    }

    // May be called repeatedly and from several threads: whoever moves the stream out stops it,
    // and the others find null.
    void StopStream() {
        std::unique_ptr<Stream> s;
        {
            std::lock_guard lock(mutex_);
            s = std::move(stream_);
        }
        // Stopped outside the lock, so a Stop that waits for the device's thread does not hold
        // mutex_ meanwhile.
        if (s)
            s->Stop();
    }

  private:
    std::mutex mutex_;
    std::unique_ptr<Stream> stream_;
};

// A simulated camera: the device's frames pushed into an appsrc.
class SimulatedCamera final : public AppSrcSource<DeviceCamera, devices::IVideoStream> {
  public:
    SimulatedCamera(std::shared_ptr<devices::IVideoInputDevice> device,
                    std::shared_ptr<devices::IVideoCapture> capture)
        : AppSrcSource("camera", std::move(device), std::move(capture)) {
        if (!Build(MakeLiveAppSrc()))
            return;
        // The property is 64 bits wide and the argument list is variadic, so a plain int 8 would
        // be read wrongly.
        g_object_set(src_, "max-buffers", guint64(8), nullptr);
        // A stalled pipeline loses the oldest frames, as a camera would.
        gst_util_set_object_arg(G_OBJECT(src_), "leaky-type", "downstream");
        FormatChanged();
    }
    ~SimulatedCamera() override { StopStream(); }  // OnSample reads streamFormat_

  private:
    [[nodiscard]] HRESULT Start(const devices::VideoFormat& f) override {
        // Set before the stream opens, because a sample may arrive on the device's thread before
        // OpenStream has returned.
        streamFormat_ = f;
        devices::VideoStreamCallbacks cb;
        cb.onSample = [this](const devices::VideoSample& s) { OnSample(s); };
        cb.onError = [this](HRESULT hr) { OnError(hr); };
        std::unique_ptr<devices::IVideoStream> stream;
        HRESULT hr = capture_->OpenStream(f, std::move(cb), &stream);
        return Hold(hr, std::move(stream));
    }

    // The appsrc gets the caps as well as the capsfilter, since it has to announce the format of
    // the raw bytes pushed into it.
    void FormatChanged() override { ApplyFormatCaps({caps_, src_}); }

    // Runs on the device's thread. The sample is copied into a buffer of its own, so the pipeline
    // does not depend on the device's memory once this returns.
    void OnSample(const devices::VideoSample& s) {
        GstBuffer* buf = gst_buffer_new_allocate(nullptr, s.size, nullptr);
        if (!buf)
            return;
        GstMapInfo map;
        gst_buffer_map(buf, &map, GST_MAP_WRITE);
        if (streamFormat_.pixelFormat == devices::PixelFormat::Rgb24) {
            // The device sends bottom-up rows; GStreamer keeps them top-down.
            std::size_t stride = streamFormat_.Stride();
            // A zero stride gives zero rows instead of a division by zero. With three rows, output
            // row 0 takes input row 2, row 1 stays and row 2 takes row 0.
            std::size_t rows = stride ? s.size / stride : 0;
            for (std::size_t r = 0; r < rows; ++r)
                std::memcpy(map.data + r * stride, s.data + (rows - 1 - r) * stride, stride);
        } else {
            std::memcpy(map.data, s.data, s.size);
        }
        gst_buffer_unmap(buf, &map);
        // The offsets carry the device's frame number, with the end exclusive: sequence 7 gives 7
        // and 8. A gap between buffers shows lost frames downstream.
        GST_BUFFER_OFFSET(buf) = s.sequence;
        GST_BUFFER_OFFSET_END(buf) = s.sequence + 1;
        // Device times count 100 ns units and GStreamer counts nanoseconds: a frame of 333333
        // units lasts 33333300 ns.
        GST_BUFFER_DURATION(buf) = static_cast<GstClockTime>(s.stop - s.start) * 100;
        Push(buf);
    }

    void OnError(HRESULT hr) {
        // The camera is gone: tell the graph's owner and finish the stream so
        // that what was recorded becomes a complete file.
        if (FilterGraph* g = graph_)
            g->PostEvent(hr == devices::kDeviceNotConnected ? EC_DEVICE_LOST : EC_ERRORABORT,
                         hr == devices::kDeviceNotConnected
                             ? reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this))
                             : hr,
                         0);
        // Sent even when the filter is in no graph and no event could be posted. Frames already
        // queued go out ahead of the end of stream.
        gst_app_src_end_of_stream(GST_APP_SRC(src_));
    }

    devices::VideoFormat streamFormat_;
};

AM_MEDIA_TYPE PcmFromWave(const WAVEFORMATEX& wf) {
    return MakePcmType(static_cast<int>(wf.nSamplesPerSec), wf.nChannels, wf.wBitsPerSample);
}

// A microphone whose format is the device's own: it is read once at construction, and OpenStream
// is given no format to choose.
class DeviceMicrophone final : public AppSrcSource<MicrophoneFilter, devices::IAudioStream> {
  public:
    explicit DeviceMicrophone(std::shared_ptr<devices::IAudioInputDevice> device)
        : AppSrcSource("simmic", PcmFromWave(device->Format())), device_(std::move(device)) {
        if (!BuildChain({MakeLiveAppSrc()}))
            return;
        ApplyFormatCaps({src_});
    }
    ~DeviceMicrophone() override { StopStream(); }  // the stream is device_'s

    // Turns the requested buffering into a byte limit for the appsrc queue. BufferTimes gives
    // microseconds: 100000 of them at 88200 bytes per second make 8820 bytes.
    void ApplyBuffering(LONG count, LONG bytes) override {
        gint64 buffer, latency;
        BufferTimes(count, bytes, &buffer, &latency);
        WAVEFORMATEX wf;
        // format_.format is a plain byte block, so the header is copied out instead of being read
        // through a cast pointer that might be misaligned.
        std::memcpy(&wf, format_.format.data(), sizeof wf);
        g_object_set(src_, "max-bytes",
                     static_cast<guint64>(buffer) * wf.nAvgBytesPerSec / 1000000ULL, nullptr);
    }

    // Opens a new stream for each run; Stopped or the destructor ends it. The callbacks capture
    // this, so the stream must be stopped before the filter's members go.
    [[nodiscard]] HRESULT PrepareRun(bool) override {
        devices::AudioStreamCallbacks cb;
        cb.onSample = [this](const devices::AudioSample& s) {
            GstBuffer* buf = gst_buffer_new_memdup(s.data, s.size);
            GST_BUFFER_DURATION(buf) = static_cast<GstClockTime>(s.stop - s.start) * 100;
            Push(buf);
        };
        // A lost microphone ends its stream without posting a graph event, unlike the camera.
        cb.onError = [this](HRESULT) { gst_app_src_end_of_stream(GST_APP_SRC(src_)); };
        std::unique_ptr<devices::IAudioStream> stream;
        HRESULT hr = device_->OpenStream(std::move(cb), &stream);
        return Hold(hr, std::move(stream));
    }

  private:
    std::shared_ptr<devices::IAudioInputDevice> device_;
};

}  // namespace

ComPtr<BaseFilter> CreateDeviceCamera(std::shared_ptr<devices::IVideoInputDevice> device,
                                      HRESULT* hr) {
    std::shared_ptr<devices::IVideoCapture> capture;
    *hr = device->Bind(&capture);
    // A bind that succeeds without giving a capture counts as a failure, so a null result always
    // comes with a failing *hr.
    if (FAILED(*hr) || !capture) {
        if (SUCCEEDED(*hr))
            *hr = E_FAIL;
        return nullptr;
    }
    // A node GStreamer can read directly goes through v4l2src; simulated
    // cameras (and nodes without it) feed frames from the device's stream.
    const bool v4l2 =
        !device->IsSimulated() && !device->DevicePath().empty() && HaveFactory("v4l2src");
    DeviceCamera* f =
        v4l2 ? static_cast<DeviceCamera*>(new V4l2Camera(std::move(device), std::move(capture)))
             : new SimulatedCamera(std::move(device), std::move(capture));
    // p owns the filter from here on. If the constructor could not build its elements, Ok() is
    // false, null is returned and p destroys the half-built filter on the way out.
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    *hr = f->Ok() ? S_OK : E_FAIL;
    return f->Ok() ? p : nullptr;
}

ComPtr<BaseFilter> CreateDeviceMicrophone(std::shared_ptr<devices::IAudioInputDevice> device,
                                          HRESULT* hr) {
    // Nothing is opened yet: the device's stream starts in PrepareRun, so a microphone that cannot
    // be opened is reported when the graph runs, not here.
    auto* f = new DeviceMicrophone(std::move(device));
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    *hr = f->Ok() ? S_OK : E_FAIL;
    return f->Ok() ? p : nullptr;
}

}  // namespace velmo::dshow

#endif
