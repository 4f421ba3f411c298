// kamview-capture's commands: the camera start of Kamview's main window with
// the stored capture format, photos through StillImg and GetImg, recordings
// through StartRecord, Run, StartCapture and Close into a temporary file that
// is moved to its name at the end, and the settings window's lists.
#include "CaptureCommand.h"

#include <capture/FrameRates.h>
#include <capture/PictureWriter.h>
#include <capture/RecordingRecovery.h>
#include <capture/TDirectShow.h>
#include <capture/Yuy2Format.h>
#include <os/Clock.h>
#include <os/FileWriter.h>
#include <os/Files.h>
#include <os/ProgramFile.h>
#include <os/RecordingFiles.h>
#include <os/Shell.h>
#include <devices/DeviceNotifier.h>
#include <devices/VideoDevice.h>
#include <registry/Registry.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <RegTool.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace velmo::capturetool {

volatile std::sig_atomic_t gInterrupted = 0;

namespace {

// Wakes a waiting Pump when a recording's end comes from elsewhere: a signal,
// a device thread, a graph event. A pipe, since a signal handler may write to
// one; made before main, so a signal can never find it missing.
struct WakePipe {
    int readFd = -1, writeFd = -1;
    WakePipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0)
            readFd = fds[0], writeFd = fds[1];
    }
    // Async-signal-safe; a full pipe already holds a wake.
    void Wake() const {
        const int saved = errno;
        if (writeFd >= 0) {
            const ssize_t n = ::write(writeFd, "", 1);
            static_cast<void>(n);
        }
        errno = saved;
    }
    void Drain() const {
        char sink[64];
        while (::read(readFd, sink, sizeof sink) > 0) {
        }
    }
};
const WakePipe gWake;

}  // namespace

void Interrupt() {
    gInterrupted = 1;
    gWake.Wake();
}

