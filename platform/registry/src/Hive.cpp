// The SQLite side of a hive: opening and creating the file with the right
// permissions, the schema, cached statements, busy retries, durable write
// transactions, and moving a damaged file aside instead of overwriting it.
#include "Hive.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo::reg::internal {

namespace {

// How long one call waits for another process's lock before it reports the
// settings busy: 5 s, or VELMO_REGISTRY_LOCK_WAIT_MS (for tests and slow
// shared folders), read when a connection opens.
int LockWaitMsFromEnvironment() {
    const char* env = std::getenv("VELMO_REGISTRY_LOCK_WAIT_MS");
    if (env != nullptr && *env != '\0') {
        char* end = nullptr;
        const long v = std::strtol(env, &end, 10);
        if (end != nullptr && *end == '\0' && v >= 0 && v <= 600000)
            return static_cast<int>(v);
    }
    return 5000;
}

const char* const kSql[] = {
    "SELECT id FROM keys WHERE parent=?1 AND lname=?2",
    "INSERT INTO keys(parent,name,lname) VALUES(?1,?2,?3)",
    "SELECT 1 FROM keys WHERE id=?1",
    "SELECT type,data FROM vals WHERE key=?1 AND lname=?2",
    "INSERT INTO vals(key,name,lname,type,data) VALUES(?1,?2,?3,?4,?5) "
    "ON CONFLICT(key,lname) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND lname=?2",
    "SELECT name FROM keys WHERE parent=?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name,type,data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT count(*) FROM keys WHERE parent=?1",
    "SELECT count(*) FROM vals WHERE key=?1",
    "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1",
    "DELETE FROM vals WHERE key=?1",
    "DELETE FROM keys WHERE id=?1",
    "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 UNION ALL "
    "SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
    "DELETE FROM vals WHERE key IN (SELECT id FROM sub)",
    "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 UNION ALL "
    "SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
    "DELETE FROM keys WHERE id IN (SELECT id FROM sub)",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT op",
    "RELEASE op",
    "ROLLBACK TO op",
};

// AUTOINCREMENT keeps key ids from being reused, so a handle to a deleted key
// can never silently land on a newer key. A fresh file starts its ids at a
// random point, so that a handle that outlived its file (deleted, or moved
// aside as damaged) finds no key of the file now in its place either.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL, name BLOB NOT NULL, lname BLOB NOT NULL,"
    " UNIQUE(parent,lname));"
    "CREATE INDEX IF NOT EXISTS keys_order ON keys(parent,id);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " name BLOB NOT NULL, lname BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key,lname));"
    "CREATE INDEX IF NOT EXISTS vals_order ON vals(key,id);"
    "INSERT OR IGNORE INTO keys(id,parent,name,lname) VALUES(1,0,x'',x'');"
    "UPDATE sqlite_sequence SET seq=max(seq,(random()&0xFFFFFFFFFFFF)+1) WHERE name='keys';";

[[nodiscard]] bool IsDamage(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

[[nodiscard]] bool IsBusy(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string DirName(const std::string& path) {
    auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

[[nodiscard]] bool ModeAllowsWrite(const struct stat& st) {
    uid_t euid = geteuid();
    if (st.st_uid == euid)
        return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == getegid();
    if (!inGroup) {
        int n = getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(n));
            n = getgroups(n, groups.data());
            for (int i = 0; i < n; ++i) {
                if (groups[static_cast<size_t>(i)] == st.st_gid)
                    inGroup = true;
            }
        }
    }
    if (inGroup)
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Creates the missing folders of path with mode (exactly, whatever the umask).
[[nodiscard]] bool MakeFolders(const std::string& path, mode_t mode) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = DirName(path);
    if (parent != path && !MakeFolders(parent, mode))
        return false;
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    chmod(path.c_str(), mode);
    return true;
}

void BindText(sqlite3_stmt* st, int index, const std::string& s) {
    // Names are arbitrary bytes: bound as blobs so that nothing is reinterpreted.
    sqlite3_bind_blob(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

std::string ColumnBytes(sqlite3_stmt* st, int col) {
    const void* p = sqlite3_column_blob(st, col);
    int n = sqlite3_column_bytes(st, col);
    if (!p || n <= 0)
        return std::string();
    return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// The file layer of every hive connection: SQLite's own (whatever is the
// default when a file is opened), except that a super-journal, which SQLite
// creates with its default 0644 beside the hives of a multi-hive commit, is
// made first with the mode of the hive it is named after: it lists the
// hives' journals and must be no more readable than they are.
sqlite3_vfs gHiveVfs{};

sqlite3_vfs* BaseVfs() {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    // The files are allocated at our size; a default layer needing more
    // cannot stand behind this one.
    if (base == nullptr || base == &gHiveVfs || base->szOsFile > gHiveVfs.szOsFile)
        base = sqlite3_vfs_find("unix");
    return base;
}

int HiveVfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* base = BaseVfs();
    // Only its creation: SQLite opens it again to read it when it plays a
    // journal back.
    if ((flags & SQLITE_OPEN_SUPER_JOURNAL) != 0 && (flags & SQLITE_OPEN_CREATE) != 0 &&
        name != nullptr) {
        const std::string path(name);
        const std::size_t suffix = path.rfind("-mj");
        mode_t mode = 0600;
        struct stat hive;
        if (suffix != std::string::npos && stat(path.substr(0, suffix).c_str(), &hive) == 0)
            mode = hive.st_mode & 0666;
        const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return SQLITE_CANTOPEN;
        fchmod(fd, mode);  // the umask may have taken bits the hive has
        close(fd);
        flags &= ~SQLITE_OPEN_EXCLUSIVE;
    }
    return base->xOpen(base, name, file, flags, outFlags);
}

int HiveVfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    sqlite3_vfs* base = BaseVfs();
    return base->xDelete(base, name, syncDir);
}

int HiveVfsAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    sqlite3_vfs* base = BaseVfs();
    return base->xAccess(base, name, flags, result);
}

int HiveVfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_vfs* base = BaseVfs();
    return base->xFullPathname(base, name, size, out);
}

