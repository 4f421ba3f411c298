// Checking an extension-unit property request before any device sees it, so
// that the simulated bridge and the UVC ioctl path refuse the same requests.
#pragma once

#include <devices/DeviceProperties.h>

namespace velmo::devices {

// Validates a KsProperty call for the vendor unit. Returns S_OK and sets
// *isSet, or the HRESULT the call must fail with (E_POINTER, E_INVALIDARG,
// kPropertyNotFound, E_NOTIMPL); *flags receives the flags word when the
// request was long enough to hold one.
[[nodiscard]] HRESULT CheckXuRequest(const void* property, ULONG propertyLength, const void* data,
                                     ULONG dataLength, bool* isSet, ULONG* flags);

}  // namespace velmo::devices
