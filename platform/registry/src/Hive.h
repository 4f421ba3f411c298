// One hive: a SQLite database file holding a tree of keys and their typed
// values, reached through one connection per process. Everything here is
// internal to the registry library; callers hold Mutex() around every call.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "registry/Registry.h"

namespace velmo::reg::internal {

constexpr std::int64_t kRootKeyId = 1;

// Whether this process may write the file or folder at path. Root passes
// access(2) for nearly everything, so the mode bits are checked against the
// effective uid and gids as well: a 0444 file reads as read-only even for root.
bool PathWritableByMe(const std::string& path);

class Hive {
  public:
    Hive(std::string path, mode_t fileMode, mode_t dirMode);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& Path() const { return path_; }
    std::recursive_mutex& Mutex() { return mutex_; }

    // Whether a write would be allowed now (the file, or the folder it would be
    // created in, is writable for this user).
    bool Writable() const;

    // Writable(), answered from the last full check while neither the file nor
    // its folder changed owner, mode or identity: for the access check of an
    // open, which runs hundreds of times at start-up.
    bool WritableCached();

    // Prepares for reading. ERROR_SUCCESS also when the file does not exist:
    // the hive then reads as empty and nothing is created.
    LONG ReadyRead();

    // Closes the connection; the next call opens it again.
    void Close();

    // Read operations (ReadyRead first). Key ids come from FindChild.
    LONG KeyExists(std::int64_t id);  // ERROR_SUCCESS or ERROR_KEY_DELETED
    LONG FindChild(std::int64_t parent, const std::string& name, std::int64_t* id);
    LONG GetValue(std::int64_t key, const std::string& name, DWORD* type, std::vector<BYTE>* data);
    LONG EnumKey(std::int64_t key, DWORD index, std::string* name);
    LONG EnumValue(std::int64_t key, DWORD index, std::string* name, DWORD* type,
                   std::vector<BYTE>* data);
    LONG Counts(std::int64_t key, DWORD* subKeys, DWORD* values);
    LONG HasChildren(std::int64_t key, bool* has);

    // Groups the reads of one call into one read transaction, so that the
    // file lock is taken once per call rather than once per statement.
    void BeginRead();
    void EndRead();

    // Write operations, each inside BeginOp/EndOp (or an outer transaction).
    LONG BeginOp();
    LONG EndOp(LONG rc);  // commits when rc is ERROR_SUCCESS; returns the final code
    LONG CreateChild(std::int64_t parent, const std::string& name, std::int64_t* id);
    LONG SetValue(std::int64_t key, const std::string& name, DWORD type, const BYTE* data,
                  DWORD size);
    LONG DeleteValue(std::int64_t key, const std::string& name);
    LONG DeleteKeyRow(std::int64_t key);  // the key and its values
    LONG DeleteBelow(std::int64_t key);   // every key below, with values

    // Explicit transactions (RegTransaction); they nest.
    LONG BeginTransaction();
    LONG EndTransaction(bool commit);

    // One transaction over several hives, committed once: the first hive's
    // connection attaches the others' files, and SQLite's multi-file commit
    // makes the change land in every hive or in none, also when the process
    // is killed at any point. While it runs, the other hives work through
    // the first one's connection. The caller holds every hive's Mutex();
    // each hive is given once. Ends with EndGroupTransaction on the same
    // list. *failedAt (optional) is the index of the hive that refused.
    static LONG BeginGroupTransaction(const std::vector<Hive*>& hives, size_t* failedAt = nullptr);
    static LONG EndGroupTransaction(const std::vector<Hive*>& hives, bool commit);

  private:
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

    LONG Open(bool forWrite);
    LONG Setup(bool writable);
    // Prepares the cached statements on db_ for the tables of `schema`.
    int PrepareStatements(const std::string& schema);
    void FinalizeStatements();
    // Runs a one-off count query: SQLITE_ROW with *count, or the failure.
    int Count(const char* sql, int* count);
    sqlite3_stmt* Get(Stmt s);
    int Step(sqlite3_stmt* st);
    LONG Exec(Stmt s);
    // Steps s (bound already) for one row: onRow() on a row, whenDone on
    // none, the failure's code otherwise.
    template <class OnRow>
    LONG StepRow(Stmt s, LONG whenDone, OnRow onRow);
    // Opens for writing and begins the outermost write transaction.
    LONG BeginWrite();
    // Runs the values statement, then the keys statement, on key.
    LONG DeleteForKey(Stmt values, Stmt keys, std::int64_t key);
    LONG Fail(int rc, bool write);
    void MoveAside(const char* why);
    bool CreateFile();

    std::string path_;
    mode_t fileMode_;
    mode_t dirMode_;
    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool hasSchema_ = false;
    bool unusable_ = false;  // damaged and could not be moved aside
    ino_t inode_ = 0;
    dev_t device_ = 0;
    sqlite3_stmt* stmts_[kStmtCount] = {};
    int txnDepth_ = 0;  // explicit transactions
    int opDepth_ = 0;   // single operations inside one
    bool txnFailed_ = false;
    bool readTxn_ = false;
    bool movedAsideInOpen_ = false;
    std::string writableSignature_;
    bool writableCached_ = false;
    bool damagePending_ = false;
    bool borrowed_ = false;  // db_ is another hive's connection (a group transaction)
    int lockWaitMs_ = 5000;  // how long a call waits for another program's lock
};

// The hive of a predefined root, resolved from the environment on first use.
enum class HiveKind { CurrentUser = 0, DefaultUser = 1, LocalMachine = 2 };
Hive* HiveFor(HiveKind kind);
std::string MachineFolder();
void ResetLocations();

// Folds ASCII letters for the case-insensitive comparison of names.
std::string FoldName(const std::string& name);

}  // namespace velmo::reg::internal
