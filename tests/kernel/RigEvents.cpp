// rig-events: prints every device arrival and removal that the device layer
// reports, one line each ("removal 3f1c:c5a1 \\?\USB#VID_3F1C&PID_C5A1#..."),
// after a first line "ready" once it listens. Ends after SECONDS or at SIGTERM.
#include <devices/DeviceNotifier.h>
#include <velmo/StandardOptions.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Subscribes to the device layer, prints from the callback and keeps the main thread waiting until
// time runs out or a signal asks it to stop. The callback and the main thread share only standard
// output, guarded by a mutex, and the signal handler shares a single flag with the loop. Each line
// is flushed at once, so a program reading through a pipe sees an event when it happens.
constexpr char kUsage[] =
    "Usage: rig-events [SECONDS]\n"
    "Prints every camera arrival and removal the device layer reports, one line\n"
    "each, after a first line \"ready\" once it listens; ends after SECONDS\n"
    "(default 60) or at SIGTERM.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// A signal handler may portably set only an object of this kind; the printing and cleaning up are
// left to main.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
std::mutex gOut;

const char* Kind(unsigned type) {
    switch (type) {
        case velmo::devices::kDbtDeviceArrival:
            return "arrival";
        case velmo::devices::kDbtDeviceRemoveComplete:
            return "removal";
        case velmo::devices::kDbtDeviceQueryRemove:
            return "query-remove";
        default:
            return "other";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const velmo::InfoRequest info = velmo::FindInfoRequest(argc, argv);
        info != velmo::InfoRequest::None)
        return velmo::AnswerInfoRequest(info, velmo::ProgramName(argc, argv, "rig-events"), kUsage);
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Subscribed before ready is printed, so whoever waits for that line can plug or unplug a
    // camera without the change being missed.
    const int id = velmo::devices::SubscribeDeviceChanges([](const velmo::devices::DeviceChangeEvent& e) {
        std::lock_guard lock(gOut);
        std::printf("%s %04x:%04x %s\n", Kind(e.eventType), e.vendorId, e.productId,
                    e.deviceName.c_str());
        std::fflush(stdout);
    });
    {
        std::lock_guard lock(gOut);
        std::printf("ready\n");
        std::fflush(stdout);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The flag is looked at between short sleeps, so a signal takes effect after about 50 ms at
    // most and still passes through the unsubscribe below.
    while (!gStop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    velmo::devices::UnsubscribeDeviceChanges(id);
    return 0;
}
