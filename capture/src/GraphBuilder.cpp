// A plan carried out on the media layer, one reported step at a time.
#include "capture/GraphBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include <unistd.h>

namespace velmo::capture {

using namespace velmo::dshow;

namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

const GUID* Category(Pins pins) {
    return pins == Pins::Preview ? &PIN_CATEGORY_PREVIEW : &PIN_CATEGORY_CAPTURE;
}

// Any yields null, which FindPin takes as no restriction on the media type.
const GUID* Type(Media media) {
    switch (media) {
        case Media::Video:
            return &MEDIATYPE_Video;
        case Media::Audio:
            return &MEDIATYPE_Audio;
        case Media::Any:
            break;
    }
    return nullptr;
}

// An empty result can mean an empty file or one that did not open; only *opened tells them apart.
// A read error ends the loop like the end of the file, and the bytes read so far are returned.
std::vector<char> ReadFile(const std::string& path, bool* opened) {
    std::vector<char> data;
    *opened = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return data;
    *opened = true;
    char chunk[8192];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(file);
    return data;
}

}  // namespace

GraphBuilder::GraphBuilder(IGraphBuilder* graph, ICaptureGraphBuilder2* builder,
                           std::wstring outputFile, Hooks hooks)
    : graph_(graph),
      builder_(builder),
      outputFile_(std::move(outputFile)),
      hooks_(std::move(hooks)) {}

// A null filter empties the node. Links that name an empty node then end in E_POINTER from
// Connect.
void GraphBuilder::Set(Node node, IBaseFilter* filter) {
    nodes_[static_cast<std::size_t>(node)] = filter;
}

IBaseFilter* GraphBuilder::Get(Node node) const {
    return nodes_[static_cast<std::size_t>(node)].Get();
}

// Runs the steps in order until one asks for the fallback, then carries out the fallback list
// instead. The outcome, profile result and stream controls then come from the fallback alone; of
// the abandoned steps only the entries are kept, placed first so that the log stays in order.
// Nodes set before the switch stay set while the fallback runs.
GraphReport GraphBuilder::Carry(const GraphPlan& plan) {
    GraphReport report;
    // Belongs to one pass over one list: the fallback starts again with false, so a tolerated
    // failure in the abandoned steps does not count against it.
    bool tolerantFailed = false;
    for (const GraphStep& step : plan.steps) {
        if (!Run(step, &report, &tolerantFailed)) {
            GraphReport rest = Carry(plan.fallback);
            rest.entries.insert(rest.entries.begin(), report.entries.begin(), report.entries.end());
            rest.fellBack = true;
            return rest;
        }
    }
    return report;
}

// The list becomes a plan whose fallback is not set here, so carrying out a fallback does not lead
// back into the same steps.
GraphReport GraphBuilder::Carry(const std::vector<GraphStep>& steps) {
    GraphPlan plan;
    plan.steps = steps;
    return Carry(plan);
}

