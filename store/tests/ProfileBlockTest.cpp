// ProfileBlock layout, its byte-for-byte round trip through the store, and the
// factory-restore and store-current-profile algorithms.
#include "store/MemoryStore.h"
#include "store/ProfileBlock.h"

#include <gtest/gtest.h>

namespace velmo::store {
namespace {

// Checks the profile block from its byte layout up to the operations that move whole profiles
// between keys. Blocks filled from a seed make each profile recognisable, so a comparison shows
// which block ended up where. The restore tests share a fixture with a full set of defaults and a
// different set of user profiles. A rule that runs through them is that a failed read leaves the
// caller's block alone, and the restore then writes that old block on.
const std::string kProps = "Software\\VelmoWebcam\\6601\\Properties";
const std::string kDefaults = "Software\\VelmoWebcam\\6601\\PropertiesDefault";

// A block whose every byte differs, so any reordering or loss shows.
ProfileBlock Pattern(BYTE seed) {
    ProfileBlock block;
    // Seed 3 gives 3, 10, 17 and so on, wrapping at 256. As 7 is odd, a value comes back only
    // after 256 bytes, so neighbouring entries stay distinct.
    for (DWORD i = 0; i < ProfileBlock::kBytes; ++i)
        block.Data()[i] = static_cast<BYTE>(seed + i * 7);
    return block;
}

std::vector<BYTE> Raw(const ProfileBlock& block) {
    return std::vector<BYTE>(block.Data(), block.Data() + ProfileBlock::kBytes);
}

TEST(ProfileBlockTest, EntriesAreLittleEndianPairsOfValueAndFlags) {
    ProfileBlock block;
    ASSERT_TRUE(block.SetEntry(kEntryBacklight, {-2, kFlagsManual}));
    // An entry takes 8 bytes, four of value and four of flags, so offset 80 is entry 10. The value
    // -2 is stored as FE FF FF FF.
    const BYTE* p = block.Data() + 80;
    EXPECT_EQ((std::vector<BYTE>(p, p + 8)),
              (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
    EXPECT_EQ(block.Entry(kEntryBacklight), (PropertyEntry{-2, kFlagsManual}));
    // Entry 36 is the last one; 37 and -1 below lie just outside on either side.
    EXPECT_TRUE(block.SetValue(36, 5));
    EXPECT_EQ(block.Entry(36).Value, 5);
    // Out of range changes nothing.
    ProfileBlock before = block;
    EXPECT_FALSE(block.SetEntry(37, {1, 1}));
    EXPECT_FALSE(block.SetValue(-1, 1));
    EXPECT_EQ(block, before);
    // Reading out of range gives a default entry and no error.
    EXPECT_EQ(block.Entry(37), PropertyEntry{});
}

TEST(ProfileBlockTest, ValueNames) {
    // The number is padded to two digits.
    EXPECT_EQ(ProfileValueName(0), "PropertySetting00");
    EXPECT_EQ(ProfileValueName(6), "PropertySetting06");
}

TEST(ProfileBlockTest, RoundTripKeepsEveryByte) {
    MemoryStore memory;
    ProfileBlock written = Pattern(3);
    ScopedKey key(memory);
    ASSERT_EQ(key.Create(kProps), ERROR_SUCCESS);
    ASSERT_EQ(WriteProfile(memory, key.Get(), 4, written), ERROR_SUCCESS);
    // The raw value is checked before reading back, as a write and a read with the same mistake
    // would cancel out.
    const MemoryStore::Value* v = memory.GetValue(kProps, "PropertySetting04");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, REG_BINARY);
    EXPECT_EQ(v->data, Raw(written));

    ProfileBlock read;
    ASSERT_EQ(ReadProfile(memory, key.Get(), 4, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, written);
}

TEST(ProfileBlockTest, MissingOrWrongSizedProfileLeavesTheBlock) {
    MemoryStore memory;
    memory.SetValue(kProps, "PropertySetting01", REG_BINARY, std::vector<BYTE>(100, 0xAA));
    memory.SetValue(kProps, "PropertySetting02", REG_BINARY, std::vector<BYTE>(400, 0xAA));
    ScopedKey key(memory);
    ASSERT_EQ(key.Open(kProps), ERROR_SUCCESS);
    const ProfileBlock original = Pattern(9);
    // Profile 0 is missing, 1 is too short and 2 too long; the error may differ, but the block
    // must stay whole in each case.
    for (int n : {0, 1, 2}) {
        ProfileBlock block = original;
        EXPECT_NE(ReadProfile(memory, key.Get(), n, &block), ERROR_SUCCESS) << n;
        EXPECT_EQ(block, original) << n;
    }
}

TEST(ProfileBlockTest, LoadProfileCreatesAMissingModelKey) {
    MemoryStore memory;
    ProfileBlock block = Pattern(1);
    // The key exists afterwards, but it has no profile value yet, so the load still reports that
    // nothing was found.
    EXPECT_EQ(LoadProfileValue(memory, kProps, 0, &block), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(memory.HasKey(kProps));
    EXPECT_EQ(block, Pattern(1));
    EXPECT_EQ(memory.OpenKeyCount(), 0u);
}

class FactoryRestoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memory.CreateKey(kProps);
        for (int n = 0; n < kProfileCount; ++n) {
            // Default profile n is filled from seed n x 11, that is 0, 11, 22 up to 66, and the
            // user's profiles all from 200, so a copied profile cannot be confused with an
            // untouched one.
            memory.SetValue(kDefaults, ProfileValueName(n), REG_BINARY, Raw(Pattern(BYTE(n * 11))));
            memory.SetValue(kProps, ProfileValueName(n), REG_BINARY, Raw(Pattern(200)));
        }
    }
    std::vector<BYTE> Stored(int n) { return memory.GetValue(kProps, ProfileValueName(n))->data; }
    MemoryStore memory;
};

TEST_F(FactoryRestoreTest, CopiesEveryDefaultProfile) {
    ProfileBlock block;
    EXPECT_EQ(RestoreFactoryProfiles(memory, kDefaults, kProps, &block), kProfileCount);
    for (int n = 0; n < kProfileCount; ++n)
        EXPECT_EQ(Stored(n), Raw(Pattern(BYTE(n * 11)))) << n;
    // The last profile is number 6, and 6 x 11 is 66.
    EXPECT_EQ(block, Pattern(66)) << "the block holds the last profile read";
    EXPECT_EQ(memory.OpenKeyCount(), 0u);
}

TEST_F(FactoryRestoreTest, MissingDefaultWritesThePreviousBlock) {
    memory.DeleteValue(kDefaults, ProfileValueName(3));
    memory.DeleteValue(kDefaults, ProfileValueName(0));
    ProfileBlock block = Pattern(99);  // what the window held before
    // The count is still full because a profile whose default is missing gets written too.
    EXPECT_EQ(RestoreFactoryProfiles(memory, kDefaults, kProps, &block), kProfileCount);
    // No default was read before profile 0, so it receives the caller's block. Profile 3 repeats
    // profile 2 with seed 22, and profile 4 is back to its own 44.
    EXPECT_EQ(Stored(0), Raw(Pattern(99)));
    EXPECT_EQ(Stored(3), Raw(Pattern(22)));
    EXPECT_EQ(Stored(4), Raw(Pattern(44)));
}

TEST_F(FactoryRestoreTest, UnopenableKeysAreSkipped) {
    ProfileBlock block;
    memory.FailOpen(kDefaults, 5);
    EXPECT_EQ(RestoreFactoryProfiles(memory, kDefaults, kProps, &block), 0);
    EXPECT_EQ(Stored(2), Raw(Pattern(200)));

    // This is the opposite case: the defaults can be opened, but the user's key does not exist.
    MemoryStore other;
    other.SetValue(kDefaults, ProfileValueName(0), REG_BINARY, Raw(Pattern(1)));
    EXPECT_EQ(RestoreFactoryProfiles(other, kDefaults, kProps, &block), 0);
    EXPECT_FALSE(other.HasKey(kProps)) << "the user's key is opened, never created, here";
    EXPECT_EQ(other.OpenKeyCount(), 0u);
}

TEST(StoreCurrentProfileTest, SlidersReplaceEntriesZeroToFiveOnly) {
    MemoryStore memory;
    memory.CreateKey(kProps);
    ProfileBlock block = Pattern(5);
    const ProfileBlock before = block;
    ASSERT_EQ(StoreCurrentProfile(memory, kProps, 2, {10, 20, 150, -5, 70, 4}, &block),
              ERROR_SUCCESS);
    const std::int32_t expected[] = {10, 20, 150, -5, 70, 4};
    for (int i = 0; i < kSliderCount; ++i) {
        EXPECT_EQ(block.Entry(i).Value, expected[i]);
        // Only the value half of a slider's entry is replaced; its flags stay as they were in the
        // block.
        EXPECT_EQ(block.Entry(i).Flags, before.Entry(i).Flags);
    }
    for (int i = kSliderCount; i < ProfileBlock::kEntryCount; ++i)
        EXPECT_EQ(block.Entry(i), before.Entry(i)) << i;
    // The whole block is stored, including the entries that have no slider.
    EXPECT_EQ(memory.GetValue(kProps, "PropertySetting02")->data, Raw(block));

    MemoryStore empty;
    // With no model key there is nowhere to store the profile, and the caller gets the error.
    EXPECT_EQ(StoreCurrentProfile(empty, kProps, 2, {}, &block), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace velmo::store
