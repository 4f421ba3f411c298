// FlagStrings, numbers, texts, the stored capture format and the flicker
// choice, read and written over the in-memory store.
#include "store/MemoryStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmo::store {
namespace {

// Checks the typed read and write helpers against the raw bytes in a MemoryStore. Most tests work
// from both sides: one side goes through an open key and the helper, the other through the store's
// own path-based calls, which plant odd data or show what was really written. This keeps a
// matching error in a reader and its writer from cancelling out. The flag, number and text tests
// share a fixture with the settings key open; the flicker and capture format tests open other keys
// and build their own store.
std::vector<BYTE> Bytes(const char* text, std::size_t n) {
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(text),
                             reinterpret_cast<const BYTE*>(text) + n);
}

class StoreValuesTest : public ::testing::Test {
  protected:
    // The key is created first because opening does not create it. A failed assertion here makes
    // the test framework skip the test body, so no test runs with a key that is not open.
    void SetUp() override {
        memory.CreateKey(kSettingValueKeyPath);
        ASSERT_EQ(key.Open(kSettingValueKeyPath), ERROR_SUCCESS);
    }
    MemoryStore memory;
    // Declared after memory, because it is built from that store and must be destroyed before it.
    ScopedKey key{memory};
};

// One stored value and the answer ReadFlagString must give for it. A value that is present but has
// no bytes is a different case from a value that is missing, hence the separate present field.
struct FlagCase {
    const char* label;
    std::vector<BYTE> data;  // empty vector with present=false: no value
    bool present;
    bool on;
};

TEST_F(StoreValuesTest, FlagStringIsOnOnlyWhenTheFirstByteIsY) {
    const FlagCase cases[] = {
        {"Y", Bytes("Y", 1), true, true},
        {"N", Bytes("N", 1), true, false},
        {"Y with terminator", Bytes("Y", 2), true, true},
        {"Yes", Bytes("Yes", 4), true, true},
        {"lower-case y", Bytes("y", 1), true, false},
        {"1", Bytes("1", 2), true, false},
        {"empty value", {}, true, false},
        {"missing", {}, false, false},
    };
    for (const FlagCase& c : cases) {
        // Removes what the case before left behind; otherwise the missing case would read the
        // empty value stored just ahead of it.
        memory.DeleteValue(kSettingValueKeyPath, kPicShowDate);
        if (c.present)
            memory.SetValue(kSettingValueKeyPath, kPicShowDate, REG_SZ, c.data);
        EXPECT_EQ(ReadFlagString(memory, key.Get(), kPicShowDate), c.on) << c.label;
    }
}

// The type is REG_SZ, yet the data is the single letter without a terminating zero. The second
// pass also shows that writing N replaces the Y already there.
TEST_F(StoreValuesTest, FlagStringIsWrittenAsExactlyOneByte) {
    for (bool on : {true, false}) {
        ASSERT_EQ(WriteFlagString(memory, key.Get(), kCapAudio, on), ERROR_SUCCESS);
        const MemoryStore::Value* v = memory.GetValue(kSettingValueKeyPath, kCapAudio);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, REG_SZ);
        EXPECT_EQ(v->data, Bytes(on ? "Y" : "N", 1));
        EXPECT_EQ(ReadFlagString(memory, key.Get(), kCapAudio), on);
    }
}

// Reading and writing are not symmetric: 0, 2, 3 and a missing value are all read as 60 Hz, but 60
// Hz is always written as 2.
TEST(FlickerTest, OnlyOneSelectsFiftyHertz) {
    const std::pair<DWORD, MainsFrequency> cases[] = {
        {0, MainsFrequency::Hz60}, {1, MainsFrequency::Hz50},          {2, MainsFrequency::Hz60},
        {3, MainsFrequency::Hz60}, {0xFFFFFFFF, MainsFrequency::Hz60},
    };
    MemoryStore memory;
    memory.CreateKey(kPropertyValueKeyPath);
    ScopedKey key(memory);
    ASSERT_EQ(key.Open(kPropertyValueKeyPath), ERROR_SUCCESS);
    // Must come before the loop, while the key exists but holds no flicker value yet.
    EXPECT_EQ(ReadFlicker(memory, key.Get()), MainsFrequency::Hz60) << "missing value";
    for (auto [stored, expected] : cases) {
        EXPECT_EQ(FlickerFromStored(stored), expected) << stored;
        memory.SetDword(kPropertyValueKeyPath, kFlicker, stored);
        EXPECT_EQ(ReadFlicker(memory, key.Get()), expected) << stored;
    }
    EXPECT_EQ(FlickerToStored(MainsFrequency::Hz50), 1u);
    EXPECT_EQ(FlickerToStored(MainsFrequency::Hz60), 2u);
}

