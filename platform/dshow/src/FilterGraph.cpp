// The filter graph over one GstPipeline.
#include "FilterGraph.h"

#include "Filters.h"
#include "RecordingSink.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velmo::dshow {

namespace {

// The enumerator holds its own list of references taken at creation, so filters added to or
// removed from the graph later do not disturb a walk in progress.
class FilterEnum final : public IEnumFilters {
  public:
    explicit FilterEnum(std::vector<ComPtr<BaseFilter>> filters) : filters_(std::move(filters)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IEnumFilters>(this, iid, out);
    }
    // S_FALSE means fewer filters than asked for. With three filters, Next(2) gives two and S_OK,
    // and a second Next(2) gives one and S_FALSE.
    HRESULT Next(ULONG count, IBaseFilter** out, ULONG* fetched) override {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < filters_.size()) {
            BaseFilter* f = filters_[pos_++].Get();
            // This reference belongs to the caller, who must release it.
            f->AddRef();
            out[n++] = f;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }

  private:
    RefCount refs_;
    std::vector<ComPtr<BaseFilter>> filters_;
    std::size_t pos_ = 0;
};

// An unchecked cast: every IPin handed to the graph must be a Pin of this layer. Filters, in
// contrast, are checked at run time in FromInterface.
Pin* AsPin(IPin* pin) {
    return static_cast<Pin*>(pin);
}

}  // namespace

// Translates by error domain and code. A null error and whatever is not listed, including the
// unlisted resource codes that break out of the switch, end as E_FAIL.
HRESULT HresultFromGstError(const GError* error, const GstStructure* details) {
    if (!error)
        return E_FAIL;
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
            case GST_RESOURCE_ERROR_NO_SPACE_LEFT:
                return kAbortDiskFull;
            case GST_RESOURCE_ERROR_BUSY:
                return VFW_E_DEVICE_IN_USE;
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return E_ACCESSDENIED;
            case GST_RESOURCE_ERROR_WRITE: {
                // The file-size limit has no code of its own; the errno does.
                const int err = RecordingSinkErrno(details);
                // Without an errno in the details the generic write fault is reported.
                return HRESULT_FROM_WIN32(err ? Win32ErrorFromRecordingErrno(err)
                                              : ERROR_WRITE_FAULT);
            }
            case GST_RESOURCE_ERROR_OPEN_WRITE:
            case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
                return E_ACCESSDENIED;
            default:
                break;
        }
    }
    if (error->domain == GST_STREAM_ERROR) {
        if (error->code == GST_STREAM_ERROR_FORMAT || error->code == GST_STREAM_ERROR_WRONG_TYPE)
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
            error->code == GST_STREAM_ERROR_DECODE || error->code == GST_STREAM_ERROR_DEMUX)
            return VFW_E_INVALID_FILE_FORMAT;
    }
    return E_FAIL;
}

FilterGraph::FilterGraph() {
    EnsureGstreamer();
    // Numbers the pipelines graph-0, graph-1 and so on; atomic because graphs may be created on
    // different threads.
    static std::atomic<int> serial{0};
    std::string name = "graph-" + std::to_string(serial++);
    pipeline_ = SinkGst(gst_pipeline_new(name.c_str()));
    // A sync handler runs on the thread that posts the message, so errors and the end of stream
    // are noticed without a GLib main loop. It gets a bare this, which is why the destructor takes
    // the handler off again.
    gst_bus_set_sync_handler(AdoptGst(gst_pipeline_get_bus(GST_PIPELINE(Pipeline()))).Get(),
                             &FilterGraph::OnBusMessage, this, nullptr);
}

// The order matters: the graph stops first, then the window is cut off, then the filters leave,
// and the bus handler goes last, when the pipeline is at NULL and its elements are at rest.
FilterGraph::~FilterGraph() {
    // Going away: the writers get their bounded finish, and there is no one
    // left to tell when one could not finish in time.
    (void)Stop();
    {
        // Notifications already queued share notify_ and can outlive the graph; finding no window
        // there, they do nothing.
        std::lock_guard lock(notify_->mutex);
        notify_->window = nullptr;
    }
    // RemoveFilter erases the entry, which is what lets this loop end.
    while (!filters_.empty())
        (void)RemoveFilter(filters_.back().Get());  // in the list, so it is found
    gst_element_set_state(Pipeline(), GST_STATE_NULL);
    gst_bus_set_sync_handler(AdoptGst(gst_pipeline_get_bus(GST_PIPELINE(Pipeline()))).Get(),
                             nullptr, nullptr, nullptr);
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** out) {
    // The older names of two interfaces answer as the newer ones.
    const IID& asked = iid == IFilterGraph::kIid  ? IGraphBuilder::kIid
                       : iid == IMediaEvent::kIid ? IMediaEventEx::kIid
                                                  : iid;
    return QueryInterfaceOf<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaSeeking,
                            IVideoWindow>(this, asked, out);
}

BaseFilter* FilterGraph::FromInterface(IBaseFilter* f) {
    // Every filter of this layer derives from BaseFilter; foreign objects
    // cannot join a graph.
    return dynamic_cast<BaseFilter*>(f);
}

// An exact comparison, case included. The pointer is borrowed; whoever passes it out must add a
// reference, as FindFilterByName does.
BaseFilter* FilterGraph::FindByName(const std::wstring& name) const {
    for (auto& f : filters_)
        if (f->NameInGraph() == name)
            return f.Get();
    return nullptr;
}

