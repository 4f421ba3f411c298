// The media layer's interfaces: device enumeration and monikers, filter graph
// and capture graph builder, filters and pins, media control and events,
// seeking, the video window, stream configuration and control, buffer
// negotiation, file sinks, the ASF writer with its profiles, and the running
// object table. Objects are created by class identifier through
// CoCreateInstance and realised on GStreamer. Every method returns an HRESULT
// with the values the capture engine expects: S_OK, S_FALSE, E_POINTER for a
// null required pointer, E_NOINTERFACE, E_FAIL and the VFW_E_ codes; nothing
// throws. Strings are wide (wchar_t) where the engine keeps wide text.
//
// Threads: build, run and tear graphs down on one thread (the main thread, the
// one that runs the Qt application's event loop). Graph notifications reach
// the notify window through that event loop; the in-place transform host runs
// on GStreamer's streaming thread.
#pragma once

#include <dshow/ComPtr.h>
#include <velmo/Win32Error.h>
#include <velmo/WinTypes.h>

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace velmo::dshow {

#define VELMO_DSHOW_IID(n)                                 \
    static constexpr IID kIid {                            \
        0x5f3e0000u + (n), 0x7a61, 0x4d33, {               \
            0x9b, 0x1e, 0x56, 0x45, 0x4c, 0x4d, 0x4f, 0x44 \
        }                                                  \
    }

using OAEVENT = LONG_PTR;
using OAHWND = QWidget*;  // a video window's owner and drain are widgets
using OABool = LONG;
constexpr OABool OATRUE = -1;
constexpr OABool OAFALSE = 0;
constexpr REFERENCE_TIME MAXLONGLONG = 0x7FFFFFFFFFFFFFFFLL;

// ---- Class identifiers -------------------------------------------------------
inline constexpr CLSID CLSID_SystemDeviceEnum{
    0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_VideoInputDeviceCategory{
    0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioInputDeviceCategory{
    0x33D9A762, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioRendererCategory{
    0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_VideoCompressorCategory{
    0x33D9A760, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioCompressorCategory{
    0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_FilterGraph{
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_CaptureGraphBuilder2{
    0xBF87B6E1, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr CLSID CLSID_SmartTee{
    0xCC58E280, 0x8AA1, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr CLSID CLSID_VideoRenderer{
    0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr CLSID CLSID_VideoRendererDefault{
    0x6BC1CFFA, 0x8FC1, 0x4261, {0xAC, 0x22, 0xCF, 0xB4, 0xCC, 0x38, 0xDB, 0x50}};
inline constexpr CLSID CLSID_VideoMixingRenderer9{
    0x51B4ABF3, 0x748F, 0x4E3B, {0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A}};
inline constexpr CLSID CLSID_FileWriter{
    0x8596E5F0, 0x0DA5, 0x11D0, {0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AviDest{
    0xE2510970, 0xF137, 0x11CE, {0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};
inline constexpr CLSID CLSID_WMAsfWriter{
    0x7C23220E, 0x55BB, 0x11D3, {0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};
inline constexpr CLSID CLSID_DSoundRender{
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
inline constexpr CLSID CLSID_WavDest{
    0xE882F102, 0xF626, 0x49E9, {0xBD, 0x68, 0xCE, 0x2B, 0xE7, 0xE5, 0x9E, 0xA0}};
// Set VELMO_NO_WAVDEST=1 to run as if the WavDest filter were not installed.
constexpr const char* kNoWavDestVariable = "VELMO_NO_WAVDEST";

inline constexpr GUID PIN_CATEGORY_CAPTURE{
    0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID PIN_CATEGORY_PREVIEW{
    0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID MEDIASUBTYPE_WAVE{
    0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Media subtype for any FOURCC: {fourcc-0000-0010-8000-00AA00389B71}.
constexpr GUID SubtypeFromFourCC(DWORD fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID SERVICE_WMWriterAdvanced2{
    0x962DC1EC, 0xC046, 0x4DB8, {0x9C, 0xC7, 0x26, 0xCE, 0xAE, 0x50, 0x08, 0x17}};

// ---- Codes ----------------------------------------------------------------
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
// EC_DEVICE_LOST: param1 the camera filter's IBaseFilter pointer (not
// referenced, for comparison only), param2 0 (removed).
constexpr LONG EC_DEVICE_LOST = 0x1F;
constexpr UINT WM_GRAPHNOTIFY = 0x8001;
constexpr HRESULT kAbortDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);        // 0x80070070
constexpr HRESULT kAbortFileLimit = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // 0x80070002
constexpr HRESULT VFW_S_PARTIAL_RENDER = MakeHr(0x00040242);
constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHr(0x0004022D);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHr(0x00040237);
constexpr HRESULT VFW_E_NO_INTERFACE = MakeHr(0x80040256);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHr(0x80040208);
constexpr HRESULT VFW_E_NOT_RUNNING = MakeHr(0x80040226);
constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHr(0x8004023E);
constexpr HRESULT VFW_E_NO_TIME_FORMAT = MakeHr(0x8004025A);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeHr(0x80040251);
constexpr HRESULT VFW_E_NO_CLOCK = MakeHr(0x80040213);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHr(0x8004025F);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHr(0x80040207);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHr(0x8004022F);
constexpr HRESULT NS_E_INVALID_DATA = MakeHr(0xC00D002F);  // a profile that does not parse
constexpr HRESULT E_ABORT_TIMEOUT = VFW_E_TIMEOUT;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;

// How long a state change (Run, Pause, Stop) may take, and how long stopping
// waits for the writers to finish their files; of that, how long sound
// sources may take to deliver what they captured before the stop.
constexpr int kStateChangeTimeoutMs = 5000;
constexpr int kFinishFileTimeoutMs = 5000;
constexpr int kCatchUpTimeoutMs = 1000;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

class IBaseFilter;
class IFilterGraph;

struct PIN_INFO {
    ComPtr<IBaseFilter> pFilter;
    PIN_DIRECTION dir = PINDIR_INPUT;
    std::wstring achName;
};

struct FILTER_INFO {
    std::wstring achName;
    IFilterGraph* pGraph = nullptr;  // not a reference, as filters do not hold their graph
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers = 0;
    LONG cbBuffer = 0;
    LONG cbAlign = 0;
    LONG cbPrefix = 0;
};

// Capability record of a video stream (GetStreamCaps' second block).
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard = 0;
    LONG InputSizeCx = 0, InputSizeCy = 0;
    LONG MinCroppingSizeCx = 0, MinCroppingSizeCy = 0;
    LONG MaxCroppingSizeCx = 0, MaxCroppingSizeCy = 0;
    int CropGranularityX = 1, CropGranularityY = 1, CropAlignX = 1, CropAlignY = 1;
    LONG MinOutputSizeCx = 0, MinOutputSizeCy = 0;
    LONG MaxOutputSizeCx = 0, MaxOutputSizeCy = 0;
    int OutputGranularityX = 1, OutputGranularityY = 1;
    int StretchTapsX = 0, StretchTapsY = 0, ShrinkTapsX = 0, ShrinkTapsY = 0;
    LONGLONG MinFrameInterval = 0, MaxFrameInterval = 0;
    LONG MinBitsPerSecond = 0, MaxBitsPerSecond = 0;
};

// ---- Objects ----------------------------------------------------------------

class IPropertyBag : public IUnknown {
  public:
    VELMO_DSHOW_IID(1);
    // Reads a text property ("FriendlyName", "DevicePath", "Description").
    // E_POINTER for null arguments, E_FAIL for a property the bag lacks.
    [[nodiscard]] virtual HRESULT Read(const wchar_t* name, std::wstring* value) = 0;
};

class IMoniker : public IUnknown {
  public:
    VELMO_DSHOW_IID(2);
    // Creates the object the moniker names (iid IBaseFilter::kIid). Returns
    // HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) or E_FAIL when the device
    // cannot be bound, E_NOINTERFACE for another iid.
    [[nodiscard]] virtual HRESULT BindToObject(REFIID iid, void** out) = 0;
    // The property bag (iid IPropertyBag::kIid); E_NOINTERFACE otherwise.
    [[nodiscard]] virtual HRESULT BindToStorage(REFIID iid, void** out) = 0;
    // The display name (a device path for cameras). E_POINTER for null.
    [[nodiscard]] virtual HRESULT GetDisplayName(std::wstring* name) = 0;
};

class IEnumMoniker : public IUnknown {
  public:
    VELMO_DSHOW_IID(3);
    // Fetches up to count monikers; S_OK when all were fetched, S_FALSE at the end.
    [[nodiscard]] virtual HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) = 0;
    [[nodiscard]] virtual HRESULT Skip(ULONG count) = 0;
    [[nodiscard]] virtual HRESULT Reset() = 0;
};

class ICreateDevEnum : public IUnknown {
  public:
    VELMO_DSHOW_IID(4);
    // The monikers of one category, in a stable order. S_OK with an enumerator;
    // S_FALSE with a null enumerator when the category is empty or unknown;
    // E_POINTER for a null out.
    [[nodiscard]] virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out,
                                                        DWORD flags) = 0;
};

class IPin : public IUnknown {
  public:
    VELMO_DSHOW_IID(5);
    [[nodiscard]] virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    // The filter (with a reference), direction and name.
    [[nodiscard]] virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    [[nodiscard]] virtual HRESULT QueryId(std::wstring* id) = 0;
    // The connected pin with a reference; VFW_E_NOT_CONNECTED (null) when free.
    [[nodiscard]] virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // The type of the current connection; VFW_E_NOT_CONNECTED when free.
    [[nodiscard]] virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    // The types the pin offers (output) or prefers (input), best first.
    [[nodiscard]] virtual HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) = 0;
    // S_OK when the pin would take this type as it stands, S_FALSE otherwise.
    [[nodiscard]] virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    // The pin category (PIN_CATEGORY_CAPTURE or _PREVIEW, GUID_NULL for none).
    [[nodiscard]] virtual HRESULT QueryPinCategory(GUID* category) = 0;
    // Breaks this pin's side of its connection. S_OK, S_FALSE when not
    // connected, VFW_E_NOT_STOPPED while the graph runs.
    [[nodiscard]] virtual HRESULT Disconnect() = 0;
};

class IEnumPins : public IUnknown {
  public:
    VELMO_DSHOW_IID(6);
    [[nodiscard]] virtual HRESULT Next(ULONG count, IPin** out, ULONG* fetched) = 0;
    [[nodiscard]] virtual HRESULT Reset() = 0;
};

class IBaseFilter : public IUnknown {
  public:
    VELMO_DSHOW_IID(7);
    [[nodiscard]] virtual HRESULT GetClassID(CLSID* clsid) = 0;
    [[nodiscard]] virtual HRESULT EnumPins(IEnumPins** out) = 0;
    // The pin with this id (its name); VFW_E_NOT_FOUND.
    [[nodiscard]] virtual HRESULT FindPin(const wchar_t* id, IPin** out) = 0;
    [[nodiscard]] virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    [[nodiscard]] virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
};

class IEnumFilters : public IUnknown {
  public:
    VELMO_DSHOW_IID(8);
    [[nodiscard]] virtual HRESULT Next(ULONG count, IBaseFilter** out, ULONG* fetched) = 0;
    [[nodiscard]] virtual HRESULT Reset() = 0;
};

class IFilterGraph : public IUnknown {
  public:
    VELMO_DSHOW_IID(9);
    // Adds a filter under a name. A null or empty name becomes "Filter"; a
    // taken name gets " 0001" (and so on) appended and the success code
    // VFW_S_DUPLICATE_NAME.
    // VFW_E_NOT_STOPPED while running, E_POINTER, E_FAIL when the filter is
    // already in a graph.
    [[nodiscard]] virtual HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) = 0;
    // Disconnects and removes a filter. VFW_E_NOT_FOUND when not in this graph.
    [[nodiscard]] virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    [[nodiscard]] virtual HRESULT EnumFilters(IEnumFilters** out) = 0;
    // VFW_E_NOT_FOUND (null) when no filter has the name.
    [[nodiscard]] virtual HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** out) = 0;
    // Connects two pins with exactly their types (no converter); the type may
    // be null. VFW_E_TYPE_NOT_ACCEPTED, VFW_E_ALREADY_CONNECTED,
    // VFW_E_NOT_IN_GRAPH, VFW_E_NOT_STOPPED.
    [[nodiscard]] virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    // Disconnects one pin (both sides when called on either end).
    [[nodiscard]] virtual HRESULT Disconnect(IPin* pin) = 0;
};

class IGraphBuilder : public IFilterGraph {
  public:
    VELMO_DSHOW_IID(10);
    // Intelligent connect: direct when the input takes the output's type,
    // otherwise through a converter. VFW_E_CANNOT_CONNECT when no converter
    // helps, VFW_E_ALREADY_CONNECTED, E_POINTER.
    [[nodiscard]] virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    // Renders an output pin to a new or free renderer of its kind.
    [[nodiscard]] virtual HRESULT Render(IPin* out) = 0;
    // Adds a source filter for a media file (decoded streams as output pins
    // "Video" and "Audio"). VFW_E_NOT_FOUND / HRESULT_FROM_WIN32(2) for a
    // missing file, VFW_E_INVALID_FILE_FORMAT for a file that does not decode.
    [[nodiscard]] virtual HRESULT AddSourceFilter(const wchar_t* file, const wchar_t* name,
                                                  IBaseFilter** out) = 0;
};

// The window a graph notifies: the message is delivered on the main thread
// through the Qt application's event queue, never from inside a graph call;
// a process without a QCoreApplication gets its events from GetEvent only.
class INotifyWindow {
  public:
    virtual ~INotifyWindow() = default;
    virtual void HandleGraphMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class IMediaControl : public IUnknown {
  public:
    VELMO_DSHOW_IID(11);
    // Starts the graph. S_OK; a negative HRESULT when a source cannot start
    // (VFW_E_DEVICE_IN_USE for a busy camera) or the state change did not
    // complete within kStateChangeTimeoutMs (VFW_E_TIMEOUT); the graph is then
    // stopped again.
    [[nodiscard]] virtual HRESULT Run() = 0;
    [[nodiscard]] virtual HRESULT Pause() = 0;
    // Stops the graph; writers finish their files first (bounded by
    // kFinishFileTimeoutMs). S_OK; S_FALSE when a writer could not finish in time.
    [[nodiscard]] virtual HRESULT Stop() = 0;
    [[nodiscard]] virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
};

class IMediaEvent : public IUnknown {
  public:
    VELMO_DSHOW_IID(12);
    // Next event, waiting up to timeoutMs (0: no wait, -1: forever). E_ABORT
    // when none arrived in time.
    [[nodiscard]] virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2,
                                           LONG timeoutMs) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT. E_ABORT on timeout.
    [[nodiscard]] virtual HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) = 0;
};

class IMediaEventEx : public IMediaEvent {
  public:
    VELMO_DSHOW_IID(13);
    // Posts message (wParam 0, lParam instanceData) to window for each queued
    // event; a null window unregisters. S_OK.
    [[nodiscard]] virtual HRESULT SetNotifyWindow(INotifyWindow* window, UINT message,
                                                  LONG_PTR instanceData) = 0;
};

class IMediaSeeking : public IUnknown {
  public:
    VELMO_DSHOW_IID(14);
    // Only TIME_FORMAT_MEDIA_TIME (100 ns units); VFW_E_NO_TIME_FORMAT otherwise.
    [[nodiscard]] virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    // E_NOTIMPL on a graph without a seekable file source.
    [[nodiscard]] virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    [[nodiscard]] virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    [[nodiscard]] virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    [[nodiscard]] virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags,
                                               LONGLONG* stop, DWORD stopFlags) = 0;
};

class IVideoWindow : public IUnknown {
  public:
    VELMO_DSHOW_IID(15);
    // All return E_NOINTERFACE on a graph without a video renderer.
    [[nodiscard]] virtual HRESULT put_Owner(OAHWND owner) = 0;
    [[nodiscard]] virtual HRESULT get_Owner(OAHWND* owner) = 0;
    [[nodiscard]] virtual HRESULT put_WindowStyle(LONG style) = 0;
    [[nodiscard]] virtual HRESULT get_WindowStyle(LONG* style) = 0;
    [[nodiscard]] virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width,
                                                    LONG height) = 0;
    [[nodiscard]] virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width,
                                                    LONG* height) = 0;
    [[nodiscard]] virtual HRESULT put_Visible(OABool visible) = 0;
    [[nodiscard]] virtual HRESULT get_Visible(OABool* visible) = 0;
    [[nodiscard]] virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    [[nodiscard]] virtual HRESULT put_FullScreenMode(OABool on) = 0;
    [[nodiscard]] virtual HRESULT get_FullScreenMode(OABool* on) = 0;
};

class IAMStreamConfig : public IUnknown {
  public:
    VELMO_DSHOW_IID(16);
    // count: capabilities; size: sizeof(VIDEO_STREAM_CONFIG_CAPS).
    [[nodiscard]] virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    // S_FALSE for an index past the end, E_INVALIDARG for a negative one.
    [[nodiscard]] virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE* mt,
                                                VIDEO_STREAM_CONFIG_CAPS* caps) = 0;
    [[nodiscard]] virtual HRESULT GetFormat(AM_MEDIA_TYPE* mt) = 0;
    // Asks the device for exactly this size, rate and pixel format.
    // VFW_E_INVALIDMEDIATYPE when it is refused, VFW_E_NOT_STOPPED while running.
    [[nodiscard]] virtual HRESULT SetFormat(const AM_MEDIA_TYPE* mt) = 0;
};

class IAMStreamControl : public IUnknown {
  public:
    VELMO_DSHOW_IID(17);
    // Start: null at once; MAXLONGLONG never (holds the stream); otherwise at
    // that stream time. A held stream passes no samples downstream.
    [[nodiscard]] virtual HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) = 0;
    // Stop: null at once; MAXLONGLONG cancels a pending stop.
    [[nodiscard]] virtual HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra,
                                         DWORD cookie) = 0;
};

class IAMBufferNegotiation : public IUnknown {
  public:
    VELMO_DSHOW_IID(18);
    // Audio capture: cBuffers buffers of cbBuffer bytes (0: 10 ms each) become
    // the source's buffer and latency time, at most 10 s in all; applies from
    // the next run. E_INVALIDARG for negative values, VFW_E_NOT_STOPPED while
    // the graph runs, E_POINTER.
    [[nodiscard]] virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) = 0;
    [[nodiscard]] virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) = 0;
};

class IDirectDrawVideo : public IUnknown {
  public:
    VELMO_DSHOW_IID(19);
    [[nodiscard]] virtual HRESULT SetSwitches(DWORD switches) = 0;
    [[nodiscard]] virtual HRESULT GetSwitches(DWORD* switches) = 0;
};

struct CAUUID {
    std::vector<GUID> elems;
};
class ISpecifyPropertyPages : public IUnknown {
  public:
    VELMO_DSHOW_IID(20);
    [[nodiscard]] virtual HRESULT GetPages(CAUUID* pages) = 0;
};

class IFileSinkFilter : public IUnknown {
  public:
    VELMO_DSHOW_IID(21);
    // Sets the target file (created when the graph runs). E_POINTER, E_INVALIDARG
    // for an empty name, VFW_E_NOT_STOPPED while running.
    [[nodiscard]] virtual HRESULT SetFileName(const wchar_t* file, const AM_MEDIA_TYPE* mt) = 0;
    [[nodiscard]] virtual HRESULT GetCurFile(std::wstring* file, AM_MEDIA_TYPE* mt) = 0;
};

class IWMStreamConfig : public IUnknown {
  public:
    VELMO_DSHOW_IID(22);
    [[nodiscard]] virtual HRESULT GetStreamType(GUID* type) = 0;
    [[nodiscard]] virtual HRESULT GetStreamNumber(WORD* number) = 0;
    [[nodiscard]] virtual HRESULT GetBitrate(DWORD* bitsPerSecond) = 0;
    [[nodiscard]] virtual HRESULT GetBufferWindow(DWORD* ms) = 0;
    // The stream's media type (FORMAT_VideoInfo or FORMAT_WaveFormatEx).
    [[nodiscard]] virtual HRESULT GetMediaType(AM_MEDIA_TYPE* mt) = 0;
};

class IWMProfile : public IUnknown {
  public:
    VELMO_DSHOW_IID(23);
    [[nodiscard]] virtual HRESULT GetName(std::wstring* name) = 0;
    [[nodiscard]] virtual HRESULT GetStreamCount(DWORD* count) = 0;
    // E_INVALIDARG for an index past the end.
    [[nodiscard]] virtual HRESULT GetStream(DWORD index, IWMStreamConfig** out) = 0;
};

class IWMProfileManager : public IUnknown {
  public:
    VELMO_DSHOW_IID(24);
    // Parses profile XML. NS_E_INVALID_DATA for text that is not a profile
    // (not XML, no <profile>, no stream, bad numbers), E_POINTER for null.
    [[nodiscard]] virtual HRESULT LoadProfileByData(const wchar_t* xml, IWMProfile** out) = 0;
};

class IConfigAsfWriter : public IUnknown {
  public:
    VELMO_DSHOW_IID(25);
    // Adopts the profile's streams (pins "Video Input 01" / "Audio Input 01").
    // VFW_E_NOT_STOPPED while running; E_POINTER; E_INVALIDARG for a profile
    // with no stream this writer can encode.
    [[nodiscard]] virtual HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) = 0;
    [[nodiscard]] virtual HRESULT GetCurrentProfile(IWMProfile** out) = 0;
    [[nodiscard]] virtual HRESULT SetIndexMode(BOOL index) = 0;
    [[nodiscard]] virtual HRESULT GetIndexMode(BOOL* index) = 0;
};

class IServiceProvider : public IUnknown {
  public:
    VELMO_DSHOW_IID(26);
    [[nodiscard]] virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;
};

class IWMWriterAdvanced2 : public IUnknown {
  public:
    VELMO_DSHOW_IID(27);
    [[nodiscard]] virtual HRESULT SetLiveSource(BOOL live) = 0;
    [[nodiscard]] virtual HRESULT IsRealTime(BOOL* realTime) = 0;
    [[nodiscard]] virtual HRESULT SetSyncTolerance(DWORD ms) = 0;
    [[nodiscard]] virtual HRESULT GetSyncTolerance(DWORD* ms) = 0;
};

// The camera's image properties, over the device's own property interfaces.
class IAMVideoProcAmp : public IUnknown {
  public:
    VELMO_DSHOW_IID(28);
    [[nodiscard]] virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step,
                                           LONG* def, LONG* capsFlags) = 0;
    [[nodiscard]] virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    [[nodiscard]] virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};
class IAMCameraControl : public IUnknown {
  public:
    VELMO_DSHOW_IID(29);
    [[nodiscard]] virtual HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step,
                                           LONG* def, LONG* capsFlags) = 0;
    [[nodiscard]] virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    [[nodiscard]] virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};
// The camera's extension-unit channel (property requests to the bridge chip).
class IKsControl : public IUnknown {
  public:
    VELMO_DSHOW_IID(30);
    [[nodiscard]] virtual HRESULT KsProperty(const void* property, ULONG propertyLength, void* data,
                                             ULONG dataLength, ULONG* bytesReturned) = 0;
};

class ICaptureGraphBuilder2 : public IUnknown {
  public:
    VELMO_DSHOW_IID(31);
    [[nodiscard]] virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    [[nodiscard]] virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // MEDIASUBTYPE_Avi: adds an AVI multiplexer and a File Writer, connected;
    // MEDIASUBTYPE_Asf: adds a Windows Media ASF writer. mux and sink may be
    // null. E_INVALIDARG for another type or an empty name, E_UNEXPECTED
    // without a graph.
    [[nodiscard]] virtual HRESULT SetOutputFileName(const GUID* type, const wchar_t* file,
                                                    IBaseFilter** mux, IFileSinkFilter** sink) = 0;
    // An interface of the filter or of one of its pins matching category and
    // type (IAMStreamConfig, IAMStreamControl, IAMBufferNegotiation,
    // IAMVideoProcAmp, IAMCameraControl, IKsControl...). E_NOINTERFACE.
    [[nodiscard]] virtual HRESULT FindInterface(const GUID* category, const GUID* type,
                                                IBaseFilter* filter, REFIID iid, void** out) = 0;
    // Connects source (a filter or an output pin) through intermediate to sink.
    // With PIN_CATEGORY_PREVIEW on a filter that has only a capture pin a Smart
    // Tee is inserted and VFW_S_NOPREVIEWPIN returned. A null sink renders to a
    // video or audio renderer. VFW_E_NOT_FOUND when no pin matches,
    // VFW_E_CANNOT_RENDER / VFW_E_CANNOT_CONNECT when the chain cannot be built.
    [[nodiscard]] virtual HRESULT RenderStream(const GUID* category, const GUID* type,
                                               IUnknown* source, IBaseFilter* intermediate,
                                               IBaseFilter* sink) = 0;
    // The index-th pin of source (a filter) with the direction, category and
    // type (null or GUID_NULL: any), optionally only unconnected ones.
    // E_FAIL when there is none.
    [[nodiscard]] virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category,
                                          const GUID* type, BOOL unconnected, int index,
                                          IPin** out) = 0;
};