// The name to open hive connections with.
const char* HiveVfsName() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        if (unix == nullptr)
            return;
        gHiveVfs = *unix;
        gHiveVfs.zName = "velmo-hive";
        gHiveVfs.pNext = nullptr;
        gHiveVfs.xOpen = HiveVfsOpen;
        gHiveVfs.xDelete = HiveVfsDelete;
        gHiveVfs.xAccess = HiveVfsAccess;
        gHiveVfs.xFullPathname = HiveVfsFullPathname;
        sqlite3_vfs_register(&gHiveVfs, 0);
    });
    return gHiveVfs.zName;
}

// Runs a check pragma: SQLITE_OK when it answers "ok", SQLITE_CORRUPT when
// it finds damage, or the failure (busy, ...) that kept it from answering.
int RunCheck(sqlite3* db, const char* pragma) {
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, pragma, -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(check, 0);
            rc = text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0
                     ? SQLITE_OK
                     : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(check);
    return rc;
}

// A one-number pragma; -1 when it does not answer.
std::int64_t PragmaNumber(sqlite3* db, const char* pragma) {
    sqlite3_stmt* st = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}

// The journals a super-journal lists (NUL-separated paths); false when it
// cannot be read.
[[nodiscard]] bool ReadSuperJournal(const std::string& path, std::vector<std::string>* journals) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && content.size() < (1u << 20))
        content.append(buffer, static_cast<size_t>(n));
    close(fd);
    if (n < 0)
        return false;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\0', start);
        if (end == std::string::npos)
            end = content.size();
        if (end > start)
            journals->push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Whether a journal still needs the super-journal: SQLite writes the
// super-journal's name at the journal's end, and reads it when it plays the
// journal back. A journal whose header is still zero was killed before it
// was synced; it is never played back (its hive was not written yet).
[[nodiscard]] bool JournalNeeds(const std::string& journal, const std::string& superJournal) {
    const int fd = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool names = false;
    char first = 0;
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &first, 1, 0) == 1 && first != 0) {
        const off_t tail = std::min<off_t>(st.st_size, static_cast<off_t>(superJournal.size()) + 64);
        std::string bytes(static_cast<size_t>(tail), '\0');
        if (pread(fd, bytes.data(), bytes.size(), st.st_size - tail) == static_cast<ssize_t>(tail))
            names = bytes.find(superJournal) != std::string::npos;
    }
    close(fd);
    return names;
}

}  // namespace

std::string FoldName(const std::string& name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool PathWritableByMe(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!ModeAllowsWrite(st))
        return false;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

Hive::Hive(std::string path, mode_t fileMode, mode_t dirMode)
    : path_(std::move(path)), fileMode_(fileMode), dirMode_(dirMode) {}

Hive::~Hive() {
    Close();
}

bool Hive::Writable() const {
    struct stat st;
    if (stat(path_.c_str(), &st) == 0) {
        // The journal is created beside the file, so the folder must be writable too.
        return PathWritableByMe(path_) && PathWritableByMe(DirName(path_));
    }
    std::string dir = DirName(path_);
    while (stat(dir.c_str(), &st) != 0) {
        std::string up = DirName(dir);
        if (up == dir)
            return false;
        dir = up;
    }
    return S_ISDIR(st.st_mode) && PathWritableByMe(dir);
}

bool Hive::WritableCached() {
    std::string signature;
    for (const std::string& p : {path_, DirName(path_)}) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            signature += "-;";
            continue;
        }
        signature += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                     std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":" +
                     std::to_string(st.st_gid) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                     std::to_string(st.st_ctim.tv_nsec) + ";";
    }
    signature += std::to_string(geteuid()) + ":" + std::to_string(getegid());
    if (signature != writableSignature_) {
        writableCached_ = Writable();
        writableSignature_ = signature;
    }
    return writableCached_;
}

void Hive::Enter(State next) {
    // Unusable is final; every other state may be left for Closed.
    if (state_ == State::Unusable)
        return;
    state_ = next;
}

void Hive::Close() {
    writableSignature_.clear();
    FinalizeStatements();
    // A member's connection belongs to the group's first hive.
    if (db_ && state_ != State::Member)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    Enter(State::Closed);
    txnDepth_ = 0;
    opDepth_ = 0;
    txnFailed_ = false;
    readTxn_ = false;
}

void Hive::BeginRead() {
    if (!HasTables() || !Idle())
        return;
    if (Exec(kBeginRead) == ERROR_SUCCESS)
        readTxn_ = true;
}