// Tells whether some source lies upstream of the filter. WatchSinks relies on it to leave out
// writers that no end of stream could reach.
bool FilterGraph::IsFed(const BaseFilter* filter) const {
    if (!filter)
        return false;
    if (filter->IsSource())
        return true;
    // Connections form no cycle, so the walk upstream ends at the sources.
    for (auto& pin : filter->Pins())
        if (pin->Direction() == PINDIR_INPUT && pin->IsConnected() && IsFed(pin->Peer()->Filter()))
            return true;
    return false;
}

// A filter belongs to one graph at a time and can join while the graph is stopped. The success
// code VFW_S_DUPLICATE_NAME says that it joined under a changed name, so callers must test with
// SUCCEEDED or FAILED and not against S_OK.
HRESULT FilterGraph::AddFilter(IBaseFilter* filter, const wchar_t* name) {
    if (!filter)
        return E_POINTER;
    BaseFilter* f = FromInterface(filter);
    if (!f)
        return E_INVALIDARG;
    if (f->Graph())
        return f->Graph() == this ? VFW_E_DUPLICATE_NAME : E_FAIL;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    std::wstring wanted = name && *name ? name : L"Filter";
    std::wstring chosen = wanted;
    HRESULT hr = S_OK;
    // The number is appended to the wanted name, not to the last attempt: if "Filter" is taken,
    // "Filter 0001" is tried, then "Filter 0002".
    for (int n = 1; FindByName(chosen); ++n) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" %04d", n);
        chosen = wanted + suffix;
        hr = VFW_S_DUPLICATE_NAME;
    }
    // Done before the filter learns of the graph, so a refusal leaves nothing to undo.
    if (!gst_bin_add(GST_BIN(Pipeline()), f->Bin()))
        return E_FAIL;
    f->JoinGraph(this, chosen);
    filters_.push_back(ComPtr<BaseFilter>(f));
    return hr;
}

// Can be called on a running graph, but then stops the whole of it and does not start it again.
HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter)
        return E_POINTER;
    BaseFilter* f = FromInterface(filter);
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&](const ComPtr<BaseFilter>& p) { return p.Get() == f; });
    if (!f || it == filters_.end())
        return VFW_E_NOT_FOUND;
    // The filter leaves whatever became of the stop: a writer that could not
    // finish in time has had its bounded chance.
    if (state_ != State_Stopped)
        (void)Stop();
    for (auto& pin : f->Pins())
        if (pin->IsConnected())
            (void)Disconnect(pin.get());  // connected, and the graph is stopped
    // The list may hold the last reference; without this one, erase could destroy the filter while
    // f is still used below.
    ComPtr<BaseFilter> keep = *it;
    filters_.erase(it);
    // An element has to be at NULL before its last reference goes, and leaving the pipeline drops
    // the one the pipeline holds.
    gst_element_set_state(f->Bin(), GST_STATE_NULL);
    gst_bin_remove(GST_BIN(Pipeline()), f->Bin());
    // Clears the filter's graph, so that AddFilter will take it again.
    f->JoinGraph(nullptr, L"");
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** out) {
    if (!out)
        return E_POINTER;
    *out = new FilterEnum(filters_);
    return S_OK;
}

HRESULT FilterGraph::FindFilterByName(const wchar_t* name, IBaseFilter** out) {
    if (!name || !out)
        return E_POINTER;
    *out = nullptr;
    BaseFilter* f = FindByName(name);
    if (!f)
        return VFW_E_NOT_FOUND;
    f->AddRef();
    *out = f;
    return S_OK;
}

namespace {

// A converter from a raw type to the raw subtype want (GUID_NULL for audio:
// any PCM layout the input takes), with the converted type; null when the
// element is missing or the types are not raw.
GstRef<GstElement> MakeConverter(const AM_MEDIA_TYPE& from, const GUID& want,
                                 AM_MEDIA_TYPE* converted) {
    // A picture needs a definite subtype on both sides, or there would be nothing to set the caps
    // to.
    if (IsRawVideo(from) && from.subtype != GUID_NULL && want != GUID_NULL) {
        // The sunk reference owns the bin and whatever is put in it, so the early return below
        // frees what was made so far.
        GstRef<GstElement> bin = SinkGst(gst_bin_new(nullptr));
        GstElement* conv = MakeElement("videoconvert");
        GstElement* filter = MakeElement("capsfilter");
        if (!AddChain(GST_BIN(bin.Get()), {conv, filter}))
            return nullptr;
        AM_MEDIA_TYPE out = from;
        out.subtype = want;
        if (out.format.size() >= sizeof(VIDEOINFOHEADER)) {
            VIDEOINFOHEADER vih;
            std::memcpy(&vih, out.format.data(), sizeof vih);
            bool rgb = want == MEDIASUBTYPE_RGB24;
            vih.bmiHeader.biBitCount = rgb ? 24 : 16;
            vih.bmiHeader.biCompression = rgb ? BI_RGB : FOURCC_YUY2;
            // A negative height marks a top-down picture. The sign stays in the header, but the
            // image size needs the absolute value.
            int h = vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
            // RGB rows are padded to four bytes: a width of 101 gives 303 bytes, rounded up to
            // 304. The same row in YUY2 takes 202.
            DWORD stride = rgb ? ((vih.bmiHeader.biWidth * 3 + 3) & ~3) : vih.bmiHeader.biWidth * 2;
            vih.bmiHeader.biSizeImage = stride * h;
            out.lSampleSize = vih.bmiHeader.biSizeImage;
            std::memcpy(out.format.data(), &vih, sizeof vih);
        }
        if (GstRef<GstCaps> caps = AdoptGst(CapsFromMediaType(out)))
            g_object_set(filter, "caps", caps.Get(), nullptr);
        // ConnectPins and Disconnect find the converter's ends by the names "sink" and "src", so
        // both must be kept.
        gst_element_add_pad(bin.Get(), gst_ghost_pad_new("sink", StaticPad(conv, "sink").Get()));
        gst_element_add_pad(bin.Get(), gst_ghost_pad_new("src", StaticPad(filter, "src").Get()));
        *converted = out;
        return bin;
    }
    if (IsRawAudio(from)) {
        // TRUE has the parser expose the open ends of the chain as ghost pads, which gives this
        // bin the same two pads as the video converter.
        GstRef<GstElement> bin =
            SinkGst(gst_parse_bin_from_description("audioconvert ! audioresample", TRUE, nullptr));
        if (!bin)
            return nullptr;
        *converted = from;
        return bin;
    }
    return nullptr;
}

}  // namespace

