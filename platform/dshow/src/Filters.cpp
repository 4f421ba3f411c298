// The stock filters: Smart Tee, File Writer, AVI multiplexer, WavDest, audio
// renderer and the compressors.
#include "Filters.h"

#include "ChunkGather.h"
#include "Compressors.h"
#include "EncoderTimestamps.h"
#include "FileSink.h"
#include "FilterGraph.h"
#include "RecordingSink.h"
#include "StreamControl.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace velmo::dshow {

namespace {

// A type with every field left at its default. The File Writer offers it on its input, where the
// other filters here name a major type.
AM_MEDIA_TYPE AnyType() {
    return AM_MEDIA_TYPE{};
}

// ---- Smart Tee -------------------------------------------------------------------

class SmartTee final : public BaseFilter {
  public:
    // Elements go into the bin before any pin is made. An early return therefore leaves a filter
    // without pins and with ok_ false, which CreateSmartTee turns into a null result.
    SmartTee() : BaseFilter(CLSID_SmartTee, "smarttee") {
        GstElement* tee = MakeElement("tee");
        GstElement* capQueue = MakeElement("queue");
        GstElement* preQueue = MakeElement("queue");
        if (!AddToBin(GST_BIN(Bin()), {tee, capQueue, preQueue}))
            return;
        tee_ = tee;
        // Without this the tee reports not-linked upstream when none of its branches is linked,
        // and that flow error would stop the source.
        g_object_set(tee_, "allow-not-linked", TRUE, nullptr);
        // The capture branch absorbs short stalls of the writer without loss;
        // the preview branch drops the oldest frame rather than hold the
        // capture branch up.
        g_object_set(capQueue, "max-size-buffers", 60u, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
        // Zero switches a limit off, so both queues count frames only. The byte limit that queue
        // has by default, 10485760, would cut in early: a 1920x1080 frame at 2 bytes per pixel is
        // 4147200 bytes, so the third one would already pass it and the 60 frames would never be
        // reached.
        g_object_set(preQueue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
        // With frames 1 and 2 waiting, the arrival of frame 3 discards frame 1. The value is set
        // by its text name because the enum type belongs to the queue plugin.
        gst_util_set_object_arg(G_OBJECT(preQueue), "leaky", "downstream");
        // Each queue pushes from a thread of its own, so what is connected to one output does not
        // run on the thread of the other.
        gst_element_link(tee_, capQueue);
        gst_element_link(tee_, preQueue);
        AddPin(PINDIR_INPUT, L"Input", GUID_NULL, {MakeMajorType(MEDIATYPE_Video)},
               StaticPad(tee_, "sink"));
        capture_ =
            AddPin(PINDIR_OUTPUT, L"Capture", PIN_CATEGORY_CAPTURE, {}, StaticPad(capQueue, "src"));
        preview_ =
            AddPin(PINDIR_OUTPUT, L"Preview", PIN_CATEGORY_PREVIEW, {}, StaticPad(preQueue, "src"));
        // The controls are built on the finished pins, so they come after both AddPin calls.
        captureControl_ = std::make_unique<StreamControl>(capture_);
        previewControl_ = std::make_unique<StreamControl>(preview_);
        ok_ = true;
    }
    [[nodiscard]] bool Ok() const { return ok_; }

    // Both outputs pass on exactly what the input was connected with. Until then only the major
    // type is known, so connect the input first where the full format matters. This relies on the
    // input being the first pin added.
    AM_MEDIA_TYPE OutputType(Pin*) override {
        Pin* in = pins_.front().get();
        return in->IsConnected() ? in->ConnectionType() : MakeMajorType(MEDIATYPE_Video);
    }

    [[nodiscard]] HRESULT QueryPinExtra(Pin* pin, REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IAMStreamControl::kIid)
            return E_NOINTERFACE;
        // Each output has its own control, so the two branches are started and stopped
        // independently. The input pin matches neither and ends in E_NOINTERFACE, with *out
        // already null.
        StreamControl* c = pin == capture_   ? captureControl_.get()
                           : pin == preview_ ? previewControl_.get()
                                             : nullptr;
        if (!c)
            return E_NOINTERFACE;
        return c->QueryInterface(iid, out);
    }

    void Stopped() override {
        captureControl_->Reset();
        previewControl_->Reset();
    }

  private:
    // Borrowed pointers: the bin owns the element, and pins_ holds the two pins below.
    GstElement* tee_ = nullptr;
    Pin* capture_ = nullptr;
    Pin* preview_ = nullptr;
    std::unique_ptr<StreamControl> captureControl_, previewControl_;
    // Set on the last line of the constructor, which has no return value to report a failure with;
    // the Create function checks it.
    bool ok_ = false;
};

// ---- File Writer ------------------------------------------------------------------

class FileWriter final : public BaseFilter, public FileSink {
  public:
    // BaseFilter is listed first among the bases and so is complete when FileSink receives the
    // pointer to it. sink_ is assigned only after the chain was built, which lets it serve as the
    // success flag in Ok.
    FileWriter() : BaseFilter(CLSID_FileWriter, "filewriter"), FileSink(this) {
        GstElement* gather = MakeChunkGather();
        GstElement* sink = MakeRecordingSink();
        if (!AddChain({gather, sink}))
            return;
        sink_ = sink;
        // The sink writes unbuffered, one write per chunk: what the
        // multiplexer finished is on disk, so even a process that dies keeps
        // all but the chunk it was writing.
        g_object_set(sink_, "async", FALSE, "sync", FALSE, nullptr);
        AddPin(PINDIR_INPUT, L"in", GUID_NULL, {AnyType()}, StaticPad(gather, "sink"));
    }
    [[nodiscard]] bool Ok() const { return sink_ != nullptr; }

