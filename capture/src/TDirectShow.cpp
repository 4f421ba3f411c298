// The capture component: its states and their one transition function,
// construction, graph building per mode, running, recording and teardown.
// The graph steps are in ComponentSteps.cpp, discovery in
// ComponentDiscovery.cpp, the capture format and stills in
// ComponentFormat.cpp, events in ComponentEvents.cpp; the plan of each graph
// comes from GraphPlan and is carried out by GraphBuilder.
#include "capture/TDirectShow.h"

#include "ComCreate.h"
#include "ComponentTrace.h"
#include "FrameFilterHost.h"
#include "capture/GraphBuilder.h"

#include <framefilter/MyTransFilter.h>
#include <os/Clock.h>
#include <os/Dialogs.h>
#include <os/ProgramFile.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>

#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cwchar>

namespace velmo::capture {

using namespace velmo::dshow;

Q_LOGGING_CATEGORY(lcComponent, "velmo.capture.component")

namespace {

// A failing HRESULT (its top bit is set) that MakeInterfaces stores when the mixing renderer was
// not even tried, so that a reader of the result does not take it for a success.
constexpr HRESULT kNoRenderer = MakeHr(0x80000000);

// The frame filter's clocks over the process's clock service, so that its
// connect tick and the component's clock timer count on one time line (a
// fast clock in tests).
class OsFilterClock final : public IFilterClock {
  public:
    std::uint32_t TickCount() override { return os::GetTickCount(); }
    std::int64_t PerformanceCounter() override { return os::QueryPerformanceCounter(); }
    // Never returns less than 1, so a caller can divide a counter difference by it even if the
    // clock service reports zero or a negative rate.
    std::int64_t PerformanceFrequency() override {
        std::int64_t f = os::QueryPerformanceFrequency();
        return f > 0 ? f : 1;
    }
    std::string LocalDate() override { return SystemFilterClock().LocalDate(); }
};

// One clock shared by every component in the process. It is built on first use and lives until
// exit, so the pointer EnsureFrameFilter hands to a filter stays valid even if that filter
// outlives its component.
OsFilterClock& FilterClock() {
    static OsFilterClock clock;
    return clock;
}

}  // namespace

// ---- construction ---------------------------------------------------------------

TDirectShow::TDirectShow(QWidget* owner, Build build) : QWidget(owner), build_(build) {
    noPreviewCaption_ = QStringLiteral("No Preview");
    previewCaption_ = QStringLiteral("Preview");
    lockedCaption_ = QStringLiteral("Locked by another application");
    caption_ = noPreviewCaption_;
    // A zeroed format makes Settings report 0 by 0 until a real one is set. The compression marker
    // set next is what InitRun tests to decide whether there is a format to apply at all.
    std::memset(static_cast<void*>(&captureFormat_), 0, sizeof captureFormat_);
    captureFormat_.bmiHeader.biCompression = kNoFormatMarker;
    outputFileName_ = L"c:\\temp.avi";
    dataFolder_ = os::ProgramDirectory();
    color_ = palette().color(QPalette::Button);
    // Qt no longer clears the background before painting, so paintEvent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // S_FALSE, meaning COM was already set up on this thread, passes as success. On failure the
    // constructor returns before comReady_ is set and before the timer exists, and MakeInterfaces
    // then answers CO_E_NOTINITIALIZED.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        os::CurrentDialogs().MessageBox(nullptr, "CoInitialize Failed!", std::string("Error"));
        return;
    }
    comReady_ = true;
    filterTimer_ = new QTimer(this);
    // The timer ticks every 300 ms, but it runs from construction only where the build's traits
    // ask for it.
    filterTimer_->setInterval(300);
    connect(filterTimer_, &QTimer::timeout, this, [this] { FilterTimerTimer(); });
    const BuildTraits traits = Traits();
    if (traits.clockFromStart)
        filterTimer_->start();
    regsPath_ = traits.initialRegsPath;
    (void)SetSupportCompressors();  // always true
}

