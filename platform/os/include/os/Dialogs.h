// The dialogs and desktop actions a user answers or sees: the message box,
// the save dialog, the folder browser, the shot sound, shell verbs and
// program starts. One interface with three implementations: the Qt one
// (velmo_os_qt, QtDialogs), a headless one used until a program installs
// another (message boxes to stderr, file dialogs cancelled, the real sound
// and shell), and a scripted one for tests that answers from queues and
// records every call.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmo::os {

// A window as the dialogs see it: the Qt implementation takes a QWidget*.
using WindowHandle = void*;

constexpr int IDOK = 1;

struct SaveDialogRequest {
    WindowHandle parent = nullptr;
    std::string title;
    std::string initialDir;
    std::string fileName;
    std::string filter;            // "Text|*.ext;*.ex2|Text 2|*.e3" as on Windows
    std::string defaultExtension;  // ".jpg" or "jpg"; appended when the name has none
    bool overwritePrompt = true;
    bool hideReadOnly = true;
    bool noChangeDir = true;  // the process's current directory stays
};

struct FolderDialogRequest {
    WindowHandle parent = nullptr;
    std::string caption;
    std::string startFolder;
    bool desktopRoot = true;  // browse from the user's desktop
};

// A modal choice of one item from a list (the camera's capture formats).
struct ChoiceDialogRequest {
    WindowHandle parent = nullptr;
    std::string caption;  // empty: none
    int x = 0, y = 0;     // the dialog's position on the screen
    std::vector<std::string> items;
    int current = 0;  // the item shown chosen at first
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    // A modal box with an OK button and no icon. No caption gives the
    // system's default caption "Error". Returns IDOK, or 0 when it could not
    // be shown.
    virtual int MessageBox(WindowHandle parent, const std::string& text,
                           const std::optional<std::string>& caption) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> SaveFile(const SaveDialogRequest& request) = 0;
    // The chosen folder, or nothing when cancelled.
    virtual std::optional<std::string> BrowseFolder(const FolderDialogRequest& request) = 0;
    // The index of the chosen item, or nothing when cancelled.
    virtual std::optional<int> ChooseItem(const ChoiceDialogRequest& request) = 0;
    // Plays the shot sound file and returns when it has finished; false
    // when it could not be played.
    [[nodiscard]] virtual bool PlayShotSound(const std::string& wavPath) = 0;
    // os::ShellExecute's contract (above 32 is success).
    virtual int ShellExecute(const std::string& verb, const std::string& file,
                             const std::string& parameters, const std::string& directory,
                             int showCommand) = 0;
    // Starts a program without waiting; os::StartProcess's Win32 result.
    virtual unsigned StartProgram(const std::vector<std::string>& argv) = 0;
    // Closes every save and folder dialog that is open, as if the user had
    // cancelled it (each then returns nothing to its caller). Call it on the
    // thread that runs the dialogs, for instance from a message delivered
    // inside a dialog's loop. Returns how many were open.
    virtual int CancelOpenFileDialogs() = 0;
};

// Without a desktop: message boxes go to stderr and answer IDOK, file,
// folder and choice dialogs are cancelled; sound, shell and programs are real.
class HeadlessDialogs : public DialogService {
  public:
    int MessageBox(WindowHandle parent, const std::string& text,
                   const std::optional<std::string>& caption) override;
    std::optional<std::string> SaveFile(const SaveDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const FolderDialogRequest& request) override;
    std::optional<int> ChooseItem(const ChoiceDialogRequest& request) override;
    [[nodiscard]] bool PlayShotSound(const std::string& wavPath) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    unsigned StartProgram(const std::vector<std::string>& argv) override;
    // Its file dialogs never stay open: 0.
    int CancelOpenFileDialogs() override;
};

// One recorded call of a ScriptedDialogs.
struct DialogCall {
    enum class Kind {
        kMessageBox,
        kSaveFile,
        kBrowseFolder,
        kChooseItem,
        kPlayShotSound,
        kShellExecute,
        kStartProgram,
        kCancelFileDialogs
    };
    Kind kind = Kind::kMessageBox;
    WindowHandle parent = nullptr;
    std::string text;                    // message text; sound, shell or save-dialog file
    std::optional<std::string> caption;  // message caption; shell verb
    SaveDialogRequest save;              // for kSaveFile
    FolderDialogRequest folder;          // for kBrowseFolder
    ChoiceDialogRequest choice;          // for kChooseItem
    std::string parameters;              // shell parameters
    std::string directory;               // shell directory
    std::vector<std::string> argv;       // for kStartProgram
};

// Answers from queues in order; an empty queue gives the default answer:
// IDOK, cancel, cancel, cancel, true, kShellExecuteOk, 0. Thread-safe.
//
// A save dialog counts as open while its while-open action runs (set with
// SetWhileSaveDialogOpen; it runs on the caller's thread, outside the lock,
// so it may deliver messages that reach CancelOpenFileDialogs). A dialog
// cancelled that way answers nothing, whatever was queued.
class ScriptedDialogs : public DialogService {
  public:
    void QueueMessageBoxResult(int result);
    void QueueSaveAnswer(std::optional<std::string> path);
    void QueueFolderAnswer(std::optional<std::string> folder);
    // An index outside the request's items is answered as given, so that a
    // caller's check of the answer can be tested.
    void QueueChoiceAnswer(std::optional<int> index);
    void QueueSoundResult(bool played);
    void QueueShellResult(int result);
    void QueueStartResult(unsigned result);
    // Runs inside every following SaveFile while that dialog is open
    // (an empty function removes it).
    void SetWhileSaveDialogOpen(std::function<void()> action);

    std::vector<DialogCall> Calls() const;
    void ClearCalls();

    int MessageBox(WindowHandle parent, const std::string& text,
                   const std::optional<std::string>& caption) override;
    std::optional<std::string> SaveFile(const SaveDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const FolderDialogRequest& request) override;
    std::optional<int> ChooseItem(const ChoiceDialogRequest& request) override;
    [[nodiscard]] bool PlayShotSound(const std::string& wavPath) override;
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int showCommand) override;
    unsigned StartProgram(const std::vector<std::string>& argv) override;
    int CancelOpenFileDialogs() override;

  private:
    // Records the call and takes the next answer from queue (fallback when
    // it is empty).
    template <typename T>
    T Answer(DialogCall call, std::deque<T>& queue, T fallback);

    mutable std::mutex mutex_;
    std::function<void()> whileSaveOpen_;
    int openSaveDialogs_ = 0;
    int cancelledSaveDialogs_ = 0;
    std::vector<DialogCall> calls_;
    std::deque<int> messageResults_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<std::optional<std::string>> folderAnswers_;
    std::deque<std::optional<int>> choiceAnswers_;
    std::deque<bool> soundResults_;
    std::deque<int> shellResults_;
    std::deque<unsigned> startResults_;
};

// The process-wide dialog service (a HeadlessDialogs until replaced).
DialogService& CurrentDialogs();
// Makes `service` current for the rest of the process (null restores the
// headless one). The caller keeps it alive.
void SetCurrentDialogs(DialogService* service);

// Replaces the current dialogs for the life of the object; nests.
class ScopedDialogs {
  public:
    explicit ScopedDialogs(DialogService& service);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

  private:
    DialogService* previous_;
};

// Parses a Windows filter ("Text|*.a;*.b|Text 2|*.c") into pairs of
// description and patterns. A trailing description without patterns is
// dropped.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseWindowsFilter(
    const std::string& filter);

}  // namespace velmo::os