// Works in three stages: check the pins, find a type the input takes (directly or behind a
// converter), then link the pads and record the connection. Once PrepareInput has succeeded, each
// later failure must call PinDisconnected on the input's filter to take the preparation back.
HRESULT FilterGraph::ConnectPins(Pin* out, Pin* in, const AM_MEDIA_TYPE* forced,
                                 bool allowConverter) {
    if (!out || !in)
        return E_POINTER;
    if (out->Direction() != PINDIR_OUTPUT || in->Direction() != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (out->Filter()->Graph() != this || in->Filter()->Graph() != this)
        return VFW_E_NOT_IN_GRAPH;
    if (out->IsConnected() || in->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (out->Filter() == in->Filter())
        return VFW_E_CANNOT_CONNECT;

    // The upstream filter dictates the type. A forced type does not select anything; it can merely
    // refuse, and GUID_NULL in its major type or subtype matches whatever is offered.
    AM_MEDIA_TYPE mt = out->Filter()->OutputType(out);
    if (forced && forced->majortype != GUID_NULL) {
        if (forced->majortype != mt.majortype ||
            (forced->subtype != GUID_NULL && forced->subtype != mt.subtype))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (mt.majortype == GUID_NULL)
        return VFW_E_NO_ACCEPTABLE_TYPES;
    // The type the input will see; it differs from mt when a converter sits between the pins.
    AM_MEDIA_TYPE inType = mt;
    GstRef<GstElement> converter;
    // Works both before and after the converter has joined the pipeline, since the parent is
    // checked first. The converter goes to NULL before its references are dropped.
    auto dropConverter = [&] {
        if (!converter)
            return;
        gst_element_set_state(converter.Get(), GST_STATE_NULL);
        if (GST_OBJECT_PARENT(converter.Get()))
            gst_bin_remove(GST_BIN(Pipeline()), converter.Get());
        converter.Reset();
    };
    // Stays as it is when the input refuses the type outright; PrepareInput is called for accepted
    // types alone.
    HRESULT hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (in->Accepts(mt))
        hr = in->Filter()->PrepareInput(in, mt);
    if (FAILED(hr) && allowConverter && (IsRawVideo(mt) || IsRawAudio(mt))) {
        // Intelligent connect: try the input with the other raw formats
        // through a converter.
        std::vector<GUID> targets;
        if (IsRawVideo(mt)) {
            // The offered format itself is left out, as it has just failed: YUY2 leads to one
            // attempt with RGB24, and another raw format is tried as YUY2 first and as RGB24
            // second.
            for (const GUID& g : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24})
                if (g != mt.subtype)
                    targets.push_back(g);
        } else if (!in->Accepts(mt)) {
            targets.push_back(GUID_NULL);
        }
        for (const GUID& target : targets) {
            AM_MEDIA_TYPE converted;
            converter = MakeConverter(mt, target, &converted);
            if (!converter)
                continue;
            if (in->Accepts(converted) && SUCCEEDED(in->Filter()->PrepareInput(in, converted))) {
                inType = converted;
                hr = S_OK;
                break;
            }
            dropConverter();
        }
        // After a search with converters the caller gets this general code; a direct connection
        // keeps the more precise one from above.
        if (FAILED(hr))
            hr = VFW_E_CANNOT_CONNECT;
    }
    if (FAILED(hr))
        return hr;
    bool linked;
    if (converter) {
        // The converter has to be in the pipeline before its pads are linked, because GStreamer
        // refuses links between elements that do not share a parent.
        if (!gst_bin_add(GST_BIN(Pipeline()), converter.Get())) {
            dropConverter();
            in->Filter()->PinDisconnected(in);
            return VFW_E_CANNOT_CONNECT;
        }
        GstRef<GstPad> csink = StaticPad(converter.Get(), "sink");
        GstRef<GstPad> csrc = StaticPad(converter.Get(), "src");
        linked = gst_pad_link(out->Pad(), csink.Get()) == GST_PAD_LINK_OK &&
                 gst_pad_link(csrc.Get(), in->Pad()) == GST_PAD_LINK_OK;
        // The first of the two links may have been made. It has to be undone, or the output pad
        // would stay occupied although its pin counts as free.
        if (!linked) {
            if (gst_pad_is_linked(out->Pad()))
                gst_pad_unlink(out->Pad(), csink.Get());
        }
    } else {
        linked = gst_pad_link(out->Pad(), in->Pad()) == GST_PAD_LINK_OK;
    }
    if (!linked) {
        dropConverter();
        in->Filter()->PinDisconnected(in);
        return VFW_E_CANNOT_CONNECT;
    }
    // The ends record different things: the output its own type and no converter, the input the
    // converted type and the converter. Disconnect therefore looks for the converter on the input.
    out->SetConnection(in, mt, nullptr);
    in->SetConnection(out, inType, converter.Get());  // the pipeline holds it from here
    // Comes after both ends are recorded, so the filter finds a complete connection when it is
    // told.
    in->Filter()->InputConnected(in, inType);
    return S_OK;
}

// Takes the pins strictly as output and input and inserts no converter, unlike Connect.
HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
    if (!out || !in)
        return E_POINTER;
    return ConnectPins(AsPin(out), AsPin(in), mt, false);
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in)
        return E_POINTER;
    PIN_DIRECTION d = PINDIR_OUTPUT;
    if (SUCCEEDED(out->QueryDirection(&d)) && d == PINDIR_INPUT)
        std::swap(out, in);  // DirectShow accepts either order
    return ConnectPins(AsPin(out), AsPin(in), nullptr, true);
}

