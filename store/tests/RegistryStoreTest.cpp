// The key-value layer on the real registry hives: the same rules the
// in-memory store follows, which the logic above relies on.
#include <testsupport/TempRegistry.h>

#include "store/ProfileBlock.h"
#include "store/RegistryStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"
#include "TransactionCases.h"

namespace velmo::store {
namespace {

using RegistryStoreTest = testsupport::TempRegistryTest;

TEST_F(RegistryStoreTest, OpenCreateReadWriteClose) {
    RegistryStore store;
    StoreKey key = nullptr;
    EXPECT_EQ(store.Open(kRootKeyPath, kFullAccess, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(store.Create(kSettingValueKeyPath, kFullAccess, &key), ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);

    ASSERT_EQ(WriteFlagString(store, key, kCapAudio, true), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(store, key, kAudioIndex, 2), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(store, key, kAudioDevice, "Mic"), ERROR_SUCCESS);
    ASSERT_EQ(store.Close(key), ERROR_SUCCESS);

    // The parent was created with the key, and names fold case.
    ScopedKey root(store);
    EXPECT_EQ(root.Open(kRootKeyPath), ERROR_SUCCESS);
    ScopedKey settings(store);
    ASSERT_EQ(settings.Open("software\\velmowebcam\\settingvalue"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(store.Read(settings.Get(), "capaudio", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 1u);
    EXPECT_TRUE(ReadFlagString(store, settings.Get(), kCapAudio));
    DWORD index = 0;
    EXPECT_EQ(ReadDword(store, settings.Get(), kAudioIndex, &index), ERROR_SUCCESS);
    EXPECT_EQ(index, 2u);

    // A buffer too small fails and leaves the buffer alone.
    BYTE small[2] = {0x55, 0x55};
    size = sizeof small;
    EXPECT_EQ(store.Read(settings.Get(), kAudioDevice, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(small[0], 0x55);

    // Values enumerate in the order they were created.
    DWORD count = 0;
    ASSERT_EQ(store.CountValues(settings.Get(), &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    std::string name;
    ASSERT_EQ(store.EnumValueName(settings.Get(), 1, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, kAudioIndex);
    EXPECT_EQ(store.EnumValueName(settings.Get(), 3, &name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryStoreTest, TransactionsNestAndRollBack) {
    RegistryStore store;
    testcases::CheckTransactions(store);
}

TEST_F(RegistryStoreTest, ProfilesSurviveTheHiveByteForByte) {
    RegistryStore store;
    ProfileBlock block;
    for (DWORD i = 0; i < ProfileBlock::kBytes; ++i)
        block.Data()[i] = static_cast<BYTE>(255 - i);
    const std::string path = kModelKeyTable[0].PropertiesPath;
    {
        ScopedKey key(store);
        ASSERT_EQ(key.Create(path), ERROR_SUCCESS);
        ASSERT_EQ(WriteProfile(store, key.Get(), 3, block), ERROR_SUCCESS);
    }
    reg::RegResetHiveLocations();  // read back through a fresh connection
    ProfileBlock read;
    ASSERT_EQ(LoadProfileValue(store, path, 3, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, block);
}

}  // namespace
}  // namespace velmo::store