// Teardown takes the same path as a destroy message. The frame filter is held through shared
// ownership and may outlive this widget, so its pointer back to the owner is cleared last.
TDirectShow::~TDirectShow() {
    CompWinProc(kWmDestroy, 0, 0);
    if (frameHost_)
        frameHost_->Filter().SetOwner(nullptr);
}

// Sets the defaults of one application's form. Call it before a graph is built: vmrVer_ is read
// while the graph objects are made, and the overlay and graphRot_ flags during InitRun, so a later
// call does not change a graph that already stands.
void TDirectShow::ApplyKamviewFormProperties() {
    ShowCaption(QStringLiteral("No Preview"));
    SetColor(QColor(128, 128, 128));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    QPalette p = palette();
    // paintEvent draws the caption with the WindowText colour, so this is what makes the text
    // white on the grey panel.
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    resize(640, 480);
    vmrVer_ = 9;
    captureVideo_ = true;
    stillByTransFtr_ = true;
    overlayDisable_ = true;
    graphRot_ = true;
    regsPath_ = store::kRootKeyPath;
    supportDevs_ = store::SupportDevsEntries();
}

// Sets only size, caption, renderer choice and registry path. The behaviour that differs between
// builds comes from Traits, which follows the constructor's build argument and not this call.
void TDirectShow::ApplyDevprobeFormProperties() {
    ShowCaption(QStringLiteral("No Preview"));
    resize(160, 120);
    vmrVer_ = 7;
    regsPath_ = store::kDevprobeCompressorsKeyPath;
}

void TDirectShow::SetColor(const QColor& color) {
    color_ = color;
    update();
}

// The store is borrowed, not owned, and must outlive its use here. Passing null goes back to the
// current user's store.
void TDirectShow::SetStore(store::KeyValueStore* store) {
    store_ = store;
}

store::KeyValueStore& TDirectShow::Store() const {
    return store_ ? *store_ : store::CurrentUserStore();
}

MyTransFilter* TDirectShow::FrameFilter() const {
    return frameHost_ ? &frameHost_->Filter() : nullptr;
}

std::uint64_t TDirectShow::FramesFiltered() const {
    return frameHost_ ? frameHost_->SamplesSeen() : 0;
}

void TDirectShow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

void TDirectShow::resizeEvent(QResizeEvent*) {
    ReSizeDS();
}

void TDirectShow::ShowCaption(const QString& text) {
    caption_ = text;
    update();
}

// ---- states -----------------------------------------------------------------------

