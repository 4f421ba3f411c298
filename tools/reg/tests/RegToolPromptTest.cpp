// The questions the reg command asks before it overwrites or deletes,
// answered from a script as a person at a terminal would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <testsupport/TempRegistry.h>

#include "RegTool.h"
#include "registry/Registry.h"

namespace velmo::reg::test {
namespace {

// Calls RunRegTool inside the test process with interactive set to true, so the questions are
// really asked and their text can be read back. Answer supplies the replies from memory and
// captures what is shown, while Value reads the stored number through the registry API, apart from
// the tool. SetUp stores v = 1 under Software\P, and the steps of the test build on one another,
// so their order matters.
class RegToolPromptTest : public testsupport::TempRegistryTest {
  protected:
    RegToolPromptTest() : TempRegistryTest("regprompt-test") {}
    void SetUp() override {
        TempRegistryTest::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\P", KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        DWORD one = 1;
        ASSERT_EQ(RegSetValueEx(key, "v", REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Runs one command with answers on stdin; returns the exit code, the text
    // shown in *shown.
    int Answer(const std::vector<std::string>& args, const std::string& answers,
               std::string* shown) {
        std::string input = answers;
        // The size takes in the string's closing NUL, so an empty answer still gives a one-byte
        // buffer rather than a zero-size one.
        FILE* in = fmemopen(input.data(), input.size() + 1, "r");
        char* outBuf = nullptr;
        size_t outSize = 0;
        FILE* out = open_memstream(&outBuf, &outSize);
        FILE* err = std::fopen("/dev/null", "w");
        int rc = velmo::regtool::RunRegTool(args, in, out, err, true);
        std::fclose(in);
        // open_memstream settles outBuf and outSize at the flush or close, so the stream is closed
        // before the text is copied and the buffer freed.
        std::fclose(out);
        std::fclose(err);
        *shown = std::string(outBuf, outSize);
        std::free(outBuf);
        return rc;
    }

    static DWORD Value(const std::string& name) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\P", 0, KEY_READ, &key) != ERROR_SUCCESS) {
            // A missing key gives 0xDEAD and an unreadable value 0xFFFFFFFF, so a test can tell
            // which of the two is gone.
            return 0xDEAD;
        }
        DWORD v = 0xFFFF, size = 4;
        LONG rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? v : 0xFFFFFFFF;
    }
};

TEST_F(RegToolPromptTest, YesOverwritesNoKeepsAndOtherAnswersAskAgain) {
    std::string shown;
    EXPECT_EQ(Answer({"add", "HKCU\\Software\\P", "/v", "v", "/t", "REG_DWORD", "/d", "2"}, "no\n",
                     &shown),
              1);
    EXPECT_NE(shown.find("Value v exists, overwrite(Yes/No)?"), std::string::npos) << shown;
    EXPECT_EQ(Value("v"), 1u);
    // "maybe" is neither answer, so the question comes again and "Y" settles it. The two finds
    // below prove that it was shown twice.
    EXPECT_EQ(Answer({"add", "HKCU\\Software\\P", "/v", "v", "/t", "REG_DWORD", "/d", "3"},
                     "maybe\nY\n", &shown),
              0);
    EXPECT_EQ(Value("v"), 3u);
    size_t first = shown.find("overwrite(Yes/No)?");
    EXPECT_NE(shown.find("overwrite(Yes/No)?", first + 1), std::string::npos) << shown;
    // End of input counts as No.
    EXPECT_EQ(Answer({"delete", "HKCU\\Software\\P", "/v", "v"}, "", &shown), 1);
    EXPECT_EQ(Value("v"), 3u);
    EXPECT_EQ(Answer({"delete", "HKCU\\Software\\P"}, "yes\n", &shown), 0);
    EXPECT_NE(shown.find("Permanently delete the registry key HKEY_CURRENT_USER\\Software\\P "
                         "(Yes/No)?"),
              std::string::npos)
        << shown;
    // 0xDEAD shows that the key itself went, not just its value.
    EXPECT_EQ(Value("v"), 0xDEADu);
}

}  // namespace
}  // namespace velmo::reg::test
