// The reg command's parsing, questions and output.
#include "RegTool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>

#include "os/FileWriter.h"
#include "registry/RegFile.h"
#include "registry/RegPath.h"
#include "registry/Registry.h"

namespace velmo::regtool {

using namespace velmo;
using namespace velmo::reg;

namespace {

constexpr char kSuccess[] = "The operation completed successfully.";
// Type number of a 64-bit value, shared by Add(), which writes it, and by TypeName() and
// PrintValue(), which show it.
constexpr DWORD kRegQword = 11;
// Bounds the recursion in QueryKey(): the starting key has depth 0, depth 512 is still read and
// 513 is refused.
constexpr int kMaxQueryDepth = 512;

// Folds ASCII letters only and ignores the locale, so bytes of other characters stay as they are.
// Commands, options, answers, value names and key paths are compared through it.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Runs one reg command. Run() picks a handler by the first word. The handler parses its options,
// resolves the key, asks what it must, does the work and prints the result. Handlers return 0 or
// the 1 that Fail() gives. The streams belong to the caller and are not closed here.
class Tool {
  public:
    Tool(std::FILE* in, std::FILE* out, std::FILE* err, bool interactive)
        : in_(in), out_(out), err_(err), interactive_(interactive) {}

    int Run(const std::vector<std::string>& args);

  private:
    struct Options {
        // Words that are not options, in the order given. The handlers check how many there are.
        std::vector<std::string> positional;
        // A switch without an argument is stored with an empty string, so presence is tested with
        // count() and not by looking at the text.
        std::map<std::string, std::string> values;  // option (lower case, no prefix) -> argument
    };

    [[nodiscard]] bool Parse(const std::vector<std::string>& args,
                             const std::map<std::string, bool>& allowed, Options* opts);
    int Fail(const std::string& message);
    int FailCode(LONG rc);
    int Syntax(const std::string& command);
    [[nodiscard]] bool Ask(const std::string& question);
    [[nodiscard]] bool ParseKey(const std::string& name, HKEY* root, std::string* sub);
    int StoredKey(const std::string& name, HKEY* root, std::string* stored);
    [[nodiscard]] bool KeepExistingValue(HKEY key, const std::string& name);

    int Query(const std::vector<std::string>& args);
    int Add(const std::vector<std::string>& args);
    int Delete(const std::vector<std::string>& args);
    int Copy(const std::vector<std::string>& args);
    int Import(const std::vector<std::string>& args);
    int Export(const std::vector<std::string>& args);

    void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data);
    [[nodiscard]] LONG QueryKey(HKEY root, const std::string& sub, const std::string& fullName,
                                bool recurse, const std::string* onlyValue, int* matches,
                                int depth = 0);

    std::FILE* in_;
    std::FILE* out_;
    // Receives the error messages from Fail(); questions and results go to out_.
    std::FILE* err_;
    // When false, Ask() answers no without printing, so a script has to pass /f or /y to overwrite
    // or delete.
    bool interactive_;
};

// Returns the exit code as well, so that a handler can report and leave in one statement.
int Tool::Fail(const std::string& message) {
    std::fprintf(err_, "ERROR: %s\n", message.c_str());
    return 1;
}

// Turns a registry error into its message. Codes without a case read as a failed write, so a new
// code that a read can return needs a case of its own.
int Tool::FailCode(LONG rc) {
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_KEY_DELETED:
            return Fail("The system was unable to find the specified registry key or value.");
        case ERROR_ACCESS_DENIED:
            return Fail("Access is denied.");
        case ERROR_INVALID_PARAMETER:
            return Fail("The parameter is incorrect.");
        case ERROR_BADDB:
            return Fail("The configuration registry database is corrupt.");
        case ERROR_OUTOFMEMORY:
            return Fail("Not enough memory resources are available to complete this operation.");
        case ERROR_CANTREAD:
            return Fail("The configuration registry key could not be read.");
        case ERROR_BUSY:
            return Fail("The settings are in use by another program.");
        case ERROR_INVALID_NAME:
            return Fail("A key or value name may not hold a NUL or a line break.");
        default:
            return Fail("The configuration registry key could not be written.");
    }
}

