// What the settings window's tests share: the shipped settings tree seeded
// as the current user's, typed reads and writes of its values, a camctl
// handle of the test's own on the simulated camera (to read back what the
// window sent), mouse clicks on skinned controls, and page screenshots.
#pragma once

#include "AppTestSupport.h"

#include <camctl/camctl.h>
#include <capture/TDirectShow.h>
#include <registry/RegFile.h>
#include <registry/Registry.h>
#include <store/ProfileBlock.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QApplication>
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
    ASSERT_EQ(reg::ParseRegFile(bytes, &doc, &error), reg::ERROR_SUCCESS) << error;
    const std::string from = "HKEY_USERS\\.DEFAULT";
    for (reg::RegFileKey& key : doc.keys) {
        if (key.path.rfind(from, 0) == 0)
            key.path = "HKEY_CURRENT_USER" + key.path.substr(from.size());
    }
    ASSERT_EQ(reg::ApplyRegFile(doc, &error), reg::ERROR_SUCCESS) << error;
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

inline void DeleteValue(const std::string& key, const std::string& name) {
    reg::HKEY k = nullptr;
    if (reg::RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, 0xF003F, &k) == reg::ERROR_SUCCESS) {
        reg::RegDeleteValue(k, name);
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

// A camctl handle of the test's own on the same simulated camera: what the
// window sent is read back through it.
class CameraProbe {
  public:
    CameraProbe() { CM_Open(&handle_); }
    ~CameraProbe() {
        if (handle_)
            CM_Close(handle_);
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

// Saves a grab of the window into the test artefact folder.
inline std::string SaveScreenshot(QWidget* w, const std::string& name) {
    const std::string dir = BuildDir() + "/test-artifacts/settings";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    w->grab().save(QString::fromStdString(path));
    return path;
}

}  // namespace velmo::app::test
