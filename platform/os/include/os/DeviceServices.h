// The services that need the devices layer, in their own target
// (velmo_os_devices) so that programs without cameras do not carry it:
// device arrival and removal delivered as WM_DEVICECHANGE messages, and the
// mixers of the audio inputs the devices layer provides (the simulated
// microphone's) added to the recording mixer.
#pragma once

#include "os/MessageQueue.h"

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
    bool Start();
    void Stop();
    bool Running() const { return subscription_ > 0; }

  private:
    MessageQueue& queue_;
    int subscription_ = 0;
};

// Adds the devices layer's audio inputs to the mixer devices (each a
// wave-in destination with a microphone source carrying the input's volume
// control, named like the input). Idempotent; returns the provider token.
int RegisterDeviceMixers();

}  // namespace velmo::os
