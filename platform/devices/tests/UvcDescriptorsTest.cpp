// Finding the bridge's extension unit in recorded descriptor bytes.
#include <devices/UvcDescriptors.h>

#include "UsbDescriptorFixture.h"

#include <gtest/gtest.h>
#include <testsupport/GuardedBuffer.h>

namespace velmo::devices::test {
namespace {

TEST(UvcDescriptors, CameraWithTheUnit) {
    const auto bytes = CameraDescriptors(true);
    const auto units = ParseUvcExtensionUnits(bytes.data(), bytes.size());
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].unitId, 3);
    EXPECT_EQ(units[0].guidExtensionCode, kOtherUnitGuid);
    UvcExtensionUnitInfo info;
    ASSERT_TRUE(FindUvcExtensionUnit(bytes.data(), bytes.size(), kExtensionUnitPropertySet, &info));
    EXPECT_EQ(info.unitId, 4);
    EXPECT_EQ(info.interfaceNumber, 0);
    EXPECT_EQ(info.numControls, 2);
}

TEST(UvcDescriptors, CameraWithoutTheUnit) {
    const auto bytes = CameraDescriptors(false);
    EXPECT_EQ(ParseUvcExtensionUnits(bytes.data(), bytes.size()).size(), 1u);
    EXPECT_FALSE(
        FindUvcExtensionUnit(bytes.data(), bytes.size(), kExtensionUnitPropertySet, nullptr));
}

TEST(UvcDescriptors, UnitShapedRecordInAStreamingInterfaceIsNotAUnit) {
    auto bytes = CameraDescriptors(false);
    DescriptorBuilder tail;
    tail.AddExtensionUnit(9, kExtensionUnitPropertySet, 1);  // lands in interface 1 (streaming)
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    EXPECT_FALSE(
        FindUvcExtensionUnit(bytes.data(), bytes.size(), kExtensionUnitPropertySet, nullptr));
}

TEST(UvcDescriptors, TruncatedOrBrokenInputNeverReadsPastTheEnd) {
    const auto whole = CameraDescriptors(true);
    UvcExtensionUnitInfo info;
    ASSERT_TRUE(FindUvcExtensionUnit(whole.data(), whole.size(), kExtensionUnitPropertySet, &info));
    // Every prefix: the unit is found exactly when its whole record is inside.
    // Each ends at an inaccessible page, so a read past it faults.
    std::size_t unitEnd = 0;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const testsupport::GuardedBuffer cut(
            std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        const bool found =
            FindUvcExtensionUnit(cut.data(), cut.size(), kExtensionUnitPropertySet, nullptr);
        if (found && unitEnd == 0)
            unitEnd = n;
        if (unitEnd != 0) {
            EXPECT_TRUE(found) << n;
        }
    }
    EXPECT_GT(unitEnd, 0u);
    EXPECT_LT(unitEnd, whole.size());

    auto zero = whole;
    zero[18] = 0;  // configuration descriptor with bLength 0: the walk stops
    const testsupport::GuardedBuffer guardedZero(zero);
    EXPECT_TRUE(ParseUvcExtensionUnits(guardedZero.data(), guardedZero.size()).empty());
    auto shortUnit = whole;
    // Claim the bridge's unit is 5 bytes long: too short to carry a GUID.
    const std::size_t at = unitEnd - 27;
    ASSERT_EQ(shortUnit[at + 2], 0x06);
    shortUnit[at] = 5;
    const testsupport::GuardedBuffer guardedShort(shortUnit);
    EXPECT_FALSE(FindUvcExtensionUnit(guardedShort.data(), guardedShort.size(),
                                      kExtensionUnitPropertySet, nullptr));
    EXPECT_TRUE(ParseUvcExtensionUnits(nullptr, 100).empty());
}

}  // namespace
}  // namespace velmo::devices::test