TEST_F(StoreValuesTest, FailedReadsLeaveTheDestinationAlone) {
    // 77 here and the word before below are markers: a helper that cleared or partly filled its
    // output on failure would change them.
    DWORD number = 77;
    EXPECT_EQ(ReadDword(memory, key.Get(), kSizeIndex, &number), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(number, 77u);

    std::string text = "before";
    EXPECT_NE(ReadText(memory, key.Get(), kCompressor, kNameBufferBytes, &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "before");

    // Longer than the caller's buffer: the read fails rather than cutting.
    memory.SetString(kSettingValueKeyPath, kCompressor, std::string(300, 'x'));
    // The 300 characters exceed the limit passed in, so the caller gets an error code and keeps
    // its old text.
    EXPECT_EQ(ReadText(memory, key.Get(), kCompressor, kNameBufferBytes, &text), ERROR_MORE_DATA);
    EXPECT_EQ(text, "before");
}

TEST_F(StoreValuesTest, NumbersAndTextsRoundTrip) {
    // The four bytes of this number all differ, so the comparison below proves the order in the
    // store: lowest byte first, 4, 3, 2, 1.
    ASSERT_EQ(WriteDword(memory, key.Get(), kAudioIndex, 0x01020304), ERROR_SUCCESS);
    const MemoryStore::Value* v = memory.GetValue(kSettingValueKeyPath, kAudioIndex);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, REG_DWORD);
    EXPECT_EQ(v->data, (std::vector<BYTE>{4, 3, 2, 1}));
    DWORD number = 0;
    EXPECT_EQ(ReadDword(memory, key.Get(), kAudioIndex, &number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0x01020304u);

    ASSERT_EQ(WriteText(memory, key.Get(), kAudioDevice, "Mic (USB)"), ERROR_SUCCESS);
    v = memory.GetValue(kSettingValueKeyPath, kAudioDevice);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->data.size(), 10u) << "text plus its terminating zero";
    std::string text;
    DWORD bytes = 0;
    // The reported byte count is the stored size, 9 characters and the zero, while the returned
    // text leaves the zero out.
    EXPECT_EQ(ReadText(memory, key.Get(), kAudioDevice, kNameBufferBytes, &text, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "Mic (USB)");
    EXPECT_EQ(bytes, 10u);

    // Data without a terminator is taken whole.
    memory.SetValue(kSettingValueKeyPath, kAudioDevice, REG_SZ, Bytes("abc", 3));
    EXPECT_EQ(ReadText(memory, key.Get(), kAudioDevice, kNameBufferBytes, &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "abc");
}

// ReadPinData changes one field on failure, biCompression, and replaces the whole structure on
// success. The caller can therefore tell from the structure alone that no stored format was found.
TEST(PinDataTest, MissingOrMalformedValueLeavesTheNoFormatMarker) {
    MemoryStore memory;
    memory.CreateKey(kRootKeyPath);
    ScopedKey key(memory);
    ASSERT_EQ(key.Open(kRootKeyPath), ERROR_SUCCESS);

    VIDEOINFOHEADER format;
    format.bmiHeader.biWidth = 320;
    // Starts as a real format, so the marker seen after the failed read must have been put there
    // by that read.
    format.bmiHeader.biCompression = FOURCC_YUY2;
    EXPECT_NE(ReadPinData(memory, key.Get(), &format), ERROR_SUCCESS);
    EXPECT_EQ(format.bmiHeader.biCompression, kNoFormatMarker);
    EXPECT_EQ(format.bmiHeader.biWidth, 320);

    // 40 bytes are fewer than a VIDEOINFOHEADER takes. Had they been copied over the front of the
    // structure, the width would no longer be 320.
    memory.SetValue(kRootKeyPath, kPinData, REG_BINARY, std::vector<BYTE>(40, 0x11));
    EXPECT_NE(ReadPinData(memory, key.Get(), &format), ERROR_SUCCESS);
    EXPECT_EQ(format.bmiHeader.biCompression, kNoFormatMarker);
    EXPECT_EQ(format.bmiHeader.biWidth, 320) << "a short record is not mixed in";

    VIDEOINFOHEADER stored;
    stored.AvgTimePerFrame = 333333;
    stored.bmiHeader.biWidth = 640;
    stored.bmiHeader.biHeight = 480;
    stored.bmiHeader.biBitCount = 16;
    stored.bmiHeader.biCompression = FOURCC_YUY2;
    // 640 x 480 pixels at 16 bits each: 640 * 480 * 2 = 614400 bytes.
    stored.bmiHeader.biSizeImage = 614400;
    std::vector<BYTE> raw(sizeof stored);
    std::memcpy(raw.data(), &stored, sizeof stored);
    memory.SetValue(kRootKeyPath, kPinData, REG_BINARY, raw);
    EXPECT_EQ(ReadPinData(memory, key.Get(), &format), ERROR_SUCCESS);
    // Comparing every byte also shows that the marker left by the two failed reads is gone.
    EXPECT_EQ(std::memcmp(&format, &stored, sizeof stored), 0);
}

}  // namespace
}  // namespace velmo::store
