// Privilege names and enabling their capabilities.
#include "os/Privileges.h"

#include <gtest/gtest.h>
#include <sys/capability.h>

namespace velmo::os {
namespace {

// Compares what EnablePrivilege reports with the capability sets of the running process. Permitted
// reads the permitted set directly through libcap, so the tests fit both privileged and ordinary
// runs. The last test removes a capability from its own process, which later tests in that process
// would notice.
bool Permitted(int capability) {
    cap_t caps = cap_get_proc();
    cap_flag_value_t value = CAP_CLEAR;
    cap_get_flag(caps, capability, CAP_PERMITTED, &value);
    cap_free(caps);
    return value == CAP_SET;
}

TEST(PrivilegesTest, NamesMapToCapabilities) {
    EXPECT_EQ(CapabilityForPrivilege("SeDebugPrivilege"), CAP_SYS_PTRACE);
    // Privilege names are matched without regard to case.
    EXPECT_EQ(CapabilityForPrivilege("sedebugprivilege"), CAP_SYS_PTRACE);
    EXPECT_EQ(CapabilityForPrivilege("SeShutdownPrivilege"), CAP_SYS_BOOT);
    EXPECT_EQ(CapabilityForPrivilege("SeNoSuchPrivilege"), -1);
    EXPECT_EQ(CapabilityForPrivilege(""), -1);
    EXPECT_EQ(EnablePrivilege("SeNoSuchPrivilege"), ERROR_NO_SUCH_PRIVILEGE);
}

TEST(PrivilegesTest, DebugPrivilegeIsEnabledOnlyWhenPermitted) {
    const bool permitted = Permitted(CAP_SYS_PTRACE);
    const DWORD result = EnablePrivilege("SeDebugPrivilege");
    if (permitted) {
        EXPECT_EQ(result, ERROR_SUCCESS);
        EXPECT_TRUE(CapabilityEffective(CAP_SYS_PTRACE));
    } else {
        // An ordinary user gets this code, and the capability must not show up as effective.
        EXPECT_EQ(result, ERROR_NOT_ALL_ASSIGNED);
        EXPECT_FALSE(CapabilityEffective(CAP_SYS_PTRACE));
    }
}

TEST(PrivilegesTest, ACapabilityDroppedFromThePermittedSetStaysOff) {
    if (!Permitted(CAP_SYS_PTRACE))
        GTEST_SKIP() << "CAP_SYS_PTRACE not permitted here";
    // Drop it for good in this test process, then ask again.
    cap_t caps = cap_get_proc();
    const cap_value_t list[1] = {CAP_SYS_PTRACE};
    // The effective set may not exceed the permitted one, so the capability is cleared from both;
    // cap_set_proc then applies the edited copy to the process.
    cap_set_flag(caps, CAP_EFFECTIVE, 1, list, CAP_CLEAR);
    cap_set_flag(caps, CAP_PERMITTED, 1, list, CAP_CLEAR);
    ASSERT_EQ(cap_set_proc(caps), 0);
    cap_free(caps);
    EXPECT_EQ(EnablePrivilege("SeDebugPrivilege"), ERROR_NOT_ALL_ASSIGNED);
    EXPECT_FALSE(CapabilityEffective(CAP_SYS_PTRACE));
}

}  // namespace
}  // namespace velmo::os
