// The services that need the devices layer, in their own target
// (velmo_os_devices) so that programs without cameras do not carry it:
// device arrival and removal delivered as WM_DEVICECHANGE messages, and the
// mixers of the audio inputs the devices layer provides (the simulated
// microphone's) added to the recording mixer.
#pragma once

#include "os/MessageQueue.h"
#include "os/Win32Error.h"

namespace velmo::os {

// Subscribes to the devices layer's arrival and removal events and posts
// each as WM_DEVICECHANGE to a queue, with the device-interface record
// (UTF-16 name, as a Unicode window receives it). Events of a kind the
// window does not know are dropped. The callbacks come on the devices
// layer's thread; the queue carries them to the main thread.
class DeviceMessageSource {
  public:
    explicit DeviceMessageSource(MessageQueue& queue) : queue_(queue) {}
    ~DeviceMessageSource();  // unsubscribes; no callback runs afterwards
    DeviceMessageSource(const DeviceMessageSource&) = delete;
    DeviceMessageSource& operator=(const DeviceMessageSource&) = delete;

    // Starts delivery. Returns false when the subscription was refused.
    [[nodiscard]] bool Start();
    void Stop();
    [[nodiscard]] bool Running() const { return subscription_ > 0; }

  private:
    MessageQueue& queue_;
    int subscription_ = 0;
};

// The registration of a window for device-interface notifications: starts
// the one process-wide DeviceMessageSource, posting to `queue`, and returns
// its handle (the same for every later call). Null, with the last error set
// (GetLastError), when the devices layer refused the subscription or while a
// ScopedDeviceNotificationFailure is in force. The registration lasts for
// the rest of the process.
using HDEVNOTIFY = void*;
HDEVNOTIFY RegisterDeviceNotification(MessageQueue& queue);

// Makes every RegisterDeviceNotification fail with `code` while it lives
// (tests of the registration failure). Nests.
class ScopedDeviceNotificationFailure {
  public:
    explicit ScopedDeviceNotificationFailure(DWORD code);
    ~ScopedDeviceNotificationFailure();
    ScopedDeviceNotificationFailure(const ScopedDeviceNotificationFailure&) = delete;
    ScopedDeviceNotificationFailure& operator=(const ScopedDeviceNotificationFailure&) = delete;

  private:
    DWORD previous_;
};

// Adds the devices layer's audio inputs to the mixer devices (each a
// wave-in destination with a microphone source carrying the input's volume
// control, named like the input). Idempotent; returns the provider token.
int RegisterDeviceMixers();

}  // namespace velmo::os
