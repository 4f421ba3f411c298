// An in-memory KeyValueStore with the registry's rules (case-insensitive names,
// values kept in creation order, exact-size reads), for tests of everything
// that sits on the settings store. Faults can be switched on per key or value
// to exercise the silent-failure paths.
#pragma once

#include "store/KeyValueStore.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmo::store {

class MemoryStore : public KeyValueStore {
  public:
    struct Value {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    [[nodiscard]] LONG Open(const std::string& path, REGSAM sam, StoreKey* key) override;
    [[nodiscard]] LONG Create(const std::string& path, REGSAM sam, StoreKey* key) override;
    [[nodiscard]] LONG Read(StoreKey key, const std::string& name, DWORD* type, BYTE* data,
                            DWORD* size) override;
    [[nodiscard]] LONG Write(StoreKey key, const std::string& name, DWORD type, const BYTE* data,
                             DWORD size) override;
    LONG Close(StoreKey key) override;
    [[nodiscard]] LONG CountValues(StoreKey key, DWORD* count) override;
    [[nodiscard]] LONG EnumValueName(StoreKey key, DWORD index, std::string* name) override;
    // Nesting transactions over a copy of the tree: a roll-back puts the
    // copy back. Keys opened meanwhile stay open and see the restored tree.
    [[nodiscard]] LONG BeginTransaction() override;
    [[nodiscard]] LONG EndTransaction(bool commit) override;

    // Direct access for test set-up and checks, without opening keys. Paths
    // and names are case-insensitive. SetValue creates the key and its parents.
    void SetValue(const std::string& path, const std::string& name, DWORD type,
                  const std::vector<BYTE>& data);
    void SetDword(const std::string& path, const std::string& name, DWORD value);
    // Stores text plus its terminating zero as REG_SZ.
    void SetString(const std::string& path, const std::string& name, const std::string& text);
    void CreateKey(const std::string& path);
    [[nodiscard]] bool HasKey(const std::string& path) const;
    // Null when the key or value is missing.
    const Value* GetValue(const std::string& path, const std::string& name) const;
    void DeleteValue(const std::string& path, const std::string& name);

    // Fault injection: opens of this key fail with code; writes of this value
    // (in any key) fail with ERROR_CANTWRITE.
    void FailOpen(const std::string& path, LONG code) { failOpen_[Fold(path)] = code; }
    void FailWrite(const std::string& name) { failWrite_.insert(Fold(name)); }

    // Number of keys still open (to catch leaks in the layers above).
    std::size_t OpenKeyCount() const { return handles_.size(); }
    // Number of writes that reached the store.
    std::size_t WriteCount() const { return writeCount_; }
    // Number of commits: each outermost transaction that committed, and each
    // write made outside a transaction (which commits on its own, as the
    // registry's do).
    std::size_t CommitCount() const { return commitCount_; }
    // Fault injection: the next outermost commit fails with code and rolls
    // back, as a hive that cannot write its file does.
    void FailNextCommit(LONG code) { failCommit_ = code; }

  private:
    struct Key {
        std::vector<std::pair<std::string, Value>> values;  // creation order
    };

    static std::string Fold(const std::string& text);
    static std::string Normalise(const std::string& path);
    Key* Find(StoreKey key);
    Key& Ensure(const std::string& path);
    StoreKey NewHandle(const std::string& folded);

    std::map<std::string, Key> keys_;  // folded path -> key
    std::map<std::uintptr_t, std::string> handles_;
    std::map<std::string, LONG> failOpen_;
    std::set<std::string> failWrite_;
    std::uintptr_t nextHandle_ = 1;
    std::size_t writeCount_ = 0;
    std::size_t commitCount_ = 0;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
    std::map<std::string, Key> transactionStart_;
    LONG failCommit_ = ERROR_SUCCESS;
};

}  // namespace velmo::store
