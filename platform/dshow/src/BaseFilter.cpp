// Filters and pins over GstBin and ghost pads; media type helpers.
#include "BaseFilter.h"

#include "FilterGraph.h"

#include <dshow/InPlaceTransform.h>

#include <gst/video/video.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace velmo::dshow {

// Goes through call_once so that concurrent first callers wait until GStreamer is ready. The inner
// check leaves alone a process that has already initialised GStreamer itself.
void EnsureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

// The new element carries a floating reference, which AddToBin or another owner must sink; until
// then nobody owns it.
GstElement* MakeElement(const char* factory, const char* name) {
    EnsureGstreamer();
    return gst_element_factory_make(factory, name);
}

// The lookup returns a counted factory reference, so AdoptGst takes it over and drops it once the
// test is done.
bool HaveFactory(const char* factory) {
    EnsureGstreamer();
    return static_cast<bool>(AdoptGst(gst_element_factory_find(factory)));
}

bool AddToBin(GstBin* bin, std::initializer_list<GstElement*> elements) {
    // Sinking turns each floating reference into one held here. On failure the vector releases
    // every element; on success the bin takes its own reference and stays the owner when these go.
    std::vector<GstRef<GstElement>> held;
    bool made = true;
    // The loop runs on past a null so that later elements are held too. With {a, null, b}, made
    // turns false at the second entry, yet b is still sunk and then released instead of leaking.
    for (GstElement* e : elements) {
        made = made && e;
        held.push_back(SinkGst(e));
    }
    if (!made)
        return false;
    for (GstElement* e : elements)
        gst_bin_add(bin, e);
    return true;
}

// The raw pointers in the list stay usable for linking because the bin holds the elements once
// AddToBin has succeeded. A single element is added and links to nothing.
bool AddChain(GstBin* bin, std::initializer_list<GstElement*> elements) {
    if (!AddToBin(bin, elements))
        return false;
    GstElement* prev = nullptr;
    for (GstElement* e : elements) {
        if (prev)
            gst_element_link(prev, e);
        prev = e;
    }
    return true;
}

GstRef<GstPad> StaticPad(GstElement* element, const char* name) {
    return AdoptGst(gst_element_get_static_pad(element, name));
}

// A GUID_NULL subtype counts as raw here, meaning any format. CapsFromMediaType still returns null
// for it, so a true answer does not promise caps.
bool IsRawVideo(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video &&
           (mt.subtype == MEDIASUBTYPE_YUY2 || mt.subtype == MEDIASUBTYPE_RGB24 ||
            mt.subtype == GUID_NULL);
}

bool IsRawAudio(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio &&
           (mt.subtype == MEDIASUBTYPE_PCM || mt.subtype == GUID_NULL);
}

AM_MEDIA_TYPE MakeMajorType(const GUID& major, const GUID& subtype) {
    AM_MEDIA_TYPE mt;
    mt.majortype = major;
    mt.subtype = subtype;
    return mt;
}

// Fills the format block that CapsFromMediaType reads back. For 44100 Hz, 2 channels and 16 bits,
// the block is 2 * 16 / 8 = 4 bytes and the byte rate 44100 * 4 = 176400. The block size must be
// set first, since the byte rate and the sample size derive from it.
AM_MEDIA_TYPE MakePcmType(int rate, int channels, int bits) {
    AM_MEDIA_TYPE mt = MakeMajorType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    WAVEFORMATEX wf;
    wf.wFormatTag = 1;
    wf.nChannels = static_cast<WORD>(channels);
    wf.nSamplesPerSec = static_cast<DWORD>(rate);
    wf.wBitsPerSample = static_cast<WORD>(bits);
    wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.lSampleSize = wf.nBlockAlign;
    mt.format.resize(sizeof wf);
    std::memcpy(mt.format.data(), &wf, sizeof wf);
    return mt;
}