// Either end of the connection will do. A free pin gives S_FALSE even while the graph runs, since
// there is nothing to change.
HRESULT FilterGraph::Disconnect(IPin* ipin) {
    if (!ipin)
        return E_POINTER;
    Pin* pin = AsPin(ipin);
    if (!pin->IsConnected())
        return S_FALSE;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // Both ends are worked out before ClearConnection, because one of them is known just through
    // the other's peer.
    Pin* out = pin->Direction() == PINDIR_OUTPUT ? pin : pin->Peer();
    Pin* in = pin->Direction() == PINDIR_INPUT ? pin : pin->Peer();
    if (GstElement* conv = in->Converter()) {
        gst_pad_unlink(out->Pad(), StaticPad(conv, "sink").Get());
        gst_pad_unlink(StaticPad(conv, "src").Get(), in->Pad());
        gst_element_set_state(conv, GST_STATE_NULL);
        // The pipeline holds the converter for the length of the connection, so conv must not be
        // used after this call.
        gst_bin_remove(GST_BIN(Pipeline()), conv);
    } else {
        gst_pad_unlink(out->Pad(), in->Pad());
    }
    out->ClearConnection();
    in->ClearConnection();
    // Both pins are already free when the filters hear of it. The input's filter is told first,
    // then the output's.
    in->Filter()->PinDisconnected(in);
    out->Filter()->PinDisconnected(out);
    return S_OK;
}

