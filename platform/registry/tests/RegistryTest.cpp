// Semantics of the registry calls: names, exact bytes, buffers, missing
// items, order, deletion rules, stale and bad handles, access.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "TempRegistry.h"
#include "registry/Registry.h"

namespace velmo::reg::test {
namespace {

using RegistryTest = TempRegistry;

// Each lookup uses a different spelling, while the names given back must be those of the first
// call that created them.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "VidFileID", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    // Another spelling reaches the same key and value and overwrites in place.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "SOFTWARE\\velmowebcam", "VIDFILEID", REG_DWORD, {2, 0, 0, 0}),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\VELMOWEBCAM", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Starting at 9 makes sure that the 0 and 1 expected below were written by the call and were
    // not there before.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    // A count of one shows that VIDFILEID replaced VidFileID and did not become a second value.
    EXPECT_EQ(values, 1u);
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(RegEnumValue(key, 0, &name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(name, "VidFileID");
    EXPECT_EQ(data, (std::vector<BYTE>{2, 0, 0, 0}));
    RegCloseKey(key);
    // The second Set spelled the top key SOFTWARE; the enumeration still gives the spelling of the
    // first.
    ASSERT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Software");
    // Folding is ASCII only: other letters are compared as they stand.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "K", "\xc3\x84", REG_SZ, Bytes("a")), ERROR_SUCCESS);
    // C3 84 and C3 A4 are the upper and lower case of one letter. They count as different names,
    // so the second is not found.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "K", "\xc3\xa4", &type, &data), ERROR_FILE_NOT_FOUND);
}

// The name is a std::string so that high bytes are carried with an exact length.
struct BytesCase {
    const char* what;
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

// The counter is an int: a BYTE would wrap from 255 to 0 and the loop would not end.
std::vector<BYTE> AllByteValues() {
    std::vector<BYTE> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(static_cast<BYTE>(i));
    return v;
}

TEST_F(RegistryTest, ValuesComeBackAsTheExactBytesStored) {
    const BytesCase cases[] = {
        {"one-byte flag without terminator", "PicShowDate", REG_SZ, {'Y'}},
        {"text with its terminator", "ProgPath", REG_SZ, {'/', 'o', 'p', 't', 0}},
        {"zero-length text", "RunningDevice", REG_SZ, {}},
        {"text with an inner zero", "Odd", REG_SZ, {'a', 0, 'b', 0}},
        {"expandable text", "Path", REG_EXPAND_SZ, {'%', 'H', '%', 0}},
        {"multi-string", "List", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
        {"dword", "Zoom", REG_DWORD, {100, 0, 0, 0}},
        {"dword of the wrong size", "Short", REG_DWORD, {1, 2}},
        {"no type, no data", "Nothing", REG_NONE, {}},
        {"every byte value", "Binary", REG_BINARY, AllByteValues()},
        {"profile block", "PropertySetting00", REG_BINARY, std::vector<BYTE>(296, 0x5A)},
        {"a megabyte", "Big", REG_BINARY, std::vector<BYTE>(1 << 20, 0xC3)},
        {"unknown type number", "Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"name with high bytes", std::string("a\xff\xfe", 3), REG_BINARY, {7}},
        {"name with quotes and backslashes", "x\\\"y", REG_SZ, {'q', 0}},
        {"default value", "", REG_SZ, {'d', 0}},
    };
    // The whole table is stored before anything is read back, so a value that disturbed another
    // one would be noticed in the second loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Bytes", c.name, c.type, c.data), ERROR_SUCCESS);
    }
    RegResetHiveLocations();  // read back through a new connection
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD type = 99;
        // The vector starts with unrelated bytes, so Get must replace its content. The zero-length
        // cases would fail if old bytes were kept or appended to.
        std::vector<BYTE> data{1, 2, 3};
        ASSERT_EQ(Get(HKEY_CURRENT_USER, "Software\\Bytes", c.name, &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
}

// A NUL or a line break in a new key or value name would be stored but then
// print cut off, resist being addressed and break the export of every tree
// above it: such names are refused and nothing is made.
TEST_F(RegistryTest, NamesWithANulOrALineBreakAreRefused) {
    // The length 3 is passed with "a\0b" because the plain constructor would stop at the zero and
    // yield the storable name "a".
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"NUL", std::string("a\0b", 3)},
        {"line feed", "a\nb"},
        {"carriage return", "a\rb"},
        {"only a line break", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The predicate has to agree with the calls below: what it rejects, key creation and value
        // setting both refuse with ERROR_INVALID_NAME.
        EXPECT_FALSE(NameIsStorable(c.name));
        HKEY key = nullptr;
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Names\\" + c.name, KEY_ALL_ACCESS, &key),
            ERROR_INVALID_NAME);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\Names", c.name, REG_DWORD, {1, 0, 0, 0}),
                  ERROR_INVALID_NAME);
    }
    HKEY names = nullptr;
    // The key Names itself must be there, since this open has to succeed. The refusals concern the
    // bad name, and the counts of zero below show that neither a subkey nor a value was left under
    // it.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Names", 0, KEY_READ, &names),
              ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(names, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    RegCloseKey(names);
    // Other bytes, quotes and backslashes in value names stay allowed.
    EXPECT_TRUE(NameIsStorable("x\"\t\xff"));
}

TEST_F(RegistryTest, QueryIntoCallerBuffer) {
    const std::vector<BYTE> value{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Buf", "Pin_Data", REG_BINARY, value),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Buf", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);

    // Too small: the size needed is reported and the buffer is not touched.
    BYTE buffer[16];
    // The fill pattern differs from every byte of the stored value, so a single byte written by a
    // failing call would show.
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD type = 0;
    // One byte less than the value needs, the closest size that must still fail.
    DWORD size = 5;
    EXPECT_EQ(RegQueryValueEx(key, "Pin_Data", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_BINARY);
    for (BYTE b : buffer)
        EXPECT_EQ(b, 0xAA);

    // Size only.
    size = 0;
    // With a null buffer a size of 0 is not "too small": the call succeeds and only reports the
    // length. The type pointer may be null as well.
    EXPECT_EQ(RegQueryValueEx(key, "Pin_Data", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);

    // Larger than needed: exact bytes, size set to their count, the rest untouched.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Pin_Data", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 6), value);
    // Index 6 is the first byte behind the value. It still has the fill pattern although the
    // caller announced 16 bytes of room.
    EXPECT_EQ(buffer[6], 0xAA);

    // A buffer without a size is refused rather than guessed at.
    EXPECT_EQ(RegQueryValueEx(key, "Pin_Data", &type, buffer, nullptr), ERROR_INVALID_PARAMETER);

    // A missing value leaves the buffer and size alone.
    size = 3;
    EXPECT_EQ(RegQueryValueEx(key, "Missing", &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    // A caller that reuses its size variable finds the 3 it put in, not a zero.
    EXPECT_EQ(size, 3u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndValues) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\A", "x", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    HKEY key = nullptr;
    std::string name;
    // Failed opens must leave the handle null, which the check below confirms; a caller may rely
    // on that and skip the close.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A missing parent gives the same code as a missing last part, so callers need not tell the
    // two apart.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B\\C", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // Software\A exists under the current user only. The roots are separate hives, and one does
    // not fall back to the other.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\B"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(RegGetValue(key, "y", &type, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "y"), ERROR_FILE_NOT_FOUND);
    // The key holds one value, so index 1 is the first past the end. Running out has its own code,
    // ERROR_NO_MORE_ITEMS, which differs from a name that was not found.
    EXPECT_EQ(RegEnumValue(key, 1, &name, &type, &data), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
    // Nothing above made the local machine's hive file.
    EXPECT_NE(access((dir_ + "/HKLM.db").c_str(), F_OK), 0);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Order", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The order b, A, c matches no sorting, with or without regard to case, so the result below
    // can only come from the order of creation.
    for (const char* sub : {"b", "A", "c"}) {
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyEx(key, sub, KEY_ALL_ACCESS, &child), ERROR_SUCCESS);
        RegCloseKey(child);
    }
    BYTE one = 1;
    for (const char* value : {"z", "Y", "x"}) {
        ASSERT_EQ(RegSetValueEx(key, value, REG_BINARY, &one, 1), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegSetValueEx(key, "z", REG_BINARY, &one, 1), ERROR_SUCCESS);  // keeps its place
    // Deletion frees the place for good. The "y" set next is a new value: it goes to the end and
    // brings its own spelling instead of reviving "Y".
    ASSERT_EQ(RegDeleteValue(key, "Y"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "y", REG_BINARY, &one, 1), ERROR_SUCCESS);  // goes last

    // Walks the indexes from 0 until a call fails. An early failure of any kind shortens the list,
    // so the comparison below would catch it.
    auto keys = [&] {
        std::vector<std::string> out;
        std::string name;
        for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i)
            out.push_back(name);
        return out;
    };
    auto values = [&] {
        std::vector<std::string> out;
        std::string name;
        // Null pointers for type and data ask for names alone.
        for (DWORD i = 0; RegEnumValue(key, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
            out.push_back(name);
        }
        return out;
    };
    EXPECT_EQ(keys(), (std::vector<std::string>{"b", "A", "c"}));
    // Traced: z, Y, x after the first loop; z set again stays first; Y is removed, leaving z, x;
    // then y is appended.
    EXPECT_EQ(values(), (std::vector<std::string>{"z", "x", "y"}));
    DWORD subKeys = 0, count = 0;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &count), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(count, 3u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
    // T\A gets a subkey and a value of its own, so that both the refusal and its lack of side
    // effects can be checked.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "T\\A\\B", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "T\\A", "w", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    // Having a subkey is reported as ERROR_ACCESS_DENIED, the same code that a missing right
    // gives.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A"), ERROR_ACCESS_DENIED);
    DWORD type = 0;
    std::vector<BYTE> data;
    // The refused call must not have taken the key's own values on its way.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "T\\A", "w", &type, &data), ERROR_SUCCESS);
    // Bottom up: once B is gone, the same call for T\A that was refused above goes through.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A"), ERROR_SUCCESS);

    ASSERT_EQ(Set(HKEY_CURRENT_USER, "T\\A\\B\\C", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "T", "keep", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // RegDeleteTree has no objection to subkeys and finds the path in another spelling.
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "t\\a"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "T\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // An empty path clears what is below the key and keeps the key and its values.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "T\\X\\Y", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(key, ""), ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    // The one value left is "keep"; both X and the Y beneath it are gone.
    EXPECT_EQ(values, 1u);
    RegCloseKey(key);
    // A hive's root is never deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HandleOfADeletedKeyFailsCleanly) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Gone\\Child", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    HKEY stale = nullptr;
    // The handle is taken before the deletion and stays open across it, which is the state the
    // rest of the test needs.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Gone\\Child", 0, KEY_ALL_ACCESS, &stale),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    // The same path made again is a new key; the old handle must not reach it.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Gone\\Child", "v", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);

    DWORD type = 0, size = 4, subKeys = 0;
    BYTE buffer[4];
    std::string name;
    std::vector<BYTE> data;
    HKEY sub = nullptr;
    // A value "v" exists again at the same path, so a handle that merely remembered its path would
    // succeed here. The code has to show that the handle belongs to the old key.
    EXPECT_EQ(RegQueryValueEx(stale, "v", &type, buffer, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueEx(stale, "v", REG_DWORD, buffer, 4), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValue(stale, "v"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValue(stale, 0, &name, &type, &data), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyEx(stale, 0, &name), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKey(stale, &subKeys, nullptr), ERROR_KEY_DELETED);
    // Nothing may be created beneath a deleted key either, or the new subkey would have no parent.
    EXPECT_EQ(RegCreateKeyEx(stale, "x", KEY_ALL_ACCESS, &sub), ERROR_KEY_DELETED);
    // An empty path opens the handle's own key a second time, and that is refused as well.
    EXPECT_EQ(RegOpenKeyEx(stale, "", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
    // The key is gone but the handle is still a valid one that must be given back, so closing it
    // succeeds.
    EXPECT_EQ(RegCloseKey(stale), ERROR_SUCCESS);
}

TEST_F(RegistryTest, BadHandlesAreRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "H", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed twice
    // A real, readable and aligned address that no open call returned. Being non-null and harmless
    // to read must not be enough to pass as a handle.
    alignas(16) char garbage[64] = {};
    HKEY bogus = reinterpret_cast<HKEY>(garbage);
    std::string name;
    DWORD size = 0;
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyEx(bogus, 0, &name), ERROR_INVALID_HANDLE);
    // key still holds the value of the handle closed above; using it is refused just as closing it
    // again was.
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(nullptr, "H", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // The predefined roots are never closed.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Closing the root above reported success without effect, since the root can still be used
    // here.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "H", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NameLimits) {
    HKEY key = nullptr;
    // 255 characters is the longest key name accepted, 256 the first refused. Value names have a
    // limit of their own, 16383, tested the same way.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(255, 'k'), KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(256, 'k'), KEY_ALL_ACCESS, &key),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "N", std::string(16383, 'v'), REG_SZ, {0}), ERROR_SUCCESS);
    EXPECT_EQ(Set(HKEY_CURRENT_USER, "N", std::string(16384, 'v'), REG_SZ, {0}),
              ERROR_INVALID_PARAMETER);
    // Depth is bounded like the system's own registry, so no walk can run away.
    std::string deep;
    // Builds 512 levels with a separator behind the last one. That trailing separator adds no
    // level, so this path is just within the limit, and deep + "d" makes 513.
    for (int i = 0; i < 512; ++i)
        deep += "d\\";
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, deep, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, deep + "d", KEY_ALL_ACCESS, &key),
              ERROR_INVALID_PARAMETER);
    // Doubled and trailing separators name the same key.
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "P\\Q", KEY_ALL_ACCESS, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, 1u);  // created
    RegCloseKey(key);
    // Creating a key that exists opens it, here through another spelling, and the disposition
    // tells the two outcomes apart.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "p\\q", KEY_ALL_ACCESS, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, 2u);  // opened
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "P\\\\Q\\", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessMaskOfAHandleIsHonoured) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "M", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    HKEY key = nullptr;
    // The hive is writable, as the Set above shows, so the refusals below come from the rights
    // this handle was opened with.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "M", 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE b = 1;
    HKEY sub = nullptr;
    EXPECT_EQ(RegSetValueEx(key, "v", REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_ACCESS_DENIED);
    // What counts is the handle of the parent. Asking for KEY_ALL_ACCESS on the new key does not
    // make up for a read-only parent.
    EXPECT_EQ(RegCreateKeyEx(key, "New", KEY_ALL_ACCESS, &sub), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, UsersRootHoldsOnlyTheDefaultProfile) {
    ASSERT_EQ(Set(HKEY_USERS, ".default\\Software\\VelmoWebcam", "ProgPath", REG_SZ, Bytes("/p")),
              ERROR_SUCCESS);
    std::string name;
    // The key was addressed as .default, but the enumeration gives .DEFAULT: this name is fixed
    // and does not follow the first spelling used.
    ASSERT_EQ(RegEnumKeyEx(HKEY_USERS, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, ".DEFAULT");
    EXPECT_EQ(RegEnumKeyEx(HKEY_USERS, 1, &name), ERROR_NO_MORE_ITEMS);
    HKEY key = nullptr;
    // Another profile's name is refused with ERROR_ACCESS_DENIED, so nothing is created for it.
    EXPECT_EQ(RegCreateKeyEx(HKEY_USERS, "S-1-5-21\\Software", KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    // The profile key stands for a whole hive and cannot be removed, much like the root of
    // HKEY_CURRENT_USER.
    EXPECT_EQ(RegDeleteTree(HKEY_USERS, ".DEFAULT"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(HiveFile(HKEY_USERS), dir_ + "/HKU_DEFAULT.db");
    EXPECT_EQ(HiveFile(HKEY_CURRENT_USER), dir_ + "/HKCU.db");
    EXPECT_EQ(HiveFile(HKEY_LOCAL_MACHINE), dir_ + "/HKLM.db");
    EXPECT_EQ(MachineHiveFolder(), dir_);
    EXPECT_EQ(access((dir_ + "/HKU_DEFAULT.db").c_str(), F_OK), 0);
    EXPECT_NE(access((dir_ + "/HKCU.db").c_str(), F_OK), 0);  // the other hives untouched
    // Through the .DEFAULT key as a handle of its own.
    ASSERT_EQ(RegOpenKeyEx(HKEY_USERS, ".DEFAULT", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The handle leads to the top of the default profile's hive: index 0 is .DEFAULT under
    // HKEY_USERS, but Software under .DEFAULT.
    ASSERT_EQ(RegEnumKeyEx(key, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Software");
    RegCloseKey(key);
}

TEST_F(RegistryTest, TransactionLandsWholeOrNotAtAll) {
    HKEY key = nullptr;
    // Made before the transaction begins, so that the rollback leaves this key and its handle
    // usable for the checks afterwards.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Tx", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    BYTE one = 1;
    // The callback's return value decides: anything but ERROR_SUCCESS undoes its writes and is
    // handed back unchanged. The calls inside succeed one by one and are still undone.
    LONG rc = RegTransaction(HKEY_CURRENT_USER, [&]() -> LONG {
        EXPECT_EQ(RegSetValueEx(key, "a", REG_BINARY, &one, 1), ERROR_SUCCESS);
        HKEY sub = nullptr;
        EXPECT_EQ(RegCreateKeyEx(key, "Sub", KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
        RegCloseKey(sub);
        return ERROR_CANTWRITE;  // something later failed
    });
    EXPECT_EQ(rc, ERROR_CANTWRITE);
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    rc = RegTransaction(HKEY_CURRENT_USER, [&]() -> LONG {
        LONG r = RegSetValueEx(key, "a", REG_BINARY, &one, 1);
        // The first error is passed on, so a failed first write would undo the transaction too.
        return r != ERROR_SUCCESS ? r : RegSetValueEx(key, "b", REG_BINARY, &one, 1);
    });
    EXPECT_EQ(rc, ERROR_SUCCESS);
    RegResetHiveLocations();
    // The handle was opened before the reset and must keep working after it. Reading through a new
    // connection shows that both values were really committed.
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    RegCloseKey(key);
}

// A hive this user may not write, made three ways. Root passes access(2) for
// all of them, so the registry must judge by the mode bits.
struct ReadOnlyCase {
    const char* what;
    mode_t fileMode;
    bool otherOwner;
    mode_t dirMode;
};

TEST_F(RegistryTest, HiveThatIsNotWritableRefusesWritesAndStillReads) {
    // Each row departs from a writable setup in one respect. In the last one the file itself is
    // writable and just its folder is not, which is enough for writes to be refused.
    const ReadOnlyCase cases[] = {
        {"file 0444", 0444, false, 0755},
        {"file 0644 of another user", 0644, true, 0755},
        {"folder 0555", 0644, false, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && geteuid() != 0)
            continue;  // only root can give a file away
        // The order matters: the old connection is let go before its file is removed, and the
        // folder is made writable before the unlink, which needs that right. In the first round
        // there is no file yet and the unlink simply fails.
        RegResetHiveLocations();
        chmod(dir_.c_str(), 0755);
        unlink((dir_ + "/HKLM.db").c_str());
        ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\USB", "v", REG_DWORD,
                      {1, 0, 0, 0}),
                  ERROR_SUCCESS);
        // Lets go of the connection that wrote the value, so the next call opens the hive under
        // the modes set below.
        RegResetHiveLocations();
        std::string file = dir_ + "/HKLM.db";
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }
        // The folder comes last, because creating the hive above needed write access to it.
        ASSERT_EQ(chmod(dir_.c_str(), c.dirMode), 0);
        std::ifstream before(file, std::ios::binary);
        // Taken before the refused calls, to be compared with the file after them.
        std::string bytesBefore((std::istreambuf_iterator<char>(before)), {});

        HKEY key = nullptr;
        // Write access is refused at the open, not at the first write, and the handle stays null.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\USB", 0,
                               KEY_ALL_ACCESS, &key),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\New", KEY_ALL_ACCESS, &key),
                  ERROR_ACCESS_DENIED);
        BYTE b = 1;
        // A predefined root is used as the handle here, so no earlier open could have refused; the
        // write itself has to check the hive.
        EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SYSTEM"), ERROR_ACCESS_DENIED);
        // The callback changes nothing and reports success, yet the transaction is refused because
        // the hive cannot be written.
        EXPECT_EQ(RegTransaction(HKEY_LOCAL_MACHINE, [] { return ERROR_SUCCESS; }),
                  ERROR_ACCESS_DENIED);
        DWORD type = 0;
        std::vector<BYTE> data;
        // Reading must keep working in all three setups.
        EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\USB", "v", &type, &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(data, (std::vector<BYTE>{1, 0, 0, 0}));

        std::ifstream after(file, std::ios::binary);
        std::string bytesAfter((std::istreambuf_iterator<char>(after)), {});
        // A refused write must leave the file untouched down to the byte, not just keep its
        // values.
        EXPECT_EQ(bytesAfter, bytesBefore);
        // Gives the rights back so that the next round can remove the file and make a new one.
        chmod(dir_.c_str(), 0755);
        if (c.otherOwner)
            chown(file.c_str(), 0, 0);
        chmod(file.c_str(), 0644);
    }
}

TEST_F(RegistryTest, ModeChangeTakesEffectAtTheNextOpen) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "W", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Shows that the hive is writable to begin with, so the later refusal can be put down to the
    // mode alone.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "W", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(chmod((dir_ + "/HKCU.db").c_str(), 0400), 0);
    // Unlike in other tests there is no RegResetHiveLocations call in between: the mode has to be
    // looked at again on each open, not remembered from the first.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "W", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(chmod((dir_ + "/HKCU.db").c_str(), 0600), 0);
    // The change works in both directions; an earlier refusal is not remembered either.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "W", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingHiveInAReadOnlyFolderReadsEmptyAndIsNotCreated) {
    // No hive file exists yet, and with this mode none may be added to the folder.
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    HKEY key = nullptr;
    // For a reader a missing hive is an empty one: the key is not found, and the root can still be
    // queried, with zero subkeys.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD subKeys = 9;
    EXPECT_EQ(RegQueryInfoKey(HKEY_LOCAL_MACHINE, &subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    // Writing is where the folder's mode matters, and the code is the same as for a hive file that
    // cannot be written.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM", KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_NE(access((dir_ + "/HKLM.db").c_str(), F_OK), 0);
    chmod(dir_.c_str(), 0755);
}

}  // namespace
}  // namespace velmo::reg::test
