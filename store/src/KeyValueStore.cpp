// The self-closing key of the thin key-value layer.
#include "store/KeyValueStore.h"

namespace velmo::store {

LONG ScopedKey::Open(const std::string& path, REGSAM sam) {
    Close();
    return store_->Open(path, sam, &key_);
}

LONG ScopedKey::Create(const std::string& path, REGSAM sam) {
    Close();
    return store_->Create(path, sam, &key_);
}

void ScopedKey::Close() {
    if (key_ != nullptr) {
        store_->Close(key_);
        key_ = nullptr;
    }
}

}  // namespace velmo::store
