// What the settings window's tests share: the shipped settings tree seeded
// as the current user's, typed reads and writes of its values, a camctl
// handle of the test's own on the simulated camera (to read back what the
// window sent), mouse clicks on skinned controls, and page screenshots.
#pragma once

#include "AppTestSupport.h"

#include <camctl/camctl.h>
#include <os/DeviceServices.h>
#include <capture/TDirectShow.h>
#include <framefilter/MyTransFilter.h>
#include <registry/RegFile.h>
#include <registry/Registry.h>
#include <store/ProfileBlock.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmo::app::test {

// The shipped default tree, as the first start copies it to the current user.
inline void SeedCurrentUserTree() {
    std::ifstream in(SourceDir() + "/data/registry/VelmoWebcam.reg", std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    reg::RegFileDocument doc;
    std::string error;
    ASSERT_EQ(reg::ParseRegFile(bytes, &doc, &error), velmo::ERROR_SUCCESS) << error;
    const std::string from = "HKEY_USERS\\.DEFAULT";
    for (reg::RegFileKey& key : doc.keys) {
        if (key.path.rfind(from, 0) == 0)
            key.path = "HKEY_CURRENT_USER" + key.path.substr(from.size());
    }
    ASSERT_EQ(reg::ApplyRegFile(doc, &error), velmo::ERROR_SUCCESS) << error;
}

inline void WriteDwordValue(const std::string& key, const std::string& name, DWORD value) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    ASSERT_EQ(k.Create(key), store::ERROR_SUCCESS);
    ASSERT_EQ(store::WriteDword(st, k.Get(), name, value), store::ERROR_SUCCESS);
}

inline void WriteTextValue(const std::string& key, const std::string& name,
                           const std::string& text) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    ASSERT_EQ(k.Create(key), store::ERROR_SUCCESS);
    ASSERT_EQ(store::WriteText(st, k.Get(), name, text), store::ERROR_SUCCESS);
}

// Raw REG_SZ bytes (a FlagString of another length, for example).
inline void WriteRawText(const std::string& key, const std::string& name,
                         const std::string& bytes) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    ASSERT_EQ(k.Create(key), store::ERROR_SUCCESS);
    ASSERT_EQ(st.Write(k.Get(), name, store::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())),
              store::ERROR_SUCCESS);
}

// A delete that left nothing behind, also where there was nothing to delete.
inline ::testing::AssertionResult Removed(velmo::LONG rc) {
    if (rc == velmo::ERROR_SUCCESS || rc == velmo::ERROR_FILE_NOT_FOUND)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "delete failed with " << rc;
}

inline void DeleteValue(const std::string& key, const std::string& name) {
    reg::HKEY k = nullptr;
    if (reg::RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, 0xF003F, &k) == velmo::ERROR_SUCCESS) {
        EXPECT_TRUE(Removed(reg::RegDeleteValue(k, name))) << name;
        reg::RegCloseKey(k);
    }
}