// Returns false only for a failed Add marked orFallback, which makes Carry switch lists. Any other
// failure is logged in the entries and the plan goes on, so one report can show several failed
// steps.
bool GraphBuilder::Run(const GraphStep& step, GraphReport* report, bool* tolerantFailed) {
    // A connection the build cannot do without: the first failure is the
    // build's outcome.
    auto require = [report](HRESULT hr) {
        // Later failures do not replace the first one, which is usually the cause of those that
        // follow.
        if (FAILED(hr) && SUCCEEDED(report->outcome))
            report->outcome = hr;
        return hr;
    };
    HRESULT hr = S_OK;
    switch (step.kind) {
        case GraphStep::Kind::Writer:
            hr = MakeWriter(step.node);
            break;
        case GraphStep::Kind::Profile:
            hr = LoadProfile(step.text, report);
            break;
        case GraphStep::Kind::Add:
            hr = AddFilter(step);
            if (FAILED(hr) && step.orFallback) {
                report->entries.push_back({Describe(step), hr});
                return false;
            }
            break;
        case GraphStep::Kind::Connect:
            // With a filter in the via node the link is made in two halves, and the second is
            // tried only when the first holds. Both halves are required, whatever step.need says.
            // With an empty via node, such as a compressor that was not found, the code below
            // links the two ends directly and step.need applies.
            if (step.via && Get(*step.via)) {
                hr = require(Link(step.node, *step.via, step));
                if (SUCCEEDED(hr))
                    hr = require(Link(*step.via, step.to, step));
                break;
            }
            hr = Link(step.node, step.to, step);
            switch (step.need) {
                case Need::Required:
                    require(hr);
                    break;
                // An empty target makes Link return E_POINTER. That is logged but does not fail
                // the build, since the target is optional; a target that exists must connect.
                case Need::IfTargetMade:
                    if (Get(step.to))
                        require(hr);
                    break;
                case Need::Tolerated:
                    if (FAILED(hr))
                        *tolerantFailed = true;
                    break;
                // Pairs with Tolerated so that one of two connections is enough. If the tolerated
                // one failed and this one fails too, this failure becomes the outcome; if the
                // earlier one held, it is only logged. The flag is not reset within a list, so the
                // order of the steps matters.
                case Need::UnlessEarlier:
                    if (*tolerantFailed)
                        require(hr);
                    break;
            }
            break;
        case GraphStep::Kind::Hold: {
            // A reference into the report: StreamControl writes it only on success, so a failed
            // Hold keeps a control found earlier. Any media other than Audio goes to the video
            // control.
            ComPtr<IAMStreamControl>& held =
                step.media == Media::Audio ? report->audio : report->video;
            hr = StreamControl(builder_, Get(step.node), nullptr, Type(step.media), &held);
            break;
        }
        // The hook's effect is not reported back, so the entry for this step reads S_OK even when
        // no hook is set.
        case GraphStep::Kind::Buffers:
            if (hooks_.audioBuffers)
                hooks_.audioBuffers(step.count);
            break;
    }
    report->entries.push_back({Describe(step), hr});
    return true;
}

// The node is set whatever the result, so a call that yields no writer also clears a writer left
// from before.
HRESULT GraphBuilder::MakeWriter(Node node) {
    if (!builder_)
        return E_POINTER;
    const GUID& subtype = node == Node::AsfWriter ? MEDIASUBTYPE_Asf : MEDIASUBTYPE_Avi;
    ComPtr<IBaseFilter> writer;
    HRESULT hr =
        builder_->SetOutputFileName(&subtype, outputFile_.c_str(), writer.GetAddressOf(), nullptr);
    Set(node, writer.Get());
    return hr;
}

// Needs the AsfWriter node, so the Writer step has to come first; without a writer the profile is
// loaded but applied to nothing. An empty path, a missing profile manager or a file that does not
// open returns S_OK and leaves profileResult unset, which tells the component that no profile was
// tried.
HRESULT GraphBuilder::LoadProfile(const std::string& path, GraphReport* report) {
    ComPtr<IBaseFilter> writer(Get(Node::AsfWriter));
    ComPtr<IWMProfileManager> manager;
    if (FAILED(WMCreateProfileManager(manager.GetAddressOf())))
        manager = nullptr;
    ComPtr<IWMProfile> profile;
    HRESULT hr = S_OK;
    if (!path.empty() && manager) {
        bool opened = false;
        std::vector<char> data = ReadFile(path, &opened);
        if (opened) {
            // The file's bytes are read as UTF-16 text, so a profile saved in another encoding
            // would not arrive as readable XML.
            std::wstring xml = Utf16BytesToWide(data.data(), data.size());
            hr = manager->LoadProfileByData(xml.c_str(), profile.GetAddressOf());
            report->profileResult = hr;
        }
    }
    ComPtr<IConfigAsfWriter> config;
    if (writer && SUCCEEDED(writer.As(&config))) {
        // A profile the writer refuses leaves it recording with its own: that
        // is the profile's result as much as a failed load.
        if (profile)
            if (const HRESULT configured = config->ConfigureFilterUsingProfile(profile.Get());
                FAILED(configured))
                report->profileResult = hr = configured;
        // An unindexed file still plays; it only seeks slower.
        (void)config->SetIndexMode(kTrue);
    }
    ComPtr<IServiceProvider> services;
    if (writer && SUCCEEDED(writer.As(&services))) {
        ComPtr<IWMWriterAdvanced2> advanced;
        if (SUCCEEDED(services->QueryService(SERVICE_WMWriterAdvanced2, IWMWriterAdvanced2::kIid,
                                             advanced.GetVoidAddressOf())) &&
            advanced) {
            // Pacing hints: a writer without them still writes every sample.
            (void)advanced->SetLiveSource(kTrue);
            (void)advanced->SetSyncTolerance(100);
        }
    }
    return hr;
}

