// MachineKeys over HKEY_LOCAL_MACHINE of the registry layer.
#include "UvcFlagWalk.h"

#include <registry/Registry.h>

namespace velmo::uvctune {
namespace {

// Reaches the local machine's keys for the flag walk by turning each MachineKeys call into one
// call of the registry layer. A Key is the layer's HKEY carried as an opaque pointer, so Handle
// only casts it back. Both open methods go through Open and differ just in the access they ask
// for. A key that was opened belongs to the caller, who ends its use with Close.
class LocalMachineKeys final : public MachineKeys {
  public:
    Key OpenForRead(const std::string& path) override { return Open(path, reg::KEY_READ); }
    Key OpenForWrite(const std::string& path) override {
        return Open(path, reg::KEY_SET_VALUE | reg::KEY_CREATE_SUB_KEY);
    }
    [[nodiscard]] bool SubKeyCount(Key key, std::uint32_t* count) override {
        velmo::DWORD n = 0;
        if (reg::RegQueryInfoKey(Handle(key), &n, nullptr) != velmo::ERROR_SUCCESS)
            return false;
        *count = n;
        return true;
    }
    [[nodiscard]] bool SubKeyName(Key key, std::uint32_t index, std::string* name) override {
        if (reg::RegEnumKeyEx(Handle(key), index, name) != velmo::ERROR_SUCCESS)
            return false;
        // The size must stay below the limit to leave room for a terminator: 4095 characters pass,
        // 4096 do not. On that failure the name has already been stored in the caller's string.
        return name->size() < kNameBufferSize;
    }
    [[nodiscard]] bool QueryText(Key key, const std::string& name, std::string* text) override {
        velmo::BYTE buffer[kNameBufferSize];
        velmo::DWORD size = sizeof buffer;
        if (reg::RegQueryValueEx(Handle(key), name, nullptr, buffer, &size) != velmo::ERROR_SUCCESS)
            return false;
        std::size_t length = 0;
        // The stored bytes need not end in a zero, so the scan is also bounded by the size that
        // the query returned.
        while (length < size && buffer[length] != 0)
            ++length;
        text->assign(reinterpret_cast<const char*>(buffer), length);
        return true;
    }
    [[nodiscard]] bool SetDword(Key key, const std::string& name, std::uint32_t value) override {
        // The value is laid out low byte first whatever the host's byte order: 16 becomes 10 00 00
        // 00 in hex.
        velmo::BYTE data[4] = {
            static_cast<velmo::BYTE>(value), static_cast<velmo::BYTE>(value >> 8),
            static_cast<velmo::BYTE>(value >> 16), static_cast<velmo::BYTE>(value >> 24)};
        return reg::RegSetValueEx(Handle(key), name, reg::REG_DWORD, data, 4) ==
               velmo::ERROR_SUCCESS;
    }
    void Close(Key key) override {
        if (key != nullptr)
            reg::RegCloseKey(Handle(key));
    }

  private:
    static reg::HKEY Handle(Key key) { return static_cast<reg::HKEY>(key); }
    static Key Open(const std::string& path, reg::REGSAM sam) {
        reg::HKEY key = nullptr;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, sam, &key) != velmo::ERROR_SUCCESS)
            return nullptr;
        return key;
    }
};

}  // namespace

std::unique_ptr<MachineKeys> CreateLocalMachineKeys() {
    return std::make_unique<LocalMachineKeys>();
}

}  // namespace velmo::uvctune
