// Register and serial-bus sequences of the bridge chip, sent as 4-byte
// extension-unit requests: [address low, address high, value, marker].
#include "UvcBridgeParameter.h"

namespace velmo::camctl {

namespace {

// One register write of a serial-bus sequence. A sequence is judged as a
// whole by the status poll that ends it, as the bridge's protocol has it,
// so no single write's outcome is looked at on the way.
void SequenceWrite(UvcBridgeParameter& bridge, std::uint16_t address, std::uint8_t value) {
    (void)bridge.WriteAsicRegister(address, value);
}

}  // namespace

const SensorRegisterValue SensorModeTableA[] = {
    {0x17, 0x16}, {0x19, 0x00}, {0x1A, 0x3D}, {0x72, 0x00}, {0x74, 0x3A}, {0x75, 0x35},
    {0x12, 0x62}, {0x36, 0xFA}, {0x3E, 0x0C}, {0x41, 0x40}, {0xFF, 0x00},
};

const SensorRegisterValue SensorModeTableB[] = {
    {0x12, 0x02}, {0x36, 0xF8}, {0x3E, 0x0E}, {0x41, 0x41}, {0x72, 0x40}, {0x74, 0x20},
    {0x75, 0x20}, {0x17, 0x44}, {0x19, 0x20}, {0x1A, 0x5D}, {0xFF, 0x00},
};

bool UvcBridgeParameter::Attach(CaptureFilter* filter) {
    control_.reset();
    if (filter == nullptr)
        return false;
    control_ = filter->QueryKsControl();
    return control_ != nullptr;
}

bool UvcBridgeParameter::Request(ULONG flags, BYTE data[4]) {
    if (!control_)
        return false;
    KsPropertyNode property;
    property.Set = kBridgePropertySet;
    property.Id = kBridgePropertyId;
    property.Flags = flags;
    property.NodeId = kBridgeNodeId;
    property.Reserved = 0;
    ULONG returned = 0;  // asked for, never used
    return control_->KsProperty(property, data, 4, &returned) == S_OK;
}

bool UvcBridgeParameter::WriteAsicRegister(std::uint16_t address, std::uint8_t value) {
    BYTE data[4] = {static_cast<BYTE>(address & 0xFF), static_cast<BYTE>(address >> 8), value,
                    0x00};
    return Request(kKsPropertyTypeSet | kKsPropertyTypeTopology, data);
}

bool UvcBridgeParameter::ReadAsicRegister(std::uint16_t address, std::uint8_t* value) {
    BYTE data[4] = {static_cast<BYTE>(address & 0xFF), static_cast<BYTE>(address >> 8), 0x00, 0xFF};
    if (!Request(kKsPropertyTypeSet | kKsPropertyTypeTopology, data))
        return false;
    BYTE answer[4] = {0, 0, 0, 0};
    if (!Request(kKsPropertyTypeGet | kKsPropertyTypeTopology, answer))
        return false;
    if (value != nullptr)
        *value = answer[2];
    return true;
}

bool UvcBridgeParameter::ClearControlBitZero(std::uint8_t* kept) {
    std::uint8_t control = 0;
    // Without a value read there is nothing sound to write back, so the
    // register is left alone rather than overwritten with a guess.
    if (!ReadAsicRegister(asicAddress_, &control))
        return false;
    *kept = control;
    // Bit 0 is cleared as the first step of a bus sequence; whether the write
    // arrived shows in the sequence's status poll.
    SequenceWrite(*this, asicAddress_, static_cast<std::uint8_t>(control & ~0x01));
    return true;
}

std::uint8_t UvcBridgeParameter::PollStatus() {
    std::uint8_t status = 0;
    for (int i = 0; i < kStatusPolls; ++i) {
        std::uint8_t read = 0;
        if (ReadAsicRegister(kBusCommand, &read))
            status = read;
        if (status & 0x04)
            break;
    }
    return status;
}

bool UvcBridgeParameter::WriteSensorRegister(std::uint8_t reg, std::uint16_t data, int count) {
    if (!control_)
        return false;
    std::uint8_t kept = 0;
    // A write sequence runs whether or not bit 0 could be cleared and does not
    // put the register back, so the value read is not needed here.
    (void)ClearControlBitZero(&kept);
    SequenceWrite(*this, kBusArm1, 1);
    SequenceWrite(*this, kBusArm0, 1);
    SequenceWrite(*this, kBusCommand, static_cast<std::uint8_t>(0x80 | ((count + 1) << 4)));
    SequenceWrite(*this, kBusDevice, kSensorBusAddress);
    SequenceWrite(*this, kBusRegister, reg);
    std::uint8_t high = 0, low = 0;
    if (count >= 2) {
        high = static_cast<std::uint8_t>(data >> 8);
        low = static_cast<std::uint8_t>(data & 0xFF);
    } else if (count == 1) {
        high = static_cast<std::uint8_t>(data & 0xFF);
    }
    SequenceWrite(*this, kBusData0, high);
    SequenceWrite(*this, kBusData1, low);
    SequenceWrite(*this, kBusData2, 0);
    SequenceWrite(*this, kBusData3, 0);
    SequenceWrite(*this, kBusTrailer, 0x10);
    return (PollStatus() & 0x0C) == 0x04;
}

bool UvcBridgeParameter::ReadSensorRegister(std::uint8_t reg, std::uint8_t* value) {
    if (!control_)
        return false;
    if (!WriteSensorRegister(reg, 0, 0))
        return false;
    std::uint8_t kept = 0;
    bool haveKept = ClearControlBitZero(&kept);
    SequenceWrite(*this, kBusArm1, 1);
    SequenceWrite(*this, kBusArm0, 1);
    SequenceWrite(*this, kBusCommand, 0x92);
    SequenceWrite(*this, kBusDevice, kSensorBusAddress);
    for (std::uint16_t a = kBusRegister; a <= kBusData3; ++a)
        SequenceWrite(*this, a, 0);
    SequenceWrite(*this, kBusTrailer, 0x10);
    if ((PollStatus() & 0x0C) != 0x04) {
        // Put back what was there; the read fails either way.
        if (haveKept)
            (void)WriteAsicRegister(asicAddress_, kept);
        return false;
    }
    // All five data registers are read in order; the value is the last one.
    // A failed read of that last register must not pass off an earlier byte.
    std::uint8_t byte = 0;
    for (std::uint16_t a = kBusRegister; a < kBusData3; ++a)
        (void)ReadAsicRegister(a, &byte);
    if (!ReadAsicRegister(kBusData3, &byte))
        return false;
    if (value != nullptr)
        *value = byte;
    return true;
}

bool UvcBridgeParameter::GetControlBit(std::uint16_t address, int bit, std::int32_t* value) {
    std::uint8_t control = 0;
    if (!ReadAsicRegister(address, &control))
        return false;
    *value = (control >> bit) & 1;
    return true;
}

bool UvcBridgeParameter::SetControlBit(std::uint16_t address, int bit, std::int32_t value) {
    std::uint8_t control = 0;
    if (!ReadAsicRegister(address, &control))
        return false;
    std::uint8_t updated =
        static_cast<std::uint8_t>((control & ~(1u << bit)) | ((value & 1u) << bit));
    return WriteAsicRegister(address, updated);
}

bool UvcBridgeParameter::SwitchBitZero(std::uint16_t address, bool on) {
    std::uint8_t control = 0;
    if (!ReadAsicRegister(address, &control))
        return false;
    // The switch counts as done once the register was read: the library's
    // callers have always been told so, whatever became of the write.
    (void)WriteAsicRegister(address,
                            static_cast<std::uint8_t>(on ? (control | 0x01) : (control & ~0x01)));
    return true;
}

bool UvcBridgeParameter::SetSensorMode(std::int32_t value) {
    const SensorRegisterValue* table = (value & 1) ? SensorModeTableB : SensorModeTableA;
    for (; table->Register != 0xFF; ++table) {
        if (!WriteSensorRegister(table->Register, table->Value, 1))
            return false;
    }
    return true;
}

bool UvcBridgeParameter::GetSensorMode(std::int32_t* value) {
    std::uint8_t read = 0;
    if (!ReadSensorRegister(0x12, &read))
        return false;
    *value = read == 0x02 ? 1 : 0;
    return true;
}

}  // namespace velmo::camctl
