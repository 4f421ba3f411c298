// The .reg text format: reading both versions, round trips byte for byte,
// malformed files refused whole, and the written layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "TempRegistry.h"
#include "registry/RegFile.h"

namespace velmo::reg::test {
namespace {

// Each decoded code point becomes one 16-bit unit, low byte first, behind the FF FE mark. So the
// two bytes C3 BC come out as FC 00. Surrogate pairs are not produced, so the input must be whole
// sequences of at most three bytes: the branches below read ahead by the lead byte alone.
std::vector<BYTE> Utf16File(const std::string& utf8) {
    // The test texts are ASCII apart from a few two- and three-byte letters.
    std::vector<BYTE> out{0xFF, 0xFE};
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            // Worked case from kVersion5: E6 97 A5 gives 0x6000 | 0x05C0 | 0x25 = 0x65E5, which is
            // then stored as E5 65.
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        out.push_back(static_cast<BYTE>(cp & 0xFF));
        out.push_back(static_cast<BYTE>(cp >> 8));
    }
    return out;
}

// Adds file and hive helpers to the TempRegistry fixture. The files go into dir_, the same folder
// that holds the hive files, so names used here must not clash with HKCU.db and its neighbours.
class RegFileTest : public TempRegistry {
  protected:
    // Opening for output truncates, so a loop may reuse one name for each case. The stream is
    // closed when the function returns, which means the bytes are on file before the caller hands
    // the path to ImportRegFile.
    std::string WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
        std::string path = dir_ + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    }
    // A file that cannot be opened gives an empty vector, not an error. Callers therefore assert
    // that the export succeeded before comparing or indexing what this returns.
    std::vector<BYTE> ReadFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), {});
    }
    // Everything below a key as one comparable text.
    std::string Snapshot(HKEY root, const std::string& sub) {
        RegFileDocument doc;
        // Any failure of the read yields the marker, not just an absent key. Tests that expect
        // "<missing>" compare against this exact text.
        if (ReadRegTree(root, sub, &doc) != ERROR_SUCCESS)
            return "<missing>";
        std::string out;
        for (const auto& key : doc.keys) {
            out += "[" + key.path + "]\n";
            for (const auto& v : key.values) {
                // The type is printed in decimal and the data goes in raw, zeros included. A
                // REG_DWORD of 7 named Keep becomes "Keep|4|" followed by the bytes 7, 0, 0, 0, so
                // two snapshots differ as soon as a name, type, byte or position differs.
                out += v.name + "|" + std::to_string(v.type) + "|" +
                       std::string(v.data.begin(), v.data.end()) + "\n";
            }
        }
        return out;
    }
    // Import, export, delete, import the export, export again: both exports
    // and the hive contents must be identical.
    void RoundTrip(const std::vector<BYTE>& original) {
        // The ASSERT macros leave just this helper, not the test that called it. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE so that they stop as well.
        std::string error;
        ASSERT_EQ(ImportRegFile(WriteFile("in.reg", original), &error), ERROR_SUCCESS) << error;
        std::string first = Snapshot(HKEY_CURRENT_USER, "Software\\VelmoWebcam");
        ASSERT_EQ(
            ExportRegFile(HKEY_CURRENT_USER, "Software\\VelmoWebcam", dir_ + "/out1.reg", &error),
            ERROR_SUCCESS)
            << error;
        // The tree has to go before the second import. Otherwise a value that the export dropped
        // would still be there from the first import and the snapshots would match regardless.
        ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\VelmoWebcam"), ERROR_SUCCESS);
        ASSERT_EQ(ImportRegFile(dir_ + "/out1.reg", &error), ERROR_SUCCESS) << error;
        EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, "Software\\VelmoWebcam"), first);
        ASSERT_EQ(
            ExportRegFile(HKEY_CURRENT_USER, "Software\\VelmoWebcam", dir_ + "/out2.reg", &error),
            ERROR_SUCCESS);
        // Equal bytes demand that the export depends on the hive contents alone: same order of
        // keys and values, same wrapping, same choice between quoted and hex forms.
        EXPECT_EQ(ReadFile(dir_ + "/out2.reg"), ReadFile(dir_ + "/out1.reg"));
    }
    // A failed read is recorded and the test goes on with an empty vector. The type is returned
    // through the pointer, so a check on it belongs right after the call it came from.
    std::vector<BYTE> Value(const std::string& path, const std::string& name, DWORD* type) {
        std::vector<BYTE> data;
        EXPECT_EQ(Get(HKEY_CURRENT_USER, path, name, type, &data), ERROR_SUCCESS) << name;
        return data;
    }
};

