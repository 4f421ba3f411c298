// The desktop shell on xdg-utils and the XDG files: verbs on files and
// folders, associated programs, and the user folders.
#include "os/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os/Process.h"

// Opens files, folders and URLs, finds associated programs and locates the user's media folders by
// the XDG conventions. ShellExecute starts programs itself through StartProcess and leaves the
// rest to xdg-open. AssocQueryCommand goes from extension to MIME type, to the desktop id xdg-mime
// names, to the desktop file and its Exec line, and gives an empty list as soon as a step finds
// nothing. GetUserFolder tries the user's configuration, the environment and then a default under
// the home folder. Nothing is cached: files and environment are read again on each call.
extern char** environ;

namespace velmo::os {

namespace {

// The budget for reading a query's whole output, not for each single read.
constexpr int kQueryTimeoutMs = 3000;

std::string Lower(std::string s) {
    // The cast is needed: where char is signed, bytes above 127 are negative, and tolower is
    // undefined for those.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) : std::string();
}

std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules ask.
    if (config != nullptr && config[0] == '/')
        return config;
    return HomeFolder() + "/.config";
}

// The order is the precedence: the user's own folder comes first, so callers that stop at the
// first hit let the user's files win over the system's.
std::vector<std::string> DataFolders() {
    std::vector<std::string> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    out.push_back(dataHome != nullptr && dataHome[0] == '/' ? std::string(dataHome)
                                                            : HomeFolder() + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ':')) {
        if (!item.empty() && item[0] == '/')
            out.push_back(item);
    }
    return out;
}

[[nodiscard]] bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a.avi" gives ".", "/a.avi" gives "/", "/v/a.avi" gives "/v".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

[[nodiscard]] bool LooksLikeUrl(const std::string& file) {
    // A scheme of two or more letters: "C:" is no URL.
    std::size_t i = 0;
    while (i < file.size() && (std::isalnum(static_cast<unsigned char>(file[i])) ||
                               file[i] == '+' || file[i] == '.' || file[i] == '-')) {
        ++i;
    }
    return i >= 2 && i < file.size() && file[i] == ':' &&
           std::isalpha(static_cast<unsigned char>(file[0]));
}

// A program, not a document that happens to carry the executable bit (as
// every file on a FAT stick does): an ELF image or a script with "#!".
[[nodiscard]] bool IsProgramFile(const std::string& path) {
    struct stat st {};
    // The regular-file test must come before the open below: opening a FIFO for reading would wait
    // for a writer.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

// Takes the first match in PATH order that IsProgramFile accepts, so an executable file of another
// kind is passed over. With PATH unset, the usual system folders are searched.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream stream(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(stream, dir, ':')) {
        // A shell would read an empty element as the current directory; here it is skipped.
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (IsProgramFile(candidate))
            return candidate;
    }
    return {};
}

// Runs a query program and returns its standard output; empty when it
// cannot be run, fails, or has not answered within the timeout (it is
// killed then).
std::string RunAndCapture(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not inherit close-on-exec, so it survives into the program. It
    // must be made before the closefrom action below closes the original.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // Without this the child would inherit the signals blocked in the calling thread.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp returns the error number itself and looks the program up in PATH.
    const int rc = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go, or read would never report the end of the output after
    // the child exits.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return {};
    }

    std::string output;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timedOut = false;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still add up: from 10.9 s to 12.1 s is 2000 -
        // 800 = 1200 ms.
        const long elapsed =
            (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (elapsed >= kQueryTimeoutMs) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // Only the time left is waited for, so a program that keeps sending small pieces cannot
        // stretch the limit.
        const int ready = poll(&p, 1, static_cast<int>(kQueryTimeoutMs - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
        // Bounds memory at about 1 MiB. The check follows the append, so the text may exceed it by
        // part of one buffer; once the pipe is closed, further writes by the child fail.
        if (output.size() > (1u << 20))
            break;
    }
    close(pipeFds[0]);
    if (timedOut)
        kill(child, SIGKILL);
    // The child is collected on every path after a successful start, including after a kill, so no
    // zombie stays behind.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Output that arrived before a timeout or a failing exit is thrown away, so callers never work
    // with half an answer.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return output;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

// The string escapes of desktop-file values (\s \n \t \r \\).
std::string UnescapeDesktopValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
                case 's':
                    out += ' ';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '\\':
                    out += '\\';
                    break;
                default:
                    // Unknown escapes keep their backslash because Exec has a second level of
                    // quoting, undone in ExpandDesktopExec. Inside a quoted argument, \\$ in the
                    // file becomes \$ here and $ there; a plain \" passes through unchanged and
                    // becomes a quote there.
                    out += '\\';
                    out += next;
            }
        } else {
            out += value[i];
        }
    }
    return out;
}

