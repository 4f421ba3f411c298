// The naming rule of the shared frame sections.
#include "SharedSection.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmo::camctl {
namespace {

// Pins three-digit zero padding, the empty name for 1000, and the object name's leading slash,
// with separators turned into underscores.
TEST(SharedSectionName, SectionNamesAndTheirObjects) {
    // An inherited prefix would change the unprefixed object name expected below.
    unsetenv(kShmPrefixVariable);
    EXPECT_EQ(SectionName(16), "Global\\CMSHM016");
    EXPECT_EQ(SectionName(3), "Global\\CMSHM003");
    EXPECT_EQ(SectionName(1000), "");
    EXPECT_EQ(ShmObjectName(SectionName(3)), "/Global_CMSHM003");
    setenv(kShmPrefixVariable, "run/42.", 1);
    EXPECT_EQ(ShmObjectName(SectionName(1)), "/run_42.Global_CMSHM001");
    unsetenv(kShmPrefixVariable);
}

}  // namespace
}  // namespace velmo::camctl