// Connects an output to a renderer, adding one if needed. If the new renderer cannot be connected
// it is taken out again, so a failed call leaves no stray filter behind.
HRESULT FilterGraph::Render(IPin* ipin) {
    if (!ipin)
        return E_POINTER;
    Pin* out = AsPin(ipin);
    if (out->Direction() != PINDIR_OUTPUT)
        return E_INVALIDARG;
    if (out->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    AM_MEDIA_TYPE mt = out->Filter()->OutputType(out);
    bool video = mt.majortype == MEDIATYPE_Video;
    bool audio = mt.majortype == MEDIATYPE_Audio;
    if (!video && !audio)
        return VFW_E_CANNOT_RENDER;
    // A free renderer already in the graph is used first, as intelligent
    // connect does; otherwise a new one joins.
    for (auto& f : filters_) {
        bool fits = video ? f->IsVideoRenderer() : f->NameInGraph() == L"Audio Output";
        if (!fits)
            continue;
        // A renderer that refuses the connection is passed over, and the search goes on with the
        // next filter.
        for (auto& p : f->Pins())
            if (p->Direction() == PINDIR_INPUT && !p->IsConnected() &&
                SUCCEEDED(ConnectPins(out, p.get(), nullptr, true)))
                return S_OK;
    }
    ComPtr<BaseFilter> r =
        video ? CreateVideoRenderer(CLSID_VideoRendererDefault) : CreateAudioRenderer();
    if (!r)
        return VFW_E_CANNOT_RENDER;
    HRESULT hr = AddFilter(r.Get(), video ? L"Video Renderer" : L"Audio Renderer");
    if (FAILED(hr))
        return hr;
    for (auto& p : r->Pins())
        if (p->Direction() == PINDIR_INPUT) {
            hr = ConnectPins(out, p.get(), nullptr, true);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    (void)RemoveFilter(r.Get());  // added above, so it is found
    return VFW_E_CANNOT_RENDER;
}

// The caller receives a reference of its own besides the one the graph holds. On failure out stays
// null and the new filter is released with src.
HRESULT FilterGraph::AddSourceFilter(const wchar_t* file, const wchar_t* name, IBaseFilter** out) {
    if (!file || !out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr = S_OK;
    ComPtr<BaseFilter> src = CreateFileSource(WideToUtf8(file), &hr);
    if (!src)
        return hr;
    // Without a name the file string as given becomes the filter's name. A changed name is not
    // reported: success comes back as plain S_OK.
    hr = AddFilter(src.Get(), name && *name ? name : file);
    if (FAILED(hr))
        return hr;
    *out = src.Detach();
    return S_OK;
}

// ---- Running -------------------------------------------------------------------

bool FilterGraph::HasWriters() const {
    // The list is filled by WatchSinks at the start and emptied in EnterStopped, so a stopped
    // graph has no writers in this sense, even when it contains some.
    return !watched_.empty();
}

// Called on a streaming thread for events about to enter a writer's sink. It counts the ends of
// stream for Stop to wait on and lets each event pass unchanged.
GstPadProbeReturn FilterGraph::OnSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer self) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
        auto* g = static_cast<FilterGraph*>(self);
        std::lock_guard lock(g->mutex_);
        ++g->sinksAtEos_;
        g->cond_.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

void FilterGraph::WatchSinks() {
    // A writer without a source upstream would get no end of stream, and Stop would wait for it
    // until the time limit.
    for (auto& f : filters_)
        if (GstElement* sink = IsFed(f.Get()) ? f->ActiveFileSink() : nullptr) {
            GstRef<GstPad> pad = StaticPad(sink, "sink");
            gulong id = gst_pad_add_probe(pad.Get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                                          &FilterGraph::OnSinkEvent, this, nullptr);
            // The pad reference is kept with the probe id because both are needed to take the
            // probe off.
            watched_.push_back({std::move(pad), id});
        }
}

void FilterGraph::UnwatchSinks() {
    for (WatchedSink& w : watched_)
        gst_pad_remove_probe(w.pad.Get(), w.probe);
    watched_.clear();
}

bool FilterGraph::HasLiveSource() const {
    for (auto& f : filters_)
        if (f->IsLive())
            return true;
    return false;
}

void FilterGraph::AddTerminators() {
    // An output nobody connected would stop its source with not-linked; it
    // gets a silent sink for the run, as a free DirectShow pin simply idles.
    for (auto& f : filters_)
        for (auto& p : f->Pins()) {
            if (p->Direction() != PINDIR_OUTPUT || p->IsConnected())
                continue;
            // A pin's pad is a ghost pad, which can carry data once it has a target inside the
            // filter. Without one the pin is skipped, except on a source, which may set its target
            // later.
            const bool targeted =
                static_cast<bool>(AdoptGst(gst_ghost_pad_get_target(GST_GHOST_PAD(p->Pad()))));
            const bool dynamic = !targeted && f->IsSource();
            if (!targeted && !dynamic)
                continue;
            GstElement* sink = MakeElement("fakesink");
            // With sync off the sink discards data as it comes instead of waiting for the clock.
            // With async off it does not hold up the change to paused until a first buffer
            // arrives, which on an unused pin might not happen soon.
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            // A refused element is disposed of by the bin and must not be
            // touched; the pin then stays free, as it was.
            if (!gst_bin_add(GST_BIN(Pipeline()), sink))
                continue;
            gst_pad_link(p->Pad(), StaticPad(sink, "sink").Get());
            // A bare pointer; the pipeline owns the sink until RemoveTerminators takes it out.
            terminators_.push_back(sink);
        }
}

void FilterGraph::RemoveTerminators() {
    for (GstElement* sink : terminators_) {
        GstRef<GstPad> sp = StaticPad(sink, "sink");
        // Just the sink was remembered, so the filter's pad is found through the link. Unlinking
        // it frees the pin for a later connection.
        if (GstRef<GstPad> peer = AdoptGst(gst_pad_get_peer(sp.Get())))
            gst_pad_unlink(peer.Get(), sp.Get());
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(Pipeline()), sink);
    }
    terminators_.clear();
}

// Serves both Run and Pause. The preparation below is done on leaving the stopped state and
// skipped between paused and running, so filters are prepared once per run.
HRESULT FilterGraph::ChangeState(GstState target) {
    if (state_ == State_Stopped) {
        bool live = HasLiveSource();
        for (std::size_t i = 0; i < filters_.size(); ++i) {
            HRESULT hr = filters_[i]->PrepareRun(live);
            if (FAILED(hr)) {
                // Undoes the filters prepared so far and not the one that failed: if the third
                // refuses, the first two are told Stopped.
                for (std::size_t j = 0; j < i; ++j)
                    filters_[j]->Stopped();
                return hr;
            }
        }
        {
            // Cleared before the pipeline moves, since messages of the new run can arrive from
            // other threads as soon as it does.
            std::lock_guard lock(mutex_);
            eosSeen_ = errorSeen_ = false;
            lastError_ = S_OK;
            sinksAtEos_ = 0;
        }
        // The silent sinks and the probes must be in place before data flows, or an open output
        // would stop its source and an early end of stream would go uncounted.
        AddTerminators();
        WatchSinks();
    }
    GstStateChangeReturn ret = gst_element_set_state(Pipeline(), target);
    // An asynchronous change is waited for, up to the limit. If it is still under way then, the
    // graph counts as started and the caller gets S_FALSE at the end.
    if (ret == GST_STATE_CHANGE_ASYNC) {
        GstState cur;
        ret = gst_element_get_state(Pipeline(), &cur, nullptr,
                                    static_cast<GstClockTime>(kStateChangeTimeoutMs) * GST_MSECOND);
    }
    HRESULT err;
    {
        // An element can report an error on the bus although the state change itself went through.
        std::lock_guard lock(mutex_);
        err = errorSeen_ ? lastError_ : S_OK;
    }
    // While starting from stopped, a reported error counts as a failed start, except for a full
    // disk or the file limit, which leave the run standing and reach the application as
    // EC_ERRORABORT. Here state_ still holds the old state, so it must not be updated earlier.
    if (ret == GST_STATE_CHANGE_FAILURE || (FAILED(err) && err != kAbortDiskFull &&
                                            err != kAbortFileLimit && state_ == State_Stopped)) {
        EnterStopped();
        return FAILED(err) ? err : E_FAIL;
    }
    state_ = target == GST_STATE_PLAYING ? State_Running : State_Paused;
    if (pendingSeek_ >= 0) {
        // A file source seeks once it has data flowing; wait for that (within
        // the state-change bound) before asking.
        gst_element_get_state(Pipeline(), nullptr, nullptr,
                              static_cast<GstClockTime>(kStateChangeTimeoutMs) * GST_MSECOND);
        // Positions are kept in units of 100 ns and GStreamer counts nanoseconds: 10000000 becomes
        // 1000000000, one second.
        gst_element_seek_simple(
            Pipeline(), GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            static_cast<gint64>(pendingSeek_) * 100);
        // A negative value means that no seek is waiting; it is cleared whether or not the seek
        // succeeded, so it is not repeated at the next run.
        pendingSeek_ = -1;
    }
    for (auto& f : filters_)
        f->SetStateFlag(state_);
    return ret == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
}

HRESULT FilterGraph::Run() {
    if (state_ == State_Running)
        return S_OK;
    return ChangeState(GST_STATE_PLAYING);
}

HRESULT FilterGraph::Pause() {
    if (state_ == State_Paused)
        return S_OK;
    return ChangeState(GST_STATE_PAUSED);
}

void FilterGraph::FinishWriters() {
    {
        std::lock_guard lock(mutex_);
        if (errorSeen_ || eosSeen_)
            return;  // a failed writer cannot finish any more
    }
    // In the paused state a sink holds on to its first buffer and blocks what follows, so the end
    // of stream could not get through.
    if (state_ == State_Paused)
        gst_element_set_state(Pipeline(), GST_STATE_PLAYING);
    // A sound source delivers what it captured some time after capturing it;
    // what came before the stop belongs in the file.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCatchUpTimeoutMs);
    // The sources share one deadline, so several of them do not add up their waiting times.
    for (auto& f : filters_)
        if (f->IsSource())
            f->CatchUp(deadline);
    // A second pass, so that no source is ended while another is still catching up.
    for (auto& f : filters_)
        if (f->IsSource())
            f->SendEndOfStream();
}

// The graph is stopped on return in either case; S_FALSE says that a writer did not finish its
// file within the limit.
HRESULT FilterGraph::Stop() {
    if (state_ == State_Stopped)
        return S_OK;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(mutex_);
        // Set before the sources are ended, so that the end of stream this stop causes is not
        // announced as EC_COMPLETE.
        stopping_ = true;
    }
    if (HasWriters()) {
        // Taken before FinishWriters, so the time spent catching up counts against the same limit.
        const auto finished =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishFileTimeoutMs);
        FinishWriters();
        std::unique_lock lock(mutex_);
        // Each writer has finished its file when the end of stream reached
        // its sink; other sinks (a renderer nobody connected) do not matter.
        std::size_t writers = watched_.size();
        // With two writers the wait ends when the count reaches 2. An error or the end of the
        // whole pipeline ends it sooner, as no more can be expected from the writers then.
        if (!cond_.wait_until(lock, finished, [&] {
                return eosSeen_ || errorSeen_ || sinksAtEos_ >= static_cast<int>(writers);
            }))
            hr = S_FALSE;
    }
    // mutex_ must be free here: going to NULL waits for the streaming threads, and these may need
    // it in OnSinkEvent or HandleBusMessage.
    EnterStopped();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    return hr;
}

