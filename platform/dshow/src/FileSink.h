// The file name of a filter that writes one file (the file writer, the
// Windows Media writer): IFileSinkFilter, named while the filter is stopped.
#pragma once

#include "BaseFilter.h"

#include <string>

namespace velmo::dshow {

class FileSink : public IFileSinkFilter {
  public:
    explicit FileSink(const BaseFilter* filter) : filter_(*filter) {}

    [[nodiscard]] HRESULT SetFileName(const wchar_t* file, const AM_MEDIA_TYPE*) override {
        if (!file)
            return E_POINTER;
        if (!*file)
            return E_INVALIDARG;
        if (filter_.State() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        file_ = file;
        return S_OK;
    }
    [[nodiscard]] HRESULT GetCurFile(std::wstring* file, AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        *file = file_;
        if (mt)
            *mt = AM_MEDIA_TYPE{};
        return file_.empty() ? E_FAIL : S_OK;
    }

  protected:
    const std::wstring& FileName() const { return file_; }

  private:
    const BaseFilter& filter_;
    std::wstring file_;
};

}  // namespace velmo::dshow
