// The Qt pieces: display mode, dialogs, the message pump and the logind
// source, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "os/DisplayMode.h"
#include "os/LogindSource.h"
#include "os/QtDialogs.h"
#include "os/QtMessagePump.h"
#include <testsupport/ScopedEnv.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TestApplication.h>

// Fontconfig keeps its configuration cache for the life of the process;
// the leak checker of sanitizer builds should not count it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its C name and reads each returned line as a suppression
    // pattern, so a leak whose stack passes through libfontconfig.so does not fail the run.
    return "leak:libfontconfig.so\n";
}

namespace velmo::os {
namespace {

using testsupport::ScopedEnv;

class QtServicesTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test, since the widgets, timers and event loops below
    // need an application object.
    static void SetUpTestSuite() { testsupport::TestApplication(); }
};

TEST_F(QtServicesTest, DisplayModeComesFromTheScreenOrTheOverride) {
    // The variable is cleared first so that a value from the calling shell cannot stand in for the
    // real screen, whose width the last check compares against.
    ScopedEnv env("VELMO_DISPLAY_MODE", std::nullopt);
    const auto screen = GetPrimaryDisplayMode();
    ASSERT_TRUE(screen.has_value());
    EXPECT_GT(screen->width, 0u);
    {
        // Overrides nest. The inner one hides 1024x600 behind 1200x1920, and its end must bring
        // 1024 back, so leaving a scope restores the previous override instead of clearing them
        // all.
        ScopedDisplayModeOverride small(DisplayMode{1024, 600});
        EXPECT_EQ(GetPrimaryDisplayMode()->height, 600u);
        {
            ScopedDisplayModeOverride portrait(DisplayMode{1200, 1920});
            EXPECT_EQ(GetPrimaryDisplayMode()->width, 1200u);
        }
        EXPECT_EQ(GetPrimaryDisplayMode()->width, 1024u);
    }
    // A width of 1023 is unlikely for a screen, so a match shows that the text was parsed.
    ScopedEnv fromEnv("VELMO_DISPLAY_MODE", std::string("1023x768"));
    EXPECT_EQ(GetPrimaryDisplayMode()->width, 1023u);
    EXPECT_EQ(GetPrimaryDisplayMode()->height, 768u);
    // Text that is not of the form width x height counts as no override: the answer is the
    // screen's width again, not the 1023 set just before.
    ScopedEnv malformed("VELMO_DISPLAY_MODE", std::string("wide"));
    EXPECT_EQ(GetPrimaryDisplayMode()->width, screen->width);
}

TEST_F(QtServicesTest, WindowsFiltersBecomeQtFilters) {
    // A Windows filter is a label and its patterns parted by a bar. The pattern list replaces the
    // one the label already carries, so "(*.jpg)" becomes "(*.jpg *.jpeg)" and does not appear
    // twice.
    EXPECT_EQ(QtFilterFromWindows("JPEG Image Files (*.jpg)|*.jpg;*.jpeg").toStdString(),
              "JPEG Image Files (*.jpg *.jpeg)");
    // Two label and pattern pairs become two Qt filters joined by ";;". "All files" has no list in
    // its label, so one is appended.
    EXPECT_EQ(QtFilterFromWindows("Video File (*.avi)|*.avi|All files|*.*").toStdString(),
              "Video File (*.avi);;All files (*.*)");
    // The extension is accepted with or without its dot, and the result has exactly one.
    EXPECT_EQ(ApplyDefaultExtension("/a/clip", ".wmv"), "/a/clip.wmv");
    EXPECT_EQ(ApplyDefaultExtension("/a/clip", "wmv"), "/a/clip.wmv");
    // An extension the user typed is kept even when it differs from the default. Only the last
    // path part counts: the dot in "/a.d" does not make "clip" a name with an extension.
    EXPECT_EQ(ApplyDefaultExtension("/a/clip.avi", ".wmv"), "/a/clip.avi");
    EXPECT_EQ(ApplyDefaultExtension("/a.d/clip", ".wav"), "/a.d/clip.wav");
    EXPECT_EQ(ApplyDefaultExtension("/a/clip", ""), "/a/clip");
}

TEST_F(QtServicesTest, MessageBoxShowsTextAndCaptionAndReturnsOk) {
    QtDialogs dialogs;
    QString seenTitle, seenText;
    int buttons = 0;
    // MessageBox blocks in its own modal loop, so the click has to be queued beforehand. The zero
    // timer fires only when an event loop runs, which is that modal loop, and by then the box is
    // the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        buttons = static_cast<int>(box->buttons().size());
        // The click ends the modal loop and lets MessageBox return; the values have to be read
        // before it, while the box still exists.
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.MessageBox(nullptr, "Please turn on the camera.", std::string("Error")),
              IDOK);
    EXPECT_EQ(seenTitle.toStdString(), "Error");
    EXPECT_EQ(seenText.toStdString(), "Please turn on the camera.");
    EXPECT_EQ(buttons, 1);

    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.MessageBox(nullptr, "Stream write error", std::nullopt);
    EXPECT_EQ(seenTitle.toStdString(), "Error");  // the default caption
}

