// V4L2 cameras: capture nodes found under /dev, named from sysfs, their UVC
// controls behind the property interfaces and the vendor extension unit behind
// the UVC driver's control-query ioctl. The system calls go through an
// environment so that the whole path can be driven without a camera.
#pragma once

#include <devices/DevicesApi.h>
#include <devices/VideoDevice.h>

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo::devices {

// Where a V4L2 camera's system calls go. The defaults are the real ones.
struct VELMO_DEVICES_API V4l2Environment {
    std::string devDir = "/dev";     // holds the videoN nodes
    std::string sysfsRoot = "/sys";  // holds class/video4linux/videoN/device
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd)> close;
    std::function<int(int fd, unsigned long request, void* arg)> ioctl;
    std::function<void*(std::size_t length, int fd, off_t offset)> mmap;  // shared, read|write
    std::function<int(void* address, std::size_t length)> munmap;
    // Waits up to timeoutMs for a frame on fd; > 0 ready, 0 timeout, < 0 error.
    std::function<int(int fd, int timeoutMs)> waitReadable;
    // One node chosen by the user ("/dev/video0"); empty for none. When set,
    // only this node is listed, and a node that is not a camera of the family
    // stands in as the family's first model, so that another maker's camera
    // (or the kernel's test driver) can be used.
    std::string chosenNode;

    // The real system calls, with chosenNode from $VELMO_V4L2_DEVICE.
    static V4l2Environment System();
};

// The environment variable that chooses one V4L2 node.
inline constexpr char kV4l2DeviceVariable[] = "VELMO_V4L2_DEVICE";
// The ids a chosen node of another maker stands in with.
constexpr WORD kStandInVendorId = 0x3F1C;
constexpr WORD kStandInProductId = 0xC5A1;

// Every videoN node under env.devDir with video capture capability
// (VIDIOC_QUERYCAP device_caps, else capabilities), by node number; only
// env.chosenNode when that is set (none when it is no capture node). Nodes
// that cannot be opened or queried are skipped. Never fails.
VELMO_DEVICES_API std::vector<std::shared_ptr<IVideoInputDevice>> EnumerateV4l2Cameras(
    const V4l2Environment& env);

// One node. Returns null when it cannot be opened or is not a capture node.
VELMO_DEVICES_API std::shared_ptr<IVideoInputDevice> OpenV4l2Camera(const V4l2Environment& env,
                                                                    const std::string& nodePath);

}  // namespace velmo::devices
