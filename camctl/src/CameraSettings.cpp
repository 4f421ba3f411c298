// CameraSettings over the settings store's root key "Software\VelmoWebcam".
#include "CameraSettings.h"

#include <store/KeyValueStore.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>

namespace velmo::camctl {
namespace {

class StoreSettings final : public CameraSettings {
  public:
    explicit StoreSettings(store::KeyValueStore& store) : key_(store) {}

    [[nodiscard]] bool Open() override {
        if (key_.IsOpen())
            return true;
        return key_.Open(store::kRootKeyPath, reg::KEY_QUERY_VALUE | reg::KEY_SET_VALUE) ==
               store::ERROR_SUCCESS;
    }

    void WriteRunningDevice(const std::string& text) override {
        if (!key_.IsOpen())
            return;
        const auto* data = reinterpret_cast<const store::BYTE*>(text.c_str());
        store::DWORD size = text.empty() ? 0 : static_cast<store::DWORD>(text.size() + 1);
        // The camera is open whether or not the note could be stored; the
        // value only tells other programs which camera that was.
        (void)key_.Store().Write(key_.Get(), store::kRunningDevice, store::REG_SZ, data, size);
    }

    ProductStrings ReadProductStrings() override {
        ProductStrings strings;
        if (!key_.IsOpen())
            return strings;
        for (int i = 0; i < kProductStringCount; ++i) {
            store::BYTE buffer[kProductStringSize] = {};
            store::DWORD size = sizeof buffer;
            if (key_.Store().Read(key_.Get(), ProductStringValueName(i), nullptr, buffer, &size) !=
                store::ERROR_SUCCESS)
                continue;
            strings[i] = ProductStringFromData(buffer, size);
        }
        return strings;
    }

  private:
    store::ScopedKey key_;
};

}  // namespace

std::unique_ptr<CameraSettings> CreateRegistrySettings() {
    return std::make_unique<StoreSettings>(store::CurrentUserStore());
}

}  // namespace velmo::camctl
