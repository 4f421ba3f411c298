// What the popup menus' tests share: the current user's settings tree seeded
// from the shipped default tree (as the first start copies it), with a
// program folder and save folders of the test's own; the simulated camera of
// a chosen model; reading the store back; and a person's clicks and keys on
// the menus.
#pragma once

#include "AppTestSupport.h"
#include "PopMenu.h"

#include <devices/SimulatedDevices.h>
#include <os/Shell.h>
#include <registry/RegFile.h>
#include <registry/Registry.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <string>

namespace velmo::app::test {

class MenuTest : public AppTest {
  protected:
    explicit MenuTest(bool small = false) : AppTest(small) {
        std::filesystem::create_directories(temp_ / "photos");
        std::filesystem::create_directories(temp_ / "videos");
        std::filesystem::create_directories(temp_ / "sounds");
    }

    // The shipped default tree as the current user's, with "ProgPath" and
    // the three folders set.
    void SeedUserTree(const std::string& progPath) {
        std::ifstream in(SourceDir() + "/data/registry/VelmoWebcam.reg", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = 0; (at = text.find("HKEY_USERS\\.DEFAULT", at)) != std::string::npos;)
            text.replace(at, 19, "HKEY_CURRENT_USER");
        reg::RegFileDocument doc;
        std::string error;
        ASSERT_EQ(reg::ParseRegFile(std::vector<reg::BYTE>(text.begin(), text.end()), &doc, &error),
                  reg::ERROR_SUCCESS)
            << error;
        ASSERT_EQ(reg::ApplyRegFile(doc, &error), reg::ERROR_SUCCESS) << error;
        WriteText(store::kRootKeyPath, store::kProgPath, progPath);
        WriteText(store::kSettingValueKeyPath, store::kPicFilePath, temp_ / "photos");
        WriteText(store::kSettingValueKeyPath, store::kVideoFilePath, temp_ / "videos");
        WriteText(store::kSettingValueKeyPath, store::kAudioFilePath, temp_ / "sounds");
    }

    // Seeds the tree, switches the simulated camera to the model and makes
    // the six windows in their order.
    void StartProgram(const std::string& pid = "c5a1", std::string progPath = {}) {
        if (progPath.empty())
            progPath = ProgramDir();
        SeedUserTree(progPath);
        devices::SimConfigure("3f1c:" + pid);
        CreateForms();
        ASSERT_TRUE(MainForm->CameraOpen);
        ASSERT_EQ(MainForm->LastPID, pid);
    }

    // Waits for the reload that follows a camera start (the one-second timer
    // and its pause), after which the size controls are given back.
    void WaitForCameraStart() {
        EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->HideGrayBar->isActive(); }, 10000));
        QCoreApplication::processEvents();
    }

    store::DWORD ReadDword(const char* key, const char* name, store::DWORD missing = 0xDEADBEEF) {
        store::KeyValueStore& kv = store::CurrentUserStore();
        store::ScopedKey k(kv);
        store::DWORD value = missing;
        if (k.Open(key) == store::ERROR_SUCCESS)
            store::ReadDword(kv, k.Get(), name, &value);
        return value;
    }
    void WriteDword(const char* key, const char* name, store::DWORD value) {
        store::KeyValueStore& kv = store::CurrentUserStore();
        store::ScopedKey k(kv);
        ASSERT_EQ(k.Open(key), store::ERROR_SUCCESS);
        store::WriteDword(kv, k.Get(), name, value);
    }
    void WriteText(const char* key, const char* name, const std::string& value) {
        store::KeyValueStore& kv = store::CurrentUserStore();
        store::ScopedKey k(kv);
        ASSERT_EQ(k.Open(key), store::ERROR_SUCCESS);
        store::WriteText(kv, k.Get(), name, value);
    }

    // A person's mouse on the window: over the point, then press and release.
    static void ClickAt(QWidget* widget, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseMove(widget, p);
        QTest::mousePress(widget, button, {}, p);
        QTest::mouseRelease(widget, button, {}, p);
    }
    static void ClickCentre(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
        ClickAt(widget, widget->rect().center(), button);
    }
    // The mouse moved over a widget with no button held, as the window
    // system reports it to the widget under the pointer.
    static void MoveMouse(QWidget* widget, QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    // Moves the mouse over a row of a menu (hover).
    static void HoverRow(TPopMenu* menu, int row) {
        TMenuLabel* label = menu->Rows()[static_cast<std::size_t>(row)];
        MoveMouse(label, label->rect().center());
    }
    static void ClickRow(TPopMenu* menu, int row, Qt::MouseButton button = Qt::LeftButton) {
        ClickCentre(menu->Rows()[static_cast<std::size_t>(row)], button);
    }
    // A key pressed and released on the widget that has the focus now.
    // The press goes to the focus widget, the release to the one that has
    // the focus then (the press may have moved it), as the window system
    // delivers them.
    static void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyPress(target, key);
        target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyRelease(target, key);
    }

    // Opens a menu from its button on the main window as a person does:
    // the button's release with the mouse.
    static void ReleaseOn(QWidget* button) {
        const QPoint p = button->rect().center();
        QTest::mouseMove(button, p);
        QTest::mousePress(button, Qt::LeftButton, {}, p);
        QTest::mouseRelease(button, Qt::LeftButton, {}, p);
    }

    std::vector<os::DialogCall> CallsOf(os::DialogCall::Kind kind) const {
        std::vector<os::DialogCall> out;
        for (const os::DialogCall& c : scripted_.Calls())
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
};

}  // namespace velmo::app::test