// Tries denominators 1, 2 and 1001 in that order, so a whole rate wins over the others. For
// 333667, 30/1 and 60/2 both give 333333 and fail; 30000/1001 gives 333666 truncated and 333667
// rounded, and matches. On false, num and den are left untouched.
bool FrameRateOfInterval(REFERENCE_TIME interval, int* num, int* den) {
    if (interval <= 0)
        return false;
    constexpr long long kUnits = 10000000;
    // An interval in 100 ns cannot hold 1/30 s exactly (333333): the rate a
    // driver lists (30/1, 15/2, 30000/1001) is the one whose interval,
    // truncated or rounded, is this one. Caps with 10000000/333333 match no
    // driver's discrete rate, and a capture source then refuses to start.
    for (long long d : {1LL, 2LL, 1001LL}) {
        // Adding half the interval rounds the candidate to the nearest rate: 333333 gives 10166666
        // / 333333 = 30.
        const long long n = (kUnits * d + interval / 2) / interval;
        // NTSC rates are whole thousands over 1001 (24000, 30000, 60000).
        if (n <= 0 || n > 1000000 || (d == 1001 && n % 1000 != 0))
            continue;
        const long long truncated = kUnits * d / n;
        const long long rounded = (kUnits * d + n / 2) / n;
        if (truncated == interval || rounded == interval) {
            *num = static_cast<int>(n);
            *den = static_cast<int>(d);
            return true;
        }
    }
    // Otherwise the exact fraction.
    long long a = kUnits, b = interval;
    // Euclid's algorithm leaves the greatest common divisor in a. For an interval of 420000 that
    // is 20000, so the rate becomes 500/21.
    while (b) {
        const long long t = a % b;
        a = b;
        b = t;
    }
    // Only the denominator can outgrow an int, because the numerator is at most 10000000.
    if (interval / a > 0x7FFFFFFF)
        return false;
    *num = static_cast<int>(kUnits / a);
    *den = static_cast<int>(interval / a);
    return true;
}

// The caller owns the returned caps. Size and frame rate are added only when the format block
// supplies usable values; otherwise those fields stay open for negotiation.
GstCaps* CapsFromMediaType(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype == MEDIATYPE_Video) {
        // RGB24 in DirectShow stores blue first in memory, which GStreamer calls BGR.
        const char* format = mt.subtype == MEDIASUBTYPE_YUY2    ? "YUY2"
                             : mt.subtype == MEDIASUBTYPE_RGB24 ? "BGR"
                                                                : nullptr;
        if (!format)
            return nullptr;
        GstCaps* caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
        if (const VIDEOINFOHEADER* vih = mt.VideoInfo()) {
            int w = vih->bmiHeader.biWidth;
            // A negative height marks top-down rows in a bitmap header. Caps need a positive
            // height, so the sign, and with it the row order, is not carried over.
            int h =
                vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
            if (w > 0 && h > 0)
                gst_caps_set_simple(caps, "width", G_TYPE_INT, w, "height", G_TYPE_INT, h, nullptr);
            gint num = 0, den = 0;
            if (FrameRateOfInterval(vih->AvgTimePerFrame, &num, &den))
                gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
        }
        return caps;
    }
    // The size test must come before the copy below, which reads a whole WAVEFORMATEX from the
    // block.
    if (mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM &&
        mt.formattype == FORMAT_WaveFormatEx && mt.format.size() >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wf;
        std::memcpy(&wf, mt.format.data(), sizeof wf);
        // 8-bit PCM is unsigned, while the wider depths are signed little-endian.
        const char* format = wf.wBitsPerSample == 8    ? "U8"
                             : wf.wBitsPerSample == 24 ? "S24LE"
                             : wf.wBitsPerSample == 32 ? "S32LE"
                                                       : "S16LE";
        return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "layout",
                                   G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                   static_cast<int>(wf.nSamplesPerSec), "channels", G_TYPE_INT,
                                   static_cast<int>(wf.nChannels), nullptr);
    }
    return nullptr;
}