// The values AssocQueryCommand needs, with string escapes already undone; a key the file lacks
// stays empty.
struct DesktopEntry {
    std::string exec;
    std::string name;
    std::string icon;
    std::string tryExec;
};

// Succeeds only with a non-empty Exec, since without it there is nothing to start. If a key is
// repeated, the last one counts.
[[nodiscard]] bool ReadDesktopEntry(const std::string& path, DesktopEntry* entry) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Other groups, such as those for desktop actions, have Exec and Name lines of their
            // own, which must not replace the main ones.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Keys are compared whole, so a translated "Name[de]" is not taken for "Name".
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = UnescapeDesktopValue(Trim(line.substr(eq + 1)));
        if (key == "Exec")
            entry->exec = value;
        else if (key == "Name")
            entry->name = value;
        else if (key == "Icon")
            entry->icon = value;
        else if (key == "TryExec")
            entry->tryExec = value;
    }
    return !entry->exec.empty();
}

// A desktop file id names "applications/<id>", where a '-' may stand for
// a subfolder ("kde-foo.desktop" can be "applications/kde/foo.desktop").
std::string FindDesktopFile(const std::string& id) {
    // The id becomes part of a path, so anything that could lead out of the applications folder is
    // refused.
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos)
        return {};
    for (const std::string& folder : DataFolders()) {
        std::string relative = id;
        for (;;) {
            const std::string candidate = folder + "/applications/" + relative;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return candidate;
            const std::size_t dash = relative.find('-');
            if (dash == std::string::npos)
                break;
            // One more dash turns into a slash each round, from the left: "kde-foo-bar.desktop",
            // "kde/foo-bar.desktop", "kde/foo/bar.desktop". The loop ends when none is left.
            relative[dash] = '/';
        }
    }
    return {};
}

struct ExtensionType {
    const char* extension;
    const char* mimeType;
};

// Used only when no globs2 file knows the extension. Entries must be lower case with the dot,
// because the lookup compares them exactly with a lowered extension.
constexpr ExtensionType kBuiltinTypes[] = {
    {".wmv", "video/x-ms-wmv"}, {".avi", "video/x-msvideo"},
    {".wav", "audio/x-wav"},    {".wma", "audio/x-ms-wma"},
    {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},
    {".bmp", "image/bmp"},      {".chm", "application/vnd.ms-htmlhelp"},
    {".asf", "video/x-ms-asf"}, {".mp4", "video/mp4"},
    {".txt", "text/plain"},     {".html", "text/html"},
    {".htm", "text/html"},      {".pdf", "application/pdf"},
};

}  // namespace

