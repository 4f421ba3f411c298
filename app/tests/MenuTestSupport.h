// What the popup menus' tests share: the current user's settings tree seeded
// from the shipped default tree (as the first start copies it), with a
// program folder and save folders of the test's own; the simulated camera of
// a chosen model; reading the store back; and a person's clicks and keys on
// the menus.
#pragma once

#include "AppTestSupport.h"
#include "PopMenu.h"
#include "SettingsTestSupport.h"

#include <devices/SimulatedDevices.h>
#include <os/Shell.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdio>

#include <string>

namespace velmo::app::test {

class MenuTest : public AppTest {
  protected:
    // camctl keeps the hive folder it found first for the whole process, so
    // these tests share the settings tests' one folder and start each from
    // a freshly seeded tree.
    explicit MenuTest(bool small = false)
        : AppTest(small), sharedRegistry_("VELMO_REGISTRY_DIR", ProcessRegistryDir()) {
        reg::RegResetHiveLocations();
        EXPECT_TRUE(Removed(reg::RegDeleteTree(HKEY_CURRENT_USER, "Software")));
        std::filesystem::create_directories(temp_ / "photos");
        std::filesystem::create_directories(temp_ / "videos");
        std::filesystem::create_directories(temp_ / "sounds");
    }

    // The shipped default tree as the current user's, with "ProgPath" and
    // the three folders set.
    void SeedUserTree(const std::string& progPath) {
        ASSERT_NO_FATAL_FAILURE(SeedCurrentUserTree());
        ASSERT_NO_FATAL_FAILURE(WriteTextValue(store::kRootKeyPath, store::kProgPath, progPath));
        ASSERT_NO_FATAL_FAILURE(
            WriteTextValue(store::kSettingValueKeyPath, store::kPicFilePath, temp_ / "photos"));
        ASSERT_NO_FATAL_FAILURE(
            WriteTextValue(store::kSettingValueKeyPath, store::kVideoFilePath, temp_ / "videos"));
        ASSERT_NO_FATAL_FAILURE(
            WriteTextValue(store::kSettingValueKeyPath, store::kAudioFilePath, temp_ / "sounds"));
    }

    // Seeds the tree, switches the simulated camera to the model and makes
    // the six windows in their order.
    void StartProgram(const std::string& pid = "c5a1", std::string progPath = {}) {
        if (progPath.empty())
            progPath = ProgramDir();
        ASSERT_NO_FATAL_FAILURE(SeedUserTree(progPath));
        ASSERT_EQ(devices::SimConfigure("3f1c:" + pid), S_OK);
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

    static DWORD ReadDword(const char* key, const char* name) {
        return ReadDwordValue(key, name).value_or(0xDEADBEEF);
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

    ScopedEnv sharedRegistry_;

    std::vector<os::DialogCall> CallsOf(os::DialogCall::Kind kind) const {
        std::vector<os::DialogCall> out;
        for (const os::DialogCall& c : scripted_.Calls())
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
};

}  // namespace velmo::app::test