// Builds the result in a local and moves it out last, so a failure leaves the caller's type as it
// was. Audio caps fail at the video info parse.
bool MediaTypeFromCaps(const ::GstCaps* caps, AM_MEDIA_TYPE* mt) {
    if (!caps || !mt || gst_caps_get_size(caps) == 0)
        return false;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps))
        return false;
    AM_MEDIA_TYPE t = MakeMajorType(MEDIATYPE_Video);
    VIDEOINFOHEADER vih;
    int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    DWORD fourcc = 0;
    WORD bits = 0;
    switch (GST_VIDEO_INFO_FORMAT(&info)) {
        case GST_VIDEO_FORMAT_YUY2:
            t.subtype = MEDIASUBTYPE_YUY2;
            fourcc = FOURCC_YUY2;
            bits = 16;
            break;
        case GST_VIDEO_FORMAT_BGR:
            t.subtype = MEDIASUBTYPE_RGB24;
            fourcc = BI_RGB;
            bits = 24;
            break;
        default: {
            const GstVideoFormatInfo* fi = info.finfo;
            guint32 gstFourcc = gst_video_format_to_fourcc(GST_VIDEO_INFO_FORMAT(&info));
            fourcc = gstFourcc ? gstFourcc : MakeFourCC('?', '?', '?', '?');
            t.subtype = SubtypeFromFourCC(fourcc);
            bits = static_cast<WORD>(
                fi ? GST_VIDEO_FORMAT_INFO_BITS(fi) * GST_VIDEO_FORMAT_INFO_N_COMPONENTS(fi) : 0);
            break;
        }
    }
    vih.rcSource = RECT{0, 0, w, h};
    vih.rcTarget = RECT{0, 0, w, h};
    // A rate of 0/1 means variable or unknown, and the test also avoids dividing by zero. The
    // division truncates: 30000/1001 becomes 333666, which FrameRateOfInterval turns back into
    // 30000/1001.
    if (GST_VIDEO_INFO_FPS_N(&info) > 0)
        vih.AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000LL * GST_VIDEO_INFO_FPS_D(&info) /
                                                          GST_VIDEO_INFO_FPS_N(&info));
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;  // positive: RGB24 rows are presented bottom-up
    vih.bmiHeader.biBitCount = bits;
    vih.bmiHeader.biCompression = fourcc;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(GST_VIDEO_INFO_SIZE(&info));
    // Computed in 64 bits because the product soon passes 32. A 640x480 YUY2 frame has 614400
    // bytes; at an interval of 333333 this gives 147456147 bits per second.
    if (vih.AvgTimePerFrame > 0)
        vih.dwBitRate =
            static_cast<DWORD>(static_cast<unsigned long long>(vih.bmiHeader.biSizeImage) * 8ULL *
                               10000000ULL / static_cast<unsigned long long>(vih.AvgTimePerFrame));
    t.formattype = FORMAT_VideoInfo;
    t.bFixedSizeSamples = 1;
    t.lSampleSize = vih.bmiHeader.biSizeImage;
    t.format.resize(sizeof vih);
    std::memcpy(t.format.data(), &vih, sizeof vih);
    *mt = std::move(t);
    return true;
}

// Opens without O_TRUNC, so existing content survives the check. A missing file is created and
// stays behind empty, which HoldsContent then reports as holding nothing.
HRESULT CheckWritableFile(const std::string& path) {
    if (path.empty())
        return E_INVALIDARG;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return HRESULT_FROM_WIN32(Win32ErrorFromRecordingErrno(errno));
    ::close(fd);
    return S_OK;
}

// lstat does not follow links, so a symbolic link counts as content itself, whatever it points to.
// So do directories and devices.
bool HoldsContent(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || st.st_size > 0;
}

// ---- Pin ---------------------------------------------------------------------

namespace {
// One counter serves every pin in the process, giving names such as in0 and out1. An element
// refuses a second pad of the same name, so numbers must not repeat within a bin.
int NextPadNumber() {
    static std::atomic<int> n{0};
    return n++;
}
}  // namespace

Pin::Pin(BaseFilter* filter, PIN_DIRECTION dir, std::wstring name, GUID category,
         std::vector<AM_MEDIA_TYPE> types)
    : filter_(filter),
      dir_(dir),
      name_(std::move(name)),
      category_(category),
      types_(std::move(types)) {
    // The ghost pad starts without a target, so a pin can exist before its element pad does;
    // SetTarget supplies that later. The filter's bin must already exist, because the pad is added
    // to it here.
    std::string padName = (dir == PINDIR_INPUT ? "in" : "out") + std::to_string(NextPadNumber());
    pad_ = SinkGst(gst_ghost_pad_new_no_target(padName.c_str(),
                                               dir == PINDIR_INPUT ? GST_PAD_SINK : GST_PAD_SRC));
    gst_element_add_pad(filter_->Bin(), pad_.Get());
}

// Asks the filter only when IPin's own lookup ends in E_NOINTERFACE; any other result is returned
// as it is.
HRESULT Pin::QueryInterface(REFIID iid, void** out) {
    HRESULT hr = QueryInterfaceOf<IPin>(this, iid, out);
    return hr == E_NOINTERFACE ? filter_->QueryPinExtra(this, iid, out) : hr;
}

