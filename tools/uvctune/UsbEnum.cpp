// Discovery of USB video functions (sysfs and the simulated cameras) and
// their registration below Enum\USB and Control\Class.
#include "UsbEnum.h"

#include "UvcFlagWalk.h"

#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>
#include <registry/Registry.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace velmo::uvctune {
namespace {

namespace fs = std::filesystem;

// Finds USB video functions in a sysfs tree and among the simulated cameras, then writes their
// instance, class and driver keys. Both scans yield UsbImagingDevice records whose instance names
// are already fit to be key names. RegisterImagingDevices passes these records to a single Writer
// inside one registry transaction. That Writer remembers the driver numbers in use per setup
// class, so it has to live across all devices of the call. Registry failures travel back as return
// codes, while sysfs entries that cannot be read are left out.
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start);
}

// A missing file reads as an empty line and so fails here. Eight digits at most keep the value
// within 32 bits, and the end check refuses trailing text: "0e" gives 14, "0x0e,1" fails. The
// output may be changed even when the result is false.
[[nodiscard]] bool ReadHex(const fs::path& file, unsigned long* value) {
    std::string text = ReadLine(file);
    if (text.empty() || text.size() > 8)
        return false;
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 16);
    return end != nullptr && *end == 0;
}

// Capitals and leading zeros give the fixed width that device ids need: 0x3f1c becomes "3F1C",
// 0x1c becomes "001C".
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The display name's instance part: "\\?\usb#vid_..&mi_00#<instance>#{...}".
std::string InstanceFromDisplayName(const std::string& displayName) {
    // Three '#' are needed, as the instance lies between the second and the third. With fewer the
    // result is empty, which SafeKeyName later turns into "0".
    std::size_t first = displayName.find('#');
    if (first == std::string::npos)
        return {};
    std::size_t second = displayName.find('#', first + 1);
    if (second == std::string::npos)
        return {};
    std::size_t third = displayName.find('#', second + 1);
    if (third == std::string::npos)
        return {};
    return displayName.substr(second + 1, third - second - 1);
}

// The size counts the terminating zero, which is stored as part of a REG_SZ value.
[[nodiscard]] velmo::LONG SetText(reg::HKEY key, const std::string& name, const std::string& text) {
    return reg::RegSetValueEx(key, name, reg::REG_SZ,
                              reinterpret_cast<const velmo::BYTE*>(text.c_str()),
                              static_cast<velmo::DWORD>(text.size() + 1));
}

bool QueryText(reg::HKEY key, const std::string& name, std::string* text) {
    velmo::DWORD type = 0;
    std::vector<velmo::BYTE> data;
    if (reg::RegGetValue(key, name, &type, &data) != velmo::ERROR_SUCCESS)
        return false;
    // A value of another type counts as absent, so callers replace it as they would a missing one.
    if (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ)
        return false;
    // The data may lack a terminator or hold bytes after it; the text ends at the first zero or at
    // the end of the data.
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0)
        ++length;
    text->assign(reinterpret_cast<const char*>(data.data()), length);
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Registers one instance per call of Register and carries the numbers in use from one call to the
// next. A second Writer would know only the numbers it can read back from the registry.
class Writer {
  public:
    // Creates (or keeps) the instance key and its driver key; the class key
    // gets its names the first time.
    [[nodiscard]] velmo::LONG Register(const std::string& deviceId, const std::string& instanceId,
                                       const std::string& classGuid, const std::string& className,
                                       const std::string& classDescription,
                                       const std::string& description) {
        reg::HKEY instance = nullptr;
        std::string path = std::string(kUsbEnumKey) + "\\" + deviceId + "\\" + instanceId;
        velmo::LONG rc =
            reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, &instance);
        if (rc != velmo::ERROR_SUCCESS)
            return rc;
        std::string driver;
        // An existing driver is kept only when its first backslash stands right after a GUID equal
        // to this class's. The GUID has 38 characters, so the backslash must be at index 38. Only
        // the stored text is lowered, so classGuid has to come in lower case. A driver of another
        // class is replaced by a new number.
        if (!QueryText(instance, "Driver", &driver) || driver.empty() ||
            driver.find('\\') != classGuid.size() || LowerAscii(driver).rfind(classGuid, 0) != 0) {
            rc = AllocateDriver(classGuid, &driver);
        }
        // From here each step runs only while rc is success, so the first error skips the rest and
        // still reaches the one place that closes the key.
        if (rc == velmo::ERROR_SUCCESS)
            rc = SetText(instance, "Class", className);
        if (rc == velmo::ERROR_SUCCESS)
            rc = SetText(instance, "ClassGUID", classGuid);
        if (rc == velmo::ERROR_SUCCESS)
            rc = SetText(instance, "DeviceDesc", description);
        if (rc == velmo::ERROR_SUCCESS)
            rc = SetText(instance, "Driver", driver);
        if (rc == velmo::ERROR_SUCCESS) {
            std::string hardwareId = "USB\\" + deviceId;
            // A REG_MULTI_SZ ends each string with a zero and the list with one more. Both are
            // part of size(), so nothing is added below: "USB\VID_3F1C&PID_C5A1&MI_00" has 27
            // characters and is stored as 29 bytes.
            hardwareId.push_back('\0');
            hardwareId.push_back('\0');
            rc = reg::RegSetValueEx(instance, "HardwareID", reg::REG_MULTI_SZ,
                                    reinterpret_cast<const velmo::BYTE*>(hardwareId.data()),
                                    static_cast<velmo::DWORD>(hardwareId.size()));
        }
        reg::RegCloseKey(instance);
        if (rc != velmo::ERROR_SUCCESS)
            return rc;

