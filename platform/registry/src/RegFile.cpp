// Reading, writing, importing and exporting .reg files.
#include "registry/RegFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Hive.h"
#include "TextCodec.h"
#include "os/FileWriter.h"
#include "registry/RegPath.h"

namespace velmo::reg {

namespace {

// ParseRegFile compares this text exactly, case included, with the first non-blank line, and
// FormatRegFile emits the same constant, so a change here affects both directions. The header also
// selects the encoding on output: this one goes with UTF-16LE and a BOM, while kHeader4 goes with
// the text's bytes unchanged.
constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";
// The width includes the trailing backslash of a wrapped hex line, which is why AppendHex compares
// against one less.
constexpr size_t kMaxLineWidth = 80;
// This is 268435456 bytes. ImportRegFile tests it before allocating a buffer of the file's size,
// and a file of exactly this size still passes.
constexpr off_t kMaxFileSize = 256 * 1024 * 1024;

// Line numbers are 1-based, so callers holding an index into the line vector add 1 first.
std::string LineError(int line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

[[nodiscard]] bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    return s.substr(i);
}

// Unlike TrimLeft this also drops '\r'. DecodeLines removes only one CR per line, so a line ending
// in "\r\r\n" still has one left to strip here.
std::string TrimRight(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && (IsSpace(s[n - 1]) || s[n - 1] == '\r'))
        --n;
    return s.substr(0, n);
}

// Returns 0 to 15, or -1 for anything that is not a hex digit. Callers test for the negative
// result before they shift the digit into a number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length is tested by subtraction after pos is known to be in range, so the arithmetic cannot
// wrap. Both sides go through FoldName, which lets "DWORD:" match "dword:".
[[nodiscard]] bool StartsWithNoCase(const std::string& s, size_t pos, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (pos > s.size() || s.size() - pos < n)
        return false;
    return internal::FoldName(s.substr(pos, n)) == internal::FoldName(prefix);
}

// Splits the file into lines of 8-bit or UTF-8 text. For UTF-16 files every
// line is converted on its own so that an error can name it.
[[nodiscard]] bool DecodeLines(const std::vector<BYTE>& bytes, std::vector<std::string>* lines,
                               std::string* error) {
    lines->clear();
    // The two bytes FF FE are the UTF-16LE byte order mark. It is skipped below, so it never
    // becomes part of the header line.
    bool bom = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    // Some tools write UTF-16LE without the BOM; the header's first letter then
    // shows as a byte followed by a zero.
    bool bare = !bom && bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0;
    if (bom || bare) {
        std::u16string line;
        size_t n = bytes.size();
        // Both possible starts are even and n is made even below, so i lands exactly on n and
        // bytes[i + 1] stays inside the buffer.
        size_t first = bom ? 2 : 0;
        if (n % 2 != 0) {
            // A stray last byte cannot be a character; report the last line.
            --n;
        }
        int lineNo = 1;
        // The loop runs one step past the data: at i == n it supplies an artificial newline, which
        // flushes the last line through the same code as the others. A file that ends in a newline
        // therefore yields one more, empty line.
        for (size_t i = first; i <= n; i += 2) {
            bool end = i == n;
            // The low byte comes first: 57 00 gives 0x0057, the letter W.
            char16_t unit = end ? u'\n' : static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == u'\n') {
                std::string text;
                if (!internal::Utf16ToUtf8(line, &text)) {
                    *error = LineError(lineNo, "the text is not valid UTF-16");
                    return false;
                }
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                lines->push_back(text);
                line.clear();
                ++lineNo;
            } else {
                line.push_back(unit);
            }
        }
        // This is reported only after the complete units have been decoded, because the line count
        // is known only then. lineNo has already moved past the final line, hence the - 1.
        if (bytes.size() % 2 != 0) {
            *error = LineError(lineNo - 1, "the file ends in half a UTF-16 character");
            return false;
        }
        return true;
    }
    // Without the UTF-16 signs the bytes are taken as they are, with no check that they form valid
    // UTF-8. Only a UTF-8 byte order mark (EF BB BF) is skipped, since it would otherwise make the
    // header comparison fail.
    size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    std::string line;
    for (size_t i = start; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines->push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(bytes[i]));
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The text after the last newline is added even when it is empty, so an empty file gives one
    // empty line and the result is never an empty vector.
    lines->push_back(line);
    return true;
}

