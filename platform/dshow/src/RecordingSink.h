// The sink at the end of every recording writer: writes what reaches it
// straight to its file, one system call per buffer or buffer list, and
// follows the multiplexers' byte segments to rewrite their headers. A failed
// write is posted as a resource error whose details carry the errno
// ("errno", an int), because a full disk, a file-size limit and any other
// write fault abort a recording with different codes, and the error's text
// is for people, not for telling them apart.
#pragma once

#include <gst/gst.h>

namespace velmo::dshow {

// A new (floating) recording sink; its file is the "location" property.
GstElement* MakeRecordingSink();

// The errno in the details of an error a recording sink posted; 0 when the
// details carry none.
int RecordingSinkErrno(const GstStructure* details);

}  // namespace velmo::dshow
