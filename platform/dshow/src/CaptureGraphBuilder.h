// The capture graph builder object (internal declaration).
#pragma once

#include "BaseFilter.h"

namespace velmo::dshow {

class FilterGraph;

class CaptureGraphBuilder final : public ICaptureGraphBuilder2 {
  public:
    VELMO_IMPLEMENT_REFCOUNT()
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    HRESULT SetOutputFileName(const GUID* type, const wchar_t* file, IBaseFilter** mux,
                              IFileSinkFilter** sink) override;
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                          void** out) override;
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                         IBaseFilter* intermediate, IBaseFilter* sink) override;
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** out) override;

  private:
    RefCount refs_;
    ComPtr<FilterGraph> graph_;
};

}  // namespace velmo::dshow
