// Typed value access over the thin key-value layer.
#include "store/StoreValues.h"

#include "store/Schema.h"

#include <cstring>
#include <vector>

namespace velmo::store {

// Turns typed values into the raw bytes of the key-value store and back, returning the store's own
// error codes. The text, number and binary readers fetch into a local buffer and touch the
// caller's output only after the read has succeeded and the size fits. The flag and flicker
// readers return no error, so a failed read becomes false or 60 Hz. The readers pass no place for
// the stored type, so they judge a value by its bytes alone.
LONG ReadDword(KeyValueStore& store, StoreKey key, const std::string& name, DWORD* value) {
    if (value == nullptr)
        return ERROR_INVALID_PARAMETER;
    BYTE buffer[4] = {};
    DWORD size = sizeof buffer;
    LONG rc = store.Read(key, name, nullptr, buffer, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A shorter value fills the low bytes, as a 4-byte query would.
    DWORD v = *value;
    // Bytes that were not read keep the caller's contents, so callers preset the number. One
    // stored byte 01 over 0xDEADBEEF gives 0xDEADBE01.
    for (DWORD i = 0; i < size; ++i) {
        v &= ~(0xFFu << (8 * i));
        v |= static_cast<DWORD>(buffer[i]) << (8 * i);
    }
    *value = v;
    return ERROR_SUCCESS;
}

LONG WriteDword(KeyValueStore& store, StoreKey key, const std::string& name, DWORD value) {
    // The shifts store the low byte first on any host, in the order ReadDword expects: 0x01020304
    // becomes 04 03 02 01.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return store.Write(key, name, REG_DWORD, data, sizeof data);
}

LONG ReadText(KeyValueStore& store, StoreKey key, const std::string& name, DWORD bufferBytes,
              std::string* text, DWORD* bytes) {
    if (text == nullptr || bufferBytes == 0)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> buffer(bufferBytes, 0);
    DWORD size = bufferBytes;
    LONG rc = store.Read(key, name, nullptr, buffer.data(), &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (size > bufferBytes)
        size = bufferBytes;
    // Text ends at the first zero or at the end of the data, so a value stored without its
    // terminator still reads whole.
    std::size_t length = 0;
    while (length < size && buffer[length] != 0)
        ++length;
    text->assign(reinterpret_cast<const char*>(buffer.data()), length);
    // This counts the stored bytes with the zero, so "ab" written by WriteText reports 3.
    if (bytes != nullptr)
        *bytes = size;
    return ERROR_SUCCESS;
}

LONG WriteText(KeyValueStore& store, StoreKey key, const std::string& name,
               const std::string& text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return store.Write(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

bool ReadFlagString(KeyValueStore& store, StoreKey key, const std::string& name) {
    BYTE buffer[kFlagBufferBytes] = {};
    DWORD size = sizeof buffer;
    LONG rc = store.Read(key, name, nullptr, buffer, &size);
    if (rc == ERROR_MORE_DATA) {
        // Only the first byte counts, so a longer value is judged by it
        // rather than treated as missing.
        std::vector<BYTE> whole(size, 0);
        // The first read left the needed size in size, which the second buffer is built from.
        DWORD wholeSize = size;
        if (store.Read(key, name, nullptr, whole.data(), &wholeSize) != ERROR_SUCCESS ||
            wholeSize == 0)
            return false;
        return whole[0] == 'Y';
    }
    return rc == ERROR_SUCCESS && size > 0 && buffer[0] == 'Y';
}

LONG WriteFlagString(KeyValueStore& store, StoreKey key, const std::string& name, bool on) {
    // A single byte without a terminating zero is enough, as ReadFlagString looks no further.
    const BYTE data = on ? 'Y' : 'N';
    return store.Write(key, name, REG_SZ, &data, 1);
}

LONG ReadExactBinary(KeyValueStore& store, StoreKey key, const std::string& name, BYTE* data,
                     DWORD size) {
    if (data == nullptr || size == 0)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> buffer(size, 0);
    DWORD got = size;
    LONG rc = store.Read(key, name, nullptr, buffer.data(), &got);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A short value would mix its bytes with what the record held before.
    if (got != size)
        return ERROR_INVALID_DATA;
    std::memcpy(data, buffer.data(), size);
    return ERROR_SUCCESS;
}

LONG WriteBinary(KeyValueStore& store, StoreKey key, const std::string& name, const BYTE* data,
                 DWORD size) {
    return store.Write(key, name, REG_BINARY, data, size);
}

LONG ReadPinData(KeyValueStore& store, StoreKey rootKey, VIDEOINFOHEADER* format) {
    if (format == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Set before the read, the marker is what a caller finds in the header when the read fails;
    // the other fields then keep their old contents.
    format->bmiHeader.biCompression = kNoFormatMarker;
    BYTE buffer[sizeof(VIDEOINFOHEADER)];
    LONG rc = ReadExactBinary(store, rootKey, kPinData, buffer, sizeof buffer);
    if (rc == ERROR_SUCCESS)
        std::memcpy(format, buffer, sizeof buffer);
    return rc;
}

MainsFrequency ReadFlicker(KeyValueStore& store, StoreKey propertyValueKey) {
    DWORD stored = FlickerToStored(MainsFrequency::Hz60);
    (void)ReadDword(store, propertyValueKey, kFlicker, &stored);  // unreadable: 60 Hz
    return FlickerFromStored(stored);
}

}  // namespace velmo::store
