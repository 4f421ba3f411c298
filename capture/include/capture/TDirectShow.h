// TDirectShow: the capture component. A panel widget that owns one filter
// graph at a time, finds the camera among the video input devices, builds the
// graph for preview or recording (AVI, Windows Media, WAV, audio-only AVI, or
// a played file), tears it down for every change of mode, and shows the
// preview in a video window that is its child. Its status is its caption
// ("No Preview", "Preview", "Graph render fail", "Locked by another
// application"), the flags DeviceEnable and Ready, and the HRESULTs kept in
// its result properties. Graph events arrive as WM_GRAPHNOTIFY on the thread
// that made the component and become OnRecordDiskFull and OnRecordFileLimit.
//
// States (ComponentState; every change goes through Transition):
//   NoGraph  no source bound and no graph objects: after construction,
//            Close, CloseInterfaces, a failed object creation, a source that
//            could not be bound, or a Run that could not start the graph (the
//            locked caption). GetInterfaces alone makes the objects without
//            leaving NoGraph; the next build or Close releases them.
//   Built    graph objects exist and a camera or file is bound (DeviceEnable);
//            InitRun builds the graph in this state and leaves it not running.
//   Running  after a successful Run.
//   Paused   after Stop.
// Alongside the state the component keeps what the last build was made from
// (FileMode), what for (InRecord), how it ended (Ready and the caption) and
// whether StartCapture released the streams (CaptureStarted); those change
// only in Transition too.
//
// Calls and the states they need (anything else answers kWrongState, changes
// nothing and leaves a debug trace on the "velmo.capture.component"
// category naming the call and the state):
//   any state   Close, InitRunCapture, InitRunFile, StartRecord (Kamview's
//               build), CloseInterfaces, TearDownGraph, and every property,
//               discovery call and capture-format record
//   NoGraph     GetInterfaces
//   Built       InitRun and the Render* steps
//   Built, Paused                    Run
//   Running                          Stop
//   Built, Running, Paused           StartCapture, VCapCapturePinSet,
//                                    StopRecord (a graph built for recording)
//   Ready (a graph that built well)  StillImg (false otherwise)
// ReSizeDS, FullScreen, SetZoom, UpdateMixString, GetImg, the media
// position calls, HandleGraphEvent and FilterTimerTimer take any state and
// act on what the graph holds (nothing without one, as written beside them).
// Every InitRunCapture and InitRunFile starts from NoGraph through a
// complete teardown.
//
// Threads: every call belongs to the thread that created the component (the
// GUI thread). The frame filter runs on the streaming thread and reaches the
// component only through Motion (OnMotion runs on that thread).
//
// Nothing throws.
#pragma once

#include <capture/ComInit.h>
#include <capture/GraphPlan.h>
#include <dshow/DShow.h>
#include <framefilter/IFilterOwner.h>
#include <store/CompressorBlockList.h>
#include <store/KeyValueStore.h>
#include <velmo/WinTypes.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace velmo {
class MyTransFilter;
}

namespace velmo::capture {

class FrameFilterHost;
class TDirectShow;

// The component's event type: sender and an untyped data pointer (always null).
using TDirectShowNotify = std::function<void(TDirectShow* sender, void* data)>;

// The process-wide compressor table (100 entries, names of at most 511
// characters) that SetSupportCompressors loads and the two compressor lists
// consult. Shared by every component of the process.
store::CompressorTable& SupportCompressorTable();

// OutputFileName holds at most this many wide characters.
constexpr std::size_t kOutputFileNameMax = 260;
// StartRecord's refusal of a longer name (the name is not cut).
constexpr HRESULT kFileNameTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

// A call made in a state that does not allow it (see the list above).
constexpr HRESULT kWrongState = HRESULT_FROM_WIN32(5023);  // ERROR_INVALID_STATE
// A device category without an enumerator: the system device enumerator
// could not be made, or the category has no devices at all.
constexpr HRESULT kNoEnumerator = HRESULT_FROM_WIN32(1168);  // ERROR_NOT_FOUND

enum class ComponentState : std::uint8_t { NoGraph, Built, Running, Paused };
// "NoGraph", "Built", "Running", "Paused".
const char* ComponentStateName(ComponentState state);

// Window messages the component's window procedure handles itself.
constexpr velmo::UINT kWmDestroy = 0x0002;

class TDirectShow : public QWidget, public IFilterOwner, public dshow::INotifyWindow {
  public:
    // Which build of the component this is: Kamview's, or devprobe's older
    // build (no SupportDevs walk, no frame filter in a graph without video,
    // its own renderer rule, the clock timer running from the start).
    enum class Build { Kamview, Devprobe };

