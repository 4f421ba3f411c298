// The Win32-shaped registry calls: handle bookkeeping, key paths, access
// masks and the virtual HKEY_USERS root, over the hives of Hive.cpp.
#include "registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "Hive.h"

namespace velmo::reg {

using internal::Hive;
using internal::HiveFor;
using internal::HiveKind;
using internal::kRootKeyId;

// Implements the registry calls over the hives by turning a handle into a hive, a key id and
// access rights, then running the work under that hive's mutex. Predefined roots are static
// objects, while opened handles live on the heap and are listed in gHandles, which decides whether
// a pointer is still a valid handle. Reads run inside a read batch. Writes run between BeginOp and
// EndOp and check again there that the key exists. HKEY_USERS has no hive of its own: its one
// child, .DEFAULT, leads into the default user's hive. The transaction calls at the end keep hive
// mutexes locked between a begin and its end on the same thread.
struct KeyObject {
    enum class Kind { Predefined, HiveKey, UsersRoot };
    Kind kind;
    HiveKind root;    // for Predefined
    Hive* hive;       // for HiveKey
    std::int64_t id;  // for HiveKey
    REGSAM sam;
};

namespace {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxPathDepth = 512;  // as deep as the system's own registry goes
constexpr size_t kMaxValueNameLength = 16383;
// Asking for one of these rights makes an open fail early when the hive cannot be written, instead
// of at the first write.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /*DELETE*/ |
                                0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;
const char* const kDefaultUserKey = ".DEFAULT";

KeyObject gCurrentUser{KeyObject::Kind::Predefined, HiveKind::CurrentUser, nullptr, 0,
                       KEY_ALL_ACCESS};
KeyObject gUsers{KeyObject::Kind::UsersRoot, HiveKind::DefaultUser, nullptr, 0, KEY_ALL_ACCESS};
KeyObject gLocalMachine{KeyObject::Kind::Predefined, HiveKind::LocalMachine, nullptr, 0,
                        KEY_ALL_ACCESS};

std::mutex gHandlesMutex;
// Held by pointer and not destroyed at exit, so destructors of other static objects can still
// close or use handles.
std::unordered_set<KeyObject*>* gHandles = new std::unordered_set<KeyObject*>();

// A copy of what a handle refers to, taken under the handle lock so that a
// handle closed by another thread meanwhile cannot be read after its free.
struct Ref {
    bool usersRoot = false;
    Hive* hive = nullptr;
    std::int64_t id = 0;
    REGSAM sam = 0;
};

// Fills ref from a handle. For HKEY_USERS ref->hive stays null, so callers must test usersRoot
// before they touch the hive.
[[nodiscard]] LONG Resolve(HKEY key, Ref* ref) {
    // The predefined handles are compared by address and need no lock, as they are not in gHandles
    // and are not freed.
    if (key == &gCurrentUser || key == &gLocalMachine) {
        ref->hive = HiveFor(key->root);
        ref->id = kRootKeyId;
        ref->sam = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (key == &gUsers) {
        ref->usersRoot = true;
        ref->sam = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    // Membership is tested before key is dereferenced, since the pointer may belong to a handle
    // that is already closed.
    if (!key || gHandles->count(key) == 0)
        return ERROR_INVALID_HANDLE;
    ref->usersRoot = key->kind == KeyObject::Kind::UsersRoot;
    ref->hive = key->hive;
    ref->id = key->id;
    ref->sam = key->sam;
    return ERROR_SUCCESS;
}

// Registers a new handle that lives until RegCloseKey deletes it. The CurrentUser kind is only a
// filler: Resolve reads root for the predefined handles alone. Returns null when the object cannot
// be allocated.
HKEY NewHandle(const Ref& ref, REGSAM sam) {
    auto* obj = new (std::nothrow)
        KeyObject{ref.usersRoot ? KeyObject::Kind::UsersRoot : KeyObject::Kind::HiveKey,
                  HiveKind::CurrentUser, ref.hive, ref.id, sam};
    if (!obj)
        return nullptr;
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    gHandles->insert(obj);
    return obj;
}

[[nodiscard]] bool IEquals(const std::string& a, const char* b) {
    return internal::FoldName(a) == internal::FoldName(b);
}

// Splits a '\'-separated path; empty components (doubled or trailing
// separators) are skipped as the system's tools do.
[[nodiscard]] LONG SplitPath(const std::string& path, std::vector<std::string>* parts) {
    parts->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            // The limit counts bytes: a component of 255 passes and one of 256 fails the whole
            // path.
            if (end - start > kMaxKeyNameLength)
                return ERROR_INVALID_PARAMETER;
            parts->push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts->size() > kMaxPathDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Turns a path below HKEY_USERS into one below the default user's hive root.
// ERROR_SUCCESS with *atUsersRoot when the path names the virtual root itself.
[[nodiscard]] LONG EnterUsers(std::vector<std::string>* parts, Ref* ref, bool* atUsersRoot) {
    *atUsersRoot = false;
    if (parts->empty()) {
        *atUsersRoot = true;
        return ERROR_SUCCESS;
    }
    if (!IEquals((*parts)[0], kDefaultUserKey))
        return ERROR_FILE_NOT_FOUND;
    // Dropping .DEFAULT makes the rest relative to the hive root, so .DEFAULT\Software becomes
    // Software below kRootKeyId. ref->sam keeps the rights of the handle used.
    parts->erase(parts->begin());
    ref->usersRoot = false;
    ref->hive = HiveFor(HiveKind::DefaultUser);
    ref->id = kRootKeyId;
    return ERROR_SUCCESS;
}

// Walks parts from start, which must still exist. *found is the number of
// parts that exist; *id the deepest key reached.
[[nodiscard]] LONG Walk(Hive* hive, std::int64_t start, const std::vector<std::string>& parts,
                        size_t* found, std::int64_t* id) {
    *id = start;
    *found = 0;
    // The key behind an open handle can have been deleted meanwhile, so the start is checked even
    // when parts is empty.
    LONG rc = hive->KeyExists(start);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (const auto& part : parts) {
        std::int64_t child = 0;
        rc = hive->FindChild(*id, part, &child);
        // A missing component is not an error here; callers compare *found with parts.size(). With
        // only A present, A\B\C gives *found 1 and the id of A, which is where RegCreateKeyEx goes
        // on.
        if (rc == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        *id = child;
        ++*found;
    }
    return ERROR_SUCCESS;
}

// Holds one read transaction for the reads of a call.
class ReadBatch {
  public:
    explicit ReadBatch(Hive* hive) : hive_(hive) { hive_->BeginRead(); }
    // Ending in the destructor covers early returns; the class is not copyable, so one BeginRead
    // gets one EndRead.
    ~ReadBatch() { hive_->EndRead(); }
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

  private:
    Hive* hive_;
};

// Readies hive for reading and walks parts from start in one read
// transaction; the caller holds the hive's lock.
[[nodiscard]] LONG LookUp(Hive* hive, std::int64_t start, const std::vector<std::string>& parts,
                          size_t* found, std::int64_t* id) {
    LONG rc = hive->ReadyRead();
    if (rc != ERROR_SUCCESS)
        return rc;
    ReadBatch batch(hive);
    return Walk(hive, start, parts, found, id);
}

// Resolve and SplitPath for the calls that take a subkey.
[[nodiscard]] LONG ResolvePath(HKEY key, const std::string& subKey, Ref* ref,
                               std::vector<std::string>* parts) {
    LONG rc = Resolve(key, ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    return SplitPath(subKey, parts);
}

// Runs read on ref's key in one read transaction, once the key is known to
// still exist.
template <class Read>
[[nodiscard]] LONG ReadKey(const Ref& ref, Read read) {
    // The mutex is recursive, so a thread that already holds it through detail::BeginTransaction
    // can still read. The batch is declared after the lock and therefore ends before the mutex is
    // released.
    std::lock_guard<std::recursive_mutex> lock(ref.hive->Mutex());
    LONG rc = ref.hive->ReadyRead();
    ReadBatch batch(ref.hive);
    if (rc == ERROR_SUCCESS)
        rc = ref.hive->KeyExists(ref.id);
    if (rc == ERROR_SUCCESS)
        rc = read(ref.hive);
    return rc;
}

// Runs write on ref's key as one write operation, once the key is known to
// still exist.
template <class Write>
[[nodiscard]] LONG WriteKey(const Ref& ref, Write write) {
    std::lock_guard<std::recursive_mutex> lock(ref.hive->Mutex());
    // If BeginOp fails there is no operation to end. Once it succeeds, each path must reach EndOp,
    // which gets the outcome so far and supplies the final result.
    LONG rc = ref.hive->BeginOp();
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ref.hive->KeyExists(ref.id);
    if (rc == ERROR_SUCCESS)
        rc = write(ref.hive);
    return ref.hive->EndOp(rc);
}

[[nodiscard]] LONG CheckValueName(const std::string& name) {
    return name.size() > kMaxValueNameLength ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// A name with a NUL or a line break could be stored but never printed,
// addressed or exported whole again; such names are not made.
[[nodiscard]] LONG CheckNewName(const std::string& name) {
    return NameIsStorable(name) ? ERROR_SUCCESS : ERROR_INVALID_NAME;
}

}  // namespace

bool NameIsStorable(const std::string& name) {
    // The length 3 is needed because the set starts with a NUL: built from the bare literal, the
    // string would be empty and every name would pass.
    return name.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

HKEY RootCurrentUser() {
    return &gCurrentUser;
}
HKEY RootUsers() {
    return &gUsers;
}
HKEY RootLocalMachine() {
    return &gLocalMachine;
}

// Opens an existing key; an empty subKey gives a second handle on the same key. *result is cleared
// first, so a failed call leaves it null.
LONG RegOpenKeyEx(HKEY key, const std::string& subKey, DWORD /*options*/, REGSAM sam,
                  HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Ref ref;
    std::vector<std::string> parts;
    LONG rc = ResolvePath(key, subKey, &ref, &parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot) {
        bool atRoot = false;
        rc = EnterUsers(&parts, &ref, &atRoot);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (atRoot) {
            // The virtual root has nothing to write to, so it can be opened for reading only.
            if (sam & kWriteRights)
                return ERROR_ACCESS_DENIED;
            *result = NewHandle(ref, sam);
            return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
        }
    }
    // Held until the handle is made, so no other thread of this process can change the hive
    // between finding the key and checking whether it is writable.
    std::lock_guard<std::recursive_mutex> lock(ref.hive->Mutex());
    size_t found = 0;
    std::int64_t id = 0;
    rc = LookUp(ref.hive, ref.id, parts, &found, &id);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (found < parts.size())
        return ERROR_FILE_NOT_FOUND;
    if ((sam & kWriteRights) && !ref.hive->WritableCached())
        return ERROR_ACCESS_DENIED;
    ref.id = id;
    *result = NewHandle(ref, sam);
    return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

// Opens the key if the whole path exists and otherwise makes the missing tail in one write
// operation. A look without the write lock comes first, so that a plain open does not start a
// write.
LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM sam, HKEY* result,
                    DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Ref ref;
    std::vector<std::string> parts;
    LONG rc = ResolvePath(key, subKey, &ref, &parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot) {
        bool atRoot = false;
        rc = EnterUsers(&parts, &ref, &atRoot);
        // Nothing but the default user's profile can be made below HKEY_USERS.
        if (rc == ERROR_FILE_NOT_FOUND)
            return ERROR_ACCESS_DENIED;
        if (rc != ERROR_SUCCESS)
            return rc;
        if (atRoot) {
            if (sam & kWriteRights)
                return ERROR_ACCESS_DENIED;
            *result = NewHandle(ref, sam);
            if (disposition)
                *disposition = 2;
            return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
        }
    }
    Hive* hive = ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive->Mutex());
    size_t found = 0;
    std::int64_t id = 0;
    rc = LookUp(hive, ref.id, parts, &found, &id);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Disposition 2 means the key was already there and 1 means it was created, as in Win32.
    DWORD disp = 2;
    if (found < parts.size()) {
        // The right to create is asked of the handle passed in, and only when something is
        // missing; sam describes the new handle.
        if (!(ref.sam & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // Names are checked before the write begins, so a bad one further down the path leaves no
        // half-made chain. Parts that already exist are not checked and can still be opened.
        for (size_t i = found; i < parts.size(); ++i) {
            if (CheckNewName(parts[i]) != ERROR_SUCCESS)
                return ERROR_INVALID_NAME;
        }
        rc = hive->BeginOp();
        if (rc != ERROR_SUCCESS)
            return rc;
        // Walk again inside the write lock: another process may have made some.
        rc = Walk(hive, ref.id, parts, &found, &id);
        // Decided after the second walk: if another process has made the whole path in the
        // meantime, disp stays 2 and the loop below does nothing.
        if (found < parts.size())
            disp = 1;
        for (size_t i = found; rc == ERROR_SUCCESS && i < parts.size(); ++i) {
            // id is both parent and result, so each new key becomes the parent of the next. For
            // A\B\C with A present, B is made below A and then C below B.
            rc = hive->CreateChild(id, parts[i], &id);
        }
        rc = hive->EndOp(rc);
        if (rc != ERROR_SUCCESS)
            return rc;
    } else if ((sam & kWriteRights) && !hive->WritableCached()) {
        // Nothing had to be made, so BeginOp has not shown that the hive can be written; the same
        // check as in RegOpenKeyEx stands in for it.
        return ERROR_ACCESS_DENIED;
    }
    ref.id = id;
    *result = NewHandle(ref, sam);
    if (!*result)
        return ERROR_OUTOFMEMORY;
    if (disposition)
        *disposition = disp;
    return ERROR_SUCCESS;
}

// Closing a predefined root succeeds and does nothing, since those objects are static.
LONG RegCloseKey(HKEY key) {
    if (key == &gCurrentUser || key == &gUsers || key == &gLocalMachine)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    // Erasing under the lock lets one of two racing closes win; the other gets
    // ERROR_INVALID_HANDLE and does not reach the delete.
    if (!key || gHandles->erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

// Copies a value into a caller's buffer with the Win32 size protocol, on top of RegGetValue.
// Without data it only reports type and size.
LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    DWORD valueType = 0;
    std::vector<BYTE> bytes;
    LONG rc = RegGetValue(key, valueName, &valueType, &bytes);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A longer value could not be reported, because size is a 32-bit count.
    if (bytes.size() > 0xFFFFFFFFu)
        return ERROR_MORE_DATA;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (type)
        *type = valueType;
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    // With a buffer of 2 bytes for a 4-byte value, *size becomes 4, nothing is copied and the
    // caller can retry. The type has already been stored by then.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegGetValue(HKEY key, const std::string& valueName, DWORD* type, std::vector<BYTE>* data) {
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot)
        return ERROR_FILE_NOT_FOUND;
    rc = CheckValueName(valueName);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::lock_guard<std::recursive_mutex> lock(ref.hive->Mutex());
    rc = ref.hive->ReadyRead();
    ReadBatch batch(ref.hive);
    if (rc == ERROR_SUCCESS)
        rc = ref.hive->GetValue(ref.id, valueName, type, data);
    // A missing value and a deleted key look alike to the caller, so the key is checked to tell
    // them apart. Doing this only after a miss spares successful reads the extra query, unlike
    // ReadKey, which checks first.
    if (rc == ERROR_FILE_NOT_FOUND && ref.hive->KeyExists(ref.id) == ERROR_KEY_DELETED) {
        rc = ERROR_KEY_DELETED;
    }
    return rc;
}

LONG RegSetValueEx(HKEY key, const std::string& valueName, DWORD type, const BYTE* data,
                   DWORD size) {
    // Null data is accepted when size is 0, which stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    // HKEY_USERS itself holds no values, so setting one is refused whatever rights the handle has.
    if (ref.usersRoot || !(ref.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // A name that is too long gives ERROR_INVALID_PARAMETER and one with a forbidden character
    // ERROR_INVALID_NAME; both are found before a write begins.
    rc = CheckValueName(valueName);
    if (rc == ERROR_SUCCESS)
        rc = CheckNewName(valueName);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Capturing by reference is fine because WriteKey runs the lambda before it returns.
    return WriteKey(
        ref, [&](Hive* hive) { return hive->SetValue(ref.id, valueName, type, data, size); });
}

LONG RegDeleteValue(HKEY key, const std::string& valueName) {
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Tested before the access right: there is no value here to delete, so the answer is not found
    // rather than denied.
    if (ref.usersRoot)
        return ERROR_FILE_NOT_FOUND;
    if (!(ref.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    rc = CheckValueName(valueName);
    if (rc != ERROR_SUCCESS)
        return rc;
    return WriteKey(ref, [&](Hive* hive) { return hive->DeleteValue(ref.id, valueName); });
}

namespace {

// Shared by RegDeleteKey and RegDeleteTree. With tree false the key must have
// no subkeys; an empty subKey with tree true clears everything below key.
[[nodiscard]] LONG DeleteKey(HKEY key, const std::string& subKey, bool tree) {
    Ref ref;
    std::vector<std::string> parts;
    LONG rc = ResolvePath(key, subKey, &ref, &parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot) {
        bool atRoot = false;
        rc = EnterUsers(&parts, &ref, &atRoot);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (atRoot)
            return ERROR_ACCESS_DENIED;
        // The default user's profile itself stays; only what is inside it goes.
        if (parts.empty())
            return ERROR_ACCESS_DENIED;
    }
    Hive* hive = ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive->Mutex());
    rc = hive->ReadyRead();
    if (rc != ERROR_SUCCESS)
        return rc;
    // Only a tree delete with an empty path keeps the key itself; RegDeleteTree(key, "A") removes
    // A together with its contents.
    bool clearBelow = tree && parts.empty();
    if (parts.empty() && !clearBelow && (key == &gCurrentUser || key == &gLocalMachine)) {
        return ERROR_ACCESS_DENIED;  // a hive's root is never deleted
    }
    size_t found = 0;
    std::int64_t id = 0;
    // Look before taking the write lock, so that deleting what is not there
    // creates no hive file.
    {
        ReadBatch batch(hive);
        rc = Walk(hive, ref.id, parts, &found, &id);
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    if (found < parts.size())
        return ERROR_FILE_NOT_FOUND;
    rc = hive->BeginOp();
    if (rc != ERROR_SUCCESS)
        return rc;
    // Another process may have changed the path between the first look and the write lock, so the
    // id found earlier is not reused.
    rc = Walk(hive, ref.id, parts, &found, &id);
    if (rc == ERROR_SUCCESS && found < parts.size())
        rc = ERROR_FILE_NOT_FOUND;
    // The earlier test only knows the predefined handles. This one also catches a hive root
    // reached through an opened handle.
    if (rc == ERROR_SUCCESS && id == kRootKeyId && !clearBelow)
        rc = ERROR_ACCESS_DENIED;
    // The check for subkeys runs inside the write operation, so no other writer can add one
    // between it and the delete.
    if (rc == ERROR_SUCCESS && !tree) {
        bool has = false;
        rc = hive->HasChildren(id, &has);
        if (rc == ERROR_SUCCESS && has)
            rc = ERROR_ACCESS_DENIED;
    }
    if (rc == ERROR_SUCCESS)
        rc = hive->DeleteBelow(id);
    // Contents go first and the key last, in the same operation; a failure on the way is handed to
    // EndOp.
    if (rc == ERROR_SUCCESS && !clearBelow)
        rc = hive->DeleteKeyRow(id);
    return hive->EndOp(rc);
}

}  // namespace

LONG RegDeleteKey(HKEY key, const std::string& subKey) {
    return DeleteKey(key, subKey, false);
}

LONG RegDeleteTree(HKEY key, const std::string& subKey) {
    return DeleteKey(key, subKey, true);
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS. Outside a transaction each call reads
// separately, so a change by another writer between two calls can shift the positions.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
    if (!name)
        return ERROR_INVALID_PARAMETER;
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot) {
        if (index > 0)
            return ERROR_NO_MORE_ITEMS;
        *name = kDefaultUserKey;
        return ERROR_SUCCESS;
    }
    return ReadKey(ref, [&](Hive* hive) { return hive->EnumKey(ref.id, index, name); });
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<BYTE>* data) {
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot)
        return ERROR_NO_MORE_ITEMS;
    return ReadKey(ref,
                   [&](Hive* hive) { return hive->EnumValue(ref.id, index, name, type, data); });
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values) {
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (ref.usersRoot) {
        // These counts agree with the enumeration calls: one subkey, .DEFAULT, and no values.
        if (subKeys)
            *subKeys = 1;
        if (values)
            *values = 0;
        return ERROR_SUCCESS;
    }
    return ReadKey(ref, [&](Hive* hive) { return hive->Counts(ref.id, subKeys, values); });
}

std::string MachineHiveFolder() {
    return internal::MachineFolder();
}

std::string HiveFile(HKEY root) {
    Ref ref;
    if (Resolve(root, &ref) != ERROR_SUCCESS)
        return std::string();
    // ref.hive is null for HKEY_USERS, so the default user's hive is named directly.
    if (ref.usersRoot)
        return HiveFor(HiveKind::DefaultUser)->Path();
    return ref.hive->Path();
}

std::string HiveProblem(HKEY root) {
    Ref ref;
    if (Resolve(root, &ref) != ERROR_SUCCESS)
        return std::string();
    Hive* hive = ref.usersRoot ? HiveFor(HiveKind::DefaultUser) : ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive->Mutex());
    return hive->LastProblem();
}

void RegResetHiveLocations() {
    internal::ResetLocations();
}

namespace detail {

namespace {
// The hives this thread holds open transactions on, innermost last; their
// mutexes stay locked from BeginTransaction to the matching EndTransaction.
thread_local std::vector<Hive*> tTransactions;
}  // namespace

// Starts a transaction on the hive behind key. The matching EndTransaction must run on the same
// thread, because both the mutex and the list of open transactions belong to it.
LONG BeginTransaction(HKEY key) {
    Ref ref;
    LONG rc = Resolve(key, &ref);
    if (rc != ERROR_SUCCESS)
        return rc;
    Hive* hive = ref.usersRoot ? HiveFor(HiveKind::DefaultUser) : ref.hive;
    // Locked by hand rather than with a guard, since the lock has to outlast this function; the
    // failure path must therefore unlock it itself.
    hive->Mutex().lock();
    rc = hive->BeginTransaction();
    if (rc != ERROR_SUCCESS) {
        hive->Mutex().unlock();
        return rc;
    }
    tTransactions.push_back(hive);
    return ERROR_SUCCESS;
}

namespace {
// The hives of this thread's group transaction, their mutexes held.
thread_local std::vector<Hive*> tGroup;
}  // namespace

LONG BeginGroupTransaction(const std::vector<HKEY>& roots, size_t* failedRoot) {
    size_t scratch = 0;
    if (!failedRoot)
        failedRoot = &scratch;
    *failedRoot = 0;
    // A thread can have one group open at a time; a second begin is refused before anything is
    // locked.
    if (!tGroup.empty() || roots.empty())
        return ERROR_INVALID_PARAMETER;
    std::vector<Hive*> hives;
    std::vector<size_t> rootOf;
    for (size_t i = 0; i < roots.size(); ++i) {
        Ref ref;
        *failedRoot = i;
        LONG rc = Resolve(roots[i], &ref);
        if (rc != ERROR_SUCCESS)
            return rc;
        Hive* hive = ref.usersRoot ? HiveFor(HiveKind::DefaultUser) : ref.hive;
        // Several roots may lead to one hive, which must join the group once. Roots HKCU, a key
        // below HKCU and HKLM give two hives and rootOf {0, 2}, so a failure in hive 1 is reported
        // as root 2.
        if (std::find(hives.begin(), hives.end(), hive) == hives.end()) {
            hives.push_back(hive);
            rootOf.push_back(i);
        }
    }
    // Always taken in the order of the roots given; callers give them in
    // one fixed order.
    for (Hive* hive : hives)
        hive->Mutex().lock();
    size_t failedHive = 0;
    LONG rc = Hive::BeginGroupTransaction(hives, &failedHive);
    if (rc != ERROR_SUCCESS) {
        *failedRoot = rootOf[failedHive];
        // No mutex may stay locked after a failed begin, as EndGroupTransaction will refuse to run
        // while tGroup is empty.
        for (auto it = hives.rbegin(); it != hives.rend(); ++it)
            (*it)->Mutex().unlock();
        return rc;
    }
    tGroup = std::move(hives);
    return ERROR_SUCCESS;
}

LONG EndGroupTransaction(bool commit) {
    if (tGroup.empty())
        return ERROR_INVALID_PARAMETER;
    std::vector<Hive*> hives = std::move(tGroup);
    // A moved-from vector is not guaranteed to be empty, and the next begin relies on
    // tGroup.empty().
    tGroup.clear();
    LONG rc = Hive::EndGroupTransaction(hives, commit);
    // The mutexes are released whether or not the commit worked; the caller learns the outcome
    // from rc alone.
    for (auto it = hives.rbegin(); it != hives.rend(); ++it)
        (*it)->Mutex().unlock();
    return rc;
}

// Ends the innermost open transaction of this thread and ignores key, so begins and ends must nest
// strictly.
LONG EndTransaction(HKEY /*key*/, bool commit) {
    if (tTransactions.empty())
        return ERROR_INVALID_PARAMETER;
    Hive* hive = tTransactions.back();
    // Removed before the outcome is known: even a failed commit ends the entry and unlocks the
    // hive.
    tTransactions.pop_back();
    LONG rc = hive->EndTransaction(commit);
    hive->Mutex().unlock();
    return rc;
}

}  // namespace detail

}  // namespace velmo::reg