namespace {

using capture::TDirectShow;

constexpr char kUsage[] =
    "usage: kamview-capture [--size WxH] [--fps N] photo FILE [--date-stamp]\n"
    "       kamview-capture [--size WxH] [--fps N] video FILE --seconds S\n"
    "                       [--compressor NAME] [--audio | --no-audio] [--date-stamp]\n"
    "       kamview-capture audio FILE --seconds S [--compressor NAME]\n"
    "       kamview-capture list-devices | list-audio | list-compressors |\n"
    "                       list-audio-compressors\n"
    "       kamview-capture recover [FOLDER]\n"
    "FILE: photo .jpg, .jpeg or .bmp; video .avi or .wmv; audio .wav, .wma or .avi;\n"
    "a relative name is taken from the current folder, which must exist.\n"
    "--audio and --no-audio record a video with or without sound, whatever the\n"
    "settings say; NAME is one that list-compressors or list-audio-compressors\n"
    "prints (WMV and WMA with a .wmv or .wma FILE).\n"
    "The size is one of 160x120 176x144 320x240 352x288 640x480 800x600 1280x960\n"
    "1600x1200; without --size and --fps the stored size and rate are used.\n"
    "recover finishes the recordings that a killed or cut-off Kamview or\n"
    "kamview-capture left (in the private recording folder, or half saved beside\n"
    "their target) into playable files, moves them to FOLDER (default: the video\n"
    "or sound folder of the settings) as recovered-YYYYMMDD-HHMMSS.EXT, prints\n"
    "each path and exits 0, also when there is nothing to recover. Recordings a\n"
    "running program still holds are left alone.\n"
    "Exit codes: 0 done, 1 no supported camera, 2 bad arguments or a FILE that\n"
    "cannot be written (no such folder), 3 the recording was stopped by a full\n"
    "disk or the file limit, 4 any other failure (nothing recorded), 5 the camera\n"
    "was removed during its start or the recording (what was recorded up to then\n"
    "is kept), 6 the recording was kept but could not be put at FILE (the message\n"
    "names the file it stays in).\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

constexpr char kNoCamera[] = "Please turn on the camera.";
constexpr char kDiskFull[] = "Free Disk space is insufficient. Recording stopped.";
constexpr char kFileLimit[] = "File size is limited. Recording stopped.";
constexpr char kNoAudioDevice[] = "There is no available audio device to record sound.";
constexpr char kNoFolder[] = "Folder does not exist. Please select another folder.";
constexpr char kCameraRemoved[] = "The camera was removed. Recording stopped.";
constexpr char kCameraGone[] = "The camera was removed.";
constexpr char kNoVideoCompressor[] = "No Compress AVI";
constexpr char kNoAudioCompressor[] = "No Compress WAV";
constexpr double kMaxSeconds = 24.0 * 3600.0;

struct Options {
    std::string verb;
    std::string file;
    int sizeIndex = -1;  // -1: the stored size
    int fps = 0;         // 0: the stored rate
    double seconds = 0;
    bool haveSeconds = false;
    std::optional<std::string> compressor;
    std::optional<bool> audio;  // --audio / --no-audio; else the stored "CapAudio"
    bool dateStamp = false;
};

int Usage(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "kamview-capture: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

std::string LowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

[[nodiscard]] bool ParseInt(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    *value = std::stoi(text);
    return true;
}

// Parses the command line; returns an empty string or the problem.
std::string Parse(const std::vector<std::string>& args, Options* o) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--size") {
            if (!value(&v))
                return "--size needs WxH";
            o->sizeIndex = -2;
            for (std::size_t s = 0; s < store::kCaptureSizes.size(); ++s)
                if (v == store::kCaptureSizes[s].Text)
                    o->sizeIndex = static_cast<int>(s);
            if (o->sizeIndex < 0)
                return "unknown size " + v;
        } else if (a == "--fps") {
            if (!value(&v) || !ParseInt(v, &o->fps) || o->fps < 1 || o->fps > 30)
                return "--fps needs a rate of 1 to 30";
        } else if (a == "--seconds") {
            if (!value(&v))
                return "--seconds needs a number";
            char* end = nullptr;
            o->seconds = std::strtod(v.c_str(), &end);
            if (!end || *end || !(o->seconds > 0) || o->seconds > kMaxSeconds)
                return "--seconds needs a positive number of seconds";
            o->haveSeconds = true;
        } else if (a == "--compressor") {
            if (!value(&v) || v.empty())
                return "--compressor needs a name (see list-compressors)";
            o->compressor = v;
        } else if (a == "--audio" || a == "--no-audio") {
            const bool on = a == "--audio";
            if (o->audio && *o->audio != on)
                return "--audio and --no-audio exclude each other";
            o->audio = on;
        } else if (a == "--date-stamp") {
            o->dateStamp = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty())
        return "no command";
    o->verb = positional[0];
    if (o->verb == "recover") {
        if (positional.size() > 2 || o->sizeIndex != -1 || o->fps || o->haveSeconds ||
            o->compressor || o->audio || o->dateStamp)
            return "recover takes only a FOLDER";
        if (positional.size() == 2)
            o->file = positional[1];
        return {};
    }
    const bool list = o->verb.rfind("list-", 0) == 0;
    if (list) {
        if (o->verb != "list-devices" && o->verb != "list-audio" && o->verb != "list-compressors" &&
            o->verb != "list-audio-compressors")
            return "unknown command " + o->verb;
        if (positional.size() != 1 || o->sizeIndex != -1 || o->fps || o->haveSeconds ||
            o->compressor || o->audio || o->dateStamp)
            return o->verb + " takes no arguments";
        return {};
    }
    if (o->verb != "photo" && o->verb != "video" && o->verb != "audio")
        return "unknown command " + o->verb;
    if (positional.size() != 2)
        return o->verb + " needs one FILE";
    o->file = positional[1];
    const std::string ext = LowerExtension(o->file);
    if (o->verb == "photo") {
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".bmp")
            return "a photo is a .jpg, .jpeg or .bmp file";
        if (o->haveSeconds || o->compressor || o->audio)
            return "photo takes only --size, --fps and --date-stamp";
    } else if (o->verb == "video") {
        if (ext != ".avi" && ext != ".wmv")
            return "a video is an .avi or .wmv file";
        if (!o->haveSeconds)
            return "video needs --seconds";
        if (ext == ".wmv" && o->compressor && *o->compressor != "WMV")
            return "a .wmv recording uses the Windows Media profiles, not --compressor";
        if (ext == ".avi" && o->compressor && *o->compressor == "WMV")
            return "WMV records Windows Media: name the file .wmv";
    } else {
        if (ext != ".wav" && ext != ".wma" && ext != ".avi")
            return "a sound recording is a .wav, .wma or .avi file";
        if (!o->haveSeconds)
            return "audio needs --seconds";
        if (o->sizeIndex != -1 || o->fps || o->audio || o->dateStamp)
            return "audio takes only --seconds and --compressor";
        if (ext == ".wma" && o->compressor && *o->compressor != "WMA")
            return "a .wma recording uses the Windows Media profile, not --compressor";
        if (ext != ".wma" && o->compressor && *o->compressor == "WMA")
            return "WMA records Windows Media audio: name the file .wma";
    }
    return {};
}

// The stored settings this command honours, read as Kamview's windows read them.
struct Settings {
    bool haveTree = false;
    std::vector<BYTE> pinData;
    bool havePinData = false;
    DWORD vrType = 0;
    DWORD compressorMode = 0;
    DWORD vidFileId = 0, audFileId = 0;
    DWORD sizeIndex = 4, frameRate = 0;
    bool haveSizeIndex = false;
    bool showDate = false, picShowDate = false, capAudio = false;
    DWORD audioIndex = 0;
    std::string compressor;
};

