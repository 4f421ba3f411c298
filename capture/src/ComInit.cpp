// COM initialisation stand-in: counts the threads that asked, and fails on
// request.
#include "capture/ComInit.h"

#include <atomic>

namespace velmo::capture {
namespace {

std::atomic<HRESULT> forcedFailure{S_OK};
thread_local bool initialised = false;

}  // namespace

HRESULT CoInitializeEx(void*, DWORD) {
    HRESULT failure = forcedFailure.load();
    if (FAILED(failure))
        return failure;
    if (initialised)
        return S_FALSE;
    initialised = true;
    return S_OK;
}

void SetCoInitializeFailure(HRESULT hr) {
    forcedFailure.store(FAILED(hr) ? hr : S_OK);
}

}  // namespace velmo::capture