int Tool::Syntax(const std::string& command) {
    std::string cmd = Upper(command);
    return Fail("Invalid syntax. Type \"REG " + cmd + " /?\" for usage.");
}

bool Tool::Ask(const std::string& question) {
    if (!interactive_)
        return false;
    for (;;) {
        std::fprintf(out_, "%s ", question.c_str());
        std::fflush(out_);
        char line[256];
        // End of input counts as no. The line break ends the prompt line, which the user never
        // completed.
        if (!std::fgets(line, sizeof line, in_)) {
            std::fprintf(out_, "\n");
            return false;
        }
        std::string answer = Lower(line);
        // Strips the line end and trailing blanks, so "Yes \r\n" becomes "yes". Any other answer,
        // an empty one included, makes the loop ask again.
        while (!answer.empty() &&
               (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
            answer.pop_back();
        }
        if (answer == "y" || answer == "yes")
            return true;
        if (answer == "n" || answer == "no")
            return false;
    }
}

bool Tool::ParseKey(const std::string& name, HKEY* root, std::string* sub) {
    return ParseKeyName(name, root, sub);
}

// Parses a key name and finds the path as stored: 0, or the exit code of the
// failure it reported.
int Tool::StoredKey(const std::string& name, HKEY* root, std::string* stored) {
    std::string sub;
    if (!ParseKey(name, root, &sub))
        return Fail("Invalid key name.");
    // Names match without regard to case, so the path is looked up in its stored spelling, which
    // the later messages and listings then show.
    LONG rc = StoredKeyPath(*root, sub, stored);
    return rc == ERROR_SUCCESS ? 0 : FailCode(rc);
}

// A key's default value is the one with the empty name, which would be invisible in a question.
std::string DisplayName(const std::string& valueName) {
    return valueName.empty() ? std::string("(Default)") : valueName;
}

// Whether key already holds the value and the user declines to overwrite it.
bool Tool::KeepExistingValue(HKEY key, const std::string& name) {
    DWORD type = 0;
    // Only existence matters, so no data is fetched. The && keeps the question from appearing for
    // a value that is not there yet. Without a terminal an existing value is kept.
    return RegQueryValueEx(key, name, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           !Ask("Value " + DisplayName(name) + " exists, overwrite(Yes/No)?");
}

// allowed: option name -> whether it takes an argument.
bool Tool::Parse(const std::vector<std::string>& args, const std::map<std::string, bool>& allowed,
                 Options* opts) {
    // Starts at 1 because args[0] is the command word.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Drops the prefix and folds case, so "/VE" and "-ve" both become "ve". A lone "/" or "-"
        // is too short to be an option and stays positional.
        std::string name = a.size() >= 2 ? Lower(a.substr(1)) : std::string();
        bool option = a.size() >= 2 && (a[0] == '/' || a[0] == '-');
        if (option && (name == "reg:32" || name == "reg:64"))
            continue;  // one registry view here
        // A file path such as /tmp/x.reg is an argument, not an option.
        if (option && (allowed.count(name) || name == "?")) {
            auto it = allowed.find(name);
            // Refuses an option given twice, and "?", which no handler lists.
            if (it == allowed.end() || opts->values.count(name))
                return false;
            std::string value;
            if (it->second) {
                if (i + 1 >= args.size())
                    return false;
                // The next word is taken as it stands even if it begins with a slash: "/d /f"
                // stores "/f" as data and does not set the f option.
                value = args[++i];
            }
            opts->values[name] = value;
        } else {
            // An unknown option also lands here. It then makes the number of positional words
            // wrong, and the handler answers with a syntax error.
            opts->positional.push_back(a);
        }
    }
    return true;
}

// Returns null for a type without a name, and PrintValue() then shows the number in hex.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case 5:
            return "REG_DWORD_BIG_ENDIAN";
        case 6:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case 8:
            return "REG_RESOURCE_LIST";
        case 9:
            return "REG_FULL_RESOURCE_DESCRIPTOR";
        case 10:
            return "REG_RESOURCE_REQUIREMENTS_LIST";
        case kRegQword:
            return "REG_QWORD";
        default:
            return nullptr;
    }
}