    // Both bases bring reference counting and QueryInterface. These overrides send all of it to
    // BaseFilter, so a pointer to either interface holds the same count on the same object.
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return BaseFilter::QueryInterface(iid, out);
    }
    // Only E_NOINTERFACE passes the question on to the base; every other result, success or
    // failure, is final.
    [[nodiscard]] HRESULT QueryExtra(REFIID iid, void** out) override {
        HRESULT hr = OfferInterface<IFileSinkFilter>(this, iid, out);
        return hr == E_NOINTERFACE ? BaseFilter::QueryExtra(iid, out) : hr;
    }

    [[nodiscard]] HRESULT PrepareRun(bool) override {
        if (FileName().empty())
            return VFW_E_NOT_CONNECTED;  // nowhere to write
        std::string path = WideToUtf8(FileName());
        // Asked before the writability check, so that nothing the check does to the file can
        // influence the answer.
        const bool hadContent = HoldsContent(path);
        HRESULT hr = CheckWritableFile(path);
        if (FAILED(hr))
            return hr;
        // Reached only after both checks passed. A refused start leaves the flag as Stopped left
        // it, false, and so deletes nothing.
        createdByRun_ = !hadContent;
        g_object_set(sink_, "location", path.c_str(), nullptr);
        return S_OK;
    }
    void Stopped() override {
        // A run whose multiplexer received no sample leaves headers and an
        // empty index, which no player opens: the file it made goes again.
        Pin* in = pins_.front().get();
        // All three conditions must hold. A file that had content before the run has createdByRun_
        // false and stays, even if no sample arrived. A new file goes only when the filter
        // connected upstream reports that no media passed.
        if (createdByRun_ && in->IsConnected() && !in->Peer()->Filter()->DeliveredMedia())
            ::unlink(WideToUtf8(FileName()).c_str());
        // Cleared so that a second call without a run in between cannot delete the file.
        createdByRun_ = false;
    }
    [[nodiscard]] bool WritesFile() const override { return true; }
    // The sink to watch for end of stream, borrowed from the bin, or null when nothing can arrive.
    // Watching a sink that gets no data would make a stop wait out its whole time limit.
    GstElement* ActiveFileSink() override {
        Pin* in = pins_.front().get();
        if (!in->IsConnected())
            return nullptr;
        // Behind a multiplexer, data comes only once one of its inputs is connected.
        BaseFilter* up = in->Peer()->Filter();
        // Tested before the loop because a source connected directly may have no input pins, and
        // the loop would then find nothing.
        if (up->IsSource())
            return sink_;
        for (auto& p : up->Pins())
            if (p->Direction() == PINDIR_INPUT && p->IsConnected())
                return sink_;
        return nullptr;
    }

