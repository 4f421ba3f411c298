// The Qt side of the notification queue.
#include "os/QtMessagePump.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

namespace velmo::os {

QtMessagePump::QtMessagePump(MessageQueue& queue, MessageSink& sink, QObject* parent)
    : QObject(parent), queue_(queue), sink_(sink) {
    if (queue_.EventFd() >= 0) {
        notifier_ = new QSocketNotifier(queue_.EventFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { DispatchNow(); });
    } else {
        fallback_ = new QTimer(this);
        connect(fallback_, &QTimer::timeout, this, [this] { DispatchNow(); });
        fallback_->start(50);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session manager's request to end the session is the same
        // pair of messages as a SIGTERM.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            for (Message& m : TranslateEndSession())
                queue_.Post(std::move(m));
        });
    }
    // Messages may already wait; deliver them with the first loop turn.
    QTimer::singleShot(0, this, [this] { DispatchNow(); });
}

QtMessagePump::~QtMessagePump() = default;

void QtMessagePump::DispatchNow() {
    queue_.Dispatch(sink_);
}

}  // namespace velmo::os
