// libcamctl.so loaded with dlopen as a user of the library loads it, on the
// simulated cameras and a fresh registry: the export list, camera matching,
// properties, the bridge sequences in the camera's request log, and the
// shared frame sections.
#include <camctl/camctl.h>

#include <devices/SimulatedDevices.h>
#include <registry/Registry.h>
#include <testsupport/Symbols.h>
#include <testsupport/TempFolder.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace reg = velmo::reg;
namespace devices = velmo::devices;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using velmo::BYTE;
using velmo::E_INVALIDARG;
using velmo::S_OK;
using velmo::WORD;

constexpr std::size_t kViewSize = 1600u * 1200u * 6u + 36u;

struct Camctl {
    int (*Open)(void**);
    int (*Close)(void*);
    int (*GetCapabilities)(unsigned long);
    int (*GetProperties)(void*, unsigned long, void*);
    int (*SetProperties)(void*, unsigned long, void*);
    int (*GetRange)(void*, unsigned long, void*);
    int (*SetAsicAddr)(unsigned long);
    int (*MapOpen)(void**, _FileMapping**);
    int (*MapClose)(void**, _FileMapping**);
};

// One registry folder and shared-memory prefix for the process: the registry
// settles on its folder at first use, in this test and in the library alike.
// The folder goes when the tests end.
const std::string& ProcessDir() {
    static const std::string dir = [] {
        const std::string& d = velmo::testsupport::ProcessFolder("camctl");
        setenv("VELMO_REGISTRY_DIR", d.c_str(), 1);
        std::string prefix = "velmo-camctl-test-" + std::to_string(getpid()) + "-";
        setenv("VELMO_SHM_PREFIX", prefix.c_str(), 1);
        setenv("VELMO_SIMCAM", "3f1c:c5a1", 1);
        return d;
    }();
    return dir;
}

class CamctlLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessDir();
        library = dlopen(CAMCTL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto sym = [&](const char* name) {
            void* p = dlsym(library, name);
            EXPECT_NE(p, nullptr) << name;
            return p;
        };
        cm.Open = reinterpret_cast<int (*)(void**)>(sym("CM_Open"));
        cm.Close = reinterpret_cast<int (*)(void*)>(sym("CM_Close"));
        cm.GetCapabilities = reinterpret_cast<int (*)(unsigned long)>(sym("CM_GetCapabilities"));
        cm.GetProperties =
            reinterpret_cast<int (*)(void*, unsigned long, void*)>(sym("CM_GetProperties"));
        cm.SetProperties =
            reinterpret_cast<int (*)(void*, unsigned long, void*)>(sym("CM_SetProperties"));
        cm.GetRange =
            reinterpret_cast<int (*)(void*, unsigned long, void*)>(sym("GetPropertiesRange"));
        cm.SetAsicAddr = reinterpret_cast<int (*)(unsigned long)>(sym("SetASICAddr"));
        cm.MapOpen = reinterpret_cast<int (*)(void**, _FileMapping**)>(sym("CM_MapOpen"));
        cm.MapClose = reinterpret_cast<int (*)(void**, _FileMapping**)>(sym("CM_MapClose"));

        ASSERT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        const velmo::LONG cleared = reg::RegDeleteTree(HKEY_CURRENT_USER, "Software");
        ASSERT_TRUE(cleared == velmo::ERROR_SUCCESS || cleared == velmo::ERROR_FILE_NOT_FOUND)
            << cleared;
        ASSERT_NO_FATAL_FAILURE(CreateSettingsKey());
        cm.SetAsicAddr(0x112A);
    }
    void TearDown() override {
        if (handle != nullptr)
            cm.Close(handle);
        for (const auto& name : shmNames)
            shm_unlink(name.c_str());
    }

    static void CreateSettingsKey() {
        reg::HKEY key = nullptr;
        ASSERT_EQ(reg::RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam",
                                      reg::KEY_ALL_ACCESS, &key),
                  0);
        reg::RegCloseKey(key);
    }
    static void SetProductString(const std::string& name, const std::string& text) {
        reg::HKEY key = nullptr;
        ASSERT_EQ(reg::RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam", 0,
                                    reg::KEY_ALL_ACCESS, &key),
                  0);
        EXPECT_EQ(reg::RegSetValueEx(key, name, reg::REG_SZ,
                                     reinterpret_cast<const velmo::BYTE*>(text.c_str()),
                                     static_cast<velmo::DWORD>(text.size() + 1)),
                  0);
        reg::RegCloseKey(key);
    }
    // "RunningDevice" as its raw bytes, or "<missing>".
    static std::string RunningDevice() {
        reg::HKEY key = nullptr;
        if (reg::RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\VelmoWebcam", 0, reg::KEY_READ, &key) !=
            0)
            return "<no key>";
        velmo::DWORD type = 0;
        std::vector<velmo::BYTE> data;
        velmo::LONG rc = reg::RegGetValue(key, "RunningDevice", &type, &data);
        reg::RegCloseKey(key);
        if (rc != 0 || type != reg::REG_SZ)
            return "<missing>";
        return std::string(data.begin(), data.end());
    }
    void OpenFirstCamera() {
        ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString", "vid_3f1c&pid_c5a1"));
        ASSERT_TRUE(cm.Open(&handle));
        ASSERT_NE(handle, nullptr);
    }
    // The camera's extension-unit log as "set 2A 11 00 FF" lines.
    static std::vector<std::string> XuLog(int camera = 0) {
        std::vector<std::string> lines;
        for (const auto& r : devices::SimExtensionUnitLog(camera)) {
            char text[32];
            std::snprintf(text, sizeof text, "%s %02X %02X %02X %02X", r.isSet ? "set" : "get",
                          r.dataIn[0], r.dataIn[1], r.dataIn[2], r.dataIn[3]);
            lines.push_back(text);
        }
        return lines;
    }
    static BYTE Bridge(WORD address, int camera = 0) {
        BYTE value = 0;
        EXPECT_TRUE(devices::SimReadBridgeRegister(camera, address, &value));
        return value;
    }

    std::string ShmName(int n) {
        char name[64];
        std::snprintf(name, sizeof name, "/%sGlobal_CMSHM%03d", std::getenv("VELMO_SHM_PREFIX"), n);
        shmNames.push_back(name);
        return name;
    }
    // Creates a section of the given size whose first word is firstWord.
    void CreateSection(int n, std::size_t size, std::uint32_t firstWord) {
        int fd = shm_open(ShmName(n).c_str(), O_CREAT | O_RDWR | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(pwrite(fd, &firstWord, 4, 0), 4);
        close(fd);
    }
    std::vector<std::uint32_t> Words(int n) {
        std::vector<std::uint32_t> words(4);
        int fd = shm_open(ShmName(n).c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pread(fd, words.data(), 16, 0), 16);
        close(fd);
        return words;
    }

    void* library = nullptr;
    Camctl cm{};
    void* handle = nullptr;
    std::vector<std::string> shmNames;
};

TEST_F(CamctlLibraryTest, ExportsExactlyTheNineFunctions) {
    const auto names = velmo::testsupport::ExportedSymbols(CAMCTL_LIBRARY);
    ASSERT_TRUE(names) << "nm could not read " << CAMCTL_LIBRARY;
    EXPECT_EQ(*names,
              (std::set<std::string>{"CM_Open", "CM_Close", "CM_GetCapabilities",
                                     "CM_GetProperties", "CM_SetProperties", "GetPropertiesRange",
                                     "SetASICAddr", "CM_MapOpen", "CM_MapClose"}));
}

TEST_F(CamctlLibraryTest, CapabilityTable) {
    for (unsigned long code : {114ul, 220ul, 304ul, 2501ul, 2999ul, 99ul, 3002ul})
        EXPECT_EQ(cm.GetCapabilities(code), 0) << code;
    for (unsigned long code : {100ul, 113ul, 200ul, 219ul, 300ul, 303ul, 2500ul, 3000ul, 3001ul})
        EXPECT_NE(cm.GetCapabilities(code), 0) << code;
}