class IRunningObjectTable : public IUnknown {
  public:
    VELMO_DSHOW_IID(32);
    // Registers object under an item name; *cookie non-zero on success.
    // E_POINTER; E_INVALIDARG for an empty name.
    [[nodiscard]] virtual HRESULT Register(DWORD flags, IUnknown* object,
                                           const std::wstring& itemName, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie that is not registered.
    [[nodiscard]] virtual HRESULT Revoke(DWORD cookie) = 0;
    // MK_E_UNAVAILABLE (0x800401E3) when the name is not registered.
    [[nodiscard]] virtual HRESULT GetObject(const std::wstring& itemName, IUnknown** out) = 0;
};

// ---- Creation ----------------------------------------------------------------

// Creates an object by class identifier and returns the interface iid.
// REGDB_E_CLASSNOTREG for an unknown class (and for WavDest while
// VELMO_NO_WAVDEST=1), E_NOINTERFACE, E_POINTER, E_FAIL when GStreamer is
// missing an element the object needs.
[[nodiscard]] HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                       void** out);
// The process's running object table (one per process).
[[nodiscard]] HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** out);
// A Windows Media profile manager.
[[nodiscard]] HRESULT WMCreateProfileManager(IWMProfileManager** out);
// "{...}" or bare text into a CLSID; CO_E_CLASSSTRING (0x800401F3) on bad text.
[[nodiscard]] HRESULT CLSIDFromString(const wchar_t* text, CLSID* out);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC = 0x3;

// Wide text to UTF-8 and back (file names, friendly names).
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// UTF-16LE bytes (a profile file as read from disk, with or without its
// byte-order mark) to wide text; an odd last byte is dropped.
std::wstring Utf16BytesToWide(const void* data, std::size_t size);

}  // namespace velmo::dshow