    // Constructs the panel, initialises COM for this thread (CoInitializeEx)
    // and, when that succeeds, the timer and the compressor table. A failed
    // initialisation shows "CoInitialize Failed!" once and leaves the
    // component inert (no graph can be built).
    explicit TDirectShow(QWidget* owner = nullptr, Build build = Build::Kamview);
    ~TDirectShow() override;
    TDirectShow(const TDirectShow&) = delete;
    TDirectShow& operator=(const TDirectShow&) = delete;

    // The form values of Kamview's main window: caption "No Preview", grey,
    // white 13-pixel Arial, 640 x 480, VMR_VER 9, CaptureVideo,
    // StillByTransFtr, OverlayDisable, GraphRot, RegsPath
    // "Software\VelmoWebcam", the seven supported cameras and nothing else.
    void ApplyKamviewFormProperties();
    // devprobe's form values: caption "No Preview", 160 x 120, VMR_VER 7,
    // RegsPath "Software\KVX_CM_SW\Compressors".
    void ApplyDevprobeFormProperties();

    Build BuildKind() const { return build_; }
    [[nodiscard]] bool ComInitialized() const { return comReady_; }

    // ---- published properties -------------------------------------------
    // The graph was built for recording (false without a graph).
    [[nodiscard]] bool InRecord() const;
    // The last build ended well (for a file: also when its picture could not
    // be shown); false without a graph.
    [[nodiscard]] bool Ready() const;
    int VideoDevice() const { return videoDevice_; }
    void SetVideoDevice(int index) { videoDevice_ = index; }
    int AudioDevice() const { return audioDevice_; }
    void SetAudioDevice(int index) { audioDevice_ = index; }
    const std::string& CompressorName() const { return compressorName_; }
    void SetCompressorName(const std::string& name) { compressorName_ = name; }
    const std::string& AudioCompressorName() const { return audioCompressorName_; }
    void SetAudioCompressorName(const std::string& name) { audioCompressorName_ = name; }
    int VMR_VER_get() const { return vmrVer_; }
    void VMR_VER_set(int value) { vmrVer_ = value; }
    int VMR_VER() const { return vmrVer_; }
    [[nodiscard]] bool PinSet() const { return pinSet_; }
    // IFilterOwner: the frame filter reads this while streaming.
    [[nodiscard]] bool SnapFlip() const override { return snapFlip_; }
    void SetSnapFlip(bool on) { snapFlip_ = on; }
    [[nodiscard]] bool CaptureAudio() const { return captureAudio_; }
    void SetCaptureAudio(bool on) { captureAudio_ = on; }
    [[nodiscard]] bool CaptureVideo() const { return captureVideo_; }
    void SetCaptureVideo(bool on) { captureVideo_ = on; }
    [[nodiscard]] bool AddTimeStr() const { return addTimeStr_; }
    void SetAddTimeStr(bool on) { addTimeStr_ = on; }
    [[nodiscard]] bool ShowDate() const { return showDate_; }
    void SetShowDate(bool on) { showDate_ = on; }
    [[nodiscard]] bool ShowDateOnPreview() const { return showDateOnPreview_; }
    void SetShowDateOnPreview(bool on) { showDateOnPreview_ = on; }
    // The frame filter's motion switch; false and ignored without a filter.
    [[nodiscard]] bool MotionEnabled_get() const;
    void MotionEnabled_set(bool on);
    [[nodiscard]] bool MotionEnabled() const { return MotionEnabled_get(); }
    void SetMotionEnabled(bool on) { MotionEnabled_set(on); }
    void SetOnMotion(TDirectShowNotify handler) { onMotion_ = std::move(handler); }
    void SetOnRecordFileLimit(TDirectShowNotify handler) {
        onRecordFileLimit_ = std::move(handler);
    }
    void SetOnRecordDiskFull(TDirectShowNotify handler) { onRecordDiskFull_ = std::move(handler); }
    // The video window's full-screen mode; false while DeviceEnable is false.
    [[nodiscard]] bool FullScreen_get() const;
    void FullScreen_set(bool on);
    [[nodiscard]] bool FullScreen() const { return FullScreen_get(); }
    void SetFullScreen(bool on) { FullScreen_set(on); }
    [[nodiscard]] bool StillByTransFtr() const { return stillByTransFtr_; }
    void SetStillByTransFtr(bool on) { stillByTransFtr_ = on; }
    [[nodiscard]] HRESULT OpenFilterGraphResult() const { return openFilterGraphResult_; }
    [[nodiscard]] HRESULT OpenCaptureGraphBuilder2() const { return openCaptureGraphBuilder2_; }
    [[nodiscard]] HRESULT OpenVideoMixingRenderer9() const { return openVideoMixingRenderer9_; }
    [[nodiscard]] HRESULT PinConnectResult() const { return pinConnectResult_; }
    [[nodiscard]] HRESULT AudioRanderResult() const { return audioRanderResult_; }
    [[nodiscard]] HRESULT CaptureRanderResult() const { return captureRanderResult_; }
    [[nodiscard]] HRESULT PreviewRanderResult() const { return previewRanderResult_; }
    [[nodiscard]] HRESULT RunGraphResult() const { return runGraphResult_; }
    // Graph objects exist and a camera or file is bound: any state but NoGraph.
    [[nodiscard]] bool DeviceEnable() const { return phase_.state != ComponentState::NoGraph; }
    [[nodiscard]] bool ComponentEnable() const { return DeviceEnable(); }
    const std::string& VID() const { return vid_; }
    void SetVID(const std::string& id) { vid_ = id; }
    const std::string& PID() const { return pid_; }
    void SetPID(const std::string& id) { pid_ = id; }
    const std::string& RegsPath() const { return regsPath_; }
    void SetRegsPath(const std::string& path) { regsPath_ = path; }
    [[nodiscard]] bool OverlayDisable() const { return overlayDisable_; }
    void SetOverlayDisable(bool on) { overlayDisable_ = on; }
    [[nodiscard]] bool ShowStreamDebug() const { return showStreamDebug_; }
    void SetShowStreamDebug(bool on) { showStreamDebug_ = on; }
    // The SupportDevs list ("3f1c,c5a1" per entry, in order of preference).
    std::vector<std::string>& FReadSupportDev() { return supportDevs_; }
    void FWriteSupportDev(const std::vector<std::string>& list);
    [[nodiscard]] bool HighQualityVideo() const { return highQualityVideo_; }
    void SetHighQualityVideo(bool on) { highQualityVideo_ = on; }
    [[nodiscard]] bool HighQualityAudio() const { return highQualityAudio_; }
    void SetHighQualityAudio(bool on) { highQualityAudio_ = on; }
    [[nodiscard]] bool GraphRot() const { return graphRot_; }
    void SetGraphRot(bool on) { graphRot_ = on; }