TEST_F(CamctlLibraryTest, ProductStringAtPositionThreeOpensTheCamera) {
    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString3", "vid_3f1c&pid_c5a1&mi_00"));
    ASSERT_TRUE(cm.Open(&handle));
    EXPECT_EQ(RunningDevice(), std::string("vid_3f1c&pid_c5a1&mi_00") + '\0');
    char text[256];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(cm.GetProperties(handle, 2500, text), 0);
    EXPECT_STREQ(text, "vid_3f1c&pid_c5a1&mi_00");
}

TEST_F(CamctlLibraryTest, FailedOpensLeaveRunningDeviceEmpty) {
    ASSERT_NO_FATAL_FAILURE(SetProductString("RunningDevice", "stale"));
    void* h = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(cm.Open(&h), 0);  // no product strings
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(RunningDevice(), "");

    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString", "pid_c5a9"));
    EXPECT_EQ(cm.Open(&h), 0);  // nothing matches
    EXPECT_EQ(RunningDevice(), "");

    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString", "pid_c5a1"));
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBind, true), S_OK);
    EXPECT_EQ(cm.Open(&h), 0);  // the only match does not bind
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBind, false), S_OK);

    ASSERT_EQ(devices::SimUnplug(0), S_OK);
    EXPECT_EQ(cm.Open(&h), 0);  // no camera at all
    ASSERT_EQ(devices::SimPlug(0), S_OK);

    ASSERT_EQ(reg::RegDeleteTree(HKEY_CURRENT_USER, "Software"), 0);
    EXPECT_EQ(cm.Open(&h), 0);  // no settings key
    EXPECT_EQ(RunningDevice(), "<no key>");
}

TEST_F(CamctlLibraryTest, FirstDeviceWinsThenTheLowestPosition) {
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a2;3f1c:c5a1"), S_OK);
    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString2", "vid_3f1c&pid_c5a1"));
    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString5", "vid_3f1c"));
    ASSERT_NO_FATAL_FAILURE(SetProductString("ProductString1", "&mi_00#"));
    ASSERT_TRUE(cm.Open(&handle));
    EXPECT_EQ(RunningDevice(), std::string("&mi_00#") + '\0');
    // The handle controls the first camera (c5a2).
    PropertyEntry on{1, 0};
    ASSERT_EQ(cm.SetProperties(handle, 301, &on), 0);
    EXPECT_EQ(Bridge(0x112A, 0) & 0x02, 0x02);
    EXPECT_EQ(Bridge(0x112A, 1) & 0x02, 0x00);
}

TEST_F(CamctlLibraryTest, RegisterSequencesInTheCameraLog) {
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    ASSERT_TRUE(devices::SimWriteBridgeRegister(0, 0x112A, 0x04));
    devices::SimClearExtensionUnitLog(0);
    PropertyEntry entry{9, 9};
    ASSERT_EQ(cm.GetProperties(handle, 300, &entry), 0);
    EXPECT_EQ(entry.Value, 1);
    EXPECT_EQ(entry.Flags, 0);
    ASSERT_EQ(cm.GetProperties(handle, 301, &entry), 0);
    EXPECT_EQ(entry.Value, 0);
    PropertyEntry on{1, 2};
    ASSERT_EQ(cm.SetProperties(handle, 301, &on), 0);
    EXPECT_THAT(XuLog(), ElementsAre("set 2A 11 00 FF", "get 00 00 00 00",  // 300
                                     "set 2A 11 00 FF", "get 00 00 00 00",  // 301
                                     "set 2A 11 00 FF", "get 00 00 00 00",  // 301 set: read
                                     "set 2A 11 06 00"));                   // and write
    EXPECT_EQ(Bridge(0x112A), 0x06);
    for (const auto& r : devices::SimExtensionUnitLog(0))
        EXPECT_EQ(r.flags, r.isSet ? 0x10000002u : 0x10000001u);
    // Flip and mirror read back from the control register.
    PropertyEntry off{0, 0};
    ASSERT_EQ(cm.SetProperties(handle, 300, &off), 0);
    EXPECT_EQ(Bridge(0x112A), 0x02);
    cm.SetProperties(handle, 3000, &off);
    EXPECT_EQ(Bridge(0x112A), 0x03);
    cm.SetProperties(handle, 3001, &off);
    EXPECT_EQ(Bridge(0x112A), 0x02);
}

