// The main thread's notification queue, woken through an eventfd.
#include "os/MessageQueue.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmo::os {

MessageQueue::MessageQueue() {
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MessageQueue::~MessageQueue() {
    if (eventFd_ >= 0)
        close(eventFd_);
}

void MessageQueue::Wake() {
    if (eventFd_ < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter only means the reader is already due; nothing is lost.
    [[maybe_unused]] const ssize_t n = write(eventFd_, &one, sizeof one);
}

void MessageQueue::Post(Message message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        ++posted_;
    }
    Wake();
}

void MessageQueue::RaiseEndSessionFromSignal() {
    endSessionRaised_.store(true);
    if (eventFd_ >= 0) {
        const std::uint64_t one = 1;
        const int saved = errno;
        [[maybe_unused]] const ssize_t n = write(eventFd_, &one, sizeof one);
        errno = saved;
    }
}

std::size_t MessageQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return messages_.size() + (endSessionRaised_.load() ? 2 : 0);
}

std::size_t MessageQueue::Dispatch(MessageSink& sink) {
    if (eventFd_ >= 0) {
        std::uint64_t counter = 0;
        [[maybe_unused]] const ssize_t n = read(eventFd_, &counter, sizeof counter);
    }
    if (endSessionRaised_.exchange(false)) {
        for (Message& m : TranslateEndSession())
            Post(std::move(m));
    }
    // Messages leave the queue one at a time, up to the last one posted
    // before this call: a window procedure that dispatches again from a
    // nested loop then gets the older ones first, and nothing twice.
    std::uint64_t limit = 0;
    {
        std::lock_guard lock(mutex_);
        limit = posted_;
    }
    std::size_t delivered = 0;
    for (;;) {
        Message m;
        {
            std::lock_guard lock(mutex_);
            if (taken_ >= limit || messages_.empty())
                break;
            m = std::move(messages_.front());
            messages_.pop_front();
            ++taken_;
        }
        sink.WindowProc(m.message, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

MessageQueue& MainMessageQueue() {
    static MessageQueue queue;
    return queue;
}

namespace {

void OnEndSessionSignal(int) {
    MainMessageQueue().RaiseEndSessionFromSignal();
}

}  // namespace

bool InstallEndSessionSignalHandlers() {
    MainMessageQueue();  // made now, never inside the handler
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = sigaction(SIGTERM, &action, nullptr) == 0;
    ok = sigaction(SIGHUP, &action, nullptr) == 0 && ok;
    return ok;
}

}  // namespace velmo::os