// One tree with the forms the reader must tell apart: escaped quotes and backslashes, the @
// default value, names and text outside ASCII, a dword, a byte list wrapped over three lines, and
// hex(N) with and without data. The hex(1) entries hold REG_SZ data that a quoted string could not
// express, because quoting adds a terminator.
const char kVersion5[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the settings tree\r\n"
    "[HKEY_CURRENT_USER\\Software\\VelmoWebcam]\r\n"
    "\"ProgPath\"=\"C:\\\\Program Files\\\\Velmo \\\"Cam\\\"\"\r\n"
    "@=\"default\"\r\n"
    "\"Caf\xc3\xa9\"=\"\xe6\x97\xa5\xe6\x9c\xac \xc3\xbc\"\r\n"
    "\"VidFileID\"=dword:0000002a\r\n"
    "\"Pin_Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
    "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,\\\r\n"
    "  2d,2e,2f\r\n"
    "\"None\"=hex(0):\r\n"
    "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\r\n"
    "\"Multi\"=hex(7):61,00,62,63,00,00\r\n"
    "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
    "\"Odd\"=hex(1):61,00,62\r\n"
    "\"Empty\"=hex(1):\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VelmoWebcam\\SettingValue]\r\n"
    "\"PicShowDate\"=hex(1):59\r\n"
    "\"SizeIndex\"=dword:00000004\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VelmoWebcam\\6601\\Properties]\r\n"
    "\"PropertySetting00\"=hex:01,02\r\n";

TEST_F(RegFileTest, Version5Utf16FileRoundTripsEveryValueType) {
    ASSERT_NO_FATAL_FAILURE(RoundTrip(Utf16File(kVersion5)));
    DWORD type = 0;
    // In the file each backslash and inner quote is escaped; the reader strips one level and
    // appends a zero byte, which the quoted form implies.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "ProgPath", &type),
              Bytes(std::string("C:\\Program Files\\Velmo \"Cam\"") + '\0'));
    EXPECT_EQ(type, REG_SZ);
    // Both the name and the text went through UTF-16 in the file and are looked up here as UTF-8,
    // so the reader has to convert names as well as data.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Caf\xc3\xa9", &type),
              Bytes(std::string("\xe6\x97\xa5\xe6\x9c\xac \xc3\xbc") + '\0'));
    EXPECT_EQ(Value("Software\\VelmoWebcam", "", &type), Bytes(std::string("default") + '\0'));
    // dword:0000002a is 42, stored low byte first.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "VidFileID", &type), (std::vector<BYTE>{42, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    // The three physical lines carry 20, 25 and 3 bytes. A reader that lost a continued line would
    // come out below 48.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Pin_Data", &type).size(), 48u);
    // The bytes of hex(7) are taken as they stand, one byte per character, even though the file
    // itself is UTF-16.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Multi", &type),
              (std::vector<BYTE>{'a', 0, 'b', 'c', 0, 0}));
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Qword", &type).size(), 8u);
    // The number in the brackets is hexadecimal: hex(b) means type 11.
    EXPECT_EQ(type, 11u);
    // An empty list after hex(1): is a valid value of length zero. It differs from a quoted empty
    // string, which would hold one zero byte.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Empty", &type), std::vector<BYTE>{});
    EXPECT_EQ(type, REG_SZ);
    // The one-byte flag survived both imports without gaining a terminator.
    EXPECT_EQ(Value("Software\\VelmoWebcam\\SettingValue", "PicShowDate", &type),
              (std::vector<BYTE>{'Y'}));
    EXPECT_EQ(type, REG_SZ);
}