// A value as stored; nothing when it is missing.
inline std::optional<DWORD> ReadDwordValue(const std::string& key, const std::string& name) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    DWORD value = 0;
    if (k.Open(key) != store::ERROR_SUCCESS ||
        store::ReadDword(st, k.Get(), name, &value) != store::ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The raw bytes of a value; nothing when it is missing.
inline std::optional<std::string> ReadRawValue(const std::string& key, const std::string& name) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    if (k.Open(key) != store::ERROR_SUCCESS)
        return std::nullopt;
    DWORD size = 0;
    if (st.Read(k.Get(), name, nullptr, nullptr, &size) != store::ERROR_SUCCESS)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (st.Read(k.Get(), name, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        store::ERROR_SUCCESS)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// A text value without its terminating zero.
inline std::optional<std::string> ReadTextValue(const std::string& key, const std::string& name) {
    std::optional<std::string> raw = ReadRawValue(key, name);
    if (raw && !raw->empty() && raw->back() == '\0')
        raw->pop_back();
    return raw;
}

inline std::optional<store::ProfileBlock> ReadProfileValue(const std::string& key, int n) {
    std::optional<std::string> raw = ReadRawValue(key, store::ProfileValueName(n));
    if (!raw || raw->size() != store::ProfileBlock::kBytes)
        return std::nullopt;
    store::ProfileBlock block;
    std::copy(raw->begin(), raw->end(), block.Data());
    return block;
}

inline void WriteProfileValue(const std::string& key, int n, const store::ProfileBlock& block) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey k(st);
    ASSERT_EQ(k.Create(key), store::ERROR_SUCCESS);
    ASSERT_EQ(store::WriteProfile(st, k.Get(), n, block), store::ERROR_SUCCESS);
}

// The profile keys of the simulated camera's model (c5a1).
inline const std::string kSimulatedProperties = store::kModelKeyTable[0].PropertiesPath;
inline const std::string kSimulatedDefaults = store::kModelKeyTable[0].DefaultsPath;

// camctl's property codes the settings window sends.
constexpr unsigned long kBrightness = 100;
constexpr unsigned long kContrast = 101;
constexpr unsigned long kHue = 102;
constexpr unsigned long kSaturation = 103;
constexpr unsigned long kSharpness = 104;
constexpr unsigned long kGamma = 105;
constexpr unsigned long kBacklight = 108;
constexpr unsigned long kFlicker = 113;
constexpr unsigned long kFocus = 206;
constexpr unsigned long kNightMode = 219;
constexpr unsigned long kFlip = 300;
constexpr unsigned long kMirror = 301;
// The six sliders' codes in row order.
constexpr std::array<unsigned long, 6> kSliderCodes{kBrightness, kContrast,   kGamma,
                                                    kHue,        kSaturation, kSharpness};

// A camctl handle of the test's own on the same simulated camera: what the
// window sent is read back through it.
class CameraProbe {
  public:
    CameraProbe() { EXPECT_NE(CM_Open(&handle_), 0); }
    ~CameraProbe() {
        if (handle_) {
            EXPECT_NE(CM_Close(handle_), 0);
        }
    }
    CameraProbe(const CameraProbe&) = delete;
    CameraProbe& operator=(const CameraProbe&) = delete;

    void* Handle() const { return handle_; }
    // The camera's current value of a property; nothing when it cannot be read.
    std::optional<PropertyEntry> Get(unsigned long code) const {
        PropertyEntry e{};
        if (CM_GetProperties(handle_, code, &e) != 0)
            return std::nullopt;
        return e;
    }
    // The current value, with a test failure when it cannot be read.
    int Value(unsigned long code) const {
        std::optional<PropertyEntry> e = Get(code);
        EXPECT_TRUE(e.has_value()) << "property " << code;
        return e ? e->Value : -9999;
    }
    std::optional<PropertyRange> Range(unsigned long code) const {
        PropertyRange r{};
        if (GetPropertiesRange(handle_, code, &r) != 0)
            return std::nullopt;
        return r;
    }

  private:
    void* handle_ = nullptr;
};

// A left click in the middle of a widget, as a person makes it.
inline void Click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at.x() < 0)
        at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// A left-button drag as a person makes it: pressed at grab inside the
// widget, moved by delta in small steps (the widget may move under the
// pointer meanwhile), released where the pointer ends.
inline void Drag(QWidget* w, QPoint grab, QPoint delta, int steps = 20) {
    const QPoint start = w->mapToGlobal(grab);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grab);
    for (int k = 1; k <= steps; ++k) {
        const QPoint at = start + delta * k / steps;
        QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFromGlobal(at)), QPointF(at),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(start + delta));
}

