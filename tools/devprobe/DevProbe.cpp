// SupportCam.ini reading and the camera probe of devprobe.
#include "DevProbe.h"

#include <capture/TDirectShow.h>
#include <os/ProgramFile.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace velmo::devprobe {
namespace {

constexpr int kLineBuffer = 1024;  // 1023 characters and the terminator
constexpr std::size_t kSlotBytes = 10;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Blanks and control characters, the line end among them.
[[nodiscard]] bool IsTrimmed(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

std::string Trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && IsTrimmed(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

// The first blank-delimited word of a line ("" for a blank line).
std::string FirstWord(const std::string& line) {
    std::size_t b = 0;
    while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b])))
        ++b;
    std::size_t e = b;
    while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e])))
        ++e;
    return line.substr(b, e - b);
}

}  // namespace

std::vector<DeviceId> ReadSection(const std::string& path, const std::string& section) {
    std::vector<DeviceId> devices;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return devices;
    const std::string header = "[" + Lower(section) + "]";
    char line[kLineBuffer];
    bool found = false;
    while (std::fgets(line, sizeof line, file)) {
        if (Trim(Lower(line)) == header) {
            found = true;
            break;
        }
    }
    std::vector<DeviceId> entries;
    if (found) {
        for (int i = 0; i < kMaxDevices; ++i) {
            if (!std::fgets(line, sizeof line, file))
                break;
            // A word longer than the slot's nine characters is cut to fit it.
            char slot[kSlotBytes] = {};
            std::string word = FirstWord(Lower(line));
            std::memcpy(slot, word.data(), std::min(word.size(), kSlotBytes - 1));
            slot[4] = '\0';
            DeviceId id{std::string(slot), std::string(slot + 5)};
            if (id.vendorId == "null" && id.productId == "null")
                break;
            entries.push_back(std::move(id));
        }
    }
    std::fclose(file);
    for (DeviceId& id : entries) {
        if (id.vendorId.empty() || id.productId.empty())
            break;
        devices.push_back(std::move(id));
    }
    return devices;
}

std::string IniPathBesideProgram() {
    std::string folder = os::ProgramDirectory();
    if (folder.empty())
        return {};
    return folder + "/" + kIniFileName;
}

int ProbeDevices(const std::vector<DeviceId>& devices) {
    capture::TDirectShow component(nullptr, capture::TDirectShow::Build::Devprobe);
    component.ApplyDevprobeFormProperties();
    int tried = 0;
    for (const DeviceId& id : devices) {
        if (tried++ >= kMaxDevices)
            break;
        // Only whether a camera of the list could be bound matters here, and
        // DeviceEnable() says that; whether its graph started does not.
        (void)component.InitRunCapture(id.vendorId, id.productId, false);
        if (component.DeviceEnable()) {
            component.Close();
            return 0;
        }
    }
    component.Close();
    return 1;
}

}  // namespace velmo::devprobe