// Copies the default user's tree into the current user's, as Kamview's
// first start does, when the current user has none.
[[nodiscard]] bool EnsureSettingsTree(store::KeyValueStore& st) {
    store::ScopedKey root(st);
    if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS)
        return true;
    std::FILE* sink = std::tmpfile();
    regtool::RunRegTool(
        {"copy", "HKU\\.DEFAULT\\Software\\VelmoWebcam", "HKCU\\Software\\VelmoWebcam", "/s", "/f"},
        nullptr, sink ? sink : stdout, sink ? sink : stderr, false);
    if (sink)
        std::fclose(sink);
    return root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS;
}

// Whether the installer's tree is there for a first start to copy.
[[nodiscard]] bool DefaultTreeInstalled() {
    reg::HKEY key = nullptr;
    if (reg::RegOpenKeyEx(HKEY_USERS, std::string(".DEFAULT\\") + store::kRootKeyPath, 0,
                          reg::KEY_READ, &key) != velmo::ERROR_SUCCESS)
        return false;
    reg::RegCloseKey(key);
    return true;
}

Settings ReadSettings(store::KeyValueStore& st) {
    Settings s;
    s.haveTree = EnsureSettingsTree(st);
    store::ScopedKey root(st);
    if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS) {
        // A stored format of the wrong length is taken as far as it goes.
        DWORD size = 0, type = 0;
        if (st.Read(root.Get(), store::kPinData, &type, nullptr, &size) == store::ERROR_SUCCESS &&
            size > 0) {
            std::vector<BYTE> data(size);
            if (st.Read(root.Get(), store::kPinData, &type, data.data(), &size) ==
                store::ERROR_SUCCESS) {
                data.resize(std::min<std::size_t>(size, sizeof(VIDEOINFOHEADER)));
                s.pinData = std::move(data);
                s.havePinData = true;
            }
        }
        // Here and below, a value that cannot be read keeps the default the
        // settings start with, as the program's own load does.
        (void)store::ReadDword(st, root.Get(), store::kVRType, &s.vrType);
        (void)store::ReadDword(st, root.Get(), store::kCompressorMode, &s.compressorMode);
        (void)store::ReadDword(st, root.Get(), store::kVidFileID, &s.vidFileId);
        (void)store::ReadDword(st, root.Get(), store::kAudFileID, &s.audFileId);
    }
    store::ScopedKey values(st);
    if (values.Open(store::kSettingValueKeyPath) == store::ERROR_SUCCESS) {
        s.haveSizeIndex = store::ReadDword(st, values.Get(), store::kSizeIndex, &s.sizeIndex) ==
                          store::ERROR_SUCCESS;
        (void)store::ReadDword(st, values.Get(), store::kFRate, &s.frameRate);
        s.showDate = store::ReadFlagString(st, values.Get(), store::kShowDate);
        s.picShowDate = store::ReadFlagString(st, values.Get(), store::kPicShowDate);
        s.capAudio = store::ReadFlagString(st, values.Get(), store::kCapAudio);
        (void)store::ReadDword(st, values.Get(), store::kAudioIndex, &s.audioIndex);
        (void)store::ReadText(st, values.Get(), store::kCompressor, store::kNameBufferBytes,
                              &s.compressor);
    }
    return s;
}

// Creates the next temporary recording of a kind in the user's private
// folder, exclusively (a name that exists moves the counter on), and stores
// the number used at once, so a failed recording still uses it up.
[[nodiscard]] DWORD CreateTempRecording(store::KeyValueStore& st, const char* counterName,
                                        DWORD current, const char* base, const char* extension,
                                        std::string* path) {
    os::RecordingTempFile file;
    const DWORD rc = os::CreateRecordingTempFile(base, extension, current, &file);
    if (rc != velmo::ERROR_SUCCESS)
        return rc;
    store::ScopedKey root(st);
    // A counter that could not be stored costs nothing: the next exclusive
    // create moves past this file's number by itself.
    if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS)
        (void)store::WriteDword(st, root.Get(), counterName, file.counter);
    *path = file.path;
    return velmo::ERROR_SUCCESS;
}

// Runs the event loop (graph events, timers) for ms milliseconds or until
// ended() says so. ended() is asked again at each wake of gWake rather than
// on a polling timer, so a recording wakes this thread only when something
// happens.
void Pump(int ms, const std::function<bool()>& ended) {
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    // A coarse timer may end up to 5 % early: the recording lasts what was asked.
    done.setTimerType(Qt::PreciseTimer);
    QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::optional<QSocketNotifier> wake;
    if (gWake.readFd >= 0) {
        wake.emplace(gWake.readFd, QSocketNotifier::Read);
        QObject::connect(&*wake, &QSocketNotifier::activated, &loop, [&] {
            gWake.Drain();
            if (ended())
                loop.quit();
        });
    }
    // Without the pipe, ended() is polled as a fallback.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ended())
            loop.quit();
    });
    done.start(ms);
    if (!wake)
        check.start(20);
    if (!ended())
        loop.exec();
}

