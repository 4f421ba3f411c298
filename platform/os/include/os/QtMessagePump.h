// Delivers a MessageQueue's messages on the Qt GUI thread: a socket
// notifier on the queue's eventfd dispatches to the sink as soon as the
// event loop runs. Also turns the session manager's end-of-session request
// into WM_QUERYENDSESSION and WM_ENDSESSION.
#pragma once

#include <QObject>

#include "os/MessageQueue.h"

class QSocketNotifier;
class QTimer;

namespace velmo::os {

class QtMessagePump : public QObject {
  public:
    // Starts delivering `queue`'s messages to `sink`. Both must outlive the
    // pump. Construct on the GUI thread.
    QtMessagePump(MessageQueue& queue, MessageSink& sink, QObject* parent = nullptr);
    ~QtMessagePump() override;

    // Delivers what waits now (also done by the event loop).
    void DispatchNow();

  private:
    MessageQueue& queue_;
    MessageSink& sink_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
};

}  // namespace velmo::os