// Writes two digits per byte, high half first, so byte 31 gives "1F". Add() accepts the same form
// for REG_BINARY data.
std::string Hex(const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (BYTE b : data) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 15]);
    }
    return s;
}

void Tool::PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    std::string typeName;
    if (const char* known = TypeName(type)) {
        typeName = known;
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", type);
        typeName = buf;
    }
    std::string text;
    // The text ends at the first NUL, so the stored terminator is not printed. A string value with
    // no data at all falls through to Hex() and prints as nothing.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty()) {
        std::string s(data.begin(), data.end());
        text = s.substr(0, s.find('\0'));
    } else if (type == REG_MULTI_SZ) {
        std::string s(data.begin(), data.end());
        // The trailing NULs are dropped and each inner one is shown as a backslash and a zero. The
        // bytes a, NUL, b, NUL, NUL print as a\0b, which Add() splits again with its default
        // separator.
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        for (char c : s) {
            if (c == '\0') {
                text += "\\0";
            } else {
                text.push_back(c);
            }
        }
    } else if (type == REG_DWORD && data.size() == 4) {
        // Least significant byte first: 78 56 34 12 gives 0x12345678. The top byte is cast before
        // the shift so that it cannot run into the sign bit of an int.
        DWORD v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", v);
        text = buf;
    } else if (type == kRegQword && data.size() == 8) {
        std::uint64_t v = 0;
        // Goes from the highest byte down, so the first stored byte ends up lowest: 01 02 followed
        // by six zeros gives 0x201.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | data[static_cast<size_t>(i)];
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
        text = buf;
    } else {
        // Numbers of an unexpected length come here as well, so their raw bytes are shown instead
        // of a wrong number.
        text = Hex(data);
    }
    std::fprintf(out_, "    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(),
                 typeName.c_str(), text.c_str());
}

