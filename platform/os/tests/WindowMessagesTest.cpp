// Translations of system events into messages, the device-interface
// record, and the main thread's queue.
#include "os/MessageQueue.h"
#include "os/WindowMessages.h"

#include <gtest/gtest.h>
#include <testsupport/GuardedBuffer.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace velmo::os {
namespace {

// Checks how sleep, session and device events become window messages, how a device name is packed
// into a record and read back, and how MessageQueue passes messages to a sink. Post adds a message
// and makes the queue's descriptor readable; Dispatch then calls the sink's WindowProc on the
// calling thread. The reading tests put their bytes against an inaccessible page, and the last
// test drives the process-wide main queue through a real signal.
struct Delivered {
    UINT message;
    WPARAM wParam;
    std::string deviceName;
};

class RecordingSink : public MessageSink {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::string name;
        // Only a device change carries a record address in lParam. The name is copied out during
        // the delivery, so the test does not depend on the record afterwards.
        if (message == WM_DEVICECHANGE && lParam != 0) {
            const auto* head = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
            name = ReadDeviceInterfaceName(head, head->dbcc_size);
        }
        delivered.push_back({message, wParam, name});
        return 1;
    }
    std::vector<Delivered> delivered;
};

// The expected values are plain numbers rather than the named constants, so a wrong constant shows
// up too.
TEST(WindowMessagesTest, SystemEventsBecomeTheirMessages) {
    struct Case {
        Message message;
        UINT number;
        WPARAM wParam;
    };
    const Case cases[] = {
        {TranslatePrepareForSleep(true), 536, 4},
        {TranslatePrepareForSleep(false), 536, 7},
        {TranslateSessionActive(false), 689, 2},
        {TranslateSessionActive(true), 689, 1},
        {*TranslateSessionSignal("Lock"), 689, 7},
        {*TranslateSessionSignal("Unlock"), 689, 8},
        {TranslateDeviceEvent(DeviceEvent::kArrival, GUID_DEVINTERFACE_USB_DEVICE, "x"), 537,
         0x8000},
        {TranslateDeviceEvent(DeviceEvent::kQueryRemove, GUID_DEVINTERFACE_USB_DEVICE, "x"), 537,
         0x8001},
        {TranslateDeviceEvent(DeviceEvent::kRemoveComplete, GUID_DEVINTERFACE_USB_DEVICE, "x"), 537,
         0x8004},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.message, c.number);
        EXPECT_EQ(c.message.wParam, c.wParam) << c.number;
    }
    const std::vector<Message> end = TranslateEndSession();
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[0].message, WM_QUERYENDSESSION);
    EXPECT_EQ(end[1].message, WM_ENDSESSION);
    // The question comes first and the announcement second; wParam 1 says that the session really
    // is ending.
    EXPECT_EQ(end[1].wParam, 1u);
    // Signals without a meaning here are dropped.
    for (const char* unknown : {"", "lock", "PauseDevice", "Unlocked"})
        EXPECT_FALSE(TranslateSessionSignal(unknown));
}

TEST(WindowMessagesTest, DeviceRecordCarriesTheNameInBothEncodings) {
    const std::string path =
        "\\\\?\\USB#VID_3F1C&PID_C5A1#5&1a2b#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    for (bool utf16 : {true, false}) {
        const std::vector<std::uint8_t> record =
            MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, path, utf16);
        DEV_BROADCAST_DEVICEINTERFACE head;
        // Copied out because a byte vector holds no such struct object and promises no alignment
        // for one.
        std::memcpy(&head, record.data(), sizeof head);
        EXPECT_EQ(head.dbcc_size, record.size());
        EXPECT_EQ(head.dbcc_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
        EXPECT_EQ(head.dbcc_classguid, GUID_DEVINTERFACE_USB_DEVICE);
        // The path starts with two backslashes. In UTF-16LE the first is 5C 00, so the name's
        // second byte is 0; in the 8-bit form that byte is the second backslash, 5C.
        EXPECT_EQ(record[kDeviceInterfaceNameOffset + 1] == 0,
                  utf16);  // the test the main window makes
        EXPECT_EQ(ReadDeviceInterfaceName(record.data(), record.size()), path) << utf16;
    }
    // The name starts four bytes before the end of the struct, so its position must come from the
    // offset and not from sizeof.
    EXPECT_EQ(kDeviceInterfaceNameOffset, 28u);
    EXPECT_EQ(sizeof(DEV_BROADCAST_DEVICEINTERFACE), 32u);

    // Non-ASCII text survives the UTF-16 form.
    const std::string name = "Kamera für Büro \xE6\x91\x84\xE5\x83\x8F\xF0\x9F\x93\xB7";
    // The last four bytes of the name are one character, U+1F4F7, which needs a surrogate pair in
    // UTF-16.
    const auto record = MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, name, true);
    EXPECT_EQ(ReadDeviceInterfaceName(record.data(), record.size()), name);
}

