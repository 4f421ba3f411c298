// The capture graph builder: pin search by direction, category and type,
// interface search on a filter and its pins, output files (AVI multiplexer
// with File Writer, ASF writer) and stream rendering.
#include "CaptureGraphBuilder.h"

#include "FilterGraph.h"
#include "Filters.h"

namespace velmo::dshow {

namespace {

// Builds and searches capture graphs on top of one FilterGraph, which SetFiltergraph must supply
// before output files can be set up or streams rendered. PinMatches is the shared test behind the
// interface search, the pin search and the choice of pins to render, while AsPinOf and AsFilter
// sort a caller's object into pin or filter. A null or GUID_NULL category or type counts as not
// given and so matches everything. Rendering goes from a source pin through an optional
// intermediate filter to a sink, or to whatever the graph picks when no sink is named.
[[nodiscard]] bool Given(const GUID* g) {
    return g && *g != GUID_NULL;
}

// The type test depends on direction: an output pin is compared with the major type its filter
// currently reports for it, while an input pin is asked whether it accepts a media type built from
// the major type alone.
[[nodiscard]] bool PinMatches(Pin* p, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                              bool unconnected) {
    if (p->Direction() != dir)
        return false;
    if (unconnected && p->IsConnected())
        return false;
    if (Given(category) && p->Category() != *category)
        return false;
    if (Given(type)) {
        if (dir == PINDIR_OUTPUT) {
            AM_MEDIA_TYPE mt = p->Filter()->OutputType(p);
            if (mt.majortype != *type)
                return false;
        } else if (!p->Accepts(MakeMajorType(*type))) {
            return false;
        }
    }
    return true;
}

// The reference taken by QueryInterface is dropped on return, so the result is borrowed and must
// not be released. An IBaseFilter that is not built on BaseFilter gives null as well.
BaseFilter* AsFilter(IUnknown* unk) {
    if (!unk)
        return nullptr;
    ComPtr<IBaseFilter> f;
    if (FAILED(unk->QueryInterface(IBaseFilter::kIid, f.GetVoidAddressOf())))
        return nullptr;
    return dynamic_cast<BaseFilter*>(f.Get());  // the graph keeps it alive
}

// Null means that the object is no pin; FindPin and RenderStream then go on to try it as a filter.
// The pointer is borrowed, as with AsFilter.
Pin* AsPinOf(IUnknown* unk) {
    if (!unk)
        return nullptr;
    ComPtr<IPin> p;
    if (FAILED(unk->QueryInterface(IPin::kIid, p.GetVoidAddressOf())))
        return nullptr;
    return static_cast<Pin*>(p.Get());
}

}  // namespace

HRESULT CaptureGraphBuilder::QueryInterface(REFIID iid, void** out) {
    return QueryInterfaceOf<ICaptureGraphBuilder2>(this, iid, out);
}

// Only this library's own FilterGraph is accepted, because the other methods use the concrete
// class. A refused graph leaves the earlier one in place.
HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
    if (!graph)
        return E_POINTER;
    auto* g = dynamic_cast<FilterGraph*>(graph);
    if (!g)
        return E_NOINTERFACE;
    graph_ = ComPtr<FilterGraph>(g);
    return S_OK;
}

// The caller receives its own reference and has to release it.
HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
    if (!graph)
        return E_POINTER;
    *graph = nullptr;
    if (!graph_)
        return E_UNEXPECTED;
    graph_->AddRef();
    *graph = graph_.Get();
    return S_OK;
}

