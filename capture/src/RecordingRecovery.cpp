// The recovery of interrupted recordings (see RecordingRecovery.h).
#include "capture/RecordingRecovery.h"

#include <dshow/Remux.h>
#include <os/FileWriter.h>
#include <os/Files.h>
#include <os/RecordingFiles.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace velmo::capture {

namespace {

enum class Kind { kUnknown, kAvi, kWav, kAsf };

constexpr unsigned char kAsfHeaderId[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// The work file of a rewrite in a private folder; one a killed recovery
// left is removed by the next.
constexpr char kWorkPrefix[] = ".recovering-";

Kind KindOf(int fd) {
    unsigned char head[16] = {};
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return Kind::kUnknown;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0)
        return Kind::kAvi;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return Kind::kWav;
    if (std::memcmp(head, kAsfHeaderId, sizeof kAsfHeaderId) == 0)
        return Kind::kAsf;
    return Kind::kUnknown;
}

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Sets a WAV file's RIFF and data lengths from what it holds, cut to whole
// sample frames. False when it has no format or data chunk.
[[nodiscard]] bool FinishWav(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    const off_t size = st.st_size;
    unsigned blockAlign = 0;
    for (off_t at = 12; at + 8 <= size;) {
        unsigned char chunk[8 + 16];
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 8)
            return false;
        const std::uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && got >= 8 + 14)
            blockAlign = static_cast<unsigned>(chunk[8 + 12] | chunk[8 + 13] << 8);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0)
                return false;
            off_t data = size - (at + 8);
            data -= data % blockAlign;
            // A RIFF file counts its lengths in 32 bits.
            const off_t limit = 0xFFFFFFFFLL - (at + 8);
            if (data > limit)
                data = limit - limit % blockAlign;
            unsigned char value[4];
            PutLe32(value, static_cast<std::uint32_t>(data));
            if (pwrite(fd, value, 4, at + 4) != 4)
                return false;
            PutLe32(value, static_cast<std::uint32_t>(
                               at + data));  // everything after "RIFF" and its length
            if (pwrite(fd, value, 4, 4) != 4)
                return false;
            if (ftruncate(fd, at + 8 + data) != 0)
                return false;
            return fdatasync(fd) == 0;
        }
        at += 8 + length + (length & 1);
    }
    return false;
}

// The samples of one MPEG audio layer III frame and its length in bytes,
// from its 4-byte header; false when `h` is no such header.
bool Mp3Frame(const unsigned char* h, unsigned* samples, unsigned* bytes, unsigned* rate) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1)
        return false;
    static constexpr unsigned kMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                            112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr unsigned kMpeg2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                            64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr unsigned kRates[3] = {44100, 48000, 32000};
    const unsigned version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned rateIndex = (h[2] >> 2) & 3;
    const unsigned kbps = (version == 3 ? kMpeg1 : kMpeg2)[h[2] >> 4];
    if (version == 1 || rateIndex == 3 || kbps == 0)
        return false;
    *rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    *samples = version == 3 ? 1152 : 576;
    *bytes = (*samples / 8) * kbps * 1000 / *rate + ((h[2] >> 1) & 1);
    return true;
}

