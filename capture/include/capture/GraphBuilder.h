// GraphBuilder: carries a GraphPlan out on the media layer. Each step's
// HRESULT goes into a report, and the build's outcome (the first failure of
// a link the build cannot do without) is read from that report, so no failed
// connection goes unseen.
#pragma once

#include <capture/GraphPlan.h>
#include <dshow/DShow.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::capture {

struct GraphReport {
    struct Entry {
        std::string step;  // Describe() of the step
        HRESULT result;
    };
    std::vector<Entry> entries;
    // The first failure of a link the build needs; S_OK when none failed.
    HRESULT outcome = S_OK;
    // The Windows Media profile's load result, when a profile was read.
    std::optional<HRESULT> profileResult;
    // The held recording streams (null where the plan holds none or the
    // stream control could not be had).
    dshow::ComPtr<dshow::IAMStreamControl> video, audio;
    // The plan's fallback was taken.
    bool fellBack = false;
};

class GraphBuilder {
  public:
    struct Hooks {
        // The compressor the component's settings name, or null.
        std::function<dshow::ComPtr<dshow::IBaseFilter>(bool video)> compressor;
        // Suggests count buffers to the microphone.
        std::function<void(int count)> audioBuffers;
    };

    GraphBuilder(dshow::IGraphBuilder* graph, dshow::ICaptureGraphBuilder2* builder,
                 std::wstring outputFile, Hooks hooks);

    // The filters made before the plan runs.
    void Set(Node node, dshow::IBaseFilter* filter);
    dshow::IBaseFilter* Get(Node node) const;

    GraphReport Carry(const GraphPlan& plan);
    GraphReport Carry(const std::vector<GraphStep>& steps);

    // upstream's output to downstream's input, by pin category first and any
    // pin next. E_POINTER when a filter or the graph is missing.
    [[nodiscard]] static HRESULT Connect(dshow::ICaptureGraphBuilder2* builder,
                                         dshow::IGraphBuilder* graph, dshow::IBaseFilter* upstream,
                                         dshow::IBaseFilter* downstream, const GUID* category,
                                         const GUID* type);
    // The stream control of filter's first free output pin of category and type.
    [[nodiscard]] static HRESULT StreamControl(dshow::ICaptureGraphBuilder2* builder,
                                               dshow::IBaseFilter* filter, const GUID* category,
                                               const GUID* type,
                                               dshow::ComPtr<dshow::IAMStreamControl>* out);
    // Makes a filter of clsid and adds it to graph as name.
    [[nodiscard]] static HRESULT AddByClsid(dshow::IGraphBuilder* graph, const wchar_t* name,
                                            dshow::ComPtr<dshow::IBaseFilter>* out,
                                            const CLSID& clsid);

    // filter's first pin of direction, or null.
    static dshow::ComPtr<dshow::IPin> PinOf(dshow::IBaseFilter* filter,
                                            dshow::PIN_DIRECTION direction);
    // Disconnects and removes, depth first, every filter downstream of filter.
    static void RemoveDownstream(dshow::IBaseFilter* filter, dshow::IGraphBuilder* graph);
    // Registers graph in the running object table as "FilterGraph %08x pid
    // %08x" (the graph's pointer and the process id); the registration number,
    // 0 when graph is null or the table cannot be had or refuses it.
    [[nodiscard]] static DWORD RegisterInRot(dshow::IGraphBuilder* graph);
    static void RevokeFromRot(DWORD registration);
    // Switches off the DirectDraw surfaces of a filter named "Video Renderer".
    static void SwitchOffOverlay(dshow::IGraphBuilder* graph);

  private:
    // False when the plan must continue with its fallback.
    [[nodiscard]] bool Run(const GraphStep& step, GraphReport* report, bool* tolerantFailed);
    [[nodiscard]] HRESULT MakeWriter(Node node);
    [[nodiscard]] HRESULT LoadProfile(const std::string& path, GraphReport* report);
    [[nodiscard]] HRESULT AddFilter(const GraphStep& step);
    [[nodiscard]] HRESULT Link(Node from, Node to, const GraphStep& step);

    dshow::IGraphBuilder* graph_;
    dshow::ICaptureGraphBuilder2* builder_;
    std::wstring outputFile_;
    Hooks hooks_;
    std::array<dshow::ComPtr<dshow::IBaseFilter>, kNodeCount> nodes_;
};

}  // namespace velmo::capture
