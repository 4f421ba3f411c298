// The logind source against a private bus with a stand-in logind: sleep,
// session activity, lock and unlock arrive as their messages, in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "os/LogindSource.h"

namespace velmo::os {
namespace {

// Drives LogindSource over a real D-Bus connection and checks what it posts to a MessageQueue. The
// test starts a dbus-daemon child and makes it this process's system bus, then FakeLogind exports
// a manager and one session object there from its own thread. Signals leave through
// FakeLogind::Send and come back to the source through the daemon, so the test pumps the main
// event loop until the queue's pending count reaches a running total. At the end a sink drains the
// queue, and the recorded sequence is compared as a whole.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// QtDBus takes the exported interface name from the class info. Without it a name derived from the
// class would be used, and calls addressed to the login1 interface would not reach the slot.
class FakeManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public slots:
    // The pid is ignored: whichever process asks gets the one fake session, whose path the test
    // later expects from SessionPath().
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ Active)
  public:
    // The session starts out active, so the later PropertiesChanged with Active false is a real
    // change of state.
    bool Active() const { return true; }
};

// The stand-in service lives on its own thread, so that it answers while
// the source's calls block the main thread.
class FakeLogind : public QObject {
  public:
    // The thread runs and owns this object before the call is queued, so the lambda executes on
    // thread_. The blocking connection makes the constructor wait, so ok_ is final when the test
    // reads it.
    explicit FakeLogind(const QString& address) {
        thread_.start();
        moveToThread(&thread_);
        QMetaObject::invokeMethod(
            this,
            [this, address] {
                // A separately named connection keeps the fake a bus client of its own, apart from
                // the systemBus() connection of the main thread.
                connection_ = std::make_unique<QDBusConnection>(
                    QDBusConnection::connectToBus(address, QStringLiteral("velmo-fake-logind")));
                // Both objects are created on the worker thread and so belong to it; QtDBus
                // delivers incoming calls to them there.
                manager_ = new FakeManager;
                session_ = new FakeSession;
                // The chain stops at the first failure and leaves ok_ false. The service name is
                // claimed last, so whoever sees the name on the bus finds both objects already in
                // place.
                ok_ = connection_->isConnected() &&
                      connection_->registerObject(QStringLiteral("/org/freedesktop/login1"),
                                                  manager_, QDBusConnection::ExportAllSlots) &&
                      connection_->registerObject(kSessionPath, session_,
                                                  QDBusConnection::ExportAllProperties) &&
                      connection_->registerService(QStringLiteral("org.freedesktop.login1"));
            },
            Qt::BlockingQueuedConnection);
    }
    // Teardown mirrors the constructor: everything made on the worker thread is destroyed there,
    // and only then is the thread stopped.
    ~FakeLogind() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete manager_;
                delete session_;
                connection_.reset();
                QDBusConnection::disconnectFromBus(QStringLiteral("velmo-fake-logind"));
                // An object can be pushed to another thread only from the thread it lives in, so
                // this must happen here, while the worker's event loop still runs.
                moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        // quit() ends the event loop and wait() blocks until the thread is finished; destroying a
        // QThread that is still running would abort the program.
        thread_.quit();
        thread_.wait();
    }
    bool Ok() const { return ok_; }
    // Returns once the connection has taken the message, not once the source has seen it, which is
    // why callers also wait on the queue.
    void Send(QDBusMessage message) {
        QMetaObject::invokeMethod(
            this, [this, message] { connection_->send(message); }, Qt::BlockingQueuedConnection);
    }

  private:
    QThread thread_;
    std::unique_ptr<QDBusConnection> connection_;
    FakeManager* manager_ = nullptr;
    FakeSession* session_ = nullptr;
    bool ok_ = false;
};

TEST(LogindSourceTest, SignalsOfAStandInLogindBecomeMessages) {
    // QCoreApplication keeps referring to argc and argv, so they are locals that outlive app.
    int argc = 1;
    char name[] = "logind-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QProcess daemon;
    // --nofork keeps the daemon as the direct child, so that kill() reaches it. --print-address
    // writes the address to stdout, and that output is what waitForReadyRead waits for.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon to run";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Must come before the first systemBus() call, because Qt opens that shared connection once
    // and then reuses it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    {
        // The inner block makes the sink, the source, the queue and the fake go away before the
        // daemon is killed below.
        FakeLogind logind(address);
        ASSERT_TRUE(logind.Ok());
        if (!QDBusConnection::systemBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.login1"))) {
            GTEST_SKIP() << "the system bus of this process is another one";
        }
        MessageQueue queue;
        LogindSource source(queue);
        ASSERT_TRUE(source.Start());
        EXPECT_EQ(source.SessionPath(), kSessionPath);

        // One signal at a time: each is waited for before the next goes.
        std::size_t expectedPending = 0;
        // Adds one to the expected total when the signal should produce a message, then pumps
        // events until the queue holds that many.
        auto sendAndWait = [&](QDBusMessage message, bool counts) {
            logind.Send(message);
            if (counts)
                ++expectedPending;
            QElapsedTimer bound;
            bound.start();
            // Gives up after ten seconds without failing here; a missing message then shows in the
            // comparison at the end.
            while (queue.Pending() < expectedPending && bound.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        };
        QDBusMessage sleep = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        sleep << true;
        sendAndWait(sleep, true);
        QDBusMessage inactive = QDBusMessage::createSignal(
            kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The arguments follow the standard PropertiesChanged signature: interface name, changed
        // values, names of invalidated properties.
        inactive << QStringLiteral("org.freedesktop.login1.Session")
                 << QVariantMap{{QStringLiteral("Active"), false}} << QStringList{};
        sendAndWait(inactive, true);
        sendAndWait(inactive, false);  // the same state again is no change
        sendAndWait(QDBusMessage::createSignal(kSessionPath,
                                               QStringLiteral("org.freedesktop.login1.Session"),
                                               QStringLiteral("Lock")),
                    true);
        sendAndWait(QDBusMessage::createSignal(kSessionPath,
                                               QStringLiteral("org.freedesktop.login1.Session"),
                                               QStringLiteral("Unlock")),
                    true);
        QDBusMessage wake = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        wake << false;
        sendAndWait(wake, true);
        QDBusMessage shutdown = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"));
        shutdown << true;
        // Five messages are pending by now. This adds one and sendAndWait another, so the wait
        // ends at seven, when both WM_QUERYENDSESSION and WM_ENDSESSION are queued.
        expectedPending += 1;  // the pair counts twice
        sendAndWait(shutdown, true);
        sendAndWait(shutdown, false);  // announced once only

        // Keeps the message number and wParam in order of arrival; lParam is not compared.
        struct Sink : MessageSink {
            std::vector<std::pair<UINT, WPARAM>> seen;
            LRESULT WindowProc(UINT m, WPARAM w, LPARAM) override {
                seen.emplace_back(m, w);
                return 0;
            }
        } sink;
        queue.Dispatch(sink);
        const std::vector<std::pair<UINT, WPARAM>> expected = {
            {WM_POWERBROADCAST, PBT_APMSUSPEND},
            {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT},
            {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK},
            {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK},
            {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
            {WM_QUERYENDSESSION, 0},
            {WM_ENDSESSION, 1},
        };
        EXPECT_EQ(sink.seen, expected);
    }
    daemon.kill();
    daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace velmo::os

#include "LogindSourceTest.moc"