// Both outputs are cleared before any check, so a caller sees null after every failure. The file
// name is set before anything enters the graph, so a refused name leaves the graph unchanged.
HRESULT CaptureGraphBuilder::SetOutputFileName(const GUID* type, const wchar_t* file,
                                               IBaseFilter** mux, IFileSinkFilter** sink) {
    if (mux)
        *mux = nullptr;
    if (sink)
        *sink = nullptr;
    if (!type || !file)
        return E_POINTER;
    if (!*file)
        return E_INVALIDARG;
    if (!graph_)
        return E_UNEXPECTED;
    ComPtr<BaseFilter> top, writer;
    if (*type == MEDIASUBTYPE_Avi) {
        top = CreateAviMux();
        writer = CreateFileWriter();
        if (!top || !writer)
            return E_FAIL;
    } else if (*type == MEDIASUBTYPE_Asf) {
        top = CreateAsfWriter();
        if (!top)
            return E_FAIL;
        // The ASF writer multiplexes and writes in one filter. Making both pointers equal is what
        // later selects the branch that adds a single filter and connects nothing.
        writer = top;
    } else {
        return E_INVALIDARG;
    }
    ComPtr<IFileSinkFilter> fs;
    HRESULT hr = writer.As(&fs);
    if (SUCCEEDED(hr))
        hr = fs->SetFileName(file, nullptr);
    if (FAILED(hr))
        return hr;
    if (writer == top) {
        hr = graph_->AddFilter(top.Get(), L"WM ASF Writer");
        if (FAILED(hr))
            return hr;
    } else {
        hr = graph_->AddFilter(top.Get(), L"AVI Mux");
        if (FAILED(hr))
            return hr;
        hr = graph_->AddFilter(writer.Get(), L"File Writer");
        // This relies on pin order: the multiplexer's first pin has to be its output and the
        // writer's first pin its input.
        if (SUCCEEDED(hr))
            hr = graph_->ConnectPins(top->Pins().front().get(), writer->Pins().front().get(),
                                     nullptr, false);
        if (FAILED(hr)) {
            // Undoing what was done: a writer that never got in is just not
            // found, and the first failure is the one to report.
            (void)graph_->RemoveFilter(top.Get());
            (void)graph_->RemoveFilter(writer.Get());
            return hr;
        }
    }
    // Detach passes the local reference to the caller. If the caller did not ask for the filter,
    // that reference is dropped on return and the graph's hold remains.
    if (mux)
        *mux = top.Detach();
    if (sink)
        *sink = fs.Detach();
    return S_OK;
}

// With neither category nor type the filter itself is asked first. Otherwise a matching pin that
// has the interface wins over the filter, which is asked only as a last resort.
HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type,
                                           IBaseFilter* filter, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!filter)
        return E_POINTER;
    BaseFilter* f = dynamic_cast<BaseFilter*>(filter);
    if (!f)
        return E_NOINTERFACE;
    if (!Given(category) && !Given(type) && SUCCEEDED(f->QueryInterface(iid, out)))
        return S_OK;
    // Output pins are tried before input pins, so an interface found on both comes from the
    // output. Connected pins count too.
    for (PIN_DIRECTION dir : {PINDIR_OUTPUT, PINDIR_INPUT})
        for (auto& p : f->Pins())
            if (PinMatches(p.get(), dir, category, type, false) &&
                SUCCEEDED(p->QueryInterface(iid, out)))
                return S_OK;
    // Property interfaces live on the filter whatever the pin asked for.
    if (SUCCEEDED(f->QueryInterface(iid, out)))
        return S_OK;
    return E_NOINTERFACE;
}

// The index counts matching pins only, from zero, in the filter's pin order. A source that is
// itself a pin can satisfy index 0 and no other. The pin returned carries a reference for the
// caller.
HRESULT CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category,
                                     const GUID* type, BOOL unconnected, int index, IPin** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!source)
        return E_POINTER;
    if (Pin* p = AsPinOf(source)) {
        if (index == 0 && PinMatches(p, dir, category, type, unconnected)) {
            p->AddRef();
            *out = p;
            return S_OK;
        }
        return E_FAIL;
    }
    BaseFilter* f = AsFilter(source);
    if (!f)
        return E_NOINTERFACE;
    int n = 0;
    // The counter moves only when a pin matches, since && stops earlier otherwise. For index 1,
    // the first match compares 0 with 1 and raises n to 1; the second compares 1 with 1 and is
    // returned.
    for (auto& p : f->Pins())
        if (PinMatches(p.get(), dir, category, type, unconnected) && n++ == index) {
            p->AddRef();
            *out = p.get();
            return S_OK;
        }
    return E_FAIL;
}