TEST_F(RegFileTest, Regedit4FileRoundTripsEveryValueType) {
    // 8-bit text (here a Latin-1 e-acute) is stored as it stands.
    std::string text =
        "REGEDIT4\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\VelmoWebcam]\n"
        "\"Name\"=\"Caf\xe9\"\n"
        "@=\"x\"\n"
        "\"D\"=dword:ffffffff\n"
        "\"B\"=hex:de,ad,be,ef\n"
        "\"N\"=hex(0):01\n"
        "\"E\"=hex(2):25,41,25,00\n"
        "\"M\"=hex(7):61,00,00\n"
        "\"F\"=hex(1):4e\n"
        "\"Big\"=hex(1f):0,1,2\n";
    // Bytes are written with no conversion here, so the file has no byte order mark and its E9
    // byte stands alone.
    ASSERT_NO_FATAL_FAILURE(RoundTrip(Bytes(text)));
    DWORD type = 0;
    // E9 by itself is not valid UTF-8, yet it must come back unchanged after the import, the
    // export and the second import.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Name", &type), Bytes(std::string("Caf\xe9") + '\0'));
    // List items of one digit are accepted: 0,1,2 gives three bytes. The type 1f is read as
    // hexadecimal, 31, and is kept although it is none of the named types.
    EXPECT_EQ(Value("Software\\VelmoWebcam", "Big", &type), (std::vector<BYTE>{0, 1, 2}));
    EXPECT_EQ(type, 0x1Fu);
    EXPECT_EQ(Value("Software\\VelmoWebcam", "F", &type), (std::vector<BYTE>{'N'}));
}

TEST_F(RegFileTest, Utf16FileWithoutBomIsRead) {
    std::vector<BYTE> bytes = Utf16File(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\U]\r\n"
        "\"T\"=\"\xc3\xbc\"\r\n");
    // Removing FF FE leaves 57 00 as the first two bytes, so the encoding has to be recognised
    // from the text itself.
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    std::string error;
    ASSERT_EQ(ImportRegFile(WriteFile("nobom.reg", bytes), &error), ERROR_SUCCESS) << error;
    DWORD type = 0;
    // The unit FC 00 in the file becomes C3 BC in the hive, followed by the terminator that a
    // quoted string gains.
    EXPECT_EQ(Value("Software\\U", "T", &type), (std::vector<BYTE>{0xC3, 0xBC, 0}));
}

TEST_F(RegFileTest, Utf8FilesWithAndWithoutBomAreRead) {
    // These files end their lines with a bare line feed, so the version 5 header must be accepted
    // without carriage returns too. Both passes expect the same stored bytes; the mark must not
    // become part of the header line.
    for (bool bom : {true, false}) {
        SCOPED_TRACE(bom ? "with BOM" : "without BOM");
        std::vector<BYTE> bytes;
        if (bom)
            bytes = {0xEF, 0xBB, 0xBF};
        std::string text =
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\U]\n"
            "\"T\"=\"\xc3\xbc\"\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
        std::string error;
        ASSERT_EQ(ImportRegFile(WriteFile("u.reg", bytes), &error), ERROR_SUCCESS) << error;
        DWORD type = 0;
        EXPECT_EQ(Value("Software\\U", "T", &type), (std::vector<BYTE>{0xC3, 0xBC, 0}));
    }
}

TEST_F(RegFileTest, DeletionForms) {
    // Sub gets a child of its own, so the [-key] line below has to remove a whole subtree and not
    // just an empty key.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\D\\Sub\\Deep", "v", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\D", "drop", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\D", "keep", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\D\\Sub]\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\NotThere]\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\D]\r\n"
        "\"drop\"=-\r\n"
        "\"absent\"=-\r\n";
    std::string error;
    // Removing a key or a value that does not exist counts as done, not as an error. Direct calls
    // differ: RegDeleteTree and RegDeleteValue report ERROR_FILE_NOT_FOUND for the same situation.
    ASSERT_EQ(ImportRegFile(WriteFile("d.reg", Utf16File(text)), &error), ERROR_SUCCESS) << error;
    // The length of 4 is given explicitly because the data holds zeros; without it the string
    // would end after the first byte.
    EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, "Software\\D"),
              std::string("[HKEY_CURRENT_USER\\Software\\D]\nkeep|4|") +
                  std::string("\1\0\0\0", 4) + "\n");
}

// One faulty line and what the error must say about it. A null badLine selects the short layout,
// where a value stands before any key line; reasonPart is a fragment that has to occur in the
// message.
struct MalformedCase {
    const char* what;
    const char* badLine;
    const char* reasonPart;
    int linesBelow = 0;  // how far below the value's first line the fault lies
};