// An AVI file's MPEG layer III sound stream gets its byte rate only when
// the multiplexer finishes the file; without it no demultiplexer reads the
// file. The rate is measured from the frames the file holds and set in the
// stream's header and format. False when there is no such stream to mend.
bool MendMp3Rate(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 12)
        return false;
    const off_t size = st.st_size;
    // The stream headers: "LIST" "hdrl" { "LIST" "strl" { "strh" "strf" } }.
    off_t strhAt = -1, strfAt = -1;
    int stream = -1, index = -1;
    off_t movi = -1;
    std::vector<std::pair<off_t, off_t>> lists{{12, size}};  // the spans to walk
    while (!lists.empty()) {
        auto [at, end] = lists.back();
        lists.pop_back();
        while (at + 8 <= end) {
            unsigned char c[12];
            if (pread(fd, c, sizeof c, at) < 8)
                break;
            const std::uint32_t length = Le32(c + 4);
            if (std::memcmp(c, "LIST", 4) == 0 && std::memcmp(c + 8, "movi", 4) == 0) {
                movi = at + 12;
                break;
            }
            if (std::memcmp(c, "LIST", 4) == 0 &&
                (std::memcmp(c + 8, "hdrl", 4) == 0 || std::memcmp(c + 8, "strl", 4) == 0)) {
                if (std::memcmp(c + 8, "strl", 4) == 0)
                    ++index;
                lists.push_back({at + 8 + length + (length & 1), end});
                end = std::min<off_t>(at + 8 + length, end);
                at += 12;
                continue;
            }
            if (std::memcmp(c, "strh", 4) == 0 && length >= 48) {
                unsigned char h[8];
                if (pread(fd, h, 8, at + 8) == 8 && std::memcmp(h, "auds", 4) == 0) {
                    strhAt = at + 8;
                    stream = index;
                }
            }
            if (std::memcmp(c, "strf", 4) == 0 && length >= 16 && stream == index && strhAt >= 0 &&
                strfAt < 0)
                strfAt = at + 8;
            at += 8 + length + (length & 1);
        }
        if (movi >= 0)
            break;
    }
    if (strhAt < 0 || strfAt < 0 || movi < 0 || stream < 0 || stream > 99)
        return false;
    unsigned char format[16];
    if (pread(fd, format, sizeof format, strfAt) != 16 || (format[0] | format[1] << 8) != 0x55 ||
        Le32(format + 8) != 0)
        return false;
    char id[3];
    std::snprintf(id, sizeof id, "%02d", stream);
    // Every whole chunk of the stream, its frames counted.
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::vector<unsigned char> data;
    for (off_t at = movi; at + 8 <= size;) {
        unsigned char c[8];
        if (pread(fd, c, 8, at) != 8)
            break;
        const std::uint32_t length = Le32(c + 4);
        if (at + 8 + static_cast<off_t>(length) > size)
            break;
        if (std::memcmp(c, id, 2) == 0 && std::memcmp(c + 2, "wb", 2) == 0) {
            data.resize(length);
            if (pread(fd, data.data(), length, at + 8) != static_cast<ssize_t>(length))
                break;
            bytes += length;
            for (std::size_t i = 0; i + 4 <= data.size();) {
                unsigned samples, frame, rate;
                if (Mp3Frame(&data[i], &samples, &frame, &rate) && frame > 4) {
                    seconds += static_cast<double>(samples) / rate;
                    i += frame;
                } else {
                    ++i;
                }
            }
        }
        at += 8 + length + (length & 1);
    }
    if (bytes == 0 || seconds <= 0)
        return false;
    const std::uint32_t perSecond = static_cast<std::uint32_t>(bytes / seconds + 0.5);
    unsigned char value[4];
    PutLe32(value, perSecond);
    // Rate over scale is bytes a second with the sample size of 1 byte.
    unsigned char one[4];
    PutLe32(one, 1);
    return pwrite(fd, value, 4, strfAt + 8) == 4 && pwrite(fd, one, 4, strhAt + 20) == 4 &&
           pwrite(fd, value, 4, strhAt + 24) == 4 && pwrite(fd, one, 4, strhAt + 44) == 4 &&
           fdatasync(fd) == 0;
}

std::string Folder(const std::string& path) {
    return path.empty() || path.back() == '/' ? path : path + "/";
}

