// Buffers made on the device threads reach GStreamer's streaming threads
// through GStreamer's own queues, whose locks ThreadSanitizer cannot see in a
// library it did not instrument. Under ThreadSanitizer the two ends of that
// hand-over are told to it, so that the frames' bytes are not reported as
// shared without order; in every other build these are empty.
#pragma once

#include <gst/gst.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace velmo::dshow {

// The producer is done with the buffer: everything it wrote is published.
inline void HandOverBuffer(GstBuffer* buffer) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(buffer);
#else
    (void)buffer;
#endif
}

// The streaming thread takes the buffer: it sees what the producer wrote.
inline void TakeOverBuffer(GstBuffer* buffer) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(buffer);
#else
    (void)buffer;
#endif
}

}  // namespace velmo::dshow
