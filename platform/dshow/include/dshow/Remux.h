// Rewriting an interrupted recording into a finished file: the streams of an
// AVI or ASF file are taken out by GStreamer's demultiplexer and written again
// by the multiplexer the writers use, untouched, so that the new file has the
// index, the lengths and the header that only the end of a recording writes.
#pragma once

#include <string>

namespace velmo::dshow {

struct RemuxResult {
    bool ok = false;
    int streams = 0;       // streams written to the new file
    int videoStreams = 0;  // of which picture
    std::string error;     // why not, when !ok
};

// Rewrites the AVI (asf == false) or ASF file `in` as `out` (a new file the
// caller names; it is replaced when it exists). A recording cut off in the
// middle of a chunk or packet keeps everything before it. Waits at most
// `timeoutMs` for the whole file. On failure `out` may hold a partial file,
// which the caller removes.
RemuxResult RemuxRecording(const std::string& in, const std::string& out, bool asf,
                           int timeoutMs = 120000);

// Finishes an interrupted ASF file (WMV or WMA of the ASF writer) in place:
// a packet cut short at the end is cut off, and the header gets the file's
// size, its packet count and its length, read from the last whole packet.
// *hasVideo tells whether the file holds a picture stream. False when the
// file is not one the writer makes (no fixed packet size, no data).
[[nodiscard]] bool FinishInterruptedAsf(const std::string& path, bool* hasVideo);

}  // namespace velmo::dshow
