// Reading and applying the compressor block list.
#include "store/CompressorBlockList.h"

#include "store/Schema.h"
#include "store/StoreValues.h"

namespace velmo::store {

std::string CompressorsKeyPath(const std::string& regsPath) {
    if (regsPath.empty())
        return kCompressorsKeyPath;
    return regsPath + kCompressorsSuffix;
}

LONG LoadCompressorTable(KeyValueStore& store, const std::string& keyPath, CompressorTable* table) {
    if (table == nullptr)
        return ERROR_INVALID_PARAMETER;
    ScopedKey key(store);
    LONG rc = key.Open(keyPath);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD count = 0;
    if (store.CountValues(key.Get(), &count) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    if (count > kCompressorTableSize)
        count = kCompressorTableSize;
    for (DWORD b = 0; b < count; ++b) {
        std::string name;
        if (store.EnumValueName(key.Get(), b, &name) != ERROR_SUCCESS)
            continue;
        CompressorRule& rule = (*table)[b];
        if (name.size() > kCompressorNameMax) {
            // Cut short it would hide compressors the name never meant.
            rule = CompressorRule{{}, true};
            continue;
        }
        // Read into a 4-byte number as the component does: a shorter value
        // fills its low bytes, one that cannot be read leaves it 0.
        DWORD data = 0;
        (void)ReadDword(store, key.Get(), name, &data);
        rule.Name = name;
        rule.Enabled = data != 0;
    }
    return ERROR_SUCCESS;
}

std::string UpperCaseText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool IsCompressorHidden(const CompressorTable& table, const std::string& friendlyName) {
    const std::string upper = UpperCaseText(friendlyName);
    for (const CompressorRule& rule : table) {
        if (rule.Enabled || rule.Name.empty())
            continue;
        if (upper.find(UpperCaseText(rule.Name)) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace velmo::store
