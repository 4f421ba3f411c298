// The filter and pin base of the media layer: a filter is a GstBin with one
// ghost pad per pin; connecting two pins links their ghost pads inside the
// graph's pipeline. Subclasses build their bin and declare their pins and what
// they accept; the graph drives connection, run and stop through the hooks.
#pragma once

#include <dshow/DShow.h>
#include <dshow/GstRef.h>

#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmo::dshow {

class FilterGraph;
class BaseFilter;

// Starts GStreamer once per process.
void EnsureGstreamer();
// An element from a factory, or null when the factory is missing.
GstElement* MakeElement(const char* factory, const char* name = nullptr);
// True when GStreamer has this element factory.
[[nodiscard]] bool HaveFactory(const char* factory);
// Adds new (floating) elements to bin; when one is null none is added, all
// are dropped and the answer is false.
[[nodiscard]] bool AddToBin(GstBin* bin, std::initializer_list<GstElement*> elements);
// AddToBin, then links the elements in order. A link that fails shows as
// not-linked when the pipeline runs, as in any GStreamer chain.
[[nodiscard]] bool AddChain(GstBin* bin, std::initializer_list<GstElement*> elements);
// An element's always pad.
GstRef<GstPad> StaticPad(GstElement* element, const char* name);

[[nodiscard]] bool IsRawVideo(const AM_MEDIA_TYPE& mt);
[[nodiscard]] bool IsRawAudio(const AM_MEDIA_TYPE& mt);
AM_MEDIA_TYPE MakeMajorType(const GUID& major, const GUID& subtype = GUID_NULL);
AM_MEDIA_TYPE MakePcmType(int rate, int channels, int bits);
// Caps for a raw video or PCM media type; null for other types.
GstCaps* CapsFromMediaType(const AM_MEDIA_TYPE& mt);
// The frame rate a driver would list for a frame interval in 100 ns units:
// a whole rate, a half rate or an NTSC rate when the interval is theirs
// truncated or rounded, else the exact fraction. False for an interval of 0
// or less.
[[nodiscard]] bool FrameRateOfInterval(REFERENCE_TIME interval, int* num, int* den);

class Pin final : public IPin {
  public:
    Pin(BaseFilter* filter, PIN_DIRECTION dir, std::wstring name, GUID category,
        std::vector<AM_MEDIA_TYPE> types);

    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    [[nodiscard]] HRESULT QueryDirection(PIN_DIRECTION* dir) override;
    [[nodiscard]] HRESULT QueryPinInfo(PIN_INFO* info) override;
    [[nodiscard]] HRESULT QueryId(std::wstring* id) override;
    [[nodiscard]] HRESULT ConnectedTo(IPin** pin) override;
    [[nodiscard]] HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    [[nodiscard]] HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) override;
    [[nodiscard]] HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    [[nodiscard]] HRESULT QueryPinCategory(GUID* category) override;
    [[nodiscard]] HRESULT Disconnect() override;

    BaseFilter* Filter() const { return filter_; }
    PIN_DIRECTION Direction() const { return dir_; }
    const std::wstring& Name() const { return name_; }
    const GUID& Category() const { return category_; }
    GstPad* Pad() const { return pad_.Get(); }
    // Points the ghost pad at an element's pad (null clears it).
    void SetTarget(GstPad* target);
    Pin* Peer() const { return peer_; }
    [[nodiscard]] bool IsConnected() const { return peer_ != nullptr; }
    const AM_MEDIA_TYPE& ConnectionType() const { return connectionType_; }
    // What the pin offers now (output) or accepts (input).
    std::vector<AM_MEDIA_TYPE>& Types() { return types_; }
    // Whether an input pin takes mt: major type and, unless the pin lists
    // GUID_NULL, subtype must match one listed type.
    [[nodiscard]] bool Accepts(const AM_MEDIA_TYPE& mt) const;

    // Graph-side bookkeeping of one connection.
    void SetConnection(Pin* peer, const AM_MEDIA_TYPE& mt, GstElement* converter);
    void ClearConnection();
    GstElement* Converter() const { return converter_; }

  private:
    BaseFilter* filter_;
    PIN_DIRECTION dir_;
    std::wstring name_;
    GUID category_;
    std::vector<AM_MEDIA_TYPE> types_;
    GstRef<GstPad> pad_;  // the ghost pad on the filter's bin, beside the bin's reference
    Pin* peer_ = nullptr;
    AM_MEDIA_TYPE connectionType_;
    GstElement* converter_ = nullptr;  // owned by the input side of a connection
};

