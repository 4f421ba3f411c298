// The capture component's graph building steps: each one is a plan of
// GraphPlan carried out by GraphBuilder on the current graph, or one of the
// executor's graph-level steps.
#include "capture/TDirectShow.h"

#include "capture/GraphBuilder.h"

namespace velmo::capture {

using namespace velmo::dshow;

namespace {

constexpr BOOL kFalse = 0;

}  // namespace

HRESULT TDirectShow::FiltersConnect(IBaseFilter* upstream, IBaseFilter* downstream,
                                    const GUID* category, const GUID* type) {
    return GraphBuilder::Connect(builder_.Get(), graph_.Get(), upstream, downstream, category,
                                 type);
}

HRESULT TDirectShow::AddFilterByClsid(IGraphBuilder* graph, const wchar_t* name,
                                      ComPtr<IBaseFilter>* out, const CLSID& clsid) {
    return GraphBuilder::AddByClsid(graph, name, out, clsid);
}

ComPtr<IPin> TDirectShow::GetPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    return GraphBuilder::PinOf(filter, direction);
}

HRESULT TDirectShow::GetStreamControl(IBaseFilter* filter, const GUID* category, const GUID* type,
                                      ComPtr<IAMStreamControl>* out) {
    return GraphBuilder::StreamControl(builder_.Get(), filter, category, type, out);
}

void TDirectShow::ControlStream(const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                                WORD startCookie, WORD stopCookie) {
    for (IAMStreamControl* control : {videoStreamControl_.Get(), audioStreamControl_.Get()}) {
        if (!control)
            continue;
        // A control that refuses a time keeps its stream as it was; the file
        // then tells (it holds more or less than asked), nothing else could.
        (void)control->StartAt(start, startCookie);
        (void)control->StopAt(stop, kFalse, stopCookie);
    }
}

HRESULT TDirectShow::Carry(const GraphPlan& plan) {
    GraphBuilder::Hooks hooks;
    hooks.compressor = [this](bool video) {
        ComPtr<IBaseFilter> compressor;
        GetCompressor(&compressor, video ? 0 : 1);
        return compressor;
    };
    // A microphone that keeps its own buffer count records all the same.
    hooks.audioBuffers = [this](int count) { (void)SetAudioBuffer(count); };
    GraphBuilder builder(graph_.Get(), builder_.Get(), outputFileName_, std::move(hooks));
    builder.Set(Node::Source, sourceFilter_.Get());
    builder.Set(Node::AudioCapture, audioCaptureFilter_.Get());
    builder.Set(Node::Renderer, videoRendererFilter_.Get());
    builder.Set(Node::FrameFilter, frameFilter_.Get());
    builder.Set(Node::SmartTee, smartTeeFilter_.Get());
    const GraphReport report = builder.Carry(plan);
    // A camera graph that lacks one of its connections is no working preview
    // or recording: the first failure becomes the build's result, so the
    // caption says "Graph render fail" and Ready stays false.
    if (FAILED(report.outcome) && SUCCEEDED(previewRanderResult_))
        previewRanderResult_ = report.outcome;
    if (report.profileResult)
        pinConnectResult_ = *report.profileResult;
    if (report.video)
        videoStreamControl_ = report.video;
    if (report.audio)
        audioStreamControl_ = report.audio;
    return report.outcome;
}

HRESULT TDirectShow::CarrySteps(const char* call, std::vector<GraphStep> steps) {
    if (HRESULT hr = Require(call, {ComponentState::Built}); FAILED(hr))
        return hr;
    GraphPlan plan;
    plan.steps = std::move(steps);
    return Carry(plan);
}

HRESULT TDirectShow::RenderPreview() {
    return CarrySteps("RenderPreview", PreviewSteps());
}

HRESULT TDirectShow::RenderAVI(bool audio) {
    return CarrySteps("RenderAVI", AviSteps(audio));
}

std::string TDirectShow::WmProfilePath(bool video, bool audio) const {
    return capture::WmProfilePath(Settings(), Traits(), video, audio);
}

HRESULT TDirectShow::RenderWM(bool video, bool audio, bool preview) {
    return CarrySteps("RenderWM", WmSteps(video, audio, preview, WmProfilePath(video, audio)));
}

HRESULT TDirectShow::RenderWAV(bool preview) {
    if (HRESULT hr = Require("RenderWAV", {ComponentState::Built}); FAILED(hr))
        return hr;
    return Carry(WavPlan(preview));
}

HRESULT TDirectShow::RenderAudioAVI(bool preview) {
    return CarrySteps("RenderAudioAVI", AudioAviSteps(preview));
}

void TDirectShow::NukeDownstream(IBaseFilter* filter, IGraphBuilder* graph) {
    GraphBuilder::RemoveDownstream(filter, graph);
}

void TDirectShow::RevokeGraphFromRot() {
    GraphBuilder::RevokeFromRot(rotRegister_);
    rotRegister_ = 0;
}

}  // namespace velmo::capture
