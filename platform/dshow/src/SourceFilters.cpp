// Camera and microphone filter bases, the test-pattern sources and the
// sound-server microphones.
#include "SourceFilters.h"

#include <dshow/TestSources.h>

#include <gst/audio/gstaudiobasesrc.h>

#include <cstring>

namespace velmo::dshow {

// ---- Capture source ----------------------------------------------------------------

CaptureSource::CaptureSource(const char* kind, AM_MEDIA_TYPE format)
    : BaseFilter(GUID_NULL, kind), format_(std::move(format)) {}

// Members go before the BaseFilter part, so control_ takes its probe off the pad through pin_
// before that part is torn down.
CaptureSource::~CaptureSource() = default;

// Subclass constructors call this once. The chain must hold at least one element; its first
// becomes src_ and its last feeds the pin.
bool CaptureSource::BuildChain(std::initializer_list<GstElement*> chain) {
    if (!AddChain(chain))
        return false;
    GstElement* last = *(chain.end() - 1);
    // Set only after the elements were added, since Ok() reads a null src_ as a failed build.
    src_ = *chain.begin();
    pin_ = AddPin(PINDIR_OUTPUT, L"Capture", PIN_CATEGORY_CAPTURE, {},
                  AdoptGst(gst_element_get_static_pad(last, "src")));
    // controlStart_ is read here and not again, so a subclass that changes it must do so before
    // this call.
    control_ = std::make_unique<StreamControl>(pin_, controlStart_);
    return true;
}

// A format that gives no caps leaves the elements as they were. Each element passed in must have a
// "caps" property; it keeps its own reference, so the local one may go at the end.
void CaptureSource::ApplyFormatCaps(std::initializer_list<GstElement*> elements) const {
    GstRef<GstCaps> caps = AdoptGst(CapsFromMediaType(format_));
    if (!caps)
        return;
    for (GstElement* e : elements)
        g_object_set(e, "caps", caps.Get(), nullptr);
}

HRESULT CaptureSource::QueryPinExtra(Pin* pin, REFIID iid, void** out) {
    *out = nullptr;
    if (pin != pin_)
        return E_NOINTERFACE;
    // Stream control is answered here for cameras and microphones alike; anything else goes to the
    // subclass.
    if (iid == IAMStreamControl::kIid)
        return control_->QueryInterface(iid, out);
    return QueryCaptureExtra(iid, out);
}

// Clears what the last run left in the stream control, such as its segment and first-sample state,
// while start and stop times that were set stay in force. control_ is null when the chain could
// not be built.
void CaptureSource::Stopped() {
    if (control_)
        control_->Reset();
}

// Waits only for a control that starts with its first sample, as microphones do; for cameras the
// control returns at once.
void CaptureSource::CatchUp(std::chrono::steady_clock::time_point deadline) {
    if (control_)
        control_->CatchUp(deadline);
}

// Sent to the first element so that the event travels down the whole chain behind the data already
// pushed. The call takes over the event.
void CaptureSource::SendEndOfStream() {
    gst_element_send_event(src_, gst_event_new_eos());
}

// ---- Camera ------------------------------------------------------------------------

class CameraFilter::Config final : public IAMStreamConfig {
  public:
    explicit Config(CameraFilter* f) : f_(f) {}
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IAMStreamConfig>(this, iid, out);
    }
    // The filter owns this object and both share one reference count, so a client that holds only
    // IAMStreamConfig keeps the whole filter alive.
    ULONG AddRef() override { return f_->AddRef(); }
    ULONG Release() override { return f_->Release(); }
    [[nodiscard]] HRESULT GetNumberOfCapabilities(int* count, int* size) override {
        if (!count || !size)
            return E_POINTER;
        *count = static_cast<int>(f_->Capabilities().size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    [[nodiscard]] HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE* mt,
                                        VIDEO_STREAM_CONFIG_CAPS* caps) override {
        if (!mt || !caps)
            return E_POINTER;
        if (index < 0)
            return E_INVALIDARG;
        // The list is built anew on each call, so an entry that reflects the current format can
        // differ after SetFormat.
        std::vector<VideoCap> all = f_->Capabilities();
        // An index past the end is S_FALSE, not an error, so a client can count up until it sees
        // it. With 17 entries, 16 is the last valid index and 17 gives S_FALSE.
        if (static_cast<std::size_t>(index) >= all.size())
            return S_FALSE;
        *mt = all[index].mediaType;
        *caps = all[index].caps;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetFormat(AM_MEDIA_TYPE* mt) override {
        if (!mt)
            return E_POINTER;
        *mt = f_->Format();
        return S_OK;
    }
    [[nodiscard]] HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override {
        if (!mt)
            return E_POINTER;
        return f_->SetFormat(*mt);
    }

  private:
    CameraFilter* f_;
};

CameraFilter::CameraFilter(const char* kind, AM_MEDIA_TYPE format)
    : CaptureSource(kind, std::move(format)) {
    config_ = std::make_unique<Config>(this);
}

// Defined here because deleting config_ needs the complete Config, which the header only declares.
CameraFilter::~CameraFilter() = default;

HRESULT CameraFilter::QueryCaptureExtra(REFIID iid, void** out) {
    if (iid == IAMStreamConfig::kIid)
        return config_->QueryInterface(iid, out);
    return E_NOINTERFACE;
}

// Refuses in order: a filter that is not stopped, a connected peer that does not accept the type,
// then the camera's own CheckFormat. format_ changes only after all three pass, so a refusal
// leaves the old format in force.
HRESULT CameraFilter::SetFormat(const AM_MEDIA_TYPE& mt) {
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (pin_->IsConnected()) {
        // A connected camera may change only to a format its peer takes.
        Pin* peer = pin_->Peer();
        if (!peer->Accepts(mt))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT hr = CheckFormat(mt);
    if (FAILED(hr))
        return hr;
    format_ = mt;
    // Must follow the assignment, because overrides build their caps from format_.
    FormatChanged();
    return S_OK;
}

namespace {

// Builds the media type and its capability entry for one size. Intervals are in units of 100 ns
// and must be above zero, as the bit rates divide by them.
VideoCap MakeVideoCap(int w, int h, bool yuy2, REFERENCE_TIME interval, REFERENCE_TIME minInterval,
                      REFERENCE_TIME maxInterval) {
    VideoCap c;
    AM_MEDIA_TYPE& mt = c.mediaType;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    mt.bFixedSizeSamples = 1;
    VIDEOINFOHEADER vih;
    // RGB24 rows are padded to a multiple of 4 bytes: width 161 needs 483 bytes and takes (483 +
    // 3) & ~3 = 484. YUY2 takes 2 bytes per pixel.
    DWORD stride = yuy2 ? static_cast<DWORD>(w) * 2 : (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    vih.AvgTimePerFrame = interval;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    vih.bmiHeader.biBitCount = yuy2 ? 16 : 24;
    vih.bmiHeader.biCompression = yuy2 ? FOURCC_YUY2 : BI_RGB;
    vih.bmiHeader.biSizeImage = stride * static_cast<DWORD>(h);
    // The product is formed in 64 bits, as it exceeds 32 even for small pictures. 640x480 YUY2 is
    // 614400 bytes, so an interval of 333333 gives 147456147 bits per second.
    vih.dwBitRate = static_cast<DWORD>(vih.bmiHeader.biSizeImage * 8ULL * 10000000ULL /
                                       static_cast<unsigned long long>(interval));
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    VIDEO_STREAM_CONFIG_CAPS& k = c.caps;
    k.guid = FORMAT_VideoInfo;
    // Minimum and maximum are equal, so an entry offers exactly one size; only the frame interval
    // is a range.
    k.InputSizeCx = k.MinOutputSizeCx = k.MaxOutputSizeCx = w;
    k.InputSizeCy = k.MinOutputSizeCy = k.MaxOutputSizeCy = h;
    k.MinCroppingSizeCx = k.MaxCroppingSizeCx = w;
    k.MinCroppingSizeCy = k.MaxCroppingSizeCy = h;
    k.MinFrameInterval = minInterval;
    k.MaxFrameInterval = maxInterval;
    // The longest interval gives the lowest rate: 640x480 YUY2 at one frame per second is 4915200
    // bits.
    k.MinBitsPerSecond = static_cast<LONG>(vih.bmiHeader.biSizeImage * 8ULL * 10000000ULL /
                                           static_cast<unsigned long long>(maxInterval));
    // Capped at the largest LONG, which big pictures exceed: 8192x8192 RGB24 at 30 frames per
    // second needs about 48 thousand million bits.
    k.MaxBitsPerSecond = static_cast<LONG>(
        std::min<unsigned long long>(0x7FFFFFFF, vih.bmiHeader.biSizeImage * 8ULL * 10000000ULL /
                                                     static_cast<unsigned long long>(minInterval)));
    return c;
}

constexpr int kSizes[][2] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},
                             {640, 480}, {800, 600}, {1280, 960}, {1600, 1200}};
constexpr REFERENCE_TIME kMinInterval = 333333;    // 30 frames per second
constexpr REFERENCE_TIME kMaxInterval = 10000000;  // 1 frame per second

class TestCamera final : public CameraFilter {
  public:
    explicit TestCamera(const TestCameraOptions& o) : CameraFilter("testcamera"), options_(o) {
        GstElement* src = MakeElement("videotestsrc");
        GstElement* caps = MakeElement("capsfilter");
        if (!BuildChain({src, caps}))
            return;
        // Must be set before the FormatChanged call below, which puts the caps on this element.
        caps_ = caps;
        g_object_set(src_, "is-live", TRUE, "horizontal-speed", 2, nullptr);
        // Zero or a negative rate means 30. A rate of 25 becomes an interval of 10000000 / 25 =
        // 400000.
        int fps = o.framesPerSecond > 0 ? o.framesPerSecond : 30;
        format_ =
            MakeVideoCap(o.width, o.height, o.yuy2, 10000000 / fps, kMinInterval, kMaxInterval)
                .mediaType;
        FormatChanged();
    }

    // The current format comes first with its own interval, then the eight fixed sizes in YUY2 and
    // again in RGB24, 17 entries in all. The current size can therefore appear twice.
    std::vector<VideoCap> Capabilities() override {
        std::vector<VideoCap> all;
        // Not null: the constructor stores a video format, and CheckFormat refuses one without
        // this block.
        const VIDEOINFOHEADER* vih = format_.VideoInfo();
        all.push_back(MakeVideoCap(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight,
                                   format_.subtype == MEDIASUBTYPE_YUY2, vih->AvgTimePerFrame,
                                   kMinInterval, kMaxInterval));
        for (bool yuy2 : {true, false})
            for (auto& s : kSizes)
                all.push_back(
                    MakeVideoCap(s[0], s[1], yuy2, kMinInterval, kMinInterval, kMaxInterval));
        return all;
    }

    [[nodiscard]] HRESULT CheckFormat(const AM_MEDIA_TYPE& mt) override {
        const VIDEOINFOHEADER* vih = mt.VideoInfo();
        if (mt.majortype != MEDIATYPE_Video || !vih)
            return VFW_E_INVALIDMEDIATYPE;
        bool yuy2 = mt.subtype == MEDIASUBTYPE_YUY2;
        if (!yuy2 && mt.subtype != MEDIASUBTYPE_RGB24)
            return VFW_E_INVALIDMEDIATYPE;
        if (vih->bmiHeader.biBitCount != (yuy2 ? 16 : 24))
            return VFW_E_INVALIDMEDIATYPE;
        // One unit of slack at the short end allows for rounding, so 333332 passes while 166666,
        // 60 frames per second, is refused.
        if (vih->AvgTimePerFrame < kMinInterval - 1 || vih->AvgTimePerFrame > kMaxInterval)
            return VFW_E_INVALIDMEDIATYPE;
        int w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
        // The size the camera was created with stays valid even when it is not in kSizes and
        // another format is current. A negative height matches nothing and is refused.
        bool sizeOk = w == options_.width && h == options_.height;
        for (auto& s : kSizes)
            sizeOk = sizeOk || (s[0] == w && s[1] == h);
        return sizeOk ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }

    // The busy option leaves the camera configurable and makes only the run fail, as a device held
    // elsewhere would.
    [[nodiscard]] HRESULT PrepareRun(bool) override {
        return options_.busy ? VFW_E_DEVICE_IN_USE : S_OK;
    }

  private:
    void FormatChanged() override { ApplyFormatCaps({caps_}); }
    TestCameraOptions options_;
    GstElement* caps_ = nullptr;
};

}  // namespace

HRESULT CreateTestCameraFilter(const TestCameraOptions& options, IBaseFilter** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The upper bound also keeps the image size within 32 bits: 8192x8192 RGB24 is 201326592
    // bytes.
    if (options.width <= 0 || options.height <= 0 || options.width > 8192 || options.height > 8192)
        return E_INVALIDARG;
    auto* f = new TestCamera(options);
    // A missing element shows only here, since the constructor cannot return it. Release drops the
    // filter's first reference, which otherwise passes to the caller.
    if (!f->Ok()) {
        f->Release();
        return E_FAIL;
    }
    *out = f;
    return S_OK;
}

// ---- Microphone --------------------------------------------------------------------

class MicrophoneFilter::Negotiation final : public IAMBufferNegotiation {
  public:
    explicit Negotiation(MicrophoneFilter* f) : f_(f) {}
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IAMBufferNegotiation>(this, iid, out);
    }
    // As with the camera's Config, references count on the filter, which owns this object.
    ULONG AddRef() override { return f_->AddRef(); }
    ULONG Release() override { return f_->Release(); }
    [[nodiscard]] HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* p) override {
        if (!p)
            return E_POINTER;
        return f_->Suggest(*p);
    }
    [[nodiscard]] HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* p) override {
        if (!p)
            return E_POINTER;
        *p = f_->Suggested();
        return S_OK;
    }

  private:
    MicrophoneFilter* f_;
};

