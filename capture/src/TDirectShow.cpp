// The capture component: discovery, graph building per mode, running and
// teardown, the capture format, stills and zoom, and graph events.
#include "capture/TDirectShow.h"

#include "FrameFilterHost.h"
#include "capture/CaptureFormatDialog.h"
#include "capture/GraphBuilder.h"

#include <framefilter/MyTransFilter.h>
#include <os/Clock.h>
#include <os/Dialogs.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cwchar>

namespace velmo::capture {

using namespace velmo::dshow;

namespace {

constexpr HRESULT kNoRenderer = MakeHr(0x80000000);
constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
constexpr std::size_t kDisplayNameMax = 511;  // a 512-byte multi-byte buffer
// Stills larger than this are not copied into an image (no camera of the
// family comes near it; a corrupt stored format could).
constexpr long long kMaxImagePixels = 8192LL * 8192LL;

// The frame filter's clocks over the process's clock service, so that its
// connect tick and the component's clock timer count on one time line (a
// fast clock in tests).
class OsFilterClock final : public IFilterClock {
  public:
    std::uint32_t TickCount() override { return os::GetTickCount(); }
    std::int64_t PerformanceCounter() override { return os::QueryPerformanceCounter(); }
    std::int64_t PerformanceFrequency() override {
        std::int64_t f = os::QueryPerformanceFrequency();
        return f > 0 ? f : 1;
    }
    std::string LocalDate() override { return SystemFilterClock().LocalDate(); }
};

OsFilterClock& FilterClock() {
    static OsFilterClock clock;
    return clock;
}

template <class T>
HRESULT Create(REFCLSID clsid, ComPtr<T>* out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIid, out->GetVoidAddressOf());
}

// Calls fn(moniker, index) for every device of category until fn returns
// false. 1 when there is no enumerator of the category (*deviceEnumerator
// tells whether the system device enumerator itself could be made), S_OK when
// fn stopped the walk, else the enumerator's end code.
HRESULT ForEachMoniker(const CLSID& category, const std::function<bool(IMoniker*, int)>& fn,
                       bool* deviceEnumerator = nullptr) {
    ComPtr<ICreateDevEnum> devEnum;
    const bool made = SUCCEEDED(Create(CLSID_SystemDeviceEnum, &devEnum)) && devEnum;
    if (deviceEnumerator)
        *deviceEnumerator = made;
    if (!made)
        return 1;
    ComPtr<IEnumMoniker> e;
    if (devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0) != S_OK || !e)
        return 1;
    e->Reset();
    HRESULT hr;
    ComPtr<IMoniker> moniker;
    for (int i = 0; (hr = e->Next(1, moniker.GetAddressOf(), nullptr)) == S_OK && moniker; ++i)
        if (!fn(moniker.Get(), i))
            return S_OK;
    return hr == S_OK ? S_FALSE : hr;
}

// The moniker's filter, or null when it will not bind.
ComPtr<IBaseFilter> Bind(IMoniker* moniker) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(IBaseFilter::kIid, filter.GetVoidAddressOf())))
        return nullptr;
    return filter;
}

bool FriendlyName(IMoniker* moniker, std::string* name) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf())) || !bag)
        return false;
    std::wstring value;
    if (FAILED(bag->Read(L"FriendlyName", &value)))
        return false;
    *name = WideToUtf8(value);
    return true;
}

std::string DisplayName(IMoniker* moniker) {
    std::wstring value;
    if (FAILED(moniker->GetDisplayName(&value)))
        return {};
    std::string name = WideToUtf8(value);
    if (name.size() > kDisplayNameMax)
        name.resize(kDisplayNameMax);
    return name;
}

// The four characters after the first occurrence of tag, or "" without one.
std::string IdAfter(const std::string& displayName, const char* tag) {
    std::size_t pos = displayName.find(tag);
    if (pos == std::string::npos)
        return {};
    return displayName.substr(pos + std::strlen(tag), 4);
}

// Vendor and product id of a SupportDevs entry "vvvv,pppp"; false for an
// entry too short or without its comma, whose fixed positions hold no ids.
bool SplitSupportEntry(const std::string& entry, std::string* vid, std::string* pid) {
    if (entry.size() < 9 || entry[4] != ',')
        return false;
    *vid = entry.substr(0, 4);
    *pid = entry.substr(5, 4);
    return true;
}

}  // namespace