[[nodiscard]] bool EndsWith(const std::string& name, const char* ext) {
    const std::size_t n = std::strlen(ext);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

// NAME of ".NAME.XXXXXX.tmp" (the file writer's staging name) when NAME is
// a recording's; empty otherwise.
std::string StagedRecordingName(const std::string& name) {
    const std::string inner = os::StagedTargetName(name);
    for (const char* ext : {".avi", ".wmv", ".wav", ".wma"})
        if (EndsWith(inner, ext))
            return inner;
    return {};
}

struct Candidate {
    std::string path;
    bool privateFolder = false;
    bool soundByName = false;  // what the name says where the content cannot
};

std::vector<Candidate> FindCandidates(const RecoveryPlaces& places) {
    std::vector<Candidate> found;
    auto scan = [&](const std::string& folder, bool privateFolder) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            return;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            Candidate c{Folder(folder) + name, privateFolder, false};
            if (privateFolder && name.rfind(kWorkPrefix, 0) == 0) {
                // A rewrite a killed recovery left: its source is still there.
                os::TakenRecording work;
                if (work.Take(c.path) == ERROR_SUCCESS)
                    unlink(c.path.c_str());
                continue;
            }
            if (const std::size_t moving = name.find(".moving-");
                !privateFolder && moving != std::string::npos && name[0] == '.' &&
                !StagedRecordingName(name.substr(1, moving - 1)).empty()) {
                // Half a copy of a save across file systems that a kill cut
                // off: its source is still in the private folder.
                os::TakenRecording partial;
                if (partial.Take(c.path) == ERROR_SUCCESS)
                    unlink(c.path.c_str());
                continue;
            }
            if (privateFolder && (name.rfind("videotmp", 0) == 0 || name.rfind("audiotmp", 0) == 0))
                c.soundByName = name.rfind("audiotmp", 0) == 0;
            else if (const std::string staged = StagedRecordingName(name); !staged.empty())
                c.soundByName = EndsWith(staged, ".wav") || EndsWith(staged, ".wma");
            else
                continue;
            found.push_back(c);
        }
        closedir(dir);
    };
    for (const std::string& folder : os::RecordingFolders())
        scan(folder, true);
    std::vector<std::string> staging = places.stagingFolders;
    std::sort(staging.begin(), staging.end());
    staging.erase(std::unique(staging.begin(), staging.end()), staging.end());
    for (const std::string& folder : staging)
        if (!folder.empty())
            scan(folder, false);
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
    return found;
}

// Whether two open files hold the same bytes.
[[nodiscard]] bool SameContent(int a, int b) {
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (off_t at = 0; at < sa.st_size;) {
        const ssize_t n = pread(a, x.data(), x.size(), at);
        if (n <= 0 || pread(b, y.data(), static_cast<std::size_t>(n), at) != n ||
            std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        at += n;
    }
    return true;
}

// Moves `from` to a new recovered name in `folder`; the path, or empty.
std::string PlaceRecovered(const std::string& from, const std::string& folder,
                           const std::string& extension, long long when, DWORD* rc) {
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string to = Folder(folder) + RecoveredName(when, attempt) + extension;
        *rc = os::MoveFileIntoPlace(from, to, os::WriteMode::kCreateNew);
        if (*rc == ERROR_SUCCESS)
            return to;
        if (*rc != ERROR_FILE_EXISTS && *rc != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

}  // namespace

std::string RecoveredName(long long seconds, int attempt) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "recovered-%Y%m%d-%H%M%S", &local);
    std::string name = text;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name;
}