// Watches for the removal of the running camera, as Kamview's main window
// hears of it. It listens from the session's start, before the camera's ids
// are known, so that a removal while the camera or the recording graph
// starts is not missed; Follow() names the camera once it is open.
class CameraWatch {
  public:
    CameraWatch() {
        subscription_ = devices::SubscribeDeviceChanges([this](const devices::DeviceChangeEvent& e) {
            // A query to remove counts as the removal, as it does for Kamview.
            const bool going = e.eventType == devices::kDbtDeviceRemoveComplete ||
                               e.eventType == devices::kDbtDeviceQueryRemove;
            if (!going && e.eventType != devices::kDbtDeviceArrival)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (following_) {
                if (going && e.vendorId == vendorId_ && e.productId == productId_) {
                    removed_ = true;
                    gWake.Wake();
                }
            } else {
                // Only the last event of each camera before Follow() counts.
                const unsigned key = (static_cast<unsigned>(e.vendorId) << 16) | e.productId;
                std::erase_if(earlier_, [key](const auto& entry) { return entry.first == key; });
                earlier_.emplace_back(key, going);
            }
        });
    }
    ~CameraWatch() { devices::UnsubscribeDeviceChanges(subscription_); }
    CameraWatch(const CameraWatch&) = delete;
    CameraWatch& operator=(const CameraWatch&) = delete;

    // The camera with these ids (four hex digits each) is the one watched.
    void Follow(const std::string& vid, const std::string& pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        vendorId_ = static_cast<WORD>(std::strtoul(vid.c_str(), nullptr, 16));
        productId_ = static_cast<WORD>(std::strtoul(pid.c_str(), nullptr, 16));
        const unsigned key = (static_cast<unsigned>(vendorId_) << 16) | productId_;
        for (const auto& [camera, going] : earlier_)
            if (camera == key)
                removed_ = going;
        earlier_.clear();
        following_ = true;
    }

    [[nodiscard]] bool Removed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return removed_;
    }

    // Whether the followed camera has gone: its removal was heard, or it is
    // no longer among the present devices (the event may still be on its way).
    [[nodiscard]] bool Gone() const {
        if (Removed())
            return true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!following_)
            return false;
        for (const auto& device : devices::EnumerateVideoInputDevices())
            if (device->VendorId() == vendorId_ && device->ProductId() == productId_ &&
                device->IsPresent())
                return false;
        return true;
    }

  private:
    mutable std::mutex mutex_;
    bool following_ = false;
    bool removed_ = false;
    WORD vendorId_ = 0, productId_ = 0;
    std::vector<std::pair<unsigned, bool>> earlier_;  // camera, whether it went
    int subscription_ = 0;
};

class Session {
  public:
    explicit Session(const Options& o) : o_(o), store_(store::CurrentUserStore()) {}

    int Run() {
        settings_ = ReadSettings(store_);
        if (o_.verb.rfind("list-", 0) == 0)
            return List();
        if (o_.verb == "recover")
            return Recover();
        if (!settings_.haveTree) {
            if (!DefaultTreeInstalled()) {
                std::fprintf(stderr,
                             "kamview-capture: there are no settings for this user and none for "
                             "the default user to copy; the program must be installed first.\n");
            } else if (reg::HiveProblem(HKEY_CURRENT_USER).empty()) {
                // The settings layer tells a file it cannot use; anything
                // else is said here, once.
                std::fprintf(stderr,
                             "kamview-capture: the default user's settings could not be copied "
                             "for this user.\n");
            }
            return kExitFailed;
        }
        SetUpComponent();
        int rc = StartCamera();
        if (rc != kExitDone)
            return rc;
        if (o_.verb == "photo")
            return Photo();
        return Record();
    }

  private:
    void SetUpComponent() {
        ds_.ApplyKamviewFormProperties();
        ds_.SetShowStreamDebug(false);
        ds_.SetGraphRot(false);
        if (settings_.havePinData)
            ds_.CapturePinSet(settings_.pinData.data(), settings_.pinData.size());
        ds_.CaptureFormat().bmiHeader.biCompression = FOURCC_YUY2;
        ds_.VMR_VER_set(static_cast<int>(settings_.vrType));
        ds_.SetShowDate(settings_.showDate || (o_.verb == "video" && o_.dateStamp));
        ds_.SetShowDateOnPreview(ds_.ShowDate());
        ds_.SetAudioDevice(static_cast<int>(settings_.audioIndex));
        ds_.SetRegsPath(store::kRootKeyPath);
        ds_.SetSupportCompressors();
    }

