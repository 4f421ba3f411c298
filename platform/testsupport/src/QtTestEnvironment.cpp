// Linked into a test program, makes its QApplication before the first test
// runs and deletes it after the last (the program keeps GoogleTest's main).
#include "testsupport/TestApplication.h"

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override { velmo::testsupport::TestApplication(); }
    void TearDown() override { velmo::testsupport::EndTestApplication(); }
};

const testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