    // ---- unpublished state that callers read -----------------------------
    const VIDEOINFOHEADER& CaptureFormat() const { return captureFormat_; }
    VIDEOINFOHEADER& CaptureFormat() { return captureFormat_; }
    const std::wstring& OutputFileName() const { return outputFileName_; }
    [[nodiscard]] bool FileMode() const { return phase_.source == GraphSource::File; }
    [[nodiscard]] bool CaptureStarted() const { return phase_.streamsReleased; }
    // 0 no preview, 1 preview, 2 a failed build or a graph that would not start.
    int CaptionState() const;
    ComponentState State() const { return phase_.state; }
    // The folder the Windows Media profiles (prxs/) are found in: the
    // program's folder unless replaced, never the current folder, which the
    // save dialogs move.
    const std::string& DataFolder() const { return dataFolder_; }
    void SetDataFolder(const std::string& folder) { dataFolder_ = folder; }
    [[nodiscard]] DWORD RotRegister() const { return rotRegister_; }
    // The panel's status text.
    QString Caption() const { return caption_; }
    // The caption colour and the panel colour.
    void SetColor(const QColor& color);
    // The current graph (null when none) and the frame filter (null before
    // the first build), for inspection.
    dshow::IGraphBuilder* Graph() const { return graph_.Get(); }
    MyTransFilter* FrameFilter() const;
    // The frames that have passed the frame filter since it was made (0
    // before the first build), for watching a stream advance.
    std::uint64_t FramesFiltered() const;
    QTimer* FilterTimer() const { return filterTimer_; }
    // The store the compressor table is read from (the current user's
    // registry unless replaced); the caller keeps a replacement alive.
    void SetStore(store::KeyValueStore* store);

