// The queue through which notification sources deliver window messages to
// the main thread. Any thread may post; the main thread dispatches. The
// queue owns an eventfd that becomes readable while messages wait, so any
// main loop can watch it (the Qt pump in velmo_os_qt does, with a
// QSocketNotifier). A SIGTERM handler that posts the end of the session is
// available, written with async-signal-safe calls only.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "os/WindowMessages.h"

namespace velmo::os {

class MessageQueue {
  public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Queues a message; thread-safe; never blocks on the receiver.
    void Post(Message message);

    // Delivers every waiting message, in order of posting, to `sink` on the
    // calling thread. Messages posted during dispatch wait for the next
    // call; a call made from inside a delivery (a nested loop) delivers the
    // older waiting messages first. Returns how many this call delivered.
    std::size_t Dispatch(MessageSink& sink);

    // Readable (poll) while messages wait; -1 when no eventfd could be made,
    // in which case the owner must call Dispatch from a timer.
    int EventFd() const { return eventFd_; }

    // Number of waiting messages.
    std::size_t Pending() const;

    // Async-signal-safe: asks for the end-of-session pair (17, 22) to be
    // delivered at the next dispatch.
    void RaiseEndSessionFromSignal();

  private:
    void Wake();

    mutable std::mutex mutex_;
    std::deque<Message> messages_;
    std::uint64_t posted_ = 0;  // messages ever posted
    std::uint64_t taken_ = 0;   // of those, taken out for delivery
    std::atomic<bool> endSessionRaised_{false};
    int eventFd_ = -1;
};

// The process-wide queue of the main window's notifications.
MessageQueue& MainMessageQueue();

// Routes SIGTERM (and SIGHUP, the controlling terminal going away) to
// MainMessageQueue().RaiseEndSessionFromSignal(). Returns false when the
// handlers could not be installed.
[[nodiscard]] bool InstallEndSessionSignalHandlers();

}  // namespace velmo::os
