// uvctune: writes the UVC driver flag for the supported cameras into their
// driver keys. Takes no arguments and prints nothing; the exit code is 0, or
// -1 when the USB enumeration key cannot be opened.
#include "UvcFlagWalk.h"

#include <velmo/StandardOptions.h>

namespace {

constexpr char kUsage[] =
    "usage: uvctune\n"
    "Writes the UVC driver flag for the supported cameras into their driver keys\n"
    "in the local machine's settings. Prints nothing; exits 0, or 255 when the USB\n"
    "enumeration key cannot be opened.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (auto request = velmo::InfoRequestOf(argv[1]); request != velmo::InfoRequest::None)
            return velmo::AnswerInfoRequest(request, "uvctune", kUsage);
        if (velmo::IsOption(argv[1]))
            return velmo::RefuseOption("uvctune", argv[1], kUsage);
        // The tool takes no arguments; a word given is a mistake, not data.
        return velmo::UsageError("uvctune", "takes no arguments", kUsage);
    }
    auto keys = velmo::uvctune::CreateLocalMachineKeys();
    return velmo::uvctune::RunUvcFlagWalk(*keys).ExitCode;
}
