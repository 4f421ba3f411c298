// The exports driven over fakes behind the device and settings seam: open
// matching, routing by class, bad handles and re-entry.
#include <camctl/camctl.h>

#include "FakeBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace velmo::camctl::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kCameraPath =
    "\\\\?\\usb#vid_3f1c&pid_c5a1&mi_00#6&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}"
    "\\global";

class ExportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        System() = FakeSystem{};
        SetASICAddr(0x112A);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_NE(CM_Close(handle), 0);
        }
    }
    void OneCamera() {
        System().Devices.push_back({kCameraPath});
        System().Values["ProductString"] = "vid_3f1c&pid_c5a1";
        ASSERT_TRUE(CM_Open(&handle));
    }
    FakeFilter& Filter(int i = 0) { return *System().Devices[i].Filter; }
    void* handle = nullptr;
};

TEST(Capabilities, CodeTable) {
    struct Case {
        unsigned long code;
        bool supported;
    };
    const Case cases[] = {
        {0, false},    {99, false},
        {100, true},   {113, true},
        {114, false},  {199, false},
        {200, true},   {219, true},
        {220, false},  {299, false},
        {300, true},   {303, true},
        {304, false},  {2499, false},
        {2500, true},  {2501, false},
        {2999, false}, {3000, true},
        {3001, true},  {3002, false},
        {~0ul, false}, {100 + (1ul << 32), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CM_GetCapabilities(c.code) != 0, c.supported) << c.code;
}

TEST_F(ExportsTest, OnlyPositionThreeMatchesAndBecomesRunningDevice) {
    System().Devices.push_back({"\\\\?\\usb#vid_0000&pid_0000#x"});
    System().Devices.push_back({kCameraPath});
    System().Values["ProductString3"] = "pid_c5a1&mi_00";
    ASSERT_TRUE(CM_Open(&handle));
    EXPECT_THAT(System().RunningDeviceWrites, ElementsAre("", "pid_c5a1&mi_00"));
    EXPECT_EQ(System().Devices[0].BindCount, 0);
    char text[256];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(CM_GetProperties(handle, 2500, text), 0);
    EXPECT_STREQ(text, "pid_c5a1&mi_00");
}

TEST_F(ExportsTest, FirstDeviceThenLowestPositionWins) {
    System().Devices.push_back({"\\\\?\\usb#vid_3f1c&pid_c5a2&mi_00#a"});
    System().Devices.push_back({kCameraPath});
    System().Values["ProductString7"] = "vid_3f1c";
    System().Values["ProductString2"] = "&mi_00";
    System().Values["ProductString5"] = "pid_c5a1";
    ASSERT_TRUE(CM_Open(&handle));
    EXPECT_EQ(System().Devices[0].BindCount, 1);
    EXPECT_EQ(System().Devices[1].BindCount, 0);
    EXPECT_THAT(System().RunningDeviceWrites, ElementsAre("", "&mi_00"));
}

TEST_F(ExportsTest, FailedBindTriesTheNextPositionThenTheNextDevice) {
    System().Devices.push_back({kCameraPath});
    System().Devices.push_back({kCameraPath});
    System().Devices[0].Binds = false;
    System().Values["ProductString"] = "vid_3f1c";
    System().Values["ProductString9"] = "pid_c5a1";
    ASSERT_TRUE(CM_Open(&handle));
    EXPECT_EQ(System().Devices[0].BindCount, 2);  // once per matching position
    EXPECT_EQ(System().Devices[1].BindCount, 1);
    // The parameter object went to the bound filter.
    PropertyEntry entry{};
    Filter(1).Bridge->Registers[0x112A] = 0x02;
    ASSERT_EQ(CM_GetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(entry.Value, 1);
}

TEST_F(ExportsTest, DisplayNameLengthLimit) {
    struct Case {
        std::size_t length;
        bool opens;
    };
    for (const Case& c : {Case{127, true}, Case{128, false}, Case{4000, false}}) {
        System() = FakeSystem{};
        std::string name = "vid_3f1c&pid_c5a1";
        name.resize(c.length, '#');
        System().Devices.push_back({name});
        System().Values["ProductString"] = "vid_3f1c&pid_c5a1";
        void* h = nullptr;
        EXPECT_EQ(CM_Open(&h) != 0, c.opens) << c.length;
        EXPECT_EQ(h != nullptr, c.opens);
        EXPECT_EQ(CM_Close(h) != 0, c.opens) << c.length;
    }
}

TEST_F(ExportsTest, LongAndOddProductStringsAreHandled) {
    System().Devices.push_back({kCameraPath});
    System().Values["ProductString"] = std::string(300, 'v');     // longer than its buffer
    System().Values["ProductString1"] = std::string("\0pid", 4);  // empty at its first zero
    System().Values["ProductString2"] = std::string("c5a1\0zz", 7);
    ASSERT_TRUE(CM_Open(&handle));
    EXPECT_THAT(System().RunningDeviceWrites, ElementsAre("", "c5a1"));
}

TEST_F(ExportsTest, OpenFailures) {
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> setUp;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"no enumerator", [](FakeSystem& s) { s.EnumeratorCreated = false; }, {}},
        {"no key", [](FakeSystem& s) { s.KeyExists = false; }, {}},
        {"empty category", [](FakeSystem& s) { s.Devices.clear(); }, {""}},
        {"category error", [](FakeSystem& s) { s.CategoryResult = E_FAIL; }, {""}},
        {"no product strings", [](FakeSystem& s) { s.Values.clear(); }, {""}},
        {"only empty product strings",
         [](FakeSystem& s) {
             s.Values.clear();
             s.Values["ProductString4"] = "";
         },
         {""}},
        {"no match", [](FakeSystem& s) { s.Values["ProductString"] = "VID_3F1C"; }, {""}},
        {"nothing binds", [](FakeSystem& s) { s.Devices[0].Binds = false; }, {""}},
    };
    for (const auto& c : cases) {
        System() = FakeSystem{};
        System().Devices.push_back({kCameraPath});
        System().Values["ProductString"] = "vid_3f1c";
        c.setUp(System());
        void* h = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CM_Open(&h), 0) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_EQ(System().RunningDeviceWrites, c.writes) << c.what;
    }
    System() = FakeSystem{};
    System().Devices.push_back({kCameraPath});
    System().Values["ProductString"] = "vid_3f1c";
    EXPECT_EQ(CM_Open(nullptr), 0);
    EXPECT_TRUE(System().RunningDeviceWrites.empty());
    EXPECT_EQ(System().Devices[0].BindCount, 0);
}

