// Reading the save folders with their shell-folder fallbacks.
#include "store/FolderFallback.h"

#include "store/Schema.h"
#include "store/StoreValues.h"

namespace velmo::store {

namespace {
std::string Lookup(const ShellFolderLookup& lookup, FolderKind kind) {
    return lookup ? lookup(kind) : std::string();
}
}  // namespace

const char* FolderValueName(FolderKind kind) {
    switch (kind) {
        case FolderKind::Pictures:
            return kPicFilePath;
        case FolderKind::Videos:
            return kVideoFilePath;
        case FolderKind::Music:
            return kAudioFilePath;
    }
    return kPicFilePath;
}

std::string FallbackFolder(FolderKind kind, const ShellFolderLookup& lookup) {
    std::string folder = Lookup(lookup, kind);
    if (kind != FolderKind::Pictures && folder.empty())
        folder = Lookup(lookup, FolderKind::Pictures);
    return folder;
}

std::string FactoryFolder(FolderKind kind, const ShellFolderLookup& lookup) {
    if (kind == FolderKind::Music)
        return Lookup(lookup, kind);
    return FallbackFolder(kind, lookup);
}

std::string ReadFolderWithFallback(KeyValueStore& store, StoreKey settingValueKey, FolderKind kind,
                                   const ShellFolderLookup& lookup, bool* replaced) {
    const char* name = FolderValueName(kind);
    std::string folder;
    DWORD bytes = 0;
    LONG rc = ReadText(store, settingValueKey, name, kFolderBufferBytes, &folder, &bytes);
    bool empty = rc != ERROR_SUCCESS || bytes == 0 || folder.empty();
    if (replaced != nullptr)
        *replaced = empty;
    if (!empty)
        return folder;
    folder = FallbackFolder(kind, lookup);
    // The folder is used either way; one that could not be stored is simply
    // looked up again on the next read.
    (void)WriteText(store, settingValueKey, name, folder);
    return folder;
}

}  // namespace velmo::store
