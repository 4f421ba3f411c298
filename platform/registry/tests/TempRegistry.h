// Test fixture support: a fresh hive folder per test, pointed to by
// VELMO_REGISTRY_DIR, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "registry/Registry.h"

namespace velmo::reg::test {

class TempRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmo-registry-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("VELMO_REGISTRY_DIR", dir_.c_str(), 1);
        RegResetHiveLocations();
    }
    void TearDown() override {
        RegResetHiveLocations();
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }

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

    std::string dir_;
};

}  // namespace velmo::reg::test