  private:
    GstElement* sink_ = nullptr;
    bool createdByRun_ = false;  // the last run made the file (or found it empty)
};

// ---- AVI multiplexer ------------------------------------------------------------

// Raises a flag when a media sample passes (the pad probe of the writers).
GstPadProbeReturn MarkMedia(GstPad*, GstPadProbeInfo*, gpointer flag) {
    // Runs on a streaming thread, hence the atomic. The probe stays installed and stores true
    // again for later buffers, which changes nothing; returning OK lets the buffer through.
    static_cast<std::atomic<bool>*>(flag)->store(true);
    return GST_PAD_PROBE_OK;
}

// Pins and multiplexer pads live for different times here. Pins are made as connections are made
// and persist between runs, while avimux's request pads exist from PrepareRun until Stopped. In
// between, an input pin has no target.
class AviMux final : public BaseFilter {
  public:
    AviMux() : BaseFilter(CLSID_AviDest, "avimux") {
        GstElement* mux = MakeElement("avimux");
        if (!AddChain({mux}))
            return;
        mux_ = mux;
        // The output is added first, so unlike in the other filters pins_.front() is not an input.
        // The loops below check the direction for that reason.
        AddPin(PINDIR_OUTPUT, L"AVI Out", GUID_NULL,
               {MakeMajorType(MEDIATYPE_Stream, MEDIASUBTYPE_Avi)}, StaticPad(mux_, "src"));
        AddFreeInput();
    }
    [[nodiscard]] bool Ok() const { return mux_ != nullptr; }