TEST_F(RegFileTest, MalformedFileChangesNothingAndNamesItsLine) {
    const MalformedCase cases[] = {
        {"value before any key", nullptr, "before any [key]"},
        {"unterminated string", "\"S\"=\"abc", "closing quote"},
        {"unterminated name", "\"S=\"abc\"", "expected '='"},
        {"missing equals", "\"S\" \"abc\"", "expected '='"},
        {"dword too long", "\"D\"=dword:123456789", "dword"},
        {"dword not hex", "\"D\"=dword:12g4", "dword"},
        {"bad hex byte", "\"B\"=hex:01,zz,03", "hex list"},
        {"three-digit byte", "\"B\"=hex:012", "hex list"},
        {"bad hex type", "\"B\"=hex(q):01", "hex(N)"},
        {"unknown data", "\"X\"=word:1", "unrecognised"},
        {"text after string", "\"S\"=\"a\" b", "after the string"},
        {"unknown root", "[HKEY_CLASSES_ROOT\\x]", "unknown root"},
        {"another user's profile", "[HKEY_USERS\\S-1-5-21\\x]", "HKEY_USERS"},
        {"key line without bracket", "[HKEY_CURRENT_USER\\x", "']'"},
        {"stray text", "garbage", "expected"},
        {"deleting a root", "[-HKEY_CURRENT_USER]", "root key"},
        // A byte list continued on further lines: the line with the fault is named.
        {"continuation into a key line", "\"B\"=hex:01,\\", "hex list", 1},
        {"bad byte on a continued line", "\"B\"=hex:01,02,\\\r\n  03,zz,04", "hex list", 1},
        {"empty byte on a continued line", "\"B\"=hex:01,\\\r\n  02,\\\r\n  ,03", "empty byte", 2},
    };
    // Gives the hive something to lose: the file built below begins by deleting this very key.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\VelmoWebcam", "Keep", REG_DWORD, {7, 0, 0, 0}),
              ERROR_SUCCESS);
    // An empty path takes the hive from its root, so stray keys anywhere under HKEY_CURRENT_USER
    // would show in the later comparison.
    std::string before = Snapshot(HKEY_CURRENT_USER, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Good lines come first, so a reader that applied as it went would show it.
        std::string text =
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n";
        int badLine = 3;
        if (c.badLine) {
            text +=
                "[-HKEY_CURRENT_USER\\Software\\VelmoWebcam]\r\n"
                "[HKEY_CURRENT_USER\\Software\\New]\r\n"
                "\"Fresh\"=dword:00000001\r\n";
            text += std::string(c.badLine) + "\r\n";
            badLine = 6 + c.linesBelow;
        } else {
            text += "\"Early\"=dword:00000001\r\n";
        }
        text += "[HKEY_CURRENT_USER\\Software\\Later]\r\n";
        // Line counting and messages must agree whether the text arrives as UTF-16 or as plain
        // bytes.
        for (bool utf16 : {true, false}) {
            std::string error;
            std::vector<BYTE> bytes = utf16 ? Utf16File(text) : Bytes(text);
            EXPECT_EQ(ImportRegFile(WriteFile("bad.reg", bytes), &error), ERROR_INVALID_DATA);
            EXPECT_NE(error.find("line " + std::to_string(badLine) + ":"), std::string::npos)
                << error;
            EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
            EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, ""), before);
        }
    }
}