// Reads a quoted string starting at s[*pos] == '"'; \\ and \" are escapes,
// any other backslash stands for itself.
[[nodiscard]] bool ReadQuoted(const std::string& s, size_t* pos, std::string* out) {
    out->clear();
    size_t i = *pos + 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        // The escape is consumed as a pair, so an escaped quote does not end the string, and a
        // quote after an escaped backslash does. The bounds test keeps a backslash at the very end
        // of the line from reading past it.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out->push_back(s[i + 1]);
            i += 2;
            continue;
        }
        out->push_back(c);
        ++i;
    }
    return false;
}

// Checks that a key name can be a destination: a known root and, below
// HKEY_USERS, only the default user's profile.
[[nodiscard]] bool CheckKeyName(const std::string& name, bool remove, std::string* reason) {
    HKEY root = nullptr;
    std::string sub;
    if (!NameIsStorable(name)) {
        *reason = "a key name holds a NUL or a line break";
        return false;
    }
    if (!ParseKeyName(name, &root, &sub)) {
        *reason = "unknown root key in \"" + name + "\"";
        return false;
    }
    size_t start = 0;
    // Walks the components between backslashes. The <= lets the last component be measured; after
    // it start is size + 1 and the loop ends. The limit applies to one component, not to the whole
    // path.
    while (start <= sub.size()) {
        size_t end = sub.find('\\', start);
        if (end == std::string::npos)
            end = sub.size();
        if (end - start > 255) {
            *reason = "a key name is longer than 255 characters";
            return false;
        }
        start = end + 1;
    }
    // HKEY_USERS alone is accepted as a plain key line, though ParseRegFile refuses values below
    // it. For deletion, both HKEY_USERS and HKEY_USERS\.DEFAULT are refused, while
    // HKEY_USERS\.DEFAULT\Foo is allowed.
    if (root == RootUsers()) {
        std::string first = sub.substr(0, sub.find('\\'));
        if (!sub.empty() && internal::FoldName(first) != ".default") {
            *reason = "only HKEY_USERS\\.DEFAULT can be changed";
            return false;
        }
        if (remove && sub.find('\\') == std::string::npos) {
            *reason = "the key \"" + name + "\" cannot be deleted";
            return false;
        }
    }
    if (remove && sub.empty()) {
        *reason = "a root key cannot be deleted";
        return false;
    }
    return true;
}

}  // namespace