const char* ComponentStateName(ComponentState state) {
    switch (state) {
        case ComponentState::NoGraph:
            return "NoGraph";
        case ComponentState::Built:
            return "Built";
        case ComponentState::Running:
            return "Running";
        case ComponentState::Paused:
            return "Paused";
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "?";
}

// The purpose survives the release of a graph, so it counts only while a graph exists. After a
// recording is closed, purpose is still Record but the state is NoGraph, and the answer is false.
bool TDirectShow::InRecord() const {
    return phase_.state != ComponentState::NoGraph && phase_.purpose == GraphPurpose::Record;
}

// The state is tested first because a released graph keeps its outcome: it can still read Rendered
// when there is nothing left to run.
bool TDirectShow::Ready() const {
    if (phase_.state == ComponentState::NoGraph)
        return false;
    // A file whose picture cannot be shown still plays its sound.
    return phase_.outcome == GraphOutcome::Rendered ||
           (phase_.outcome == GraphOutcome::RenderFailed && phase_.source == GraphSource::File);
}

// Reduces the outcome to 0 for no result, 1 for a working preview and 2 for either kind of
// failure. SetCaptionStrings switches on these numbers, so both must change together.
int TDirectShow::CaptionState() const {
    switch (phase_.outcome) {
        case GraphOutcome::None:
            return 0;
        case GraphOutcome::Rendered:
            return 1;
        case GraphOutcome::RenderFailed:
        case GraphOutcome::Locked:
            break;
    }
    return 2;
}

// Applies one event to a copy of the phase and stores it in one step. It does not check whether
// the event fits the current state; callers do that beforehand with Require or by testing the
// state themselves.
void TDirectShow::Transition(const Change& change) {
    Phase next = phase_;
    switch (change.event) {
        case PhaseEvent::Closed:
            next.state = ComponentState::NoGraph;
            next.outcome = GraphOutcome::None;
            break;
        case PhaseEvent::Released:
            // The graph objects went; caption and outcome keep telling the
            // last build's result until the next one ends.
            next.state = ComponentState::NoGraph;
            break;
        case PhaseEvent::SourceBound:
            next.state = ComponentState::Built;
            next.source = change.source;
            break;
        // Each build starts with its streams marked as not released, so a StartCapture given to an
        // earlier recording does not carry over to this one.
        case PhaseEvent::BuildBegun:
            next.purpose = change.purpose;
            next.streamsReleased = false;
            break;
        case PhaseEvent::BuildEnded:
            next.outcome = change.outcome;
            break;
        case PhaseEvent::Started:
            next.state = ComponentState::Running;
            break;
        // Run calls CloseInterfaces before sending this event. That release leaves the old outcome
        // in place, and this event then replaces it with Locked.
        case PhaseEvent::RunFailed:
            next.state = ComponentState::NoGraph;
            next.outcome = GraphOutcome::Locked;
            break;
        case PhaseEvent::Paused:
            next.state = ComponentState::Paused;
            break;
        // Sent by TearDownGraph once the graph has been told to stop. The state is Built only
        // briefly, until CloseInterfaces sends Released.
        case PhaseEvent::Halted:
            next.state = ComponentState::Built;
            break;
        case PhaseEvent::StreamsReleased:
            next.streamsReleased = true;
            break;
    }
    // These are the three events that set the outcome. Released is left out, so the old caption
    // stays up while a graph is replaced and does not flicker to "No Preview" between two builds.
    const bool captionChanges = change.event == PhaseEvent::Closed ||
                                change.event == PhaseEvent::BuildEnded ||
                                change.event == PhaseEvent::RunFailed;
    phase_ = next;
    if (!captionChanges)
        return;
    switch (next.outcome) {
        case GraphOutcome::None:
            ShowCaption(noPreviewCaption_);
            break;
        case GraphOutcome::Rendered:
            ShowCaption(previewCaption_);
            break;
        case GraphOutcome::RenderFailed:
            ShowCaption(QStringLiteral("Graph render fail"));
            break;
        case GraphOutcome::Locked:
            ShowCaption(lockedCaption_);
            break;
    }
}

// Checks the state without changing anything. Callers test the answer with FAILED and return it
// unchanged, so a refused call leaves graph, phase and caption as they were.
HRESULT TDirectShow::Require(const char* call,
                             std::initializer_list<ComponentState> allowed) const {
    for (ComponentState state : allowed)
        if (state == phase_.state)
            return S_OK;
    qCDebug(lcComponent, "%s refused in state %s", call, ComponentStateName(phase_.state));
    return kWrongState;
}

// ---- window procedure --------------------------------------------------------------

void TDirectShow::Close() {
    // The order matters: releasing the graph keeps the last outcome, and the Closed event then
    // clears it and resets the caption. Since Closed is sent even without a graph, this also
    // removes the caption left by a failed run.
    CloseInterfaces();
    Transition({PhaseEvent::Closed});
}

void TDirectShow::SetCaptionStrings(const QString& noPreview, const QString& preview,
                                    const QString& locked) {
    noPreviewCaption_ = noPreview;
    previewCaption_ = preview;
    lockedCaption_ = locked;
    // The text on show is a copy, so it has to be set again for the new strings to appear before
    // the next transition.
    switch (CaptionState()) {
        case 1:
            ShowCaption(previewCaption_);
            break;
        case 2:
            ShowCaption(lockedCaption_);
            break;
        default:
            ShowCaption(noPreviewCaption_);
            break;
    }
}

// Handles the graph's notify message, registered in InitRun, and the destroy message sent by the
// destructor. Other messages are ignored, and the result is 0 in each case.
LONG_PTR TDirectShow::CompWinProc(UINT message, WPARAM, LPARAM) {
    if (message == WM_GRAPHNOTIFY) {
        OnGraphNotify();
        return 0;
    }
    if (message == kWmDestroy) {
        CloseInterfaces();
        return 0;
    }
    return 0;
}

void TDirectShow::HandleGraphMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CompWinProc(message, wParam, lParam);
}

