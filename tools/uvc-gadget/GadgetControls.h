// The gadget camera's answers to the UVC class requests that the kernel's
// UVC gadget function hands to user space: the processing unit's and the
// camera terminal's controls with the model's ranges, the extension unit in
// front of the bridge chip's register model, the request error code and the
// streaming interface's probe and commit. No system calls: the program's
// event loop feeds requests in and sends the answers back.
#pragma once

#include <devices/BridgeModel.h>
#include <devices/CameraModel.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmo::uvcgadget {

// Entity ids of the function's control chain (the kernel's defaults; the
// extension unit's is read back from its bUnitID).
constexpr int kCameraTerminalId = 1;
constexpr int kProcessingUnitId = 2;

// What a class request looks like on the wire (little-endian fields).
struct SetupRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

// The answer to a request: data to send (at most 60 bytes, as the gadget
// function takes), or a stall. For a SET_CUR the length is what the data
// stage will bring; the data itself comes through Data().
struct Response {
    bool stall = false;
    std::vector<std::uint8_t> data;
};

// One frame size the streaming interface offers, with its intervals in
// 100 ns units (the first is the default).
struct FrameSize {
    int width = 0, height = 0;
    std::vector<std::uint32_t> intervals;
};

// The YUY2 frame sizes and intervals of a model, in the model's order of
// sizes, for the function's uncompressed format.
std::vector<FrameSize> GadgetFrameSizes(WORD productId);

// The bmControls bytes of the processing unit (2) and the camera terminal (3)
// for the controls a model has.
std::vector<std::uint8_t> ProcessingUnitControls(WORD productId);
std::vector<std::uint8_t> CameraTerminalControls(WORD productId);

class GadgetControls {
  public:
    // controlInterface and streamingInterface: the function's interface
    // numbers; extensionUnitId: the unit's bUnitID.
    GadgetControls(WORD productId, int controlInterface, int streamingInterface,
                   int extensionUnitId);

    Response Setup(const SetupRequest& request);
    // Whether the request is the host's SET_CUR of the streaming commit: the
    // last request of a stream start before the driver picks its bandwidth.
    bool IsStreamCommit(const SetupRequest& request) const;
    // The data stage of the last SET_CUR that Setup accepted.
    void Data(const std::uint8_t* data, int length);

    // The lines of the log since the last call: every extension-unit request
    // as the simulated camera's log prints it ("xu set 2A 11 02 00 -> 00000000")
    // and every control set ("pu brightness set 77").
    std::vector<std::string> TakeLog();

    const devices::BridgeModel& Bridge() const { return bridge_; }
    // The size and frame interval (100 ns) the host committed, or the
    // default ones before it did.
    void Committed(int* width, int* height, std::uint32_t* interval) const;
    // Current value of a processing-unit or camera-terminal control, by selector.
    int Current(int entity, int selector) const;

  private:
    struct Control {
        const char* name = "";
        int size = 0;
        bool isSigned = false;
        int min = 0, max = 0, res = 1, def = 0;
        int value = 0;
    };
    Control* Find(int entity, int selector);
    Response ControlRequest(Control& control, int entity, int selector, std::uint8_t request,
                            std::uint16_t length);
    Response ExtensionUnitRequest(int selector, std::uint8_t request, std::uint16_t length);
    Response StreamingRequest(int selector, std::uint8_t request, std::uint16_t length);
    Response Stall(std::uint8_t errorCode);
    // A SET_CUR of size bytes whose data stage Data() will bring.
    Response AcceptSet(int entity, int selector, int size, std::uint16_t length);
    // GET_LEN and GET_INFO of a control of size bytes; a stall for the rest.
    Response Describe(std::uint8_t request, int size, std::uint16_t length);
    void FillProbeDefaults(std::array<std::uint8_t, 48>* probe) const;
    void FixProbe(std::array<std::uint8_t, 48>* probe) const;

    int controlInterface_, streamingInterface_, extensionUnitId_;
    std::vector<FrameSize> frames_;
    std::map<std::pair<int, int>, Control> controls_;  // (entity, selector)
    devices::BridgeModel bridge_;
    std::uint8_t errorCode_ = 0;
    // The SET_CUR waiting for its data.
    int pendingEntity_ = -1, pendingSelector_ = -1, pendingLength_ = 0;
    std::array<std::uint8_t, 48> probe_{}, commit_{};
    std::vector<std::string> log_;
};

}  // namespace velmo::uvcgadget