// Turns the file's bytes into keys and values without touching the registry. It stops at the first
// error, and doc may then hold the keys read before it, so callers must not use doc unless the
// result is ERROR_SUCCESS. A null error is replaced by a local string, so the code below can write
// to it unconditionally.
LONG ParseRegFile(const std::vector<BYTE>& bytes, RegFileDocument* doc, std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    doc->keys.clear();
    std::vector<std::string> lines;
    if (!DecodeLines(bytes, &lines, error))
        return ERROR_INVALID_DATA;
    // Blank lines before the header are tolerated, but comments are not: the first line with
    // content must be the header itself.
    size_t i = 0;
    while (i < lines.size() && TrimRight(lines[i]).empty())
        ++i;
    if (i == lines.size()) {
        *error = LineError(1, "the file is empty");
        return ERROR_INVALID_DATA;
    }
    std::string header = TrimRight(lines[i]);
    if (header == kHeader5) {
        doc->format = RegFileFormat::Version5;
    } else if (header == kHeader4) {
        doc->format = RegFileFormat::Regedit4;
    } else {
        *error = LineError(static_cast<int>(i + 1), "not a registry file (unknown header)");
        return ERROR_INVALID_DATA;
    }
    // The loop starts on the line after the header. The index i is also advanced inside the body
    // when a hex value continues over several lines, so one pass can consume more than one line.
    for (++i; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i + 1);
        std::string line = TrimRight(TrimLeft(lines[i]));
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // An opening bracket alone fails here, because its last character is '['. The line
            // therefore has at least two characters when the substring below subtracts 2.
            if (line.back() != ']') {
                *error = LineError(lineNo, "a key line must end with ']'");
                return ERROR_INVALID_DATA;
            }
            RegFileKey key;
            key.line = lineNo;
            std::string name = line.substr(1, line.size() - 2);
            // The minus belongs directly after the bracket, as in [-HKEY_CURRENT_USER\Foo]. It is
            // removed before the name is checked and stored, so path holds the bare key name and
            // the remove flag carries the meaning.
            if (!name.empty() && name[0] == '-') {
                key.remove = true;
                name.erase(0, 1);
            }
            std::string reason;
            if (!CheckKeyName(name, key.remove, &reason)) {
                *error = LineError(lineNo, reason);
                return ERROR_INVALID_DATA;
            }
            key.path = name;
            doc->keys.push_back(std::move(key));
            continue;
        }
        if (line[0] != '"' && line[0] != '@') {
            *error = LineError(lineNo, "expected a [key] or a \"name\"=value line");
            return ERROR_INVALID_DATA;
        }
        // A value belongs to the nearest [key] line above it, so without one there is no
        // destination. This test also has to come before keys.back(), which is undefined on an
        // empty vector.
        if (doc->keys.empty()) {
            *error = LineError(lineNo, "a value comes before any [key]");
            return ERROR_INVALID_DATA;
        }
        // The reference stays valid until the value is added at the end of this pass, because
        // nothing is appended to doc->keys in between.
        RegFileKey& key = doc->keys.back();
        if (key.remove) {
            *error = LineError(lineNo, "a value below a key that is being deleted");
            return ERROR_INVALID_DATA;
        }
        HKEY root = nullptr;
        std::string sub;
        (void)ParseKeyName(key.path, &root, &sub);  // checked when its [key] line was read
        if (root == RootUsers() && sub.empty()) {
            *error = LineError(lineNo, "HKEY_USERS holds no values");
            return ERROR_INVALID_DATA;
        }
        RegFileValue value;
        value.line = lineNo;
        size_t pos = 0;
        // '@' names the key's default value, which is stored as an empty name. FormatRegFile turns
        // an empty name back into '@'.
        if (line[0] == '@') {
            pos = 1;
        } else if (!ReadQuoted(line, &pos, &value.name)) {
            *error = LineError(lineNo, "the value name has no closing quote");
            return ERROR_INVALID_DATA;
        }
        if (!NameIsStorable(value.name)) {
            *error = LineError(lineNo, "the value name holds a NUL or a line break");
            return ERROR_INVALID_DATA;
        }
        if (value.name.size() > 16383) {
            *error = LineError(lineNo, "the value name is longer than 16383 characters");
            return ERROR_INVALID_DATA;
        }
        while (pos < line.size() && IsSpace(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=') {
            *error = LineError(lineNo, "expected '=' after the value name");
            return ERROR_INVALID_DATA;
        }
        ++pos;
        while (pos < line.size() && IsSpace(line[pos]))
            ++pos;
        std::string data = line.substr(pos);
        // A bare minus asks for the value to be deleted; type and data are then not filled in. A
        // quoted "-" is an ordinary string and goes to the next branch.
        if (data == "-") {
            value.remove = true;
        } else if (!data.empty() && data[0] == '"') {
            size_t end = 0;
            std::string text;
            if (!ReadQuoted(data, &end, &text)) {
                *error = LineError(lineNo, "the string has no closing quote");
                return ERROR_INVALID_DATA;
            }
            // The line must end after the closing quote, so even a trailing ; comment is rejected.
            // Comments are recognised only when they start a line.
            if (!TrimLeft(data.substr(end)).empty()) {
                *error = LineError(lineNo, "unexpected text after the string");
                return ERROR_INVALID_DATA;
            }
            value.type = REG_SZ;
            // The text's bytes are stored with a terminating NUL: "abc" becomes 61 62 63 00, four
            // bytes. IsPlainText expects this same shape when the value is written out again.
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);
        } else if (StartsWithNoCase(data, 0, "dword:")) {
            std::string digits = data.substr(6);
            // Eight digits fill 32 bits exactly, so the shifts below cannot push a digit out of v.
            if (digits.empty() || digits.size() > 8) {
                *error = LineError(lineNo, "dword: needs one to eight hex digits");
                return ERROR_INVALID_DATA;
            }
            DWORD v = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) {
                    *error = LineError(lineNo, "dword: needs one to eight hex digits");
                    return ERROR_INVALID_DATA;
                }
                v = (v << 4) | static_cast<DWORD>(d);
            }
            value.type = REG_DWORD;
            // The number is stored low byte first whatever the host's byte order. For dword:1f, v
            // is 31 and the data becomes 1f 00 00 00.
            for (int b = 0; b < 4; ++b)
                value.data.push_back(static_cast<BYTE>(v >> (8 * b)));
        } else if (StartsWithNoCase(data, 0, "hex")) {
            // Plain hex: means REG_BINARY, while hex(N): carries an explicit type that is itself
            // read as hexadecimal, so hex(b): gives type 11. The number is kept as it is, with no
            // check against known types.
            size_t p = 3;
            value.type = REG_BINARY;
            if (p < data.size() && data[p] == '(') {
                size_t close = data.find(')', p);
                // A missing ')' is turned into an empty digit string, so the length test below
                // rejects it together with "()" and close + 1 is never computed from npos.
                std::string digits =
                    close == std::string::npos ? std::string() : data.substr(p + 1, close - p - 1);
                if (digits.empty() || digits.size() > 8) {
                    *error = LineError(lineNo, "hex(N): needs a type of one to eight hex digits");
                    return ERROR_INVALID_DATA;
                }
                DWORD t = 0;
                for (char c : digits) {
                    int d = HexDigit(c);
                    if (d < 0) {
                        *error = LineError(lineNo, "hex(N): needs a hex type number");
                        return ERROR_INVALID_DATA;
                    }
                    t = (t << 4) | static_cast<DWORD>(d);
                }
                value.type = t;
                p = close + 1;
            }
            if (p >= data.size() || data[p] != ':') {
                *error = LineError(lineNo, "expected ':' after hex");
                return ERROR_INVALID_DATA;
            }
            std::string list = data.substr(p + 1);
            // Where in list each line of the file begins, so that a bad byte
            // on a continued line is reported with that line's number.
            std::vector<std::pair<size_t, int>> lineStarts{{0, lineNo}};
            auto lineAt = [&](size_t at) {
                int n = lineNo;
                for (const auto& [start, line] : lineStarts) {
                    if (start <= at)
                        n = line;
                }
                return n;
            };
            // A trailing backslash continues the byte list on the next line.
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                // Only blank lines (or none) after the backslash: the file
                // ends inside the list, and part of the value may be lost.
                size_t next = i + 1;
                while (next < lines.size() && TrimRight(TrimLeft(lines[next])).empty())
                    ++next;
                if (next >= lines.size()) {
                    *error =
                        LineError(static_cast<int>(i + 1), "the file ends inside a continued line");
                    return ERROR_INVALID_DATA;
                }
                ++i;
                // The start is recorded before the text is appended, when list.size() is still the
                // offset the new line will begin at. Trimming removes the indentation that
                // AppendHex puts on continued lines and exposes a backslash at the end for the
                // next round.
                lineStarts.emplace_back(list.size(), static_cast<int>(i + 1));
                list += TrimRight(TrimLeft(lines[i]));
            }
            size_t q = 0;
            // True at the start and after a comma, when a byte may follow; false after a byte,
            // when a comma must come first. So "01,,02" and "01 02" are errors, while an empty
            // list or a trailing comma is accepted.
            bool expectByte = true;
            while (q < list.size()) {
                char c = list[q];
                if (IsSpace(c)) {
                    ++q;
                    continue;
                }
                if (c == ',') {
                    if (expectByte) {
                        *error = LineError(lineAt(q), "an empty byte in the hex list");
                        return ERROR_INVALID_DATA;
                    }
                    expectByte = true;
                    ++q;
                    continue;
                }
                int hi = HexDigit(c);
                if (hi < 0 || !expectByte) {
                    *error = LineError(lineAt(q), "bad character in the hex list");
                    return ERROR_INVALID_DATA;
                }
                int v = hi;
                ++q;
                // A byte may have one digit or two: "a,0b" gives 0a 0b. A third digit, as in
                // "abc", meets expectByte == false on the next pass and is rejected.
                if (q < list.size() && HexDigit(list[q]) >= 0) {
                    v = v * 16 + HexDigit(list[q]);
                    ++q;
                }
                value.data.push_back(static_cast<BYTE>(v));
                expectByte = false;
            }
        } else {
            *error = LineError(lineNo, "unrecognised value data");
            return ERROR_INVALID_DATA;
        }
        key.values.push_back(std::move(value));
    }
    return ERROR_SUCCESS;
}

