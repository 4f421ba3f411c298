// Device-interface records and the translations of Linux events into
// window messages.
#include "os/WindowMessages.h"

#include <cstring>

namespace velmo::os {

namespace {

constexpr std::size_t kMaxNameBytes = 255;  // a 256-byte buffer with its terminator

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            length = 2;
        } else if ((c >> 4) == 0xE) {
            length = 3;
        } else if ((c >> 3) == 0x1E) {
            length = 4;
        }
        if (length > 1) {
            if (i + length > text.size()) {
                length = 1;
            } else {
                cp = c & (0xFF >> (length + 1));
                for (std::size_t k = 1; k < length; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
                    if ((cc >> 6) != 0x2) {
                        cp = 0xFFFD;
                        length = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

Message Simple(UINT message, WPARAM wParam) {
    Message m;
    m.message = message;
    m.wParam = wParam;
    return m;
}

}  // namespace

std::vector<std::uint8_t> MakeDeviceInterfaceRecord(const GUID& classGuid, std::string_view name,
                                                    bool utf16) {
    std::vector<std::uint8_t> nameBytes;
    if (utf16) {
        for (char16_t unit : Utf16FromUtf8(name)) {
            nameBytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            nameBytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        nameBytes.push_back(0);
        nameBytes.push_back(0);
    } else {
        nameBytes.assign(name.begin(), name.end());
        nameBytes.push_back(0);
    }
    std::size_t size = kDeviceInterfaceNameOffset + nameBytes.size();
    if (size < sizeof(DEV_BROADCAST_DEVICEINTERFACE))
        size = sizeof(DEV_BROADCAST_DEVICEINTERFACE);
    std::vector<std::uint8_t> record(size, 0);
    DEV_BROADCAST_DEVICEINTERFACE head;
    head.dbcc_size = static_cast<std::uint32_t>(size);
    head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    head.dbcc_classguid = classGuid;
    std::memcpy(record.data(), &head, kDeviceInterfaceNameOffset);
    std::memcpy(record.data() + kDeviceInterfaceNameOffset, nameBytes.data(), nameBytes.size());
    return record;
}

std::string ReadDeviceInterfaceName(const void* record, std::size_t size) {
    if (record == nullptr || size <= kDeviceInterfaceNameOffset)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    std::uint32_t declared = 0;
    std::uint32_t type = 0;
    std::memcpy(&declared, bytes, sizeof declared);
    std::memcpy(&type, bytes + 4, sizeof type);
    if (type != DBT_DEVTYP_DEVICEINTERFACE)
        return {};
    const std::size_t limit = declared < size ? declared : size;
    if (limit <= kDeviceInterfaceNameOffset)
        return {};
    const std::uint8_t* name = bytes + kDeviceInterfaceNameOffset;
    const std::size_t available = limit - kDeviceInterfaceNameOffset;

    std::string out;
    if (available < 2 || name[1] != 0) {
        for (std::size_t i = 0; i < available && name[i] != 0 && out.size() < kMaxNameBytes; ++i) {
            out += static_cast<char>(name[i]);
        }
        return out;
    }
    std::size_t i = 0;
    while (i + 1 < available) {
        char32_t unit = static_cast<char32_t>(name[i] | (name[i + 1] << 8));
        i += 2;
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < available) {
            const char32_t low = static_cast<char32_t>(name[i] | (name[i + 1] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                unit = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        std::string encoded;
        AppendUtf8(encoded, unit);
        if (out.size() + encoded.size() > kMaxNameBytes)
            break;
        out += encoded;
    }
    return out;
}

Message TranslateDeviceEvent(DeviceEvent event, const GUID& classGuid, std::string_view devicePath,
                             bool utf16) {
    WPARAM code = DBT_DEVICEARRIVAL;
    switch (event) {
        case DeviceEvent::kArrival:
            code = DBT_DEVICEARRIVAL;
            break;
        case DeviceEvent::kQueryRemove:
            code = DBT_DEVICEQUERYREMOVE;
            break;
        case DeviceEvent::kRemoveComplete:
            code = DBT_DEVICEREMOVECOMPLETE;
            break;
    }
    auto data = std::make_shared<const std::vector<std::uint8_t>>(
        MakeDeviceInterfaceRecord(classGuid, devicePath, utf16));
    Message m = Simple(WM_DEVICECHANGE, code);
    m.lParam = reinterpret_cast<LPARAM>(data->data());
    m.data = std::move(data);
    return m;
}

Message TranslatePrepareForSleep(bool start) {
    return Simple(WM_POWERBROADCAST, start ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND);
}

Message TranslateSessionActive(bool active) {
    return Simple(WM_WTSSESSION_CHANGE, active ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT);
}

std::optional<Message> TranslateSessionSignal(std::string_view signalName) {
    if (signalName == "Lock")
        return Simple(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    if (signalName == "Unlock")
        return Simple(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    return std::nullopt;
}

std::vector<Message> TranslateEndSession() {
    return {Simple(WM_QUERYENDSESSION, 0), Simple(WM_ENDSESSION, 1)};
}

}  // namespace velmo::os
