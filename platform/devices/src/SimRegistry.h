// The process-wide list of simulated devices, read from the environment on
// first use, and the internal calls that other parts of the library share.
#pragma once

#include <devices/AudioDevice.h>

#include "SimCamera.h"

#include <memory>
#include <string>
#include <vector>

namespace velmo::devices {

// The simulated cameras, plugged or not, in configuration order.
std::vector<std::shared_ptr<SimCamera>> SimCameras();
// The simulated microphone, or null when none is configured.
std::shared_ptr<IAudioInputDevice> SimMicrophone();

// Parses a VELMO_SIMCAM-style list into (vendor, product) pairs; malformed
// entries are appended to `bad`.
std::vector<std::pair<WORD, WORD>> ParseSimCamList(const std::string& list,
                                                   std::vector<std::string>* bad);

// Unplugs this camera object (not whatever camera now has its index) and
// posts the removal when it was plugged.
void SimUnplugCamera(SimCamera& camera);

// Creates the microphone object (SimMicrophone.cpp).
std::shared_ptr<IAudioInputDevice> CreateSimMicrophone();

// Starts the control socket server once (SimControlServer.cpp). Returns the
// socket path, or "" when it could not be started.
std::string StartSimControlServer();

}  // namespace velmo::devices