TEST_F(RegFileTest, BrokenFileEncodingsAreRefused) {
    std::string error;
    // An unpaired surrogate on line 3.
    std::vector<BYTE> bytes = Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[");
    // The bytes 00 D8 form the unit 0xD800, the first half of a pair, and the file ends before a
    // second half.
    bytes.push_back(0x00);
    bytes.push_back(0xD8);
    EXPECT_EQ(ImportRegFile(WriteFile("s.reg", bytes), &error), ERROR_INVALID_DATA);
    EXPECT_NE(error.find("line 3:"), std::string::npos) << error;
    // Not a registry file at all.
    EXPECT_EQ(ImportRegFile(WriteFile("h.reg", Bytes("Hello\r\n")), &error), ERROR_INVALID_DATA);
    // With neither known header present the fault lies on the first line, whatever follows.
    EXPECT_NE(error.find("line 1:"), std::string::npos) << error;
    // A continued byte list with no line after it.
    EXPECT_EQ(ImportRegFile(WriteFile("c.reg", Bytes("REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n"
                                                     "\"B\"=hex:01,\\")),
                            &error),
              ERROR_INVALID_DATA);
    EXPECT_NE(error.find("line 4: the file ends inside"), std::string::npos) << error;
    // A path that does not exist has its own code, distinct from that for a file whose content is
    // refused.
    EXPECT_EQ(ImportRegFile(dir_ + "/none.reg", &error), ERROR_FILE_NOT_FOUND);
}

// The file ends while a byte list still asks for another line: refused with
// the line of the last backslash, and nothing is imported.
TEST_F(RegFileTest, AFileEndingInsideAContinuedLineIsRefused) {
    // The line field counts from the start of the whole file. Four lines precede the ending, so
    // its first line is 5; only the case with a second backslash expects 6.
    const struct {
        const char* what;
        const char* ending;
        int line;
    } cases[] = {
        {"no line end after the backslash", "\"c\"=hex:01,02,\\", 5},
        {"a line end after the backslash", "\"c\"=hex:01,02,\\\r\n", 5},
        {"blank lines after the backslash", "\"c\"=hex:01,02,\\\r\n\r\n   \r\n", 5},
        {"a second continued line", "\"c\"=hex:01,02,\\\r\n  03,\\\r\n", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string(
                                     "Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Cut]\r\n"
                                     "\"a\"=dword:00000001\r\n") +
                                 c.ending;
        for (bool utf16 : {true, false}) {
            std::string error;
            EXPECT_EQ(
                ImportRegFile(WriteFile("cut.reg", utf16 ? Utf16File(text) : Bytes(text)), &error),
                ERROR_INVALID_DATA);
            // Blank lines after the backslash do not move the reported line: in the third case the
            // file has more lines, but 5 is still named.
            EXPECT_NE(error.find("line " + std::to_string(c.line) +
                                 ": the file ends inside a continued line"),
                      std::string::npos)
                << error;
            EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, "Software\\Cut"), "<missing>");
        }
    }
    // A blank line inside the file after a backslash still ends the list.
    std::string error;
    // Here more text follows the blank line, which is what separates this from the blank-lines
    // case above. The list keeps its single byte 01 and "d" is read as a value of its own. The
    // short dword:2 also shows that fewer than eight digits are allowed.
    EXPECT_EQ(
        ImportRegFile(WriteFile("mid.reg", Bytes("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Cut]\n"
                                                 "\"c\"=hex:01,\\\n\n\"d\"=dword:2\n")),
                      &error),
        ERROR_SUCCESS)
        << error;
}

// Key and value names with a NUL or a line break in a file are refused with
// their line before anything is imported.
TEST_F(RegFileTest, NamesWithANulOrALineBreakAreRefusedWithTheirLine) {
    // The line is a std::string because a NUL inside a char pointer would cut the text there and
    // the case would test something else.
    const struct {
        const char* what;
        std::string line;
        const char* reason;
    } cases[] = {
        {"NUL in a key name", std::string("[HKEY_CURRENT_USER\\Software\\a") + '\0' + "b]",
         "key name holds a NUL"},
        {"carriage return in a key name", "[HKEY_CURRENT_USER\\Software\\a\rb]",
         "key name holds a NUL or a line break"},
        {"NUL in a value name", std::string("\"a") + '\0' + "b\"=dword:1",
         "value name holds a NUL"},
        {"carriage return in a value name", "\"a\rb\"=dword:1",
         "value name holds a NUL or a line break"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Names]\r\n" +
            c.line + "\r\n";
        for (bool utf16 : {true, false}) {
            std::string error;
            EXPECT_EQ(
                ImportRegFile(WriteFile("n.reg", utf16 ? Utf16File(text) : Bytes(text)), &error),
                ERROR_INVALID_DATA);
            EXPECT_NE(error.find("line 4: "), std::string::npos) << error;
            // The line number alone would not tell a refused name from a key line that was split
            // at the carriage return, so the reason is checked too.
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, "Software\\Names"), "<missing>");
        }
    }
}