    // A type is acceptable exactly when a pad template exists for it, so PrepareRun never has to
    // request a pad with a null name for a pin accepted here.
    [[nodiscard]] HRESULT PrepareInput(Pin*, const AM_MEDIA_TYPE& mt) override {
        return Template(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    void InputConnected(Pin*, const AM_MEDIA_TYPE&) override {
        // Like the DirectShow multiplexer, always offer one more free input.
        for (auto& p : pins_)
            if (p->Direction() == PINDIR_INPUT && !p->IsConnected())
                return;
        // Reached only when no input is free. Connecting "Input 01" adds "Input 02"; disconnecting
        // and reconnecting "Input 01" adds nothing, since "Input 02" is still free.
        AddFreeInput();
    }

    // avimux interleaves by waiting for every input it has; an input that no
    // data can reach (a compressor nothing feeds) would hold the whole file
    // back, so the multiplexer's inputs are made per run, for the fed ones.
    [[nodiscard]] HRESULT PrepareRun(bool) override {
        // Pads from an earlier preparation must go first, or avimux would hold them beside the new
        // ones and wait for data on them.
        ReleaseInputs();
        media_ = false;
        for (auto& p : pins_) {
            // Skips the output, free inputs, and inputs whose upstream filter no source reaches.
            // Without a graph there is no way to tell, so no pad is requested at all.
            if (p->Direction() != PINDIR_INPUT || !p->IsConnected() || !graph_ ||
                !graph_->IsFed(p->Peer()->Filter()))
                continue;
            // avimux chooses the number in the pad name. It takes a single video stream, so a
            // second fed video input gets null here and the run is refused.
            GstPad* pad = gst_element_request_pad_simple(mux_, Template(p->ConnectionType()));
            if (!pad) {
                // Gives back the pads already made in this loop, so a refused start leaves none
                // behind.
                ReleaseInputs();
                return VFW_E_TYPE_NOT_ACCEPTED;
            }
            // The probe holds a bare pointer to media_. That works because the pads are released
            // in the destructor at the latest, while the member still exists.
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &MarkMedia, &media_, nullptr);
            p->SetTarget(pad);
            // The request returned a reference of its own, which requested_ now takes over.
            requested_.push_back({p.get(), AdoptGst(pad)});
        }
        return S_OK;
    }
    // media_ is deliberately left alone: the File Writer reads it through DeliveredMedia in its
    // own Stopped, and so gets the right answer whichever filter is told first. PrepareRun clears
    // it.
    void Stopped() override { ReleaseInputs(); }
    [[nodiscard]] bool DeliveredMedia() const override { return media_; }
    // If the constructor failed, mux_ is null, but requested_ is then empty and no release call is
    // made.
    ~AviMux() override { ReleaseInputs(); }

  private:
    static const char* Template(const AM_MEDIA_TYPE& mt) {
        return mt.majortype == MEDIATYPE_Video   ? "video_%u"
               : mt.majortype == MEDIATYPE_Audio ? "audio_%u"
                                                 : nullptr;
    }
    // The pin lets go of the pad before avimux removes it, so no pin is left pointing at a
    // released pad. The references themselves drop with clear().
    void ReleaseInputs() {
        for (auto& r : requested_) {
            r.first->SetTarget(nullptr);
            gst_element_release_request_pad(mux_, r.second.Get());
        }
        requested_.clear();
    }
    void AddFreeInput() {
        wchar_t name[32];
        // The counter only grows, so a name is never given twice: "Input 01", "Input 02" and so
        // on. The null pad is filled in by PrepareRun.
        std::swprintf(name, 32, L"Input %02d", ++inputs_);
        AddPin(PINDIR_INPUT, name, GUID_NULL,
               {MakeMajorType(MEDIATYPE_Video), MakeMajorType(MEDIATYPE_Audio)}, nullptr);
    }
    GstElement* mux_ = nullptr;
    int inputs_ = 0;
    std::vector<std::pair<Pin*, GstRef<GstPad>>> requested_;
    // Set from streaming threads through MarkMedia and read when the graph has stopped.
    std::atomic<bool> media_{false};
};

// ---- WavDest ------------------------------------------------------------------------

class WavDest final : public BaseFilter {
  public:
    WavDest() : BaseFilter(CLSID_WavDest, "wavdest") {
        GstElement* enc = MakeElement("wavenc");
        if (!AddChain({enc}))
            return;
        // The probe sits on the encoder's input, so only samples count as media; a header that
        // wavenc writes by itself does not.
        gst_pad_add_probe(StaticPad(enc, "sink").Get(), GST_PAD_PROBE_TYPE_BUFFER, &MarkMedia,
                          &media_, nullptr);
        AddPin(PINDIR_INPUT, L"In", GUID_NULL, {MakeMajorType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)},
               StaticPad(enc, "sink"));
        AddPin(PINDIR_OUTPUT, L"Out", GUID_NULL,
               {MakeMajorType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE)}, StaticPad(enc, "src"));
        ok_ = true;
    }
    [[nodiscard]] bool Ok() const { return ok_; }
    // Starts each run without media seen, since the flag outlives the previous run for the File
    // Writer to read.
    [[nodiscard]] HRESULT PrepareRun(bool) override {
        media_ = false;
        return S_OK;
    }
    [[nodiscard]] bool DeliveredMedia() const override { return media_; }

  private:
    bool ok_ = false;
    std::atomic<bool> media_{false};
};

// ---- Audio renderer -----------------------------------------------------------------

