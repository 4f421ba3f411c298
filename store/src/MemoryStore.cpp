// The in-memory substitute store used by the tests of the settings logic.
#include "store/MemoryStore.h"

#include <algorithm>
#include <cstring>

namespace velmo::store {

std::string MemoryStore::Fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Folded, without leading, trailing or doubled separators, as the registry
// resolves "a\\b\" and "a\b" to the same key.
std::string MemoryStore::Normalise(const std::string& path) {
    std::string out;
    for (char c : Fold(path)) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

MemoryStore::Key& MemoryStore::Ensure(const std::string& path) {
    std::string folded = Normalise(path);
    for (std::size_t pos = folded.find('\\'); pos != std::string::npos;
         pos = folded.find('\\', pos + 1))
        keys_[folded.substr(0, pos)];
    return keys_[folded];
}

StoreKey MemoryStore::NewHandle(const std::string& folded) {
    std::uintptr_t id = nextHandle_++;
    handles_[id] = folded;
    return reinterpret_cast<StoreKey>(id);
}

MemoryStore::Key* MemoryStore::Find(StoreKey key) {
    auto h = handles_.find(reinterpret_cast<std::uintptr_t>(key));
    if (h == handles_.end())
        return nullptr;
    auto k = keys_.find(h->second);
    return k == keys_.end() ? nullptr : &k->second;
}

LONG MemoryStore::Open(const std::string& path, REGSAM, StoreKey* key) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    std::string folded = Normalise(path);
    if (auto f = failOpen_.find(folded); f != failOpen_.end())
        return f->second;
    if (folded.empty() || !keys_.contains(folded))
        return ERROR_FILE_NOT_FOUND;
    *key = NewHandle(folded);
    return ERROR_SUCCESS;
}

LONG MemoryStore::Create(const std::string& path, REGSAM, StoreKey* key) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    *key = nullptr;
    std::string folded = Normalise(path);
    if (auto f = failOpen_.find(folded); f != failOpen_.end())
        return f->second;
    if (folded.empty())
        return ERROR_INVALID_PARAMETER;
    Ensure(folded);
    *key = NewHandle(folded);
    return ERROR_SUCCESS;
}

LONG MemoryStore::Read(StoreKey key, const std::string& name, DWORD* type, BYTE* data,
                       DWORD* size) {
    Key* k = Find(key);
    if (k == nullptr)
        return ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string folded = Fold(name);
    auto v = std::find_if(k->values.begin(), k->values.end(),
                          [&](const auto& p) { return Fold(p.first) == folded; });
    if (v == k->values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& value = v->second;
    DWORD length = static_cast<DWORD>(value.data.size());
    if (data != nullptr && *size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && length > 0)
        std::memcpy(data, value.data.data(), length);
    if (size != nullptr)
        *size = length;
    if (type != nullptr)
        *type = value.type;
    return ERROR_SUCCESS;
}

LONG MemoryStore::Write(StoreKey key, const std::string& name, DWORD type, const BYTE* data,
                        DWORD size) {
    Key* k = Find(key);
    if (k == nullptr)
        return ERROR_INVALID_HANDLE;
    if (data == nullptr && size > 0)
        return ERROR_INVALID_PARAMETER;
    std::string folded = Fold(name);
    if (failWrite_.contains(folded))
        return ERROR_CANTWRITE;
    Value value{type, std::vector<BYTE>(data, data + size)};
    auto v = std::find_if(k->values.begin(), k->values.end(),
                          [&](const auto& p) { return Fold(p.first) == folded; });
    if (v == k->values.end())
        k->values.emplace_back(name, std::move(value));
    else
        v->second = std::move(value);
    ++writeCount_;
    if (transactionDepth_ == 0)
        ++commitCount_;
    return ERROR_SUCCESS;
}

LONG MemoryStore::BeginTransaction() {
    if (transactionDepth_++ == 0) {
        transactionStart_ = keys_;
        transactionFailed_ = false;
    }
    return ERROR_SUCCESS;
}

LONG MemoryStore::EndTransaction(bool commit) {
    if (transactionDepth_ == 0)
        return ERROR_INVALID_PARAMETER;
    if (!commit)
        transactionFailed_ = true;
    if (--transactionDepth_ > 0)
        return ERROR_SUCCESS;
    // As the registry answers: a commit asked for after an inner roll-back
    // fails with ERROR_CANTWRITE; an asked-for roll-back succeeds.
    LONG rc = transactionFailed_ && commit ? LONG{ERROR_CANTWRITE} : LONG{ERROR_SUCCESS};
    if (!transactionFailed_ && failCommit_ != ERROR_SUCCESS) {
        rc = failCommit_;
        failCommit_ = ERROR_SUCCESS;
        transactionFailed_ = true;
    }
    if (transactionFailed_)
        keys_ = std::move(transactionStart_);
    else
        ++commitCount_;
    transactionStart_.clear();
    return rc;
}

LONG MemoryStore::Close(StoreKey key) {
    return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}

LONG MemoryStore::CountValues(StoreKey key, DWORD* count) {
    Key* k = Find(key);
    if (k == nullptr)
        return ERROR_INVALID_HANDLE;
    if (count == nullptr)
        return ERROR_INVALID_PARAMETER;
    *count = static_cast<DWORD>(k->values.size());
    return ERROR_SUCCESS;
}

LONG MemoryStore::EnumValueName(StoreKey key, DWORD index, std::string* name) {
    Key* k = Find(key);
    if (k == nullptr)
        return ERROR_INVALID_HANDLE;
    if (name == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    *name = k->values[index].first;
    return ERROR_SUCCESS;
}

void MemoryStore::SetValue(const std::string& path, const std::string& name, DWORD type,
                           const std::vector<BYTE>& data) {
    Key& k = Ensure(path);
    std::string folded = Fold(name);
    auto v = std::find_if(k.values.begin(), k.values.end(),
                          [&](const auto& p) { return Fold(p.first) == folded; });
    if (v == k.values.end())
        k.values.emplace_back(name, Value{type, data});
    else
        v->second = Value{type, data};
}

void MemoryStore::SetDword(const std::string& path, const std::string& name, DWORD value) {
    SetValue(path, name, REG_DWORD,
             {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
              static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)});
}

void MemoryStore::SetString(const std::string& path, const std::string& name,
                            const std::string& text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    SetValue(path, name, REG_SZ, data);
}

void MemoryStore::CreateKey(const std::string& path) {
    Ensure(path);
}

bool MemoryStore::HasKey(const std::string& path) const {
    return keys_.contains(Normalise(path));
}

const MemoryStore::Value* MemoryStore::GetValue(const std::string& path,
                                                const std::string& name) const {
    auto k = keys_.find(Normalise(path));
    if (k == keys_.end())
        return nullptr;
    std::string folded = Fold(name);
    for (const auto& [n, v] : k->second.values)
        if (Fold(n) == folded)
            return &v;
    return nullptr;
}

void MemoryStore::DeleteValue(const std::string& path, const std::string& name) {
    auto k = keys_.find(Normalise(path));
    if (k == keys_.end())
        return;
    std::string folded = Fold(name);
    std::erase_if(k->second.values, [&](const auto& p) { return Fold(p.first) == folded; });
}

}  // namespace velmo::store