// Prints one key and, with recurse, everything below it. A null onlyValue lists all values;
// otherwise only the named value is printed, and keys without it print nothing. matches counts the
// keys printed in either mode, so the caller can tell an empty search from a failure.
LONG Tool::QueryKey(HKEY root, const std::string& sub, const std::string& fullName, bool recurse,
                    const std::string* onlyValue, int* matches, int depth) {
    if (depth > kMaxQueryDepth)
        return ERROR_INVALID_PARAMETER;  // deeper than any registry path may go
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(root, sub, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (onlyValue) {
        rc = RegGetValue(key, *onlyValue, &type, &data);
        if (rc == ERROR_SUCCESS) {
            // Print the name as stored, whatever case it was asked for in.
            std::string stored = *onlyValue;
            // Scans the names for the stored spelling. If none matches, the name is printed as the
            // user typed it.
            for (DWORD i = 0; RegEnumValue(key, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
                if (Lower(name) == Lower(*onlyValue)) {
                    stored = name;
                    break;
                }
            }
            std::fprintf(out_, "%s\n", fullName.c_str());
            PrintValue(stored, type, data);
            std::fprintf(out_, "\n");
            ++*matches;
        } else if (rc != ERROR_FILE_NOT_FOUND) {
            // A missing value is no error here, because the subkeys may still hold it. Other
            // errors end the search, and the key has to be closed first.
            RegCloseKey(key);
            return rc;
        }
    } else {
        std::fprintf(out_, "%s\n", fullName.c_str());
        for (DWORD i = 0; (rc = RegEnumValue(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
            PrintValue(name, type, data);
        }
        std::fprintf(out_, "\n");
        ++*matches;
    }
    // The subkey names are collected and the key is closed before the recursion, so a deep tree
    // keeps at most one key open at a time.
    std::vector<std::string> children;
    for (DWORD i = 0; RegEnumKeyEx(key, i, &name) == ERROR_SUCCESS; ++i)
        children.push_back(name);
    RegCloseKey(key);
    for (const auto& child : children) {
        // A path below the root starts without a backslash, so the separator is added only when
        // there is a parent path.
        std::string childSub = sub.empty() ? child : sub + "\\" + child;
        std::string childFull = fullName + "\\" + child;
        if (recurse) {
            rc = QueryKey(root, childSub, childFull, true, onlyValue, matches, depth + 1);
            // A subkey that was removed after its name was read is skipped instead of ending the
            // whole listing.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                return rc;
        } else if (!onlyValue) {
            // Without /s the direct subkeys are listed by name only, and not at all when one value
            // was asked for.
            std::fprintf(out_, "%s\n", childFull.c_str());
        }
    }
    return ERROR_SUCCESS;
}

int Tool::Query(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args, {{"v", true}, {"ve", false}, {"s", false}}, &opts) ||
        opts.positional.size() != 1 || (opts.values.count("v") && opts.values.count("ve"))) {
        return Syntax("query");
    }
    HKEY root = nullptr;
    std::string stored;
    if (int failed = StoredKey(opts.positional[0], &root, &stored))
        return failed;
    bool recurse = opts.values.count("s") > 0;
    std::string valueName;
    // Three cases: null lists every value, a pointer to the /v text looks for that name, and for
    // /ve it points to the empty string, the default value's name.
    const std::string* only = nullptr;
    if (opts.values.count("v")) {
        valueName = opts.values["v"];
        only = &valueName;
    } else if (opts.values.count("ve")) {
        only = &valueName;
    }
    std::fprintf(out_, "\n");
    int matches = 0;
    LONG rc = QueryKey(root, stored, FullKeyName(root, stored), recurse, only, &matches);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    if (only && matches == 0) {
        // Asking for an unset default value of one key succeeds with a placeholder line. In a
        // search with /s, finding none is reported as not found.
        if (opts.values.count("ve") && !recurse) {
            // A key always has a default value slot, set or not.
            std::fprintf(out_, "%s\n    (Default)    REG_SZ    (value not set)\n\n",
                         FullKeyName(root, stored).c_str());
            return 0;
        }
        return FailCode(ERROR_FILE_NOT_FOUND);
    }
    if (recurse && only)
        std::fprintf(out_, "End of search: %d match(es) found.\n", matches);
    return 0;
}

// Accepts decimal or 0x-prefixed hex and requires the whole text to be a number no larger than
// max. *value is written on success only.
[[nodiscard]] bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t* value) {
    if (text.empty())
        return false;
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const char* s = text.c_str();
    int base = 10;
    // The base is set by hand so that a leading zero does not mean octal: "010" is ten. A bare
    // "0x" is too short for the prefix and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // strtoull would accept a sign and turn "-1" into a huge positive number. The test comes after
    // the prefix is skipped, so "0x-1" is refused too.
    if (*s == '-' || *s == '+' || *s == ' ')
        return false;
    unsigned long long v = std::strtoull(s, &end, base);
    if (errno != 0 || !end || *end != '\0' || v > max)
        return false;
    *value = v;
    return true;
}

int Tool::Add(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args,
               {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"s", true}, {"f", false}},
               &opts) ||
        opts.positional.size() != 1 || (opts.values.count("v") && opts.values.count("ve"))) {
        return Syntax("add");
    }
    HKEY root = nullptr;
    std::string sub;
    if (!ParseKey(opts.positional[0], &root, &sub))
        return Fail("Invalid key name.");
    bool hasValue = opts.values.count("v") || opts.values.count("ve");
    // A type or data without a value name has nothing to apply to. With none of these options the
    // command only creates the key.
    if (!hasValue && (opts.values.count("t") || opts.values.count("d")))
        return Syntax("add");
    std::string typeName = opts.values.count("t") ? Upper(opts.values["t"]) : "REG_SZ";
    std::string text = opts.values.count("d") ? opts.values["d"] : std::string();
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    if (typeName == "REG_SZ" || typeName == "REG_EXPAND_SZ") {
        type = typeName == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
        data.assign(text.begin(), text.end());
        // String data is stored with its terminating NUL, so "ab" takes three bytes and an absent
        // /d gives one.
        data.push_back(0);
    } else if (typeName == "REG_MULTI_SZ") {
        type = REG_MULTI_SZ;
        // The default separator is two characters, a backslash and a zero, not a NUL byte.
        std::string sep = opts.values.count("s") ? opts.values["s"] : "\\0";
        if (sep.empty())
            return Syntax("add");
        size_t start = 0;
        // Each piece gets its own NUL, and the list gets one more after the loop. With the default
        // separator, a\0b is cut at 1, the search resumes at 3 and the end is taken as 4, giving
        // 61 00 62 00 00. Empty text skips the loop and stores a single NUL.
        while (!text.empty() && start <= text.size()) {
            size_t end = text.find(sep, start);
            if (end == std::string::npos)
                end = text.size();
            data.insert(data.end(), text.begin() + static_cast<long>(start),
                        text.begin() + static_cast<long>(end));
            data.push_back(0);
            start = end + sep.size();
        }
        data.push_back(0);
    } else if (typeName == "REG_DWORD" || typeName == "REG_DWORD_LITTLE_ENDIAN" ||
               typeName == "REG_QWORD") {
        bool qword = typeName == "REG_QWORD";
        std::uint64_t v = 0;
        // Missing or empty data means zero. The limit depends on the type, so 4294967296 fails for
        // REG_DWORD and passes for REG_QWORD.
        if (!text.empty() && !ParseNumber(text, qword ? UINT64_MAX : 0xFFFFFFFFu, &v)) {
            return Fail("Invalid syntax. Specify valid numeric value for '/d'.");
        }
        type = qword ? kRegQword : REG_DWORD;
        // Stores the lowest byte first: 258 as a REG_DWORD becomes 02 01 00 00.
        for (int i = 0; i < (qword ? 8 : 4); ++i)
            data.push_back(static_cast<BYTE>(v >> (8 * i)));
    } else if (typeName == "REG_BINARY" || typeName == "REG_NONE") {
        type = typeName == "REG_BINARY" ? REG_BINARY : REG_NONE;
        // The loop below reads two characters at a time, so an odd length must be refused before
        // it. Empty text is allowed and gives a value without data.
        if (text.size() % 2 != 0)
            return Fail("Invalid syntax. Specify valid hex data for '/d'.");
        for (size_t i = 0; i < text.size(); i += 2) {
            char pair[3] = {text[i], text[i + 1], 0};
            char* end = nullptr;
            long v = std::strtol(pair, &end, 16);
            // strtol alone would accept a pair such as "+5" or " 5", so both characters must be
            // hex digits. The casts are needed because isxdigit is undefined for negative char
            // values.
            if (!end || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
                !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
                return Fail("Invalid syntax. Specify valid hex data for '/d'.");
            }
            data.push_back(static_cast<BYTE>(v));
        }
    } else {
        return Fail("Invalid syntax. Specify a valid type for '/t'.");
    }
    // In this command /s names the separator, which has a meaning only for a list of strings. This
    // is checked before the key is created.
    if (opts.values.count("s") && type != REG_MULTI_SZ)
        return Syntax("add");
    // A value name that cannot be stored makes no key either.
    if (hasValue && opts.values.count("v") && !NameIsStorable(opts.values["v"]))
        return FailCode(ERROR_INVALID_NAME);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(root, sub, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    if (hasValue) {
        std::string name = opts.values.count("v") ? opts.values["v"] : std::string();
        // Refusing here leaves no new key behind: the question appears only when the value exists,
        // and then the key existed too.
        if (!opts.values.count("f") && KeepExistingValue(key, name)) {
            RegCloseKey(key);
            return Fail("The operation was canceled by the user.");
        }
        // The size is narrowed to a DWORD in the next call, so a larger one has to be refused
        // first.
        if (data.size() > 0xFFFFFFFFu) {
            RegCloseKey(key);
            return FailCode(ERROR_INVALID_PARAMETER);
        }
        rc = RegSetValueEx(key, name, type, data.data(), static_cast<DWORD>(data.size()));
    }
    // The key is closed before rc is examined, which covers both a successful and a failed write.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    std::fprintf(out_, "%s\n", kSuccess);
    return 0;
}

