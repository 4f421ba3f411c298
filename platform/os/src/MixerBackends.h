// The system's mixer backends behind the recording-mixer calls.
#pragma once

#include <memory>
#include <vector>

#include "os/Mixer.h"

namespace velmo::os::detail {

// One device per capture source of the sound server (PulseAudio, or
// PipeWire's Pulse service), named by the source's description as the
// media layer names audio inputs; monitors of outputs are left out. Empty
// when no server answers within a second.
std::vector<std::shared_ptr<MixerDevice>> PulseMixerDevices();

}  // namespace velmo::os::detail
