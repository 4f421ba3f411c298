// The per-model key choice and the schema tables.
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <set>

namespace velmo::store {
namespace {

// Pins the schema's lookup functions and tables to literal expected values, so that a changed row,
// rank or index range shows up as a failed test. The tests call the functions directly, need no
// store and share no state. Product ids run through the first four: they choose the key paths, the
// order of the cameras and the rules per model. The last two check the bounds of the indexed
// lookups and that no value is listed twice.
TEST(ModelKeyPathsTest, EachSupportedProductPicksItsModel) {
    const std::pair<const char*, const char*> cases[] = {
        {"c5a1", "6601"}, {"c5a3", "6602"}, {"c5a2", "6603"}, {"c5a4", "6604"},
        {"c5a6", "6605"}, {"c5a5", "6606"}, {"c5a7", "6607"},
    };
    // Both strings start empty, so the paths compared below were written by this call. The model
    // does not follow from the id's last digit: c5a3 gives 6602, c5a2 gives 6603.
    for (auto [pid, model] : cases) {
        std::string properties, defaults;
        EXPECT_TRUE(ChooseModelKeyPaths("3f1c", pid, &properties, &defaults)) << pid;
        EXPECT_EQ(properties, std::string("Software\\VelmoWebcam\\") + model + "\\Properties");
        EXPECT_EQ(defaults, std::string("Software\\VelmoWebcam\\") + model + "\\PropertiesDefault");
    }
}

TEST(ModelKeyPathsTest, NoMatchKeepsThePathsChosenBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"3f1c", "c5a8"},  // named only in the size rules
        {"3f1d", "c5a1"},  // another vendor
        {"3F1C", "c5a1"},  // ids are compared as the lower-case text
        {"3f1c", "C5A1"}, {"", ""},
    };
    // The paths are in-out arguments, and on false the caller's earlier choice must stand. They
    // start at 6604 rather than empty, so clearing them or falling back to the table's first row,
    // 6601, would be noticed.
    for (auto [vid, pid] : cases) {
        std::string properties = "Software\\VelmoWebcam\\6604\\Properties";
        std::string defaults = "Software\\VelmoWebcam\\6604\\PropertiesDefault";
        EXPECT_FALSE(ChooseModelKeyPaths(vid, pid, &properties, &defaults)) << vid << "," << pid;
        EXPECT_EQ(properties, "Software\\VelmoWebcam\\6604\\Properties");
        EXPECT_EQ(defaults, "Software\\VelmoWebcam\\6604\\PropertiesDefault");
    }
}

// The two orders the table's users rely on: the key choice walks the rows in
// the order of the profile keys, the camera search takes the supported
// cameras in the order of preference that Kamview's form lists.
TEST(SupportedModelsTest, KeyOrderAndPreferenceOrderAreKept) {
    std::vector<std::string> keyOrder;
    for (const ModelKeyRow& row : kModelKeyTable)
        keyOrder.push_back(std::string(row.ProductId) + "=" + row.Model);
    EXPECT_EQ(keyOrder,
              (std::vector<std::string>{"c5a1=6601", "c5a3=6602", "c5a2=6603", "c5a4=6604",
                                        "c5a6=6605", "c5a5=6606", "c5a7=6607"}));
    EXPECT_EQ(SupportDevsEntries(),
              (std::vector<std::string>{"3f1c,c5a1", "3f1c,c5a2", "3f1c,c5a3", "3f1c,c5a4",
                                        "3f1c,c5a5", "3f1c,c5a6", "3f1c,c5a7"}));
    const auto byPreference = SupportedProductsByPreference();
    // Slot i holds the product of rank i + 1. An empty slot means a gap in the ranks, and the
    // assertion stops there, before the null id reaches SupportedModel.
    for (std::size_t i = 0; i < byPreference.size(); ++i) {
        ASSERT_NE(byPreference[i], nullptr) << "rank " << i + 1 << " is missing";
        EXPECT_EQ(SupportedModel(byPreference[i])->PreferenceRank, static_cast<int>(i) + 1);
    }
}

// The three rules are independent of each other and of support: c5a7 loses the large sizes without
// having the slow VGA rate, and c5a8 loses them although it has no row in the model table. An id
// that no rule names gets false from all three.
TEST(SupportedModelsTest, PerModelRules) {
    struct Case {
        const char* productId;
        bool focus, slowVgaRate, noLargeSizes;
    } cases[] = {
        {"c5a1", true, false, false},  {"c5a2", false, true, true},   {"c5a3", true, false, false},
        {"c5a4", false, true, true},   {"c5a5", true, false, false},  {"c5a6", false, true, true},
        {"c5a7", false, false, true},  {"c5a8", false, false, true},   // unsupported, sizes cut
        {"c5a9", false, false, false}, {"C5A1", false, false, false},  // lower-case ids only
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelHasFocus(c.productId), c.focus) << c.productId;
        EXPECT_EQ(ModelHasSlowVgaRate(c.productId), c.slowVgaRate) << c.productId;
        EXPECT_EQ(ModelHasNoLargeSizes(c.productId), c.noLargeSizes) << c.productId;
    }
    EXPECT_EQ(SupportedModel("c5a8"), nullptr);
}

// Index 0 has no digit in its name, 1 to 9 append theirs, and anything outside 0 to 9 gives an
// empty name.
TEST(SchemaTest, ProductStringNames) {
    EXPECT_EQ(ProductStringValueName(0), "ProductString");
    EXPECT_EQ(ProductStringValueName(1), "ProductString1");
    EXPECT_EQ(ProductStringValueName(9), "ProductString9");
    EXPECT_EQ(ProductStringValueName(10), "");
    EXPECT_EQ(ProductStringValueName(-1), "");
}

// Valid size indexes are 0 to 7; one step outside on either side gives null instead of a
// neighbouring entry.
TEST(SchemaTest, SizeListAndValueTable) {
    ASSERT_NE(CaptureSizeAt(4), nullptr);
    EXPECT_STREQ(CaptureSizeAt(4)->Text, "640x480");
    EXPECT_EQ(CaptureSizeAt(kSize1600x1200)->Width, 1600);
    EXPECT_EQ(CaptureSizeAt(8), nullptr);
    EXPECT_EQ(CaptureSizeAt(-1), nullptr);

    std::set<std::string> seen;
    std::size_t settingValues = 0, propertyValues = 0;
    for (const SchemaValue& v : SchemaValues()) {
        // Uniqueness is per key path and name together, so the same name may stand under two
        // different keys but not twice under one.
        EXPECT_TRUE(seen.insert(std::string(v.KeyPath) + "|" + v.Name).second) << v.Name;
        if (std::string(v.KeyPath) == kSettingValueKeyPath)
            ++settingValues;
        if (std::string(v.KeyPath) == kPropertyValueKeyPath)
            ++propertyValues;
    }
    // The exact counts make adding or dropping a schema value a deliberate change: these numbers
    // must then be changed too.
    EXPECT_EQ(settingValues, 14u);
    EXPECT_EQ(propertyValues, 8u);
}

}  // namespace
}  // namespace velmo::store