void Hive::EndRead() {
    if (!readTxn_)
        return;
    readTxn_ = false;
    if (db_ && !sqlite3_get_autocommit(db_) && Exec(kCommit) != ERROR_SUCCESS && db_ &&
        !sqlite3_get_autocommit(db_)) {
        // A read has nothing to lose; a rollback SQLite cannot finish leaves
        // its journal to the next open, which rolls it back.
        (void)Exec(kRollback);
    }
}

bool Hive::CreateFile() {
    if (!MakeFolders(DirName(path_), dirMode_))
        return false;
    int fd = open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, fileMode_);
    if (fd < 0)
        return errno == EEXIST;
    fchmod(fd, fileMode_);
    fsync(fd);
    close(fd);
    int dfd = open(DirName(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

LONG Hive::Open(bool forWrite) {
    if (db_ && Idle()) {
        // A file removed or replaced behind our back (moved aside by another
        // process, deleted by the user) must not keep receiving writes that
        // nobody will ever read: follow the path to whatever is there now.
        struct stat now;
        if (lstat(path_.c_str(), &now) != 0 || now.st_ino != inode_ || now.st_dev != device_) {
            Close();
        }
    }
    switch (state_) {
        case State::Writable:
        case State::Member:
            return ERROR_SUCCESS;
        case State::ReadOnly:
            if (!forWrite)
                return ERROR_SUCCESS;
            [[fallthrough]];
        case State::Empty:
            // Reopened: read-write once this user may write, and a file
            // without tables may have been given them by a writer meanwhile.
            if (forWrite && !Writable())
                return RefuseWrite();
            Close();
            break;
        case State::Unusable:
            return forWrite ? ERROR_BADDB : ERROR_SUCCESS;
        case State::Closed:
            break;
    }
    // A file that is not a hive of ours, or is damaged, is moved aside once
    // and a fresh one opened in its place; should even a fresh file fail,
    // that is no reason to move it aside again.
    for (bool movedAside = false;; movedAside = true) {
        struct stat st;
        if (lstat(path_.c_str(), &st) != 0) {
            if (!forWrite)
                return ERROR_SUCCESS;  // a missing hive reads as empty
            if (!Writable())
                return RefuseWrite();
            if (!CreateFile())
                return ERROR_CANTWRITE;
            if (lstat(path_.c_str(), &st) != 0)
                return ERROR_CANTWRITE;
        }
        // A link, FIFO or device in the hive's place is nobody's hive: writing
        // through it would change another file, and a FIFO would block the open.
        if (!S_ISREG(st.st_mode)) {
            Report("is not a regular file; it is left alone");
            return forWrite ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
        }
        const bool writable = Writable();
        if (forWrite && !writable)
            return RefuseWrite();
        const int rc = Connect(writable, st);
        if (rc == SQLITE_OK)
            return ERROR_SUCCESS;
        if (rc == SQLITE_CANTOPEN) {
            Report(std::string("cannot be opened: ") + ErrnoText(openErrno_));
            return forWrite ? ERROR_CANTWRITE : ERROR_CANTREAD;
        }
        if (IsDamage(rc) || (rc & 0xFF) == SQLITE_ERROR) {
            // Not a hive of ours, or not a database at all: keep it for
            // inspection and start a fresh one in its place.
            if (movedAside)
                return ERROR_BADDB;
            MoveAside(IsDamage(rc) ? "is damaged" : "is not a registry hive");
            if (state_ == State::Unusable)
                return forWrite ? ERROR_BADDB : ERROR_SUCCESS;
            continue;
        }
        if (IsBusy(rc))
            return ERROR_BUSY;
        if ((rc & 0xFF) == SQLITE_READONLY)
            return forWrite ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
        return forWrite ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

int Hive::Connect(bool writable, const struct stat& st) {
    // The file itself was checked by the caller; a link among its folders (a
    // home folder that is a link, the package's registry link) is the user's
    // own arrangement and is followed.
    const int flags =
        (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, HiveVfsName()) != SQLITE_OK) {
        openErrno_ = db_ ? sqlite3_system_errno(db_) : 0;
        Close();
        return SQLITE_CANTOPEN;
    }
    inode_ = st.st_ino;
    device_ = st.st_dev;
    sqlite3_extended_result_codes(db_, 1);
    lockWaitMs_ = LockWaitMsFromEnvironment();
    sqlite3_busy_timeout(db_, lockWaitMs_);
    bool tables = false;
    const int rc = Setup(writable, &tables);
    if (rc != SQLITE_OK) {
        Close();
        return rc;
    }
    Enter(!tables ? State::Empty : writable ? State::Writable : State::ReadOnly);
    if (writable)
        RemoveStaleSuperJournals();
    return SQLITE_OK;
}

int Hive::CheckPages() {
    // The first read has played back a hot journal, so what is checked is
    // the file as SQLite will use it.
    int rc = RunCheck(db_, "PRAGMA quick_check");
    if (rc != SQLITE_OK)
        return rc;
    // A file cut short inside its last pages reads the missing bytes as
    // zeros; where they held index entries only, the quick check (which does
    // not compare indexes with their tables) passes. A file shorter than its
    // pages gets the full check.
    struct stat st;
    const std::int64_t pages = PragmaNumber(db_, "PRAGMA page_count");
    const std::int64_t pageSize = PragmaNumber(db_, "PRAGMA page_size");
    if (pages > 0 && pageSize > 0 && stat(path_.c_str(), &st) == 0 && st.st_size < pages * pageSize)
        rc = RunCheck(db_, "PRAGMA integrity_check");
    return rc;
}

void Hive::RemoveStaleSuperJournals() {
    // A multi-hive commit killed at the wrong moment leaves its super-journal
    // behind, and SQLite removes one only when it plays back a journal that
    // names it. While this connection holds the write lock no commit of
    // ours is under way, so a super-journal that no existing journal names
    // any more is no longer needed.
    const std::string folder = DirName(path_);
    const std::string prefix = path_.substr(path_.rfind('/') + 1) + "-mj";
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                found.push_back(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    if (found.empty())
        return;
    sqlite3_busy_timeout(db_, 0);
    const bool locked = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db_, lockWaitMs_);
    if (!locked)
        return;  // another program is writing: its commit may need them
    struct stat hive;
    const mode_t mode = stat(path_.c_str(), &hive) == 0 ? hive.st_mode & 0666 : fileMode_;
    bool removed = false;
    for (const std::string& superJournal : found) {
        std::vector<std::string> journals;
        if (!ReadSuperJournal(superJournal, &journals))
            continue;
        bool needed = false;
        for (const std::string& journal : journals)
            needed = needed || JournalNeeds(journal, superJournal);
        if (!needed) {
            removed = unlink(superJournal.c_str()) == 0 || removed;
            continue;
        }
        // Still needed by another hive's recovery: at least as private as the hive.
        const int fd = open(superJournal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
                fchmod(fd, mode);
            close(fd);
        }
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (removed) {
        const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
    }
}

void Hive::Report(const std::string& problem) {
    lastProblem_ = "the settings file " + path_ + " " + problem;
    if (!reported_.insert(problem).second)
        return;
    std::fprintf(stderr, "registry: %s\n", lastProblem_.c_str());
}

LONG Hive::RefuseWrite() {
    // A file this user may not even read is told as the open's failure,
    // not as a read-only file.
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0)
        Report("cannot be created: permission denied");
    else if (faccessat(AT_FDCWD, path_.c_str(), R_OK, AT_EACCESS) != 0)
        Report("cannot be opened: " + ErrnoText(errno));
    else
        Report("is read-only");
    return ERROR_ACCESS_DENIED;
}

std::string Hive::ErrnoText(int err) {
    // "permission denied", as it reads inside a sentence.
    std::string text = err != 0 ? std::strerror(err) : "unknown error";
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

int Hive::Count(const char* sql, int* count) {
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &probe, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = Step(probe);
    *count = rc == SQLITE_ROW ? sqlite3_column_int(probe, 0) : 0;
    sqlite3_finalize(probe);
    return rc;
}

int Hive::Setup(bool writable, bool* tables) {
    char* err = nullptr;
    // A rollback journal rather than WAL: readers without write access to the
    // folder (the machine hives) could not use the WAL's shared-memory file.
    // EXTRA syncs the folder after the journal's removal, which is the commit:
    // with FULL a power cut could bring the journal back and undo the write.
    int rc = sqlite3_exec(db_, "PRAGMA synchronous=EXTRA", nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        return rc;
    if (writable) {
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    rc = CheckPages();
    if (rc != SQLITE_OK)
        return rc;
    if (writable) {
        // Check first so that an opened hive costs no write lock.
        int have = 0;
        rc = Count(
            "SELECT count(*) FROM sqlite_master WHERE name IN "
            "('keys','vals','keys_order','vals_order')",
            &have);
        if (rc != SQLITE_ROW)
            return rc;
        if (have < 4) {
            auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs_);
            for (;;) {
                rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) {
                    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
                    if (rc == SQLITE_OK)
                        rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
                    if (rc != SQLITE_OK)
                        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                if (!IsBusy(rc) || std::chrono::steady_clock::now() > deadline)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (rc != SQLITE_OK)
                return rc;
        }
    } else {
        int have = 0;
        rc = Count("SELECT count(*) FROM sqlite_master WHERE name IN ('keys','vals')", &have);
        if (rc != SQLITE_ROW)
            return rc;
        if (have < 2)
            return SQLITE_OK;  // an empty file: reads as an empty hive
    }
    rc = PrepareStatements("main");
    if (rc != SQLITE_OK)
        return rc;
    *tables = true;
    return SQLITE_OK;
}

int Hive::PrepareStatements(const std::string& schema) {
    for (int i = 0; i < kStmtCount; ++i) {
        std::string sql = kSql[i];
        if (schema != "main") {
            // Only the tables are named by schema; everything else in the
            // statements (columns, the recursive view) stays as it is.
            for (const char* verb : {"FROM ", "INTO "}) {
                for (const char* table : {"keys", "vals"}) {
                    const std::string from = std::string(verb) + table;
                    const std::string to = std::string(verb) + schema + "." + table;
                    for (size_t at = sql.find(from); at != std::string::npos;
                         at = sql.find(from, at + to.size())) {
                        const size_t end = at + from.size();
                        if (end < sql.size() &&
                            (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
                            continue;
                        sql.replace(at, from.size(), to);
                    }
                }
            }
        }
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i],
                                    nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

void Hive::FinalizeStatements() {
    for (auto& st : stmts_) {
        if (st)
            sqlite3_finalize(st);
        st = nullptr;
    }
}

void Hive::MoveAside(const char* why) {
    Close();
    struct stat st;
    if (stat(path_.c_str(), &st) != 0)
        return;  // already gone
    if (inode_ != 0 && (st.st_ino != inode_ || st.st_dev != device_)) {
        return;  // another process has already put a fresh hive in its place
    }
    char stamp[32];
    std::time_t now = std::time(nullptr);
    struct tm tmNow;
    localtime_r(&now, &tmNow);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmNow);
    std::string target = path_ + ".corrupt-" + stamp;
    for (int n = 1; access(target.c_str(), F_OK) == 0 && n < 1000; ++n) {
        target = path_ + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    // A folder this user may not change is left as it is, even for root.
    errno = EACCES;
    if (!PathWritableByMe(DirName(path_)) || rename(path_.c_str(), target.c_str()) != 0) {
        const int err = errno;
        Report(std::string(why) + " and could not be moved aside (" + ErrnoText(err) +
               "); it reads as empty");
        Enter(State::Unusable);
        return;
    }
    // A journal left beside the damaged file belongs to it, never to the fresh hive.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::string side = path_ + suffix;
        if (access(side.c_str(), F_OK) == 0)
            rename(side.c_str(), (target + suffix).c_str());
    }
    Report(std::string(why) + "; moved it aside as " + target);
    inode_ = 0;
    // A fresh file that cannot be made now is made, or reported, by the next
    // open for writing.
    if (Writable())
        (void)CreateFile();
}

LONG Hive::ReadyRead() {
    if (txnDepth_ > 0)
        return ERROR_SUCCESS;
    return Open(false);
}

sqlite3_stmt* Hive::Get(Stmt s) {
    sqlite3_stmt* st = stmts_[s];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

int Hive::Step(sqlite3_stmt* st) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs_);
    for (;;) {
        int rc = sqlite3_step(st);
        if (!IsBusy(rc) || std::chrono::steady_clock::now() > deadline)
            return rc;
        sqlite3_reset(st);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LONG Hive::Fail(int rc, bool write) {
    int primary = rc & 0xFF;
    if (IsDamage(rc)) {
        if (txnDepth_ > 0) {
            damagePending_ = true;
            txnFailed_ = true;
            return ERROR_BADDB;
        }
        // Confirm before giving the file up: a damaged page must show in the check.
        bool damaged = true;
        sqlite3_stmt* check = nullptr;
        if (db_ &&
            sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK) {
            if (sqlite3_step(check) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(check, 0);
                damaged = !(text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0);
            }
            sqlite3_finalize(check);
        }
        if (damaged)
            MoveAside("is damaged");
        return ERROR_BADDB;
    }
    if (txnDepth_ > 0 && write)
        txnFailed_ = true;
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_TOOBIG:
            return ERROR_INVALID_PARAMETER;
        default:
            return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

LONG Hive::Exec(Stmt s) {
    int rc = Step(Get(s));
    sqlite3_reset(stmts_[s]);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, true);
}

template <class OnRow>
LONG Hive::StepRow(Stmt s, LONG whenDone, OnRow onRow) {
    int rc = Step(stmts_[s]);
    LONG result;
    if (rc == SQLITE_ROW) {
        onRow();
        result = ERROR_SUCCESS;
    } else if (rc == SQLITE_DONE) {
        result = whenDone;
    } else {
        result = Fail(rc, false);
    }
    // Fail may have closed the hive, statements and all.
    if (stmts_[s])
        sqlite3_reset(stmts_[s]);
    return result;
}

LONG Hive::KeyExists(std::int64_t id) {
    // The root row is made with the schema and never deleted.
    if (id == kRootKeyId)
        return ERROR_SUCCESS;
    if (!HasTables())
        return ERROR_KEY_DELETED;
    sqlite3_stmt* st = Get(kKeyExists);
    sqlite3_bind_int64(st, 1, id);
    int rc = Step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    if (rc == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    return Fail(rc, false);
}

LONG Hive::FindChild(std::int64_t parent, const std::string& name, std::int64_t* id) {
    if (!HasTables())
        return ERROR_FILE_NOT_FOUND;
    sqlite3_stmt* st = Get(kFindChild);
    sqlite3_bind_int64(st, 1, parent);
    BindText(st, 2, FoldName(name));
    return StepRow(kFindChild, ERROR_FILE_NOT_FOUND, [&] { *id = sqlite3_column_int64(st, 0); });
}

LONG Hive::GetValue(std::int64_t key, const std::string& name, DWORD* type,
                    std::vector<BYTE>* data) {
    if (!HasTables())
        return ERROR_FILE_NOT_FOUND;
    sqlite3_stmt* st = Get(kGetValue);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, FoldName(name));
    return StepRow(kGetValue, ERROR_FILE_NOT_FOUND, [&] {
        if (type)
            *type = static_cast<DWORD>(sqlite3_column_int64(st, 0));
        if (data) {
            const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(st, 1));
            int n = sqlite3_column_bytes(st, 1);
            if (p && n > 0) {
                data->assign(p, p + n);
            } else {
                data->clear();
            }
        }
    });
}

LONG Hive::EnumKey(std::int64_t key, DWORD index, std::string* name) {
    if (!HasTables())
        return ERROR_NO_MORE_ITEMS;
    sqlite3_stmt* st = Get(kEnumKey);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    return StepRow(kEnumKey, ERROR_NO_MORE_ITEMS, [&] { *name = ColumnBytes(st, 0); });
}

LONG Hive::EnumValue(std::int64_t key, DWORD index, std::string* name, DWORD* type,
                     std::vector<BYTE>* data) {
    if (!HasTables())
        return ERROR_NO_MORE_ITEMS;
    sqlite3_stmt* st = Get(kEnumValue);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    return StepRow(kEnumValue, ERROR_NO_MORE_ITEMS, [&] {
        if (name)
            *name = ColumnBytes(st, 0);
        if (type)
            *type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
        if (data) {
            std::string bytes = ColumnBytes(st, 2);
            data->assign(bytes.begin(), bytes.end());
        }
    });
}

LONG Hive::Counts(std::int64_t key, DWORD* subKeys, DWORD* values) {
    if (!HasTables()) {
        if (subKeys)
            *subKeys = 0;
        if (values)
            *values = 0;
        return ERROR_SUCCESS;
    }
    for (Stmt s : {kCountKeys, kCountValues}) {
        DWORD* out = s == kCountKeys ? subKeys : values;
        if (!out)
            continue;
        sqlite3_stmt* st = Get(s);
        sqlite3_bind_int64(st, 1, key);
        int rc = Step(st);
        if (rc != SQLITE_ROW) {
            LONG result = Fail(rc, false);
            if (stmts_[s])
                sqlite3_reset(stmts_[s]);
            return result;
        }
        *out = static_cast<DWORD>(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
    }
    return ERROR_SUCCESS;
}

LONG Hive::HasChildren(std::int64_t key, bool* has) {
    if (!HasTables()) {
        *has = false;
        return ERROR_SUCCESS;
    }
    sqlite3_bind_int64(Get(kHasChildren), 1, key);
    bool row = false;
    LONG result = StepRow(kHasChildren, ERROR_SUCCESS, [&] { row = true; });
    if (result == ERROR_SUCCESS)
        *has = row;
    return result;
}

LONG Hive::BeginWrite() {
    if (!Writable())
        return RefuseWrite();
    LONG rc = Open(true);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!HasTables())
        return ERROR_CANTWRITE;
    return Exec(kBegin);
}

LONG Hive::BeginOp() {
    EndRead();
    if (txnDepth_ > 0) {
        if (txnFailed_)
            return ERROR_CANTWRITE;
        LONG rc = Exec(kSavepoint);
        if (rc == ERROR_SUCCESS)
            ++opDepth_;
        return rc;
    }
    LONG rc = BeginWrite();
    if (rc == ERROR_SUCCESS)
        ++opDepth_;
    return rc;
}

LONG Hive::EndOp(LONG rc) {
    if (opDepth_ <= 0 || !db_)
        return rc != ERROR_SUCCESS ? rc : ERROR_CANTWRITE;
    --opDepth_;
    if (txnDepth_ > 0) {
        if (rc == ERROR_SUCCESS) {
            LONG end = Exec(kRelease);
            return end;
        }
        // The failure that brought us here is the one to report; the outer
        // transaction still decides what is kept.
        (void)Exec(kRollbackTo);
        (void)Exec(kRelease);
        return rc;
    }
    if (rc == ERROR_SUCCESS) {
        LONG end = Exec(kCommit);
        if (end == ERROR_SUCCESS)
            return ERROR_SUCCESS;
        // As below: the commit's failure is reported, and a rollback SQLite
        // cannot finish leaves its journal to the next open.
        if (db_ && !sqlite3_get_autocommit(db_))
            (void)Exec(kRollback);
        return end;
    }
    // The operation's failure is reported; a rollback SQLite cannot finish
    // leaves its journal to the next open, which rolls it back.
    if (db_ && !sqlite3_get_autocommit(db_))
        (void)Exec(kRollback);
    return rc;
}

LONG Hive::CreateChild(std::int64_t parent, const std::string& name, std::int64_t* id) {
    sqlite3_stmt* st = Get(kInsertKey);
    sqlite3_bind_int64(st, 1, parent);
    BindText(st, 2, name);
    BindText(st, 3, FoldName(name));
    int rc = Step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        return Fail(rc, true);
    *id = sqlite3_last_insert_rowid(db_);
    return ERROR_SUCCESS;
}

LONG Hive::SetValue(std::int64_t key, const std::string& name, DWORD type, const BYTE* data,
                    DWORD size) {
    sqlite3_stmt* st = Get(kSetValue);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, name);
    BindText(st, 3, FoldName(name));
    sqlite3_bind_int64(st, 4, type);
    // A zero-length blob must still be a blob, not NULL.
    static const BYTE kEmpty = 0;
    int brc = sqlite3_bind_blob64(st, 5, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
    if (brc != SQLITE_OK) {
        sqlite3_reset(st);
        return Fail(brc, true);
    }
    int rc = Step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc, true);
}

LONG Hive::DeleteValue(std::int64_t key, const std::string& name) {
    sqlite3_stmt* st = Get(kDeleteValue);
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, FoldName(name));
    int rc = Step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        return Fail(rc, true);
    return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG Hive::DeleteForKey(Stmt values, Stmt keys, std::int64_t key) {
    for (Stmt s : {values, keys}) {
        sqlite3_stmt* st = Get(s);
        sqlite3_bind_int64(st, 1, key);
        int rc = Step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return Fail(rc, true);
    }
    return ERROR_SUCCESS;
}

LONG Hive::DeleteKeyRow(std::int64_t key) {
    return DeleteForKey(kDeleteKeyValues, kDeleteKeyRow, key);
}

LONG Hive::DeleteBelow(std::int64_t key) {
    return DeleteForKey(kDeleteTreeValues, kDeleteTreeKeys, key);
}

LONG Hive::BeginTransaction() {
    EndRead();
    if (txnDepth_ > 0) {
        ++txnDepth_;
        return ERROR_SUCCESS;
    }
    LONG rc = BeginWrite();
    if (rc != ERROR_SUCCESS)
        return rc;
    txnDepth_ = 1;
    txnFailed_ = false;
    return ERROR_SUCCESS;
}

LONG Hive::EndTransaction(bool commit) {
    if (txnDepth_ <= 0)
        return ERROR_INVALID_PARAMETER;
    if (!commit)
        txnFailed_ = true;
    if (--txnDepth_ > 0)
        return ERROR_SUCCESS;
    bool failed = txnFailed_;
    txnFailed_ = false;
    LONG rc = ERROR_SUCCESS;
    if (!failed) {
        rc = Exec(kCommit);
        if (rc == ERROR_SUCCESS)
            return ERROR_SUCCESS;
    }
    // The commit's (or the transaction's) failure is reported; a rollback
    // SQLite cannot finish leaves its journal to the next open.
    if (db_ && !sqlite3_get_autocommit(db_))
        (void)Exec(kRollback);
    // Called for its effect, moving the damaged file aside; the result below
    // already says that the transaction failed.
    if (damagePending_) {
        damagePending_ = false;
        (void)Fail(SQLITE_CORRUPT, false);
    }
    return failed ? (commit ? ERROR_CANTWRITE : ERROR_SUCCESS) : rc;
}

LONG Hive::BeginGroupTransaction(const std::vector<Hive*>& hives, size_t* failedAt) {
    size_t scratch = 0;
    if (!failedAt)
        failedAt = &scratch;
    *failedAt = 0;
    if (hives.empty())
        return ERROR_INVALID_PARAMETER;
    if (hives.size() == 1)
        return hives[0]->BeginTransaction();
    for (size_t i = 0; i < hives.size(); ++i) {
        Hive* hive = hives[i];
        *failedAt = i;
        if (hive->txnDepth_ > 0 || hive->opDepth_ > 0 || hive->state_ == State::Member)
            return ERROR_INVALID_PARAMETER;
        hive->EndRead();
        // Each file exists with its tables before it is attached.
        if (!hive->Writable())
            return hive->RefuseWrite();
        LONG rc = hive->Open(true);
        if (rc == ERROR_SUCCESS && !hive->HasTables())
            rc = ERROR_CANTWRITE;
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    *failedAt = 0;
    Hive* leader = hives[0];
    LONG rc = ERROR_SUCCESS;
    size_t attached = 0;
    for (size_t i = 1; i < hives.size() && rc == ERROR_SUCCESS; ++i) {
        Hive* member = hives[i];
        member->Close();
        const std::string schema = "hive" + std::to_string(i);
        sqlite3_stmt* attach = nullptr;
        int src = sqlite3_prepare_v2(leader->db_, "ATTACH DATABASE ?1 AS ?2", -1, &attach, nullptr);
        if (src == SQLITE_OK) {
            sqlite3_bind_text(attach, 1, member->path_.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(attach, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
            src = leader->Step(attach);
            src = src == SQLITE_DONE ? SQLITE_OK : src;
        }
        sqlite3_finalize(attach);
        if (src == SQLITE_OK) {
            ++attached;
            // The same durability as a hive's own connection: the folder is
            // synced after the journal's removal.
            const std::string pragmas = "PRAGMA " + schema + ".synchronous=EXTRA; PRAGMA " +
                                        schema + ".journal_mode=DELETE";
            src = sqlite3_exec(leader->db_, pragmas.c_str(), nullptr, nullptr, nullptr);
        }
        if (src == SQLITE_OK) {
            member->db_ = leader->db_;
            member->Enter(State::Member);
            src = member->PrepareStatements(schema);
        }
        if (src != SQLITE_OK)
            rc = IsBusy(src) ? ERROR_BUSY : ERROR_CANTWRITE;
    }
    if (rc == ERROR_SUCCESS) {
        // BEGIN IMMEDIATE takes the write lock of every attached file, so a
        // file another program holds refuses the group here, before anything
        // is written. It is prepared afresh: the leader's cached one was
        // compiled before the attachments and locks only the leader's file.
        // It runs on the connection the members were attached to (an Open
        // now could drop that connection for a replaced file).
        sqlite3_stmt* begin = nullptr;
        int src = sqlite3_prepare_v2(leader->db_, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        if (src == SQLITE_OK)
            src = leader->Step(begin);
        sqlite3_finalize(begin);
        if (src == SQLITE_DONE) {
            leader->txnDepth_ = 1;
            leader->txnFailed_ = false;
        } else {
            rc = IsBusy(src) ? ERROR_BUSY : ERROR_CANTWRITE;
        }
    }
    if (rc != ERROR_SUCCESS) {
        for (size_t i = 1; i < hives.size(); ++i)
            hives[i]->Close();
        for (size_t i = 1; i <= attached; ++i) {
            const std::string detach = "DETACH DATABASE hive" + std::to_string(i);
            sqlite3_exec(leader->db_, detach.c_str(), nullptr, nullptr, nullptr);
        }
        return rc;
    }
    for (size_t i = 1; i < hives.size(); ++i) {
        hives[i]->txnDepth_ = 1;
        hives[i]->txnFailed_ = false;
    }
    return ERROR_SUCCESS;
}

LONG Hive::EndGroupTransaction(const std::vector<Hive*>& hives, bool commit) {
    if (hives.empty())
        return ERROR_INVALID_PARAMETER;
    if (hives.size() == 1)
        return hives[0]->EndTransaction(commit);
    Hive* leader = hives[0];
    bool failed = !commit;
    bool damaged = false;
    for (size_t i = 1; i < hives.size(); ++i) {
        Hive* member = hives[i];
        failed = failed || member->txnFailed_;
        damaged = damaged || member->damagePending_;
        member->damagePending_ = false;
    }
    // Every hive's statements are done before the one commit.
    for (size_t i = 1; i < hives.size(); ++i) {
        for (auto& st : hives[i]->stmts_) {
            if (st)
                sqlite3_reset(st);
        }
    }
    LONG rc = leader->EndTransaction(!failed);
    for (size_t i = 1; i < hives.size(); ++i) {
        Hive* member = hives[i];
        member->txnDepth_ = 0;
        member->opDepth_ = 0;
        member->txnFailed_ = false;
        member->Close();
        const std::string detach = "DETACH DATABASE hive" + std::to_string(i);
        if (leader->db_)
            sqlite3_exec(leader->db_, detach.c_str(), nullptr, nullptr, nullptr);
    }
    if (damaged) {
        for (size_t i = 1; i < hives.size(); ++i)
            (void)hives[i]->Fail(SQLITE_CORRUPT, false);  // for the move aside, as above
    }
    if (failed && commit && rc == ERROR_SUCCESS)
        return ERROR_CANTWRITE;
    return rc;
}

// ---- where the hives live ----

namespace {

std::mutex gLocMutex;
std::map<std::string, std::unique_ptr<Hive>>* gHives = nullptr;  // never freed: handles point in
Hive* gCurrent[3] = {};
// The VELMO_REGISTRY_DIR each current hive was found under: a changed one
// moves every copy of this layer in the process (a shared library carries
// its own) to the new folder, not only the copy that was reset.
std::string gResolvedEnv[3];

std::string ExeFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return DirName(std::string(buf, static_cast<size_t>(n)));
}

std::string EnvDir() {
    const char* dir = std::getenv("VELMO_REGISTRY_DIR");
    return dir && *dir ? std::string(dir) : std::string();
}

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        struct passwd* pw = getpwuid(getuid());
        if (pw && pw->pw_dir)
            homeDir = pw->pw_dir;
    }
    if (homeDir.empty())
        homeDir = "/tmp";
    return homeDir + "/.config";
}

}  // namespace

std::string MachineFolder() {
    std::string env = EnvDir();
    return env.empty() ? ExeFolder() + "/registry" : env;
}

Hive* HiveFor(HiveKind kind) {
    std::lock_guard<std::mutex> lock(gLocMutex);
    int k = static_cast<int>(kind);
    std::string env = EnvDir();
    if (gCurrent[k] && gResolvedEnv[k] == env)
        return gCurrent[k];
    std::string path;
    mode_t fileMode = 0644;
    mode_t dirMode = 0755;
    switch (kind) {
        case HiveKind::CurrentUser:
            fileMode = 0600;
            if (env.empty()) {
                path = UserConfigFolder() + "/velmo-webcam/HKCU.db";
                dirMode = 0700;
            } else {
                path = env + "/HKCU.db";
            }
            break;
        case HiveKind::DefaultUser:
            path = MachineFolder() + "/HKU_DEFAULT.db";
            break;
        case HiveKind::LocalMachine:
            path = MachineFolder() + "/HKLM.db";
            break;
    }
    if (!gHives)
        gHives = new std::map<std::string, std::unique_ptr<Hive>>();
    auto& slot = (*gHives)[path];
    if (!slot)
        slot = std::make_unique<Hive>(path, fileMode, dirMode);
    gCurrent[k] = slot.get();
    gResolvedEnv[k] = env;
    return slot.get();
}

void ResetLocations() {
    std::vector<Hive*> all;
    {
        std::lock_guard<std::mutex> lock(gLocMutex);
        for (auto& c : gCurrent)
            c = nullptr;
        if (gHives) {
            for (auto& [path, hive] : *gHives)
                all.push_back(hive.get());
        }
    }
    for (Hive* hive : all) {
        std::lock_guard<std::recursive_mutex> lock(hive->Mutex());
        hive->Close();
    }
}

}  // namespace velmo::reg::internal