store::CompressorTable& SupportCompressorTable() {
    static store::CompressorTable table;
    return table;
}

// ---- construction ---------------------------------------------------------------

TDirectShow::TDirectShow(QWidget* owner, Build build) : QWidget(owner), build_(build) {
    noPreviewCaption_ = QStringLiteral("No Preview");
    previewCaption_ = QStringLiteral("Preview");
    lockedCaption_ = QStringLiteral("Locked by another application");
    caption_ = noPreviewCaption_;
    std::memset(static_cast<void*>(&captureFormat_), 0, sizeof captureFormat_);
    captureFormat_.bmiHeader.biCompression = kNoFormatMarker;
    outputFileName_ = L"c:\\temp.avi";
    color_ = palette().color(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);

    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        os::CurrentDialogs().MessageBox(nullptr, "CoInitialize Failed!", std::string("Error"));
        return;
    }
    comReady_ = true;
    filterTimer_ = new QTimer(this);
    filterTimer_->setInterval(300);
    connect(filterTimer_, &QTimer::timeout, this, [this] { FilterTimerTimer(); });
    const BuildTraits traits = Traits();
    if (traits.clockFromStart)
        filterTimer_->start();
    regsPath_ = traits.initialRegsPath;
    captureStarted_ = false;
    SetSupportCompressors();
}

TDirectShow::~TDirectShow() {
    CompWinProc(kWmDestroy, 0, 0);
    if (frameHost_)
        frameHost_->Filter().SetOwner(nullptr);
}

void TDirectShow::ApplyKamviewFormProperties() {
    ShowCaption(QStringLiteral("No Preview"));
    SetColor(QColor(128, 128, 128));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    QPalette p = palette();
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

void TDirectShow::SetStore(store::KeyValueStore* store) {
    store_ = store;
}

store::KeyValueStore& TDirectShow::Store() const {
    return store_ ? *store_ : store::CurrentUserStore();
}

MyTransFilter* TDirectShow::FrameFilter() const {
    return frameHost_ ? &frameHost_->Filter() : nullptr;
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

// ---- state and window procedure ------------------------------------------------

void TDirectShow::Close() {
    CloseInterfaces();
    deviceEnable_ = false;
    ready_ = false;
    inRecord_ = false;
    ShowCaption(noPreviewCaption_);
    captionState_ = 0;
}

void TDirectShow::SetCaptionStrings(const QString& noPreview, const QString& preview,
                                    const QString& locked) {
    noPreviewCaption_ = noPreview;
    previewCaption_ = preview;
    lockedCaption_ = locked;
    switch (captionState_) {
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
    if (&list == &supportDevs_)
        return;
    supportDevs_ = list;
}

// ---- discovery -------------------------------------------------------------------

HRESULT TDirectShow::GetDeviceEnum(const std::string& vid, const std::string& pid) {
    const std::string key = "vid_" + vid + "&pid_" + pid;
    return ForEachMoniker(CLSID_VideoInputDeviceCategory, [&](IMoniker* moniker, int i) {
        if (i == 0)
            sourceFilter_ = nullptr;
        std::string name = DisplayName(moniker);
        if (i < videoDevice_ || (!vid.empty() && name.find(key) == std::string::npos))
            return true;
        ComPtr<IBaseFilter> filter = Bind(moniker);
        if (!filter)
            return true;
        sourceFilter_ = filter;
        if (name.find("vid_") != std::string::npos)
            vid_ = IdAfter(name, "vid_");
        if (name.find("pid_") != std::string::npos)
            pid_ = IdAfter(name, "pid_");
        videoDevice_ = i;
        // The camera settles before its pins are used.
        os::Sleep(200);
        return false;
    });
}

HRESULT TDirectShow::GetDeviceList(const std::string& vid, const std::string& pid,
                                   std::vector<std::string>* list) {
    if (list)
        list->clear();
    const std::string key = "vid_" + vid + "&pid_" + pid;
    return ForEachMoniker(CLSID_VideoInputDeviceCategory, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly) && list &&
            (vid.empty() || DisplayName(moniker).find(key) != std::string::npos))
            list->push_back(friendly);
        return true;
    });
}

