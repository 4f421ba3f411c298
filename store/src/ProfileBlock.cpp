// The ProfileBlock record and the profile algorithms of the settings window.
#include "store/ProfileBlock.h"

#include "store/StoreValues.h"

#include <cstdio>

namespace velmo::store {

namespace {
std::int32_t GetInt32(const BYTE* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void PutInt32(BYTE* p, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

[[nodiscard]] bool InRange(int index) {
    return index >= 0 && index < ProfileBlock::kEntryCount;
}
}  // namespace

PropertyEntry ProfileBlock::Entry(int index) const {
    if (!InRange(index))
        return {};
    const BYTE* p = bytes_.data() + index * 8;
    return {GetInt32(p), GetInt32(p + 4)};
}

bool ProfileBlock::SetEntry(int index, PropertyEntry entry) {
    if (!InRange(index))
        return false;
    BYTE* p = bytes_.data() + index * 8;
    PutInt32(p, entry.Value);
    PutInt32(p + 4, entry.Flags);
    return true;
}

bool ProfileBlock::SetValue(int index, std::int32_t value) {
    if (!InRange(index))
        return false;
    PutInt32(bytes_.data() + index * 8, value);
    return true;
}

std::string ProfileValueName(int profile) {
    char name[32];
    std::snprintf(name, sizeof name, "PropertySetting%02d", profile);
    return name;
}

LONG ReadProfile(KeyValueStore& store, StoreKey key, int profile, ProfileBlock* block) {
    if (block == nullptr)
        return ERROR_INVALID_PARAMETER;
    return ReadExactBinary(store, key, ProfileValueName(profile), block->Data(),
                           ProfileBlock::kBytes);
}

LONG WriteProfile(KeyValueStore& store, StoreKey key, int profile, const ProfileBlock& block) {
    return WriteBinary(store, key, ProfileValueName(profile), block.Data(), ProfileBlock::kBytes);
}

LONG LoadProfileValue(KeyValueStore& store, const std::string& keyPath, int profile,
                      ProfileBlock* block) {
    if (block == nullptr)
        return ERROR_INVALID_PARAMETER;
    ScopedKey key(store);
    LONG rc = key.Create(keyPath);
    if (rc != ERROR_SUCCESS)
        return rc;
    return ReadProfile(store, key.Get(), profile, block);
}

int RestoreFactoryProfiles(KeyValueStore& store, const std::string& defaultsPath,
                           const std::string& propertiesPath, ProfileBlock* block) {
    if (block == nullptr)
        return 0;
    int written = 0;
    for (int n = 0; n < kProfileCount; ++n) {
        {
            ScopedKey defaults(store);
            if (defaults.Open(defaultsPath) != ERROR_SUCCESS)
                continue;
            // A missing default leaves the block as the step before left it,
            // and that block is what gets written.
            (void)ReadProfile(store, defaults.Get(), n, block);
        }
        ScopedKey properties(store);
        if (properties.Open(propertiesPath) != ERROR_SUCCESS)
            continue;
        if (WriteProfile(store, properties.Get(), n, *block) == ERROR_SUCCESS)
            ++written;
    }
    return written;
}

LONG StoreCurrentProfile(KeyValueStore& store, const std::string& propertiesPath, int profile,
                         const std::array<std::int32_t, kSliderCount>& sliders,
                         ProfileBlock* block) {
    if (block == nullptr)
        return ERROR_INVALID_PARAMETER;
    static_assert(kSliderCount <= ProfileBlock::kEntryCount);
    for (int i = 0; i < kSliderCount; ++i)
        (void)block->SetValue(i, sliders[static_cast<std::size_t>(i)]);  // each has its entry
    ScopedKey properties(store);
    LONG rc = properties.Open(propertiesPath);
    if (rc != ERROR_SUCCESS)
        return rc;
    return WriteProfile(store, properties.Get(), profile, *block);
}

}  // namespace velmo::store