// Shared by Stop and a failed start. The pipeline goes to NULL first, which ends the data flow
// before the silent sinks and probes are removed and the filters are told.
void FilterGraph::EnterStopped() {
    gst_element_set_state(Pipeline(), GST_STATE_NULL);
    RemoveTerminators();
    UnwatchSinks();
    for (auto& f : filters_) {
        f->Stopped();
        f->SetStateFlag(State_Stopped);
    }
    state_ = State_Stopped;
}

// Answers at once and ignores the timeout, since ChangeState has already done its waiting.
HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

// Time since the run began, taken from the pipeline's clock and base time: 2500000000 ns past the
// base gives 25000000 units of 100 ns. The comparison keeps the unsigned difference from wrapping
// when the clock is not yet past the base.
REFERENCE_TIME FilterGraph::StreamTimeNow() const {
    if (state_ != State_Running)
        return 0;
    GstRef<GstClock> clock = AdoptGst(gst_element_get_clock(Pipeline()));
    if (!clock)
        return 0;
    GstClockTime now = gst_clock_get_time(clock.Get());
    GstClockTime base = gst_element_get_base_time(Pipeline());
    return now > base ? static_cast<REFERENCE_TIME>((now - base) / 100) : 0;
}

// ---- Events ----------------------------------------------------------------------