void TDirectShow::FWriteSupportDev(const std::vector<std::string>& list) {
    // A caller may pass back the component's own list, in which case there is nothing to copy.
    if (&list == &supportDevs_)
        return;
    supportDevs_ = list;
}

// ---- building blocks -------------------------------------------------------------

HRESULT TDirectShow::GetInterfaces() {
    // Graph objects are made only from NoGraph, which is why the InitRun variants call
    // CloseInterfaces first.
    if (HRESULT hr = Require("GetInterfaces", {ComponentState::NoGraph}); FAILED(hr))
        return hr;
    HRESULT hr = MakeInterfaces();
    // Half a set of graph objects is no graph: what was made goes again.
    if (FAILED(hr))
        CloseInterfaces();
    return hr;
}

// Makes the graph objects in order of need and stops at the first one the graph cannot do without.
// It may return with only some of them made; GetInterfaces cleans up after it.
HRESULT TDirectShow::MakeInterfaces() {
    if (!comReady_) {
        openFilterGraphResult_ = CO_E_NOTINITIALIZED;
        return CO_E_NOTINITIALIZED;
    }
    HRESULT hr = Create(CLSID_FilterGraph, &graph_);
    openFilterGraphResult_ = hr;
    if (FAILED(hr))
        return hr;
    hr = Create(CLSID_CaptureGraphBuilder2, &builder_);
    openCaptureGraphBuilder2_ = hr;
    if (FAILED(hr))
        return hr;
    // A renderer that cannot be created does not end the build. The pointer stays null, AddToGraph
    // skips it, and hr is overwritten by the Smart Tee step below, whose failure does end it.
    if (Traits().mixingRendererRule) {
        if (vmrVer_ == 9) {
            // The media layer's video renderer stands in where the mixing
            // renderer 9 is not offered.
            hr = Create(CLSID_VideoMixingRenderer9, &videoRendererFilter_);
            if (hr == REGDB_E_CLASSNOTREG)
                hr = Create(CLSID_VideoRenderer, &videoRendererFilter_);
            openVideoMixingRenderer9_ = hr;
        } else {
            // Any version other than 9 is normalised to 7 here and no renderer object is made. A
            // vmrVer_ of 1, for example, reads 7 afterwards.
            openVideoMixingRenderer9_ = kNoRenderer;
            vmrVer_ = 7;
        }
    } else if (FAILED(Create(vmrVer_ == 1 ? CLSID_VideoRendererDefault : CLSID_VideoRenderer,
                             &videoRendererFilter_))) {
        videoRendererFilter_ = nullptr;  // no renderer: the graph has no preview
    }
    hr = Create(CLSID_SmartTee, &smartTeeFilter_);
    if (FAILED(hr))
        return hr;
    // The control, window and event interfaces all belong to the one graph object. They are
    // further references to it and must be dropped along with graph_ for the graph to go away.
    hr = graph_.As(&mediaControl_);
    if (FAILED(hr))
        return hr;
    hr = graph_.As(&videoWindow_);
    if (FAILED(hr))
        return hr;
    return graph_.As(&mediaEvent_);
}

