// Helper process for the registry tests.
//   registry_test_writer loop KEY START   writes DWORD values "v<N>" = N for N = START, START+1,
//                                         ... below HKCU\KEY until killed, and after each
//                                         completed write reports N as 4 bytes on stdout.
//   registry_test_writer count KEY PREFIX N   writes N values "<PREFIX><i>" = i, then exits 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry/Registry.h"

using namespace velmo::reg;

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    std::string mode = argv[1];
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, argv[2], KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 3;
    if (mode == "loop") {
        for (DWORD n = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));; ++n) {
            std::string name = "v" + std::to_string(n);
            if (RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) !=
                ERROR_SUCCESS) {
                return 4;
            }
            if (write(STDOUT_FILENO, &n, 4) != 4)
                return 5;
        }
    }
    if (mode == "count" && argc >= 5) {
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            DWORD v = static_cast<DWORD>(i);
            std::string name = std::string(argv[3]) + std::to_string(i);
            if (RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                ERROR_SUCCESS) {
                return 4;
            }
        }
        return 0;
    }
    return 2;
}
