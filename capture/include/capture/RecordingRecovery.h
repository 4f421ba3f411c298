// The recovery of interrupted recordings: files that a killed or cut-off
// program left in the user's private recording folders ("videotmpNNNN.avi",
// "audiotmpNNNN.wav", ...) and the staging files of saves it did not finish
// (".NAME.XXXXXX.tmp" beside the target). Each is finished into a playable
// file (an AVI file written again with its index, an ASF file's header given
// its length and packet count, a WAV file's lengths set from what it holds;
// an AVI file's MPEG layer III sound its byte rate first) and moved to the
// video or sound folder as "recovered-YYYYMMDD-HHMMSS.<ext>", the time being
// when it was last written. Files that a running program holds are never taken.
#pragma once

#include <string>
#include <vector>

namespace velmo::capture {

struct RecoveryPlaces {
    std::string videoFolder;  // where recordings with a picture go
    std::string soundFolder;  // where sound recordings go
    // Folders whose staging files are looked at (the folders saves go to).
    std::vector<std::string> stagingFolders;
};

struct RecoveryReport {
    std::vector<std::string> recovered;  // the finished files, in the order made
    std::vector<std::string> problems;   // one line per file that could not be recovered
};

// Finds and finishes this user's interrupted recordings (see above). A file
// that cannot be finished stays where it is, with a line in `problems`;
// empty interrupted recordings in the private folders are removed.
RecoveryReport RecoverRecordings(const RecoveryPlaces& places);

// "recovered-YYYYMMDD-HHMMSS" for a local time given as seconds since the
// epoch, with "-2", "-3", ... for `attempt` 2, 3, ...
std::string RecoveredName(long long seconds, int attempt);

}  // namespace velmo::capture