    int List() {
        ds_.ApplyKamviewFormProperties();
        ds_.SetRegsPath(store::kRootKeyPath);
        ds_.SetSupportCompressors();
        std::vector<std::string> list;
        if (o_.verb == "list-devices") {
            // Kamview opens the supported cameras only.
            for (const std::string& entry : ds_.FReadSupportDev()) {
                std::vector<std::string> found;
                if (FAILED(ds_.GetDeviceList(entry.substr(0, 4), entry.substr(5, 4), &found))) {
                    std::fprintf(stderr, "kamview-capture: the cameras cannot be listed.\n");
                    return kExitFailed;
                }
                for (const std::string& name : found)
                    std::printf("%s\t(%s)\n", name.c_str(), entry.c_str());
            }
            return kExitDone;
        }
        if (o_.verb == "list-audio") {
            ds_.GetAudioDeviceList(&list);
        } else if (o_.verb == "list-compressors") {
            ds_.GetCompressorsList(&list);
            list.insert(list.begin(), "No Compress AVI");
            if (settings_.compressorMode == 2)
                list.insert(list.begin(), "WMV");
        } else {
            ds_.GetAudioCompressorsList(&list);
            list.insert(list.begin(), "No Compress WAV");
            if (settings_.compressorMode == 2)
                list.insert(list.begin(), "WMA");
        }
        for (const std::string& name : list)
            std::printf("%s\n", name.c_str());
        return kExitDone;
    }

    // The settings' folder of a kind, else the user's folder for it.
    std::string SettingsFolder(const char* value, os::UserFolder fallback, bool create) {
        std::string folder;
        store::ScopedKey values(store_);
        if (values.Open(store::kSettingValueKeyPath) == store::ERROR_SUCCESS)
            (void)store::ReadText(store_, values.Get(), value, store::kFolderBufferBytes,
                                  &folder);  // unreadable: empty, so the fallback below
        if (folder.empty())
            folder = os::GetUserFolder(fallback);
        if (folder.empty() && create) {
            const char* home = std::getenv("HOME");
            folder = std::string(home ? home : "") +
                     (fallback == os::UserFolder::kVideos ? "/Videos" : "/Music");
            ::mkdir(folder.c_str(), 0777);
        }
        return folder;
    }

    int Recover() {
        // A named folder takes every recording; the settings' folders are
        // then only looked at for saves cut short there.
        const bool create = o_.file.empty();
        const std::string video =
            SettingsFolder(store::kVideoFilePath, os::UserFolder::kVideos, create);
        const std::string sound =
            SettingsFolder(store::kAudioFilePath, os::UserFolder::kMusic, create);
        capture::RecoveryPlaces places;
        places.videoFolder = o_.file.empty() ? video : o_.file;
        places.soundFolder = o_.file.empty() ? sound : o_.file;
        places.stagingFolders = {video, sound};
        if (!o_.file.empty())
            places.stagingFolders.push_back(o_.file);
        const capture::RecoveryReport report = capture::RecoverRecordings(places);
        for (const std::string& path : report.recovered)
            std::printf("%s\n", path.c_str());
        for (const std::string& problem : report.problems)
            std::fprintf(stderr, "kamview-capture: %s\n", problem.c_str());
        return kExitDone;
    }

    // The camera start of Kamview's main window, with the size and rate that
    // the settings (or the command line) ask for.
    int StartCamera() {
        // Judged by DeviceEnable() and Ready() below, as the main window's start is.
        (void)ds_.InitRunCapture(lastVid_, lastPid_, false);
        if (!ds_.DeviceEnable()) {
            std::printf("%s\n", kNoCamera);
            return kExitNoCamera;
        }
        lastVid_ = ds_.VID();
        lastPid_ = ds_.PID();
        watch_.Follow(lastVid_, lastPid_);
        const BITMAPINFOHEADER& now = ds_.CaptureFormat().bmiHeader;
        int sizeIndex = o_.sizeIndex;
        if (sizeIndex < 0 && settings_.haveSizeIndex &&
            store::CaptureSizeAt(static_cast<int>(settings_.sizeIndex)))
            sizeIndex = static_cast<int>(settings_.sizeIndex);
        int width = now.biWidth, height = now.biHeight;
        if (const store::CaptureSize* size = store::CaptureSizeAt(sizeIndex)) {
            width = size->Width;
            height = size->Height;
        }
        if (width <= 0 || height <= 0 || width > 1600 || height > 1200)
            width = 640, height = 480, sizeIndex = 4;
        int fps = o_.fps;
        if (fps == 0) {
            std::vector<int> rates =
                capture::FrameRateList(sizeIndex >= 0 ? sizeIndex : 4, lastVid_, lastPid_);
            fps = settings_.frameRate < rates.size() ? rates[settings_.frameRate] : rates[0];
        }
        VIDEOINFOHEADER wanted;
        capture::FillYuy2Format(&wanted, width, height, fps);
        if (std::memcmp(&wanted, &ds_.CaptureFormat(), sizeof wanted) != 0 || !ds_.Ready()) {
            ds_.CapturePinSet(wanted);
            (void)ds_.InitRunCapture(lastVid_, lastPid_, false);  // judged by Ready() below
        }
        ds_.UpdateMixString(o_.verb == "audio" ? "Audio Only" : "");
        if (!ds_.DeviceEnable() || !ds_.Ready()) {
            if (watch_.Gone())
                return CameraRemovedAtStart();
            if (!ds_.DeviceEnable()) {
                std::printf("%s\n", kNoCamera);
                return kExitNoCamera;
            }
            std::fprintf(stderr, "kamview-capture: the camera refused %dx%d at %d fps.\n", width,
                         height, fps);
            return kExitNoCamera;
        }
        (void)ds_.Run();  // a graph that is running already refuses; Ready() judges the start
        if (!ds_.Ready()) {
            if (watch_.Gone())
                return CameraRemovedAtStart();
            std::printf("%s\n", ds_.Caption().toStdString().c_str());
            return kExitNoCamera;
        }
        return kExitDone;
    }

