// Helpers shared by the devices tests: a private runtime folder per test
// process, a bound simulated camera, and the bridge channel operations as the
// camera control library performs them.
#pragma once

#include <devices/DeviceProperties.h>
#include <devices/SimulatedDevices.h>
#include <devices/VideoDevice.h>
#include <testsupport/TimeScale.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmo::devices::test {

// The folder this test process uses as XDG_RUNTIME_DIR (set before main).
const std::string& RuntimeDir();
// A fresh empty folder under the test's temporary area.
std::string MakeTempDir(const std::string& tag);

// Configures the simulated cameras and binds camera `index`.
std::shared_ptr<IVideoCapture> ConfigureAndBind(const std::string& list, int index = 0);
std::shared_ptr<IVideoInputDevice> SimDevice(int index);

// The register requests, byte for byte as the camera control library sends them.
class BridgeChannel {
  public:
    explicit BridgeChannel(IExtensionUnitControl* xu, WORD asicAddress = 0x112A)
        : xu_(xu), asic_(asicAddress) {}
    HRESULT Send(bool set, BYTE data[4]);
    bool WriteAsic(WORD address, BYTE value);
    bool ReadAsic(WORD address, BYTE* value);
    bool WriteSensor(BYTE reg, int data, int count, BYTE busAddress = 0x30);
    bool ReadSensor(BYTE reg, BYTE* value);

  private:
    bool Poll();
    IExtensionUnitControl* xu_;
    WORD asic_;
};

// Waits (bounded, the bound stretched in the slower builds) until pred
// holds, polling.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(testsupport::ScaledMs(timeoutMs));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace velmo::devices::test