// Builds an argument list to be started without a shell. Splitting before expanding keeps inserted
// text together: "app --title %c" with the name "My App" gives three arguments, the last with its
// space. An empty result means that Exec was malformed or held no arguments.
std::vector<std::string> ExpandDesktopExec(const std::string& exec, const std::string& name,
                                           const std::string& icon,
                                           const std::string& desktopFile) {
    // First split by the quoting rules, remembering which arguments were
    // quoted, then expand the field codes per argument.
    struct Raw {
        std::string text;
        bool quoted = false;
    };
    std::vector<Raw> raw;
    std::size_t i = 0;
    const std::size_t n = exec.size();
    while (i < n) {
        while (i < n && (exec[i] == ' ' || exec[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        Raw arg;
        if (exec[i] == '"') {
            arg.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = exec[i];
                // Inside quotes a backslash escapes only these four characters; before others it
                // is kept as text.
                if (c == '\\' && i + 1 < n &&
                    (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' ||
                     exec[i + 1] == '\\')) {
                    arg.text += exec[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                arg.text += c;
                ++i;
            }
            // The end of an unclosed argument cannot be known, so the whole line is rejected
            // rather than guessed at.
            if (!closed)
                return {};
        } else {
            while (i < n && exec[i] != ' ' && exec[i] != '\t') {
                if (exec[i] == '"')
                    return {};  // a quote may only open an argument
                arg.text += exec[i];
                ++i;
            }
        }
        raw.push_back(std::move(arg));
    }

    std::vector<std::string> out;
    for (const Raw& arg : raw) {
        // Only a bare %i becomes two arguments, or none without an icon. Quoted or inside a longer
        // argument, it is handled below and puts in the icon name alone.
        if (!arg.quoted && arg.text == "%i") {
            if (!icon.empty()) {
                out.push_back("--icon");
                out.push_back(icon);
            }
            continue;
        }
        std::string expanded;
        bool hadFieldCode = false;
        for (std::size_t k = 0; k < arg.text.size(); ++k) {
            const char c = arg.text[k];
            // A '%' at the very end has no code after it and stays as it is.
            if (c != '%' || k + 1 >= arg.text.size()) {
                expanded += c;
                continue;
            }
            const char code = arg.text[++k];
            switch (code) {
                case '%':
                    expanded += '%';
                    break;
                case 'c':
                    expanded += name;
                    break;
                case 'k':
                    expanded += desktopFile;
                    break;
                case 'i':
                    expanded += icon;
                    break;
                default:
                    // %f %F %u %U (no file is passed), the deprecated
                    // %d %D %n %N %v %m, and unknown codes vanish.
                    hadFieldCode = true;
                    break;
            }
        }
        // Drops an argument made up only of vanished codes: "player %U" gives just "player". A
        // quoted "" stays as an empty argument, and "--file=%f" stays as "--file=".
        if (expanded.empty() && hadFieldCode)
            continue;
        out.push_back(expanded);
    }
    return out;
}

// Takes the extension with or without its dot and in either case. The first data folder that lists
// it decides; weights are compared only within that folder.
std::string MimeTypeForExtension(const std::string& extension) {
    if (extension.empty())
        return {};
    std::string ext = Lower(extension[0] == '.' ? extension : "." + extension);
    const std::string glob = "*" + ext;
    std::string best;
    int bestWeight = -1;
    for (const std::string& folder : DataFolders()) {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::stringstream stream(line);
            // A line looks like "50:video/mp4:*.mp4"; further fields after the pattern are
            // ignored.
            std::string weight, type, pattern;
            if (!std::getline(stream, weight, ':') || !std::getline(stream, type, ':') ||
                !std::getline(stream, pattern, ':')) {
                continue;
            }
            // Only plain "*.ext" patterns can match; globs of another shape are passed over.
            if (Lower(pattern) != glob)
                continue;
            const int w = std::atoi(weight.c_str());
            // Strictly greater, so the earlier line wins between equal weights.
            if (w > bestWeight) {
                bestWeight = w;
                best = type;
            }
        }
        // Stopping here lets the user's own entry win over a system entry with a higher weight.
        if (!best.empty())
            return best;
    }
    for (const ExtensionType& row : kBuiltinTypes) {
        if (ext == row.extension)
            return row.mimeType;
    }
    return {};
}

// Returns the default program's arguments without the file to open, which the caller has to add.
// An empty verb means "open"; other verbs have no command here.
std::vector<std::string> AssocQueryCommand(const std::string& extension, const std::string& verb) {
    const std::string v = Lower(verb);
    if (!v.empty() && v != "open")
        return {};
    const std::string mime = MimeTypeForExtension(extension);
    if (mime.empty())
        return {};
    const std::string id = Trim(RunAndCapture({"xdg-mime", "query", "default", mime}));
    // An id is a single line; more than that is not an answer that can be used.
    if (id.empty() || id.find('\n') != std::string::npos)
        return {};
    const std::string file = FindDesktopFile(id);
    if (file.empty())
        return {};
    DesktopEntry entry;
    if (!ReadDesktopEntry(file, &entry))
        return {};
    // TryExec tells whether the program is really installed. A desktop file left behind by a
    // removed program gives no command.
    if (!entry.tryExec.empty()) {
        const bool present = entry.tryExec[0] == '/' ? IsProgramFile(entry.tryExec)
                                                     : !FindInPath(entry.tryExec).empty();
        if (!present)
            return {};
    }
    return ExpandDesktopExec(entry.exec, entry.name, entry.icon, file);
}

// Tries in turn a URL, a path (first inside the working directory), a bare program name in PATH, a
// program file, and last a document or folder for xdg-open. Parameters reach programs only.
// Success means that something was started; a later failure of xdg-open itself is not seen. The
// last argument is not used.
int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, int) {
    const std::string v = Lower(verb);
    if (!v.empty() && v != "open" && v != "explore")
        return SE_ERR_NOASSOC;
    if (file.empty())
        return SE_ERR_FNF;
    // A directory that does not exist is dropped here, because StartProcess would refuse to start
    // anything with it.
    const std::string workDir =
        !directory.empty() && IsFolder(directory) ? directory : std::string();

    StartOptions options;
    options.hidden = false;
    options.workingDirectory = workDir;

    if (LooksLikeUrl(file)) {
        return StartProcess({"xdg-open", file}, options) == ERROR_SUCCESS ? kShellExecuteOk
                                                                          : SE_ERR_NOASSOC;
    }

    std::string path = file;
    // stat resolves a relative name against our own current directory, but the child starts in
    // workDir. Joining the two makes both mean the same file.
    if (path[0] != '/' && !workDir.empty()) {
        const std::string inWorkDir = workDir + "/" + path;
        struct stat st {};
        if (stat(inWorkDir.c_str(), &st) == 0)
            path = inWorkDir;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // Saved now, since the PATH search below makes calls that overwrite errno.
        const int err = errno;
        // Only a bare name is searched for in PATH; "tools/convert" names one definite place.
        if (path.find('/') == std::string::npos) {
            const std::string program = FindInPath(path);
            if (!program.empty()) {
                std::vector<std::string> argv{program};
                for (std::string& a : SplitCommandLine(parameters))
                    argv.push_back(std::move(a));
                return StartProcess(argv, options) == ERROR_SUCCESS ? kShellExecuteOk
                                                                    : SE_ERR_ACCESSDENIED;
            }
        }
        if (err == EACCES)
            return SE_ERR_ACCESSDENIED;
        // With "/video/a.avi", an existing /video means the file is missing, otherwise the path
        // is.
        return IsFolder(ParentOf(path)) ? SE_ERR_FNF : SE_ERR_PNF;
    }

    if (!S_ISDIR(st.st_mode) && IsProgramFile(path)) {
        std::vector<std::string> argv{path};
        for (std::string& a : SplitCommandLine(parameters))
            argv.push_back(std::move(a));
        const DWORD rc = StartProcess(argv, options);
        if (rc == ERROR_SUCCESS)
            return kShellExecuteOk;
        return rc == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
    }
    // Checked here because xdg-open runs on its own, and its failure to read the file would not
    // come back to the caller.
    if (access(path.c_str(), R_OK) != 0)
        return SE_ERR_ACCESSDENIED;
    // "--" is not understood by xdg-open, so a name that starts with '-'
    // goes as a path that cannot be taken for an option.
    if (path[0] == '-')
        path = "./" + path;
    return StartProcess({"xdg-open", path}, options) == ERROR_SUCCESS ? kShellExecuteOk
                                                                      : SE_ERR_NOASSOC;
}

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    // Stops at one character so that "/" remains "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A configured value: "$HOME" or "$HOME/..." with the home folder put in,
// or an absolute path; "" for anything else.
std::string ExpandUserFolderValue(const std::string& value, const std::string& home) {
    // The character after $HOME must be a slash or the end, so "$HOMEWORK" is no match. With the
    // home /home/u, "$HOME/Videos" gives "/home/u/Videos", and "$HOME/" gives "/home/u".
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        return home.empty() ? std::string() : WithoutTrailingSlashes(home + value.substr(5));
    if (!value.empty() && value[0] == '/')
        return WithoutTrailingSlashes(value);
    return {};
}

// The value of `key` in user-dirs.dirs; "" when the file does not set it.
std::string UserDirsValue(const char* key, const std::string& home) {
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string result;
    std::string line;
    while (in && std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || Trim(line.substr(0, eq)) != key)
            continue;
        std::string value = Trim(line.substr(eq + 1));
        // Only values in double quotes are taken; an unquoted line is skipped.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The backslash goes and the character after it stays, whatever it is; a single one at
            // the very end is kept.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        // Only $HOME-relative and absolute paths are allowed; the later line
        // wins, as when the shell sources the file.
        const std::string path = ExpandUserFolderValue(unescaped, home);
        // A later line with an unusable value does not wipe out an earlier good one.
        if (!path.empty())
            result = path;
    }
    return result;
}

}  // namespace