namespace {

// A line break would split the quoted name or key line in two, so such names have no written form.
// The UTF-8 test applies only to Version5, whose text is converted to UTF-16 at the end; the
// REGEDIT4 form writes the bytes as they are.
[[nodiscard]] bool NameWritable(const std::string& name, RegFileFormat format) {
    if (name.find('\r') != std::string::npos || name.find('\n') != std::string::npos)
        return false;
    if (name.find('\0') != std::string::npos)
        return false;
    return format == RegFileFormat::Regedit4 || internal::IsValidUtf8(name);
}

// The counterpart of ReadQuoted. Backslashes are doubled as well as quotes, because otherwise a
// text ending in a backslash would turn its closing quote into an escaped one.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Whether a REG_SZ can be written as "text" and read back to the same bytes.
[[nodiscard]] bool IsPlainText(const std::vector<BYTE>& data, RegFileFormat format) {
    if (data.empty() || data.back() != 0)
        return false;
    std::string text(data.begin(), data.end() - 1);
    if (text.find('\0') != std::string::npos)
        return false;
    if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos)
        return false;
    return format == RegFileFormat::Regedit4 || internal::IsValidUtf8(text);
}

// Empty data writes only the prefix, which the parser reads back as an empty list. The prefix
// counts toward the first line's width, so a long value name leaves room for fewer bytes there.
void AppendHex(std::string* out, const std::string& prefix, const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789abcdef";
    *out += prefix;
    size_t col = prefix.size();
    for (size_t i = 0; i < data.size(); ++i) {
        bool last = i + 1 == data.size();
        // Wrap so that no line, with its trailing backslash, passes 80 columns.
        if (i > 0 && col + 3 > kMaxLineWidth - 1) {
            *out += "\\\r\n  ";
            col = 2;
        }
        out->push_back(kDigits[data[i] >> 4]);
        out->push_back(kDigits[data[i] & 15]);
        col += 2;
        if (!last) {
            out->push_back(',');
            ++col;
        }
    }
    *out += "\r\n";
}

}  // namespace

