// A registry of the test's own: every hive in a fresh temporary folder,
// VELMO_REGISTRY_DIR pointing at it, and the registry layer made to look
// again at both ends, so that tests never meet a user's settings or each
// other's.
#pragma once

#include <registry/Registry.h>

#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>

#include <gtest/gtest.h>

#include <string>

namespace velmo::testsupport {

class TempRegistry {
  public:
    explicit TempRegistry(const std::string& tag = "registry")
        : folder_(tag), env_("VELMO_REGISTRY_DIR", folder_.Path()) {
        reg::RegResetHiveLocations();
    }
    ~TempRegistry() { reg::RegResetHiveLocations(); }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    // The folder of the hives.
    const std::string& Path() const { return folder_.Path(); }
    const TempFolder& Folder() const { return folder_; }

  private:
    TempFolder folder_;
    ScopedEnv env_;
};

// A test with its own registry; dir_ is the folder of the hives.
class TempRegistryTest : public ::testing::Test {
  protected:
    explicit TempRegistryTest(const std::string& tag = "registry") : registry_(tag) {}
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no temporary folder for the hives"; }

    TempRegistry registry_;
    const std::string dir_ = registry_.Path();
};

}  // namespace velmo::testsupport