GstBusSyncReply FilterGraph::OnBusMessage(GstBus*, GstMessage* msg, gpointer self) {
    // A dropped message is the handler's to free.
    GstRef<GstMessage> message = AdoptGst(msg);
    static_cast<FilterGraph*>(self)->HandleBusMessage(message.Get());
    // The message has been dealt with in full; left on the bus it would pile up, as nothing here
    // reads from it.
    return GST_BUS_DROP;
}

// Can run on whichever thread posted the message, so the shared flags are touched under mutex_
// alone.
void FilterGraph::HandleBusMessage(GstMessage* msg) {
    switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            const GstStructure* details = nullptr;
            gst_message_parse_error(msg, &error, nullptr);
            // The details belong to the message and are not freed here, unlike the error, which is
            // a copy.
            gst_message_parse_error_details(msg, &details);
            HRESULT hr = HresultFromGstError(error, details);
            g_clear_error(&error);
            bool first;
            {
                std::lock_guard lock(mutex_);
                // Decided under the lock, so when two threads report errors together just one of
                // them posts the abort.
                first = !errorSeen_;
                errorSeen_ = true;
                lastError_ = first ? hr : lastError_;
                cond_.notify_all();
            }
            // Later errors are consequences of the first (sources stop once a
            // writer failed); one abort per run, as the graph reports it.
            if (first)
                PostEvent(EC_ERRORABORT, hr, 0);
            break;
        }
        case GST_MESSAGE_EOS: {
            bool stopping;
            {
                std::lock_guard lock(mutex_);
                eosSeen_ = true;
                // Copied out because PostEvent locks mutex_ itself and has to be called after this
                // block has released it.
                stopping = stopping_;
                cond_.notify_all();
            }
            if (!stopping)
                PostEvent(EC_COMPLETE, S_OK, 0);
            break;
        }
        default:
            break;
    }
}

// The event goes into the queue whether or not a window is registered; the notification merely
// tells the window to come and fetch it with GetEvent.
void FilterGraph::PostEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({code, p1, p2});
        cond_.notify_all();
    }
    bool hasWindow;
    {
        // The notification data has a mutex of its own, and the two are not held together here, so
        // no locking order arises between them.
        std::lock_guard lock(notify_->mutex);
        hasWindow = notify_->window != nullptr;
    }
    if (!hasWindow)
        return;
    // Queued to the application object, which lives on the main thread: the
    // window hears of the event there, never from inside a graph call or a
    // streaming thread. Without an application the event waits in the queue.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The call captures the shared state and not the graph, which may be gone by the time it is
    // delivered.
    QMetaObject::invokeMethod(
        app, [state = notify_] { DeliverNotify(state); }, Qt::QueuedConnection);
}

// The values are copied under the lock and the window is called without it, so that its handler
// can call SetNotifyWindow without blocking itself.
void FilterGraph::DeliverNotify(const std::shared_ptr<NotifyState>& state) {
    INotifyWindow* window;
    UINT message;
    LONG_PTR instance;
    {
        std::lock_guard lock(state->mutex);
        window = state->window;
        message = state->message;
        instance = state->instance;
    }
    // The window may have been unregistered since the post; then the event
    // simply waits in the queue.
    if (window)
        window->HandleGraphMessage(message, 0, instance);
}

// Takes the oldest event out of the queue. A negative timeout waits without limit and 0 just
// looks; when the time runs out the result is E_ABORT and the outputs stay untouched.
HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG timeoutMs) {
    if (!code || !p1 || !p2)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    // The condition variable also signals errors and ends of stream, so waking up does not by
    // itself mean that an event is there.
    auto ready = [&] { return !events_.empty(); };
    if (timeoutMs < 0)
        cond_.wait(lock, ready);
    else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return E_ABORT;
    Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *p1 = e.p1;
    *p2 = e.p2;
    return S_OK;
}

HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) {
    return S_OK;  // parameters are plain values; nothing is owned
}

// Other events met on the way are taken from the queue and lost to later GetEvent calls.
HRESULT FilterGraph::WaitForCompletion(LONG timeoutMs, LONG* code) {
    if (!code)
        return E_POINTER;
    *code = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The rest of the time is worked out anew for each event: with 1000 ms allowed and an
        // event after 300 ms, the next wait lasts 700 ms. It is held at 0 or above because a
        // negative value would make GetEvent wait forever.
        LONG left = timeoutMs < 0 ? -1
                                  : static_cast<LONG>(std::max<long long>(
                                        0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               deadline - std::chrono::steady_clock::now())
                                               .count()));
        LONG c;
        LONG_PTR a, b;
        if (GetEvent(&c, &a, &b, left) != S_OK)
            return E_ABORT;
        if (c == EC_COMPLETE || c == EC_ERRORABORT || c == EC_USERABORT) {
            *code = c;
            return S_OK;
        }
    }
}

// The three values change together under the lock, so DeliverNotify cannot see a mixture. A null
// window switches notification off, and the events stay in the queue for GetEvent.
HRESULT FilterGraph::SetNotifyWindow(INotifyWindow* window, UINT message, LONG_PTR instance) {
    std::lock_guard lock(notify_->mutex);
    notify_->window = window;
    notify_->message = message;
    notify_->instance = instance;
    return S_OK;
}

// ---- Seeking ------------------------------------------------------------------------

