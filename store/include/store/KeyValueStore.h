// The thin key-value layer every part of the suite reaches its settings through:
// open a key below the current user's root, read a value into a caller-sized
// buffer, write a value of a type, close. Keeping it behind one interface lets
// the settings logic run on the registry (RegistryStore) or on a substitute
// (MemoryStore) in tests.
#pragma once

#include <registry/Registry.h>

#include <string>

namespace velmo::store {

using reg::REGSAM;
using velmo::BYTE;
using velmo::DWORD;
using velmo::LONG;

using velmo::ERROR_FILE_NOT_FOUND;
using velmo::ERROR_INVALID_HANDLE;
using velmo::ERROR_INVALID_PARAMETER;
using velmo::ERROR_MORE_DATA;
using velmo::ERROR_NO_MORE_ITEMS;
using velmo::ERROR_SUCCESS;

using reg::REG_BINARY;
using reg::REG_DWORD;
using reg::REG_NONE;
using reg::REG_SZ;

// Every key of the settings tree is opened with full access.
constexpr REGSAM kFullAccess = 0xF003F;

struct StoreKeyObject;
// An open key of a store; null is no key.
using StoreKey = StoreKeyObject*;

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;

    // Opens an existing key below HKEY_CURRENT_USER. Returns ERROR_SUCCESS, or a
    // Win32 code (ERROR_FILE_NOT_FOUND for a missing key) with *key null.
    [[nodiscard]] virtual LONG Open(const std::string& path, REGSAM sam, StoreKey* key) = 0;

    // Opens a key below HKEY_CURRENT_USER, creating it and missing parents.
    // Returns ERROR_SUCCESS, or a Win32 code with *key null.
    [[nodiscard]] virtual LONG Create(const std::string& path, REGSAM sam, StoreKey* key) = 0;

    // Reads a value. type and data may be null; with data null, *size receives
    // the value's length. With data given, *size is the buffer's length on
    // entry: when the value does not fit, ERROR_MORE_DATA is returned, *size
    // is the needed length and the buffer is untouched; otherwise the bytes are
    // copied and *size is their count. ERROR_FILE_NOT_FOUND for a missing value.
    [[nodiscard]] virtual LONG Read(StoreKey key, const std::string& name, DWORD* type, BYTE* data,
                                    DWORD* size) = 0;

    // Stores exactly size bytes under name with the given type. Returns
    // ERROR_SUCCESS or the Win32 code of the failed write.
    [[nodiscard]] virtual LONG Write(StoreKey key, const std::string& name, DWORD type,
                                     const BYTE* data, DWORD size) = 0;

    // Closes a key. ERROR_INVALID_HANDLE for a key this store did not open.
    virtual LONG Close(StoreKey key) = 0;

    // Number of values of a key (for the compressor list). Win32 code on failure.
    [[nodiscard]] virtual LONG CountValues(StoreKey key, DWORD* count) = 0;

    // Name of the value at index, in the order the values were created.
    // ERROR_NO_MORE_ITEMS past the last one.
    [[nodiscard]] virtual LONG EnumValueName(StoreKey key, DWORD index, std::string* name) = 0;

    // One write transaction: the writes between Begin and End(true) land
    // together or, after End(false) or a failed commit, not at all.
    // Transactions nest; only the outermost commits, and an inner
    // End(false) makes it roll back. End returns the commit's code
    // (ERROR_INVALID_PARAMETER without a Begin).
    [[nodiscard]] virtual LONG BeginTransaction() = 0;
    [[nodiscard]] virtual LONG EndTransaction(bool commit) = 0;
};

// Runs fn (returning a Win32 code) inside one transaction of store: anything
// but ERROR_SUCCESS rolls back and is returned, else the commit's code.
template <typename Fn>
[[nodiscard]] LONG InTransaction(KeyValueStore& store, Fn&& fn) {
    LONG rc = store.BeginTransaction();
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = fn();
    const LONG end = store.EndTransaction(rc == ERROR_SUCCESS);
    return rc != ERROR_SUCCESS ? rc : end;
}

// A key that closes itself. Operations on a ScopedKey that is not open fail
// with ERROR_INVALID_HANDLE.
class ScopedKey {
  public:
    explicit ScopedKey(KeyValueStore& store) : store_(&store) {}
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey() { Close(); }

    // Opens an existing key (closing the one held). Returns the store's code.
    [[nodiscard]] LONG Open(const std::string& path, REGSAM sam = kFullAccess);
    // Opens or creates a key (closing the one held). Returns the store's code.
    [[nodiscard]] LONG Create(const std::string& path, REGSAM sam = kFullAccess);
    void Close();

    [[nodiscard]] bool IsOpen() const { return key_ != nullptr; }
    StoreKey Get() const { return key_; }
    KeyValueStore& Store() const { return *store_; }

  private:
    KeyValueStore* store_;
    StoreKey key_ = nullptr;
};

}  // namespace velmo::store