// Collects the possible starting pins, then tries them in order and stops at the first one that
// can be carried through to the end.
HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
    if (!source)
        return E_POINTER;
    if (!graph_)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    std::vector<Pin*> candidates;
    // A source pin becomes the sole candidate as it stands; category and type narrow the choice
    // only when the source is a filter.
    if (Pin* p = AsPinOf(source)) {
        candidates.push_back(p);
    } else {
        BaseFilter* f = AsFilter(source);
        if (!f)
            return E_NOINTERFACE;
        for (auto& p : f->Pins())
            if (PinMatches(p.get(), PINDIR_OUTPUT, category, type, true))
                candidates.push_back(p.get());
        if (candidates.empty() && Given(category) && *category == PIN_CATEGORY_PREVIEW) {
            // No preview pin: split the capture pin with a Smart Tee and
            // render its preview output, as the capture builder does.
            Pin* capture = nullptr;
            for (auto& p : f->Pins())
                if (PinMatches(p.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, type, true)) {
                    capture = p.get();
                    break;
                }
            if (!capture)
                return VFW_E_NOT_FOUND;
            ComPtr<BaseFilter> tee = CreateSmartTee();
            if (!tee)
                return E_FAIL;
            HRESULT hr = graph_->AddFilter(tee.Get(), L"Smart Tee");
            if (FAILED(hr))
                return hr;
            // Pin 0 of the tee has to be its input. If the connection fails, the tee is taken out
            // again, as it would otherwise stay behind unconnected.
            hr = graph_->ConnectPins(capture, tee->Pins()[0].get(), nullptr, true);
            if (FAILED(hr)) {
                (void)graph_->RemoveFilter(tee.Get());  // added above, so it is found
                return hr;
            }
            candidates.push_back(tee->Pins()[2].get());  // "Preview"
            // This success code reaches the caller only if the preview branch is then rendered; it
            // tells that the preview comes from the capture pin.
            result = VFW_S_NOPREVIEWPIN;
        }
    }
    if (candidates.empty())
        return VFW_E_NOT_FOUND;

    BaseFilter* mid = dynamic_cast<BaseFilter*>(intermediate);
    BaseFilter* end = dynamic_cast<BaseFilter*>(sink);
    // Null is allowed for both filters and casts to null, so a null result counts as an error only
    // where the caller did pass a filter.
    if ((intermediate && !mid) || (sink && !end))
        return E_NOINTERFACE;
    HRESULT last = VFW_E_CANNOT_CONNECT;
    for (Pin* start : candidates) {
        Pin* current = start;
        bool ok = true;
        for (BaseFilter* step : {mid, end}) {
            if (!step)
                continue;
            Pin* in = nullptr;
            for (auto& p : step->Pins())
                if (p->Direction() == PINDIR_INPUT && !p->IsConnected()) {
                    in = p.get();
                    // After the loop, a non-null "in" means connected: it is reset after each
                    // refused pin, so the next free input gets its turn.
                    if (SUCCEEDED(last = graph_->ConnectPins(current, in, nullptr, true)))
                        break;
                    in = nullptr;
                }
            if (!in) {
                ok = false;
                break;
            }
            if (step == end) {
                // Null here means that the sink is reached and nothing is left to render.
                current = nullptr;
                break;
            }
            // The intermediate filter's first free output becomes the starting point for the next
            // step.
            current = nullptr;
            for (auto& p : step->Pins())
                if (p->Direction() == PINDIR_OUTPUT && !p->IsConnected()) {
                    current = p.get();
                    break;
                }
            if (!current) {
                ok = false;
                break;
            }
        }
        // A pin is still open only when no sink was given; the graph then finds the rest of the
        // path itself.
        if (ok && current) {
            last = graph_->Render(current);
            ok = SUCCEEDED(last);
        }
        if (ok)
            return result;
    }
    // Without a sink the caller asked for rendering, not for a particular connection, so the
    // general connection error is reported as a rendering error.
    return last == VFW_E_CANNOT_CONNECT && !sink ? VFW_E_CANNOT_RENDER : last;
}

}  // namespace velmo::dshow