// Builds the whole text first and touches bytes only after the names have passed their checks, so
// a name that cannot be written leaves the caller's buffer unchanged. The text is UTF-8 until the
// final step for Version5.
LONG FormatRegFile(const RegFileDocument& doc, std::vector<BYTE>* bytes, std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    std::string text = doc.format == RegFileFormat::Version5 ? kHeader5 : kHeader4;
    text += "\r\n\r\n";
    for (const auto& key : doc.keys) {
        if (!NameWritable(key.path, doc.format)) {
            *error = "the key name \"" + key.path + "\" cannot be written to a .reg file";
            return ERROR_INVALID_DATA;
        }
        text += key.remove ? "[-" : "[";
        text += key.path + "]\r\n";
        for (const auto& value : key.values) {
            if (!NameWritable(value.name, doc.format)) {
                *error = "a value name below \"" + key.path + "\" cannot be written to a .reg file";
                return ERROR_INVALID_DATA;
            }
            // An empty name has to become @ before the quoted form is considered, so that the
            // default value is written in its usual form.
            std::string prefix = value.name.empty() ? "@=" : "\"" + Escape(value.name) + "\"=";
            if (value.remove) {
                text += prefix + "-\r\n";
            } else if (value.type == REG_SZ && IsPlainText(value.data, doc.format)) {
                text += prefix + "\"" +
                        Escape(std::string(value.data.begin(), value.data.end() - 1)) + "\"\r\n";
            } else if (value.type == REG_DWORD && value.data.size() == 4) {
                char buf[16];
                // The top byte is cast before the shift because a value of 0x80 or more would not
                // fit a signed int at bit 24. Bytes 1f 00 00 00 are written as dword:0000001f.
                DWORD v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                          (static_cast<DWORD>(value.data[3]) << 24);
                std::snprintf(buf, sizeof buf, "dword:%08x", v);
                text += prefix + buf + "\r\n";
            } else if (value.type == REG_BINARY) {
                AppendHex(&text, prefix + "hex:", value.data);
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
                AppendHex(&text, prefix + buf, value.data);
            }
        }
        text += "\r\n";
    }
    bytes->clear();
    if (doc.format == RegFileFormat::Regedit4) {
        bytes->assign(text.begin(), text.end());
        return ERROR_SUCCESS;
    }
    std::u16string wide;
    if (!internal::Utf8ToUtf16(text, &wide)) {
        *error = "the text cannot be written as UTF-16";
        return ERROR_INVALID_DATA;
    }
    bytes->reserve(2 + wide.size() * 2);
    bytes->push_back(0xFF);
    bytes->push_back(0xFE);
    // Low byte first, matching the FF FE mark just written and the order in which DecodeLines
    // joins the bytes.
    for (char16_t unit : wide) {
        bytes->push_back(static_cast<BYTE>(unit & 0xFF));
        bytes->push_back(static_cast<BYTE>(unit >> 8));
    }
    return ERROR_SUCCESS;
}