GstRef<GstElement> MakeAudioOutput() {
    // A sound server or card when one answers; otherwise a clocked null sink
    // so that playback still runs at its real pace.
    for (const char* factory : {"pulsesink", "alsasink"}) {
        GstRef<GstElement> sink = SinkGst(MakeElement(factory));
        if (!sink)
            continue;
        // Reaching READY makes the sink open its server connection or device, which shows whether
        // it can be used. It goes back to NULL in either case, because an element must be in NULL
        // before it is freed, and the graph starts it later by itself.
        const bool answers =
            gst_element_set_state(sink.Get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
        gst_element_set_state(sink.Get(), GST_STATE_NULL);
        if (answers)
            return sink;
    }
    GstRef<GstElement> sink = SinkGst(MakeElement("fakesink"));
    // fakesink does not follow the clock by default and would consume audio as fast as it comes.
    if (sink)
        g_object_set(sink.Get(), "sync", TRUE, nullptr);
    return sink;
}

class AudioRenderer final : public BaseFilter {
  public:
    // A given device supplies its own sink element; null means the first output that answers. The
    // local reference keeps the sink alive until the bin has taken its own.
    explicit AudioRenderer(GstDevice* device) : BaseFilter(CLSID_DSoundRender, "audiorender") {
        GstElement* conv = MakeElement("audioconvert");
        GstElement* res = MakeElement("audioresample");
        GstRef<GstElement> sink =
            device ? SinkGst(gst_device_create_element(device, nullptr)) : MakeAudioOutput();
        if (!AddChain({conv, res, sink.Get()}))
            return;
        // The sink then reaches PAUSED without waiting for a first buffer. Live sources deliver
        // nothing while paused, so the state change would otherwise wait for data that cannot
        // come.
        g_object_set(sink.Get(), "async", FALSE, nullptr);
        AddPin(PINDIR_INPUT, L"Audio Input pin (rendered)", GUID_NULL,
               {MakeMajorType(MEDIATYPE_Audio)}, StaticPad(conv, "sink"));
        ok_ = true;
    }
    [[nodiscard]] bool Ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// ---- Compressors -------------------------------------------------------------------

class Compressor final : public BaseFilter {
  public:
    Compressor(const CompressorInfo& info) : BaseFilter(info.clsid, "compressor"), info_(info) {
        // The capsfilters pin the encoder's input and output where the table
        // says so; unset, they pass any format.
        GstElement* conv = MakeElement(info.video ? "videoconvert" : "audioconvert");
        // The chain is converter, input caps, encoder, output caps. Audio has a resampler as well,
        // so that the input caps can demand a sample rate other than the source's.
        GstElement* in = MakeElement("capsfilter");
        GstElement* enc = MakeElement(info.factory);
        GstElement* out = MakeElement("capsfilter");
        if (!(info.video ? AddChain({conv, in, enc, out})
                         : AddChain({conv, MakeElement("audioresample"), in, enc, out})))
            return;
        for (auto [filter, caps] : {std::pair{in, info.inputCaps}, std::pair{out, info.outputCaps}})
            if (caps)
                gst_util_set_object_arg(G_OBJECT(filter), "caps", caps);
        // Values are text in the table and are converted to each property's own type here, so
        // numbers, flags and enum names all work.
        for (const auto& [key, value] : info.properties)
            gst_util_set_object_arg(G_OBJECT(enc), key, value);
        RepairEncoderTimestamps(enc);
        GUID major = info.video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        AddPin(PINDIR_INPUT, L"Input", GUID_NULL,
               {MakeMajorType(major, info.video ? GUID_NULL : MEDIASUBTYPE_PCM)},
               StaticPad(conv, "sink"));
        // No fixed types are listed: the output's type depends on the connected input and is
        // worked out in OutputType.
        AddPin(PINDIR_OUTPUT, L"Output", GUID_NULL, {}, StaticPad(out, "src"));
        ok_ = true;
    }
    [[nodiscard]] bool Ok() const { return ok_; }

    // Describes the compressed stream by taking the source's format block and replacing the codec
    // fields in it. With the input unconnected, only the major type, the subtype and the flags are
    // filled in.
    AM_MEDIA_TYPE OutputType(Pin*) override {
        AM_MEDIA_TYPE mt = MakeMajorType(info_.video ? MEDIATYPE_Video : MEDIATYPE_Audio,
                                         SubtypeFromFourCC(info_.fourcc));
        mt.bFixedSizeSamples = 0;
        mt.bTemporalCompression = info_.video ? 1 : 0;
        Pin* in = pins_.front().get();
        if (in->IsConnected()) {
            const AM_MEDIA_TYPE& src = in->ConnectionType();
            mt.formattype = src.formattype;
            mt.format = src.format;
            // The block is a plain byte array, so the header is copied out, changed and copied
            // back rather than accessed through a cast. A block too short for the header is passed
            // on unchanged.
            if (info_.video && mt.format.size() >= sizeof(VIDEOINFOHEADER)) {
                VIDEOINFOHEADER vih;
                std::memcpy(&vih, mt.format.data(), sizeof vih);
                vih.bmiHeader.biCompression = info_.fourcc;
                // The source's image size does not apply to compressed frames, whose size varies.
                vih.bmiHeader.biSizeImage = 0;
                std::memcpy(mt.format.data(), &vih, sizeof vih);
            } else if (!info_.video && mt.format.size() >= sizeof(WAVEFORMATEX)) {
                WAVEFORMATEX wf;
                std::memcpy(&wf, mt.format.data(), sizeof wf);
                // The format tag has 16 bits, so only the low half of fourcc is kept: 0x00000055
                // becomes 0x0055, the tag for MP3.
                wf.wFormatTag = static_cast<WORD>(info_.fourcc);
                std::memcpy(mt.format.data(), &wf, sizeof wf);
            }
        }
        return mt;
    }

  private:
    // A copy, so the filter does not depend on the list that CreateCompressor walks through.
    CompressorInfo info_;
    bool ok_ = false;
};

}  // namespace

// Adopt takes over the reference the new object starts with. If Ok is false, p goes out of scope
// as the sole owner and the half-built filter is freed; the other Create functions work the same
// way.
ComPtr<BaseFilter> CreateSmartTee() {
    auto* f = new SmartTee();
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

ComPtr<BaseFilter> CreateFileWriter() {
    auto* f = new FileWriter();
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

ComPtr<BaseFilter> CreateAviMux() {
    auto* f = new AviMux();
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

ComPtr<BaseFilter> CreateWavDest(HRESULT* hr) {
    const char* off = std::getenv(kNoWavDestVariable);
    // The variable disables the filter only when it is exactly "1"; unset, empty or "0" leaves it
    // available. A missing wavenc gives the same result, so callers see a class that is not
    // registered, while E_FAIL below means it exists but could not be built.
    if ((off && std::strcmp(off, "1") == 0) || !HaveFactory("wavenc")) {
        *hr = REGDB_E_CLASSNOTREG;
        return nullptr;
    }
    auto* f = new WavDest();
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    *hr = f->Ok() ? S_OK : E_FAIL;
    return f->Ok() ? p : nullptr;
}

ComPtr<BaseFilter> CreateAudioRenderer(GstDevice* device) {
    auto* f = new AudioRenderer(device);
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

// The name must match exactly, including case. The first match decides: if its filter cannot be
// built the result is null, and later entries are not tried.
ComPtr<BaseFilter> CreateCompressor(bool video, const std::string& friendlyName) {
    for (const CompressorInfo& info : AvailableCompressors(video))
        if (friendlyName == info.friendlyName) {
            auto* f = new Compressor(info);
            ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
            return f->Ok() ? p : nullptr;
        }
    return nullptr;
}

}  // namespace velmo::dshow
