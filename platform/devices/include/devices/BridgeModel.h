// The cameras' bridge chip: a 64 KiB file of 8-bit registers reached through
// 4-byte extension-unit requests, the serial-bus window that runs transfers to
// the sensor's register file, and the request log. One model with two front
// ends: the simulated camera's kernel-streaming channel and the UVC gadget
// camera's extension unit behind the real driver.
//
// Register request data block: [address low, address high, value, mode].
// Mode 0x00 writes value to the register; mode 0xFF latches the address for
// the following get, which answers [address low, address high, register, 0xFF].
//
// Serial-bus window (0x10D0..0x10D9): 0x10D0 takes the command byte
// (bit 7 start, bits 4-6 the number of bus bytes, bit 1 read); writing 0x10D7
// with bit 4 set runs the transfer. A write moves bytes to the sensor: the
// first is the register number (0x10D2), the rest data (0x10D3 on). A read of
// n bytes from the sensor's register pointer lands in the window so that the
// last byte is in 0x10D6. Afterwards 0x10D0 reads the command with bit 2 (done)
// set, and bit 3 (error) too when no device answered at the bus address.
#pragma once

#include <devices/DeviceProperties.h>
#include <devices/DevicesApi.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace velmo::devices {

class VELMO_DEVICES_API BridgeModel {
  public:
    BridgeModel();

    // Answers one extension-unit request, logs it and returns its result.
    // noXu: the unit is absent (kPropertyNotFound); busStall: bus transfers
    // never finish. On failure nothing changes.
    [[nodiscard]] HRESULT Request(const void* property, ULONG propertyLength, void* data,
                                  ULONG dataLength, ULONG* bytesReturned, bool noXu, bool busStall);

    // The unit's control itself, as a UVC SET_CUR and GET_CUR carry it: a set
    // of the 4-byte block (E_INVALIDARG for an unknown mode, nothing changes)
    // and a get that fills the block. Both are logged like Request's.
    [[nodiscard]] HRESULT SetCurrent(const BYTE data[4], bool busStall);
    void GetCurrent(const BYTE dataIn[4], BYTE dataOut[4]);

    BYTE Register(WORD address) const { return registers_[address]; }
    void SetRegister(WORD address, BYTE value) { registers_[address] = value; }
    BYTE SensorRegister(BYTE reg) const { return sensor_[reg]; }
    void SetSensorRegister(BYTE reg, BYTE value) { sensor_[reg] = value; }

    std::vector<XuRequestRecord> Log() const { return {log_.begin(), log_.end()}; }
    void ClearLog() { log_.clear(); }

    // Bumped whenever the control register changes (mirror and flip live there).
    std::uint64_t ControlVersion() const { return controlVersion_; }

  private:
    [[nodiscard]] HRESULT Apply(const BYTE data[4], bool busStall);
    void Answer(BYTE data[4]) const;
    void WriteRegister(WORD address, BYTE value, bool busStall);
    void RunBusTransfer();
    void Record(const XuRequestRecord& record);

    std::array<BYTE, 0x10000> registers_{};
    std::array<BYTE, 256> sensor_{};
    BYTE sensorPointer_ = 0;
    WORD latchedAddress_ = 0;
    std::deque<XuRequestRecord> log_;
    std::uint64_t controlVersion_ = 0;
};

}  // namespace velmo::devices
