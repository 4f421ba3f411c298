// A fresh set of hives for the whole test process (the registry layer settles
// on its folder at first use), emptied of the machine keys before each test.
#pragma once

#include <registry/Registry.h>
#include <testsupport/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo::testing {

// The prefix whose "registry" folder holds this process's hives.
inline const std::string& TestPrefix() {
    // The folder goes when the tests end.
    static const std::string prefix = [] {
        // These steps run once, at the first call. The folder and the variable must both be in
        // place before anything touches the registry layer.
        const std::string& dir = testsupport::ProcessFolder("uvctune");
        std::filesystem::create_directories(dir + "/registry");
        // The last argument replaces a value inherited from the environment, so the tests do not
        // open the hives it names.
        setenv("VELMO_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
        return dir;
    }();
    return prefix;
}

inline std::string RegistryDir() {
    return TestPrefix() + "/registry";
}

// Base for tests that work on the machine hive. The helpers take paths below HKEY_LOCAL_MACHINE
// and open and close their own keys, so a test holds no handle.
class MachineHiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Called for its side effect: the registry folder must be set before the first registry
        // call below.
        TestPrefix();
        // Makes the hive writable again before it is cleared. The result is ignored, as the file
        // need not exist yet.
        chmod((RegistryDir() + "/HKLM.db").c_str(), 0644);
        const velmo::LONG cleared = reg::RegDeleteTree(HKEY_LOCAL_MACHINE, "SYSTEM");
        // A hive without the tree is as good as a cleared one, so "not found" passes too.
        ASSERT_TRUE(cleared == velmo::ERROR_SUCCESS || cleared == velmo::ERROR_FILE_NOT_FOUND)
            << cleared;
    }
    void TearDown() override { chmod((RegistryDir() + "/HKLM.db").c_str(), 0644); }

    static void SetText(const std::string& path, const std::string& name, const std::string& text) {
        reg::HKEY key = nullptr;
        // A failed assertion returns from this helper only; the calling test goes on unless it
        // checks for the failure.
        ASSERT_EQ(reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, &key), 0)
            << path;
        ASSERT_EQ(reg::RegSetValueEx(key, name, reg::REG_SZ,
                                     reinterpret_cast<const velmo::BYTE*>(text.c_str()),
                                     static_cast<velmo::DWORD>(text.size() + 1)),
                  0);
        reg::RegCloseKey(key);
    }
    static void CreateKey(const std::string& path) {
        reg::HKEY key = nullptr;
        ASSERT_EQ(reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, &key), 0);
        reg::RegCloseKey(key);
    }
    static void SetDword(const std::string& path, const std::string& name, std::uint32_t v) {
        reg::HKEY key = nullptr;
        ASSERT_EQ(reg::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, &key), 0);
        ASSERT_EQ(reg::RegSetValueEx(key, name, reg::REG_DWORD,
                                     reinterpret_cast<const velmo::BYTE*>(&v), 4),
                  0);
        reg::RegCloseKey(key);
    }
    // Any failure to open counts as absent, not only a missing key.
    static bool KeyExists(const std::string& path) {
        reg::HKEY key = nullptr;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ, &key) != 0)
            return false;
        reg::RegCloseKey(key);
        return true;
    }
    // The value's text, or "<missing>".
    static std::string Text(const std::string& path, const std::string& name) {
        reg::HKEY key = nullptr;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ, &key) != 0)
            return "<missing>";
        velmo::DWORD type = 0;
        std::vector<velmo::BYTE> data;
        velmo::LONG rc = reg::RegGetValue(key, name, &type, &data);
        reg::RegCloseKey(key);
        if (rc != 0)
            return "<missing>";
        std::string text(data.begin(), data.end());
        // Without a zero, find gives npos and substr keeps the whole text.
        return text.substr(0, text.find('\0'));
    }
    // The REG_DWORD, or -1 when missing or of another type or size.
    static long long Dword(const std::string& path, const std::string& name) {
        reg::HKEY key = nullptr;
        if (reg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ, &key) != 0)
            return -1;
        velmo::DWORD type = 0;
        std::vector<velmo::BYTE> data;
        velmo::LONG rc = reg::RegGetValue(key, name, &type, &data);
        reg::RegCloseKey(key);
        if (rc != 0 || type != reg::REG_DWORD || data.size() != 4)
            return -1;
        // The top byte is widened before the shift, so large values stay positive and cannot be
        // confused with -1: FF FF FF FF gives 4294967295.
        return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<long long>(data[3]) << 24);
    }
};

}  // namespace velmo::testing
