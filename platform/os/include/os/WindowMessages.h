// Window messages as this suite dispatches them: the message record, the
// numbers and event codes of the system notifications the windows react to,
// the device-interface record of a device change, and the pure translations
// from Linux events (device hot-plug, logind sleep and session signals, the
// end of the session) into messages. A notification with no translation is
// dropped (the translation gives nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velmo/DeviceClasses.h>
#include <velmo/WinTypes.h>

namespace velmo::os {

constexpr UINT WM_MOVE = 3;
constexpr UINT WM_QUERYENDSESSION = 17;
constexpr UINT WM_ENDSESSION = 22;
constexpr UINT WM_POWERBROADCAST = 536;
constexpr UINT WM_DEVICECHANGE = 537;
constexpr UINT WM_MOUSELEAVE = 675;
constexpr UINT WM_WTSSESSION_CHANGE = 689;
constexpr UINT WM_USER = 1024;
constexpr UINT kCameraArrivedMessage = WM_USER + 1;  // 1025, self-posted by the main window
constexpr UINT WM_GRAPHNOTIFY = 0x8001;

// WM_DEVICECHANGE events.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// WM_POWERBROADCAST events.
constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;

// WM_WTSSESSION_CHANGE events.
constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 2;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;

// The interface class of USB devices.
inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = kUsbDeviceInterfaceClass;

// The fixed head of a device-interface record; the NUL-terminated name
// (8-bit or UTF-16LE text) follows at offsetof(..., dbcc_name) and the
// record is dbcc_size bytes long in all.
struct DEV_BROADCAST_DEVICEINTERFACE {
    std::uint32_t dbcc_size = 0;
    std::uint32_t dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::uint32_t dbcc_reserved = 0;
    GUID dbcc_classguid;
    std::uint8_t dbcc_name[4] = {};  // first bytes of the name; see dbcc_size
};
constexpr std::size_t kDeviceInterfaceNameOffset =
    offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name);

// A posted message. lParam of a device change points into `data`, which the
// message keeps alive; copying the message shares it.
struct Message {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// A window as far as the notification sources are concerned.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Builds a device-interface record for a device path: class GUID, type 5
// and the name NUL-terminated, as UTF-16LE when `utf16` (what Windows sends
// to a Unicode window) or as 8-bit text.
std::vector<std::uint8_t> MakeDeviceInterfaceRecord(const GUID& classGuid, std::string_view name,
                                                    bool utf16);

// Reads the device name out of a record of `size` bytes the way the main
// window does: when the name's second byte is not zero it is 8-bit text,
// otherwise UTF-16LE converted to UTF-8; at most 256 bytes; never reads past
// dbcc_size or `size`. Empty for a record that is too short or not of type 5.
std::string ReadDeviceInterfaceName(const void* record, std::size_t size);

enum class DeviceEvent { kArrival, kQueryRemove, kRemoveComplete };

// WM_DEVICECHANGE for a device interface of `classGuid` at `devicePath`.
Message TranslateDeviceEvent(DeviceEvent event, const GUID& classGuid, std::string_view devicePath,
                             bool utf16 = true);

// logind's PrepareForSleep(start): true → suspend (536/4), false → resume (536/7).
Message TranslatePrepareForSleep(bool start);

// The session's Active property: inactive → console disconnect (689/2),
// active → console connect (689/1).
Message TranslateSessionActive(bool active);

// A logind session signal by name: "Lock" → 689/7, "Unlock" → 689/8;
// nothing for any other signal.
std::optional<Message> TranslateSessionSignal(std::string_view signalName);

// The end of the session: WM_QUERYENDSESSION, then WM_ENDSESSION with
// wParam 1 (the session ends).
std::vector<Message> TranslateEndSession();

}  // namespace velmo::os