int Tool::Delete(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}, &opts) ||
        opts.positional.size() != 1 ||
        opts.values.count("v") + opts.values.count("ve") + opts.values.count("va") > 1) {
        return Syntax("delete");
    }
    HKEY root = nullptr;
    std::string stored;
    if (int failed = StoredKey(opts.positional[0], &root, &stored))
        return failed;
    LONG rc = ERROR_SUCCESS;
    std::string fullName = FullKeyName(root, stored);
    bool force = opts.values.count("f") > 0;
    if (opts.values.count("v") || opts.values.count("ve")) {
        std::string name = opts.values.count("v") ? opts.values["v"] : std::string();
        HKEY key = nullptr;
        rc = RegOpenKeyEx(root, stored, 0, KEY_ALL_ACCESS, &key);
        if (rc != ERROR_SUCCESS)
            return FailCode(rc);
        // Looks for the value first, so a missing one is reported as an error without asking the
        // user to confirm its deletion.
        rc = RegQueryValueEx(key, name, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS && !force &&
            !Ask("Delete the registry value " + DisplayName(name) + " (Yes/No)?")) {
            RegCloseKey(key);
            return Fail("The operation was canceled by the user.");
        }
        if (rc == ERROR_SUCCESS)
            rc = RegDeleteValue(key, name);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return FailCode(rc);
    } else if (opts.values.count("va")) {
        // This branch removes the key's values only; the key and its subkeys stay.
        if (!force && !Ask("Delete all values under the registry key " + fullName + " (Yes/No)?")) {
            return Fail("The operation was canceled by the user.");
        }
        HKEY key = nullptr;
        rc = RegOpenKeyEx(root, stored, 0, KEY_ALL_ACCESS, &key);
        if (rc != ERROR_SUCCESS)
            return FailCode(rc);
        rc = RegTransaction(key, [&]() -> LONG {
            std::string name;
            LONG r;
            // Deleting a value moves the following ones up, so index 0 is read each time. A rising
            // index would skip every second value.
            while ((r = RegEnumValue(key, 0, &name, nullptr, nullptr)) == ERROR_SUCCESS) {
                r = RegDeleteValue(key, name);
                if (r != ERROR_SUCCESS)
                    return r;
            }
            // Running out of values is the normal end and must count as success. Any other code
            // goes back to RegTransaction as the failure.
            return r == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : r;
        });
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return FailCode(rc);
    } else {
        // An empty path is the root itself, which may have its values deleted but is never removed
        // as a key.
        if (stored.empty())
            return Fail("Invalid key name.");
        if (!force && !Ask("Permanently delete the registry key " + fullName + " (Yes/No)?")) {
            return Fail("The operation was canceled by the user.");
        }
        rc = RegDeleteTree(root, stored);
        if (rc != ERROR_SUCCESS)
            return FailCode(rc);
    }
    std::fprintf(out_, "%s\n", kSuccess);
    return 0;
}