// Empty only when neither the configuration nor the environment gives a usable path and HOME is
// not absolute.
std::string GetUserFolder(UserFolder folder) {
    const char* key = folder == UserFolder::kPictures ? "XDG_PICTURES_DIR"
                      : folder == UserFolder::kVideos ? "XDG_VIDEOS_DIR"
                                                      : "XDG_MUSIC_DIR";
    const std::string home = WithoutTrailingSlashes(HomeFolder());
    std::string path = UserDirsValue(key, home);
    if (path.empty()) {
        const char* value = std::getenv(key);
        // The variable passes the same check as the file's values, so a relative path in it is
        // ignored and the default below applies.
        path = ExpandUserFolderValue(value != nullptr ? value : "", home);
    }
    if (path.empty() && !home.empty() && home[0] == '/') {
        path = home + (folder == UserFolder::kPictures ? "/Pictures"
                       : folder == UserFolder::kVideos ? "/Videos"
                                                       : "/Music");
    }
    // The folder itself is made when missing (its parent must be there: a
    // folder on a medium that is not mounted is not made on the disk
    // below it), as the platform's own user folders always exist.
    if (!path.empty())
        mkdir(path.c_str(), 0777);
    // The result of mkdir is not looked at: the folder usually exists already, and the path is
    // returned even if it could not be made. Callers must expect that writing there can fail.
    return path;
}

}  // namespace velmo::os