// Only a regular file is read: a FIFO would block the open for ever and a
// device may act on being opened, so both are refused before any open.
TEST_F(RegFileTest, ImportRefusesAnythingButARegularFileWithoutBlocking) {
    // Nobody opens the other end of this FIFO, so an import that tried to open it for reading
    // would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir_ + "/fifo.reg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder.reg").c_str(), 0700), 0);
    for (const std::string& path : {dir_ + "/fifo.reg", std::string("/dev/null"),
                                    std::string("/dev/zero"), dir_ + "/folder.reg"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(ImportRegFile(path, &error), ERROR_INVALID_DATA);
        // Malformed text gives the same ERROR_INVALID_DATA, so the wording is what proves that the
        // kind of file was the ground for refusal.
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    // A link to a regular file is read through.
    WriteFile("real.reg", Bytes("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Linked]\n"));
    ASSERT_EQ(symlink((dir_ + "/real.reg").c_str(), (dir_ + "/link.reg").c_str()), 0);
    std::string error;
    // The linked file holds a key line with no values, which is a complete and valid import.
    EXPECT_EQ(ImportRegFile(dir_ + "/link.reg", &error), ERROR_SUCCESS) << error;
}

TEST_F(RegFileTest, ImportIntoAReadOnlyHiveChangesNoHive) {
    // Creates the machine hive file with a key in it, so that there is a file whose mode can be
    // changed below.
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "SYSTEM", "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Drops the open connection, so the import has to open the hive again and meets the new mode.
    RegResetHiveLocations();
    ASSERT_EQ(chmod((dir_ + "/HKLM.db").c_str(), 0444), 0);
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\A]\r\n\"x\"=dword:00000001\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM]\r\n\"v\"=dword:00000002\r\n";
    std::string error;
    EXPECT_EQ(ImportRegFile(WriteFile("ro.reg", Utf16File(text)), &error), ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.rfind("line 6:", 0), 0u) << error;
    HKEY key = nullptr;
    // The user hive is writable and its lines come first in the file, but the refusal of the other
    // hive has to keep them out as well.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegFileTest, ExportLayout) {
    // One byte without a terminator. Quoted as "N" it would come back as two bytes, so the export
    // must choose the hex(1) form checked below.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\L", "PicShowDate", REG_SZ, {'N'}), ERROR_SUCCESS);
    ASSERT_EQ(
        Set(HKEY_CURRENT_USER, "Software\\L", "Text", REG_SZ, Bytes(std::string("a\"b") + '\0')),
        ERROR_SUCCESS);
    ASSERT_EQ(
        Set(HKEY_CURRENT_USER, "Software\\L", "Block", REG_BINARY, std::vector<BYTE>(296, 0xAB)),
        ERROR_SUCCESS);
    // A REG_DWORD of two bytes does not fit the dword: form, which stands for four. The export
    // keeps type and length by writing hex(4):01,02.
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\L", "Short", REG_DWORD, {1, 2}), ERROR_SUCCESS);
    std::string error;
    // The path is given in lower case on purpose: the file must show the key as it was first
    // spelled, Software\L.
    ASSERT_EQ(ExportRegFile(HKEY_CURRENT_USER, "software\\l", dir_ + "/l.reg", &error),
              ERROR_SUCCESS);
    std::vector<BYTE> bytes = ReadFile(dir_ + "/l.reg");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::string text;
    // Starts behind the byte order mark and takes two bytes at a time. With ASCII content the high
    // byte is zero and the low byte is the character.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        ASSERT_EQ(bytes[i + 1], 0) << "only ASCII expected here";
        text.push_back(static_cast<char>(bytes[i]));
    }
    // Finding the text at position 0 fixes the order: header, one blank line, then the key line.
    EXPECT_EQ(
        text.rfind(
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\L]\r\n", 0),
        0u);
    EXPECT_NE(text.find("\"PicShowDate\"=hex(1):4e\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Text\"=\"a\\\"b\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Short\"=hex(4):01,02\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Block\"=hex:ab,ab,"), std::string::npos);
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        // The limit of 80 counts characters without the line end, and includes the trailing
        // backslash of a wrapped list.
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        // The search above stops at CRLF pairs, so a lone line feed would hide inside a line; this
        // check exposes it.
        EXPECT_EQ(text.substr(start, end - start).find('\n'), std::string::npos);
        start = end + 2;
        ++lines;
    }
    // Header, blank line, key line and four values come to about seven lines without wrapping. The
    // block alone needs 296 × 3 characters, close to 890, which at 80 a line adds more than ten.
    EXPECT_GT(lines, 10);  // the 296-byte block was wrapped
    EXPECT_EQ(ExportRegFile(HKEY_CURRENT_USER, "Software\\None", dir_ + "/n.reg", &error),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace velmo::reg::test
