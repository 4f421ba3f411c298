// A private sound server for one test (platform/testsupport/
// private-sound-server.sh): PulseAudio in a folder of its own with the input
// "VirtualMic" carrying a sine of a known frequency. While the object lives,
// PULSE_SERVER and PULSE_CLIENTCONFIG point this process and the programs it
// starts at that server; the destructor ends it and removes its folder (and
// should the test process die, the server ends by itself within a second).
#pragma once

#include "testsupport/ScopedEnv.h"

#include <memory>
#include <string>

namespace velmo::testsupport {

class SoundServer {
  public:
    // The input's name and the description GStreamer lists it under.
    static constexpr char kInputName[] = "VirtualMic";

    explicit SoundServer(int frequencyHz = 1000);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Running, with its input listed.
    [[nodiscard]] bool Ok() const { return !address_.empty(); }
    // PulseAudio is not installed here (Why() says so).
    [[nodiscard]] bool Missing() const { return missing_; }
    // Why the server could not be started (its log included).
    const std::string& Why() const { return why_; }
    // The value for PULSE_SERVER, "unix:<folder>/native".
    const std::string& Address() const { return address_; }
    const std::string& ClientConfig() const { return clientConfig_; }
    // The server's own folder (its socket, log and process id).
    const std::string& Folder() const { return folder_; }
    int FrequencyHz() const { return frequencyHz_; }

  private:
    int frequencyHz_;
    std::string folder_;
    std::string address_;
    std::string clientConfig_;
    std::string why_;
    bool missing_ = false;
    std::unique_ptr<ScopedEnv> server_, config_;
};

}  // namespace velmo::testsupport
