// CameraDevices over the device layer: the video input category, bound
// cameras and their property interfaces and extension-unit channel.
#include "CameraDevices.h"

#include <devices/DeviceProperties.h>
#include <devices/VideoDevice.h>

namespace velmo::camctl {
namespace {

template <typename Interface>
class DevicePropertyControl final : public PropertyControl {
  public:
    // capture keeps the interface's owner alive as long as this object.
    DevicePropertyControl(std::shared_ptr<devices::IVideoCapture> capture, Interface* control)
        : capture_(std::move(capture)), control_(control) {}

    [[nodiscard]] HRESULT GetRange(long property, long* min, long* max, long* steppingDelta,
                                   long* defaultValue, long* capsFlags) override {
        LONG a = 0, b = 0, c = 0, d = 0, e = 0;
        HRESULT hr = control_->GetRange(static_cast<LONG>(property), &a, &b, &c, &d, &e);
        if (SUCCEEDED(hr)) {
            *min = a;
            *max = b;
            *steppingDelta = c;
            *defaultValue = d;
            *capsFlags = e;
        }
        return hr;
    }
    [[nodiscard]] HRESULT Set(long property, long value, long flags) override {
        return control_->Set(static_cast<LONG>(property), static_cast<LONG>(value),
                             static_cast<LONG>(flags));
    }
    [[nodiscard]] HRESULT Get(long property, long* value, long* flags) override {
        LONG v = static_cast<LONG>(*value), f = static_cast<LONG>(*flags);
        HRESULT hr = control_->Get(static_cast<LONG>(property), &v, &f);
        if (SUCCEEDED(hr)) {
            *value = v;
            *flags = f;
        }
        return hr;
    }

  private:
    std::shared_ptr<devices::IVideoCapture> capture_;
    Interface* control_;
};

class DeviceKsControl final : public KsControl {
  public:
    DeviceKsControl(std::shared_ptr<devices::IVideoCapture> capture,
                    devices::IExtensionUnitControl* unit)
        : capture_(std::move(capture)), unit_(unit) {}

    [[nodiscard]] HRESULT KsProperty(const KsPropertyNode& property, BYTE* data, ULONG dataLength,
                                     ULONG* bytesReturned) override {
        devices::KsPropertyNode request;
        request.Set = property.Set;
        request.Id = property.Id;
        request.Flags = property.Flags;
        request.NodeId = property.NodeId;
        request.Reserved = property.Reserved;
        return unit_->KsProperty(&request, sizeof request, data, dataLength, bytesReturned);
    }

  private:
    std::shared_ptr<devices::IVideoCapture> capture_;
    devices::IExtensionUnitControl* unit_;
};

class DeviceFilter final : public CaptureFilter {
  public:
    explicit DeviceFilter(std::shared_ptr<devices::IVideoCapture> capture)
        : capture_(std::move(capture)) {}

    std::shared_ptr<PropertyControl> QueryVideoProcAmp() override {
        devices::IVideoProcAmp* amp = capture_->ProcAmp();
        if (amp == nullptr)
            return nullptr;
        return std::make_shared<DevicePropertyControl<devices::IVideoProcAmp>>(capture_, amp);
    }
    std::shared_ptr<PropertyControl> QueryCameraControl() override {
        devices::ICameraControl* control = capture_->CameraControl();
        if (control == nullptr)
            return nullptr;
        return std::make_shared<DevicePropertyControl<devices::ICameraControl>>(capture_, control);
    }
    std::shared_ptr<KsControl> QueryKsControl() override {
        devices::IExtensionUnitControl* unit = capture_->ExtensionUnit();
        if (unit == nullptr)
            return nullptr;
        return std::make_shared<DeviceKsControl>(capture_, unit);
    }

  private:
    std::shared_ptr<devices::IVideoCapture> capture_;
};

class DeviceEntry final : public DeviceMoniker {
  public:
    explicit DeviceEntry(std::shared_ptr<devices::IVideoInputDevice> device)
        : device_(std::move(device)) {}

    std::string DisplayName() override { return device_->DisplayName(); }
    std::shared_ptr<CaptureFilter> Bind() override {
        std::shared_ptr<devices::IVideoCapture> capture;
        if (device_->Bind(&capture) != S_OK || !capture)
            return nullptr;
        return std::make_shared<DeviceFilter>(std::move(capture));
    }

  private:
    std::shared_ptr<devices::IVideoInputDevice> device_;
};

class SystemDeviceEnumerator final : public DeviceEnumerator {
  public:
    [[nodiscard]] HRESULT VideoInputDevices(
        std::vector<std::unique_ptr<DeviceMoniker>>* devices) override {
        devices->clear();
        for (auto& device : devices::EnumerateVideoInputDevices())
            if (device)
                devices->push_back(std::make_unique<DeviceEntry>(std::move(device)));
        return devices->empty() ? S_FALSE : S_OK;
    }
};

}  // namespace

std::unique_ptr<DeviceEnumerator> CreateSystemDeviceEnumerator() {
    return std::make_unique<SystemDeviceEnumerator>();
}

}  // namespace velmo::camctl
