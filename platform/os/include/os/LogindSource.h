// Sleep and session notifications from systemd-logind over the system
// D-Bus: PrepareForSleep becomes WM_POWERBROADCAST, the session's Active
// property and its Lock and Unlock signals become WM_WTSSESSION_CHANGE,
// PrepareForShutdown(true) the end of the session (WM_QUERYENDSESSION and
// WM_ENDSESSION, once), posted to a MessageQueue.
#pragma once

#include <QObject>
#include <QString>

#include "os/MessageQueue.h"

class QDBusMessage;

namespace velmo::os {

class LogindSource : public QObject {
    Q_OBJECT
  public:
    explicit LogindSource(MessageQueue& queue, QObject* parent = nullptr);
    ~LogindSource() override;

    // Connects to the system bus and subscribes. Returns false when there
    // is no system bus or no logind; the source then stays silent.
    [[nodiscard]] bool Start();
    // The session object followed, empty before Start or without a session.
    QString SessionPath() const { return sessionPath_; }

  private slots:
    void OnPrepareForSleep(bool start);
    void OnPrepareForShutdown(bool start);
    void OnLock();
    void OnUnlock();
    void OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                             const QStringList& invalidated);

  private:
    void ApplyActive(bool active);

    MessageQueue& queue_;
    QString sessionPath_;
    bool lastActive_ = true;
    bool endSessionPosted_ = false;
};

}  // namespace velmo::os