// Only compressors and the two filters made here by class id are accepted; the component hands its
// own filters over through Set. A compressor hook that returns null is no failure: hr stays S_OK
// and the node stays empty, which is what sends via links directly to their target.
HRESULT GraphBuilder::AddFilter(const GraphStep& step) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = S_OK;
    const std::wstring name = Utf8ToWide(step.text);
    switch (step.node) {
        case Node::VideoCompressor:
        case Node::AudioCompressor:
            // No compressor bound: the links go past it.
            if (hooks_.compressor)
                filter = hooks_.compressor(step.node == Node::VideoCompressor);
            if (filter && graph_)
                hr = graph_->AddFilter(filter.Get(), name.c_str());
            break;
        case Node::WavDest: {
            hr = AddByClsid(graph_, name.c_str(), &filter, CLSID_WavDest);
            break;
        }
        case Node::FileWriter: {
            hr = AddByClsid(graph_, name.c_str(), &filter, CLSID_FileWriter);
            ComPtr<IFileSinkFilter> sink;
            // The name is set after the filter has joined the graph, so a refused name returns a
            // failure while the filter stays in the graph and in its node.
            if (filter && SUCCEEDED(filter.As(&sink)))
                hr = sink->SetFileName(outputFile_.c_str(), nullptr);
            break;
        }
        default:
            // The filters made before the plan are added by the component.
            hr = E_INVALIDARG;
            break;
    }
    Set(step.node, filter.Get());
    return hr;
}

HRESULT GraphBuilder::Link(Node from, Node to, const GraphStep& step) {
    return Connect(builder_, graph_, Get(from), Get(to), Category(step.pins), Type(step.media));
}

// Each end is looked up twice: first a free pin of the wanted category, then a free pin of any
// category with the same media type. The second try lets a camera without a preview pin, or a
// filter whose pins carry no category, still be linked. A null argument gives E_POINTER, which is
// how steps on empty nodes fail.
HRESULT GraphBuilder::Connect(ICaptureGraphBuilder2* builder, IGraphBuilder* graph,
                              IBaseFilter* upstream, IBaseFilter* downstream, const GUID* category,
                              const GUID* type) {
    if (!builder || !graph || !upstream || !downstream)
        return E_POINTER;
    ComPtr<IPin> out, in;
    HRESULT hr =
        builder->FindPin(upstream, PINDIR_OUTPUT, category, type, kTrue, 0, out.GetAddressOf());
    if (FAILED(hr))
        hr = builder->FindPin(upstream, PINDIR_OUTPUT, nullptr, type, kTrue, 0, out.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = builder->FindPin(downstream, PINDIR_INPUT, category, type, kTrue, 0, in.GetAddressOf());
    if (FAILED(hr))
        hr = builder->FindPin(downstream, PINDIR_INPUT, nullptr, type, kTrue, 0, in.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return graph->Connect(out.Get(), in.Get());
}

HRESULT GraphBuilder::StreamControl(ICaptureGraphBuilder2* builder, IBaseFilter* filter,
                                    const GUID* category, const GUID* type,
                                    ComPtr<IAMStreamControl>* out) {
    if (!out)
        return E_POINTER;
    if (!builder || !filter)
        return E_POINTER;
    ComPtr<IPin> pin;
    // kFalse accepts pins that are already connected, unlike the lookups in Connect, so a stream
    // can be held after its link is made.
    HRESULT hr =
        builder->FindPin(filter, PINDIR_OUTPUT, category, type, kFalse, 0, pin.GetAddressOf());
    // A success without a pin is turned into E_FAIL, so the caller cannot take it for a control
    // that was found.
    if (FAILED(hr) || !pin)
        return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IAMStreamControl> control;
    hr = pin.As(&control);
    if (SUCCEEDED(hr))
        *out = control;
    return hr;
}

// *out is cleared first and filled only once the filter is in the graph, so a non-null result
// means both steps worked. When the graph refuses the filter, the local pointer releases it on
// return.
HRESULT GraphBuilder::AddByClsid(IGraphBuilder* graph, const wchar_t* name,
                                 ComPtr<IBaseFilter>* out, const CLSID& clsid) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!graph)
        return E_POINTER;
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                  filter.GetVoidAddressOf());
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(filter.Get(), name);
    if (FAILED(hr))
        return hr;
    *out = filter;
    return hr;
}