        reg::HKEY classKey = nullptr;
        rc = reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(kClassKey) + "\\" + classGuid,
                                 reg::KEY_ALL_ACCESS, &classKey);
        if (rc != velmo::ERROR_SUCCESS)
            return rc;
        std::string existing;
        // Only the presence of the value matters; the text read is not used. Names that the class
        // already has are thus left alone.
        if (!QueryText(classKey, "Class", &existing))
            rc = SetText(classKey, "Class", className);
        // The empty value name addresses the key's default value, which holds the description of
        // the class.
        if (rc == velmo::ERROR_SUCCESS && !QueryText(classKey, "", &existing))
            rc = SetText(classKey, "", classDescription);
        reg::RegCloseKey(classKey);
        if (rc != velmo::ERROR_SUCCESS)
            return rc;

        reg::HKEY driverKey = nullptr;
        // The driver text is "<class GUID>\NNNN", so appending it to the class root gives the full
        // path. This also creates the key again when a kept driver's key is gone.
        rc = reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(kClassKey) + "\\" + driver,
                                 reg::KEY_ALL_ACCESS, &driverKey);
        if (rc != velmo::ERROR_SUCCESS)
            return rc;
        rc = SetText(driverKey, "DriverDesc", description);
        if (rc == velmo::ERROR_SUCCESS)
            rc = SetText(driverKey, "MatchingDeviceId", LowerAscii("usb\\" + deviceId));
        reg::RegCloseKey(driverKey);
        return rc;
    }

  private:
    // The first free "NNNN" below the class key, counting those handed out in
    // this run and those an instance still names (its driver key may be gone,
    // but the number stays that instance's).
    [[nodiscard]] velmo::LONG AllocateDriver(const std::string& classGuid, std::string* driver) {
        std::set<std::string>& taken = taken_[classGuid];
        // The insert succeeds only the first time a class is seen, so the tree of instances is
        // walked once per class. Numbers given out later enter the set directly.
        if (namedScanned_.insert(classGuid).second)
            AddNamedDrivers(classGuid, &taken);
        reg::HKEY classKey = nullptr;
        std::string classPath = std::string(kClassKey) + "\\" + classGuid;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, classPath, 0, reg::KEY_READ, &classKey) ==
            velmo::ERROR_SUCCESS) {
            std::string name;
            // The subkeys are read on every call; names already in the set change nothing.
            for (velmo::DWORD i = 0; reg::RegEnumKeyEx(classKey, i, &name) == velmo::ERROR_SUCCESS;
                 ++i)
                taken.insert(name);
            reg::RegCloseKey(classKey);
        }
        // The insert tests and reserves a number in one step. With 0000, 0001 and 0003 taken, this
        // call gives 0002 and the next one 0004. When all of 0000 to 9999 are in use, the
        // registration fails.
        for (int n = 0; n < 10000; ++n) {
            char number[12];  // any int fits: the optimiser may not see the bound of n
            std::snprintf(number, sizeof number, "%04d", n);
            if (taken.insert(number).second) {
                *driver = classGuid + "\\" + number;
                return velmo::ERROR_SUCCESS;
            }
        }
        return velmo::ERROR_CANTWRITE;
    }

    // The numbers of the class that instance keys below Enum\USB name as their
    // driver.
    static void AddNamedDrivers(const std::string& classGuid, std::set<std::string>* taken) {
        reg::HKEY usb = nullptr;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kUsbEnumKey, 0, reg::KEY_READ, &usb) !=
            velmo::ERROR_SUCCESS)
            return;
        // The backslash belongs to the prefix, so what follows it is the bare number. Lowering
        // keeps the length, so the prefix size also fits the original text: "{6BDD1FC6-...}\0002"
        // adds "0002".
        const std::string prefix = classGuid + "\\";
        std::string deviceId;
        for (velmo::DWORD i = 0; reg::RegEnumKeyEx(usb, i, &deviceId) == velmo::ERROR_SUCCESS;
             ++i) {
            reg::HKEY device = nullptr;
            // A key that cannot be opened is passed over, and the walk goes on with the next
            // index.
            if (reg::RegOpenKeyEx(usb, deviceId, 0, reg::KEY_READ, &device) != velmo::ERROR_SUCCESS)
                continue;
            std::string instanceId;
            for (velmo::DWORD j = 0;
                 reg::RegEnumKeyEx(device, j, &instanceId) == velmo::ERROR_SUCCESS; ++j) {
                reg::HKEY instance = nullptr;
                if (reg::RegOpenKeyEx(device, instanceId, 0, reg::KEY_READ, &instance) !=
                    velmo::ERROR_SUCCESS)
                    continue;
                std::string driver;
                if (QueryText(instance, "Driver", &driver) &&
                    LowerAscii(driver).rfind(prefix, 0) == 0)
                    taken->insert(driver.substr(prefix.size()));
                reg::RegCloseKey(instance);
            }
            reg::RegCloseKey(device);
        }
        reg::RegCloseKey(usb);
    }

    // Numbers in use by class GUID, both found in the registry and handed out by this Writer.
    std::map<std::string, std::set<std::string>> taken_;
    // Classes whose instance keys have already been searched for driver numbers.
    std::set<std::string> namedScanned_;
};

}  // namespace