MicrophoneFilter::MicrophoneFilter(const char* kind, AM_MEDIA_TYPE format)
    : CaptureSource(kind, std::move(format)) {
    negotiation_ = std::make_unique<Negotiation>(this);
    // Set in this constructor because it runs before the subclass body that calls BuildChain. A
    // release then waits, within a time limit, for the first captured sample.
    controlStart_ = StreamControl::Start::WithFirstSample;
}

// Here for the same reason as the camera's destructor: Negotiation is complete only in this file.
MicrophoneFilter::~MicrophoneFilter() = default;

HRESULT MicrophoneFilter::QueryCaptureExtra(REFIID iid, void** out) {
    if (iid == IAMBufferNegotiation::kIid)
        return negotiation_->QueryInterface(iid, out);
    return E_NOINTERFACE;
}

// Accepts a suggestion only while stopped and applies it at once. The values are kept as given, so
// GetAllocatorProperties returns the request and not the times derived from it; alignment and
// prefix are only stored.
HRESULT MicrophoneFilter::Suggest(const ALLOCATOR_PROPERTIES& p) {
    if (p.cBuffers < 0 || p.cbBuffer < 0 || p.cbAlign < 0 || p.cbPrefix < 0)
        return E_INVALIDARG;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    suggested_ = p;
    ApplyBuffering(p.cBuffers, p.cbBuffer);
    return S_OK;
}