TEST_F(CamctlLibraryTest, TheControlRegisterFollowsSetAsicAddr) {
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    // With the control register moved to 0x1234 holding 0x5E, clearing the flip
    // bit writes 0x5A there: the data block 34 12 5A 00.
    ASSERT_TRUE(devices::SimWriteBridgeRegister(0, 0x1234, 0x5E));
    cm.SetAsicAddr(0x1234);
    devices::SimClearExtensionUnitLog(0);
    PropertyEntry off{0, 2};
    ASSERT_EQ(cm.SetProperties(handle, 300, &off), 0);
    EXPECT_THAT(XuLog(), ElementsAre("set 34 12 00 FF", "get 00 00 00 00", "set 34 12 5A 00"));
    EXPECT_EQ(Bridge(0x1234), 0x5A);
    auto log = devices::SimExtensionUnitLog(0);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].dataOut[2], 0x5E);  // the value is the third byte returned
}

TEST_F(CamctlLibraryTest, SensorModeGoesOverTheSerialBus) {
    cm.SetAsicAddr(0x112A);
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    devices::SimClearExtensionUnitLog(0);
    PropertyEntry mode{1, 0};
    ASSERT_EQ(cm.SetProperties(handle, 303, &mode), 0);
    std::vector<std::string> log = XuLog();
    // The first transfer of table B: sensor register 0x12 <- 0x02.
    ASSERT_GE(log.size(), 15u);
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 13),
                ElementsAreArray({"set 2A 11 00 FF", "get 00 00 00 00", "set 2A 11 00 00",
                                  "set D9 10 01 00", "set D8 10 01 00", "set D0 10 A0 00",
                                  "set D1 10 30 00", "set D2 10 12 00", "set D3 10 02 00",
                                  "set D4 10 00 00", "set D5 10 00 00", "set D6 10 00 00",
                                  "set D7 10 10 00"}));
    BYTE sensor = 0;
    ASSERT_TRUE(devices::SimReadSensorRegister(0, 0x12, &sensor));
    EXPECT_EQ(sensor, 0x02);
    ASSERT_TRUE(devices::SimReadSensorRegister(0, 0x1A, &sensor));
    EXPECT_EQ(sensor, 0x5D);
    PropertyEntry read{};
    ASSERT_EQ(cm.GetProperties(handle, 303, &read), 0);
    EXPECT_EQ(read.Value, 1);
    mode.Value = 0;
    ASSERT_EQ(cm.SetProperties(handle, 303, &mode), 0);
    ASSERT_EQ(cm.GetProperties(handle, 303, &read), 0);
    EXPECT_EQ(read.Value, 0);
    ASSERT_TRUE(devices::SimReadSensorRegister(0, 0x12, &sensor));
    EXPECT_EQ(sensor, 0x62);

    // A bus that never finishes fails after ten status polls.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusStall, true), S_OK);
    devices::SimClearExtensionUnitLog(0);
    EXPECT_EQ(cm.SetProperties(handle, 303, &mode), 1);
    int polls = 0;
    for (const auto& line : XuLog())
        if (line == "set D0 10 00 FF")
            ++polls;
    EXPECT_EQ(polls, 10);
}

TEST_F(CamctlLibraryTest, StandardPropertiesOnTheSimulatedCamera) {
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    PropertyRange range{};
    ASSERT_EQ(cm.GetRange(handle, 100, &range), 0);
    ASSERT_LT(range.Min, range.Max);
    PropertyEntry entry{range.Max, 2};
    ASSERT_EQ(cm.SetProperties(handle, 100, &entry), 0);
    PropertyEntry read{};
    ASSERT_EQ(cm.GetProperties(handle, 100, &read), 0);
    EXPECT_EQ(read.Value, range.Max);
    EXPECT_EQ(read.Flags, 2);
    // A value outside the range is refused with the interface's result.
    PropertyEntry tooHigh{range.Max + 1, 2};
    EXPECT_EQ(cm.SetProperties(handle, 100, &tooHigh), static_cast<int>(E_INVALIDARG));
    ASSERT_EQ(cm.GetProperties(handle, 100, &read), 0);
    EXPECT_EQ(read.Value, range.Max);
    // Night mode (camera control 19) and flicker (proc amp 13) as Kamview sends them.
    PropertyEntry night{1, 2};
    EXPECT_EQ(cm.SetProperties(handle, 219, &night), 0);
    PropertyEntry flicker{1, 2};
    EXPECT_EQ(cm.SetProperties(handle, 113, &flicker), 0);
    ASSERT_EQ(cm.GetRange(handle, 301, &range), 0);
    EXPECT_EQ(range.Min, 0);
    EXPECT_EQ(range.Max, 1);
    EXPECT_EQ(range.SteppingDelta, 0);
    EXPECT_EQ(range.Default, 0);
    EXPECT_EQ(range.CapsFlags, 0);
}

