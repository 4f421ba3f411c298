// The nine C exports of camctl: the handle, the process-wide ASIC address and
// the re-entry flag, and the routing of each property code by its class.
#include <camctl/camctl.h>

#include "CameraHandle.h"
#include "PropertyCodes.h"
#include "SharedSection.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

using namespace velmo;
using namespace velmo::camctl;

namespace {

// The bridge's control register address; 0 until SetASICAddr.
std::uint16_t asicAddress = 0;

// Raised while a get or set runs, so that a call re-entered from a message
// handler during a device request is refused instead of interleaving with it.
bool CallInProgress = false;

// Handles handed out by CM_Open and not yet closed. A closed or foreign
// pointer is refused rather than dereferenced.
std::mutex handlesMutex;
std::set<void*> liveHandles;

// Handles closed from inside a running get or set (a message handler during a
// device request); they are freed once that call has returned.
std::vector<CameraHandle*> pendingDeletes;

void DeleteHandle(CameraHandle* camera) {
    camera->Parameter.reset();
    camera->Filter.reset();
    delete camera;
}

CameraHandle* LiveHandle(void* handle) {
    if (handle == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(handlesMutex);
    return liveHandles.count(handle) ? static_cast<CameraHandle*>(handle) : nullptr;
}

class CallGuard {
  public:
    CallGuard() : entered_(!CallInProgress) {
        if (entered_)
            CallInProgress = true;
    }
    ~CallGuard() {
        if (!entered_)
            return;
        CallInProgress = false;
        std::vector<CameraHandle*> closed;
        closed.swap(pendingDeletes);
        for (CameraHandle* camera : closed)
            DeleteHandle(camera);
    }
    [[nodiscard]] bool Entered() const { return entered_; }

  private:
    bool entered_;
};

std::shared_ptr<PropertyControl> InterfaceFor(CameraHandle* camera, PropertyClass cls) {
    return cls == PropertyClass::kVideoProcAmp ? camera->Filter->QueryVideoProcAmp()
                                               : camera->Filter->QueryCameraControl();
}

long InterfaceProperty(unsigned long code, PropertyClass cls) {
    return static_cast<long>(
        code - (cls == PropertyClass::kVideoProcAmp ? kVideoProcAmpBase : kCameraControlBase));
}

}  // namespace

extern "C" {

CAMCTL_API int CM_Open(void** handle) {
    if (handle == nullptr)
        return 0;  // nowhere to hand a camera out: nothing is touched
    *handle = nullptr;
    auto camera = std::make_unique<CameraHandle>();
    camera->Parameter = std::make_unique<UvcBridgeParameter>(asicAddress);
    std::unique_ptr<DeviceEnumerator> enumerator = CreateSystemDeviceEnumerator();
    std::unique_ptr<CameraSettings> settings = CreateRegistrySettings();
    if (!OpenCamera(enumerator.get(), settings.get(), camera.get()))
        return 0;
    CameraHandle* raw = camera.release();
    {
        std::lock_guard<std::mutex> lock(handlesMutex);
        liveHandles.insert(raw);
    }
    *handle = raw;
    return 1;
}

CAMCTL_API int CM_Close(void* handle) {
    CameraHandle* camera = nullptr;
    {
        std::lock_guard<std::mutex> lock(handlesMutex);
        if (handle == nullptr || liveHandles.erase(handle) == 0)
            return 0;
        camera = static_cast<CameraHandle*>(handle);
    }
    if (CallInProgress)
        pendingDeletes.push_back(camera);
    else
        DeleteHandle(camera);
    return 1;
}

CAMCTL_API int CM_GetCapabilities(unsigned long code) {
    return ClassOf(code) != PropertyClass::kNone ? 1 : 0;
}

CAMCTL_API int CM_GetProperties(void* handle, unsigned long code, void* entry) {
    CallGuard guard;
    if (!guard.Entered())
        return 1;
    CameraHandle* camera = LiveHandle(handle);
    if (camera == nullptr || !camera->Filter || entry == nullptr || !CM_GetCapabilities(code))
        return 1;
    PropertyClass cls = ClassOf(code);
    switch (cls) {
        case PropertyClass::kVideoProcAmp:
        case PropertyClass::kCameraControl: {
            auto control = InterfaceFor(camera, cls);
            if (!control)
                return 1;
            auto* out = static_cast<PropertyEntry*>(entry);
            long value = out->Value, flags = out->Flags;
            HRESULT hr = control->Get(InterfaceProperty(code, cls), &value, &flags);
            out->Value = static_cast<std::int32_t>(value);
            out->Flags = static_cast<std::int32_t>(flags);
            return hr;
        }
        case PropertyClass::kBridgeRegister: {
            std::int32_t value = 0;
            bool ok = code == kCodeSensorMode ? camera->Parameter->GetSensorMode(&value)
                                              : camera->Parameter->GetControlBit(
                                                    asicAddress, ControlRegisterBit(code), &value);
            if (!ok)
                return 1;
            auto* out = static_cast<PropertyEntry*>(entry);
            out->Value = value;
            out->Flags = 0;
            return 0;
        }
        case PropertyClass::kProductString: {
            const char* text = camera->ProductString;
            std::memcpy(entry, text, std::strlen(text) + 1);
            return 0;
        }
        default:
            return 1;  // 3000 and 3001 are set-only
    }
}

CAMCTL_API int CM_SetProperties(void* handle, unsigned long code, void* entry) {
    CallGuard guard;
    if (!guard.Entered())
        return 1;
    CameraHandle* camera = LiveHandle(handle);
    if (camera == nullptr || !camera->Filter || entry == nullptr || !CM_GetCapabilities(code))
        return 1;
    const auto* in = static_cast<const PropertyEntry*>(entry);
    PropertyClass cls = ClassOf(code);
    switch (cls) {
        case PropertyClass::kVideoProcAmp:
        case PropertyClass::kCameraControl: {
            auto control = InterfaceFor(camera, cls);
            if (!control)
                return 1;
            return control->Set(InterfaceProperty(code, cls), in->Value, in->Flags);
        }
        case PropertyClass::kBridgeRegister: {
            bool ok = code == kCodeSensorMode
                          ? camera->Parameter->SetSensorMode(in->Value)
                          : camera->Parameter->SetControlBit(asicAddress, ControlRegisterBit(code),
                                                             in->Value);
            return ok ? 0 : 1;
        }
        case PropertyClass::kBitZeroOn:
        case PropertyClass::kBitZeroOff:
            return camera->Parameter->SwitchBitZero(asicAddress, cls == PropertyClass::kBitZeroOn)
                       ? 0
                       : 1;
        default:
            return 1;  // 2500 is get-only
    }
}

CAMCTL_API int GetPropertiesRange(void* handle, unsigned long code, void* range) {
    CameraHandle* camera = LiveHandle(handle);
    if (camera == nullptr || !camera->Filter || range == nullptr || !CM_GetCapabilities(code))
        return 1;
    PropertyClass cls = ClassOf(code);
    auto* out = static_cast<PropertyRange*>(range);
    switch (cls) {
        case PropertyClass::kVideoProcAmp:
        case PropertyClass::kCameraControl: {
            auto control = InterfaceFor(camera, cls);
            if (!control)
                return 1;
            long min = 0, max = 0, step = 0, def = 0, caps = 0;
            HRESULT hr =
                control->GetRange(InterfaceProperty(code, cls), &min, &max, &step, &def, &caps);
            if (SUCCEEDED(hr)) {
                out->Min = static_cast<std::int32_t>(min);
                out->Max = static_cast<std::int32_t>(max);
                out->SteppingDelta = static_cast<std::int32_t>(step);
                out->Default = static_cast<std::int32_t>(def);
                out->CapsFlags = static_cast<std::int32_t>(caps);
            }
            return hr;
        }
        case PropertyClass::kBridgeRegister:
            *out = PropertyRange{0, 1, 0, 0, 0};
            return 0;
        default:
            return 0;  // 2500, 3000 and 3001 have no range
    }
}

CAMCTL_API int SetASICAddr(unsigned long address) {
    asicAddress = static_cast<std::uint16_t>(address & 0xFFFF);
    return 1;
}

CAMCTL_API int CM_MapOpen(void** section, _FileMapping** view) {
    if (section == nullptr || view == nullptr) {
        if (view != nullptr)
            *view = nullptr;
        return 0;
    }
    return MapOpen(section, view) ? 1 : 0;
}

CAMCTL_API int CM_MapClose(void** section, _FileMapping** view) {
    MapClose(section, view);
    return 1;
}

}  // extern "C"