class BaseFilter : public IBaseFilter {
  public:
    BaseFilter(const CLSID& clsid, const char* kind);
    ~BaseFilter() override;

    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;

    [[nodiscard]] HRESULT GetClassID(CLSID* clsid) override;
    [[nodiscard]] HRESULT EnumPins(IEnumPins** out) override;
    [[nodiscard]] HRESULT FindPin(const wchar_t* id, IPin** out) override;
    [[nodiscard]] HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    [[nodiscard]] HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    GstElement* Bin() const { return bin_.Get(); }
    const std::vector<std::unique_ptr<Pin>>& Pins() const { return pins_; }
    FilterGraph* Graph() const { return graph_; }
    const std::wstring& NameInGraph() const { return name_; }
    void JoinGraph(FilterGraph* graph, const std::wstring& name);
    FILTER_STATE State() const { return state_; }
    void SetStateFlag(FILTER_STATE s) { state_ = s; }

    // Interfaces beyond IBaseFilter (IFileSinkFilter, IConfigAsfWriter...).
    [[nodiscard]] virtual HRESULT QueryExtra(REFIID iid, void** out);
    // Interfaces of one pin (IAMStreamConfig, IAMStreamControl...).
    [[nodiscard]] virtual HRESULT QueryPinExtra(Pin* pin, REFIID iid, void** out);

    // Called before a connection onto input pin in with type mt; may set the
    // pin's target (request pads) and refuse with an HRESULT.
    [[nodiscard]] virtual HRESULT PrepareInput(Pin* in, const AM_MEDIA_TYPE& mt);
    // After the input connected; pass-through filters update their outputs.
    virtual void InputConnected(Pin* in, const AM_MEDIA_TYPE& mt);
    // After a pin lost its connection.
    virtual void PinDisconnected(Pin* pin);
    // The type an output pin delivers now.
    virtual AM_MEDIA_TYPE OutputType(Pin* out);

    // Run-time hooks. PrepareRun may refuse the start (busy device, file that
    // cannot be created); liveGraph tells whether a live source feeds the graph.
    [[nodiscard]] virtual HRESULT PrepareRun(bool liveGraph);
    // Sources drive end of stream when the graph stops. Before that, each
    // may wait until deadline for what it captured up to now to pass.
    virtual void CatchUp(std::chrono::steady_clock::time_point /*deadline*/) {}
    virtual void SendEndOfStream();
    virtual void Stopped();
    [[nodiscard]] virtual bool IsSource() const;
    [[nodiscard]] virtual bool IsLive() const { return false; }
    [[nodiscard]] virtual bool WritesFile() const { return false; }
    // The sink element that finishes a file, while data can reach it (an
    // input is connected); null otherwise. Stopping waits for its end of stream.
    virtual GstElement* ActiveFileSink() { return nullptr; }
    // Multiplexers and writers: whether a media sample entered during the
    // last run (headers and an empty index alone do not make a recording).
    [[nodiscard]] virtual bool DeliveredMedia() const { return true; }
    [[nodiscard]] virtual bool IsVideoRenderer() const { return false; }
    // The video window of a renderer (null for other filters).
    virtual IVideoWindow* VideoWindow() { return nullptr; }

  protected:
    // target: the element pad the pin stands for (null: set later).
    Pin* AddPin(PIN_DIRECTION dir, const std::wstring& name, const GUID& category,
                std::vector<AM_MEDIA_TYPE> types, GstRef<GstPad> target);
    // AddChain into this filter's bin.
    [[nodiscard]] bool AddChain(std::initializer_list<GstElement*> elements);

    RefCount refs_;
    CLSID clsid_;
    GstRef<GstElement> bin_;
    std::vector<std::unique_ptr<Pin>> pins_;
    FilterGraph* graph_ = nullptr;
    std::wstring name_;
    FILTER_STATE state_ = State_Stopped;
};

// Checks that a file can be created or overwritten (for writers at run).
[[nodiscard]] HRESULT CheckWritableFile(const std::string& path);
// Whether the name holds something a writer must not take away: anything
// but a missing name or an empty regular file (a recording's name made
// beforehand, as the private temporary folder makes them).
[[nodiscard]] bool HoldsContent(const std::string& path);

}  // namespace velmo::dshow