void TDirectShow::GetAudioDeviceList(std::vector<std::string>* list) {
    if (!list)
        return;
    ForEachMoniker(CLSID_AudioInputDeviceCategory, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly))
            list->push_back(friendly);
        return true;
    });
}

HRESULT TDirectShow::GetAudioDevice(int index, int kind) {
    ComPtr<IBaseFilter>& target = kind == 0 ? audioCaptureFilter_ : audioRenderer_;
    bool haveEnumerator = false;
    // The target is cleared only once the device enumerator answers.
    const ComPtr<IBaseFilter> before = target;
    target = nullptr;
    HRESULT hr = ForEachMoniker(
        kind == 0 ? CLSID_AudioInputDeviceCategory : CLSID_AudioRendererCategory,
        [&](IMoniker* moniker, int i) {
            if (i < index)
                return true;
            // A device that will not bind gives its place to the next one.
            target = Bind(moniker);
            return !target;
        },
        &haveEnumerator);
    if (!haveEnumerator) {
        target = before;
        return 1;
    }
    if (kind == 0 && !audioCaptureFilter_) {
        captureAudio_ = false;
        audioDevice_ = 0;
    }
    return target ? S_OK : hr;
}

bool TDirectShow::SetSupportCompressors() {
    regsPath_ = store::CompressorsKeyPath(regsPath_);
    store::LoadCompressorTable(Store(), regsPath_, &SupportCompressorTable());
    return true;
}

void TDirectShow::CompressorList(const CLSID& category, std::vector<std::string>* list) {
    if (!list)
        return;
    list->clear();
    const store::CompressorTable& table = SupportCompressorTable();
    ForEachMoniker(category, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly) && !store::IsCompressorHidden(table, friendly))
            list->push_back(friendly);
        return true;
    });
}

void TDirectShow::GetCompressorsList(std::vector<std::string>* list) {
    CompressorList(CLSID_VideoCompressorCategory, list);
    if (!list)
        return;
    // This compressor is never offered, whatever the table says.
    for (auto it = list->begin(); it != list->end(); ++it)
        if (*it == "Cinepak Codec by Radius") {
            list->erase(it);
            break;
        }
}

void TDirectShow::GetAudioCompressorsList(std::vector<std::string>* list) {
    CompressorList(CLSID_AudioCompressorCategory, list);
}

void TDirectShow::GetCompressor(ComPtr<IBaseFilter>* out, int kind) {
    if (!out)
        return;
    *out = nullptr;
    const std::string& name = kind == 0 ? compressorName_ : audioCompressorName_;
    // The selectors of the recording branches are not compressors.
    if (name == "WMV" || name == "WMA" || name == "WAV")
        return;
    ForEachMoniker(kind == 0 ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory,
                   [&](IMoniker* moniker, int) {
                       std::string friendly;
                       if (!FriendlyName(moniker, &friendly) || friendly != name)
                           return true;
                       *out = Bind(moniker);
                       return false;
                   });
}

// ---- building blocks -------------------------------------------------------------

HRESULT TDirectShow::GetInterfaces() {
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
    if (Traits().mixingRendererRule) {
        if (vmrVer_ == 9) {
            // The media layer's video renderer stands in where the mixing
            // renderer 9 is not offered.
            hr = Create(CLSID_VideoMixingRenderer9, &videoRendererFilter_);
            if (hr == REGDB_E_CLASSNOTREG)
                hr = Create(CLSID_VideoRenderer, &videoRendererFilter_);
            openVideoMixingRenderer9_ = hr;
        } else {
            openVideoMixingRenderer9_ = kNoRenderer;
            vmrVer_ = 7;
        }
    } else {
        // A renderer that cannot be made leaves the graph without preview.
        Create(vmrVer_ == 1 ? CLSID_VideoRendererDefault : CLSID_VideoRenderer,
               &videoRendererFilter_);
    }
    hr = Create(CLSID_SmartTee, &smartTeeFilter_);
    if (FAILED(hr))
        return hr;
    hr = graph_.As(&mediaControl_);
    if (FAILED(hr))
        return hr;
    hr = graph_.As(&videoWindow_);
    if (FAILED(hr))
        return hr;
    hr = graph_.As(&mediaEvent_);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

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
    if (!filter)
        return nullptr;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || !pins)
        return nullptr;
    pins->Reset();
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.GetAddressOf(), nullptr) == S_OK && pin) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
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
        control->StartAt(start, startCookie);
        control->StopAt(stop, kFalse, stopCookie);
    }
}

