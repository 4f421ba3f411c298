// UvcBridgeParameter: the channel to the camera's bridge chip through the
// vendor extension unit. It reads and writes the bridge's 8-bit registers and,
// through the bridge's serial-bus window, the image sensor's registers.
#pragma once

#include "CameraDevices.h"

#include <velmo/DeviceClasses.h>

#include <cstdint>
#include <memory>

namespace velmo::camctl {

// The extension unit's property set.
inline constexpr GUID kBridgePropertySet = kCameraExtensionUnitPropertySet;
constexpr ULONG kBridgePropertyId = 1;
constexpr ULONG kBridgeNodeId = 1;

// Serial-bus window of the bridge.
constexpr std::uint16_t kBusCommand = 0x10D0;  // command; status bit 2 done, bits 2-3 == 0x04 ok
constexpr std::uint16_t kBusDevice = 0x10D1;
constexpr std::uint16_t kBusRegister = 0x10D2;
constexpr std::uint16_t kBusData0 = 0x10D3;
constexpr std::uint16_t kBusData1 = 0x10D4;
constexpr std::uint16_t kBusData2 = 0x10D5;
constexpr std::uint16_t kBusData3 = 0x10D6;  // the value after a read
constexpr std::uint16_t kBusTrailer = 0x10D7;
constexpr std::uint16_t kBusArm0 = 0x10D8;
constexpr std::uint16_t kBusArm1 = 0x10D9;
constexpr std::uint8_t kSensorBusAddress = 0x30;
constexpr int kStatusPolls = 10;

struct SensorRegisterValue {
    std::uint8_t Register;
    std::uint8_t Value;
};

// Both tables end with register 0xFF.
extern const SensorRegisterValue SensorModeTableA[];
extern const SensorRegisterValue SensorModeTableB[];

class UvcBridgeParameter {
  public:
    explicit UvcBridgeParameter(std::uint16_t asicAddress = 0) : asicAddress_(asicAddress) {}

    // Drops any previous channel and takes the filter's kernel-streaming
    // control. Returns false (and keeps no channel) for a null filter or one
    // that does not offer it.
    [[nodiscard]] bool Attach(CaptureFilter* filter);
    // Uses the given channel directly (null detaches).
    void AttachChannel(std::shared_ptr<KsControl> channel) { control_ = std::move(channel); }
    void Detach() { control_.reset(); }
    [[nodiscard]] bool IsAttached() const { return control_ != nullptr; }

    std::uint16_t AsicAddress() const { return asicAddress_; }
    void SetAsicAddress(std::uint16_t address) { asicAddress_ = address; }

    // One set request [low, high, value, 0x00]. False without a channel or
    // when the device refuses.
    [[nodiscard]] bool WriteAsicRegister(std::uint16_t address, std::uint8_t value);
    // A set [low, high, 0x00, 0xFF], then a get whose byte 2 is the value.
    // *value is written only on success.
    [[nodiscard]] bool ReadAsicRegister(std::uint16_t address, std::uint8_t* value);
    // Writes count (0, 1 or 2) data bytes to a sensor register over the bus.
    // False when the transfer does not report success.
    [[nodiscard]] bool WriteSensorRegister(std::uint8_t reg, std::uint16_t data, int count);
    // Reads one sensor register over the bus; *value written only on success.
    [[nodiscard]] bool ReadSensorRegister(std::uint8_t reg, std::uint8_t* value);

    // The register properties (codes 300-302) at the given control register
    // address: the bit's value, or writes Value bit 0 into the bit.
    [[nodiscard]] bool GetControlBit(std::uint16_t address, int bit, std::int32_t* value);
    [[nodiscard]] bool SetControlBit(std::uint16_t address, int bit, std::int32_t value);
    // Codes 3000 and 3001: bit 0 on or off. False when the register cannot be
    // read (nothing is written then).
    [[nodiscard]] bool SwitchBitZero(std::uint16_t address, bool on);
    // Code 303: table A for Value bit 0 clear, table B for set; stops at the
    // first failed write.
    [[nodiscard]] bool SetSensorMode(std::int32_t value);
    // Code 303: 1 when sensor register 0x12 reads 0x02, else 0.
    [[nodiscard]] bool GetSensorMode(std::int32_t* value);

  private:
    [[nodiscard]] bool Request(ULONG flags, BYTE data[4]);
    // Clears bit 0 of the control register; *kept receives the value read.
    [[nodiscard]] bool ClearControlBitZero(std::uint8_t* kept);
    std::uint8_t PollStatus();

    std::shared_ptr<KsControl> control_;
    std::uint16_t asicAddress_ = 0;
};

}  // namespace velmo::camctl