// The name read from the first `size` bytes of `bytes` (all of them by
// default), placed to end at an inaccessible page: a read past them faults.
std::string ReadGuarded(const std::vector<std::uint8_t>& bytes, std::size_t size = SIZE_MAX) {
    // Taking the smaller size lets the default SIZE_MAX mean the whole vector and keeps the end
    // iterator inside it.
    const testsupport::GuardedBuffer b(std::vector<std::uint8_t>(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size()))));
    return ReadDeviceInterfaceName(b.data(), b.size());
}

TEST(WindowMessagesTest, ReadingARecordStaysInsideIt) {
    const std::string longName(600, 'a');
    auto record = MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, longName, false);
    // One of the 256 places is kept for the terminator, leaving 255 of the 600 letters.
    EXPECT_EQ(ReadGuarded(record), std::string(255, 'a'));  // 256-byte buffer
    auto wide = MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, longName, true);
    EXPECT_EQ(ReadGuarded(wide).size(), 255u);

    // No terminator and a declared size beyond the buffer: only what is there.
    auto cut = MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, "abcdef", false);
    // Cuts off the terminator and half the letters, while the size field at the front still
    // describes the full record.
    cut.resize(kDeviceInterfaceNameOffset + 3);
    EXPECT_EQ(ReadGuarded(cut), "abc");
    // A declared size smaller than the buffer wins too.
    auto small = MakeDeviceInterfaceRecord(GUID_DEVINTERFACE_USB_DEVICE, "abcdef", false);
    // Declares 30 bytes, so only two letters belong to the name although "cdef" still follows in
    // memory.
    const std::uint32_t declared = kDeviceInterfaceNameOffset + 2;
    std::memcpy(small.data(), &declared, 4);
    EXPECT_EQ(ReadGuarded(small), "ab");
    // An odd UTF-16 tail and a lone surrogate.
    std::vector<std::uint8_t> odd(kDeviceInterfaceNameOffset, 0);
    const std::uint32_t type = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(odd.data() + 4, &type, 4);
    // Pairs up as 0x0078, which is x, then 0xD800, a high surrogate with no partner, then a single
    // byte left over. The surrogate becomes U+FFFD (EF BF BD) and the odd byte is dropped.
    for (int b : {int('x'), 0, 0x00, 0xD8, int('y')})
        odd.push_back(static_cast<std::uint8_t>(b));
    // Taken after the bytes are appended, so the declared size covers the odd tail: 28 + 5 = 33.
    const std::uint32_t size = static_cast<std::uint32_t>(odd.size());
    std::memcpy(odd.data(), &size, 4);
    EXPECT_EQ(ReadGuarded(odd), "x\xEF\xBF\xBD");

    EXPECT_EQ(ReadDeviceInterfaceName(nullptr, 100), "");
    // Exactly the 28 bytes before the name: a valid header with no name bytes gives an empty name.
    EXPECT_EQ(ReadGuarded(record, kDeviceInterfaceNameOffset), "");
    record[4] = 2;  // another device type
    EXPECT_EQ(ReadGuarded(record), "");
}