// Opens a skinned drop-down list and picks the entry with the keyboard, as a
// person choosing from it does.
inline void ChooseEntry(skin::TbsSkinComboBox* list, int index) {
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

// Runs pending events for a while (the window's timers, graph events).
inline void Pump(int ms) {
    QTest::qWait(ms);
}

// The next frame of the running preview after the frame filter (zoom
// included), as a person would see it: a still request served by the
// streaming thread, waited for on the event loop.
inline QImage GrabFrame(capture::TDirectShow* ds) {
    MyTransFilter* filter = ds->FrameFilter();
    if (filter == nullptr)
        return {};
    // Two stills: the first may hold a frame from before the last change.
    for (int round = 0; round < 2; ++round) {
        filter->RequestStill();
        for (int i = 0; i < 500 && !filter->IsStillDone(); ++i)
            QTest::qWait(10);
        if (!filter->IsStillDone())
            return {};
    }
    QImage image;
    EXPECT_TRUE(ds->GetImg(&image));
    return image;
}

// Saves a grab of the window into the test artefact folder.
inline std::string SaveScreenshot(QWidget* w, const std::string& name) {
    const std::string dir = BuildDir() + "/test-artifacts/settings";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    w->grab().save(QString::fromStdString(path));
    return path;
}

// Every settings window test: the shipped tree as the current user's, the six
// windows in start-up order with the camera running, and the camera handle
// and model keys that a camera start gives the window.
// camctl carries its own copy of the registry layer, which keeps the hive
// folder it found first for the whole process; so these tests share one
// registry folder per process and start each from a freshly seeded tree.
inline const std::string& ProcessRegistryDir() {
    // Lives until the process ends and is removed then, after every test.
    return testsupport::ProcessFolder("app-test");
}

class SettingsWindowTest : public AppTest {
  protected:
    SettingsWindowTest()
        : sharedRegistry_("VELMO_REGISTRY_DIR", ProcessRegistryDir()),
          home_("HOME", temp_.Path()),
          config_("XDG_CONFIG_HOME", temp_.Path() + "/config") {
        // A home with its picture, video and music folders.
        for (const char* d : {"Ann/Pictures", "Ann/Videos", "Ann/Music", "config"})
            std::filesystem::create_directories(temp_ / d);
        std::ofstream dirs(temp_ / "config/user-dirs.dirs");
        dirs << "XDG_PICTURES_DIR=\"$HOME/Ann/Pictures\"\n"
             << "XDG_VIDEOS_DIR=\"$HOME/Ann/Videos\"\n"
             << "XDG_MUSIC_DIR=\"$HOME/Ann/Music\"\n";
        reg::RegResetHiveLocations();
        EXPECT_TRUE(Removed(reg::RegDeleteTree(HKEY_CURRENT_USER, "Software")));
        // Before the members of the tests are made (they talk to the camera
        // through the seeded tree); a fatal failure here keeps the test
        // from running.
        SeedCurrentUserTree();
    }
    ~SettingsWindowTest() override {
        if (MainForm && MainForm->CamHandle == ownHandle_)
            MainForm->CamHandle = nullptr;
        FreeForms();
        if (ownHandle_) {
            EXPECT_NE(CM_Close(ownHandle_), 0);
        }
    }

    // The six windows in start-up order, with the camera running and the
    // camera handle and model keys that a camera start gives the window.
    void Start() {
        os::RegisterDeviceMixers();
        MainForm = new TMainForm();
        // The main window opens camctl as it is made; the settings window's
        // first load already talks to the camera through it.
        if (MainForm->CamHandle == nullptr) {
            ASSERT_NE(CM_Open(&ownHandle_), 0);
            SetASICAddr(4394);
            MainForm->CamHandle = ownHandle_;
            MainForm->CameraOpen = true;
        }
        SettingsForm = new TSettingsForm(MainForm);
        FolderPopMenu = new TFolderPopMenu(MainForm);
        ResPopMenu = new TResPopMenu(MainForm);
        FuncPopMenu = new TFuncPopMenu(MainForm);
        AudioOnlyForm = new TAudioOnlyForm();
        MainForm->show();
        if (!MainForm->DirectShow1->Ready()) {
            MainForm->CameraStartDeferred = false;
            MainForm->StartCamera();
        }
        if (SettingsForm->PropertiesKeyPath.empty()) {
            ASSERT_TRUE(store::ChooseModelKeyPaths(
                MainForm->DirectShow1->VID(), MainForm->DirectShow1->PID(),
                &SettingsForm->PropertiesKeyPath, &SettingsForm->DefaultsKeyPath));
        }
        SettingsForm->LoadSettings();
    }

    TSettingsForm* Form() const { return SettingsForm; }

    void ShowWindow() {
        Form()->show();
        QApplication::processEvents();
    }

    // A folder of the test's home ("Ann/Pictures").
    std::string Dir(const char* name) const { return temp_ / name; }

    ScopedEnv sharedRegistry_;
    ScopedEnv home_;
    ScopedEnv config_;
    void* ownHandle_ = nullptr;
};

}  // namespace velmo::app::test
