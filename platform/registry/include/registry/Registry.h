// The registry: three hives (current user, default user, local machine), each a
// transactional SQLite database file, reached through Win32-shaped calls.
//
// Every call returns a Win32 error code: ERROR_SUCCESS (0), ERROR_FILE_NOT_FOUND
// (2) for a missing key or value, ERROR_ACCESS_DENIED (5) for a write to a hive
// this user may not write, ERROR_INVALID_HANDLE (6), ERROR_INVALID_PARAMETER (87),
// ERROR_MORE_DATA (234) when a caller's buffer is too small, ERROR_NO_MORE_ITEMS
// (259) past the last item of an enumeration, ERROR_CANTWRITE (1013) for a failed
// write, ERROR_CANTREAD (1012) for a failed read, ERROR_BADDB (1009) when a
// damaged hive file had to be moved aside, ERROR_KEY_DELETED (1018) for a handle
// whose key was deleted meanwhile (by this or another process), ERROR_INVALID_NAME
// (123) for a new key or value name with a NUL or a line break, ERROR_BUSY (170)
// when another program held the hive locked for longer than the wait bound
// ("the settings are in use by another program"). Nothing throws. Every write is
// durable when the call returns, and any number of processes may use one hive at once.
//
// Key and value names are case-insensitive and case-preserving (ASCII folding);
// "" is a key's default value. Paths use '\' between key names.
//
// Where the hives live: with VELMO_REGISTRY_DIR set, all three are in that folder
// as HKCU.db, HKU_DEFAULT.db and HKLM.db. Otherwise the current user's hive is
// $XDG_CONFIG_HOME/velmo-webcam/HKCU.db (~/.config when unset), created 0600, and
// the default user's and local machine's are "registry/HKU_DEFAULT.db" and
// "registry/HKLM.db" beside the running program (the installation prefix).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velmo/Win32Error.h>

namespace velmo::reg {

using REGSAM = std::uint32_t;

struct KeyObject;
using HKEY = KeyObject*;

// Predefined roots. They are never closed and need no open.
HKEY RootCurrentUser();
HKEY RootUsers();
HKEY RootLocalMachine();
#define HKEY_CURRENT_USER (::velmo::reg::RootCurrentUser())
#define HKEY_USERS (::velmo::reg::RootUsers())
#define HKEY_LOCAL_MACHINE (::velmo::reg::RootLocalMachine())

// HKEY_USERS holds exactly one subkey of ours, ".DEFAULT", stored in the
// default user's hive file.

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens an existing key. ERROR_FILE_NOT_FOUND when it does not exist;
// ERROR_ACCESS_DENIED when sam asks for write access to a hive that this user
// cannot write. *result is null on failure. A handle keeps its access mask:
// setting or deleting values through it needs KEY_SET_VALUE, creating subkeys
// below it needs KEY_CREATE_SUB_KEY, else ERROR_ACCESS_DENIED.
[[nodiscard]] LONG RegOpenKeyEx(HKEY key, const std::string& subKey, DWORD options, REGSAM sam,
                                HKEY* result);

// Whether a name may be given to a new key or value: it holds no NUL, CR or
// LF, which would make it print cut off and refuse to be exported.
[[nodiscard]] bool NameIsStorable(const std::string& name);

// Opens a key, creating it and its missing parents. *disposition (optional) is
// 1 when the key was created, 2 when it existed. ERROR_ACCESS_DENIED when a key
// must be made in a hive this user cannot write, or below a handle without
// KEY_CREATE_SUB_KEY, or below HKEY_USERS other than ".DEFAULT";
// ERROR_INVALID_PARAMETER for a key name over 255 bytes; ERROR_INVALID_NAME
// when a key to be made has a name that is not NameIsStorable. *result is null on failure.
[[nodiscard]] LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM sam, HKEY* result,
                                  DWORD* disposition = nullptr);

// Closes a handle. ERROR_INVALID_HANDLE for a handle that is not open (closed
// before, or never one of ours); closing a predefined root does nothing.
LONG RegCloseKey(HKEY key);

// Reads a value. type and data may be null. With data null, *size receives the
// value's length. With data given, *size is the buffer's length on entry; when
// the value does not fit, ERROR_MORE_DATA is returned, *size is set to the
// needed length and the buffer is not touched; otherwise the exact bytes are
// copied and *size is set to their count. ERROR_FILE_NOT_FOUND for a missing
// value (nothing is touched), ERROR_KEY_DELETED when the key is gone,
// ERROR_INVALID_PARAMETER for data without size.
[[nodiscard]] LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data,
                                   DWORD* size);

