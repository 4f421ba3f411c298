// The README's recording examples, as a new user types them: every
// `build/bin/kamview-capture` line of README.md runs through the shell, in
// order, from a fresh home with no settings of its own and no
// VELMO_REGISTRY_DIR, on the simulated camera. The build tree's own default
// settings must carry the first start; each file is then decoded.
#include <gtest/gtest.h>
#include <testsupport/ProcessResult.h>
#include <testsupport/TempFolder.h>
#include <testsupport/TimeScale.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaFileReport.h"

namespace {

namespace fs = std::filesystem;
using velmo::dshow::test::Decode;
using velmo::dshow::test::DecodeReport;
using velmo::dshow::test::Discover;

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The example lines: indented lines of README.md that start the program.
std::vector<std::string> ReadmeCaptureLines() {
    std::ifstream in(EnvOrEmpty("VELMO_SOURCE_DIR") + "/README.md");
    std::vector<std::string> lines;
    const std::string program = "build/bin/kamview-capture ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) != 0)
            continue;
        const std::string command = line.substr(line.find_first_not_of(' '));
        if (command.rfind(program, 0) == 0)
            lines.push_back(command);
    }
    return lines;
}

// The words of a line as the shell splits these simple ones (double quotes
// group), for reading back what it asks for.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// What one line asks for.
struct Request {
    std::string verb, file;
    double seconds = 0;
    bool sound = true;
    int width = 640, height = 480;  // the shipped settings' size
};

Request ReadRequest(const std::vector<std::string>& words) {
    Request r;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool hasNext = i + 1 < words.size();
        if (r.verb.empty() && (w == "photo" || w == "video" || w == "audio")) {
            r.verb = w;
            if (hasNext)
                r.file = words[++i];
        } else if (r.verb.empty() && w == "recover") {
            r.verb = w;
            if (hasNext)
                r.file = words[++i];  // the folder, if one is named
        } else if (w == "--seconds" && hasNext) {
            r.seconds = std::atof(words[++i].c_str());
        } else if (w == "--size" && hasNext) {
            std::sscanf(words[++i].c_str(), "%dx%d", &r.width, &r.height);
        } else if (w == "--no-audio") {
            r.sound = false;
        }
    }
    return r;
}

TEST(ReadmeExamples, EveryCaptureLineWorksFromAFreshHome) {
    const std::vector<std::string> lines = ReadmeCaptureLines();
    ASSERT_FALSE(lines.empty()) << "README.md shows no kamview-capture line";

    velmo::testsupport::TempFolder dir("readme");
    const fs::path root(dir.Path());
    for (const char* sub : {"home", "run", "work"})
        fs::create_directory(root / sub);
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The lines name the programs as build/bin/..., from the source tree.
    fs::create_directory_symlink(EnvOrEmpty("VELMO_BUILD_DIR"), root / "work/build");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VELMO_REGISTRY_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    env.insert("HOME", QString::fromStdString(root / "home"));
    env.insert("TMPDIR", QString::fromStdString(root / "home"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root / "run"));
    env.insert("VELMO_SIMCAM", "3f1c:c5a1");
    const fs::path userHive = root / "home/.config/velmo-webcam/HKCU.db";

    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const Request r = ReadRequest(Words(line));
        ASSERT_FALSE(r.verb.empty());
        const bool recover = r.verb == "recover";
        ASSERT_TRUE(recover || !r.file.empty());
        ASSERT_TRUE(recover || r.verb == "photo" || r.seconds > 0)
            << "a recording line needs a length";

        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(QString::fromStdString(root / "work"));
        shell.start("bash", {"-c", QString::fromStdString(line)});
        const velmo::testsupport::ProcessResult run = velmo::testsupport::FinishProcess(
            shell, velmo::testsupport::ScaledMs(static_cast<int>((r.seconds + 90) * 1000)));
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(fs::exists(userHive)) << "the default user's settings were copied";
        if (recover) {
            // Every recording of the lines before it ended and was saved:
            // there is nothing to recover, and nothing is claimed.
            EXPECT_EQ(run.out.find("recovered-"), std::string::npos) << run.out;
            continue;
        }

        const std::string file = (root / "work" / r.file).string();
        ASSERT_TRUE(fs::is_regular_file(file));
        const DecodeReport d = Decode(file);
        ASSERT_TRUE(d.ok) << d.error;
        if (r.verb != "audio") {
            const auto seen = Discover(file);
            EXPECT_EQ(seen.width, r.width);
            EXPECT_EQ(seen.height, r.height);
        }
        if (r.verb == "photo") {
            EXPECT_EQ(d.video.buffers, 1);
            continue;
        }
        if (r.verb == "video") {
            ASSERT_GT(d.video.rateNum, 0);
            const double rate = static_cast<double>(d.video.rateNum) / d.video.rateDen;
            const double frames = r.seconds * rate;
            EXPECT_NEAR(d.video.buffers, frames, std::max(0.03 * frames, 1.0));
            EXPECT_NEAR(d.video.endSeconds, r.seconds, 0.03 * r.seconds + 1.0 / rate);
        } else {
            EXPECT_EQ(d.video.buffers, 0);
        }
        if (r.sound)
            EXPECT_NEAR(d.audio.endSeconds, r.seconds, 0.03 * r.seconds);
        else
            EXPECT_EQ(d.audio.buffers, 0);
    }
}

}  // namespace
