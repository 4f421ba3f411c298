// A private registry folder for one test: every hive lives in a fresh temp
// folder that is removed afterwards, so tests never meet a user's settings or
// each other.
#pragma once

#include <registry/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmo::store {

class TempRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmo-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("VELMO_REGISTRY_DIR", dir_.c_str(), 1);
        reg::RegResetHiveLocations();
    }
    void TearDown() override {
        reg::RegResetHiveLocations();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

}  // namespace velmo::store