// A pin lives as long as its filter, so its references are the filter's.
ULONG Pin::AddRef() {
    return filter_->AddRef();
}
// Dropping the last reference can end the filter and this pin with it, so do not touch the pin
// afterwards.
ULONG Pin::Release() {
    return filter_->Release();
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* dir) {
    if (!dir)
        return E_POINTER;
    *dir = dir_;
    return S_OK;
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
    if (!info)
        return E_POINTER;
    info->pFilter = ComPtr<IBaseFilter>(filter_);
    info->dir = dir_;
    info->achName = name_;
    return S_OK;
}

HRESULT Pin::QueryId(std::wstring* id) {
    if (!id)
        return E_POINTER;
    *id = name_;
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    if (!peer_)
        return VFW_E_NOT_CONNECTED;
    // The caller receives a counted reference and must release it; the count is kept on the peer's
    // filter.
    peer_->AddRef();
    *pin = peer_;
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    if (!peer_) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    *mt = connectionType_;
    return S_OK;
}

HRESULT Pin::EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) {
    if (!types)
        return E_POINTER;
    // An output reports the single type its filter would deliver now, which may change as inputs
    // connect. An input reports its fixed list.
    if (dir_ == PINDIR_OUTPUT)
        *types = {filter_->OutputType(this)};
    else
        *types = types_;
    return S_OK;
}

// Wildcards work only on the listed side: a pin listing video with YUY2 refuses video with
// GUID_NULL. An empty list accepts nothing.
bool Pin::Accepts(const AM_MEDIA_TYPE& mt) const {
    for (const AM_MEDIA_TYPE& t : types_) {
        if (t.majortype != GUID_NULL && t.majortype != mt.majortype)
            continue;
        if (t.subtype == GUID_NULL || t.subtype == mt.subtype)
            return true;
    }
    return false;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    // An output has no wildcards: both GUIDs must equal the current type. The format block, and so
    // size and rate, is not compared.
    if (dir_ == PINDIR_OUTPUT) {
        AM_MEDIA_TYPE own = filter_->OutputType(this);
        return own.majortype == mt->majortype && own.subtype == mt->subtype ? S_OK : S_FALSE;
    }
    return Accepts(*mt) ? S_OK : S_FALSE;
}

HRESULT Pin::QueryPinCategory(GUID* category) {
    if (!category)
        return E_POINTER;
    *category = category_;
    return S_OK;
}

// Inside a graph the work goes to the graph, since a connection also involves the peer and perhaps
// a converter. ClearConnection alone forgets this side only and unlinks no pads.
HRESULT Pin::Disconnect() {
    if (!peer_)
        return S_FALSE;
    if (filter_->Graph())
        return filter_->Graph()->Disconnect(this);
    ClearConnection();
    return S_OK;
}

void Pin::SetTarget(GstPad* target) {
    gst_ghost_pad_set_target(GST_GHOST_PAD(pad_.Get()), target);
}

// Stores peer and converter as plain pointers without taking references, so the connection must be
// cleared before either goes away.
void Pin::SetConnection(Pin* peer, const AM_MEDIA_TYPE& mt, GstElement* converter) {
    peer_ = peer;
    connectionType_ = mt;
    converter_ = converter;
}

void Pin::ClearConnection() {
    peer_ = nullptr;
    connectionType_ = AM_MEDIA_TYPE{};
    converter_ = nullptr;
}

// ---- Pin and filter enumerators ------------------------------------------------

namespace {
// Holds a reference to the filter, so the pins outlive the enumeration. The pin list is read
// afresh on each call, so a pin appended meanwhile is still reached.
class PinEnum final : public IEnumPins {
  public:
    explicit PinEnum(BaseFilter* f) : filter_(f) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IEnumPins>(this, iid, out);
    }
    [[nodiscard]] HRESULT Next(ULONG count, IPin** out, ULONG* fetched) override {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        // The position carries over between calls. With three pins and a count of 2, the first
        // call returns two and S_OK, the second returns one and S_FALSE.
        while (n < count && pos_ < filter_->Pins().size()) {
            Pin* p = filter_->Pins()[pos_++].get();
            p->AddRef();
            out[n++] = p;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    [[nodiscard]] HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }

  private:
    RefCount refs_;
    ComPtr<BaseFilter> filter_;
    std::size_t pos_ = 0;
};
}  // namespace