TEST_F(ExportsTest, StandardPropertiesGoToTheirInterface) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    PropertyEntry entry{7, 1};
    ASSERT_EQ(CM_SetProperties(handle, 105, &entry), 0);
    ASSERT_EQ(CM_SetProperties(handle, 219, &entry), 0);
    PropertyEntry read{};
    ASSERT_EQ(CM_GetProperties(handle, 105, &read), 0);
    EXPECT_EQ(read.Value, 7);
    EXPECT_EQ(read.Flags, 1);
    PropertyRange range{};
    ASSERT_EQ(GetPropertiesRange(handle, 113, &range), 0);
    EXPECT_EQ(range.Min, -23);
    EXPECT_EQ(range.Max, 23);
    EXPECT_EQ(range.SteppingDelta, 1);
    EXPECT_EQ(range.Default, 13);
    EXPECT_EQ(range.CapsFlags, 3);
    ASSERT_EQ(GetPropertiesRange(handle, 206, &range), 0);
    EXPECT_EQ(range.Default, 6);
    EXPECT_THAT(Filter().ProcAmp->Calls, ElementsAre("set 5 7 1", "get 5", "range 13"));
    EXPECT_THAT(Filter().Camera->Calls, ElementsAre("set 19 7 1", "range 6"));
}

TEST_F(ExportsTest, InterfaceResultsPassThroughAndFailuresLeaveOutputs) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    Filter().ProcAmp->Result = E_INVALIDARG;
    PropertyEntry entry{11, 22};
    EXPECT_EQ(CM_GetProperties(handle, 100, &entry), static_cast<int>(E_INVALIDARG));
    EXPECT_EQ(entry.Value, 11);
    EXPECT_EQ(entry.Flags, 22);
    PropertyRange range{1, 2, 3, 4, 5};
    EXPECT_EQ(GetPropertiesRange(handle, 100, &range), static_cast<int>(E_INVALIDARG));
    EXPECT_EQ(range.Max, 2);
    Filter().HasCamera = false;
    EXPECT_EQ(CM_SetProperties(handle, 206, &entry), 1);
    EXPECT_EQ(GetPropertiesRange(handle, 206, &range), 1);
}