// Stores exactly size bytes of data under valueName with the given type,
// durably. ERROR_ACCESS_DENIED for a read-only hive or a handle without
// KEY_SET_VALUE, ERROR_KEY_DELETED when the key is gone,
// ERROR_INVALID_PARAMETER for a name over 16383 bytes or data null with size
// above 0, ERROR_INVALID_NAME for a name that is not NameIsStorable, ERROR_CANTWRITE when the write
// failed (nothing is changed then).
[[nodiscard]] LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type,
                                 const BYTE* data, DWORD size);

// Deletes one value; ERROR_FILE_NOT_FOUND when it is not there.
[[nodiscard]] LONG RegDeleteValue(HKEY key, const std::string& valueName);

// Deletes a key that has no subkeys, with its values. ERROR_ACCESS_DENIED when
// it has subkeys (nothing is deleted), when it is a hive's root or the hive is
// read-only; ERROR_FILE_NOT_FOUND when it does not exist.
[[nodiscard]] LONG RegDeleteKey(HKEY key, const std::string& subKey);

// Deletes a key with all of its subkeys and values ("" deletes everything below
// key and keeps key and its values). Errors as RegDeleteKey, except that subkeys
// are no reason to refuse.
[[nodiscard]] LONG RegDeleteTree(HKEY key, const std::string& subKey);

// Enumerations by index in a stable order (the order of creation; overwriting a
// value keeps its place). ERROR_NO_MORE_ITEMS past the last item,
// ERROR_KEY_DELETED when the key is gone. type and data of RegEnumValue may be null.
[[nodiscard]] LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);
[[nodiscard]] LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type,
                                std::vector<BYTE>* data);

// Counts of the immediate subkeys and of the values of key (either may be null).
// ERROR_KEY_DELETED when the key is gone.
[[nodiscard]] LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);

// Convenience for callers that want a whole value at once; errors as
// RegQueryValueEx. type and data may be null.
[[nodiscard]] LONG RegGetValue(HKEY key, const std::string& valueName, DWORD* type,
                               std::vector<BYTE>* data);

// The folder that holds the default-user and local-machine hives, and the file
// of each hive, as resolved for this process (for the tools and the installer).
// HiveFile gives "" for a handle that is not open; for HKEY_USERS it names the
// default user's hive.
std::string MachineHiveFolder();
std::string HiveFile(HKEY root);

// The last problem with a root's hive file that this process has told on
// stderr ("the settings file … is not a regular file; it is left alone",
// "… is read-only", "… cannot be opened: permission denied", "… is damaged;
// moved it aside as …"), or "" when there was none; for a caller that would
// otherwise guess at the cause.
std::string HiveProblem(HKEY root);

// Forgets the hive locations resolved so far and closes this process's hive
// connections, so that a changed VELMO_REGISTRY_DIR takes effect. Handles
// opened before keep working on the hive they were opened in.
void RegResetHiveLocations();

// Runs fn inside one write transaction of the hive that holds key, so that a
// whole import or copy lands at once or not at all. fn returns a Win32 code;
// anything but ERROR_SUCCESS rolls back and is returned.
template <typename Fn>
[[nodiscard]] LONG RegTransaction(HKEY key, Fn&& fn);

namespace detail {
[[nodiscard]] LONG BeginTransaction(HKEY key);
[[nodiscard]] LONG EndTransaction(HKEY key, bool commit);
// One transaction over the hives of several roots (each hive once, in the
// order given), committed once so that it lands in every hive or in none,
// even when the process is killed meanwhile. *failedRoot (optional) is the
// index of the root whose hive refused to begin.
[[nodiscard]] LONG BeginGroupTransaction(const std::vector<HKEY>& roots,
                                         size_t* failedRoot = nullptr);
[[nodiscard]] LONG EndGroupTransaction(bool commit);
}  // namespace detail

template <typename Fn>
[[nodiscard]] LONG RegTransaction(HKEY key, Fn&& fn) {
    LONG rc = detail::BeginTransaction(key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = fn();
    LONG end = detail::EndTransaction(key, rc == ERROR_SUCCESS);
    return rc != ERROR_SUCCESS ? rc : end;
}

}  // namespace velmo::reg
