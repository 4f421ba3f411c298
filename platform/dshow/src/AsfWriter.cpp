// The Windows Media ASF writer: one input per profile stream, each encoded
// with the Windows Media encoder at the profile's bit rate (video scaled to
// the profile's frame size, audio resampled to its format), muxed by asfmux
// into the file. Without a profile the writer takes video at its own size at
// 1 Mbit/s and audio as 44.1 kHz stereo at 128 kbit/s.
#include "Filters.h"

#include <dshow/Remux.h>

#include "EncoderTimestamps.h"
#include "FileSink.h"
#include "RecordingSink.h"
#include "WmProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace velmo::dshow {

namespace {

// Object identifiers of the ASF header, in their on-disk byte order.
constexpr GUID kAsfHeader{
    0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr GUID kAsfStreamProperties{
    0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAsfVideoMedia{
    0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr GUID kAsfHeaderExtension{
    0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAsfExtendedStreamProperties{
    0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
constexpr GUID kAsfFileProperties{
    0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAsfData{
    0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
// Object sizes count these 24 bytes too, so adding a size to an object's start leads to the next
// object.
constexpr std::size_t kAsfObjectHeader = 24;    // identifier and 64-bit size
// Bounds the buffer allocated from a size field read out of the file.
constexpr std::size_t kAsfMaxHeader = 1 << 20;  // far beyond what asfmux writes

// Raw bytes can be compared because a GUID in little-endian memory is laid out as it is on disk.
// An offset too near the end gives false instead of reading past it.
[[nodiscard]] bool GuidAt(const std::vector<unsigned char>& d, std::size_t at, const GUID& g) {
    return at + sizeof(GUID) <= d.size() && std::memcmp(d.data() + at, &g, sizeof(GUID)) == 0;
}
// Little-endian read, highest byte first: the bytes 10 27 (hex) give 0x2710, or 10000. The caller
// must have checked that at + bytes lies within d. With bytes == 0 the result is 0, which
// PacketTimes relies on for absent fields.
std::uint64_t Le(const std::vector<unsigned char>& d, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | d[at + i];
    return v;
}

constexpr DWORD kDefaultVideoBitrate = 1000000;
constexpr DWORD kDefaultAudioBitrate = 128000;

// What PrepareInput built for one connected input, kept so that DropBranch can undo it. The
// element pointers are borrowed from the bin; muxPad is a reference of its own. An empty Branch
// means there is nothing to take down.
struct Branch {
    std::vector<GstElement*> elements;  // in the filter's bin
    GstRef<GstPad> muxPad;
};

// The multiplexer and sink last as long as the filter, while an encoder branch exists only while
// its input is connected. PrepareInput builds the branch from the stream settings in force at that
// moment, PrepareRun readies the file, and Stopped patches or removes it.
class AsfWriter final : public BaseFilter,
                        public FileSink,
                        public IConfigAsfWriter,
                        public IServiceProvider,
                        public IWMWriterAdvanced2 {
  public:
    AsfWriter() : BaseFilter(CLSID_WMAsfWriter, "asfwriter"), FileSink(this) {
        // An early return leaves mux_ and both pins null. Ok() then reports false and
        // CreateAsfWriter hands out no filter.
        if (!HaveFactory("avenc_wmv2") || !HaveFactory("avenc_wmav2"))
            return;
        GstElement* mux = MakeElement("asfmux");
        // The recording sink writes each packet as the multiplexer finishes
        // it: a buffered sink held up to 64 KiB back, seconds of a low-rate
        // recording that a killed program lost.
        GstElement* sink = MakeRecordingSink();
        if (!AddChain({mux, sink}))
            return;
        mux_ = mux;
        sink_ = sink;
        // With async off, the sink does not hold up the state change waiting for a first buffer;
        // with sync off, it writes packets as they arrive instead of waiting for their clock time.
        g_object_set(sink_, "async", FALSE, "sync", FALSE, nullptr);
        video_ = AddPin(PINDIR_INPUT, L"Video Input 01", GUID_NULL,
                        {MakeMajorType(MEDIATYPE_Video)}, nullptr);
        audio_ = AddPin(PINDIR_INPUT, L"Audio Input 01", GUID_NULL,
                        {MakeMajorType(MEDIATYPE_Audio)}, nullptr);
        videoStream_.majorType = MEDIATYPE_Video;
        videoStream_.bitrate = kDefaultVideoBitrate;
        audioStream_.majorType = MEDIATYPE_Audio;
        audioStream_.bitrate = kDefaultAudioBitrate;
        audioStream_.sampleRate = 44100;
        audioStream_.channels = 2;
    }
    // The branches go the way a disconnection takes them, request pads
    // released to the multiplexer.
    ~AsfWriter() override {
        // The pins are null when the constructor gave up early. DropBranch on an input already
        // disconnected finds an empty Branch and changes nothing in the bin.
        for (Pin* p : {video_, audio_})
            if (p)
                DropBranch(p);
    }
    [[nodiscard]] bool Ok() const { return mux_ != nullptr; }

    // Several bases declare the IUnknown methods; these overrides send them all to the one count
    // and lookup of BaseFilter.
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return BaseFilter::QueryInterface(iid, out);
    }
    // Only E_NOINTERFACE passes the question on to the base. IWMWriterAdvanced2 is not in this
    // list: it is reached through QueryService.
    [[nodiscard]] HRESULT QueryExtra(REFIID iid, void** out) override {
        HRESULT hr =
            OfferInterface<IFileSinkFilter, IConfigAsfWriter, IServiceProvider>(this, iid, out);
        return hr == E_NOINTERFACE ? BaseFilter::QueryExtra(iid, out) : hr;
    }

    // IConfigAsfWriter
    [[nodiscard]] HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) override {
        if (!profile)
            return E_POINTER;
        if (state_ != State_Stopped)
            return VFW_E_NOT_STOPPED;
        const WmProfileData* d = ProfileData(profile);
        if (!d)
            return E_INVALIDARG;
        const WmStreamData* v = nullptr;
        const WmStreamData* a = nullptr;
        // The first stream of each kind counts and later ones are ignored: with two video streams
        // of 300 and 1000 kbit/s listed in that order, the first is used.
        for (const WmStreamData& s : d->streams) {
            if (s.majorType == MEDIATYPE_Video && !v)
                v = &s;
            if (s.majorType == MEDIATYPE_Audio && !a)
                a = &s;
        }
        if (!v && !a)
            return E_INVALIDARG;
        // A connected input may not lose its stream. All refusals come before the first
        // assignment, so a rejected profile leaves the writer's settings as they were.
        if ((video_->IsConnected() && !v) || (audio_->IsConnected() && !a))
            return VFW_E_ALREADY_CONNECTED;
        // A profile without a stream of a kind leaves that input unusable,
        // as the profile's writer has no such pin.
        video_->Types() =
            v ? std::vector{MakeMajorType(MEDIATYPE_Video)}
              : std::vector<AM_MEDIA_TYPE>{MakeMajorType(MEDIATYPE_Stream, GUID_NULL)};
        audio_->Types() =
            a ? std::vector{MakeMajorType(MEDIATYPE_Audio)}
              : std::vector<AM_MEDIA_TYPE>{MakeMajorType(MEDIATYPE_Stream, GUID_NULL)};
        // Copied, because PrepareInput reads these settings when it builds a branch. A kind the
        // profile lacks keeps its former values.
        if (v)
            videoStream_ = *v;
        if (a)
            audioStream_ = *a;
        profile_ = ComPtr<IWMProfile>(profile);
        return S_OK;
    }
    [[nodiscard]] HRESULT GetCurrentProfile(IWMProfile** out) override {
        if (!out)
            return E_POINTER;
        *out = profile_.Get();
        if (!*out)
            return E_FAIL;
        // The caller receives a reference of its own, as COM asks of out parameters, and has to
        // release it.
        profile_->AddRef();
        return S_OK;
    }
    [[nodiscard]] HRESULT SetIndexMode(BOOL index) override {
        indexMode_ = index != 0;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetIndexMode(BOOL* index) override {
        if (!index)
            return E_POINTER;
        *index = indexMode_;
        return S_OK;
    }

    // IServiceProvider
    [[nodiscard]] HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The service may be named by its service identifier or by the identifier of the interface
        // itself.
        if (service != SERVICE_WMWriterAdvanced2 && service != IWMWriterAdvanced2::kIid)
            return E_NOINTERFACE;
        if (iid != IWMWriterAdvanced2::kIid && iid != IUnknown::kIid)
            return E_NOINTERFACE;
        // The reference is for the caller. The cast below matters because the class has several
        // bases: a void pointer made from plain this would not point at the IWMWriterAdvanced2
        // part.
        AddRef();
        *out = static_cast<IWMWriterAdvanced2*>(this);
        return S_OK;
    }

    // IWMWriterAdvanced2
    [[nodiscard]] HRESULT SetLiveSource(BOOL live) override {
        live_ = live != 0;
        return S_OK;
    }
    [[nodiscard]] HRESULT IsRealTime(BOOL* rt) override {
        if (!rt)
            return E_POINTER;
        *rt = live_;
        return S_OK;
    }
    [[nodiscard]] HRESULT SetSyncTolerance(DWORD ms) override {
        syncToleranceMs_ = ms;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetSyncTolerance(DWORD* ms) override {
        if (!ms)
            return E_POINTER;
        *ms = syncToleranceMs_;
        return S_OK;
    }

    // Streams
    [[nodiscard]] HRESULT PrepareInput(Pin* in, const AM_MEDIA_TYPE& mt) override {
        bool isVideo = in == video_;
        if (mt.majortype != (isVideo ? MEDIATYPE_Video : MEDIATYPE_Audio))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Kept for Stopped, which writes it into the file. At 30 frames per second it is 333333; 0
        // means the type has no video block, and the file's field is then left alone.
        if (isVideo)
            frameDuration_ = mt.VideoInfo() ? mt.VideoInfo()->AvgTimePerFrame : 0;
        GstElement* enc = MakeElement(isVideo ? "avenc_wmv2" : "avenc_wmav2");
        GstElement* caps = MakeElement("capsfilter");
        GstElement* conv = MakeElement(isVideo ? "videoconvert" : "audioconvert");
        GstElement* scale = MakeElement(isVideo ? "videoscale" : "audioresample");
        if (!AddChain({conv, scale, caps, enc}))
            return E_FAIL;
        const WmStreamData& s = isVideo ? videoStream_ : audioStream_;
        GstRef<GstCaps> c;
        if (isVideo) {
            c = AdoptGst(
                gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
            // I420 halves the colour planes in both directions, so odd sizes are rounded down:
            // 321x241 becomes 320x240. Without a profile size the caps leave it open and the
            // picture keeps its own.
            if (s.width > 0 && s.height > 0)
                gst_caps_set_simple(c.Get(), "width", G_TYPE_INT, s.width & ~1, "height",
                                    G_TYPE_INT, s.height & ~1, nullptr);
        } else {
            c = AdoptGst(gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, s.sampleRate,
                                             "channels", G_TYPE_INT, s.channels, nullptr));
        }
        g_object_set(caps, "caps", c.Get(), nullptr);
        g_object_set(enc, "bitrate", static_cast<gint>(s.bitrate), nullptr);
        RepairEncoderTimestamps(enc);
        Branch& b = isVideo ? videoBranch_ : audioBranch_;
        // Recorded before the multiplexer is linked, so that DropBranch can remove these elements
        // if the link fails.
        b.elements = {conv, scale, caps, enc};
        // A request pad comes with a reference, which is adopted here, but dropping that is not
        // enough: the pad must also be given back to the multiplexer, as DropBranch does.
        b.muxPad =
            AdoptGst(gst_element_request_pad_simple(mux_, isVideo ? "video_%u" : "audio_%u"));
        bool ok = b.muxPad &&
                  gst_pad_link(StaticPad(enc, "src").Get(), b.muxPad.Get()) == GST_PAD_LINK_OK;
        if (!ok) {
            DropBranch(in);
            return E_FAIL;
        }
        GstRef<GstPad> sink = StaticPad(conv, "sink");
        // Notes that a buffer entered the branch, which Stopped uses to tell a recording from bare
        // headers. The flag is atomic because the probe runs on a streaming thread, and it is a
        // member, so the branch must be gone before the filter is; the destructor sees to that.
        gst_pad_add_probe(
            sink.Get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer flag) {
                static_cast<std::atomic<bool>*>(flag)->store(true);
                return GST_PAD_PROBE_OK;
            },
            &media_, nullptr);
        // The pin is pointed at the branch last, once everything behind it is linked.
        in->SetTarget(sink.Get());
        return S_OK;
    }
    void PinDisconnected(Pin* pin) override { DropBranch(pin); }

    [[nodiscard]] HRESULT PrepareRun(bool) override {
        if (FileName().empty())
            return VFW_E_NOT_CONNECTED;
        std::string path = WideToUtf8(FileName());
        // Asked before CheckWritableFile, so that nothing the check does to the file can affect
        // the answer.
        const bool hadContent = HoldsContent(path);
        HRESULT hr = CheckWritableFile(path);
        if (FAILED(hr))
            return hr;
        // Set only after the check has passed, so a refused run never marks the file as one that
        // Stopped may delete.
        createdByRun_ = !hadContent;
        media_ = false;
        g_object_set(sink_, "location", path.c_str(), nullptr);
        return S_OK;
    }
    [[nodiscard]] bool WritesFile() const override { return true; }
    // Null while neither input is connected, since no data could then reach the sink.
    GstElement* ActiveFileSink() override {
        return video_->IsConnected() || audio_->IsConnected() ? sink_ : nullptr;
    }
    void Stopped() override {
        if (FileName().empty())
            return;
        const std::string path = WideToUtf8(FileName());
        if (!media_) {
            // Headers without a sample: no recording, so no file of ours.
            if (createdByRun_)
                ::unlink(path.c_str());
        } else if (video_->IsConnected()) {
            // The picture keeps the camera's rate, whatever the profile says.
            WriteAsfFrameDuration(path, frameDuration_);
        }
        // Cleared so that another Stopped without a new run cannot delete the file.
        createdByRun_ = false;
    }

  private:
    // Order matters: the pin lets go of the branch first, then each element is set to NULL before
    // it leaves the bin, as GStreamer requires before an element is freed. The pad goes back to
    // the multiplexer while muxPad still holds it. Clearing the Branch drops pointers that may no
    // longer be valid and makes a second call harmless.
    void DropBranch(Pin* pin) {
        Branch& b = pin == video_ ? videoBranch_ : audioBranch_;
        pin->SetTarget(nullptr);
        for (GstElement* e : b.elements) {
            gst_element_set_state(e, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(Bin()), e);
        }
        if (b.muxPad)
            gst_element_release_request_pad(mux_, b.muxPad.Get());
        b = Branch{};
    }

    GstElement* mux_ = nullptr;
    GstElement* sink_ = nullptr;
    Pin* video_ = nullptr;
    Pin* audio_ = nullptr;
    Branch videoBranch_, audioBranch_;
    // Encoder settings per kind: the constructor's defaults until ConfigureFilterUsingProfile
    // replaces them.
    WmStreamData videoStream_, audioStream_;
    ComPtr<IWMProfile> profile_;
    REFERENCE_TIME frameDuration_ = 0;  // of the connected picture, 100 ns units
    std::atomic<bool> media_{false};    // a sample reached an encoder this run
    bool createdByRun_ = false;         // the last run made the file (or found it empty)
    bool indexMode_ = true;
    bool live_ = false;
    DWORD syncToleranceMs_ = 3000;
};

}  // namespace

// asfmux leaves the average time per frame of its extended stream
// properties at 0, so players fall back to a rate of their own (25 frames
// per second); the writer knows the rate of the picture it was given.
void WriteAsfFrameDuration(const std::string& path, REFERENCE_TIME duration) {
    if (duration <= 0)
        return;
    // Without O_CREAT a missing file stays missing, and O_NOFOLLOW refuses a path whose last
    // component is a symbolic link.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    std::vector<unsigned char> d(30);
    if (::pread(fd, d.data(), d.size(), 0) != 30 || !GuidAt(d, 0, kAsfHeader)) {
        ::close(fd);
        return;
    }
    std::uint64_t headerSize = Le(d, 16, 8);
    // Below 30 the header could not hold its own fixed part; above the limit the resize would
    // trust an implausible number.
    if (headerSize < 30 || headerSize > kAsfMaxHeader) {
        ::close(fd);
        return;
    }
    d.resize(headerSize);
    if (::pread(fd, d.data(), d.size(), 0) != static_cast<ssize_t>(d.size())) {
        ::close(fd);
        return;
    }
    // The video streams' numbers, then their extended properties.
    std::vector<unsigned> videoStreams;
    // 0 can stand for no extension found, because the objects inside the header start at byte 30.
    std::size_t extensionAt = 0, extensionEnd = 0;
    for (std::size_t at = 30; at + kAsfObjectHeader <= d.size();) {
        std::uint64_t size = Le(d, at + 16, 8);
        // A size under 24 would stall or misplace the walk, and one past the end would lead
        // outside the buffer. The loop condition keeps the subtraction from wrapping.
        if (size < kAsfObjectHeader || size > d.size() - at)
            break;
        // The flags word sits 48 bytes into the body, at 24 + 48 = 72. Its low seven bits are the
        // stream number: 0x8001 gives stream 1.
        if (GuidAt(d, at, kAsfStreamProperties) && size >= kAsfObjectHeader + 50 &&
            GuidAt(d, at + kAsfObjectHeader, kAsfVideoMedia))
            videoStreams.push_back(static_cast<unsigned>(Le(d, at + 72, 2) & 0x7F));
        // The nested objects begin after 22 bytes of fixed fields.
        if (GuidAt(d, at, kAsfHeaderExtension) && size >= kAsfObjectHeader + 22) {
            extensionAt = at + kAsfObjectHeader + 22;
            extensionEnd = at + size;
        }
        at += size;
    }
    // A second pass, because the extension may stand before the stream properties that tell which
    // numbers are video.
    for (std::size_t at = extensionAt; extensionAt && at + kAsfObjectHeader <= extensionEnd;) {
        std::uint64_t size = Le(d, at + 16, 8);
        if (size < kAsfObjectHeader || size > extensionEnd - at)
            break;
        constexpr std::size_t kStream = 72, kTimePerFrame = 76;
        // Only a field still at 0 is filled in; a value already there is kept.
        if (GuidAt(d, at, kAsfExtendedStreamProperties) && size >= kTimePerFrame + 8 &&
            Le(d, at + kTimePerFrame, 8) == 0) {
            unsigned stream = static_cast<unsigned>(Le(d, at + kStream, 2));
            for (unsigned v : videoStreams)
                if (v == stream) {
                    unsigned char value[8];
                    // Lowest byte first: 333333 is 0x51615 and is stored as 15 16 05 followed by
                    // five zeros. The eight bytes are overwritten in place, so no object changes
                    // size.
                    for (int i = 0; i < 8; ++i)
                        value[i] = static_cast<unsigned char>(
                            static_cast<std::uint64_t>(duration) >> (8 * i));
                    if (::pwrite(fd, value, 8, static_cast<off_t>(at + kTimePerFrame)) != 8)
                        break;
                }
        }
        at += size;
    }
    ::close(fd);
}

namespace {

// The inverse of Le.
void PutLe(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The send time (ms) of the data packet at `at` and the latest presentation
// time (ms, the preroll included) of the payloads it carries, read from its
// error correction, payload parsing and payload fields.
[[nodiscard]] bool PacketTimes(int fd, off_t at, std::uint32_t packetSize, std::uint32_t* sendMs,
                               std::uint32_t* presentationMs) {
    // packetSize must not be 0, as p[0] is read below; FinishInterruptedAsf has ruled that out.
    std::vector<unsigned char> p(packetSize);
    if (::pread(fd, p.data(), p.size(), at) != static_cast<ssize_t>(p.size()))
        return false;
    std::size_t i = 0;
    // The two-bit type codes 0, 1, 2 and 3 mean fields of 0, 1, 2 and 4 bytes.
    auto fieldSize = [](unsigned type) { return type == 3 ? 4u : type; };
    // Reads at i and moves i past the field. An absent field yields 0; one that would run over the
    // end fails.
    auto field = [&](unsigned type, std::uint32_t* value) {
        const std::size_t n = fieldSize(type);
        if (i + n > p.size())
            return false;
        *value = static_cast<std::uint32_t>(Le(p, i, static_cast<int>(n)));
        i += n;
        return true;
    };
    // The high bit announces error correction data, whose length is in the low four bits: 0x82
    // puts i at 3.
    if (p[0] & 0x80)
        i = 1 + (p[0] & 0x0F);
    if (i + 2 > p.size())
        return false;
    const unsigned lengthFlags = p[i];
    const unsigned propertyFlags = p[i + 1];
    i += 2;
    std::uint32_t packetLength = 0, sequence = 0, padding = 0, duration = 0;
    // The calls run left to right in the order the fields have on disk, which is not the order of
    // their flag bits. With lengthFlags 0x10 only the padding field is present, two bytes long,
    // followed by the four-byte send time and the two-byte duration.
    if (!field((lengthFlags >> 5) & 3, &packetLength) ||
        !field((lengthFlags >> 1) & 3, &sequence) || !field((lengthFlags >> 3) & 3, &padding) ||
        !field(3, sendMs) || !field(2, &duration))
        return false;
    unsigned payloads = 1, payloadLengthType = 0;
    const bool multiple = lengthFlags & 1;
    if (multiple) {
        if (i >= p.size())
            return false;
        // Count and length type share a byte: 0x83 means three payloads with two-byte lengths.
        payloads = p[i] & 0x3F;
        payloadLengthType = p[i] >> 6;
        ++i;
    }
    *presentationMs = 0;
    for (unsigned n = 0; n < payloads; ++n) {
        std::uint32_t object = 0, offset = 0, replicated = 0, length = 0;
        // If this steps past the end, the next field call fails, even for a field of zero size.
        ++i;  // stream number
        if (!field((propertyFlags >> 4) & 3, &object) ||
            !field((propertyFlags >> 2) & 3, &offset) || !field(propertyFlags & 3, &replicated))
            return false;
        // Replicated data: the media object's size, then its presentation
        // time; a compressed payload (length 1) carries the time as its offset.
        std::uint32_t presentation = offset;
        if (replicated >= 8) {
            if (i + 8 > p.size())
                return false;
            presentation = static_cast<std::uint32_t>(Le(p, i + 4, 4));
        }
        // Skips all of the replicated data, which may be longer than the eight bytes read above.
        i += replicated;
        if (multiple) {
            if (!field(payloadLengthType, &length))
                return false;
        } else {
            // A single payload has no length field and fills the packet up to the padding: in 3200
            // bytes with i at 30 and padding 100 it is 70 short of 3140, that is 3070 bytes. The
            // min turns an oversized padding into length 0 instead of a wrapped number.
            length =
                static_cast<std::uint32_t>(p.size() - std::min<std::size_t>(p.size(), i + padding));
        }
        *presentationMs = std::max(*presentationMs, presentation);
        i += length;
        if (i > p.size())
            return false;
    }
    return true;
}

}  // namespace

// Finds the file properties and checks that packets have one size, counts the whole packets, reads
// the times from the last ones, then truncates the file and patches the header in place. Nothing
// is changed until all the checks have passed. hasVideo must not be null, and it may be true even
// when the result is false.
bool FinishInterruptedAsf(const std::string& path, bool* hasVideo) {
    *hasVideo = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closes the file on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<unsigned char> d(30);
    if (::pread(fd, d.data(), d.size(), 0) != 30 || !GuidAt(d, 0, kAsfHeader))
        return false;
    const std::uint64_t headerSize = Le(d, 16, 8);
    if (headerSize < 30 || headerSize > kAsfMaxHeader)
        return false;
    d.resize(headerSize);
    if (::pread(fd, d.data(), d.size(), 0) != static_cast<ssize_t>(d.size()))
        return false;
    std::size_t props = 0;
    for (std::size_t at = 30; at + kAsfObjectHeader <= d.size();) {
        const std::uint64_t size = Le(d, at + 16, 8);
        if (size < kAsfObjectHeader || size > d.size() - at)
            break;
        // Size 104 covers all the fixed fields read and patched further down.
        if (GuidAt(d, at, kAsfFileProperties) && size >= 104)
            props = at;
        if (GuidAt(d, at, kAsfStreamProperties) && size >= kAsfObjectHeader + 50 &&
            GuidAt(d, at + kAsfObjectHeader, kAsfVideoMedia))
            *hasVideo = true;
        at += size;
    }
    if (!props)
        return false;
    const std::uint32_t packetSize = static_cast<std::uint32_t>(Le(d, props + 92, 4));
    const std::uint64_t prerollMs = Le(d, props + 80, 8);
    // The smallest and largest packet size must agree.
    if (packetSize == 0 || packetSize != Le(d, props + 96, 4))
        return false;  // only fixed-size packets can be counted
    // The data object has to follow the header directly; its packets start after these 50 bytes.
    std::vector<unsigned char> data(50);
    if (::pread(fd, data.data(), data.size(), static_cast<off_t>(headerSize)) != 50 ||
        !GuidAt(data, 0, kAsfData))
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const off_t first = static_cast<off_t>(headerSize) + 50;
    // The division drops an incomplete last packet: 33500 bytes in packets of 3200 make 10,
    // leaving 1500 to cut off. The comparison keeps a file that ends early from producing a huge
    // unsigned count.
    const std::uint64_t packets =
        st.st_size > first ? static_cast<std::uint64_t>(st.st_size - first) / packetSize : 0;
    if (packets == 0)
        return false;
    // Payloads are sent ahead of their presentation, so the last ones
    // presented may lie in any packet of the last few.
    std::uint32_t sendMs = 0, presentationMs = 0;
    // The last whole packet must be readable, since the send time comes from it alone.
    if (!PacketTimes(fd, first + static_cast<off_t>((packets - 1) * packetSize), packetSize,
                     &sendMs, &presentationMs))
        return false;
    // Looks at up to 63 earlier packets. One that cannot be parsed is skipped, as it could only
    // have raised the maximum.
    for (std::uint64_t back = 2; back <= std::min<std::uint64_t>(packets, 64); ++back) {
        std::uint32_t send = 0, presentation = 0;
        if (PacketTimes(fd, first + static_cast<off_t>((packets - back) * packetSize), packetSize,
                        &send, &presentation))
            presentationMs = std::max(presentationMs, presentation);
    }
    // The last picture or sound block lasts about as long as the one before;
    // 40 ms covers a frame at 25 frames a second and more than a sound block.
    const std::uint32_t durationMs = 40;
    // A packet cut short at the end goes; the rest is counted in.
    const off_t end = first + static_cast<off_t>(packets * packetSize);
    if (::ftruncate(fd, end) != 0)
        return false;
    unsigned char v[8];
    auto put = [&](off_t at, std::uint64_t value, int bytes) {
        PutLe(v, value, bytes);
        return ::pwrite(fd, v, bytes, at) == bytes;
    };
    // Presentation times include the preroll and send times do not, so it is added before they are
    // compared. With presentation 13100, send 10000 and preroll 3000 the result is 13100 + 40 =
    // 13140 ms, or 131400000 units of 100 ns.
    const std::uint64_t play =
        static_cast<std::uint64_t>(std::max<std::uint64_t>(presentationMs, sendMs + prerollMs) +
                                   durationMs) *
        10000;
    // Bit 0 is ASF's broadcast flag; while it is set, readers treat the size, packet count and
    // durations as not valid.
    const std::uint32_t flags = static_cast<std::uint32_t>(Le(d, props + 88, 4)) & ~1u;
    // The chain stops at the first failed write, so the broadcast flag is cleared only after the
    // four numbers it concerns are in place. The data object's size counts its own 50 bytes, hence
    // the distance from headerSize to the end.
    const bool ok =
        put(static_cast<off_t>(props + 40), static_cast<std::uint64_t>(end), 8) &&
        put(static_cast<off_t>(props + 56), packets, 8) &&
        put(static_cast<off_t>(props + 64), play, 8) &&
        put(static_cast<off_t>(props + 72), static_cast<std::uint64_t>(sendMs) * 10000, 8) &&
        put(static_cast<off_t>(props + 88), flags, 4) &&
        put(static_cast<off_t>(headerSize + 16),
            static_cast<std::uint64_t>(end - static_cast<off_t>(headerSize)), 8) &&
        put(static_cast<off_t>(headerSize + 40), packets, 8);
    // Success is reported only once the system has flushed the data to storage.
    return ok && ::fdatasync(fd) == 0;
}

ComPtr<BaseFilter> CreateAsfWriter() {
    auto* f = new AsfWriter();
    // Adopted before Ok() is asked, so a filter that could not be built is released on return.
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

}  // namespace velmo::dshow
