// Device arrival and removal: one dispatcher thread delivering queued events
// to subscribers, fed by the simulated cameras and by a udev monitor thread,
// or, where no udev daemon runs, by the kernel's own uevents.
#include <devices/DeviceNotifier.h>

#include "UdevEvents.h"

#include <libudev.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmo::devices {

namespace {

struct Notifier {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<int, DeviceChangeCallback> subscribers;
    int nextId = 1;
    std::deque<DeviceChangeEvent> queue;
    bool dispatcherStarted = false;
    bool udevStarted = false;
    std::thread::id dispatcherId;
    int delivering = 0;  // subscription whose callback is running
};

// Never destroyed: its threads run until the process ends.
Notifier& TheNotifier() {
    static Notifier* n = new Notifier;
    return *n;
}

void DispatchLoop() {
    Notifier& n = TheNotifier();
    std::unique_lock lock(n.mutex);
    for (;;) {
        n.cv.wait(lock, [&] { return !n.queue.empty(); });
        const DeviceChangeEvent event = std::move(n.queue.front());
        n.queue.pop_front();
        std::vector<int> ids;
        for (const auto& [id, cb] : n.subscribers)
            ids.push_back(id);
        for (int id : ids) {
            auto it = n.subscribers.find(id);
            if (it == n.subscribers.end())
                continue;
            DeviceChangeCallback cb = it->second;
            n.delivering = id;
            lock.unlock();
            cb(event);
            lock.lock();
            n.delivering = 0;
            n.cv.notify_all();
        }
    }
}

// A V4L2 node that captures video (metadata nodes of the same camera do not).
[[nodiscard]] bool IsCaptureNode(udev_device* dev) {
    const char* caps = udev_device_get_property_value(dev, "ID_V4L_CAPABILITIES");
    if (caps != nullptr)
        return std::strstr(caps, ":capture:") != nullptr;
    const char* index = udev_device_get_sysattr_value(dev, "index");
    return index == nullptr || std::strcmp(index, "0") == 0;
}

std::string Text(const char* s) {
    return s ? s : "";
}

void HandleUdevDevice(udev_device* dev, UdevEventTranslator* translator) {
    UdevEventFacts f;
    f.subsystem = Text(udev_device_get_subsystem(dev));
    f.action = Text(udev_device_get_action(dev));
    f.syspath = Text(udev_device_get_syspath(dev));
    f.sysname = Text(udev_device_get_sysname(dev));
    if (f.subsystem == "video4linux" && f.action == "add") {
        f.captureNode = IsCaptureNode(dev);
        if (udev_device* usb =
                udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
            f.usbSyspath = Text(udev_device_get_syspath(usb));
            f.usbSysname = Text(udev_device_get_sysname(usb));
            f.idVendor = Text(udev_device_get_sysattr_value(usb, "idVendor"));
            f.idProduct = Text(udev_device_get_sysattr_value(usb, "idProduct"));
        }
    } else if (f.subsystem == "usb") {
        f.product = Text(udev_device_get_property_value(dev, "PRODUCT"));
    }
    if (auto event = translator->Translate(f))
        PostDeviceChange(*event);
}

// Runs for the life of the process, holding the udev context.
void UdevLoop(udev* /*context*/, udev_monitor* monitor) {
    UdevEventTranslator translator;
    const int fd = udev_monitor_get_fd(monitor);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, -1);
        if (r < 0)
            continue;
        if (udev_device* dev = udev_monitor_receive_device(monitor)) {
            HandleUdevDevice(dev, &translator);
            udev_device_unref(dev);
        }
    }
}