// The filter is made once and kept: CloseInterfaces does not release it. TearDownGraph therefore
// takes it out of the old graph, so that the next build can add it to a new one.
void TDirectShow::EnsureFrameFilter() {
    if (frameHost_)
        return;
    frameHost_ = std::make_shared<FrameFilterHost>();
    frameHost_->Filter().SetClock(&FilterClock());
    if (FAILED(CreateTransInPlaceFilter(frameHost_, MyTransFilter::kClsid,
                                        frameFilter_.GetAddressOf())))
        frameFilter_ = nullptr;  // the build then fails on the missing filter's links
}

// A null filter counts as success, which lets optional parts such as the audio device or the
// renderer be passed without a test. The result has to be checked only for filters that exist.
HRESULT TDirectShow::AddToGraph(IBaseFilter* filter, const wchar_t* name) {
    if (!filter)
        return S_OK;
    const HRESULT hr = graph_->AddFilter(filter, name);
    if (FAILED(hr))
        qCDebug(lcComponent, "adding %ls failed: 0x%08x", name, static_cast<unsigned>(hr));
    return hr;
}

// ---- graph builds ------------------------------------------------------------------

HRESULT TDirectShow::InitRunCapture(const std::string& vid, const std::string& pid, bool record) {
    // Drops the old graph first, both because GetInterfaces demands NoGraph and because the old
    // graph still holds its source.
    CloseInterfaces();
    if (HRESULT hr = GetInterfaces(); FAILED(hr))
        return hr;
    const HRESULT found = FindCamera(vid, pid);
    // The source filter decides, not the result code: if the search reports success but left no
    // filter, the caller gets VFW_E_NO_CAPTURE_HARDWARE and not a misleading success.
    if (!sourceFilter_) {
        CloseInterfaces();
        return FAILED(found) ? found : VFW_E_NO_CAPTURE_HARDWARE;
    }
    // This moves the state to Built, which InitRun requires.
    Transition({PhaseEvent::SourceBound, GraphSource::Camera});
    if (record)
        // Without a microphone the recording goes on without sound
        // (CaptureAudio is cleared then).
        (void)GetAudioDevice(audioDevice_, 0);
    return InitRun(record);
}

HRESULT TDirectShow::InitRunFile(const std::wstring& file, bool record) {
    CloseInterfaces();
    if (HRESULT hr = GetInterfaces(); FAILED(hr))
        return hr;
    // Without a sound output the file plays without sound (AudioRanderResult tells).
    (void)GetAudioDevice(audioDevice_, 1);
    HRESULT hr = AddToGraph(audioRenderer_.Get(), L"Audio Output");
    if (FAILED(hr))
        audioRenderer_ = nullptr;
    // The source goes into a local first, so sourceFilter_ is set only once loading has succeeded.
    // AddSourceFilter also puts the filter into the graph, which is why InitRun does not add it
    // again for a file.
    ComPtr<IBaseFilter> source;
    hr = graph_->AddSourceFilter(file.c_str(), L"SOURCE", source.GetAddressOf());
    if (FAILED(hr) || !source) {
        CloseInterfaces();
        return FAILED(hr) ? hr : E_POINTER;
    }
    sourceFilter_ = source;
    Transition({PhaseEvent::SourceBound, GraphSource::File});
    return InitRun(record);
}

