// TMainForm's camera presence: camctl, the camera start, device arrival and
// removal, power and session events.
#include "Main.h"

namespace velmo::app {

void TMainForm::OpenCameraAndReadStore() {
    CameraOpen = true;
}

void TMainForm::RegisterSessionNotification() {}

void TMainForm::WMSessionChange(os::WPARAM) {}
void TMainForm::WMPowerBroadcast(os::WPARAM) {}
void TMainForm::WMDeviceChange(os::WPARAM, os::LPARAM) {}
void TMainForm::WMCameraArrived(os::WPARAM) {}

void TMainForm::StartCamera() {
    if (!CameraOpen || CameraStartDeferred)
        return;
    DirectShow1->InitRunCapture(LastVID, LastPID, false);
    if (DirectShow1->DeviceEnable()) {
        LastVID = DirectShow1->VID();
        LastPID = DirectShow1->PID();
        DirectShow1->Run();
    }
}

}  // namespace velmo::app