std::string FunctionInstanceId(const std::string& usbDevicePath) {
    std::error_code ec;
    // Entries of the sysfs device folder are usually links, so the path is resolved before
    // hashing. If that fails, the path is hashed as given.
    fs::path canonical = fs::canonical(usbDevicePath, ec);
    std::string path = ec ? usbDevicePath : canonical.string();
    std::uint32_t hash = 2166136261u;  // FNV-1a, as the device layer hashes the same path
    // The bytes must be unsigned: a negative char would be sign-extended and flip the upper bits
    // of the hash. The product wraps modulo 2^32, which the algorithm relies on.
    for (unsigned char c : path)
        hash = (hash ^ c) * 16777619u;
    char id[32];
    // Eight digits with leading zeros keep the id at 19 characters for any hash.
    std::snprintf(id, sizeof id, "6&%08x&0&0000", hash);
    return id;
}

std::string SafeKeyName(const std::string& text) {
    std::string name = text;
    // The cast keeps bytes of 0x80 and above, such as those of UTF-8 text, from counting as
    // control characters where char is signed.
    for (char& c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name.empty() ? "0" : name;
}

std::string FunctionDeviceId(const UsbImagingDevice& device) {
    std::string id = ParentDeviceId(device);
    if (device.InterfaceNumber >= 0) {
        // The mask limits the number to two digits, so the text takes 6 characters and a
        // terminator. Interface 2 gives "&MI_02"; a negative number adds nothing.
        char mi[8];
        std::snprintf(mi, sizeof mi, "&MI_%02X", device.InterfaceNumber & 0xFF);
        id += mi;
    }
    return id;
}

std::string ParentDeviceId(const UsbImagingDevice& device) {
    return "VID_" + Hex4(device.VendorId) + "&PID_" + Hex4(device.ProductId);
}

std::vector<UsbImagingDevice> ScanSysfsUsb(const std::string& root) {
    std::vector<UsbImagingDevice> found;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec)
        return found;
    std::vector<fs::path> interfaces;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        // In sysfs only interface entries carry a colon: "1-2:1.0" is interface 0 in configuration
        // 1 of device "1-2".
        if (name.find(':') != std::string::npos)
            interfaces.push_back(entry.path());
    }
    // Directory order is not specified. Sorting makes the order of the result, and with it the
    // order in which new driver numbers are given out, repeatable.
    std::sort(interfaces.begin(), interfaces.end());
    for (const auto& interfacePath : interfaces) {
        unsigned long cls = 0, subclass = 0, number = 0;
        if (!ReadHex(interfacePath / "bInterfaceClass", &cls) || cls != 0x0e)
            continue;
        if (!ReadHex(interfacePath / "bInterfaceSubClass", &subclass) || subclass != 0x01)
            continue;
        if (!ReadHex(interfacePath / "bInterfaceNumber", &number))
            continue;
        std::string interfaceName = interfacePath.filename().string();
        // The part before the colon names the device's own folder beside the interface: "1-2:1.0"
        // leads to "1-2", where the ids and texts are kept.
        std::string deviceName = interfaceName.substr(0, interfaceName.find(':'));
        fs::path devicePath = fs::path(root) / deviceName;
        unsigned long vendor = 0, product = 0, interfaceCount = 0;
        if (!ReadHex(devicePath / "idVendor", &vendor) ||
            !ReadHex(devicePath / "idProduct", &product))
            continue;
        std::string countText = ReadLine(devicePath / "bNumInterfaces");
        // This attribute is decimal, unlike the others. A missing or empty one gives 0 and is
        // treated like a device with a single interface.
        interfaceCount = std::strtoul(countText.c_str(), nullptr, 10);
        UsbImagingDevice device;
        device.VendorId = static_cast<std::uint16_t>(vendor);
        device.ProductId = static_cast<std::uint16_t>(product);
        // A device of several interfaces is composite: each function gets its
        // own "&MI_xx" key below a parent of the USB class.
        bool composite = interfaceCount > 1;
        device.InterfaceNumber = composite ? static_cast<int>(number) : -1;
        // Without a serial number the port name, such as "1-2", takes its place, so the instance
        // then follows the port and not the device.
        std::string serial = ReadLine(devicePath / "serial");
        device.ParentInstanceId = SafeKeyName(serial.empty() ? deviceName : serial);
        // Two video functions of one composite device get the same instance id, as both hash the
        // device folder. Their "&MI_xx" parts keep the keys apart.
        device.InstanceId =
            composite ? FunctionInstanceId(devicePath.string()) : device.ParentInstanceId;
        std::string product_ = ReadLine(devicePath / "product");
        device.Description = product_.empty() ? "USB Video Device" : product_;
        found.push_back(device);
    }
    return found;
}