int Tool::Copy(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args, {{"s", false}, {"f", false}}, &opts) || opts.positional.size() != 2) {
        return Syntax("copy");
    }
    HKEY srcRoot = nullptr, dstRoot = nullptr;
    std::string srcSub, dstSub;
    if (!ParseKey(opts.positional[0], &srcRoot, &srcSub) ||
        !ParseKey(opts.positional[1], &dstRoot, &dstSub)) {
        return Fail("Invalid key name.");
    }
    std::string srcStored;
    LONG rc = StoredKeyPath(srcRoot, srcSub, &srcStored);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    // The keys can be the same only if both roots live in one hive file. A destination that is not
    // found cannot equal the source, so a failed lookup passes.
    if (HiveFile(srcRoot) == HiveFile(dstRoot)) {
        std::string dstStored;
        if (StoredKeyPath(dstRoot, dstSub, &dstStored) == ERROR_SUCCESS &&
            Lower(dstStored) == Lower(srcStored)) {
            return Fail("The source and destination keys cannot be the same.");
        }
    }
    // Read the whole source first: the copy then cannot chase its own output
    // when the destination lies below the source.
    RegFileDocument tree;
    rc = ReadRegTree(srcRoot, srcStored, &tree);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    bool recurse = opts.values.count("s") > 0;
    bool force = opts.values.count("f") > 0;
    std::string srcFull = FullKeyName(srcRoot, srcStored);
    struct Step {
        std::string sub;  // destination path below dstRoot
        // Points into tree, which therefore has to stay unchanged until the plan has been carried
        // out.
        std::vector<const RegFileValue*> values;
    };
    std::vector<Step> plan;
    for (const auto& key : tree.keys) {
        // Every path in the tree starts with the source's full name, so only the source key itself
        // has that exact length. Without /s the longer paths are skipped.
        if (!recurse && key.path.size() != srcFull.size())
            continue;
        // The rest of the path is moved below the destination. For a source ending in \A, the key
        // \A\B leaves "\B", which becomes "X\B" under X. Under a bare root the leading backslash
        // is cut, giving "B".
        std::string rel = key.path.substr(srcFull.size());  // "" or "\child..."
        std::string sub = dstSub + rel;
        if (dstSub.empty() && !rel.empty())
            sub = rel.substr(1);
        Step step{sub, {}};
        HKEY existing = nullptr;
        bool exists = RegOpenKeyEx(dstRoot, sub, 0, KEY_READ, &existing) == ERROR_SUCCESS;
        for (const auto& value : key.values) {
            // Declining drops only this value. The key stays in the plan and is created even if no
            // value is left for it.
            if (!force && exists && KeepExistingValue(existing, value.name))
                continue;
            step.values.push_back(&value);
        }
        if (existing)
            RegCloseKey(existing);
        plan.push_back(std::move(step));
    }
    // All questions have been answered by now, so nothing waits for the user while the transaction
    // runs.
    rc = RegTransaction(dstRoot, [&]() -> LONG {
        for (const auto& step : plan) {
            HKEY key = nullptr;
            LONG r = RegCreateKeyEx(dstRoot, step.sub, KEY_ALL_ACCESS, &key);
            if (r != ERROR_SUCCESS)
                return r;
            for (const RegFileValue* value : step.values) {
                r = RegSetValueEx(key, value->name, value->type, value->data.data(),
                                  static_cast<DWORD>(value->data.size()));
                // Leaves only the inner loop, so the key is closed before the error is returned
                // below.
                if (r != ERROR_SUCCESS)
                    break;
            }
            RegCloseKey(key);
            if (r != ERROR_SUCCESS)
                return r;
        }
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    std::fprintf(out_, "%s\n", kSuccess);
    return 0;
}

int Tool::Import(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args, {}, &opts) || opts.positional.size() != 1)
        return Syntax("import");
    std::string error;
    LONG rc = ImportRegFile(opts.positional[0], &error);
    // The error text comes from the import itself, so it is shown with the file name and rc is not
    // translated by FailCode().
    if (rc != ERROR_SUCCESS)
        return Fail(opts.positional[0] + ": " + error);
    std::fprintf(out_, "%s\n", kSuccess);
    return 0;
}