void TDirectShow::EnsureFrameFilter() {
    if (frameHost_)
        return;
    frameHost_ = std::make_shared<FrameFilterHost>();
    frameHost_->Filter().SetClock(&FilterClock());
    CreateTransInPlaceFilter(frameHost_, MyTransFilter::kClsid, frameFilter_.GetAddressOf());
}

// ---- graph builds ------------------------------------------------------------------

void TDirectShow::InitRunCapture(const std::string& vid, const std::string& pid, bool record) {
    CloseInterfaces();
    if (FAILED(GetInterfaces()))
        return;
    deviceEnable_ = true;
    fileMode_ = false;
    if (!Traits().walkSupportDevs) {
        if (!vid.empty())
            vid_ = vid;
        if (!pid.empty())
            pid_ = pid;
        GetDeviceEnum(vid_, pid_);
    } else if (vid_.empty() && pid_.empty() && !supportDevs_.empty()) {
        for (const std::string& entry : supportDevs_) {
            std::string v, p;
            if (!SplitSupportEntry(entry, &v, &p))
                continue;
            if (GetDeviceEnum(v, p) == 0)
                break;
        }
    } else {
        GetDeviceEnum(vid, pid);
    }
    if (record)
        GetAudioDevice(audioDevice_, 0);
    if (sourceFilter_)
        InitRun(record);
    else
        deviceEnable_ = false;
}

void TDirectShow::InitRunFile(const std::wstring& file, bool record) {
    CloseInterfaces();
    if (FAILED(GetInterfaces()))
        return;
    deviceEnable_ = true;
    fileMode_ = true;
    GetAudioDevice(audioDevice_, 1);
    if (audioRenderer_)
        graph_->AddFilter(audioRenderer_.Get(), L"Audio Output");
    ComPtr<IBaseFilter> source;
    graph_->AddSourceFilter(file.c_str(), L"SOURCE", source.GetAddressOf());
    sourceFilter_ = source;
    if (sourceFilter_)
        InitRun(record);
    else
        deviceEnable_ = false;
}

void TDirectShow::InitRun(bool record) {
    if (!deviceEnable_ || !graph_ || !builder_)
        return;
    inRecord_ = record;
    captureStarted_ = false;
    // Every build reports its own outcome; a failed earlier graph says
    // nothing about this one.
    previewRanderResult_ = S_OK;
    // (Floating-point exceptions are masked by default on this platform.)
    if (mediaEvent_)
        mediaEvent_->SetNotifyWindow(this, WM_GRAPHNOTIFY, 0);
    builder_->SetFiltergraph(graph_.Get());
    if (!fileMode_)
        graph_->AddFilter(sourceFilter_.Get(), L"Source Capture");
    if (audioCaptureFilter_)
        graph_->AddFilter(audioCaptureFilter_.Get(), L"Audio Device");
    if (videoRendererFilter_)
        graph_->AddFilter(videoRendererFilter_.Get(), L"VMR");

    if (captureFormat_.bmiHeader.biCompression != kNoFormatMarker && FAILED(ApplyCaptureFormat()))
        return;  // the camera refused the format: nothing is connected

    const GraphPlan plan = PlanGraph(Settings(), Traits());
    if (plan.frameFilter) {
        EnsureFrameFilter();
        if (frameHost_) {
            MyTransFilter& f = frameHost_->Filter();
            f.SetOwner(this);
            f.SetTimeStampEnabled(plan.timeStamp);
            f.SetDateStampEnabled(plan.dateStamp);
            f.SetStillByFilter(stillByTransFtr_);
            f.SetStreamDebug(showStreamDebug_);
        }
        if (frameFilter_)
            graph_->AddFilter(frameFilter_.Get(), L"My TransFilter");
        if (frameHost_) {
            int w = captureFormat_.bmiHeader.biWidth, h = captureFormat_.bmiHeader.biHeight;
            if (w == 0 || h == 0)
                w = 640, h = 480;
            frameHost_->Filter().SetFrameSize(w, h);
        }
        if (smartTeeFilter_)
            graph_->AddFilter(smartTeeFilter_.Get(), L"Smart Tee");
        Carry(plan);
        if (plan.holdStreams) {
            // The recording streams wait for StartCapture.
            const REFERENCE_TIME never = MAXLONGLONG;
            ControlStream(&never, nullptr, 0, 0);
        }
    }

    if (fileMode_) {
        audioRanderResult_ = builder_->RenderStream(nullptr, nullptr, sourceFilter_.Get(), nullptr,
                                                    audioRenderer_.Get());
        previewRanderResult_ =
            builder_->RenderStream(nullptr, nullptr, sourceFilter_.Get(), nullptr, nullptr);
        graph_.As(&mediaSeeking_);
        if (mediaSeeking_)
            mediaSeeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    }

    if (overlayDisable_) {
        ComPtr<IBaseFilter> renderer;
        if (SUCCEEDED(graph_->FindFilterByName(L"Video Renderer", renderer.GetAddressOf())) &&
            renderer) {
            ComPtr<IDirectDrawVideo> ddraw;
            if (SUCCEEDED(renderer.As(&ddraw)))
                ddraw->SetSwitches(0);
        }
    }

    if (graphRot_ && Traits().registerInRot)
        RegisterGraphInRot();

    if (previewRanderResult_ == S_OK || previewRanderResult_ == VFW_S_NOPREVIEWPIN) {
        ShowCaption(previewCaption_);
        captionState_ = 1;
        ready_ = true;
    } else {
        ShowCaption(QStringLiteral("Graph render fail"));
        captionState_ = 2;
        ready_ = fileMode_;
    }

    if (videoWindow_) {
        videoWindow_->SetWindowPosition(0, 0, width(), height());
        videoWindow_->put_Owner(this);
        videoWindow_->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
        videoWindow_->put_MessageDrain(this);
    }
}