// The list choice offers the items with the current one shown and answers
// the item the user picked; a cancel answers nothing.
TEST_F(QtServicesTest, ChoiceDialogAnswersThePickedItem) {
    QtDialogs dialogs;
    // The final 1 is the index of the item shown at first, here "320 x 240".
    const ChoiceDialogRequest request{nullptr, "", 30, 30, {"640 x 480", "320 x 240", "160 x 120"},
                                      1};
    QStringList seen;
    int shown = -1;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* items = dialog->findChild<QComboBox*>();
        ASSERT_NE(items, nullptr);
        for (int i = 0; i < items->count(); ++i)
            seen << items->itemText(i);
        shown = items->currentIndex();
        // Index 2 differs from the preselected 1, so the answer checked below has to come from the
        // combo box and cannot be an echo of the request.
        items->setCurrentIndex(2);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.ChooseItem(request), std::optional<int>(2));
    EXPECT_EQ(seen, QStringList({"640 x 480", "320 x 240", "160 x 120"}));
    EXPECT_EQ(shown, 1);

    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // A cancel gives no value at all, not the preselected index 1, so a caller can tell it from
    // accepting the current item.
    EXPECT_EQ(dialogs.ChooseItem(request), std::nullopt);
}

// A session ending while a save or folder dialog waits for the user closes
// it as a cancel; with nothing open the call does nothing.
TEST_F(QtServicesTest, OpenFileDialogsAreCancelledOnRequest) {
    QtDialogs dialogs;
    // The result is the number of dialogs that were closed.
    EXPECT_EQ(dialogs.CancelOpenFileDialogs(), 0);
    // Starting at -1 tells a timer that never ran from a call that found nothing to close, which
    // would give 0.
    int cancelled = -1;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), nullptr);
        // This runs inside the modal loop of SaveFile on the same object, so the call must cope
        // with being entered while SaveFile is still on the stack. SaveFile then returns as if the
        // user had cancelled.
        cancelled = dialogs.CancelOpenFileDialogs();
    });
    SaveDialogRequest save;
    save.title = "Save Video";
    save.initialDir = QDir::tempPath().toStdString();
    save.fileName = "clip.avi";
    EXPECT_EQ(dialogs.SaveFile(save), std::nullopt);
    EXPECT_EQ(cancelled, 1);

    QTimer::singleShot(0, [&] { cancelled = dialogs.CancelOpenFileDialogs(); });
    EXPECT_EQ(dialogs.BrowseFolder({nullptr, "Select File Folder", "", false}), std::nullopt);
    EXPECT_EQ(cancelled, 1);
    // Dialogs that have ended must no longer be counted, or a later call would act on one that is
    // gone.
    EXPECT_EQ(dialogs.CancelOpenFileDialogs(), 0);
}

// The save dialog starts in its folder when that exists; a missing one is
// never taken for a file name (its last part put into the name box).
TEST_F(QtServicesTest, SaveDialogStartsInAnExistingFolderOnly) {
    testsupport::TempFolder dir("save-dialog");
    const QString existing = QString::fromStdString(dir.Path());
    struct Case {
        std::string initialDir, fileName;
        QString directory;  // where the dialog opens
        QString name;       // what its name box holds
    };
    // In the third case the whole path handed to a file dialog would open the temporary folder
    // with "does not exist" as the file name. The expected result is the current folder and an
    // empty name. The last two cases run after dialogs that opened in the temporary folder, so the
    // last used folder must not carry over either.
    const Case cases[] = {
        {dir.Path(), "", existing, ""},
        {dir.Path(), "clip.avi", existing, "clip.avi"},
        {dir.Path() + "/does not exist", "", QDir::currentPath(), ""},
        {"", "", QDir::currentPath(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initialDir + " " + c.fileName);
        QtDialogs dialogs;
        QString directory, name;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            directory = dialog->directory().absolutePath();
            // The name box is found by the object name Qt's own dialog gives it. If it is not
            // there, the placeholder text makes the comparison fail, where an empty string would
            // pass in the cases that expect no name.
            if (auto* box = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name = box->text();
            else
                name = QStringLiteral("(no name box)");
            // Rejecting ends the modal loop, which is why SaveFile answers nothing in each case.
            dialog->reject();
        });
        SaveDialogRequest save;
        save.title = "Save Video";
        save.initialDir = c.initialDir;
        save.fileName = c.fileName;
        EXPECT_EQ(dialogs.SaveFile(save), std::nullopt);
        EXPECT_EQ(directory.toStdString(), c.directory.toStdString());
        EXPECT_EQ(name.toStdString(), c.name.toStdString());
    }
}