    // ---- operations -----------------------------------------------------

    // Closes every graph interface and enters NoGraph: DeviceEnable, Ready
    // and InRecord read false, the no-preview caption shows (CaptionState 0).
    void Close();
    // Replaces the three caption texts and shows the current state's one.
    void SetCaptionStrings(const QString& noPreview, const QString& preview, const QString& locked);
    // The window procedure: WM_GRAPHNOTIFY (graph events), WM_DESTROY (closes
    // the graph interfaces); everything else is not handled (returns 0).
    velmo::LONG_PTR CompWinProc(velmo::UINT message, velmo::WPARAM wParam, velmo::LPARAM lParam);

    // Binds the camera into SourceFilter. 0 when a camera was bound, the
    // enumerator's end code (S_FALSE) when none, kNoEnumerator when the
    // enumerator could not be created.
    [[nodiscard]] HRESULT GetDeviceEnum(const std::string& vid, const std::string& pid);
    // Clears list and appends the matching cameras' friendly names.
    // kNoEnumerator when the enumerator cannot be created, else the
    // enumerator's end code (S_FALSE, also when no camera is attached).
    [[nodiscard]] HRESULT GetDeviceList(const std::string& vid, const std::string& pid,
                                        std::vector<std::string>* list);
    // Appends every audio input device's friendly name (the list is not cleared).
    void GetAudioDeviceList(std::vector<std::string>* list);
    // Binds audio input (kind 0) or output (kind 1) device number index. 0
    // after a bind, kNoEnumerator when the enumerator cannot be created, else
    // the enumerator's end code.
    [[nodiscard]] HRESULT GetAudioDevice(int index, int kind);
    // Binds the compressor named by CompressorName (kind 0) or
    // AudioCompressorName (kind 1); *out stays null when none matches.
    void GetCompressor(dshow::ComPtr<dshow::IBaseFilter>* out, int kind);
    // Extends RegsPath by "\Compressors" (or sets the default path) and loads
    // the process-wide table from it. Always true.
    bool SetSupportCompressors();
    // The video / audio compressors the table does not hide.
    void GetCompressorsList(std::vector<std::string>* list);
    void GetAudioCompressorsList(std::vector<std::string>* list);