    // A camera pulled out while it starts is a removal, not a camera that
    // another program holds, although the graph fails the same way.
    int CameraRemovedAtStart() {
        ds_.Close();
        std::printf("%s\n", kCameraGone);
        return kExitCameraRemoved;
    }

    int Photo() {
        if (!ds_.StillImg()) {
            ds_.Close();
            std::fprintf(stderr, "kamview-capture: no picture came from the camera.\n");
            return kExitFailed;
        }
        QImage still;
        const bool got = ds_.GetImg(&still);
        ds_.Close();
        if (!got) {
            std::fprintf(stderr, "kamview-capture: no picture came from the camera.\n");
            return kExitFailed;
        }
        if (o_.dateStamp || settings_.picShowDate)
            capture::DrawPhotoDateStamp(&still, capture::PhotoDateText());
        if (!capture::WritePicture(still, o_.file)) {
            std::fprintf(stderr, "kamview-capture: %s could not be written.\n", o_.file.c_str());
            return kExitFailed;
        }
        std::printf("Saved %s\n", o_.file.c_str());
        return kExitDone;
    }

    // Checks a named compressor against the list the settings window offers.
    [[nodiscard]] bool KnownCompressor(const std::string& name, bool video) {
        std::vector<std::string> list;
        if (video)
            ds_.GetCompressorsList(&list);
        else
            ds_.GetAudioCompressorsList(&list);
        return std::find(list.begin(), list.end(), name) != list.end();
    }

