// The headless and scripted dialog services and the process-wide current one.
#include "os/Dialogs.h"

#include <atomic>
#include <cstdio>

#include "os/Process.h"
#include "os/Shell.h"
#include "os/Sound.h"

namespace velmo::os {

namespace {

// Answers dialog requests without a user interface, through a process-wide DialogService pointer
// that starts at the headless service. That service prints message boxes, declines the choosers at
// once, and passes sounds, shell requests and programs on to the real functions. ScriptedDialogs
// instead records each request in calls_ and replies from queues filled beforehand, or with a
// default when a queue is empty; mutex_ guards this state. ParseWindowsFilter stands apart and
// splits a Windows filter string into descriptions and patterns.
HeadlessDialogs gHeadless;
std::atomic<DialogService*> gCurrentDialogs{&gHeadless};

// Takes no lock itself: Answer and SaveFile both hold mutex_ when they call it.
template <typename T>
T PopOr(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

}  // namespace

int HeadlessDialogs::MessageBox(WindowHandle, const std::string& text,
                                const std::optional<std::string>& caption) {
    // A missing caption prints as "Error", while an empty one stays empty. IDOK is returned
    // without waiting for anyone.
    std::fprintf(stderr, "%s: %s\n", caption.value_or("Error").c_str(), text.c_str());
    return IDOK;
}

std::optional<std::string> HeadlessDialogs::SaveFile(const SaveDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> HeadlessDialogs::BrowseFolder(const FolderDialogRequest&) {
    return std::nullopt;
}

std::optional<int> HeadlessDialogs::ChooseItem(const ChoiceDialogRequest&) {
    return std::nullopt;
}

bool HeadlessDialogs::PlayShotSound(const std::string& wavPath) {
    return PlayWaveFile(wavPath);
}

int HeadlessDialogs::ShellExecute(const std::string& verb, const std::string& file,
                                  const std::string& parameters, const std::string& directory,
                                  int showCommand) {
    // The os:: prefix is needed: without it the name would find this method first, and the call
    // would recurse.
    return os::ShellExecute(verb, file, parameters, directory, showCommand);
}

unsigned HeadlessDialogs::StartProgram(const std::vector<std::string>& argv) {
    StartOptions options;
    options.hidden = false;
    return StartProcess(argv, options);
}

int HeadlessDialogs::CancelOpenFileDialogs() {
    // The choosers above return at once, so there is never an open one to cancel.
    return 0;
}

// Each kind of request has its own queue, used first in, first out. Answers for one kind are
// therefore not disturbed by calls of another.
void ScriptedDialogs::QueueMessageBoxResult(int result) {
    std::lock_guard lock(mutex_);
    messageResults_.push_back(result);
}

// A queued nullopt stands for one cancelled dialog. After queueing nullopt and then a path, the
// first SaveFile returns nothing and the second returns the path.
void ScriptedDialogs::QueueSaveAnswer(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    saveAnswers_.push_back(std::move(path));
}

void ScriptedDialogs::QueueFolderAnswer(std::optional<std::string> folder) {
    std::lock_guard lock(mutex_);
    folderAnswers_.push_back(std::move(folder));
}

void ScriptedDialogs::QueueChoiceAnswer(std::optional<int> index) {
    std::lock_guard lock(mutex_);
    choiceAnswers_.push_back(index);
}

void ScriptedDialogs::QueueSoundResult(bool played) {
    std::lock_guard lock(mutex_);
    soundResults_.push_back(played);
}

void ScriptedDialogs::QueueShellResult(int result) {
    std::lock_guard lock(mutex_);
    shellResults_.push_back(result);
}

void ScriptedDialogs::QueueStartResult(unsigned result) {
    std::lock_guard lock(mutex_);
    startResults_.push_back(result);
}

// Recording and answering happen under one lock, so with several threads the order in calls_
// matches the order in which answers were handed out.
template <typename T>
T ScriptedDialogs::Answer(DialogCall call, std::deque<T>& queue, T fallback) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return PopOr(queue, std::move(fallback));
}

std::vector<DialogCall> ScriptedDialogs::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedDialogs::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int ScriptedDialogs::MessageBox(WindowHandle parent, const std::string& text,
                                const std::optional<std::string>& caption) {
    DialogCall call;
    call.kind = DialogCall::Kind::kMessageBox;
    call.parent = parent;
    call.text = text;
    call.caption = caption;
    return Answer(std::move(call), messageResults_, IDOK);
}

// The action is not used up: it runs during every later SaveFile until it is replaced, and an
// empty function turns it off.
void ScriptedDialogs::SetWhileSaveDialogOpen(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    whileSaveOpen_ = std::move(action);
}

// Does not go through Answer, because the action has to run between recording the call and taking
// the answer.
std::optional<std::string> ScriptedDialogs::SaveFile(const SaveDialogRequest& request) {
    std::function<void()> whileOpen;
    int cancelledBefore = 0;
    {
        std::lock_guard lock(mutex_);
        DialogCall call;
        call.kind = DialogCall::Kind::kSaveFile;
        call.parent = request.parent;
        call.text = request.fileName;
        call.caption = request.title;
        call.save = request;
        calls_.push_back(std::move(call));
        // Copied so that it can run after the lock is released. The action may call back into this
        // object, for example to cancel or to open a nested dialog, and those methods take mutex_
        // themselves.
        whileOpen = whileSaveOpen_;
        ++openSaveDialogs_;
        // The counter only grows, so a different value later shows that a cancel came while this
        // dialog was open. With two nested dialogs both remember 0; one cancel makes it 1, and
        // both return nullopt.
        cancelledBefore = cancelledSaveDialogs_;
    }
    if (whileOpen)
        whileOpen();
    std::lock_guard lock(mutex_);
    --openSaveDialogs_;
    // Taken before the cancel check, so a cancelled dialog still uses up its queued answer. A
    // nested dialog finishes first and therefore takes the earlier one.
    std::optional<std::string> answer = PopOr(saveAnswers_, std::optional<std::string>());
    // A cancel counts for every dialog open at that moment, nested ones too.
    if (cancelledSaveDialogs_ != cancelledBefore)
        return std::nullopt;
    return answer;
}

int ScriptedDialogs::CancelOpenFileDialogs() {
    std::lock_guard lock(mutex_);
    DialogCall call;
    call.kind = DialogCall::Kind::kCancelFileDialogs;
    calls_.push_back(std::move(call));
    if (openSaveDialogs_ > 0)
        ++cancelledSaveDialogs_;
    // Dialogs count as open until their SaveFile resumes, so a second cancel from the same action
    // returns the same number again.
    return openSaveDialogs_;
}

std::optional<std::string> ScriptedDialogs::BrowseFolder(const FolderDialogRequest& request) {
    DialogCall call;
    call.kind = DialogCall::Kind::kBrowseFolder;
    call.parent = request.parent;
    call.caption = request.caption;
    call.folder = request;
    return Answer(std::move(call), folderAnswers_, std::optional<std::string>());
}

std::optional<int> ScriptedDialogs::ChooseItem(const ChoiceDialogRequest& request) {
    DialogCall call;
    call.kind = DialogCall::Kind::kChooseItem;
    call.parent = request.parent;
    call.caption = request.caption;
    call.choice = request;
    return Answer(std::move(call), choiceAnswers_, std::optional<int>());
}

bool ScriptedDialogs::PlayShotSound(const std::string& wavPath) {
    DialogCall call;
    call.kind = DialogCall::Kind::kPlayShotSound;
    call.text = wavPath;
    return Answer(std::move(call), soundResults_, true);
}

int ScriptedDialogs::ShellExecute(const std::string& verb, const std::string& file,
                                  const std::string& parameters, const std::string& directory,
                                  int) {
    DialogCall call;
    call.kind = DialogCall::Kind::kShellExecute;
    call.text = file;
    // The verb is kept in caption and the file in text; the show command is not recorded.
    call.caption = verb;
    call.parameters = parameters;
    call.directory = directory;
    return Answer(std::move(call), shellResults_, kShellExecuteOk);
}

unsigned ScriptedDialogs::StartProgram(const std::vector<std::string>& argv) {
    DialogCall call;
    call.kind = DialogCall::Kind::kStartProgram;
    call.argv = argv;
    return Answer(std::move(call), startResults_, 0u);
}

// The pointer is never null, as SetCurrentDialogs replaces null with the headless service and
// ScopedDialogs takes a reference. The service must stay alive while it is current.
DialogService& CurrentDialogs() {
    return *gCurrentDialogs.load();
}

void SetCurrentDialogs(DialogService* service) {
    gCurrentDialogs.store(service != nullptr ? service : &gHeadless);
}

ScopedDialogs::ScopedDialogs(DialogService& service)
    : previous_(gCurrentDialogs.exchange(&service)) {}

// Restores the service found at construction, even if SetCurrentDialogs was called in between.
ScopedDialogs::~ScopedDialogs() {
    gCurrentDialogs.store(previous_);
}

// Parts alternate between description and pattern list. "JPEG|*.jpg; *.jpeg|All|*.*|" splits into
// five parts, the last one empty, and yields JPEG with *.jpg and *.jpeg, then All with *.*.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseWindowsFilter(
    const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= admits start equal to size(), which happens after a trailing bar; substr is valid
    // there and gives an empty part.
    while (start <= filter.size()) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    // A last part without a partner is skipped, such as the empty one after a trailing bar.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::vector<std::string> patterns;
        const std::string& list = parts[i + 1];
        std::size_t s = 0;
        while (s <= list.size()) {
            const std::size_t semi = list.find(';', s);
            std::string pattern =
                list.substr(s, semi == std::string::npos ? std::string::npos : semi - s);
            while (!pattern.empty() && pattern.front() == ' ')
                pattern.erase(0, 1);
            while (!pattern.empty() && pattern.back() == ' ')
                pattern.pop_back();
            // Doubled or trailing semicolons leave empty pieces, which are dropped here after
            // trimming.
            if (!pattern.empty())
                patterns.push_back(pattern);
            if (semi == std::string::npos)
                break;
            s = semi + 1;
        }
        // An entry whose list held no usable pattern disappears together with its description, so
        // each returned pair has at least one pattern.
        if (!patterns.empty())
            out.emplace_back(parts[i], std::move(patterns));
    }
    return out;
}

}  // namespace velmo::os
