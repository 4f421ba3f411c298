// usbenum: registers the attached USB imaging devices and the simulated
// cameras in the local machine's hive, for uvctune to find. Prints one line
// per registered function; exit code 0, or 1 when the hive cannot be written.
#include "UsbEnum.h"

#include <velmo/StandardOptions.h>

#include <cstdio>

namespace {

constexpr char kUsage[] =
    "usage: usbenum [SYSFS_USB_FOLDER]\n"
    "Registers the attached USB imaging devices (read below SYSFS_USB_FOLDER,\n"
    "by default /sys/bus/usb/devices) and the simulated cameras in the local\n"
    "machine's settings, one line per registered function. Exits 0, or 1 when\n"
    "the settings cannot be written.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace velmo::uvctune;
    if (argc > 1 && velmo::IsOption(argv[1])) {
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "usbenum", kUsage);
        return velmo::RefuseOption("usbenum", argv[1], kUsage);
    }
    if (argc > 2)
        return velmo::UsageError("usbenum", "takes at most one folder", kUsage);
    // The sysfs root can be given for a test tree; the system's otherwise.
    std::string root = argc > 1 ? argv[1] : "/sys/bus/usb/devices";
    std::vector<UsbImagingDevice> devices = ScanSysfsUsb(root);
    for (auto& simulated : SimulatedImagingDevices())
        devices.push_back(simulated);
    long rc = RegisterImagingDevices(devices);
    if (rc != 0) {
        std::fprintf(stderr, "usbenum: the local machine hive cannot be written (error %ld)\n", rc);
        return 1;
    }
    for (const auto& device : devices)
        std::printf("%s\\%s %s\n", FunctionDeviceId(device).c_str(), device.InstanceId.c_str(),
                    device.Description.c_str());
    return 0;
}