    int Record() {
        const bool video = o_.verb == "video";
        const std::string ext = LowerExtension(o_.file);
        std::vector<std::string> audioDevices;
        ds_.GetAudioDeviceList(&audioDevices);
        std::string tempName;
        DWORD created = velmo::ERROR_SUCCESS;
        if (video) {
            std::string compressor;
            if (ext == ".wmv") {
                compressor = "WMV";
            } else if (o_.compressor && *o_.compressor == kNoVideoCompressor) {
                compressor.clear();  // the list's first entry: no compressor
            } else if (o_.compressor) {
                if (!KnownCompressor(*o_.compressor, true)) {
                    ds_.Close();
                    return Usage("no video compressor named " + *o_.compressor +
                                 " (see list-compressors)");
                }
                compressor = *o_.compressor;
            } else if (settings_.compressor != "WMV" && settings_.compressor != "AVI" &&
                       settings_.compressor != "No Compress AVI") {
                compressor = settings_.compressor;  // not installed: uncompressed
            }
            ds_.SetCompressorName(compressor);
            bool audio = o_.audio.value_or(settings_.capAudio);
            if (audio && audioDevices.empty()) {
                if (o_.audio)
                    std::fprintf(stderr, "kamview-capture: %s Recording without sound.\n",
                                 kNoAudioDevice);
                audio = false;
            }
            ds_.SetCaptureVideo(true);
            ds_.SetCaptureAudio(audio);
            created =
                CreateTempRecording(store_, store::kVidFileID, settings_.vidFileId, "videotmp",
                                    compressor == "WMV" ? ".wmv" : ".avi", &tempName);
        } else {
            if (audioDevices.empty()) {
                ds_.Close();
                std::fprintf(stderr, "kamview-capture: %s\n", kNoAudioDevice);
                return kExitFailed;
            }
            std::string audioCompressor;
            if (ext == ".wma") {
                audioCompressor = "WMA";
            } else if (o_.compressor && *o_.compressor == kNoAudioCompressor) {
                // The list's first entry: plain PCM, as a WAV file or in an AVI.
                audioCompressor = ext == ".wav" ? "WAV" : "";
            } else if (o_.compressor) {
                if (!KnownCompressor(*o_.compressor, false)) {
                    ds_.Close();
                    return Usage("no audio compressor named " + *o_.compressor +
                                 " (see list-audio-compressors)");
                }
                audioCompressor = *o_.compressor;
            } else if (ext == ".wav") {
                audioCompressor = "WAV";
            }
            ds_.SetAudioCompressorName(audioCompressor);
            ds_.SetCaptureVideo(false);
            ds_.SetCaptureAudio(true);
            created =
                CreateTempRecording(store_, store::kAudFileID, settings_.audFileId, "audiotmp",
                                    audioCompressor == "WMA" ? ".wma" : ".wav", &tempName);
        }
        if (created != velmo::ERROR_SUCCESS) {
            ds_.Close();
            std::fprintf(stderr, "kamview-capture: no temporary recording can be made: %s\n",
                         os::FileWriteErrorText(created).c_str());
            return kExitFailed;
        }

        // The Windows Media profiles are found from the program's folder (in a
        // build tree they lie in the data folder beside it).
        // A folder that cannot be entered leaves the profiles unfound; only a
        // Windows Media recording needs them, and its start then fails.
        std::string programDir = os::ProgramDirectory();
        if (!programDir.empty()) {
            if (os::DirectoryExists(programDir + "/prxs"))
                (void)os::SetCurrentDirectory(programDir);
            else if (os::DirectoryExists(programDir + "/../data/prxs"))
                (void)os::SetCurrentDirectory(programDir + "/../data");
        }

        const std::wstring wideTemp = dshow::Utf8ToWide(tempName);
        ds_.SetOnRecordDiskFull([this](TDirectShow*, void*) { Stopped(kDiskFull); });
        ds_.SetOnRecordFileLimit([this](TDirectShow*, void*) { Stopped(kFileLimit); });
        if (ds_.StartRecord(wideTemp) == capture::kFileNameTooLong) {
            std::fprintf(stderr, "kamview-capture: the temporary folder's path is too long.\n");
            ds_.Close();
            return kExitFailed;
        }
        if (!ds_.Ready()) {
            os::Sleep(500);
            (void)ds_.StartRecord(nullptr);  // judged by Ready() below, as the first try
        }
        (void)ds_.Run();  // a graph that is running already refuses; Ready() judges the start
        if (!ds_.Ready()) {
            const bool gone = watch_.Gone();
            if (!gone)
                std::printf("%s\n", ds_.Caption().toStdString().c_str());
            ds_.Close();
            // A temporary file that cannot be removed stays in the private
            // folder, where the next start's recovery finds it.
            (void)os::DeleteFile(tempName);
            return gone ? CameraRemovedAtStart() : kExitNoCamera;
        }
        // A removed camera ends the recording at once, as it ends Kamview's.
        auto ended = [&] { return stopped_ || gInterrupted || watch_.Removed(); };
        if (video)
            Pump(3000, ended);
        // A length under half a millisecond is no recording at all: the
        // streams stay held, so no frame that happens to pass in the moment
        // between release and stop makes a file of it.
        const DWORD totalMs = static_cast<DWORD>(std::lround(o_.seconds * 1000.0));
        bool released = false;
        if (!ended() && totalMs > 0) {
            // Releasing the held streams cannot fail on a built graph; a lost
            // camera ends the wait below through the removal watch.
            (void)ds_.StartCapture();
            released = true;
        }
        const DWORD start = os::GetTickCount();
        const bool terminal = ::isatty(1) != 0;
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout,
                         [&] { ShowProgress(os::GetTickCount() - start, totalMs, tempName); });
        if (terminal && released) {
            ShowProgress(0, totalMs, tempName);
            clock.start(1000);
        }
        if (released)
            Pump(static_cast<int>(totalMs), ended);
        clock.stop();
        if (terminal && released) {
            ShowProgress(os::GetTickCount() - start, totalMs, tempName);
            std::printf("\n");
        }
        const bool removed = watch_.Removed();
        if (!video && !removed)
            (void)ds_.StopRecord();  // a file the stop could not finish is kept as written, like an interrupted one
        ds_.Close();