namespace {

const char* ErrorText(LONG rc) {
    switch (rc) {
        case ERROR_ACCESS_DENIED:
            return "access is denied";
        case ERROR_FILE_NOT_FOUND:
            return "the key or value does not exist";
        case ERROR_INVALID_PARAMETER:
            return "a name or value is not acceptable";
        case ERROR_BADDB:
            return "the hive file is damaged";
        case ERROR_KEY_DELETED:
            return "the key was deleted meanwhile";
        case ERROR_OUTOFMEMORY:
            return "out of memory";
        case ERROR_INVALID_NAME:
            return "a key or value name holds a NUL or a line break";
        case ERROR_BUSY:
            return "the settings are in use by another program";
        default:
            return "the registry could not be written";
    }
}

// Carries out one key entry inside the transaction that ApplyRegFile has opened; it neither
// commits nor rolls back. The error names the key's line when the key itself fails and the value's
// line when a value does.
[[nodiscard]] LONG ApplyKey(const RegFileKey& key, std::string* error) {
    HKEY root = nullptr;
    std::string sub;
    (void)ParseKeyName(key.path, &root, &sub);  // ApplyRegFile checked every key first
    if (key.remove) {
        LONG rc = RegDeleteTree(root, sub);
        // A key that is already absent is the state the file asks for, so it counts as success.
        // Values being deleted are treated the same way below, and importing the same file twice
        // does not fail on its deletions.
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        *error = LineError(key.line, ErrorText(rc));
        return rc;
    }
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyEx(root, sub, KEY_ALL_ACCESS, &handle);
    if (rc != ERROR_SUCCESS) {
        *error = LineError(key.line, ErrorText(rc));
        return rc;
    }
    for (const auto& value : key.values) {
        if (value.remove) {
            rc = RegDeleteValue(handle, value.name);
            if (rc == ERROR_FILE_NOT_FOUND)
                rc = ERROR_SUCCESS;
        } else if (value.data.size() > 0xFFFFFFFFu) {
            rc = ERROR_INVALID_PARAMETER;
        } else {
            rc = RegSetValueEx(handle, value.name, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size()));
        }
        if (rc != ERROR_SUCCESS) {
            *error = LineError(value.line, ErrorText(rc));
            // Leaves the loop instead of returning, so the handle is closed on this path too and
            // rc keeps the failing value's code.
            break;
        }
    }
    RegCloseKey(handle);
    return rc;
}

}  // namespace