// format_ must hold at least a WAVEFORMATEX, as its bytes are copied without a check of their
// size.
void MicrophoneFilter::BufferTimes(LONG count, LONG bytes, gint64* bufferUs,
                                   gint64* latencyUs) const {
    // 10 ms per buffer unless a size is given; the total is capped at 10 s so
    // that a large count cannot hold the recording back indefinitely.
    WAVEFORMATEX wf;
    std::memcpy(&wf, format_.format.data(), sizeof wf);
    gint64 latency = 10000;
    // At 176400 bytes per second, 8820 bytes last 1000000 * 8820 / 176400 = 50000 microseconds.
    // Very small sizes are raised to 1 ms.
    if (bytes > 0 && wf.nAvgBytesPerSec > 0)
        latency = std::max<gint64>(1000, 1000000LL * bytes / wf.nAvgBytesPerSec);
    // At least two buffers are counted, so a count of 0 or 1 with 50 ms each gives a total of 100
    // ms, and 4 gives 200 ms.
    gint64 total = latency * std::max<LONG>(count, 2);
    *latencyUs = latency;
    *bufferUs = std::min<gint64>(total, 10000000);
}

namespace {

class TestMicrophone final : public MicrophoneFilter {
  public:
    explicit TestMicrophone(int channels)
        : MicrophoneFilter("testmic", MakePcmType(44100, channels, 16)) {
        GstElement* src = MakeElement("audiotestsrc");
        GstElement* caps = MakeElement("capsfilter");
        if (!BuildChain({src, caps}))
            return;
        // 441 samples at 44100 Hz are 10 ms, the same default that BufferTimes uses when no size
        // is suggested.
        g_object_set(src_, "is-live", TRUE, "freq", 440.0, "volume", 0.5, "samplesperbuffer", 441,
                     nullptr);
        ApplyFormatCaps({caps});
    }
    // Only the time per buffer matters to the tone source; the total goes unused. 50000
    // microseconds become 50000 * 44100 / 1000000 = 2205 samples.
    void ApplyBuffering(LONG count, LONG bytes) override {
        gint64 buffer, latency;
        BufferTimes(count, bytes, &buffer, &latency);
        g_object_set(src_, "samplesperbuffer", static_cast<gint>(latency * 44100 / 1000000),
                     nullptr);
    }
};

class GstMicrophone final : public MicrophoneFilter {
  public:
    explicit GstMicrophone(GstDevice* device)
        : MicrophoneFilter("devicemic", MakePcmType(44100, 2, 16)) {
        GstElement* caps = MakeElement("capsfilter");
        // The device may deliver another format, so it is converted and resampled to the 44100 Hz
        // stereo type that the caps demand. If the device yields no element, the build fails and
        // Ok() stays false.
        if (!BuildChain({gst_device_create_element(device, nullptr), MakeElement("audioconvert"),
                         MakeElement("audioresample"), caps}))
            return;
        ApplyFormatCaps({caps});
    }
    void ApplyBuffering(LONG count, LONG bytes) override {
        gint64 buffer, latency;
        BufferTimes(count, bytes, &buffer, &latency);
        // The source element depends on the device, and not every kind has these properties. They
        // are 64-bit, so the values passed through the variable arguments must be gint64 too.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(src_), "buffer-time"))
            g_object_set(src_, "buffer-time", buffer, "latency-time", latency, nullptr);
    }
    void SendEndOfStream() override {
        // An input that delivers nothing (suspended, its server stalled)
        // keeps the source's streaming thread waiting in the ring buffer
        // with the source's stream lock held, and the end of stream would
        // wait for that lock for ever. What came up to the stop has passed
        // (CatchUp), so the ring buffer stops being read first.
        if (GST_IS_AUDIO_BASE_SRC(src_))
            if (GstAudioRingBuffer* ring = GST_AUDIO_BASE_SRC(src_)->ringbuffer)
                gst_audio_ring_buffer_set_flushing(ring, TRUE);
        // With the ring buffer flushing, the streaming thread leaves its wait and gives up the
        // stream lock that this event needs.
        CaptureSource::SendEndOfStream();
    }
};

}  // namespace

HRESULT CreateTestMicrophoneFilter(int channels, IBaseFilter** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (channels < 1 || channels > 2)
        return E_INVALIDARG;
    auto* f = new TestMicrophone(channels);
    if (!f->Ok()) {
        f->Release();
        return E_FAIL;
    }
    *out = f;
    return S_OK;
}

ComPtr<BaseFilter> CreateGstMicrophone(GstDevice* device) {
    auto* f = new GstMicrophone(device);
    // Adopted before the check, so that a filter whose chain failed is released when p goes out of
    // scope.
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

}  // namespace velmo::dshow