namespace {
// A source that is not live is taken for a file. Without one the position and duration calls
// answer E_NOTIMPL, as a live capture cannot be positioned.
bool IsFileGraph(const std::vector<ComPtr<BaseFilter>>& filters) {
    for (auto& f : filters) {
        if (f->IsSource() && !f->IsLive())
            return true;
    }
    return false;
}
}  // namespace

HRESULT FilterGraph::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : VFW_E_NO_TIME_FORMAT;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    *current = 0;
    if (!IsFileGraph(filters_))
        return E_NOTIMPL;
    gint64 pos = 0;
    // A stopped graph, or one that cannot tell yet, reports 0 with S_OK, even when a seek is
    // waiting for the next run.
    if (state_ != State_Stopped && gst_element_query_position(Pipeline(), GST_FORMAT_TIME, &pos))
        *current = pos / 100;
    return S_OK;
}

// The pipeline is asked first, and the length found by probing is the fallback. Both are in
// nanoseconds and are divided by 100.
HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    *duration = 0;
    if (!IsFileGraph(filters_))
        return E_NOTIMPL;
    gint64 d = 0;
    if (gst_element_query_duration(Pipeline(), GST_FORMAT_TIME, &d)) {
        *duration = d / 100;
        return S_OK;
    }
    // Before the first run the file source knows the length from probing.
    for (auto& f : filters_)
        if (f->IsSource() && !f->IsLive()) {
            guint64 len = 0;
            // Attached by FileSource::Build. A source without it, or with an unknown length of 0,
            // gives E_FAIL.
            if (auto* p = static_cast<guint64*>(g_object_get_data(G_OBJECT(f->Bin()), "duration")))
                len = *p;
            *duration = static_cast<LONGLONG>(len / 100);
            return len ? S_OK : E_FAIL;
        }
    return E_FAIL;
}

// The end of the file stands for the stop position; SetPositions ignores the stop arguments it is
// given.
HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
    return GetDuration(stop);
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
    if (!IsFileGraph(filters_))
        return E_NOTIMPL;
    // The low two bits select the kind of positioning and the others are ignored. Any kind other
    // than none and relative is treated as absolute.
    if ((currentFlags & 0x3) == AM_SEEKING_NoPositioning)
        return S_OK;
    if (!current)
        return E_POINTER;
    LONGLONG target = *current;
    if ((currentFlags & 0x3) == AM_SEEKING_RelativePositioning) {
        LONGLONG now = 0;
        if (HRESULT hr = GetCurrentPosition(&now); FAILED(hr))
            return hr;
        // A step of -50000000 from 30000000, five seconds back from the third, gives -20000000 and
        // is raised to 0 below. While stopped the current position counts as 0.
        target += now;
    }
    if (target < 0)
        target = 0;
    if (state_ == State_Stopped) {
        pendingSeek_ = target;  // applied once the next run has started
        return S_OK;
    }
    // Flushing throws away data already on its way, so the new position shows at once; accurate
    // asks for the exact time instead of a nearby key frame.
    gboolean ok = gst_element_seek_simple(
        Pipeline(), GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        static_cast<gint64>(target) * 100);
    return ok ? S_OK : E_FAIL;
}

// ---- Video window ---------------------------------------------------------------------

IVideoWindow* FilterGraph::Window() const {
    // A renderer with a connected pin is preferred, since that one shows the picture. Otherwise
    // the first window found is used, so it can be set up before connecting. The pointer is
    // borrowed from its filter.
    IVideoWindow* any = nullptr;
    for (auto& f : filters_)
        if (IVideoWindow* w = f->VideoWindow()) {
            for (auto& p : f->Pins())
                if (p->IsConnected())
                    return w;
            if (!any)
                any = w;
        }
    return any;
}

namespace {
// The graph's video window calls go to its renderer's window; a graph
// without a renderer has none.
template <class Call>
HRESULT ForwardToWindow(IVideoWindow* window, Call call) {
    // The callback can rely on a window being there; without one it is not called.
    return window ? call(window) : E_NOINTERFACE;
}
}  // namespace

// This and the calls below look the window up anew each time, so settings made before a connection
// stay with the window chosen then and are not carried over to another renderer.
HRESULT FilterGraph::put_Owner(OAHWND owner) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->put_Owner(owner); });
}
HRESULT FilterGraph::get_Owner(OAHWND* owner) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->get_Owner(owner); });
}
HRESULT FilterGraph::put_WindowStyle(LONG style) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->put_WindowStyle(style); });
}
HRESULT FilterGraph::get_WindowStyle(LONG* style) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->get_WindowStyle(style); });
}
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    return ForwardToWindow(
        Window(), [&](IVideoWindow* w) { return w->SetWindowPosition(left, top, width, height); });
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    return ForwardToWindow(
        Window(), [&](IVideoWindow* w) { return w->GetWindowPosition(left, top, width, height); });
}
HRESULT FilterGraph::put_Visible(OABool v) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->put_Visible(v); });
}
HRESULT FilterGraph::get_Visible(OABool* v) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->get_Visible(v); });
}
HRESULT FilterGraph::put_MessageDrain(OAHWND d) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->put_MessageDrain(d); });
}
HRESULT FilterGraph::put_FullScreenMode(OABool on) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->put_FullScreenMode(on); });
}
HRESULT FilterGraph::get_FullScreenMode(OABool* on) {
    return ForwardToWindow(Window(), [&](IVideoWindow* w) { return w->get_FullScreenMode(on); });
}

}  // namespace velmo::dshow