int Tool::Export(const std::vector<std::string>& args) {
    Options opts;
    if (!Parse(args, {{"y", false}}, &opts) || opts.positional.size() != 2) {
        return Syntax("export");
    }
    HKEY root = nullptr;
    std::string stored;
    // The key is resolved first, so a missing key is reported before the file is looked at or a
    // question is asked.
    if (int failed = StoredKey(opts.positional[0], &root, &stored))
        return failed;
    const std::string& file = opts.positional[1];
    // A name that holds no regular file is refused before any question.
    if (os::CheckWriteTarget(file) == velmo::ERROR_BAD_FILE_TYPE)
        return Fail("cannot write " + file + ": " +
                    os::FileWriteErrorText(velmo::ERROR_BAD_FILE_TYPE));
    struct stat st;
    // lstat examines the name itself and does not follow it, so a symbolic link whose target is
    // gone still counts as existing and brings up the question.
    if (!opts.values.count("y") && lstat(file.c_str(), &st) == 0 &&
        !Ask("File " + file + " already exists. Overwrite (Yes/No)?")) {
        return Fail("The operation was canceled by the user.");
    }
    std::string error;
    LONG rc = ExportRegFile(root, stored, file, &error);
    // For these two codes the message in error is printed; the others get their text from
    // FailCode().
    if (rc == ERROR_CANTWRITE || rc == ERROR_INVALID_DATA)
        return Fail(error);
    if (rc != ERROR_SUCCESS)
        return FailCode(rc);
    std::fprintf(out_, "%s\n", kSuccess);
    return 0;
}