// Reads the kernel's uevent broadcasts for the life of the process. Only
// messages the kernel itself sent (port id 0) are taken: another process on
// the same netlink family could otherwise fake a camera's removal.
void KernelUeventLoop(int fd) {
    UdevEventTranslator translator;
    std::vector<char> buffer(16384);
    for (;;) {
        sockaddr_nl from{};
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t n = recvmsg(fd, &msg, 0);
        if (n <= 0 || (msg.msg_flags & MSG_TRUNC) != 0)
            continue;
        if (msg.msg_namelen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0)
            continue;
        const auto event = ParseKernelUevent(buffer.data(), static_cast<std::size_t>(n));
        if (!event)
            continue;
        // The events the udev monitor's filter lets through, no others.
        if (event->subsystem != "video4linux" &&
            !(event->subsystem == "usb" && event->devtype == "usb_device"))
            continue;
        if (auto change = translator.Translate(FactsFromKernelUevent(*event, "/sys")))
            PostDeviceChange(*change);
    }
}

// Listens to the kernel's uevent group; false when that cannot be done.
[[nodiscard]] bool StartKernelUevents() {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's group; udev's is 2
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(fd);
        return false;
    }
    try {
        std::thread(KernelUeventLoop, fd).detach();
    } catch (...) {
        close(fd);
        return false;
    }
    return true;
}

// Whether a udev daemon runs here: it keeps its control socket in /run/udev.
[[nodiscard]] bool UdevDaemonRuns() {
    return access("/run/udev/control", F_OK) == 0;
}

// Starts the udev monitor once. Without a udev daemon (a container, a
// minimal system) its group stays silent, so the kernel's uevents are read
// instead and a pulled camera is still noticed.
void StartUdevLocked(Notifier& n) {
    if (n.udevStarted)
        return;
    n.udevStarted = true;
    if (!UdevDaemonRuns()) {
        // Nothing else is left to listen to when the kernel's group cannot be
        // joined either (no netlink here): arrivals then come from the
        // simulated devices only, as without udev.
        (void)StartKernelUevents();
        return;
    }
    udev* u = udev_new();
    if (u == nullptr)
        return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
    if (monitor == nullptr) {
        udev_unref(u);
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        udev_unref(u);
        return;
    }
    try {
        std::thread(UdevLoop, u, monitor).detach();
    } catch (...) {
        udev_monitor_unref(monitor);
        udev_unref(u);
    }
}

}  // namespace

std::string UsbDeviceInterfaceName(WORD vendorId, WORD productId, const std::string& instance) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\\\\?\\USB#VID_%04X&PID_%04X#", vendorId, productId);
    std::string name = buf;
    // '#' separates the name's fields; keep it out of the instance.
    for (char c : instance)
        name += c == '#' ? '_' : c;
    name += "#" + InterfaceClassText(kGuidDevinterfaceUsbDevice);
    return name;
}

int SubscribeDeviceChanges(DeviceChangeCallback callback) {
    if (!callback)
        return 0;
    Notifier& n = TheNotifier();
    std::lock_guard lock(n.mutex);
    if (!n.dispatcherStarted) {
        try {
            std::thread t(DispatchLoop);
            n.dispatcherId = t.get_id();
            t.detach();
        } catch (...) {
            return 0;
        }
        n.dispatcherStarted = true;
    }
    StartUdevLocked(n);
    const int id = n.nextId++;
    n.subscribers.emplace(id, std::move(callback));
    return id;
}

void UnsubscribeDeviceChanges(int subscriptionId) {
    Notifier& n = TheNotifier();
    std::unique_lock lock(n.mutex);
    n.subscribers.erase(subscriptionId);
    if (std::this_thread::get_id() == n.dispatcherId)
        return;
    n.cv.wait(lock, [&] { return n.delivering != subscriptionId; });
}

void PostDeviceChange(const DeviceChangeEvent& event) {
    Notifier& n = TheNotifier();
    {
        std::lock_guard lock(n.mutex);
        if (n.subscribers.empty())
            return;  // nobody listens; nothing to keep
        n.queue.push_back(event);
    }
    n.cv.notify_all();
}

}  // namespace velmo::devices