    // Builds a camera graph (record: the recording graph) and returns
    // InitRun's result; the result of making the graph objects when they
    // cannot be made, the search's code (VFW_E_NO_CAPTURE_HARDWARE when it
    // found none) when no camera is bound (NoGraph then).
    [[nodiscard]] HRESULT InitRunCapture(const std::string& vid, const std::string& pid, bool record);
    // Builds a graph playing a media file; AddSourceFilter's failure when the
    // file cannot be opened (NoGraph then).
    [[nodiscard]] HRESULT InitRunFile(const std::wstring& file, bool record);
    // The common part of every build (state Built). S_OK when the build
    // ended well (Ready, the preview caption); the first failure otherwise:
    // a filter that could not join the graph or a connection the build
    // needs ("Graph render fail"), or the camera's refusal of the capture
    // format (nothing connected; caption and Ready keep their values).
    [[nodiscard]] HRESULT InitRun(bool record);
    // Rebuilds for recording into file (null keeps OutputFileName) and
    // returns the build's result; S_FALSE when the devprobe build refused
    // it, kFileNameTooLong for a name of more than 260 characters (nothing
    // changes then).
    [[nodiscard]] HRESULT StartRecord(const std::wstring* file);
    [[nodiscard]] HRESULT StartRecord(const std::wstring& file) { return StartRecord(&file); }
    // Rebuilds for preview after a recording (the graph is not run).
    [[nodiscard]] HRESULT StopRecord();
    // Releases the held recording streams.
    [[nodiscard]] HRESULT StartCapture();
    // Shows the video and starts the graph (Running); when it will not
    // start, the graph is closed and the locked caption shows (NoGraph).
    // Returns RunGraphResult.
    [[nodiscard]] HRESULT Run();
    // Pauses the graph and hides the video (Paused).
    [[nodiscard]] HRESULT Stop();

    // Graph building steps. GetInterfaces makes the graph objects (NoGraph
    // only; on a failure nothing made is kept); the Render* steps carry one
    // branch's plan out on a built graph and return its outcome.
    [[nodiscard]] HRESULT GetInterfaces();
    void CloseInterfaces();
    void TearDownGraph();
    void NukeDownstream(dshow::IBaseFilter* filter, dshow::IGraphBuilder* graph);
    [[nodiscard]] HRESULT RenderPreview();
    [[nodiscard]] HRESULT RenderAVI(bool audio);
    [[nodiscard]] HRESULT RenderAudioAVI(bool preview);
    [[nodiscard]] HRESULT RenderWAV(bool preview);
    [[nodiscard]] HRESULT RenderWM(bool video, bool audio, bool preview);
    [[nodiscard]] HRESULT FiltersConnect(dshow::IBaseFilter* upstream, dshow::IBaseFilter* downstream,
                           const GUID* category, const GUID* type);
    [[nodiscard]] HRESULT AddFilterByClsid(dshow::IGraphBuilder* graph, const wchar_t* name,
                             dshow::ComPtr<dshow::IBaseFilter>* out, const CLSID& clsid);
    dshow::ComPtr<dshow::IPin> GetPin(dshow::IBaseFilter* filter, dshow::PIN_DIRECTION direction);
    [[nodiscard]] HRESULT GetStreamControl(dshow::IBaseFilter* filter, const GUID* category,
                                           const GUID* type,
                                           dshow::ComPtr<dshow::IAMStreamControl>* out);
    void ControlStream(const REFERENCE_TIME* start, const REFERENCE_TIME* stop, WORD startCookie,
                       WORD stopCookie);
    // The Windows Media profile file the current settings choose, below
    // DataFolder ("" for none).
    std::string WmProfilePath(bool video, bool audio) const;

