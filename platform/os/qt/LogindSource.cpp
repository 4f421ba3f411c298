// logind's sleep and session signals as window messages.
#include "os/LogindSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

#include <unistd.h>

namespace velmo::os {

namespace {

// Turns logind's D-Bus signals into messages on queue_. Start finds a session, subscribes to the
// manager's sleep and shutdown signals and, when it has a session, to that session's lock, unlock
// and property signals. The slots translate what arrives and post the result. The session's Active
// state takes a longer path: it ends in ApplyActive, which compares it with lastActive_ and posts
// only a real change. Start blocks on its queries, while a later query for Active is asynchronous.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Start makes up to three blocking calls with this limit, so they can hold its caller for about
// 6000 ms at worst.
constexpr int kCallTimeoutMs = 2000;

// The argument travels as a QVariant because its stored type decides the D-Bus signature. That is
// why Start casts the pid to uint: GetSessionByPID takes an unsigned number, and a plain int would
// not match.
QDBusMessage ManagerCall(const QString& method, const QVariant& argument) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, method);
    call << argument;
    return call;
}

// The reply wraps the value in a D-Bus variant, so both users read it as a QDBusVariant and unwrap
// it before toBool().
QDBusMessage ActiveQuery(const QString& sessionPath) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, sessionPath, kPropertiesInterface,
                                                       QStringLiteral("Get"));
    call << kSessionInterface << QStringLiteral("Active");
    return call;
}

}  // namespace

LogindSource::LogindSource(MessageQueue& queue, QObject* parent) : QObject(parent), queue_(queue) {}

LogindSource::~LogindSource() = default;

bool LogindSource::Start() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // Plain method calls with a timeout: no introspection round trips.
    QDBusReply<QDBusObjectPath> session =
        bus.call(ManagerCall(QStringLiteral("GetSessionByPID"), static_cast<uint>(getpid())),
                 QDBus::Block, kCallTimeoutMs);
    if (!session.isValid()) {
        const QString error = session.error().name();
        // With any other error the second lookup runs. If that fails too, Start still goes on,
        // with the manager's signals alone.
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
            return false;  // no logind on this bus
        }
        // Not in a session of our own: follow the user's graphical one.
        session = bus.call(ManagerCall(QStringLiteral("GetSession"), QStringLiteral("auto")),
                           QDBus::Block, kCallTimeoutMs);
    }
    // This is the one subscription that decides the result; the return values of the later connect
    // calls are not looked at.
    if (!bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"),
                     this, SLOT(OnPrepareForSleep(bool)))) {
        return false;
    }
    // A shutdown or reboot that logind has decided on ends the session,
    // even before the service manager's SIGTERM arrives.
    bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForShutdown"),
                this, SLOT(OnPrepareForShutdown(bool)));
    if (session.isValid()) {
        sessionPath_ = session.value().path();
        bus.connect(kService, sessionPath_, kSessionInterface, QStringLiteral("Lock"), this,
                    SLOT(OnLock()));
        bus.connect(kService, sessionPath_, kSessionInterface, QStringLiteral("Unlock"), this,
                    SLOT(OnUnlock()));
        // Connected before Active is read, so that a change falling between the two steps still
        // arrives as a signal.
        bus.connect(kService, sessionPath_, kPropertiesInterface,
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
        QDBusReply<QDBusVariant> active =
            bus.call(ActiveQuery(sessionPath_), QDBus::Block, kCallTimeoutMs);
        // Stored directly and not through ApplyActive, so the starting state posts no message. If
        // the read fails, lastActive_ keeps the value it had.
        if (active.isValid())
            lastActive_ = active.value().variant().toBool();
    }
    return true;
}

// Both the signal that carries a value and the asynchronous reply end here. With lastActive_ true,
// the values false, false, true post two messages, as the repeated false is dropped.
void LogindSource::ApplyActive(bool active) {
    if (active == lastActive_)
        return;
    lastActive_ = active;
    queue_.Post(TranslateSessionActive(active));
}

void LogindSource::OnPrepareForSleep(bool start) {
    queue_.Post(TranslatePrepareForSleep(start));
}

void LogindSource::OnPrepareForShutdown(bool start) {
    // A false signal is ignored and does not clear the flag, so the messages are posted once
    // however often logind announces a shutdown.
    if (!start || endSessionPosted_)
        return;
    endSessionPosted_ = true;
    for (Message& m : TranslateEndSession())
        queue_.Post(std::move(m));
}

void LogindSource::OnLock() {
    if (auto m = TranslateSessionSignal("Lock"))
        queue_.Post(std::move(*m));
}

void LogindSource::OnUnlock() {
    if (auto m = TranslateSessionSignal("Unlock"))
        queue_.Post(std::move(*m));
}

void LogindSource::OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    // This D-Bus signal serves all interfaces of the object, and its first argument names the one
    // that changed.
    if (interfaceName != kSessionInterface)
        return;
    if (changed.contains(QStringLiteral("Active"))) {
        ApplyActive(changed.value(QStringLiteral("Active")).toBool());
    } else if (invalidated.contains(QStringLiteral("Active"))) {
        // Only told that it changed: ask, without waiting on the main thread.
        auto* watcher = new QDBusPendingCallWatcher(
            QDBusConnection::systemBus().asyncCall(ActiveQuery(sessionPath_)), this);
        // The watcher is a child of this object, so it goes away with it if the reply is still
        // outstanding. It is released by deleteLater because it is the sender of the signal being
        // handled.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    QDBusPendingReply<QDBusVariant> reply = *w;
                    if (!reply.isError())
                        ApplyActive(reply.value().variant().toBool());
                    w->deleteLater();
                });
    }
}

}  // namespace velmo::os
