// The start of a program that uses Qt but shows no window (kamview-capture,
// devprobe): it runs on Qt's offscreen platform where it should, and it says
// nothing about its environment on a normal run.
#pragma once

namespace velmo::os {

enum class QtDisplay {
    Offscreen,         // never shows anything: no display is ever needed
    OffscreenWithout,  // the offscreen platform only when no display is given
};

// Call before the QApplication is made. Picks the platform as asked (an
// explicit QT_QPA_PLATFORM is kept), and where XDG_RUNTIME_DIR is unset points
// it at the user's private runtime folder of RuntimeDirectory(), so that Qt
// does not warn about the variable and the suite's own sockets and locks
// stay where every other program of the suite looks for them.
void PrepareWindowlessQt(QtDisplay display);

}  // namespace velmo::os