    // Capture format.
    void CapturePinGet(VIDEOINFOHEADER* out) const;
    void CapturePinSet(const VIDEOINFOHEADER& format);
    // Takes at most 88 bytes of a stored record; a shorter one is used as far
    // as it goes and the rest keeps the current values.
    void CapturePinSet(const BYTE* data, std::size_t size);
    // Fills a record for width x height at a frame duration; a duration of 0
    // gives a bit rate of 0. Returns 0.
    static int FillVH(VIDEOINFOHEADER* record, int width, int height, DWORD duration,
                      DWORD compression);
    // Applies the capture format to the camera's capture pin. S_OK also when
    // there is nothing to apply; the SetFormat failure when it was refused.
    [[nodiscard]] HRESULT ApplyCaptureFormat();
    // Re-applies the capture format, shows the camera's format pages when it
    // has any, rebuilds the preview and runs it. kWrongState also while its
    // dialog is open (PinSet).
    [[nodiscard]] HRESULT VCapCapturePinSet();
    void ReSizeDS();
    // Digital zoom to percent with the window's top-left corner at source
    // pixel (x, y), planned by the frame filter for the frames it gets.
    // S_OK when the filter took it; S_FALSE (nothing changes) while the
    // component does not capture video or has no filter yet.
    [[nodiscard]] HRESULT SetZoom(int percent, int x, int y);
    void UpdateMixString(const std::string& text);
    // Takes a still: false when not Ready or when no frame served the
    // request within 500 polls of 10 ms.
    [[nodiscard]] bool StillImg();
    // The last still as a 24-bit image of the filter's frame size (rows
    // upright for YUY2 stills unless SnapFlip); a black image of that size
    // when no still was taken yet, an empty one without a filter. True.
    [[nodiscard]] bool GetImg(QImage* bitmap);
    // Suggests count audio buffers to the audio device. True when the
    // suggestion failed (as the component has always reported it).
    [[nodiscard]] bool SetAudioBuffer(int count);
    // Accepts a string and has no effect.
    void WSI(const std::string& text);

    // Graph events and the clock.
    // E_POINTER without an event interface; else the last FreeEventParams result.
    [[nodiscard]] HRESULT HandleGraphEvent();
    void Motion() override;
    int FontCharset() const override { return 1; }
    void FilterTimerTimer();
    void GetMediaPos(LONGLONG* position);
    [[nodiscard]] bool SetMediaPos(LONGLONG position);
    [[nodiscard]] LONGLONG GetMediaLength();

    // INotifyWindow: graph messages go to CompWinProc.
    void HandleGraphMessage(velmo::UINT message, velmo::WPARAM wParam,
                            velmo::LPARAM lParam) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The settings and build traits a graph plan is made from.
    GraphSettings Settings() const;
    BuildTraits Traits() const;
    enum class GraphSource : std::uint8_t { Camera, File };
    enum class GraphPurpose : std::uint8_t { Preview, Record };
    // How the last build ended; decides Ready, CaptionState and the caption.
    enum class GraphOutcome : std::uint8_t { None, Rendered, RenderFailed, Locked };
    enum class PhaseEvent : std::uint8_t {
        Closed,           // Close: NoGraph, outcome None
        Released,         // the graph objects went: NoGraph, the outcome stays
        SourceBound,      // objects made and a source bound: Built
        BuildBegun,       // InitRun starts: its purpose, the streams held again
        BuildEnded,       // InitRun ended with an outcome
        Started,          // Run: Running
        RunFailed,        // Run could not start the graph: NoGraph, Locked
        Paused,           // Stop: Paused
        Halted,           // TearDownGraph stopped a running or paused graph: Built
        StreamsReleased,  // StartCapture
    };
    struct Phase {
        ComponentState state = ComponentState::NoGraph;
        GraphSource source = GraphSource::Camera;  // kept through Close
        GraphPurpose purpose = GraphPurpose::Preview;
        GraphOutcome outcome = GraphOutcome::None;
        bool streamsReleased = false;
    };
    struct Change {
        PhaseEvent event;
        GraphSource source = GraphSource::Camera;      // SourceBound
        GraphPurpose purpose = GraphPurpose::Preview;  // BuildBegun
        GraphOutcome outcome = GraphOutcome::None;     // BuildEnded
    };
    // The one place the phase changes; shows the caption the change calls for.
    void Transition(const Change& change);
    // S_OK in one of allowed; else kWrongState and a trace naming the state.
    [[nodiscard]] HRESULT Require(const char* call, std::initializer_list<ComponentState> allowed) const;
    [[nodiscard]] HRESULT MakeInterfaces();
    // The camera search of InitRunCapture: the SupportDevs walk or the ids.
    [[nodiscard]] HRESULT FindCamera(const std::string& vid, const std::string& pid);
    // Adds filter (S_OK for none) and traces a refusal.
    [[nodiscard]] HRESULT AddToGraph(dshow::IBaseFilter* filter, const wchar_t* name);
    // Publishes a build's end: its outcome, the caption and the video window.
    [[nodiscard]] HRESULT EndBuild(HRESULT result);
    // Carries a plan out on the current graph and publishes its report: the
    // first failed connection the build needs becomes PreviewRanderResult.
    [[nodiscard]] HRESULT Carry(const GraphPlan& plan);
    [[nodiscard]] HRESULT CarrySteps(const char* call, std::vector<GraphStep> steps);
    void ShowCaption(const QString& text);
    void OnGraphNotify();
    // Fetches the graph's events (timeout 0) until none is left, shows each
    // to look (may be empty) and frees it. E_POINTER without an event
    // interface; else the last FreeEventParams result (S_OK for none).
    [[nodiscard]] HRESULT DrainGraphEvents(const std::function<void(LONG, velmo::LONG_PTR)>& look);
    void EnsureFrameFilter();
    void RevokeGraphFromRot();
    void CompressorList(const CLSID& category, std::vector<std::string>* list);
    store::KeyValueStore& Store() const;

