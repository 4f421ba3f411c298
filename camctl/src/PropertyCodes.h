// The numbered property codes of camctl and the class that decides where a
// request goes: the video-processing amplifier, the camera control, the bridge
// registers, the handle itself, or the control register's bit 0.
#pragma once

#include <cstdint>

namespace velmo::camctl {

enum class PropertyClass {
    kNone = 0,
    kVideoProcAmp = 1,    // 100-113, property code - 100
    kCameraControl = 2,   // 200-219, property code - 200
    kBridgeRegister = 3,  // 300-303
    kProductString = 4,   // 2500
    kBitZeroOn = 5,       // 3000
    kBitZeroOff = 6,      // 3001
};

constexpr unsigned long kVideoProcAmpBase = 100;
constexpr unsigned long kCameraControlBase = 200;
constexpr unsigned long kCodeFlip = 300;
constexpr unsigned long kCodeMirror = 301;
constexpr unsigned long kCodeBit3 = 302;
constexpr unsigned long kCodeSensorMode = 303;
constexpr unsigned long kCodeProductString = 2500;
constexpr unsigned long kCodeBitZeroOn = 3000;
constexpr unsigned long kCodeBitZeroOff = 3001;

// The class of a code; kNone for a code the library does not answer.
PropertyClass ClassOf(unsigned long code);

// The bit of the control register that codes 300, 301 and 302 carry; -1 for
// any other code.
int ControlRegisterBit(unsigned long code);

}  // namespace velmo::camctl