// Builds the graph around a source that is already bound: filters are added first, then the
// capture format is applied, then the pins are linked. It leaves the graph in Built; starting it
// is up to Run.
HRESULT TDirectShow::InitRun(bool record) {
    if (HRESULT hr = Require("InitRun", {ComponentState::Built}); FAILED(hr))
        return hr;
    // Has to come before Settings is read, because the plan's record flag comes from InRecord,
    // which looks at the purpose set here.
    Transition({PhaseEvent::BuildBegun, {}, record ? GraphPurpose::Record : GraphPurpose::Preview});
    const bool fileMode = FileMode();
    // Every build reports its own outcome; a failed earlier graph says
    // nothing about this one.
    previewRanderResult_ = S_OK;
    // (Floating-point exceptions are masked by default on this platform.)
    if (mediaEvent_ && FAILED(mediaEvent_->SetNotifyWindow(this, WM_GRAPHNOTIFY, 0)))
        qCDebug(lcComponent, "graph events will not arrive");
    // The builder must know the graph before it can link anything in it.
    if (HRESULT hr = builder_->SetFiltergraph(graph_.Get()); FAILED(hr))
        return EndBuild(hr);
    HRESULT hr = fileMode ? S_OK : AddToGraph(sourceFilter_.Get(), L"Source Capture");
    if (SUCCEEDED(hr))
        hr = AddToGraph(audioCaptureFilter_.Get(), L"Audio Device");
    if (SUCCEEDED(hr))
        hr = AddToGraph(videoRendererFilter_.Get(), L"VMR");
    if (FAILED(hr))
        return EndBuild(hr);

    if (captureFormat_.bmiHeader.biCompression != kNoFormatMarker) {
        // The camera refused the format: nothing is connected, and caption
        // and Ready keep telling what they told before.
        if (HRESULT refused = ApplyCaptureFormat(); FAILED(refused))
            return refused;
    }

    // Planned only now because the settings may have changed on the way: GetAudioDevice can clear
    // the audio flag, and the width and height come from the capture format.
    const GraphPlan plan = PlanGraph(Settings(), Traits());
    if (plan.frameFilter) {
        EnsureFrameFilter();
        MyTransFilter& f = frameHost_->Filter();
        // The filter outlives single builds, so owner, stamps and debug flags are set again each
        // time. Otherwise it would keep the values of the previous plan.
        f.SetOwner(this);
        f.SetTimeStampEnabled(plan.timeStamp);
        f.SetDateStampEnabled(plan.dateStamp);
        f.SetStillByFilter(stillByTransFtr_);
        f.SetStreamDebug(showStreamDebug_);
        hr = AddToGraph(frameFilter_.Get(), L"My TransFilter");
        if (SUCCEEDED(hr))
            hr = AddToGraph(smartTeeFilter_.Get(), L"Smart Tee");
        if (FAILED(hr))
            return EndBuild(hr);
        // A failed link is already the build's render result.
        (void)Carry(plan);
        if (plan.holdStreams) {
            // The recording streams wait for StartCapture.
            const REFERENCE_TIME never = MAXLONGLONG;
            ControlStream(&never, nullptr, 0, 0);
        }
    }

    if (fileMode) {
        // The source is rendered twice: first towards the chosen audio output, then with no target
        // so that the builder picks renderers for what is left. Only the second result decides the
        // outcome of the build; the first is just kept for the caller.
        audioRanderResult_ = builder_->RenderStream(nullptr, nullptr, sourceFilter_.Get(), nullptr,
                                                    audioRenderer_.Get());
        previewRanderResult_ =
            builder_->RenderStream(nullptr, nullptr, sourceFilter_.Get(), nullptr, nullptr);
        // A file the layer cannot seek in plays from its start; the position
        // calls then answer as for a camera.
        if (FAILED(graph_.As(&mediaSeeking_)) ||
            FAILED(mediaSeeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)))
            mediaSeeking_ = nullptr;
    }

    // Done after linking, because RenderStream may have added renderers of its own by then.
    if (overlayDisable_)
        GraphBuilder::SwitchOffOverlay(graph_.Get());
    // A nonzero value marks the graph as registered, and TearDownGraph uses it to decide whether
    // to revoke the entry.
    if (graphRot_ && Traits().registerInRot)
        rotRegister_ = GraphBuilder::RegisterInRot(graph_.Get());
    return EndBuild(previewRanderResult_);
}