    Build build_;
    bool comReady_ = false;

    Phase phase_;

    // Published state.
    int videoDevice_ = 0;
    int audioDevice_ = 0;
    std::string compressorName_;
    std::string audioCompressorName_;
    int vmrVer_ = 7;
    bool pinSet_ = false;
    std::atomic<bool> snapFlip_{false};  // read by the frame filter while streaming
    bool captureAudio_ = false;
    bool captureVideo_ = false;
    bool addTimeStr_ = false;
    bool showDate_ = false;
    bool showDateOnPreview_ = false;
    TDirectShowNotify onMotion_, onRecordFileLimit_, onRecordDiskFull_;
    bool stillByTransFtr_ = false;
    HRESULT openFilterGraphResult_ = 0;
    HRESULT openCaptureGraphBuilder2_ = 0;
    HRESULT openVideoMixingRenderer9_ = 0;
    HRESULT pinConnectResult_ = 0;
    HRESULT audioRanderResult_ = 0;
    HRESULT captureRanderResult_ = 0;
    HRESULT previewRanderResult_ = 0;
    HRESULT runGraphResult_ = 0;
    std::string vid_, pid_;
    std::string regsPath_;
    bool overlayDisable_ = false;
    bool showStreamDebug_ = false;
    std::vector<std::string> supportDevs_;
    bool highQualityVideo_ = false;
    bool highQualityAudio_ = false;
    bool graphRot_ = false;

    // Graph objects.
    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> mediaControl_;
    dshow::ComPtr<dshow::IVideoWindow> videoWindow_;
    dshow::ComPtr<dshow::IMediaEventEx> mediaEvent_;
    dshow::ComPtr<dshow::IMediaSeeking> mediaSeeking_;
    dshow::ComPtr<dshow::IBaseFilter> sourceFilter_;
    dshow::ComPtr<dshow::IBaseFilter> audioCaptureFilter_;
    dshow::ComPtr<dshow::IBaseFilter> audioRenderer_;
    dshow::ComPtr<dshow::IBaseFilter> videoRendererFilter_;
    dshow::ComPtr<dshow::IBaseFilter> smartTeeFilter_;
    dshow::ComPtr<dshow::IAMStreamControl> videoStreamControl_;
    dshow::ComPtr<dshow::IAMStreamControl> audioStreamControl_;
    // The frame filter: the pixel pipeline, its host adapter and the media
    // layer's filter around it, made on the first build and kept.
    std::shared_ptr<FrameFilterHost> frameHost_;
    dshow::ComPtr<dshow::IBaseFilter> frameFilter_;

    VIDEOINFOHEADER captureFormat_{};
    std::wstring outputFileName_;
    DWORD rotRegister_ = 0;
    QString noPreviewCaption_, previewCaption_, lockedCaption_;
    QString caption_;
    QColor color_;
    QTimer* filterTimer_ = nullptr;
    store::KeyValueStore* store_ = nullptr;
    std::string dataFolder_;
};

}  // namespace velmo::capture