GraphSettings TDirectShow::Settings() const {
    GraphSettings s;
    s.record = inRecord_;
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
    return s;
}

BuildTraits TDirectShow::Traits() const {
    return build_ == Build::Devprobe ? BuildTraits::Devprobe() : BuildTraits::Kamview();
}

void TDirectShow::Carry(const GraphPlan& plan) {
    GraphBuilder::Hooks hooks;
    hooks.compressor = [this](bool video) {
        ComPtr<IBaseFilter> compressor;
        GetCompressor(&compressor, video ? 0 : 1);
        return compressor;
    };
    hooks.audioBuffers = [this](int count) { SetAudioBuffer(count); };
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
}

void TDirectShow::Carry(std::vector<GraphStep> steps) {
    GraphPlan plan;
    plan.steps = std::move(steps);
    Carry(plan);
}

void TDirectShow::RenderPreview() {
    Carry(PreviewSteps());
}

void TDirectShow::RenderAVI(bool audio) {
    Carry(AviSteps(audio));
}

std::string TDirectShow::WmProfilePath(bool video, bool audio) const {
    return capture::WmProfilePath(Settings(), Traits(), video, audio);
}

void TDirectShow::RenderWM(bool video, bool audio, bool preview) {
    Carry(WmSteps(video, audio, preview, WmProfilePath(video, audio)));
}

void TDirectShow::RenderWAV(bool preview) {
    Carry(WavPlan(preview));
}

void TDirectShow::RenderAudioAVI(bool preview) {
    Carry(AudioAviSteps(preview));
}

// ---- recording and running ---------------------------------------------------------

HRESULT TDirectShow::StartRecord(const std::wstring* file) {
    // devprobe's build leaves everything, the file name too, as it was.
    if (Traits().recordOnlyFromPreview && (!deviceEnable_ || inRecord_))
        return S_FALSE;
    if (file) {
        // The name is refused rather than cut: a cut name would record into
        // a file nobody asked for.
        if (file->size() > kOutputFileNameMax)
            return kFileNameTooLong;
        outputFileName_ = *file;
    }
    if (fileMode_)
        InitRunFile(outputFileName_, true);
    else
        InitRunCapture(vid_, pid_, true);
    return S_OK;
}

void TDirectShow::StopRecord() {
    if (!deviceEnable_ || !inRecord_)
        return;
    if (fileMode_)
        InitRunFile(outputFileName_, false);
    else
        InitRunCapture(vid_, pid_, false);
}

