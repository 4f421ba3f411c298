// The settings tree's value table and the per-model key choice.
#include "store/Schema.h"

namespace velmo::store {

std::string ProductStringValueName(int position) {
    if (position < 0 || position >= kProductStringCount)
        return {};
    if (position == 0)
        return kProductString;
    return std::string(kProductString) + static_cast<char>('0' + position);
}

bool ChooseModelKeyPaths(const std::string& vendorId, const std::string& productId,
                         std::string* propertiesPath, std::string* defaultsPath) {
    bool matched = false;
    // Two walks as the main window makes them; the ids are unique, so the
    // second cannot disagree with the first, but each keeps its own result.
    for (const ModelKeyRow& row : kModelKeyTable) {
        if (vendorId == kSupportedVendorId && productId == row.ProductId) {
            if (propertiesPath != nullptr)
                *propertiesPath = row.PropertiesPath;
            matched = true;
        }
    }
    for (const ModelKeyRow& row : kModelKeyTable) {
        if (vendorId == kSupportedVendorId && productId == row.ProductId) {
            if (defaultsPath != nullptr)
                *defaultsPath = row.DefaultsPath;
        }
    }
    return matched;
}

namespace {

// Every rank from 1 to the table's size stands in exactly one row.
[[nodiscard]] constexpr bool RanksArePermutation() {
    for (int rank = 1; rank <= static_cast<int>(kModelKeyTable.size()); ++rank) {
        int rows = 0;
        for (const ModelKeyRow& row : kModelKeyTable)
            rows += row.PreferenceRank == rank;
        if (rows != 1)
            return false;
    }
    return true;
}
static_assert(RanksArePermutation(), "each preference rank belongs to one model");

}  // namespace

std::array<const char*, kModelKeyTable.size()> SupportedProductsByPreference() {
    std::array<const char*, kModelKeyTable.size()> ids{};
    for (const ModelKeyRow& row : kModelKeyTable)
        ids[static_cast<std::size_t>(row.PreferenceRank - 1)] = row.ProductId;
    return ids;
}

std::vector<std::string> SupportDevsEntries() {
    std::vector<std::string> entries;
    for (const char* productId : SupportedProductsByPreference())
        entries.push_back(std::string(kSupportedVendorId) + "," + productId);
    return entries;
}

const ModelKeyRow* SupportedModel(const std::string& productId) {
    for (const ModelKeyRow& row : kModelKeyTable)
        if (productId == row.ProductId)
            return &row;
    return nullptr;
}

bool ModelHasFocus(const std::string& productId) {
    const ModelKeyRow* row = SupportedModel(productId);
    return row && row->HasFocus;
}

bool ModelHasSlowVgaRate(const std::string& productId) {
    const ModelKeyRow* row = SupportedModel(productId);
    return row && row->SlowVgaRate;
}

bool ModelHasNoLargeSizes(const std::string& productId) {
    if (productId == kUnlistedSmallSizeProductId)
        return true;
    const ModelKeyRow* row = SupportedModel(productId);
    return row && row->NoLargeSizes;
}

const CaptureSize* CaptureSizeAt(int index) {
    if (index < 0 || index >= static_cast<int>(kCaptureSizes.size()))
        return nullptr;
    return &kCaptureSizes[static_cast<std::size_t>(index)];
}

namespace {
constexpr SchemaValue kValues[] = {
    {kRootKeyPath, kProgPath, ValueKind::Text, 0},
    {kRootKeyPath, kPinData, ValueKind::Binary, kPinDataBytes},
    {kRootKeyPath, kVRType, ValueKind::Dword, 4},
    {kRootKeyPath, kCompressorMode, ValueKind::Dword, 4},
    {kRootKeyPath, kVidFileID, ValueKind::Dword, 4},
    {kRootKeyPath, kAudFileID, ValueKind::Dword, 4},
    {kRootKeyPath, kRunningDevice, ValueKind::Text, 0},

    {kSettingValueKeyPath, kSizeIndex, ValueKind::Dword, 4},
    {kSettingValueKeyPath, kFRate, ValueKind::Dword, 4},
    {kSettingValueKeyPath, kPicFormatIndex, ValueKind::Dword, 4},
    {kSettingValueKeyPath, kPicFilePath, ValueKind::Text, 0},
    {kSettingValueKeyPath, kPicShowDate, ValueKind::FlagString, 1},
    {kSettingValueKeyPath, kCompressor, ValueKind::Text, 0},
    {kSettingValueKeyPath, kVideoFilePath, ValueKind::Text, 0},
    {kSettingValueKeyPath, kShowDate, ValueKind::FlagString, 1},
    {kSettingValueKeyPath, kCapAudio, ValueKind::FlagString, 1},
    {kSettingValueKeyPath, kAudioDevice, ValueKind::Text, 0},
    {kSettingValueKeyPath, kAudioIndex, ValueKind::Dword, 4},
    {kSettingValueKeyPath, kAudCompressor, ValueKind::Text, 0},
    {kSettingValueKeyPath, kVolume, ValueKind::Dword, 4},
    {kSettingValueKeyPath, kAudioFilePath, ValueKind::Text, 0},

    {kPropertyValueKeyPath, kMirror, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kFlip, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kFlicker, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kNightMode, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kBacklight, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kZoom, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kFocus, ValueKind::Dword, 4},
    {kPropertyValueKeyPath, kProfileIndex, ValueKind::Dword, 4},
};
}  // namespace

std::span<const SchemaValue> SchemaValues() {
    return kValues;
}

DWORD RegistryTypeOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Dword:
            return REG_DWORD;
        case ValueKind::Text:
        case ValueKind::FlagString:
            return REG_SZ;
        case ValueKind::Binary:
            return REG_BINARY;
    }
    return REG_NONE;
}

}  // namespace velmo::store
