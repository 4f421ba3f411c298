// The walk that writes the UVC driver flag: every imaging-class instance of a
// USB device of the supported vendor gets "UvcFlags" = 16 in its driver key.
// The registry is reached through MachineKeys so the walk can run on the local
// machine's hive or on a fixture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velmo::uvctune {

constexpr const char* kUsbEnumKey = "SYSTEM\\ControlSet001\\Enum\\USB";
constexpr const char* kClassKey = "SYSTEM\\ControlSet001\\Control\\Class";
constexpr const char* kImagingClass = "IMAGE";
constexpr const char* kUvcFlagsValue = "UvcFlags";
constexpr std::uint32_t kUvcFlags = 16;
// Names and values are read into buffers of this size.
constexpr std::size_t kNameBufferSize = 4096;

// Keys below HKEY_LOCAL_MACHINE, opened by full path.
class MachineKeys {
  public:
    using Key = void*;
    virtual ~MachineKeys() = default;
    // Opens for reading; null when the key cannot be opened.
    virtual Key OpenForRead(const std::string& path) = 0;
    // Opens with set-value and create-subkey access; null when it cannot.
    virtual Key OpenForWrite(const std::string& path) = 0;
    // Number of immediate subkeys; false on failure.
    [[nodiscard]] virtual bool SubKeyCount(Key key, std::uint32_t* count) = 0;
    // Name of the subkey at index; false when there is none or it does not
    // fit kNameBufferSize with its terminator.
    [[nodiscard]] virtual bool SubKeyName(Key key, std::uint32_t index, std::string* name) = 0;
    // A value's text (up to its first zero); false when missing or larger
    // than kNameBufferSize.
    [[nodiscard]] virtual bool QueryText(Key key, const std::string& name, std::string* text) = 0;
    // Stores a REG_DWORD; false on failure.
    [[nodiscard]] virtual bool SetDword(Key key, const std::string& name, std::uint32_t value) = 0;
    virtual void Close(Key key) = 0;
};

// The keys of HKEY_LOCAL_MACHINE through the registry layer.
std::unique_ptr<MachineKeys> CreateLocalMachineKeys();

struct WalkResult {
    int ExitCode = 0;           // 0, or -1 when the USB key cannot be opened
    int DriverKeysWritten = 0;  // for tests and the installer's log
};

// Runs the walk. Every failure below the USB key skips that device, instance
// or driver key silently.
WalkResult RunUvcFlagWalk(MachineKeys& keys);

// ASCII upper case; other bytes stay.
std::string UpperAscii(std::string text);

}  // namespace velmo::uvctune
