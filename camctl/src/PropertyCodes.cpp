// Code-to-class table of the camera properties.
#include "PropertyCodes.h"

namespace velmo::camctl {

PropertyClass ClassOf(unsigned long code) {
    if (code >= 100 && code <= 113)
        return PropertyClass::kVideoProcAmp;
    if (code >= 200 && code <= 219)
        return PropertyClass::kCameraControl;
    if (code >= 300 && code <= 303)
        return PropertyClass::kBridgeRegister;
    if (code == kCodeProductString)
        return PropertyClass::kProductString;
    if (code == kCodeBitZeroOn)
        return PropertyClass::kBitZeroOn;
    if (code == kCodeBitZeroOff)
        return PropertyClass::kBitZeroOff;
    return PropertyClass::kNone;
}

int ControlRegisterBit(unsigned long code) {
    switch (code) {
        case kCodeFlip:
            return 2;
        case kCodeMirror:
            return 1;
        case kCodeBit3:
            return 3;
        default:
            return -1;
    }
}

}  // namespace velmo::camctl
