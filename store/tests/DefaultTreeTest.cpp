// The shipped default settings tree: it imports into the default user's hive,
// and, copied to the current user as Kamview's first start does, it holds
// every value of the schema with the right type and size, the product strings
// of the supported cameras, the compressor block list and both profile sets of
// every model.
#include <testsupport/TempRegistry.h>

#include <filesystem>

#include "store/CompressorBlockList.h"
#include "store/FactoryValues.h"
#include "store/FolderFallback.h"
#include "store/ProfileBlock.h"
#include "store/RegistryStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"

#include <registry/RegFile.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace velmo::store {
namespace {

// Imports the shipped registry tree and checks it through the same store functions that read
// settings. For each test the fixture imports the file under the default user, copies both top
// keys to the current user, and leaves an open store for the test to use. The tests then go from
// the general to the particular: types and sizes against the schema, then the start format, camera
// strings, factory values, block lists and profiles. Some of them also write, such as the folder
// fallback and the factory restore.
std::string TreeFile() {
    // The build's copy is what the installer seeds from; the source file is
    // the same bytes.
    if (const char* build = std::getenv("VELMO_BUILD_DIR")) {
        std::string copy = std::string(build) + "/data/registry/VelmoWebcam.reg";
        if (std::filesystem::exists(copy))
            return copy;
    }
    const char* source = std::getenv("VELMO_DEFAULT_TREE");
    return source ? source : "";
}

// The base set-up runs before the import, because the import and the copy both write to the
// registry. A fatal failure in SetUp keeps the test body from running against a half-filled tree.
class DefaultTreeTest : public testsupport::TempRegistryTest {
  protected:
    void SetUp() override {
        TempRegistryTest::SetUp();
        std::string error;
        ASSERT_EQ(reg::ImportRegFile(TreeFile(), &error), ERROR_SUCCESS)
            << TreeFile() << ": " << error;
        // An ASSERT inside a helper leaves only the helper, so this wrapper is what stops SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(CopyDefaultUserToCurrentUser());
    }

    // What Kamview's first start does with the registry tool.
    void CopyDefaultUserToCurrentUser() {
        // The keys in a document carry their full path, root name included, while ReadRegTree
        // takes the path below HKEY_USERS.
        const std::string from = "HKEY_USERS\\.DEFAULT\\";
        for (const char* top : {"Software\\VelmoWebcam", "Software\\KVX_CM_SW"}) {
            reg::RegFileDocument doc;
            ASSERT_EQ(reg::ReadRegTree(HKEY_USERS, std::string(".DEFAULT\\") + top, &doc),
                      ERROR_SUCCESS)
                << top;
            for (reg::RegFileKey& key : doc.keys) {
                // The prefix is checked first because substr cuts by length alone and would mangle
                // a path that starts differently.
                ASSERT_EQ(key.path.compare(0, from.size(), from), 0) << key.path;
                // HKEY_USERS\.DEFAULT\Software\VelmoWebcam becomes
                // HKEY_CURRENT_USER\Software\VelmoWebcam; the values under the key are left as
                // they were read.
                key.path = "HKEY_CURRENT_USER\\" + key.path.substr(from.size());
            }
            std::string error;
            ASSERT_EQ(reg::ApplyRegFile(doc, &error), ERROR_SUCCESS) << error;
        }
    }

