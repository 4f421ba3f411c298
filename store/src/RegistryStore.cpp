// The thin key-value layer on the registry hives of platform/registry.
#include "store/RegistryStore.h"

#include <vector>

namespace velmo::store {

namespace {
reg::HKEY ToHkey(StoreKey key) {
    return reinterpret_cast<reg::HKEY>(key);
}
StoreKey FromHkey(reg::HKEY key) {
    return reinterpret_cast<StoreKey>(key);
}
}  // namespace

LONG RegistryStore::Open(const std::string& path, REGSAM sam, StoreKey* key) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    reg::HKEY h = nullptr;
    LONG rc = reg::RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, sam, &h);
    if (rc == ERROR_SUCCESS)
        *key = FromHkey(h);
    return rc;
}

LONG RegistryStore::Create(const std::string& path, REGSAM sam, StoreKey* key) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    reg::HKEY h = nullptr;
    LONG rc = reg::RegCreateKeyEx(HKEY_CURRENT_USER, path, sam, &h);
    if (rc == ERROR_SUCCESS)
        *key = FromHkey(h);
    return rc;
}

LONG RegistryStore::Read(StoreKey key, const std::string& name, DWORD* type, BYTE* data,
                         DWORD* size) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    return reg::RegQueryValueEx(ToHkey(key), name, type, data, size);
}

LONG RegistryStore::Write(StoreKey key, const std::string& name, DWORD type, const BYTE* data,
                          DWORD size) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    return reg::RegSetValueEx(ToHkey(key), name, type, data, size);
}

LONG RegistryStore::Close(StoreKey key) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    return reg::RegCloseKey(ToHkey(key));
}

LONG RegistryStore::CountValues(StoreKey key, DWORD* count) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (count == nullptr)
        return ERROR_INVALID_PARAMETER;
    return reg::RegQueryInfoKey(ToHkey(key), nullptr, count);
}

LONG RegistryStore::EnumValueName(StoreKey key, DWORD index, std::string* name) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (name == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    std::vector<BYTE> data;
    return reg::RegEnumValue(ToHkey(key), index, name, &type, &data);
}

KeyValueStore& CurrentUserStore() {
    static RegistryStore store;
    return store;
}

LONG RegistryStore::BeginTransaction() {
    return reg::detail::BeginTransaction(HKEY_CURRENT_USER);
}

LONG RegistryStore::EndTransaction(bool commit) {
    return reg::detail::EndTransaction(HKEY_CURRENT_USER, commit);
}

}  // namespace velmo::store