TEST_F(ExportsTest, MirrorAndFlipUseTheControlRegister) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    auto& registers = Filter().Bridge->Registers;
    registers[0x112A] = 0x04;
    PropertyEntry entry{9, 9};
    ASSERT_EQ(CM_GetProperties(handle, 300, &entry), 0);
    EXPECT_EQ(entry.Value, 1);
    EXPECT_EQ(entry.Flags, 0);
    ASSERT_EQ(CM_GetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(entry.Value, 0);

    PropertyEntry on{1, 12345};  // the flags word is ignored
    ASSERT_EQ(CM_SetProperties(handle, 301, &on), 0);
    EXPECT_EQ(registers[0x112A], 0x06);
    PropertyEntry off{0, 0};
    ASSERT_EQ(CM_SetProperties(handle, 300, &off), 0);
    EXPECT_EQ(registers[0x112A], 0x02);
    ASSERT_EQ(CM_SetProperties(handle, 302, &on), 0);
    EXPECT_EQ(registers[0x112A], 0x0A);
    EXPECT_EQ(CM_SetProperties(handle, 3000, &off), 0);
    EXPECT_EQ(registers[0x112A], 0x0B);
    EXPECT_EQ(CM_SetProperties(handle, 3001, &off), 0);
    EXPECT_EQ(registers[0x112A], 0x0A);

    PropertyRange range{7, 7, 7, 7, 7};
    ASSERT_EQ(GetPropertiesRange(handle, 301, &range), 0);
    EXPECT_EQ(range.Min, 0);
    EXPECT_EQ(range.Max, 1);
    EXPECT_EQ(range.SteppingDelta, 0);
    EXPECT_EQ(range.Default, 0);
    EXPECT_EQ(range.CapsFlags, 0);
    for (unsigned long code : {2500ul, 3000ul, 3001ul}) {
        PropertyRange untouched{7, 7, 7, 7, 7};
        EXPECT_EQ(GetPropertiesRange(handle, code, &untouched), 0);
        EXPECT_EQ(untouched.Min, 7);
        EXPECT_EQ(untouched.CapsFlags, 7);
    }
}