    RegistryStore store;
};

TEST_F(DefaultTreeTest, EveryValueOfTheSchemaHasItsTypeAndSize) {
    for (const SchemaValue& v : SchemaValues()) {
        ScopedKey key(store);
        ASSERT_EQ(key.Open(v.KeyPath), ERROR_SUCCESS) << v.KeyPath;
        DWORD type = 0, size = 0;
        // With no data buffer the read only reports the type and size.
        ASSERT_EQ(store.Read(key.Get(), v.Name, &type, nullptr, &size), ERROR_SUCCESS) << v.Name;
        EXPECT_EQ(type, RegistryTypeOf(v.Kind)) << v.Name;
        // A size of 0 in the schema means that no fixed length is required, as texts vary.
        if (v.Bytes != 0) {
            EXPECT_EQ(size, v.Bytes) << v.Name;
        }
        if (v.Kind == ValueKind::Text) {
            // The buffer takes the size reported above, so the second read gets the whole value
            // and back() is its last stored byte.
            std::vector<BYTE> data(size);
            ASSERT_EQ(store.Read(key.Get(), v.Name, nullptr, data.data(), &size), ERROR_SUCCESS);
            ASSERT_GE(size, 1u) << v.Name;
            EXPECT_EQ(data.back(), 0) << v.Name << " carries its terminating zero";
        }
    }
}

TEST_F(DefaultTreeTest, StartFormatIsVgaYuy2AtThirtyFrames) {
    ScopedKey root(store);
    ASSERT_EQ(root.Open(kRootKeyPath), ERROR_SUCCESS);
    VIDEOINFOHEADER format;
    ASSERT_EQ(ReadPinData(store, root.Get(), &format), ERROR_SUCCESS);
    VIDEOINFOHEADER expected;
    // The numbers depend on each other: 640 x 480 pixels at 2 bytes make 614400 bytes a frame, and
    // 614400 x 8 bits x 30 frames make 147456000 bits a second. The frame time counts units of 100
    // ns, so 333333 is one thirtieth of a second.
    expected.dwBitRate = 147456000;
    expected.AvgTimePerFrame = 333333;
    expected.bmiHeader.biWidth = 640;
    expected.bmiHeader.biHeight = 480;
    expected.bmiHeader.biPlanes = 1;
    expected.bmiHeader.biBitCount = 16;
    expected.bmiHeader.biCompression = FOURCC_YUY2;
    expected.bmiHeader.biSizeImage = 614400;
    // The comparison covers the whole header, so the fields not assigned above must match too.
    EXPECT_EQ(std::memcmp(&format, &expected, sizeof format), 0);
}

TEST_F(DefaultTreeTest, ProductStringsMatchEverySupportedCamera) {
    ScopedKey root(store);
    ASSERT_EQ(root.Open(kRootKeyPath), ERROR_SUCCESS);
    // Missing and empty strings are left out, so an index in this list is a rank among the filled
    // strings and not the number in the value name.
    std::vector<std::string> fragments;
    for (int i = 0; i < kProductStringCount; ++i) {
        std::string text;
        if (ReadText(store, root.Get(), ProductStringValueName(i), kPathBufferBytes, &text) ==
                ERROR_SUCCESS &&
            !text.empty())
            fragments.push_back(text);
    }
    for (const ModelKeyRow& row : kModelKeyTable) {
        // The name has the form of a Windows device path, and the search is case-sensitive, so the
        // stored fragments must use the same lower-case spelling of vid_ and pid_.
        std::string displayName = std::string("\\\\?\\usb#vid_3f1c&pid_") + row.ProductId +
                                  "&mi_00#6&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
        int matches = 0;
        for (const std::string& f : fragments)
            matches += displayName.find(f) != std::string::npos;
        // No match would leave a supported camera unrecognised, and two would mean that a string
        // is repeated or too short to tell models apart.
        EXPECT_EQ(matches, 1) << row.ProductId;
    }
    // The loop above cannot notice a string that belongs to no model; the count does.
    EXPECT_EQ(fragments.size(), kModelKeyTable.size());
    // The positions follow the order of preference.
    const auto byPreference = SupportedProductsByPreference();
    // Both bounds are needed because EXPECT_EQ above does not stop the test when the counts
    // differ.
    for (std::size_t i = 0; i < fragments.size() && i < byPreference.size(); ++i)
        EXPECT_EQ(fragments[i], std::string("vid_3f1c&pid_") + byPreference[i]) << i;
    // Starting from "x" shows that the read really stored an empty text.
    std::string running = "x";
    ASSERT_EQ(ReadText(store, root.Get(), kRunningDevice, kPathBufferBytes, &running),
              ERROR_SUCCESS);
    EXPECT_EQ(running, "");
}

TEST_F(DefaultTreeTest, FactoryValuesAndFirstLoadOfTheFolders) {
    ScopedKey props(store);
    ASSERT_EQ(props.Open(kPropertyValueKeyPath), ERROR_SUCCESS);
    EXPECT_EQ(ReadFlicker(store, props.Get()), MainsFrequency::Hz60);
    // The 99 lies outside the valid range of 0 to 6, so a number left unread would fail the check
    // below.
    DWORD zoom = 0, profile = 99;
    EXPECT_EQ(ReadDword(store, props.Get(), kZoom, &zoom), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(store, props.Get(), kProfileIndex, &profile), ERROR_SUCCESS);
    EXPECT_EQ(zoom, 100u);
    EXPECT_LT(profile, 7u);

    ScopedKey settings(store);
    ASSERT_EQ(settings.Open(kSettingValueKeyPath), ERROR_SUCCESS);
    EXPECT_FALSE(ReadFlagString(store, settings.Get(), kPicShowDate));
    EXPECT_FALSE(ReadFlagString(store, settings.Get(), kShowDate));
    EXPECT_TRUE(ReadFlagString(store, settings.Get(), kCapAudio));
    DWORD sizeIndex = 0;
    EXPECT_EQ(ReadDword(store, settings.Get(), kSizeIndex, &sizeIndex), ERROR_SUCCESS);
    EXPECT_EQ(sizeIndex, 4u);

    // Fixed folders keep the results independent of the machine that runs the test.
    auto lookup = [](FolderKind kind) {
        return kind == FolderKind::Pictures ? std::string("/home/u/Pictures")
               : kind == FolderKind::Videos ? std::string("/home/u/Videos")
                                            : std::string("/home/u/Music");
    };
    const std::pair<FolderKind, const char*> cases[] = {{FolderKind::Pictures, "/home/u/Pictures"},
                                                        {FolderKind::Videos, "/home/u/Videos"},
                                                        {FolderKind::Music, "/home/u/Music"}};
    for (auto [kind, expected] : cases) {
        // The flag starts false and must become true, which shows that the tree ships no usable
        // folder and leaves the choice to the first load.
        bool replaced = false;
        EXPECT_EQ(ReadFolderWithFallback(store, settings.Get(), kind, lookup, &replaced), expected);
        EXPECT_TRUE(replaced);
        std::string stored;
        EXPECT_EQ(
            ReadText(store, settings.Get(), FolderValueName(kind), kFolderBufferBytes, &stored),
            ERROR_SUCCESS);
        EXPECT_EQ(stored, expected) << "written back in the same load";
    }
}

TEST_F(DefaultTreeTest, ShippedValuesAreTheFactoryValues) {
    // The tree and the factory table hold the same settings twice, so a change to one has to be
    // made in the other.
    for (const FactoryValue& f : kFactoryValues) {
        ScopedKey key(store);
        ASSERT_EQ(key.Open(f.KeyPath), ERROR_SUCCESS);
        if (f.Kind == ValueKind::FlagString) {
            EXPECT_EQ(ReadFlagString(store, key.Get(), f.Name), f.Value != 0) << f.Name;
        } else {
            // ReadDword keeps the bytes it does not read, so a value stored too short would leave
            // part of this pattern behind and fail the comparison.
            DWORD value = 0xDEADBEEF;
            EXPECT_EQ(ReadDword(store, key.Get(), f.Name, &value), ERROR_SUCCESS) << f.Name;
            EXPECT_EQ(value, f.Value) << f.Name;
        }
    }
    ScopedKey settings(store);
    ASSERT_EQ(settings.Open(kSettingValueKeyPath), ERROR_SUCCESS);
    std::string compressor, audio;
    EXPECT_EQ(ReadText(store, settings.Get(), kCompressor, kNameBufferBytes, &compressor),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadText(store, settings.Get(), kAudCompressor, kNameBufferBytes, &audio),
              ERROR_SUCCESS);
    // Recordings are compressed from the first start, with a compressor
    // every common player decodes; the Default button still chooses the
    // list's first entry.
    EXPECT_EQ(compressor, "MJPEG Compressor");
    EXPECT_EQ(audio, kNoCompressWav);
}

TEST_F(DefaultTreeTest, CompressorKeysHideSomething) {
    // One name that must be hidden and one that must not show that each list is filled and yet not
    // so broad that it hides Motion JPEG.
    for (const char* path : {kCompressorsKeyPath, kDevprobeCompressorsKeyPath}) {
        CompressorTable table;
        ASSERT_EQ(LoadCompressorTable(store, path, &table), ERROR_SUCCESS) << path;
        EXPECT_TRUE(IsCompressorHidden(table, "libav JPEG 2000 encoder")) << path;
        EXPECT_FALSE(IsCompressorHidden(table, "Motion JPEG")) << path;
    }
}

TEST_F(DefaultTreeTest, EveryModelHasBothProfileSetsInsideTheSliderRanges) {
    // Both limits are allowed values, as the checks use GE and LE.
    struct Range {
        int entry, min, max;
    };
    const Range ranges[] = {{kEntryBrightness, -64, 64}, {kEntryContrast, 0, 64},
                            {kEntryGamma, 72, 500},      {kEntryHue, -40, 40},
                            {kEntrySaturation, 0, 128},  {kEntrySharpness, 0, 6},
                            {kEntryBacklight, 0, 1}};
    for (const ModelKeyRow& row : kModelKeyTable) {
        // The first path holds the profiles in use and the second the ones a factory restore
        // copies from, so both must be complete.
        for (const char* path : {row.PropertiesPath, row.DefaultsPath}) {
            ScopedKey key(store);
            ASSERT_EQ(key.Open(path), ERROR_SUCCESS) << path;
            for (int n = 0; n < kProfileCount; ++n) {
                DWORD type = 0, size = 0;
                // Type and size are checked on the stored value itself, before ReadProfile turns
                // it into a block.
                ASSERT_EQ(store.Read(key.Get(), ProfileValueName(n), &type, nullptr, &size),
                          ERROR_SUCCESS)
                    << path << " " << n;
                EXPECT_EQ(type, REG_BINARY);
                EXPECT_EQ(size, ProfileBlock::kBytes);
                ProfileBlock block;
                ASSERT_EQ(ReadProfile(store, key.Get(), n, &block), ERROR_SUCCESS);
                for (const Range& r : ranges) {
                    PropertyEntry e = block.Entry(r.entry);
                    EXPECT_GE(e.Value, r.min) << path << " " << n << " entry " << r.entry;
                    EXPECT_LE(e.Value, r.max) << path << " " << n << " entry " << r.entry;
                    // Each listed entry must also be marked manual, whatever its value.
                    EXPECT_EQ(e.Flags, kFlagsManual);
                }
            }
        }
    }
}

TEST_F(DefaultTreeTest, FactoryRestoreCopiesTheShippedDefaults) {
    const ModelKeyRow& row = kModelKeyTable[2];
    {
        ScopedKey key(store);
        ASSERT_EQ(key.Open(row.PropertiesPath), ERROR_SUCCESS);
        // A blank profile replaces the shipped one, so the restore has something to change.
        ASSERT_EQ(WriteProfile(store, key.Get(), 1, ProfileBlock{}), ERROR_SUCCESS);
    }
    ProfileBlock block;
    EXPECT_EQ(RestoreFactoryProfiles(store, row.DefaultsPath, row.PropertiesPath, &block),
              kProfileCount);
    // Both copies are read back through the store, so the check does not depend on what the
    // restore left in block.
    ProfileBlock restored, factory;
    ASSERT_EQ(LoadProfileValue(store, row.PropertiesPath, 1, &restored), ERROR_SUCCESS);
    ASSERT_EQ(LoadProfileValue(store, row.DefaultsPath, 1, &factory), ERROR_SUCCESS);
    EXPECT_EQ(restored, factory);
    // Without this the test would also pass if the defaults were blank and nothing had been
    // copied.
    EXPECT_NE(restored, ProfileBlock{});
}

}  // namespace
}  // namespace velmo::store
