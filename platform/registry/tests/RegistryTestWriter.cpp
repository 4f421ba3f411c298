// Helper process for the registry tests.
//   registry_test_writer loop KEY START   writes DWORD values "v<N>" = N for N = START, START+1,
//                                         ... below HKCU\KEY until killed, and after each
//                                         completed write reports N as 4 bytes on stdout.
//   registry_test_writer count KEY PREFIX N   writes N values "<PREFIX><i>" = i, then exits 0.
//   registry_test_writer import KEY START  imports, for N = START, START+1, ... until killed,
//                                         one document that sets "Mark" = N and 100 more
//                                         values below KEY in each of the three hives, and
//                                         reports each completed import as 4 bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry/RegFile.h"
#include "registry/Registry.h"

using namespace velmo;
using namespace velmo::reg;

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    std::string mode = argv[1];
    if (mode == "import") {
        for (DWORD n = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));; ++n) {
            RegFileDocument doc;
            for (const char* root :
                 {"HKEY_CURRENT_USER\\", "HKEY_USERS\\.DEFAULT\\", "HKEY_LOCAL_MACHINE\\"}) {
                RegFileKey key;
                key.path = std::string(root) + argv[2];
                auto dword = [](const std::string& name, DWORD v) {
                    RegFileValue value;
                    value.name = name;
                    value.type = REG_DWORD;
                    for (int b = 0; b < 4; ++b)
                        value.data.push_back(static_cast<BYTE>(v >> (8 * b)));
                    return value;
                };
                key.values.push_back(dword("Mark", n));
                for (int i = 0; i < 100; ++i)
                    key.values.push_back(dword("Bulk" + std::to_string(i), n * 100 + i));
                doc.keys.push_back(std::move(key));
            }
            if (ApplyRegFile(doc, nullptr) != ERROR_SUCCESS)
                return 4;
            if (write(STDOUT_FILENO, &n, 4) != 4)
                return 5;
        }
    }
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