void TDirectShow::StartCapture() {
    if (inRecord_) {
        const REFERENCE_TIME never = MAXLONGLONG;
        ControlStream(nullptr, &never, 0, 0);
    }
    captureStarted_ = true;
}

void TDirectShow::Run() {
    if (!deviceEnable_ || !mediaControl_)
        return;
    if (videoWindow_)
        videoWindow_->put_Visible(OATRUE);
    runGraphResult_ = mediaControl_->Run();
    if (FAILED(runGraphResult_)) {
        Close();
        ShowCaption(lockedCaption_);
        captionState_ = 2;
        ready_ = false;
    }
}

void TDirectShow::Stop() {
    if (!deviceEnable_ || !mediaControl_)
        return;
    mediaControl_->Pause();
    if (videoWindow_)
        videoWindow_->put_Visible(OAFALSE);
}

void TDirectShow::TearDownGraph() {
    // Stopping first lets every writer finish its file.
    if (mediaControl_)
        mediaControl_->Stop();
    videoStreamControl_ = nullptr;
    audioStreamControl_ = nullptr;
    if (rotRegister_ != 0)
        RevokeGraphFromRot();
    if (graph_) {
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(graph_->FindFilterByName(L"My TransFilter", filter.GetAddressOf())) && filter)
            graph_->RemoveFilter(filter.Get());
    }
    if (mediaEvent_)
        mediaEvent_->SetNotifyWindow(nullptr, 0, 0);
    if (videoWindow_) {
        videoWindow_->put_Visible(OAFALSE);
        videoWindow_->put_Owner(nullptr);
    }
    if (sourceFilter_ && graph_)
        NukeDownstream(sourceFilter_.Get(), graph_.Get());
}

void TDirectShow::NukeDownstream(IBaseFilter* filter, IGraphBuilder* graph) {
    if (!filter || !graph)
        return;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || !pins)
        return;
    pins->Reset();
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.GetAddressOf(), nullptr) == S_OK && pin) {
        ComPtr<IPin> to;
        if (FAILED(pin->ConnectedTo(to.GetAddressOf())) || !to)
            continue;
        PIN_DIRECTION direction;
        if (FAILED(to->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        PIN_INFO info;
        if (FAILED(to->QueryPinInfo(&info)) || !info.pFilter)
            continue;
        NukeDownstream(info.pFilter.Get(), graph);
        graph->Disconnect(to.Get());
        graph->Disconnect(pin.Get());
        graph->RemoveFilter(info.pFilter.Get());
    }
}

void TDirectShow::CloseInterfaces() {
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
}

void TDirectShow::RegisterGraphInRot() {
    rotRegister_ = 0;
    if (!graph_)
        return;  // E_POINTER
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.GetAddressOf())) || !table)
        return;  // E_FAIL
    // The table takes the item name itself; the "!" is the moniker's
    // delimiter, not part of the name a viewer looks the graph up by.
    wchar_t name[64];
    std::swprintf(name, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(graph_.Get())),
                  static_cast<unsigned>(QCoreApplication::applicationPid()));
    DWORD cookie = 0;
    if (SUCCEEDED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, graph_.Get(), name, &cookie)))
        rotRegister_ = cookie;
}

void TDirectShow::RevokeGraphFromRot() {
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table.GetAddressOf())) && table)
        table->Revoke(rotRegister_);
    rotRegister_ = 0;
}

// ---- capture format ------------------------------------------------------------------

void TDirectShow::CapturePinGet(VIDEOINFOHEADER* out) const {
    if (out)
        std::memcpy(out, &captureFormat_, sizeof captureFormat_);
}

void TDirectShow::CapturePinSet(const VIDEOINFOHEADER& format) {
    std::memcpy(&captureFormat_, &format, sizeof captureFormat_);
}

void TDirectShow::CapturePinSet(const BYTE* data, std::size_t size) {
    if (!data)
        return;
    std::memcpy(&captureFormat_, data, std::min(size, sizeof captureFormat_));
}