// Returns the first pin of that direction, connected or not. A pin that cannot tell its direction
// is passed over.
ComPtr<IPin> GraphBuilder::PinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    if (!filter)
        return nullptr;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || !pins)
        return nullptr;
    (void)pins->Reset();  // a new enumerator already stands at its start
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.GetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
}

// Works depth first: for a chain of source, tee and renderer called with the source, the renderer
// is removed first, then the tee, and the source itself stays in the graph.
void GraphBuilder::RemoveDownstream(IBaseFilter* filter, IGraphBuilder* graph) {
    if (!filter || !graph)
        return;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || !pins)
        return;
    (void)pins->Reset();  // a new enumerator already stands at its start
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.GetAddressOf(), nullptr) == S_OK && pin) {
        ComPtr<IPin> to;
        if (FAILED(pin->ConnectedTo(to.GetAddressOf())) || !to)
            continue;
        PIN_DIRECTION direction;
        // Only peers with an input pin lie downstream. Without this test the walk would follow a
        // filter's own input pin back to the filter it came from and recurse without end.
        if (FAILED(to->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        PIN_INFO info;
        if (FAILED(to->QueryPinInfo(&info)) || !info.pFilter)
            continue;
        RemoveDownstream(info.pFilter.Get(), graph);
        // A teardown goes on past a link or filter that will not go: the
        // graph is released afterwards in any case.
        (void)graph->Disconnect(to.Get());
        (void)graph->Disconnect(pin.Get());
        (void)graph->RemoveFilter(info.pFilter.Get());
    }
}

// 0 means not registered. Any other value has to be kept and given to RevokeFromRot.
DWORD GraphBuilder::RegisterInRot(IGraphBuilder* graph) {
    if (!graph)
        return 0;  // E_POINTER
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.GetAddressOf())) || !table)
        return 0;  // E_FAIL
    // The table takes the item name itself; the "!" is the moniker's
    // delimiter, not part of the name a viewer looks the graph up by.
    wchar_t name[64];
    // Both numbers are written as eight hex digits, so process 4660 shows as 00001234. Of the
    // graph's address only the low 32 bits appear.
    std::swprintf(name, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(graph)),
                  static_cast<unsigned>(::getpid()));
    DWORD cookie = 0;
    // With this flag the table holds its own reference to the graph, so releasing the other
    // references does not free it until the registration is revoked.
    if (FAILED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, graph, name, &cookie)))
        return 0;
    return cookie;
}

void GraphBuilder::RevokeFromRot(DWORD registration) {
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table.GetAddressOf())) && table)
        (void)table->Revoke(registration);  // an unknown number leaves nothing behind
}

// The renderer is looked up by its name in the graph, so one added under a different name is left
// untouched.
void GraphBuilder::SwitchOffOverlay(IGraphBuilder* graph) {
    ComPtr<IBaseFilter> renderer;
    if (!graph || FAILED(graph->FindFilterByName(L"Video Renderer", renderer.GetAddressOf())) ||
        !renderer)
        return;
    ComPtr<IDirectDrawVideo> ddraw;
    if (SUCCEEDED(renderer.As(&ddraw)))
        (void)ddraw->SetSwitches(0);  // a renderer without surfaces has nothing to switch off
}

}  // namespace velmo::capture
