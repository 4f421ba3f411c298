// The save folders' fallbacks to the user's shell folders.
#include "store/FolderFallback.h"
#include "store/MemoryStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"

#include <gtest/gtest.h>

namespace velmo::store {
namespace {

// Checks which folder is used when a stored save folder is missing, empty or too long, and that
// the replacement is written back. The fixture joins an in-memory store, an open settings key and
// a set of made-up shell folders that tests can change. A test prepares the stored value, calls
// the fallback with the lookup, then compares both the returned folder and the raw bytes left in
// the store.
struct FakeFolders {
    std::string pictures = "/home/u/Pictures";
    std::string videos = "/home/u/Videos";
    std::string music = "/home/u/Music";
    ShellFolderLookup Lookup() const {
        // The lambda holds a pointer to this object and not copies of the folders, so later
        // changes to the members show up, and the object must outlive the lookup.
        return [this](FolderKind kind) {
            switch (kind) {
                case FolderKind::Pictures:
                    return pictures;
                case FolderKind::Videos:
                    return videos;
                case FolderKind::Music:
                    return music;
            }
            return std::string();
        };
    }
};

class FolderFallbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The key is created first so that Open finds it, still without values.
        memory.CreateKey(kSettingValueKeyPath);
        ASSERT_EQ(key.Open(kSettingValueKeyPath), ERROR_SUCCESS);
    }
    // A missing value and one with no bytes both come back empty here; a test that must tell them
    // apart asks GetValue.
    std::vector<BYTE> Stored(const char* name) {
        const MemoryStore::Value* v = memory.GetValue(kSettingValueKeyPath, name);
        return v ? v->data : std::vector<BYTE>{};
    }
    // This gives the bytes WriteText stores: the characters and one zero.
    static std::vector<BYTE> Sz(const std::string& s) {
        std::vector<BYTE> out(s.begin(), s.end());
        out.push_back(0);
        return out;
    }
    // The store is declared before the key that refers to it, so it is built first and destroyed
    // last.
    MemoryStore memory;
    ScopedKey key{memory};
    FakeFolders folders;
};

TEST_F(FolderFallbackTest, StoredFolderIsKept) {
    memory.SetString(kSettingValueKeyPath, kPicFilePath, "/data/photos");
    // The count is taken after the value is set, so any difference comes from the call under test.
    std::size_t writes = memory.WriteCount();
    // Starting from true shows that the call itself clears the flag.
    bool replaced = true;
    EXPECT_EQ(ReadFolderWithFallback(memory, key.Get(), FolderKind::Pictures, folders.Lookup(),
                                     &replaced),
              "/data/photos");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(memory.WriteCount(), writes);
}

TEST_F(FolderFallbackTest, EmptyOrUnreadableValueIsReplacedAndWrittenBack) {
    struct Case {
        const char* label;
        std::vector<BYTE> data;
        bool present;
    };
    const Case cases[] = {
        {"missing", {}, false},
        {"zero bytes", {}, true},
        {"empty text", {0}, true},
        {"longer than 512 bytes", std::vector<BYTE>(600, 'x'), true},
    };
    for (const Case& c : cases) {
        // The previous case left its replacement in the store; without this the "missing" case
        // would depend on its place in the list.
        memory.DeleteValue(kSettingValueKeyPath, kPicFilePath);
        if (c.present)
            memory.SetValue(kSettingValueKeyPath, kPicFilePath, REG_SZ, c.data);
        bool replaced = false;
        EXPECT_EQ(ReadFolderWithFallback(memory, key.Get(), FolderKind::Pictures, folders.Lookup(),
                                         &replaced),
                  folders.pictures)
            << c.label;
        EXPECT_TRUE(replaced) << c.label;
        // The 600-byte value is overwritten as well: it counts as unreadable and is not cut to
        // fit.
        EXPECT_EQ(Stored(kPicFilePath), Sz(folders.pictures)) << c.label;
    }
}

TEST_F(FolderFallbackTest, VideoAndMusicFallBackToPicturesWhenTheirFolderIsEmpty) {
    struct Case {
        FolderKind kind;
        const char* value;
        std::string videos, music, expected;
    };
    const Case cases[] = {
        {FolderKind::Videos, kVideoFilePath, "/v", "/m", "/v"},
        {FolderKind::Videos, kVideoFilePath, "", "/m", folders.pictures},
        {FolderKind::Music, kAudioFilePath, "/v", "/m", "/m"},
        {FolderKind::Music, kAudioFilePath, "/v", "", folders.pictures},
    };
    for (const Case& c : cases) {
        // A stored empty text forces the fallback in each case, whatever the last one wrote back.
        memory.SetString(kSettingValueKeyPath, c.value, "");
        folders.videos = c.videos;
        folders.music = c.music;
        EXPECT_EQ(ReadFolderWithFallback(memory, key.Get(), c.kind, folders.Lookup()), c.expected);
        EXPECT_EQ(Stored(c.value), Sz(c.expected));
    }
}

TEST_F(FolderFallbackTest, FactoryFoldersOfTheDefaultButton) {
    folders.videos = "";
    folders.music = "";
    EXPECT_EQ(FactoryFolder(FolderKind::Pictures, folders.Lookup()), folders.pictures);
    EXPECT_EQ(FactoryFolder(FolderKind::Videos, folders.Lookup()), folders.pictures);
    // Here the two functions differ: for videos the default button also falls back to the pictures
    // folder, but for music it gives an empty text, while FallbackFolder goes on to pictures.
    EXPECT_EQ(FactoryFolder(FolderKind::Music, folders.Lookup()), "");
    EXPECT_EQ(FallbackFolder(FolderKind::Music, folders.Lookup()), folders.pictures);
    // A missing lookup is allowed and gives an empty folder.
    EXPECT_EQ(FallbackFolder(FolderKind::Pictures, nullptr), "");
}

TEST_F(FolderFallbackTest, FailedWriteBackStillGivesTheReplacement) {
    // The write fails for this one value name, so the caller gets the folder although nothing is
    // stored.
    memory.FailWrite(kAudioFilePath);
    EXPECT_EQ(ReadFolderWithFallback(memory, key.Get(), FolderKind::Music, folders.Lookup()),
              folders.music);
    EXPECT_EQ(memory.GetValue(kSettingValueKeyPath, kAudioFilePath), nullptr);
}

}  // namespace
}  // namespace velmo::store
