// One hive: a SQLite database file holding a tree of keys and their typed
// values, reached through one connection per process. Everything here is
// internal to the registry library; callers hold Mutex() around every call.
//
// Connection states (state_), each changed only by Enter():
//   Closed    no connection. Reads answer as an empty hive (a missing file is
//             not created by a read).
//             -> Empty/ReadOnly/Writable by Open: the file is made when a
//                write needs it; read-write when this user may write the
//                file and its folder, else read-only.
//             -> Closed again when the file is busy or cannot be opened.
//             -> (recovery) a file that is no database of ours or is damaged
//                (the quick check of every new connection, and the full
//                check of a file shorter than its pages) is moved aside by
//                MoveAside and Open tries once more on a fresh file; a
//                second failure is ERROR_BADDB.
//             A file that cannot be used (not a regular file, read-only for
//             a write, not openable) is told on stderr once per cause.
//             A writable connection removes the super-journals that killed
//             multi-hive commits named after this hive left behind and that
//             no hot journal needs any more.
//             -> Unusable when MoveAside cannot move it.
//   Empty     read-only connection to a file without our tables: reads answer
//             as empty. -> Closed at the next Open (a writer may have made
//             the tables meanwhile), then opened again.
//   ReadOnly  read-only connection with the tables. -> Closed by an Open for
//             writing once this user may write, then Writable; while the
//             file stays read-only that Open is ERROR_ACCESS_DENIED.
//   Writable  read-write connection with the tables.
//             -> Member by BeginGroupTransaction (not as its first hive).
//   Member    in a group transaction led by another hive: this file is
//             attached to the leader's connection under "hiveN", and this
//             hive's statements run there. -> Closed by EndGroupTransaction,
//             or by a BeginGroupTransaction that failed after attaching.
//   Unusable  damaged and could not be moved aside (a folder this user may
//             not change): reads answer as empty, writes are ERROR_BADDB,
//             the file is left as it is. Final for the life of the process.
// From every state with a connection:
//   -> Closed by Close (and ResetLocations); by Open while idle when the file
//      at the path is no longer the one opened (removed, replaced, moved
//      aside by another process), so that writes follow the path; by Fail
//      when damage outside a transaction is confirmed by a quick check
//      (MoveAside), or Unusable when the file cannot be moved.
//
// Activity on a connection (at most one of the three at a time):
//   idle      nothing open. Only now may the connection be dropped for a
//             replaced file.
//   reading   readTxn_: BeginRead groups one call's reads in one read
//             transaction; EndRead, and every write's start, ends it.
//   writing   opDepth_ > 0 or txnDepth_ > 0. BeginOp alone begins an
//             immediate transaction that EndOp commits (or rolls back);
//             BeginTransaction begins an outer one (nested calls count in
//             txnDepth_) inside which each operation is a savepoint. A failed
//             write, or an inner EndTransaction(false), marks txnFailed_: the
//             outermost EndTransaction then rolls back. Damage met inside a
//             transaction marks damagePending_ instead of moving the file
//             away under the open transaction; it is handled after the
//             rollback.
//
// Group transaction (BeginGroupTransaction/EndGroupTransaction), several
// hives committed once: every hive is opened for writing while idle (each
// file exists with its tables before it is attached); each one after the
// first is closed, attached to the first (the leader) with the leader's
// durability pragmas, and enters Member with its statements prepared on its
// schema; then the leader's BEGIN IMMEDIATE takes the write lock of every
// file. A failure at any step closes the members, detaches what was
// attached and leaves the leader Writable and idle, with nothing written.
// The end resets every member's statements, commits or rolls back once on
// the leader (SQLite's multi-file commit lands the change in every file or
// in none), closes and detaches every member, and then handles damage a
// member met.
//
// Invariants:
//   - db_ is set exactly in Empty, ReadOnly, Writable and Member (outside
//     Open, which connects before it knows the state to enter).
//   - The statements are prepared exactly in ReadOnly, Writable and Member.
//   - A Member's db_ is the leader's: a member never closes it, and it is
//     writing (txnDepth_ == 1) from its begin to its end.
//   - readTxn_ implies txnDepth_ == 0 and opDepth_ == 0.
//   - Unusable has no connection and is never left.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "registry/Registry.h"