HRESULT TDirectShow::EndBuild(HRESULT result) {
    // Keeps the first error. If adding a filter fails while the render result is still S_OK, that
    // error is recorded; a render failure already noted is not overwritten.
    if (FAILED(result) && SUCCEEDED(previewRanderResult_))
        previewRanderResult_ = result;
    // Only these two codes count as a picture. Any other success code, such as a partial render,
    // becomes RenderFailed and is returned as E_FAIL, so callers testing with FAILED notice it.
    const bool rendered = result == S_OK || result == VFW_S_NOPREVIEWPIN;
    // Only the outcome changes. After a failed build the state is still Built and the graph
    // objects remain until the next close.
    Transition({PhaseEvent::BuildEnded,
                {},
                {},
                rendered ? GraphOutcome::Rendered : GraphOutcome::RenderFailed});
    if (videoWindow_) {
        // The window follows the panel; a window the layer will not place
        // shows nothing, which the caption cannot tell either.
        (void)videoWindow_->SetWindowPosition(0, 0, width(), height());
        (void)videoWindow_->put_Owner(this);
        (void)videoWindow_->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
        (void)videoWindow_->put_MessageDrain(this);
    }
    return rendered ? S_OK : (FAILED(result) ? result : E_FAIL);
}

// Takes a snapshot of the component's fields, so that planning works on plain values and does not
// depend on the widget.
GraphSettings TDirectShow::Settings() const {
    GraphSettings s;
    s.record = InRecord();
    s.captureVideo = captureVideo_;
    s.captureAudio = captureAudio_;
    s.compressorName = compressorName_;
    s.audioCompressorName = audioCompressorName_;
    s.highQualityVideo = highQualityVideo_;
    s.highQualityAudio = highQualityAudio_;
    s.width = static_cast<int>(captureFormat_.bmiHeader.biWidth);
    s.height = static_cast<int>(captureFormat_.bmiHeader.biHeight);
    s.addTimeStr = addTimeStr_;
    s.showDate = showDate_;
    s.dataFolder = dataFolder_;
    return s;
}

BuildTraits TDirectShow::Traits() const {
    return build_ == Build::Devprobe ? BuildTraits::Devprobe() : BuildTraits::Kamview();
}

// ---- recording and running ---------------------------------------------------------

HRESULT TDirectShow::StartRecord(const std::wstring* file) {
    // devprobe's build leaves everything, the file name too, as it was.
    if (Traits().recordOnlyFromPreview && (!DeviceEnable() || InRecord()))
        return S_FALSE;
    // A null pointer keeps the current name. The length is checked before anything is torn down,
    // so a refused name leaves the running preview alone; a name of exactly kOutputFileNameMax
    // characters is accepted.
    if (file) {
        // The name is refused rather than cut: a cut name would record into
        // a file nobody asked for.
        if (file->size() > kOutputFileNameMax)
            return kFileNameTooLong;
        outputFileName_ = *file;
    }
    if (FileMode())
        return InitRunFile(outputFileName_, true);
    // Recording needs a different graph, so everything is built anew. Afterwards the graph is only
    // Built: Run starts it, and StartCapture releases streams that the plan holds back.
    return InitRunCapture(vid_, pid_, true);
}

// Ends a recording by rebuilding the graph for preview. The rebuild's teardown stops the old
// graph, and the new one has to be started with Run.
HRESULT TDirectShow::StopRecord() {
    if (HRESULT hr = Require(
            "StopRecord", {ComponentState::Built, ComponentState::Running, ComponentState::Paused});
        FAILED(hr))
        return hr;
    // The state alone cannot tell a preview from a recording, as both pass through Built, Running
    // and Paused, so the purpose is checked separately.
    if (!InRecord()) {
        qCDebug(lcComponent, "StopRecord refused: the %s graph was built for preview",
                ComponentStateName(phase_.state));
        return kWrongState;
    }
    if (FileMode())
        return InitRunFile(outputFileName_, false);
    return InitRunCapture(vid_, pid_, false);
}

HRESULT TDirectShow::StartCapture() {
    if (HRESULT hr = Require("StartCapture", {ComponentState::Built, ComponentState::Running,
                                              ComponentState::Paused});
        FAILED(hr))
        return hr;
    if (InRecord()) {
        // The counterpart of the hold in InitRun: no start time lets the streams begin at once,
        // and a stop time of MAXLONGLONG means they do not end by themselves. On a preview graph
        // only the flag is set.
        const REFERENCE_TIME never = MAXLONGLONG;
        ControlStream(nullptr, &never, 0, 0);
    }
    Transition({PhaseEvent::StreamsReleased});
    return S_OK;
}

