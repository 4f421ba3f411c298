// rig-camctl: calls camctl's exports in the order the arguments give and
// prints one line per call with its result, for the rig's cases to compare.
//   open | close | caps CODE | get CODE | set CODE VALUE FLAGS | range CODE |
//   asic ADDRESS | product | mapopen | mapclose | await FILE SECONDS | touch FILE
// Numbers may be decimal or 0x-hexadecimal. Exit code 0, or 2 for a bad script.
#include <camctl/camctl.h>
#include <velmo/StandardOptions.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// Runs a small script given as arguments, in one process, so that the handle from open and the
// view from mapopen stay available to the verbs after them. Each turn of the loop takes one verb
// with its operands, makes the call and prints the outcome. A call that fails is only reported,
// and the script goes on; a verb or operand that cannot be understood ends it with code 2. The
// lines printed up to then remain valid results.
constexpr char kUsage[] =
    "Usage: rig-camctl VERB...\n"
    "Calls camctl's exports in the order of the verbs and prints one line per call\n"
    "with its result:\n"
    "  open | close | caps CODE | get CODE | set CODE VALUE FLAGS | range CODE |\n"
    "  asic ADDRESS | product | mapopen | mapclose | await FILE SECONDS | touch FILE\n"
    "Numbers may be decimal or 0x-hexadecimal. Exit code 0, or 2 for a bad script.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// True only if the whole text was a number. Empty text needs its own test, because strtol then
// stops at a terminating zero as well. The output is written even when the result is false.
bool Number(const char* text, long* out) {
    char* end = nullptr;
    *out = std::strtol(text, &end, 0);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (const velmo::InfoRequest info = velmo::FindInfoRequest(argc, argv);
        info != velmo::InfoRequest::None)
        return velmo::AnswerInfoRequest(info, velmo::ProgramName(argc, argv, "rig-camctl"), kUsage);
    void* handle = nullptr;
    void* section = nullptr;
    _FileMapping* view = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string verb = argv[i];
        // Steps to the next argument before parsing it, so the operands are consumed from left to
        // right. If one is not a number, i already points at it and the error below names it: for
        // set 5 x 0 the message shows x. If the operand is absent, the message names the last
        // argument taken.
        auto arg = [&](long* out) { return i + 1 < argc && Number(argv[++i], out); };
        long code = 0, value = 0, flags = 0;
        if (verb == "open") {
            const int rc = CM_Open(&handle);
            // Success needs both a nonzero result and a handle.
            std::printf("open %s\n", rc != 0 && handle != nullptr ? "ok" : "failed");
        } else if (verb == "close") {
            std::printf("close %d\n", CM_Close(handle) != 0 ? 1 : 0);
            // Cleared whatever the result was, so later verbs pass null instead of a handle
            // already given up.
            handle = nullptr;
        } else if (verb == "caps" && arg(&code)) {
            std::printf("caps %ld %d\n", code, CM_GetCapabilities(static_cast<unsigned long>(code)) != 0);
        } else if (verb == "get" && arg(&code)) {
            // Start values that show in the output whether the call filled the entry: a line with
            // value -9999 and flags -1 means it wrote nothing.
            PropertyEntry e{-9999, -1};
            const int rc = CM_GetProperties(handle, static_cast<unsigned long>(code), &e);
            std::printf("get %ld -> %d value %d flags %d\n", code, rc, e.Value, e.Flags);
        } else if (verb == "set" && arg(&code) && arg(&value) && arg(&flags)) {
            PropertyEntry e{static_cast<int32_t>(value), static_cast<int32_t>(flags)};
            const int rc = CM_SetProperties(handle, static_cast<unsigned long>(code), &e);
            std::printf("set %ld %ld %ld -> %d\n", code, value, flags, rc);
        } else if (verb == "range" && arg(&code)) {
            PropertyRange r{-9999, -9999, -9999, -9999, -9999};
            const int rc = GetPropertiesRange(handle, static_cast<unsigned long>(code), &r);
            std::printf("range %ld -> %d min %d max %d step %d default %d caps %d\n", code, rc,
                        r.Min, r.Max, r.SteppingDelta, r.Default, r.CapsFlags);
        } else if (verb == "asic" && arg(&value)) {
            std::printf("asic 0x%lx %d\n", value, SetASICAddr(static_cast<unsigned long>(value)) != 0);
        } else if (verb == "product") {
            // Zeroed so that the text printed is empty if the call writes none.
            char text[256] = {};
            const int rc = CM_GetProperties(handle, 2500, text);
            std::printf("product -> %d %s\n", rc, text);
        } else if (verb == "mapopen") {
            std::printf("mapopen %d\n", CM_MapOpen(&section, &view) != 0);
        } else if (verb == "mapclose") {
            // Both pointers go in by address, the same two that mapopen filled.
            std::printf("mapclose %d\n", CM_MapClose(&section, &view) != 0);
        } else if (verb == "await" && i + 2 < argc && Number(argv[i + 2], &value)) {
            const std::string file = argv[++i];
            ++i;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(value);
            struct stat st {};
            bool seen = false;
            // The file is looked for before the clock, so even await with 0 seconds checks once.
            // Running out of time is printed as a result and does not end the script.
            while (!(seen = ::stat(file.c_str(), &st) == 0) &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::printf("await %s\n", seen ? "seen" : "timed out");
        } else if (verb == "touch" && i + 1 < argc) {
            // Opening for writing creates the file, and empties one that already exists.
            std::FILE* f = std::fopen(argv[++i], "w");
            if (f)
                std::fclose(f);
            std::printf("touch %d\n", f != nullptr);
        } else {
            std::fprintf(stderr, "rig-camctl: bad script at \"%s\"\n", argv[i]);
            return 2;
        }
        // Output to a pipe or file is buffered; flushing per verb lets a reader follow the script
        // while a later await is still blocking.
        std::fflush(stdout);
    }
    return 0;
}