namespace velmo::reg::internal {

constexpr std::int64_t kRootKeyId = 1;

// Whether this process may write the file or folder at path. Root passes
// access(2) for nearly everything, so the mode bits are checked against the
// effective uid and gids as well: a 0444 file reads as read-only even for root.
[[nodiscard]] bool PathWritableByMe(const std::string& path);

class Hive {
  public:
    Hive(std::string path, mode_t fileMode, mode_t dirMode);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& Path() const { return path_; }
    // The last problem told about the file ("" for none), without the path.
    const std::string& LastProblem() const { return lastProblem_; }
    std::recursive_mutex& Mutex() { return mutex_; }

    // Whether a write would be allowed now (the file, or the folder it would be
    // created in, is writable for this user).
    [[nodiscard]] bool Writable() const;

    // Writable(), answered from the last full check while neither the file nor
    // its folder changed owner, mode or identity: for the access check of an
    // open, which runs hundreds of times at start-up.
    [[nodiscard]] bool WritableCached();

    // Prepares for reading. ERROR_SUCCESS also when the file does not exist:
    // the hive then reads as empty and nothing is created.
    [[nodiscard]] LONG ReadyRead();

    // Closes the connection; the next call opens it again.
    void Close();

    // Read operations (ReadyRead first). Key ids come from FindChild.
    [[nodiscard]] LONG KeyExists(std::int64_t id);  // ERROR_SUCCESS or ERROR_KEY_DELETED
    [[nodiscard]] LONG FindChild(std::int64_t parent, const std::string& name, std::int64_t* id);
    [[nodiscard]] LONG GetValue(std::int64_t key, const std::string& name, DWORD* type,
                                std::vector<BYTE>* data);
    [[nodiscard]] LONG EnumKey(std::int64_t key, DWORD index, std::string* name);
    [[nodiscard]] LONG EnumValue(std::int64_t key, DWORD index, std::string* name, DWORD* type,
                                 std::vector<BYTE>* data);
    [[nodiscard]] LONG Counts(std::int64_t key, DWORD* subKeys, DWORD* values);
    [[nodiscard]] LONG HasChildren(std::int64_t key, bool* has);

    // Groups the reads of one call into one read transaction, so that the
    // file lock is taken once per call rather than once per statement.
    void BeginRead();
    void EndRead();

    // Write operations, each inside BeginOp/EndOp (or an outer transaction).
    [[nodiscard]] LONG BeginOp();
    [[nodiscard]] LONG EndOp(LONG rc);  // commits when rc is ERROR_SUCCESS; returns the final code
    [[nodiscard]] LONG CreateChild(std::int64_t parent, const std::string& name, std::int64_t* id);
    [[nodiscard]] LONG SetValue(std::int64_t key, const std::string& name, DWORD type,
                                const BYTE* data, DWORD size);
    [[nodiscard]] LONG DeleteValue(std::int64_t key, const std::string& name);
    [[nodiscard]] LONG DeleteKeyRow(std::int64_t key);  // the key and its values
    [[nodiscard]] LONG DeleteBelow(std::int64_t key);   // every key below, with values

    // Explicit transactions (RegTransaction); they nest.
    [[nodiscard]] LONG BeginTransaction();
    [[nodiscard]] LONG EndTransaction(bool commit);

    // One transaction over several hives, committed once: the first hive's
    // connection attaches the others' files, and SQLite's multi-file commit
    // makes the change land in every hive or in none, also when the process
    // is killed at any point. While it runs, the other hives work through
    // the first one's connection. The caller holds every hive's Mutex();
    // each hive is given once. Ends with EndGroupTransaction on the same
    // list. *failedAt (optional) is the index of the hive that refused.
    [[nodiscard]] static LONG BeginGroupTransaction(const std::vector<Hive*>& hives,
                                                    size_t* failedAt = nullptr);
    [[nodiscard]] static LONG EndGroupTransaction(const std::vector<Hive*>& hives, bool commit);

  private:
    enum class State { Closed, Empty, ReadOnly, Writable, Member, Unusable };