// Records the messages it gets and, when given a loop, ends it once enough have arrived. The
// vector has no lock, so WindowProc has to be called on the thread that runs the loop and later
// reads the results.
class CountingSink : public MessageSink {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        messages.emplace_back(message, wParam);
        // Without a loop the sink only records. With one, the count is checked after the new
        // message is stored, so the third message itself ends a wait for three.
        if (loop != nullptr && messages.size() >= wanted)
            loop->quit();
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> messages;
    QEventLoop* loop = nullptr;
    std::size_t wanted = 0;
};

TEST_F(QtServicesTest, PumpDeliversPostedMessagesOnTheGuiThread) {
    MessageQueue queue;
    CountingSink sink;
    // Declared after the queue and the sink, so it is destroyed before them.
    QtMessagePump pump(queue, sink);
    QEventLoop loop;
    sink.loop = &loop;
    sink.wanted = 3;
    // The worker may post before the loop below has started; those messages have to wait in the
    // queue and still be delivered.
    std::thread worker([&] {
        queue.Post(TranslatePrepareForSleep(true));
        queue.Post(TranslatePrepareForSleep(false));
        queue.Post(TranslateSessionActive(false));
    });
    // If a message is lost, the loop ends after ten seconds and the size check fails, instead of
    // the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, not a measurement
    loop.exec();
    // The join comes before the ASSERT, which can return early: destroying a thread that is still
    // joinable would terminate the process.
    worker.join();
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0], std::make_pair(WM_POWERBROADCAST, PBT_APMSUSPEND));
    EXPECT_EQ(sink.messages[1], std::make_pair(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND));
    EXPECT_EQ(sink.messages[2], std::make_pair(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT));
}

// A modal loop run from a message handler (a message box) goes on
// receiving messages, and the ones that already waited come first.
TEST_F(QtServicesTest, MessagesReachAModalLoopOfAHandlerInPostingOrder) {
    MessageQueue queue;
    // Message 1 posts 3 and enters a modal loop while 2 is still waiting. 2 and then 3 should
    // arrive inside that loop, and 3 ends it, so that the handler of 1 returns last.
    struct ModalSink : MessageSink {
        MessageQueue* queue = nullptr;
        std::vector<WPARAM> order;
        bool nested = false;
        QEventLoop modal;
        LRESULT WindowProc(UINT, WPARAM wParam, LPARAM) override {
            order.push_back(wParam);
            if (wParam == 1) {
                queue->Post({WM_POWERBROADCAST, 3, 0, {}});
                QTimer::singleShot(10000, &modal, &QEventLoop::quit);  // a bound only
                modal.exec();
            } else if (wParam == 3) {
                nested = true;
                modal.quit();
            }
            return 0;
        }
    } sink;
    // Has to be set before events are processed, because the handler of message 1 posts through
    // it.
    sink.queue = &queue;
    QtMessagePump pump(queue, sink);
    queue.Post({WM_POWERBROADCAST, 1, 0, {}});
    queue.Post({WM_POWERBROADCAST, 2, 0, {}});
    // One round can be enough, since the modal loop runs inside processEvents and takes messages 2
    // and 3 there. The limit of 200 keeps the wait finite if one never comes.
    for (int i = 0; i < 200 && sink.order.size() < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(sink.nested);
    EXPECT_EQ(sink.order, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(QtServicesTest, LogindSourceSubscribesWhereASystemBusHasLogind) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: the interface is only asked for the service once the connection is up and
    // the pointer is known not to be null.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value()) {
        GTEST_SKIP() << "no system bus with logind here";
    }
    MessageQueue queue;
    LogindSource source(queue);
    EXPECT_TRUE(source.Start());
    EXPECT_EQ(queue.Pending(), 0u);  // subscribing posts nothing by itself
}

TEST_F(QtServicesTest, LogindSourceWithoutABusStaysSilent) {
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", std::string("unix:path=/nonexistent/velmo-test-bus"));
    // Qt shares one system bus connection per process, so the address set above has no effect if
    // an earlier test already connected. The test is then skipped, as it could not see the failure
    // it is about.
    if (QDBusConnection::systemBus().isConnected())
        GTEST_SKIP() << "system bus already connected in this process";
    MessageQueue queue;
    LogindSource source(queue);
    EXPECT_FALSE(source.Start());
    // A failed start leaves no session path behind.
    EXPECT_TRUE(source.SessionPath().isEmpty());
}

}  // namespace
}  // namespace velmo::os
