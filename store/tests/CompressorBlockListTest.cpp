// The compressor block list: loading the key and hiding by name fragment.
#include "store/CompressorBlockList.h"
#include "store/MemoryStore.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

namespace velmo::store {
namespace {

// Checks how the block list gets from stored values to hidden compressors, using an in-memory
// store. Tests fill the key, load it into a table and ask whether a display name is hidden: an
// entry whose number is 0 hides the names that contain its text. Loading writes into an existing
// table by position, so several tests put old entries in it first to see which are replaced and
// which survive.
TEST(CompressorBlockListTest, KeyPathFromRegsPath) {
    EXPECT_EQ(CompressorsKeyPath(""), "Software\\VelmoWebcam\\Compressors");
    EXPECT_EQ(CompressorsKeyPath("Software\\VelmoWebcam"), "Software\\VelmoWebcam\\Compressors");
    // A second extension appends again, as the capture component would.
    EXPECT_EQ(CompressorsKeyPath(CompressorsKeyPath("Software\\VelmoWebcam")),
              "Software\\VelmoWebcam\\Compressors\\Compressors");
}

TEST(CompressorBlockListTest, ZeroHidesByFragmentInAnyCase) {
    MemoryStore memory;
    memory.SetDword(kCompressorsKeyPath, "INTEL", 0);
    memory.SetDword(kCompressorsKeyPath, "mjpeg", 1);
    CompressorTable table;
    ASSERT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_SUCCESS);
    // Loading has to close the key it opened.
    EXPECT_EQ(memory.OpenKeyCount(), 0u);

    const std::pair<const char*, bool> cases[] = {
        {"Intel IYUV codec", true},     {"iNtEl Indeo 5", true}, {"XINTELX", true},
        {"Motion JPEG (MJPEG)", false},  // non-zero data allows
        {"Microsoft Video 1", false},   {"INTE", false},
    };
    for (auto [name, hidden] : cases)
        EXPECT_EQ(IsCompressorHidden(table, name), hidden) << name;

    // Loading again into the same table has to overwrite the earlier entry, or the codec would
    // stay hidden.
    memory.SetDword(kCompressorsKeyPath, "INTEL", 1);
    ASSERT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_SUCCESS);
    EXPECT_FALSE(IsCompressorHidden(table, "Intel IYUV codec"));
}

TEST(CompressorBlockListTest, DataIsReadIntoAFourByteNumber) {
    struct DataCase {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        bool hidden;
    };
    // Zero hides and other numbers allow. The text "1" has the bytes 31 00, which read as 49, so
    // it allows; the eight bytes would read as 1 if they were cut short, but count as 0 and hide.
    const DataCase cases[] = {
        // Shorter values fill the low bytes of the number.
        {"one byte 1", REG_BINARY, {1}, false},
        {"one byte 0", REG_BINARY, {0}, true},
        {"text \"1\" with its zero", REG_SZ, {'1', 0}, false},
        {"zero-length data", REG_BINARY, {}, true},
        // Longer than the number: unreadable, so 0.
        {"eight bytes", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, true},
        {"text \"1234\" with its zero", REG_SZ, {'1', '2', '3', '4', 0}, true},
    };
    for (const DataCase& c : cases) {
        MemoryStore memory;
        memory.SetValue(kCompressorsKeyPath, "DivX", c.type, c.data);
        CompressorTable table;
        ASSERT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_SUCCESS);
        EXPECT_EQ(IsCompressorHidden(table, "DivX 6 codec"), c.hidden) << c.what;
    }
}

TEST(CompressorBlockListTest, MissingKeyLeavesTheTable) {
    MemoryStore memory;
    CompressorTable table;
    // The false in an entry means not allowed, so this one hides by itself, before any load.
    table[0] = {"X264", false};
    EXPECT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(IsCompressorHidden(table, "x264vfw"));
    // Unused entries must not match, although an empty text is contained in every name.
    CompressorTable empty;
    EXPECT_FALSE(IsCompressorHidden(empty, "anything"));
}

TEST(CompressorBlockListTest, AtMostOneHundredValuesAndNoOverlongNames) {
    MemoryStore memory;
    // The closing # keeps fragments apart: without it "codec10" would also hide "codec100". The
    // checks below need the values listed in the order they were added, so that 0 to 99 fill the
    // table.
    for (int i = 0; i < 120; ++i)
        memory.SetDword(kCompressorsKeyPath, "codec" + std::to_string(i) + "#", 0);
    memory.SetDword(kCompressorsKeyPath, std::string(511, 'A'), 0);
    CompressorTable table;
    // The last position must be taken over by the hundredth value, codec99#.
    table[99] = {"stale", false};
    ASSERT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_SUCCESS);
    EXPECT_TRUE(IsCompressorHidden(table, "codec99#"));
    EXPECT_FALSE(IsCompressorHidden(table, "codec100#"));

    MemoryStore longNames;
    // The overlong name still uses up position 0, which is why "OLD" disappears, and the
    // 511-character name after it is loaded as usual.
    longNames.SetDword(kCompressorsKeyPath, std::string(512, 'B'), 0);
    longNames.SetDword(kCompressorsKeyPath, std::string(511, 'C'), 0);
    CompressorTable t2;
    t2[0] = {"OLD", false};
    ASSERT_EQ(LoadCompressorTable(longNames, kCompressorsKeyPath, &t2), ERROR_SUCCESS);
    // The 600 letters contain the 512-letter name, so they would be hidden had it been taken.
    EXPECT_FALSE(IsCompressorHidden(t2, std::string(600, 'B')))
        << "a 512-character name is not taken";
    EXPECT_FALSE(IsCompressorHidden(t2, "OLD codec")) << "its entry is emptied";
    EXPECT_TRUE(IsCompressorHidden(t2, std::string(511, 'c')));
}

TEST(CompressorBlockListTest, EntriesBeyondTheValuesKeepWhatTheyHeld) {
    MemoryStore memory;
    memory.SetDword(kCompressorsKeyPath, "first", 1);
    CompressorTable table;
    // One stored value fills position 0 only, so position 5 is never written.
    table[0] = {"gone", false};
    table[5] = {"kept", false};
    ASSERT_EQ(LoadCompressorTable(memory, kCompressorsKeyPath, &table), ERROR_SUCCESS);
    EXPECT_FALSE(IsCompressorHidden(table, "gone"));
    EXPECT_TRUE(IsCompressorHidden(table, "kept"));
}

}  // namespace
}  // namespace velmo::store
