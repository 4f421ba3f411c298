// The per-thread COM initialisation the capture component asks for when it
// is constructed. The media layer needs no apartment, so on this platform it
// only records the request; tests can make it fail to exercise the
// component's "CoInitialize Failed!" path.
#pragma once

#include <velmo/WinTypes.h>

namespace velmo::capture {

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Initialises COM for the calling thread. S_OK for the first call on a
// thread, S_FALSE for later ones, or the failure set by SetCoInitializeFailure.
[[nodiscard]] HRESULT CoInitializeEx(void* reserved, DWORD coInit);

// Makes every following CoInitializeEx of the process return hr (a failure
// code); S_OK restores normal behaviour.
void SetCoInitializeFailure(HRESULT hr);

// Makes CoInitializeEx fail with hr for the life of the object.
class ScopedCoInitializeFailure {
  public:
    explicit ScopedCoInitializeFailure(HRESULT hr) { SetCoInitializeFailure(hr); }
    ~ScopedCoInitializeFailure() { SetCoInitializeFailure(S_OK); }
    ScopedCoInitializeFailure(const ScopedCoInitializeFailure&) = delete;
    ScopedCoInitializeFailure& operator=(const ScopedCoInitializeFailure&) = delete;
};

}  // namespace velmo::capture
