// The system device enumerator object (internal declaration).
#pragma once

#include <dshow/DShow.h>

#include <vector>

namespace velmo::dshow {

class SystemDeviceEnum final : public ICreateDevEnum {
  public:
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override;
    [[nodiscard]] HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out,
                                                DWORD flags) override;

  private:
    RefCount refs_;
};

// The devices layer's cameras and microphones, in its enumeration order.
void AddVideoInputMonikers(std::vector<ComPtr<IMoniker>>* items);
void AddAudioInputMonikers(std::vector<ComPtr<IMoniker>>* items);

}  // namespace velmo::dshow