// Starts a built graph or resumes a paused one; a graph already running is refused. A success code
// such as S_FALSE, given while the graph is still getting ready, counts as started.
HRESULT TDirectShow::Run() {
    if (HRESULT hr = Require("Run", {ComponentState::Built, ComponentState::Paused}); FAILED(hr))
        return hr;
    if (videoWindow_)
        (void)videoWindow_->put_Visible(OATRUE);  // a hidden window still runs the graph
    runGraphResult_ = mediaControl_->Run();
    // The interfaces are closed before RunFailed is sent, so the phase ends as NoGraph with the
    // locked caption. The result sits in a member that CloseInterfaces does not touch and can
    // still be returned.
    if (FAILED(runGraphResult_)) {
        CloseInterfaces();
        Transition({PhaseEvent::RunFailed});
        return runGraphResult_;
    }
    Transition({PhaseEvent::Started});
    return runGraphResult_;
}

// Pauses the graph and does not stop it, so the filters stay connected and Run can resume. A
// recorded file is finished only when TearDownGraph stops the graph.
HRESULT TDirectShow::Stop() {
    if (HRESULT hr = Require("Stop", {ComponentState::Running}); FAILED(hr))
        return hr;
    const HRESULT hr = mediaControl_->Pause();
    if (videoWindow_)
        (void)videoWindow_->put_Visible(OAFALSE);
    if (FAILED(hr))
        return hr;
    Transition({PhaseEvent::Paused});
    return hr;
}

// Takes the graph apart while the interface pointers are still held; CloseInterfaces drops them
// afterwards. Each pointer is tested, so it also works on a half-made set or on none.
void TDirectShow::TearDownGraph() {
    // Stopping first lets every writer finish its file; a graph that will
    // not stop is taken apart all the same.
    if (mediaControl_)
        (void)mediaControl_->Stop();
    if (phase_.state == ComponentState::Running || phase_.state == ComponentState::Paused)
        Transition({PhaseEvent::Halted});
    videoStreamControl_ = nullptr;
    audioStreamControl_ = nullptr;
    if (rotRegister_ != 0)
        RevokeGraphFromRot();
    if (graph_) {
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(graph_->FindFilterByName(L"My TransFilter", filter.GetAddressOf())) && filter)
            (void)graph_->RemoveFilter(filter.Get());  // the graph goes next in any case
    }
    // Ends the notifications before the graph is released, so that no further events are posted to
    // this widget on its behalf.
    if (mediaEvent_)
        (void)mediaEvent_->SetNotifyWindow(nullptr, 0, 0);
    // The video window is hidden and detached from the panel before its interface is released,
    // because it would otherwise go on treating this widget as its parent.
    if (videoWindow_) {
        (void)videoWindow_->put_Visible(OAFALSE);
        (void)videoWindow_->put_Owner(nullptr);
    }
    if (sourceFilter_ && graph_)
        NukeDownstream(sourceFilter_.Get(), graph_.Get());
}

void TDirectShow::CloseInterfaces() {
    // Must run first, since it needs the graph, source and control pointers cleared below.
    TearDownGraph();
    sourceFilter_ = nullptr;
    mediaControl_ = nullptr;
    videoWindow_ = nullptr;
    videoRendererFilter_ = nullptr;
    graph_ = nullptr;
    mediaEvent_ = nullptr;
    audioCaptureFilter_ = nullptr;
    smartTeeFilter_ = nullptr;
    audioRenderer_ = nullptr;
    mediaSeeking_ = nullptr;
    builder_ = nullptr;
    // Skipped if no source was ever bound, as after a failed GetInterfaces. That makes repeated
    // calls harmless, and the caption is left alone either way.
    if (phase_.state != ComponentState::NoGraph)
        Transition({PhaseEvent::Released});
}

}  // namespace velmo::capture