    enum Stmt {
        kFindChild,
        kInsertKey,
        kKeyExists,
        kGetValue,
        kSetValue,
        kDeleteValue,
        kEnumKey,
        kEnumValue,
        kCountKeys,
        kCountValues,
        kHasChildren,
        kDeleteKeyValues,
        kDeleteKeyRow,
        kDeleteTreeValues,
        kDeleteTreeKeys,
        kBegin,
        kBeginRead,
        kCommit,
        kRollback,
        kSavepoint,
        kRelease,
        kRollbackTo,
        kStmtCount
    };

    // The one place state_ changes.
    void Enter(State next);
    // Whether reads and writes have tables to work on.
    [[nodiscard]] bool HasTables() const {
        return state_ == State::ReadOnly || state_ == State::Writable || state_ == State::Member;
    }
    [[nodiscard]] bool Idle() const { return txnDepth_ == 0 && opDepth_ == 0 && !readTxn_; }
    [[nodiscard]] LONG Open(bool forWrite);
    // Connects to the existing file at path_ and sets it up; enters the open
    // state on success. Returns the SQLite code.
    int Connect(bool writable, const struct stat& st);
    // Sets up a fresh connection: SQLITE_OK with *tables telling whether
    // the file holds the tables (a writable one always does), or the failure.
    int Setup(bool writable, bool* tables);
    // Prepares the cached statements on db_ for the tables of `schema`.
    int PrepareStatements(const std::string& schema);
    void FinalizeStatements();
    // Runs a one-off count query: SQLITE_ROW with *count, or the failure.
    int Count(const char* sql, int* count);
    sqlite3_stmt* Get(Stmt s);
    int Step(sqlite3_stmt* st);
    [[nodiscard]] LONG Exec(Stmt s);
    // Steps s (bound already) for one row: onRow() on a row, whenDone on
    // none, the failure's code otherwise.
    template <class OnRow>
    [[nodiscard]] LONG StepRow(Stmt s, LONG whenDone, OnRow onRow);
    // Opens for writing and begins the outermost write transaction.
    [[nodiscard]] LONG BeginWrite();
    // Runs the values statement, then the keys statement, on key.
    [[nodiscard]] LONG DeleteForKey(Stmt values, Stmt keys, std::int64_t key);
    [[nodiscard]] LONG Fail(int rc, bool write);
    // Checks the opened file's pages: SQLITE_OK, SQLITE_CORRUPT or the failure.
    int CheckPages();
    // Removes the super-journals of killed multi-hive commits that no
    // journal needs any more.
    void RemoveStaleSuperJournals();
    // Tells a problem with the file on stderr, once per problem.
    void Report(const std::string& problem);
    // A write refused because the file or its folder is read-only for us.
    [[nodiscard]] LONG RefuseWrite();
    static std::string ErrnoText(int err);
    void MoveAside(const char* why);
    [[nodiscard]] bool CreateFile();

    std::string path_;
    mode_t fileMode_;
    mode_t dirMode_;
    std::recursive_mutex mutex_;
    State state_ = State::Closed;
    sqlite3* db_ = nullptr;
    ino_t inode_ = 0;
    dev_t device_ = 0;
    sqlite3_stmt* stmts_[kStmtCount] = {};
    int txnDepth_ = 0;  // explicit transactions
    int opDepth_ = 0;   // single operations inside one
    bool txnFailed_ = false;
    bool readTxn_ = false;
    std::string writableSignature_;
    bool writableCached_ = false;
    bool damagePending_ = false;
    int lockWaitMs_ = 5000;  // how long a call waits for another program's lock
    int openErrno_ = 0;      // why the last connection could not be opened
    std::set<std::string> reported_;
    std::string lastProblem_;
};

// The hive of a predefined root, resolved from the environment on first use.
enum class HiveKind { CurrentUser = 0, DefaultUser = 1, LocalMachine = 2 };
Hive* HiveFor(HiveKind kind);
std::string MachineFolder();
void ResetLocations();

// Folds ASCII letters for the case-insensitive comparison of names.
std::string FoldName(const std::string& name);

}  // namespace velmo::reg::internal
