// The fake implementations of camctl's two factories.
#include "FakeBackend.h"

namespace velmo::camctl {
namespace testing {

// Answers both factories from one process-wide FakeSystem, built on first use. The enumerator
// wraps each configured FakeDevice in a Moniker, whose Bind hands out that device's shared filter,
// while Settings reads from and records into the same state. Nothing here resets that state, so it
// carries over between tests in one process.
FakeSystem& System() {
    static FakeSystem system;
    return system;
}

namespace {

class Moniker final : public DeviceMoniker {
  public:
    explicit Moniker(FakeDevice* device) : device_(device) {}
    std::string DisplayName() override { return device_->DisplayName; }
    std::shared_ptr<CaptureFilter> Bind() override {
        // Counts attempts, so a device with Binds set to false is counted too.
        ++device_->BindCount;
        return device_->Binds ? device_->Filter : nullptr;
    }

  private:
    // Not owned: points into System().Devices, so growing or clearing that vector while a moniker
    // lives leaves it dangling.
    FakeDevice* device_;
};

class Enumerator final : public DeviceEnumerator {
  public:
    HRESULT VideoInputDevices(std::vector<std::unique_ptr<DeviceMoniker>>* devices) override {
        for (auto& d : System().Devices)
            devices->push_back(std::make_unique<Moniker>(&d));
        // Checked after the list is filled, so a failing result still comes with monikers.
        if (System().CategoryResult != S_OK)
            return System().CategoryResult;
        return devices->empty() ? S_FALSE : S_OK;
    }
};

class Settings final : public CameraSettings {
  public:
    bool Open() override { return System().KeyExists; }
    void WriteRunningDevice(const std::string& text) override {
        System().RunningDeviceWrites.push_back(text);
    }
    ProductStrings ReadProductStrings() override {
        ProductStrings strings;
        for (int i = 0; i < kProductStringCount; ++i) {
            auto it = System().Values.find(ProductStringValueName(i));
            // An absent value leaves its slot default-constructed.
            if (it == System().Values.end())
                continue;
            const auto& v = it->second;
            strings[i] =
                ProductStringFromData(reinterpret_cast<const unsigned char*>(v.data()), v.size());
        }
        return strings;
    }
};

}  // namespace
}  // namespace testing

std::unique_ptr<DeviceEnumerator> CreateSystemDeviceEnumerator() {
    if (!testing::System().EnumeratorCreated)
        return nullptr;
    return std::make_unique<testing::Enumerator>();
}

std::unique_ptr<CameraSettings> CreateRegistrySettings() {
    return std::make_unique<testing::Settings>();
}

}  // namespace velmo::camctl