        int rc = kExitDone;
        if (removed) {
            std::printf("%s\n", released ? kCameraRemoved : kCameraGone);
            rc = kExitCameraRemoved;
        } else if (stopped_) {
            std::printf("%s\n", stopMessage_);
            rc = kExitRecordingStopped;
        }
        // A writer that received nothing leaves no file; a recording whose
        // streams were never released holds nothing, whatever the graph
        // left behind when its camera went.
        struct stat written {};
        if (!released || (::stat(tempName.c_str(), &written) == 0 && written.st_size == 0))
            (void)os::DeleteFile(tempName);  // whether it went is asked just below
        if (!os::FileExists(tempName)) {
            std::fprintf(stderr, "kamview-capture: %s; nothing was recorded.\n",
                         removed        ? "the camera was removed before the recording started"
                         : gInterrupted ? "interrupted before the recording started"
                                        : "the recording ended before its first frame");
            return rc == kExitDone ? kExitFailed : rc;
        }
        if (gInterrupted && !stopped_ && !removed)
            std::fprintf(stderr, "kamview-capture: interrupted; the recording is kept.\n");
        // Kept, but not under the asked name: a script must neither look for
        // FILE nor take it that nothing was recorded.
        if (!MoveRecording(tempName, o_.file))
            return kExitKeptElsewhere;
        std::printf("Saved %s\n", o_.file.c_str());
        return rc;
    }

    void Stopped(const char* message) {
        if (!stopped_) {
            stopped_ = true;
            stopMessage_ = message;
            gWake.Wake();
        }
    }

    // "00:00:03 of 00:00:10  2.4 MB" on one line that keeps being rewritten.
    static void ShowProgress(DWORD elapsedMs, DWORD totalMs, const std::string& file) {
        auto clock = [](DWORD ms) {
            const DWORD e = ms + 500;  // to the nearest second, as Kamview's clock
            char text[16];
            std::snprintf(
                text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(e / 3600000 % 100),
                static_cast<unsigned>(e / 60000 % 60), static_cast<unsigned>(e / 1000 % 60));
            return std::string(text);
        };
        struct stat st {};
        const double mb = ::stat(file.c_str(), &st) == 0 ? st.st_size / 1e6 : 0.0;
        std::printf("\r%s of %s  %.1f MB ", clock(std::min(elapsedMs, totalMs)).c_str(),
                    clock(totalMs).c_str(), mb);
        std::fflush(stdout);
    }

    // Moves the finished recording to its name. An existing regular file of
    // that name is replaced only once the recording is complete beside it, so
    // a failed move loses neither; the recording then stays in the temporary
    // folder. Anything else at the name (a link, a device) is left alone.
    [[nodiscard]] static bool MoveRecording(const std::string& from, const std::string& to) {
        const DWORD rc = os::MoveFileIntoPlace(from, to);
        if (rc == velmo::ERROR_SUCCESS)
            return true;
        // The folder was there when the recording began; it may have gone since.
        const std::string message =
            rc == velmo::ERROR_BAD_FILE_TYPE ? to + " is " + os::FileWriteErrorText(rc) + "."
            : rc == velmo::ERROR_PATH_NOT_FOUND
                ? std::filesystem::path(to).parent_path().string() + ": " + kNoFolder
            : rc == velmo::ERROR_DISK_FULL || rc == velmo::ERROR_FILE_NOT_FOUND
                ? "The file cannot be saved on the target disk. There is not enough space on "
                  "the disk or the file size exceeds the limit allowed."
            : rc == velmo::ERROR_ACCESS_DENIED ? "File access is denied."
                                               : "File is opened, please close media player.";
        std::fprintf(stderr, "kamview-capture: %s The recording stays in %s\n", message.c_str(),
                     from.c_str());
        return false;
    }

    // First, so that it listens before the camera starts.
    CameraWatch watch_;
    const Options& o_;
    store::KeyValueStore& store_;
    Settings settings_;
    TDirectShow ds_;
    std::string lastVid_, lastPid_;
    bool stopped_ = false;
    const char* stopMessage_ = "";
};

}  // namespace

const char* UsageText() {
    return kUsage;
}

// A relative name is the caller's: it is fixed against the current folder
// now, before the Windows Media recording moves into the program's folder.
std::string CallersPath(const std::string& file) {
    // Not normalised: "gone/../x" must fail as the system fails it, and a
    // link's ".." is the link target's parent.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    return ec ? file : absolute.string();
}

// Whether the file can be written where it is to go, told before anything is
// recorded: the folder exists and may be written into, and the name holds
// nothing but a regular file. Returns an empty string or the problem.
std::string TargetProblem(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const DWORD rc = os::CheckWriteTarget(file);
    if (rc == velmo::ERROR_PATH_NOT_FOUND)
        return folder + ": " + kNoFolder;
    if (rc == velmo::ERROR_BAD_FILE_TYPE)
        return file + " is " + os::FileWriteErrorText(rc) + ".";
    if (rc != velmo::ERROR_SUCCESS)
        return file + ": " + os::FileWriteErrorText(rc) + ".";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return folder + ": " + os::FileWriteErrorText(velmo::ERROR_ACCESS_DENIED) + ".";
    return {};
}

int RunCaptureCommand(const std::vector<std::string>& args) {
    Options o;
    std::string problem = Parse(args, &o);
    if (!problem.empty())
        return Usage(problem);
    if (o.verb == "recover" && !o.file.empty()) {
        o.file = CallersPath(o.file);
        struct stat st {};
        if (::stat(o.file.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "kamview-capture: %s: %s\n", o.file.c_str(), kNoFolder);
            return kExitUsage;
        }
    } else if (!o.file.empty()) {
        o.file = CallersPath(o.file);
        problem = TargetProblem(o.file);
        if (!problem.empty()) {
            std::fprintf(stderr, "kamview-capture: %s\n", problem.c_str());
            return kExitUsage;
        }
    }
    Session session(o);
    return session.Run();
}

}  // namespace velmo::capturetool
