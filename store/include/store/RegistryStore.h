// The KeyValueStore on the real registry: every path is below
// HKEY_CURRENT_USER, as the settings tree is.
#pragma once

#include "store/KeyValueStore.h"

namespace velmo::store {

class RegistryStore : public KeyValueStore {
  public:
    [[nodiscard]] LONG Open(const std::string& path, REGSAM sam, StoreKey* key) override;
    [[nodiscard]] LONG Create(const std::string& path, REGSAM sam, StoreKey* key) override;
    [[nodiscard]] LONG Read(StoreKey key, const std::string& name, DWORD* type, BYTE* data,
                            DWORD* size) override;
    [[nodiscard]] LONG Write(StoreKey key, const std::string& name, DWORD type, const BYTE* data,
                             DWORD size) override;
    LONG Close(StoreKey key) override;
    [[nodiscard]] LONG CountValues(StoreKey key, DWORD* count) override;
    [[nodiscard]] LONG EnumValueName(StoreKey key, DWORD index, std::string* name) override;
    // A transaction of the current user's hive.
    [[nodiscard]] LONG BeginTransaction() override;
    [[nodiscard]] LONG EndTransaction(bool commit) override;
};

// The process-wide registry-backed store, for callers that have no store of
// their own to pass around.
KeyValueStore& CurrentUserStore();

}  // namespace velmo::store