int TDirectShow::FillVH(VIDEOINFOHEADER* record, int width, int height, DWORD duration,
                        DWORD compression) {
    if (!record)
        return 0;
    const DWORD bytes = compression != 0 ? 2 : 3;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    const DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height);
    // Whole frames per second first, in 32-bit arithmetic; no duration, no rate.
    record->dwBitRate = duration ? (10000000u / duration) * w * h * bytes * 8u : 0;
    record->dwBitErrorRate = 0;
    record->AvgTimePerFrame = static_cast<REFERENCE_TIME>(duration);
    record->bmiHeader.biSize = 40;
    record->bmiHeader.biWidth = width;
    record->bmiHeader.biHeight = height;
    record->bmiHeader.biPlanes = 1;
    record->bmiHeader.biBitCount = static_cast<WORD>(8 * bytes);
    record->bmiHeader.biCompression = compression != 0 ? FOURCC_YUY2 : BI_RGB;
    record->bmiHeader.biSizeImage = w * h * bytes;
    return 0;
}

HRESULT TDirectShow::ApplyCaptureFormat() {
    if (!builder_ || !sourceFilter_)
        return S_OK;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter_.Get(),
                                       IAMStreamConfig::kIid, config.GetVoidAddressOf())) ||
        !config)
        return S_OK;
    AM_MEDIA_TYPE mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    if (config->GetStreamCaps(0, &mt, &caps) != S_OK || mt.formattype != FORMAT_VideoInfo ||
        mt.format.size() < sizeof(VIDEOINFOHEADER))
        return S_OK;
    const BITMAPINFOHEADER& want = captureFormat_.bmiHeader;
    VIDEOINFOHEADER header;
    FillVH(&header, want.biWidth, want.biHeight,
           static_cast<DWORD>(captureFormat_.AvgTimePerFrame & 0xFFFFFFFF), want.biCompression);
    std::memcpy(mt.format.data(), &header, sizeof header);
    mt.subtype = want.biCompression == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2;
    mt.bFixedSizeSamples = kTrue;
    mt.bTemporalCompression = kFalse;
    mt.lSampleSize = want.biSizeImage;
    return config->SetFormat(&mt);
}

void TDirectShow::VCapCapturePinSet() {
    if (!deviceEnable_ || pinSet_)
        return;
    TearDownGraph();
    if (FAILED(ApplyCaptureFormat()))
        return;
    ComPtr<IAMStreamConfig> config;
    if (builder_ && sourceFilter_)
        builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter_.Get(),
                                IAMStreamConfig::kIid, config.GetVoidAddressOf());
    // The camera's formats to choose from, when it offers format pages.
    ShowCaptureFormatDialog(config.Get(), os::CurrentDialogs(), &pinSet_, &captureFormat_);
    InitRunCapture(vid_, pid_, false);
    if (ready_)
        Run();
}

// ---- preview operations ----------------------------------------------------------------

void TDirectShow::ReSizeDS() {
    if (ready_ && videoWindow_)
        videoWindow_->SetWindowPosition(0, 0, width(), height());
}

HRESULT TDirectShow::SetZoom(int percent, int x, int y) {
    if (!captureVideo_ || !frameHost_)
        return S_FALSE;
    frameHost_->Filter().SetZoom(percent, x, y);
    return S_OK;
}

void TDirectShow::UpdateMixString(const std::string& text) {
    if (frameHost_)
        frameHost_->Filter().SetMixText(text);
}

bool TDirectShow::StillImg() {
    if (!ready_ || !frameHost_)
        return false;
    MyTransFilter& f = frameHost_->Filter();
    f.RequestStill();
    for (int poll = 0; poll < 500; ++poll) {
        if (f.IsStillDone())
            return true;
        os::Sleep(10);
    }
    return false;
}