// Works in two passes: first the keys are checked and the hives they use are noted, then the
// changes are made within one group transaction. A bad key anywhere in the document is thus found
// before any hive is opened for writing.
LONG ApplyRegFile(const RegFileDocument& doc, std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    // used and firstLine are indexed in parallel with this array. The hives are handed over in
    // this fixed order, whatever order the file names them in.
    HKEY order[] = {RootCurrentUser(), RootUsers(), RootLocalMachine()};
    bool used[3] = {};
    int firstLine[3] = {};  // the first key of each hive, named when that hive refuses
    for (const auto& key : doc.keys) {
        HKEY root = nullptr;
        std::string sub;
        std::string reason;
        if (!ParseKeyName(key.path, &root, &sub) || !CheckKeyName(key.path, key.remove, &reason)) {
            *error = LineError(key.line, reason.empty() ? "unknown root key" : reason);
            return ERROR_INVALID_DATA;
        }
        for (int r = 0; r < 3; ++r) {
            if (order[r] == root && !used[r]) {
                used[r] = true;
                firstLine[r] = key.line;
            }
        }
    }
    // All hives of the file change in one transaction, committed once.
    std::vector<HKEY> roots;
    // Kept parallel to roots, so the index that BeginGroupTransaction stores in refused picks both
    // the hive's name and the line where the file first mentions it.
    std::vector<int> lines;
    for (int r = 0; r < 3; ++r) {
        if (used[r]) {
            roots.push_back(order[r]);
            lines.push_back(firstLine[r]);
        }
    }
    if (roots.empty())
        return ERROR_SUCCESS;
    size_t refused = 0;
    LONG rc = detail::BeginGroupTransaction(roots, &refused);
    if (rc != ERROR_SUCCESS) {
        *error = LineError(lines[refused], RootName(roots[refused]) + ": " + ErrorText(rc));
        return rc;
    }
    // Entries are applied in document order, which matters: [-K] followed by [K] clears a key and
    // fills it again, while the reverse order would leave it deleted.
    for (size_t k = 0; rc == ERROR_SUCCESS && k < doc.keys.size(); ++k) {
        rc = ApplyKey(doc.keys[k], error);
    }
    // This must run after a successful begin whether or not the changes worked; its argument says
    // whether to commit. If a key failed, that first error is kept and the result of ending is not
    // reported. A failed commit gets no line number, since it belongs to no single key.
    const LONG end = detail::EndGroupTransaction(rc == ERROR_SUCCESS);
    if (rc == ERROR_SUCCESS && end != ERROR_SUCCESS) {
        rc = end;
        *error = ErrorText(end);
    }
    return rc;
}

LONG ImportRegFile(const std::string& file, std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    // A FIFO or a device would block the open (or do something on open);
    // only a regular file is opened, and without waiting, so that one
    // swapped in meanwhile cannot block either.
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = file + ": not a regular file";
        return ERROR_INVALID_DATA;
    }
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message can call functions that change errno.
        int e = errno;
        *error = "cannot open " + file + ": " + std::strerror(e);
        return Win32ErrorFromErrno(e);
    }
    // The first check looked at the path, this one at the descriptor actually opened. It also
    // refreshes st, so the size used below belongs to the file being read, even when the earlier
    // stat failed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = file + ": not a regular file";
        return ERROR_INVALID_DATA;
    }
    if (st.st_size > kMaxFileSize) {
        close(fd);
        *error = file + " is not a registry file of a size that can be read";
        return ERROR_INVALID_DATA;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may return fewer bytes than asked, so the loop continues from the offset reached; a
    // call interrupted by a signal is simply repeated.
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    RegFileDocument doc;
    LONG rc = ParseRegFile(bytes, &doc, error);
    if (rc != ERROR_SUCCESS)
        return rc;
    return ApplyRegFile(doc, error);
}

