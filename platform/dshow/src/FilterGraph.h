// The filter graph: one GstPipeline holding the filters' bins, the pin
// connections between them, the media control (run, pause, stop with bounded
// waits and writers finished at every stop), the event queue with its notify
// window, seeking for file graphs and the graph-level video window.
//
// States (state_), changed only on the main thread:
//   Stopped  pipeline NULL; filters may be added, removed, connected.
//            -> Paused/Running by Pause/Run (ChangeState): every filter's
//               PrepareRun (a refusal leaves the graph Stopped; a multiplexer
//               leaves out the inputs no data can reach), free outputs
//               get silent sinks, active writers' sinks are watched for end of
//               stream, then the pipeline goes to PAUSED/PLAYING within
//               kStateChangeTimeoutMs; a failure returns to Stopped.
//   Paused   pipeline PAUSED; live sources deliver nothing.
//   Running  pipeline PLAYING.
//            -> Stopped by Stop (also from RemoveFilter and the destructor):
//               sources send end of stream, the wait for every watched writer
//               sink (or an error, or the pipeline's own end) is bounded by
//               kFinishFileTimeoutMs, then EnterStopped (pipeline NULL), the
//               one way back that a failed start takes as well.
// Invariant: connections change only while Stopped; the event queue and the
// end-of-stream counters are the only state other threads touch (mutex_).
#pragma once

#include "BaseFilter.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace velmo::dshow {

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IVideoWindow {
  public:
    FilterGraph();
    ~FilterGraph() override;

    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;

    // IFilterGraph / IGraphBuilder
    [[nodiscard]] HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) override;
    [[nodiscard]] HRESULT RemoveFilter(IBaseFilter* filter) override;
    [[nodiscard]] HRESULT EnumFilters(IEnumFilters** out) override;
    [[nodiscard]] HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** out) override;
    [[nodiscard]] HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    [[nodiscard]] HRESULT Disconnect(IPin* pin) override;
    [[nodiscard]] HRESULT Connect(IPin* out, IPin* in) override;
    [[nodiscard]] HRESULT Render(IPin* out) override;
    [[nodiscard]] HRESULT AddSourceFilter(const wchar_t* file, const wchar_t* name,
                                          IBaseFilter** out) override;

    // IMediaControl
    [[nodiscard]] HRESULT Run() override;
    [[nodiscard]] HRESULT Pause() override;
    [[nodiscard]] HRESULT Stop() override;
    [[nodiscard]] HRESULT GetState(LONG timeoutMs, OAFilterState* state) override;

    // IMediaEventEx
    [[nodiscard]] HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG timeoutMs) override;
    HRESULT FreeEventParams(LONG code, LONG_PTR p1, LONG_PTR p2) override;
    [[nodiscard]] HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) override;
    [[nodiscard]] HRESULT SetNotifyWindow(INotifyWindow* window, UINT message,
                                          LONG_PTR instance) override;

    // IMediaSeeking
    [[nodiscard]] HRESULT SetTimeFormat(const GUID* format) override;
    [[nodiscard]] HRESULT GetCurrentPosition(LONGLONG* current) override;
    [[nodiscard]] HRESULT GetStopPosition(LONGLONG* stop) override;
    [[nodiscard]] HRESULT GetDuration(LONGLONG* duration) override;
    [[nodiscard]] HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                       DWORD stopFlags) override;

    // IVideoWindow, forwarded to the graph's video renderer
    [[nodiscard]] HRESULT put_Owner(OAHWND owner) override;
    [[nodiscard]] HRESULT get_Owner(OAHWND* owner) override;
    [[nodiscard]] HRESULT put_WindowStyle(LONG style) override;
    [[nodiscard]] HRESULT get_WindowStyle(LONG* style) override;
    [[nodiscard]] HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    [[nodiscard]] HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width,
                                            LONG* height) override;
    [[nodiscard]] HRESULT put_Visible(OABool visible) override;
    [[nodiscard]] HRESULT get_Visible(OABool* visible) override;
    [[nodiscard]] HRESULT put_MessageDrain(OAHWND drain) override;
    [[nodiscard]] HRESULT put_FullScreenMode(OABool on) override;
    [[nodiscard]] HRESULT get_FullScreenMode(OABool* on) override;

    IFilterGraph* AsFilterGraph() { return static_cast<IGraphBuilder*>(this); }
    GstElement* Pipeline() const { return pipeline_.Get(); }
    FILTER_STATE State() const { return state_; }
    const std::vector<ComPtr<BaseFilter>>& Filters() const { return filters_; }
    BaseFilter* FindByName(const std::wstring& name) const;
    // Whether data can reach the filter: it is a source, or one of its
    // connected inputs comes from a filter that data reaches.
    [[nodiscard]] bool IsFed(const BaseFilter* filter) const;

    // Queues an event and notifies the window; any thread.
    void PostEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
    // Stream time now (running time of the pipeline) in 100 ns units; 0 when
    // the graph is not running.
    REFERENCE_TIME StreamTimeNow() const;

    // Connects with the converter rule; the capture builder uses it as well.
    [[nodiscard]] HRESULT ConnectPins(Pin* out, Pin* in, const AM_MEDIA_TYPE* forced,
                                      bool allowConverter);

  private:
    struct Event {
        LONG code;
        LONG_PTR p1, p2;
    };
    struct NotifyState {
        std::mutex mutex;
        INotifyWindow* window = nullptr;
        UINT message = 0;
        LONG_PTR instance = 0;
    };

    static void DeliverNotify(const std::shared_ptr<NotifyState>& state);
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* msg, gpointer self);
    void HandleBusMessage(GstMessage* msg);
    [[nodiscard]] HRESULT ChangeState(GstState target);
    // Back to Stopped from any state: the pipeline to NULL, the run's sinks
    // and watches gone, every filter told.
    void EnterStopped();
    void AddTerminators();
    void RemoveTerminators();
    [[nodiscard]] bool HasWriters() const;
    [[nodiscard]] bool HasLiveSource() const;
    void FinishWriters();
    IVideoWindow* Window() const;
    static BaseFilter* FromInterface(IBaseFilter* f);

    RefCount refs_;
    GstRef<GstElement> pipeline_;
    std::vector<ComPtr<BaseFilter>> filters_;
    std::vector<GstElement*> terminators_;
    struct WatchedSink {
        GstRef<GstPad> pad;
        gulong probe;
    };
    std::vector<WatchedSink> watched_;
    int sinksAtEos_ = 0;
    LONGLONG pendingSeek_ = -1;  // 100 ns units, set while stopped
    static GstPadProbeReturn OnSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void WatchSinks();
    void UnwatchSinks();
    FILTER_STATE state_ = State_Stopped;

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Event> events_;
    bool eosSeen_ = false;
    bool errorSeen_ = false;
    bool stopping_ = false;
    HRESULT lastError_ = S_OK;
    std::shared_ptr<NotifyState> notify_ = std::make_shared<NotifyState>();
};

// Translates a GStreamer error into the abort code of EC_ERRORABORT, by its
// domain and code and, for a failed write, the errno that the recording
// sink puts in the error's details (may be null).
[[nodiscard]] HRESULT HresultFromGstError(const GError* error, const GstStructure* details);

}  // namespace velmo::dshow
