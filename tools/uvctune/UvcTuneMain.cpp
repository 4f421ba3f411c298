// uvctune: writes the UVC driver flag for the supported cameras into their
// driver keys. Takes no arguments and prints nothing; the exit code is 0, or
// -1 when the USB enumeration key cannot be opened.
#include "UvcFlagWalk.h"

int main() {
    auto keys = velmo::uvctune::CreateLocalMachineKeys();
    return velmo::uvctune::RunUvcFlagWalk(*keys).ExitCode;
}
