// The registry tests' fixture: a test's own hives, and values written and
// read in one call.
#pragma once

#include <testsupport/TempRegistry.h>

#include <string>
#include <vector>

#include "registry/Registry.h"

namespace velmo::reg::test {

class TempRegistry : public testsupport::TempRegistryTest {
  protected:
    static std::vector<BYTE> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

    static LONG Set(HKEY root, const std::string& path, const std::string& name, DWORD type,
                    const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyEx(root, path, KEY_ALL_ACCESS, &key);
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegSetValueEx(key, name, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return rc;
    }

    static LONG Get(HKEY root, const std::string& path, const std::string& name, DWORD* type,
                    std::vector<BYTE>* data) {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyEx(root, path, 0, KEY_READ, &key);
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegGetValue(key, name, type, data);
        RegCloseKey(key);
        return rc;
    }
};

}  // namespace velmo::reg::test