TEST_F(CamctlLibraryTest, CameraWithoutExtensionUnitAndBadHandles) {
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultNoXu, true), S_OK);
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    PropertyEntry entry{1, 0};
    EXPECT_EQ(cm.GetProperties(handle, 301, &entry), 1);
    EXPECT_EQ(cm.SetProperties(handle, 300, &entry), 1);
    EXPECT_EQ(cm.SetProperties(handle, 303, &entry), 1);
    EXPECT_EQ(cm.SetProperties(handle, 100, &entry) == 1, false);

    EXPECT_EQ(cm.Close(nullptr), 0);
    EXPECT_EQ(cm.GetProperties(nullptr, 100, &entry), 1);
    EXPECT_EQ(cm.GetProperties(handle, 100, nullptr), 1);
    int foreign = 0;
    EXPECT_EQ(cm.SetProperties(&foreign, 100, &entry), 1);
    EXPECT_EQ(cm.Close(&foreign), 0);
    ASSERT_EQ(cm.Close(handle), 1);
    EXPECT_EQ(cm.GetProperties(handle, 100, &entry), 1);  // closed
    EXPECT_EQ(cm.Close(handle), 0);
    handle = nullptr;
}

TEST_F(CamctlLibraryTest, MapOpenTakesTheHighestWholeSection) {
    // 16 down to 4 are absent, 5 is too small: section 3 is the 14th attempt.
    ASSERT_NO_FATAL_FAILURE(CreateSection(5, 4096, 0));
    ASSERT_NO_FATAL_FAILURE(CreateSection(3, kViewSize, 0x8 | 0x1 | 0x100));
    ASSERT_NO_FATAL_FAILURE(CreateSection(2, kViewSize, 0));
    void* section = nullptr;
    _FileMapping* view = nullptr;
    ASSERT_EQ(cm.MapOpen(&section, &view), 1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(section, nullptr);
    EXPECT_THAT(Words(3), ElementsAre(0x103u, 100u, 0u, 0u));
    EXPECT_THAT(Words(2), ElementsAre(0u, 0u, 0u, 0u));
    view->Data[sizeof view->Data - 1] = 0x5A;  // the whole view is mapped
    ASSERT_EQ(cm.MapClose(&section, &view), 1);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(section, nullptr);
    EXPECT_THAT(Words(3), ElementsAre(0x101u, 100u, 0u, 0u));
    // Closing again, or closing what camctl did not hand out, does nothing.
    EXPECT_EQ(cm.MapClose(&section, &view), 1);
    int foreign = 7;
    void* foreignSection = &foreign;
    EXPECT_EQ(cm.MapClose(&foreignSection, nullptr), 1);
    EXPECT_EQ(foreignSection, &foreign);
    EXPECT_EQ(cm.MapClose(nullptr, nullptr), 1);
}

TEST_F(CamctlLibraryTest, MapOpenWithoutAWholeSectionFails) {
    void* section = reinterpret_cast<void*>(0x1);
    _FileMapping* view = reinterpret_cast<_FileMapping*>(0x1);
    EXPECT_EQ(cm.MapOpen(&section, &view), 0);
    EXPECT_EQ(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(CreateSection(1, kViewSize - 1, 0));
    EXPECT_EQ(cm.MapOpen(&section, &view), 0);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(cm.MapOpen(nullptr, &view), 0);
    EXPECT_EQ(cm.MapOpen(&section, nullptr), 0);
}

}  // namespace