TEST(MessageQueueTest, DeliversInOrderOnTheDispatchingThread) {
    MessageQueue queue;
    ASSERT_GE(queue.EventFd(), 0);
    pollfd p{queue.EventFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing waits: not readable

    std::thread poster([&] {
        queue.Post(TranslateDeviceEvent(DeviceEvent::kRemoveComplete, GUID_DEVINTERFACE_USB_DEVICE,
                                        "cam"));
        queue.Post(TranslatePrepareForSleep(true));
    });
    // Joining before the checks makes the count of two certain.
    poster.join();
    EXPECT_EQ(poll(&p, 1, 0), 1);
    EXPECT_EQ(queue.Pending(), 2u);

    RecordingSink sink;
    EXPECT_EQ(queue.Dispatch(sink), 2u);
    ASSERT_EQ(sink.delivered.size(), 2u);
    EXPECT_EQ(sink.delivered[0].message, WM_DEVICECHANGE);
    EXPECT_EQ(sink.delivered[0].wParam, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(sink.delivered[0].deviceName, "cam");  // the record lived until delivery
    EXPECT_EQ(sink.delivered[1].message, WM_POWERBROADCAST);
    // Dispatch must also clear the descriptor, or a loop polling it would wake again and again for
    // an empty queue.
    EXPECT_EQ(poll(&p, 1, 0), 0);
    EXPECT_EQ(queue.Dispatch(sink), 0u);
}

// Values 0 to 3 are delivered by four Dispatch calls, one each, as the handler posts the next
// value until it sees 3. If Dispatch also took messages posted meanwhile, a handler that keeps
// posting could stop it from returning.
TEST(MessageQueueTest, MessagesPostedDuringDispatchWaitForTheNextOne) {
    MessageQueue queue;
    struct Reposter : MessageSink {
        MessageQueue* queue;
        int seen = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
            ++seen;
            if (message == kCameraArrivedMessage && wParam < 3)
                queue->Post({kCameraArrivedMessage, wParam + 1, 0, {}});
            return 0;
        }
    } sink;
    sink.queue = &queue;
    queue.Post({kCameraArrivedMessage, 0, 0, {}});
    EXPECT_EQ(queue.Dispatch(sink), 1u);
    EXPECT_EQ(queue.Dispatch(sink), 1u);
    EXPECT_EQ(queue.Dispatch(sink), 1u);
    EXPECT_EQ(queue.Dispatch(sink), 1u);
    EXPECT_EQ(queue.Dispatch(sink), 0u);
    EXPECT_EQ(sink.seen, 4);
}

// A window procedure that runs a nested loop (a modal box, a wait that
// pumps messages) dispatches again from inside a delivery; what was
// already waiting must still come before what was posted meanwhile.
TEST(MessageQueueTest, ANestedDispatchKeepsThePostingOrder) {
    // The handler of 1 posts 3 and dispatches while 2 still waits. If the outer call kept 2 in a
    // private batch, the nested call would find only 3 and the order would be 1, 3, 2.
    MessageQueue queue;
    struct NestingSink : MessageSink {
        MessageQueue* queue;
        std::vector<WPARAM> order;
        LRESULT WindowProc(UINT, WPARAM wParam, LPARAM) override {
            order.push_back(wParam);
            if (wParam == 1) {
                queue->Post({WM_POWERBROADCAST, 3, 0, {}});
                queue->Dispatch(*this);
            }
            return 0;
        }
    } sink;
    sink.queue = &queue;
    queue.Post({WM_POWERBROADCAST, 1, 0, {}});
    queue.Post({WM_POWERBROADCAST, 2, 0, {}});
    // The return value is left unchecked: how the deliveries divide between the outer and the
    // nested call does not matter, only their order.
    queue.Dispatch(sink);
    EXPECT_EQ(sink.order, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(queue.Dispatch(sink), 0u);
}

TEST(MessageQueueTest, SigtermBecomesTheEndOfTheSession) {
    // Must succeed before the raise, since the default action of SIGTERM would end the test
    // process.
    ASSERT_TRUE(InstallEndSessionSignalHandlers());
    // Returns only after the handler has run, so the messages can be dispatched at once without
    // polling.
    raise(SIGTERM);
    RecordingSink sink;
    MainMessageQueue().Dispatch(sink);
    ASSERT_EQ(sink.delivered.size(), 2u);
    EXPECT_EQ(sink.delivered[0].message, WM_QUERYENDSESSION);
    EXPECT_EQ(sink.delivered[1].message, WM_ENDSESSION);
    // Signal handlers belong to the whole process; with the defaults back, a later SIGTERM or
    // SIGHUP ends the test program again.
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace velmo::os
