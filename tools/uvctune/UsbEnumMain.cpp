// usbenum: registers the attached USB imaging devices and the simulated
// cameras in the local machine's hive, for uvctune to find. Prints one line
// per registered function; exit code 0, or 1 when the hive cannot be written.
#include "UsbEnum.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace velmo::uvctune;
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