int Tool::Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Fail("Invalid syntax. Type \"REG /?\" for usage.");
    }
    std::string command = Lower(args[0]);
    bool help = false;
    // A help switch anywhere wins over the command: "add KEY /v X /?" prints the usage and changes
    // nothing. This also applies where the word was meant as an argument.
    for (const auto& a : args)
        help = help || a == "/?" || a == "-?";
    if (help) {
        std::fputs(UsageText(), out_);
        return 0;
    }
    // The handlers receive the full list, command word included, because Parse() starts at the
    // second word.
    if (command == "query")
        return Query(args);
    if (command == "add")
        return Add(args);
    if (command == "delete")
        return Delete(args);
    if (command == "copy")
        return Copy(args);
    if (command == "import")
        return Import(args);
    if (command == "export")
        return Export(args);
    return Fail("Invalid syntax. Type \"REG /?\" for usage.");
}

}  // namespace

// Shown by Run() for a help switch and by main for its option handling. It must be kept in step
// with the option tables the handlers pass to Parse().
const char* UsageText() {
    return "REG Operation [Parameter List]\n\n"
           "  Operation  [ QUERY | ADD | DELETE | COPY | IMPORT | EXPORT ]\n\n"
           "  REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
           "  REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] "
           "[/f]\n"
           "  REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
           "  REG COPY KeyName1 KeyName2 [/s] [/f]\n"
           "  REG IMPORT FileName\n"
           "  REG EXPORT KeyName FileName [/y]\n\n"
           "  KeyName  ROOTKEY\\SubKey, ROOTKEY one of HKCU, HKU, HKLM (or their long "
           "names)\n\n"
           "  --help, /?  show this text\n"
           "  --version   show the version\n";
}

// args holds the words after the program name. Each call makes its own Tool, so nothing carries
// over between runs, and passing the streams and the interactive flag lets a caller run commands
// without a terminal.
int RunRegTool(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
               bool interactive) {
    Tool tool(in, out, err, interactive);
    return tool.Run(args);
}

}  // namespace velmo::regtool