std::vector<UsbImagingDevice> SimulatedImagingDevices() {
    std::vector<UsbImagingDevice> found;
    for (const auto& camera : devices::EnumerateVideoInputDevices()) {
        // Attached cameras come from the sysfs scan, so only simulated ones are taken here.
        if (!camera || !camera->IsSimulated())
            continue;
        UsbImagingDevice device;
        device.VendorId = camera->VendorId();
        device.ProductId = camera->ProductId();
        device.InterfaceNumber = 0;  // the display name carries "&mi_00"
        std::string instance = InstanceFromDisplayName(camera->DisplayName());
        device.InstanceId = SafeKeyName(instance);
        device.ParentInstanceId = SafeKeyName("SIM" + instance);
        device.Description = camera->FriendlyName();
        found.push_back(device);
    }
    return found;
}

long RegisterImagingDevices(const std::vector<UsbImagingDevice>& devices) {
    // The first failing code leaves the lambda at once, so no later device is tried and the caller
    // gets that code through RegTransaction.
    return reg::RegTransaction(HKEY_LOCAL_MACHINE, [&]() -> velmo::LONG {
        // The two trees exist on every machine, with or without a camera.
        for (const char* path : {kUsbEnumKey, kClassKey}) {
            reg::HKEY key = nullptr;
            velmo::LONG rc =
                reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, &key);
            if (rc != velmo::ERROR_SUCCESS)
                return rc;
            reg::RegCloseKey(key);
        }
        // Shared by all devices below, so that a number given to one is not given to another.
        Writer writer;
        for (const auto& device : devices) {
            velmo::LONG rc =
                writer.Register(FunctionDeviceId(device), device.InstanceId, kImageClassGuid,
                                "Image", "Imaging devices", device.Description);
            if (rc != velmo::ERROR_SUCCESS)
                return rc;
            if (device.InterfaceNumber < 0)
                continue;
            // Functions of one composite device each register the same parent. From the second
            // time on its driver is found and kept, so no further number is used.
            rc = writer.Register(ParentDeviceId(device), device.ParentInstanceId, kUsbClassGuid,
                                 "USB", "Universal Serial Bus controllers", "USB Composite Device");
            if (rc != velmo::ERROR_SUCCESS)
                return rc;
        }
        return velmo::ERROR_SUCCESS;
    });
}

}  // namespace velmo::uvctune
