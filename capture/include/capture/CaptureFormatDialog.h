// The camera's own capture-format dialog: its stream capabilities offered
// as a list through the dialog service, so that a test answers it from a
// script as it answers the message boxes and file dialogs.
#pragma once

#include <dshow/DShow.h>
#include <os/Dialogs.h>
#include <velmo/WinTypes.h>

#include <string>

namespace velmo::capture {

// One capability as the list shows it: "640 x 480, 30.0 fps, 16 bits".
std::string CaptureFormatText(const VIDEOINFOHEADER& format);

// When config offers property pages: raises *open, lets the user choose
// one of its video capabilities (no owner window, at 30, 30, no caption,
// the pin's current format shown chosen), sets the chosen one, lowers
// *open, and copies the pin's format afterwards into *format when it is a
// video one (a cancel keeps the pin's format, which is copied all the
// same). False, with nothing shown or changed, when config is null or has
// no pages.
[[nodiscard]] bool ShowCaptureFormatDialog(dshow::IAMStreamConfig* config,
                                           os::DialogService& dialogs, bool* open,
                                           VIDEOINFOHEADER* format);

}  // namespace velmo::capture
