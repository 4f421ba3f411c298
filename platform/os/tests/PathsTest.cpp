// Program-notation paths: separators converted, arguments kept as they are.
#include "os/Paths.h"

#include <gtest/gtest.h>

namespace velmo::os {
namespace {

// Checks two ways of turning backslash notation into Linux paths. NativePath converts every
// backslash in its input, whereas FormatPath converts those of the pattern and then leaves the
// inserted arguments alone. The table below runs FormatPath through ordinary patterns and through
// mismatched arguments and odd percent signs.
TEST(NativePath, ConvertsEverySeparator) {
    EXPECT_EQ(NativePath("BmpImage\\About.bmp"), "BmpImage/About.bmp");
    EXPECT_EQ(NativePath("lumen\\skin.ini"), "lumen/skin.ini");
    EXPECT_EQ(NativePath("\\\\x"), "//x");
    EXPECT_EQ(NativePath("plain"), "plain");
    EXPECT_EQ(NativePath(""), "");
}

// Arguments are text even for %d and are used from left to right. A missing one leaves nothing in
// its place, so "%s\MUI\%d\help.chm" with only "/p" gives "/p/MUI//help.chm"; surplus ones are
// ignored.
struct FormatCase {
    const char* what;
    const char* pattern;
    std::vector<std::string> arguments;
    const char* expected;
};

class FormatPathTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPathTest, Fills) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatPath(c.pattern, c.arguments), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPathTest,
    ::testing::Values(
        FormatCase{"help file",
                   "%s\\MUI\\%d\\help.chm",
                   {"/opt/velmo", "1031"},
                   "/opt/velmo/MUI/1031/help.chm"},
        FormatCase{"about picture",
                   "%s\\BmpImage\\About.bmp",
                   {"/opt/velmo"},
                   "/opt/velmo/BmpImage/About.bmp"},
        // A backslash inside an argument is a character of a Linux name.
        FormatCase{"argument kept", "%s\\MUI", {"/tmp/a\\b"}, "/tmp/a\\b/MUI"},
        FormatCase{"empty folder", "%s\\BmpImage\\About.bmp", {""}, "/BmpImage/About.bmp"},
        FormatCase{"missing argument", "%s\\MUI\\%d\\help.chm", {"/p"}, "/p/MUI//help.chm"},
        FormatCase{"extra argument", "%s", {"a", "b"}, "a"},
        FormatCase{"percent", "100%%\\%s", {"x"}, "100%/x"},
        FormatCase{"other code", "%x\\%s", {"y"}, "%x/y"},
        FormatCase{"trailing percent", "a%", {}, "a%"}));

}  // namespace
}  // namespace velmo::os