bool TDirectShow::GetImg(QImage* bitmap) {
    if (!bitmap)
        return false;
    if (!frameHost_) {
        *bitmap = QImage();
        return true;
    }
    const MyTransFilter& f = frameHost_->Filter();
    const int w = f.FrameWidth(), h = f.FrameHeight();
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxImagePixels) {
        *bitmap = QImage();
        return true;
    }
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::black);
    std::vector<BYTE> still(static_cast<std::size_t>(w) * h * 3);
    if (f.CopyStill(still.data(), w, h, snapFlip_)) {
        for (int y = 0; y < h; ++y) {
            const BYTE* src = still.data() + static_cast<std::size_t>(y) * w * 3;
            uchar* dst = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    *bitmap = std::move(image);
    return true;
}

bool TDirectShow::FullScreen_get() const {
    if (!deviceEnable_ || !videoWindow_)
        return false;
    OABool on = OAFALSE;
    videoWindow_->get_FullScreenMode(&on);
    return on == OATRUE;
}

void TDirectShow::FullScreen_set(bool on) {
    if (deviceEnable_ && videoWindow_)
        videoWindow_->put_FullScreenMode(on ? OATRUE : OAFALSE);
}

bool TDirectShow::SetAudioBuffer(int count) {
    ComPtr<IPin> pin = GetPin(audioCaptureFilter_.Get(), PINDIR_OUTPUT);
    ComPtr<IAMBufferNegotiation> negotiation;
    if (!pin || FAILED(pin.As(&negotiation)))
        return true;
    ALLOCATOR_PROPERTIES props;
    negotiation->GetAllocatorProperties(&props);
    props.cBuffers = count;
    return FAILED(negotiation->SuggestAllocatorProperties(&props));
}

void TDirectShow::WSI(const std::string&) {}

// ---- events, motion, clock and position ----------------------------------------------------

HRESULT TDirectShow::DrainGraphEvents(const std::function<void(LONG, LONG_PTR)>& look) {
    if (!mediaEvent_)
        return E_POINTER;
    HRESULT hr = S_OK;
    LONG code;
    LONG_PTR p1, p2;
    // A handler seen before may have closed the graph.
    while (mediaEvent_ && mediaEvent_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (look)
            look(code, p1);
        hr = mediaEvent_->FreeEventParams(code, p1, p2);
    }
    return hr;
}

void TDirectShow::OnGraphNotify() {
    // One pass over the queue looks at every event and frees it; an event
    // queued after the pass brings its own notification.
    bool aborted = false;
    HRESULT abortCode = S_OK;
    DrainGraphEvents([&](LONG code, LONG_PTR p1) {
        if (code == EC_ERRORABORT) {
            aborted = true;
            abortCode = static_cast<HRESULT>(p1);
        }
    });
    if (!aborted)
        return;
    // A handler may close the graph; both checks use the remembered code.
    if (abortCode == kAbortDiskFull && onRecordDiskFull_)
        onRecordDiskFull_(this, nullptr);
    if (abortCode == kAbortFileLimit && onRecordFileLimit_)
        onRecordFileLimit_(this, nullptr);
}

HRESULT TDirectShow::HandleGraphEvent() {
    return DrainGraphEvents(nullptr);
}

void TDirectShow::Motion() {
    if (onMotion_)
        onMotion_(this, nullptr);
}

bool TDirectShow::MotionEnabled_get() const {
    return frameHost_ ? frameHost_->Filter().IsMotionEnabled() : false;
}

void TDirectShow::MotionEnabled_set(bool on) {
    if (frameHost_)
        frameHost_->Filter().SetMotionEnabled(on);
}

void TDirectShow::FilterTimerTimer() {
    if (!frameHost_ || !captureStarted_)
        return;
    MyTransFilter& f = frameHost_->Filter();
    if (!f.HasStreamStarted())
        return;
    const std::uint32_t e = os::GetTickCount() - f.ConnectTick() + 500u;
    const std::uint32_t s = e / 1000u, m = s / 60u, h = m / 60u;
    f.SetElapsedTime(static_cast<int>(h % 24u), static_cast<int>(m % 60u),
                     static_cast<int>(s % 60u));
}

void TDirectShow::GetMediaPos(LONGLONG* position) {
    if (!position)
        return;
    *position = 0;
    if (mediaSeeking_)
        mediaSeeking_->GetCurrentPosition(position);
}

bool TDirectShow::SetMediaPos(LONGLONG position) {
    if (!mediaSeeking_)
        return false;
    LONGLONG current = position;
    return mediaSeeking_->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                       AM_SEEKING_NoPositioning) == S_OK;
}

LONGLONG TDirectShow::GetMediaLength() {
    if (!mediaSeeking_)
        return 0;
    LONGLONG stop = 0;
    if (FAILED(mediaSeeking_->GetStopPosition(&stop)))
        return 0;
    return stop;
}

}  // namespace velmo::capture