namespace {

// Keys nested deeper than this are refused rather than walked, so that no
// tree can exhaust the stack.
constexpr int kMaxTreeDepth = 512;

// Adds a key before its descendants, so parents precede children in the document. The caller keeps
// ownership of key; handles opened here for children are closed here. The starting key has depth
// 0, so depth 512 is still read and 513 is refused.
[[nodiscard]] LONG ReadTree(HKEY key, const std::string& fullName, RegFileDocument* doc,
                            int depth) {
    if (depth > kMaxTreeDepth)
        return ERROR_INVALID_PARAMETER;
    RegFileKey entry;
    entry.path = fullName;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG rc;
    for (DWORD i = 0; (rc = RegEnumValue(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
        RegFileValue value;
        value.name = name;
        value.type = type;
        value.data = data;
        entry.values.push_back(std::move(value));
    }
    // ERROR_NO_MORE_ITEMS is the normal end of an enumeration. Any other code means the list is
    // incomplete, and the walk fails rather than deliver a partial key.
    if (rc != ERROR_NO_MORE_ITEMS)
        return rc;
    doc->keys.push_back(std::move(entry));
    // The child names are collected before any child is opened, so the index-based enumeration is
    // finished before the recursion starts. A child deleted in between is then skipped at the
    // open.
    std::vector<std::string> children;
    for (DWORD i = 0; (rc = RegEnumKeyEx(key, i, &name)) == ERROR_SUCCESS; ++i) {
        children.push_back(name);
    }
    if (rc != ERROR_NO_MORE_ITEMS)
        return rc;
    for (const auto& child : children) {
        HKEY sub = nullptr;
        rc = RegOpenKeyEx(key, child, 0, KEY_READ, &sub);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue;  // deleted meanwhile
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = ReadTree(sub, fullName + "\\" + child, doc, depth + 1);
        RegCloseKey(sub);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// The path returned by StoredKeyPath is used both to open the key and to build the names in doc,
// so the two agree. doc->format is not set here and remains the caller's choice. After a failure
// doc may hold part of the tree.
LONG ReadRegTree(HKEY root, const std::string& subKey, RegFileDocument* doc) {
    doc->keys.clear();
    std::string stored;
    LONG rc = StoredKeyPath(root, subKey, &stored);
    if (rc != ERROR_SUCCESS)
        return rc;
    HKEY key = nullptr;
    rc = RegOpenKeyEx(root, stored, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ReadTree(key, FullKeyName(root, stored), doc, 0);
    RegCloseKey(key);
    return rc;
}

LONG ExportRegFile(HKEY root, const std::string& subKey, const std::string& file,
                   std::string* error) {
    std::string scratch;
    if (!error)
        error = &scratch;
    RegFileDocument doc;
    doc.format = RegFileFormat::Version5;
    LONG rc = ReadRegTree(root, subKey, &doc);
    if (rc != ERROR_SUCCESS) {
        *error = ErrorText(rc);
        return rc;
    }
    std::vector<BYTE> bytes;
    // The complete file is formatted in memory before the destination is touched, so a name that
    // cannot be written ends the export with the old file still in place.
    rc = FormatRegFile(doc, &bytes, error);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A failed export never leaves half a file in place of a good one, and
    // only a regular file is ever replaced (never a link, FIFO or device).
    const velmo::DWORD written = os::WriteFileAtomic(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (written != velmo::ERROR_SUCCESS) {
        *error = "cannot write " + file + ": " + os::FileWriteErrorText(written);
        // Write failures share this one code; the specific cause is only in the error text.
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

}  // namespace velmo::reg
