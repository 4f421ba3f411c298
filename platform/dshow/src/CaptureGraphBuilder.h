// The capture graph builder object (internal declaration).
#pragma once

#include "BaseFilter.h"

namespace velmo::dshow {

// Declares the reference-counted builder that works on one filter graph at a time, kept between
// calls, so the graph has to be set before files or streams are.
class FilterGraph;

class CaptureGraphBuilder final : public ICaptureGraphBuilder2 {
  public:
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;
    [[nodiscard]] HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    [[nodiscard]] HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    [[nodiscard]] HRESULT SetOutputFileName(const GUID* type, const wchar_t* file,
                                            IBaseFilter** mux, IFileSinkFilter** sink) override;
    [[nodiscard]] HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                        REFIID iid, void** out) override;
    [[nodiscard]] HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                       IBaseFilter* intermediate, IBaseFilter* sink) override;
    [[nodiscard]] HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category,
                                  const GUID* type, BOOL unconnected, int index,
                                  IPin** out) override;

  private:
    RefCount refs_;
    // Null until SetFiltergraph succeeds. GetFiltergraph, SetOutputFileName and RenderStream
    // answer E_UNEXPECTED while it is null, once their pointer arguments have passed;
    // FindInterface and FindPin work on the objects given and do not need it.
    ComPtr<FilterGraph> graph_;
};

}  // namespace velmo::dshow