TEST_F(ExportsTest, TheAsicAddressIsReadAtEveryCallAndCopiedAtOpen) {
    SetASICAddr(0x10000 | 0x0040);  // only the low 16 bits count
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    Filter().Bridge->Registers[0x0040] = 0x02;
    PropertyEntry entry{};
    ASSERT_EQ(CM_GetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(entry.Value, 1);
    SetASICAddr(0x112A);
    ASSERT_EQ(CM_GetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(entry.Value, 0);
    // The sensor sequences keep the address the handle was opened with.
    PropertyEntry mode{1, 0};
    Filter().Bridge->Log.clear();
    ASSERT_EQ(CM_SetProperties(handle, 303, &mode), 0);
    EXPECT_EQ(Filter().Bridge->Lines()[0], "set 40 00 00 FF");
}

TEST_F(ExportsTest, CameraWithoutExtensionUnit) {
    System().Devices.push_back({kCameraPath});
    System().Devices[0].Filter->HasBridge = false;
    System().Values["ProductString"] = "vid_3f1c";
    ASSERT_TRUE(CM_Open(&handle));
    PropertyEntry entry{1, 0};
    for (unsigned long code : {300ul, 301ul, 302ul, 303ul}) {
        EXPECT_EQ(CM_GetProperties(handle, code, &entry), 1) << code;
        EXPECT_EQ(CM_SetProperties(handle, code, &entry), 1) << code;
    }
    EXPECT_EQ(CM_SetProperties(handle, 3000, &entry), 1);
    EXPECT_TRUE(Filter().Bridge->Log.empty());
    EXPECT_EQ(CM_SetProperties(handle, 100, &entry), 0);  // the rest still works
}

TEST_F(ExportsTest, BadHandlesAndEntries) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    int local = 0;
    void* foreign = &local;
    void* closed = nullptr;
    ASSERT_TRUE(CM_Open(&closed));
    ASSERT_TRUE(CM_Close(closed));
    PropertyEntry entry{};
    PropertyRange range{};
    for (void* bad : {static_cast<void*>(nullptr), foreign, closed}) {
        EXPECT_EQ(CM_GetProperties(bad, 100, &entry), 1);
        EXPECT_EQ(CM_SetProperties(bad, 100, &entry), 1);
        EXPECT_EQ(GetPropertiesRange(bad, 100, &range), 1);
        EXPECT_EQ(CM_Close(bad), 0);
    }
    EXPECT_EQ(local, 0);
    EXPECT_EQ(CM_GetProperties(handle, 100, nullptr), 1);
    EXPECT_EQ(CM_SetProperties(handle, 300, nullptr), 1);
    EXPECT_EQ(GetPropertiesRange(handle, 2500, nullptr), 1);
    EXPECT_EQ(CM_GetProperties(handle, 114, &entry), 1);
    EXPECT_EQ(CM_SetProperties(handle, 2500, &entry), 1);
    EXPECT_EQ(CM_GetProperties(handle, 3000, &entry), 1);
    EXPECT_EQ(GetPropertiesRange(handle, 304, &range), 1);
    EXPECT_TRUE(Filter().ProcAmp->Calls.empty());
}

TEST_F(ExportsTest, ReenteredGetOrSetIsRefused) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    auto amp = Filter().ProcAmp;
    int inner[3] = {-1, -1, -1};
    PropertyRange range{};
    bool once = false;
    amp->DuringCall = [&] {
        if (once)
            return;
        once = true;
        PropertyEntry entry{5, 2};
        inner[0] = CM_GetProperties(handle, 101, &entry);
        inner[1] = CM_SetProperties(handle, 102, &entry);
        inner[2] = GetPropertiesRange(handle, 103, &range);  // not guarded
    };
    PropertyEntry outer{};
    EXPECT_EQ(CM_GetProperties(handle, 100, &outer), 0);
    EXPECT_EQ(inner[0], 1);
    EXPECT_EQ(inner[1], 1);
    EXPECT_EQ(inner[2], 0);
    EXPECT_THAT(amp->Calls, ElementsAre("get 0", "range 3"));
    // The flag is down again afterwards.
    EXPECT_EQ(CM_SetProperties(handle, 101, &outer), 0);
}

TEST_F(ExportsTest, CloseFromInsideACallFreesAfterTheCall) {
    ASSERT_NO_FATAL_FAILURE(OneCamera());
    auto bridge = Filter().Bridge;
    int closed = -1;
    bridge->OnRequest = [&] {
        if (closed == -1)
            closed = CM_Close(handle);
    };
    PropertyEntry entry{1, 0};
    // The register write goes on on the still-valid handle.
    EXPECT_EQ(CM_SetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(CM_GetProperties(handle, 301, &entry), 1);
    handle = nullptr;
}

}  // namespace
}  // namespace velmo::camctl::testing
