// Making a media-layer object of a class id as the component's interface.
#pragma once

#include <dshow/DShow.h>

namespace velmo::capture {

template <class T>
[[nodiscard]] HRESULT Create(dshow::REFCLSID clsid, dshow::ComPtr<T>* out) {
    return dshow::CoCreateInstance(clsid, nullptr, dshow::CLSCTX_INPROC_SERVER, T::kIid,
                                   out->GetVoidAddressOf());
}

}  // namespace velmo::capture