RecoveryReport RecoverRecordings(const RecoveryPlaces& places) {
    RecoveryReport report;
    std::string workFolder;
    const std::vector<std::string> privateFolders = os::RecordingFolders();
    if (!privateFolders.empty())
        workFolder = privateFolders.front();
    std::vector<Candidate> candidates = FindCandidates(places);
    // A save across file systems killed between placing its copy beside the
    // target and removing the source leaves the recording twice: the copy
    // is kept, the source goes.
    std::vector<bool> duplicate(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].privateFolder)
            continue;
        os::TakenRecording source;
        if (source.Take(candidates[i].path) != ERROR_SUCCESS)
            continue;
        for (const Candidate& copy : candidates) {
            os::TakenRecording placed;
            if (!copy.privateFolder && placed.Take(copy.path) == ERROR_SUCCESS &&
                SameContent(source.Descriptor(), placed.Descriptor())) {
                unlink(candidates[i].path.c_str());
                duplicate[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = candidates.size(); i-- > 0;)
        if (duplicate[i])
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    for (const Candidate& c : candidates) {
        os::TakenRecording taken;
        const DWORD took = taken.Take(c.path);
        if (took == ERROR_SHARING_VIOLATION || took == ERROR_FILE_NOT_FOUND)
            continue;  // a running program's, or gone meanwhile
        if (took != ERROR_SUCCESS) {
            if (took != ERROR_BAD_FILE_TYPE && took != ERROR_ACCESS_DENIED)
                report.problems.push_back(c.path + ": " + os::FileWriteErrorText(took));
            continue;
        }
        struct stat st {};
        if (fstat(taken.Descriptor(), &st) != 0)
            continue;
        if (st.st_size == 0) {
            // Nothing was recorded: an empty file in the private folder goes.
            if (c.privateFolder)
                unlink(c.path.c_str());
            continue;
        }
        const Kind kind = KindOf(taken.Descriptor());
        if (kind == Kind::kUnknown) {
            report.problems.push_back(c.path + ": not a recording this program can finish");
            continue;
        }
        const long long when = static_cast<long long>(st.st_mtime);
        std::string finished = c.path;  // the file to move
        std::string work;
        bool sound = c.soundByName;
        std::string extension;
        if (kind == Kind::kWav) {
            extension = ".wav";
            sound = true;
            if (!FinishWav(taken.Descriptor()))
                report.problems.push_back(c.path +
                                          ": its sound could not be measured; moved as it is");
        } else if (bool video = false;
                   kind == Kind::kAsf && dshow::FinishInterruptedAsf(c.path, &video)) {
            // The header holds what only the end writes; set in place.
            sound = !video;
            extension = sound ? ".wma" : ".wmv";
        } else {
            const bool asf = kind == Kind::kAsf;
            // The rewrite is made in the private folder, held, so that nobody
            // else takes it for an interrupted recording of its own.
            std::string pattern =
                (workFolder.empty() ? Folder(c.path.substr(0, c.path.rfind('/'))) : workFolder) +
                kWorkPrefix + "XXXXXX";
            const int fd = mkostemp(pattern.data(), O_CLOEXEC);
            os::TakenRecording hold;
            // A rewrite nobody can be kept from taking is not made: the file
            // is moved as it is.
            if (fd >= 0 && hold.Take(pattern) != ERROR_SUCCESS) {
                close(fd);
                unlink(pattern.c_str());
                report.problems.push_back(c.path +
                                          ": its rewrite could not be held; moved as it is");
            } else if (fd >= 0) {
                close(fd);
                dshow::RemuxResult r = dshow::RemuxRecording(c.path, pattern, asf);
                if (!r.ok && !asf && MendMp3Rate(taken.Descriptor()))
                    r = dshow::RemuxRecording(c.path, pattern, asf);
                if (r.ok) {
                    work = pattern;
                    finished = work;
                    sound = r.videoStreams == 0;
                } else {
                    unlink(pattern.c_str());
                    report.problems.push_back(c.path + ": " + r.error + "; moved as it is");
                }
            }
            extension = kind == Kind::kAvi ? ".avi" : sound ? ".wma" : ".wmv";
        }
        const std::string& folder = sound ? places.soundFolder : places.videoFolder;
        DWORD rc = ERROR_SUCCESS;
        const std::string to = PlaceRecovered(finished, folder, extension, when, &rc);
        if (to.empty()) {
            if (!work.empty())
                unlink(work.c_str());
            report.problems.push_back(c.path + ": cannot be moved to " + folder + ": " +
                                      os::FileWriteErrorText(rc));
            continue;
        }
        // The rewrite is in place: only now may the interrupted file go.
        if (!work.empty())
            unlink(c.path.c_str());
        report.recovered.push_back(to);
    }
    return report;
}

}  // namespace velmo::capture