// ---- BaseFilter ------------------------------------------------------------------

BaseFilter::BaseFilter(const CLSID& clsid, const char* kind) : clsid_(clsid) {
    // Must come before gst_bin_new, as this may be the first GStreamer use in the process.
    EnsureGstreamer();
    // The serial keeps bin names distinct between filters of one kind, because a bin refuses two
    // children with the same name.
    static std::atomic<int> serial{0};
    std::string name = std::string(kind) + "-" + std::to_string(serial++);
    bin_ = SinkGst(gst_bin_new(name.c_str()));
}

BaseFilter::~BaseFilter() {
    // The pins go before the bin (members in reverse order).
    gst_element_set_state(bin_.Get(), GST_STATE_NULL);
}

HRESULT BaseFilter::QueryInterface(REFIID iid, void** out) {
    HRESULT hr = QueryInterfaceOf<IBaseFilter>(this, iid, out);
    return hr == E_NOINTERFACE ? QueryExtra(iid, out) : hr;
}

// Fallback for subclasses that do not know the interface. It writes through out unchecked, so
// callers must pass a valid pointer.
HRESULT BaseFilter::QueryExtra(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT BaseFilter::QueryPinExtra(Pin*, REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** out) {
    if (!out)
        return E_POINTER;
    *out = new PinEnum(this);
    return S_OK;
}

// Matches the same name that QueryId hands out, so an id from there leads back to its pin. The
// first match wins and is returned with a reference.
HRESULT BaseFilter::FindPin(const wchar_t* id, IPin** out) {
    if (!id || !out)
        return E_POINTER;
    *out = nullptr;
    for (auto& p : pins_)
        if (p->Name() == id) {
            p->AddRef();
            *out = p.get();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info)
        return E_POINTER;
    info->achName = name_;
    info->pGraph = graph_ ? graph_->AsFilterGraph() : nullptr;
    return S_OK;
}

// Returns the flag last set through SetStateFlag at once; the timeout is ignored and the bin is
// not asked.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

// A null graph means leaving, which also clears the name. The graph is kept as a plain pointer, so
// it must call this with null before it goes away.
void BaseFilter::JoinGraph(FilterGraph* graph, const std::wstring& name) {
    graph_ = graph;
    name_ = graph ? name : std::wstring();
}

HRESULT BaseFilter::PrepareInput(Pin*, const AM_MEDIA_TYPE&) {
    return S_OK;
}
void BaseFilter::InputConnected(Pin*, const AM_MEDIA_TYPE&) {}
void BaseFilter::PinDisconnected(Pin*) {}

// The default offers the first declared type, or a blank one when the pin lists none.
// EnumMediaTypes and QueryAccept both rely on it for outputs.
AM_MEDIA_TYPE BaseFilter::OutputType(Pin* out) {
    return out->Types().empty() ? AM_MEDIA_TYPE{} : out->Types().front();
}

HRESULT BaseFilter::PrepareRun(bool) {
    return S_OK;
}

// A bin passes this downstream event to its source elements, from which it flows through the
// filter behind the data already sent.
void BaseFilter::SendEndOfStream() {
    gst_element_send_event(bin_.Get(), gst_event_new_eos());
}

void BaseFilter::Stopped() {}

// A filter without pins is not a source, and a single input pin rules it out.
bool BaseFilter::IsSource() const {
    for (auto& p : pins_)
        if (p->Direction() == PINDIR_INPUT)
            return false;
    return !pins_.empty();
}

// The returned pointer is owned by pins_ and stays valid as more pins are added, because the
// vector moves only the unique_ptrs. A null target leaves the ghost pad open until SetTarget is
// called.
Pin* BaseFilter::AddPin(PIN_DIRECTION dir, const std::wstring& name, const GUID& category,
                        std::vector<AM_MEDIA_TYPE> types, GstRef<GstPad> target) {
    pins_.push_back(std::make_unique<Pin>(this, dir, name, category, std::move(types)));
    Pin* p = pins_.back().get();
    if (target)
        p->SetTarget(target.Get());
    return p;
}

bool BaseFilter::AddChain(std::initializer_list<GstElement*> elements) {
    // The namespace qualifier is needed: inside the class, the plain name would find this member
    // instead of the free function.
    return dshow::AddChain(GST_BIN(bin_.Get()), elements);
}

}  // namespace velmo::dshow
