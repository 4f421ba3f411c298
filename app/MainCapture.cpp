// TMainForm's capture actions: the photo, video and audio buttons, the
// recording clock, and the review of a still or a recording with Preview,
// Save and Delete. Recordings go to numbered temporary files first and are
// moved to their chosen names on Save; a failed move keeps the review.
#include "Main.h"

#include "AudioOnly.h"
#include "CaptureSettings.h"
#include "Forms.h"
#include "Message.h"
#include "Res.h"
#include "Settings.h"

#include <capture/PictureWriter.h>
#include <os/Clock.h>
#include <os/Dialogs.h>
#include <os/FileWriter.h>
#include <os/Files.h>
#include <os/Paths.h>
#include <os/ProgramFile.h>
#include <os/RecordingFiles.h>
#include <os/Shell.h>
#include <store/FolderFallback.h>
#include <store/KeyValueStore.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QCoreApplication>
#include <QFont>

#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velmo::app {

namespace {

constexpr velmo::DWORD kStartRetryPauseMs = 500;
constexpr velmo::DWORD kCaptureStartPauseMs = 3000;
constexpr auto kExitFinishBound = std::chrono::seconds(2);

// Where the review buttons sit inside the gray bar, by language and layout.
struct ReviewOffsets {
    int language;
    int preview[2];    // small, normal
    int save[2];       // video and audio
    int savePhoto[2];  // added to the gray bar's own left
};
constexpr ReviewOffsets kReviewOffsets[] = {
    {1049, {60, 130}, {225, 295}, {135, 205}},
    {1044, {100, 170}, {220, 290}, {130, 200}},
    {1032, {122, 192}, {215, 285}, {125, 195}},
    {1046, {122, 192}, {223, 293}, {133, 203}},
};
constexpr ReviewOffsets kDefaultReviewOffsets = {0, {122, 192}, {210, 280}, {120, 190}};
constexpr int kDeleteLeft[2] = {298, 368};
constexpr int kPhotoDeleteGap = 90;

const ReviewOffsets& OffsetsFor(int language) {
    for (const ReviewOffsets& o : kReviewOffsets)
        if (o.language == language)
            return o;
    return kDefaultReviewOffsets;
}

// Stores a recording counter at once, so that a recording that fails still
// uses up its number.
void StoreCounter(const char* name, std::uint32_t value) {
    store::KeyValueStore& st = store::CurrentUserStore();
    store::ScopedKey root(st);
    // Temporary files are created exclusively, so a counter left unstored
    // costs no recording its name: the next free number is found again.
    if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS)
        (void)store::WriteDword(st, root.Get(), name, value);
}

// The next temporary recording: created empty and exclusively in the private
// folder under the next free number of the counter rule, which is stored.
// Should the folder refuse it, the name is still the counter's and the
// recording fails to start like one on a full disk.
std::string NextTempRecording(const std::string& tempDir, const char* base, const char* extension,
                              const char* counterName, std::uint32_t* counter) {
    os::RecordingTempFile file;
    std::string path;
    if (os::CreateRecordingTempFile(base, extension, *counter, &file) == velmo::ERROR_SUCCESS) {
        *counter = file.counter;
        path = file.path;
    } else {
        *counter = os::NextRecordingCounter(*counter);
        char number[16];
        std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(*counter));
        path = tempDir + base + number + extension;
    }
    StoreCounter(counterName, *counter);
    return path;
}

// Deletes a temporary recording; true when it is gone, also when it never
// was there.
[[nodiscard]] bool RemoveRecording(const std::string& path) {
    const velmo::DWORD rc = os::DeleteFile(path);
    return rc == velmo::ERROR_SUCCESS || rc == velmo::ERROR_FILE_NOT_FOUND ||
           rc == velmo::ERROR_PATH_NOT_FOUND;
}

// Waits while the window keeps handling its messages (paint, graph events,
// device changes); the callers' guards keep a second action out.
void PauseWithMessages(velmo::DWORD milliseconds) {
    const velmo::DWORD start = os::GetTickCount();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const velmo::DWORD elapsed = os::GetTickCount() - start;
        if (elapsed >= milliseconds)
            break;
        os::Sleep(std::min<velmo::DWORD>(10, milliseconds - elapsed));
    }
}

// The user message for a failed move of a recording to its chosen name.
unsigned MoveFailureMessage(velmo::DWORD code) {
    if (code == velmo::ERROR_DISK_FULL || code == velmo::ERROR_FILE_NOT_FOUND)
        return 0;
    if (code == velmo::ERROR_ACCESS_DENIED)
        return 1;
    return 2;
}

// Why a picture could not be written into folder: the codes a move reports.
[[nodiscard]] velmo::DWORD PictureWriteFailure(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (!os::DirectoryExists(folder))
        return velmo::ERROR_PATH_NOT_FOUND;
    if (::access(folder.c_str(), W_OK) != 0 ||
        (os::FileExists(path) && ::access(path.c_str(), W_OK) != 0))
        return velmo::ERROR_ACCESS_DENIED;
    return velmo::ERROR_DISK_FULL;
}

// Switches a group of the settings window's controls as a whole.
void SetEnabled(std::initializer_list<QWidget*> controls, bool on) {
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(on);
}

[[nodiscard]] bool ContainsCaseSensitive(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- actions

void TMainForm::PhotoAction(bool focusButton) {
    DrawCaptureButton(0, 1);
    if (DirectShow1->Ready()) {
        TakeSnapshot();
    } else {
        ResetStoredZoom();
        StartCamera();
    }
    if (focusButton)
        HideAboutPanel();
}

void TMainForm::VideoAction(bool focusButton) {
    DrawCaptureButton(1, 1);
    if (!focusButton && SettingsForm && CaptureModel().Choices().audioDeviceCount == 0)
        SettingsForm->SetCaptureAudioCheck(false);
    if (DirectShow1->Ready()) {
        ToggleVideoRecord(true);
    } else {
        ResetStoredZoom();
        StartCamera();
    }
    if (focusButton)
        HideAboutPanel();
}

void TMainForm::AudioAction(bool focusButton) {
    DrawCaptureButton(2, 1);
    if (CaptureModel().Choices().audioDeviceCount == 0) {
        ShowMainMessage(13);
        return;
    }
    if (!focusButton) {
        if (!DirectShow1->InRecord())
            PlaceAudioOnlyForm();
        if (DirectShow1->Ready()) {
            ToggleAudioRecord();
        } else {
            ResetStoredZoom();
            StartCamera();
        }
        return;
    }
    if (DirectShow1->Ready()) {
        PlaceAudioOnlyForm();
        ToggleAudioRecord();
    } else {
        ResetStoredZoom();
        StartCamera();
        if (AudioOnlyForm)
            AudioOnlyForm->hide();
    }
    HideAboutPanel();
}

void TMainForm::PlaceAudioOnlyForm() {
    if (!AudioOnlyForm)
        return;
    AudioOnlyForm->move(x() + (SmallScreenMode ? 210 : 285), y() + (SmallScreenMode ? 220 : 300));
}

// ---------------------------------------------------------------- photo

void TMainForm::TakeSnapshot() {
    GrayBar->SetCaption(QString());
    GrayBar->repaint();
    BTN_Res->setEnabled(false);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    PreviewBtn->hide();
    GrabStill();
    ReviewPending = true;
    ShowGrayBar();
    ShowReviewButtons(true);
    PicturePanel->show();
    EnablePhotoSettings(false);
    if (SettingsForm)
        SettingsForm->VideoSize->setEnabled(false);
    SaveBtn->setFocus(Qt::OtherFocusReason);
    ButtonAvailable[0] = true;
    DrawCaptureButton(0, 1);
}

void TMainForm::GrabStill() {
    if (!DirectShow1->Ready() || !DirectShow1->StillImg())
        return;
    QImage still;
    (void)DirectShow1->GetImg(&still);  // always true
    if (CaptureModel().Choices().picShowDate)
        capture::DrawPhotoDateStamp(&still, capture::PhotoDateText());
    PreviewImage->SetPicture(still);
    SizePreviewImage(still.width(), still.height());
}

void TMainForm::SizePreviewImage(int width, int height) {
    int w, h;
    if (SmallScreenMode) {
        h = height < 376 ? height : 375;
        w = width <= 500 ? width : 500;
    } else {
        h = height <= 480 ? height : 480;
        w = width <= 640 ? width : 640;
    }
    PreviewImage->resize(w, h);
}

// ---------------------------------------------------------------- video

void TMainForm::ToggleVideoRecord(bool withStill) {
    const bool recording = DirectShow1->InRecord();
    if (VideoToggleBusy || (recording && RecHours == 0 && RecMinutes == 0 && RecSeconds < 2))
        return;
    VideoToggleBusy = true;
    GrayBar->SetCaption(QString());
    GrayBar->repaint();
    ResetStoredZoom();
    if (recording) {
        StopVideoRecord(withStill);
        VideoToggleBusy = false;
        return;
    }

    CaptureMode = 1;
    // The last recording was saved or deleted already; this only clears a
    // leftover, which otherwise waits in the private folder.
    if (!VideoTempFile.empty())
        (void)os::DeleteFile(VideoTempFile);
    if (SettingsForm) {
        SettingsForm->SavedNightMode = CaptureModel().Choices().nightMode;
        SettingsForm->LastNightMode = false;
        SettingsForm->SetNightModeCheck(false);
        DirectShow1->SetCaptureAudio(CaptureModel().Choices().capAudio);
    }
    if (CompressorMode == 1)
        DirectShow1->SetCompressorName("WMV");
    VideoTempFile = NextTempRecording(TempDir, "videotmp",
                                      DirectShow1->CompressorName() == "WMV" ? ".wmv" : ".avi",
                                      store::kVidFileID, &VidFileID);
    // Only undoes the save dialogs' folder; the recording's paths are absolute.
    (void)os::SetCurrentDirectory(ProgramFolder());
    DirectShow1->UpdateMixString("");

    recordStarting_ = true;
    pendingStop_ = PendingStop::kNone;
    const std::wstring wide = dshow::Utf8ToWide(VideoTempFile);
    if (FAILED(DirectShow1->StartRecord(wide))) {
        PauseWithMessages(kStartRetryPauseMs);
        // The same name again: a refused first call would leave the
        // previous recording's name in the component. A second failure
        // shows in the component's caption, as the first would have.
        (void)DirectShow1->StartRecord(wide);
    }
    (void)DirectShow1->Run();  // a graph that will not start shows the locked caption
    Button2->setFocus(Qt::OtherFocusReason);
    ResetStoredZoom();
    HideReviewButtons();
    Button1->setEnabled(false);
    Button2->setEnabled(true);
    Button3->setEnabled(false);
    PauseWithMessages(kCaptureStartPauseMs);
    // Refused only when the graph did not start, which the caption shows.
    (void)DirectShow1->StartCapture();
    ShowGrayBar();
    RecHours = RecMinutes = RecSeconds = 0;
    RecordStartTicks = os::GetTickCount();
    RecTimer->start();
    BTN_Res->setEnabled(false);
    if (SettingsForm)
        SettingsForm->PhotoSize->setEnabled(false);
    EnableVideoSettings(false);
    recordStarting_ = false;
    VideoToggleBusy = false;

    const PendingStop pending = std::exchange(pendingStop_, PendingStop::kNone);
    if (pending != PendingStop::kNone)
        StopRecordingNow(pending);
}

void TMainForm::StopVideoRecord(bool withStill) {
    QImage frame;
    if (withStill) {
        if (DirectShow1->StillImg())
            (void)DirectShow1->GetImg(&frame);  // always true; an empty frame is replaced below
        else
            withStill = false;
    }
    const BITMAPINFOHEADER& header = DirectShow1->CaptureFormat().bmiHeader;
    if (!withStill || frame.isNull()) {
        frame = QImage(std::max(1, static_cast<int>(header.biWidth)),
                       std::max(1, static_cast<int>(header.biHeight)), QImage::Format_RGB888);
        frame.fill(Qt::black);
    }
    PreviewImage->SetPicture(frame);
    SizePreviewImage(frame.width(), frame.height());
    DirectShow1->Close();
    if (SettingsForm)
        SettingsForm->SetNightModeCheck(!CaptureModel().Choices().nightModeLocked &&
                                        SettingsForm->SavedNightMode);
    PicturePanel->show();
    RecTimer->stop();
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    ReviewPending = true;
    ShowGrayBar();
    ShowReviewButtons(false);
    PreviewBtn->setFocus(Qt::OtherFocusReason);
    ButtonAvailable[1] = true;
    DrawCaptureButton(1, 1);
}

// ---------------------------------------------------------------- audio

void TMainForm::ToggleAudioRecord() {
    GrayBar->SetCaption(QString());
    GrayBar->repaint();
    const bool showDate = CaptureModel().Choices().showDate;
    if (SettingsForm)
        SettingsForm->SetVideoShowDateCheck(false);
    ResetStoredZoom();
    DirectShow1->UpdateMixString(AudioOnlyForm ? AudioOnlyForm->Label1->text().toStdString()
                                               : std::string("Audio Only"));
    if (DirectShow1->InRecord()) {
        StopAudioRecord();
        if (SettingsForm)
            SettingsForm->SetVideoShowDateCheck(showDate);
        return;
    }

    Button3->setFocus(Qt::OtherFocusReason);
    if (!AudioTempFile.empty())
        (void)os::DeleteFile(AudioTempFile);  // a leftover only, as for video
    CaptureMode = 2;
    DirectShow1->SetCaptureVideo(false);
    DirectShow1->SetCaptureAudio(true);
    if (CompressorMode == 1)
        DirectShow1->SetAudioCompressorName("WMA");
    else if (DirectShow1->AudioCompressorName() == "WAV")
        DirectShow1->SetAudioCompressorName("PCM");
    AudioTempFile = NextTempRecording(TempDir, "audiotmp",
                                      DirectShow1->AudioCompressorName() == "WMA" ? ".wma" : ".wav",
                                      store::kAudFileID, &AudFileID);
    (void)os::SetCurrentDirectory(ProgramFolder());  // as for video

    recordStarting_ = true;
    pendingStop_ = PendingStop::kNone;
    const std::wstring wide = dshow::Utf8ToWide(AudioTempFile);
    if (FAILED(DirectShow1->StartRecord(wide))) {
        PauseWithMessages(kStartRetryPauseMs);
        (void)DirectShow1->StartRecord(wide);  // a second failure shows in the caption
    }
    (void)DirectShow1->Run();  // as for video
    ResetStoredZoom();
    HideReviewButtons();
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(true);
    ShowGrayBar();
    (void)DirectShow1->StartCapture();  // as for video
    RecHours = RecMinutes = RecSeconds = 0;
    RecordStartTicks = os::GetTickCount();
    RecTimer->start();
    BTN_Res->setEnabled(false);
    if (SettingsForm) {
        SettingsForm->PhotoSize->setEnabled(false);
        SettingsForm->VideoSize->setEnabled(false);
    }
    EnableAudioSettings(false);
    recordStarting_ = false;
    if (SettingsForm)
        SettingsForm->SetVideoShowDateCheck(showDate);

    const PendingStop pending = std::exchange(pendingStop_, PendingStop::kNone);
    if (pending != PendingStop::kNone)
        StopRecordingNow(pending);
}

void TMainForm::StopAudioRecord() {
    DirectShow1->hide();
    QCoreApplication::processEvents();
    // Tearing the recording graph down finishes the file; StartCamera below
    // builds the preview again whether or not this rebuild was refused.
    (void)DirectShow1->StopRecord();
    RecTimer->stop();
    GrayBar->SetCaption(QString());
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    ReviewPending = true;
    ShowGrayBar();
    QCoreApplication::processEvents();
    ShowReviewButtons(false);
    DirectShow1->SetCaptureVideo(true);
    ResetStoredZoom();
    StartCamera();
    DirectShow1->show();
    PreviewBtn->setFocus(Qt::OtherFocusReason);
    ButtonAvailable[2] = true;
    DrawCaptureButton(2, 1);
}

// Stops the running recording for a reason other than its button: the
// two-second rule does not hold a full disk, the file limit or the camera
// going away. A stop asked for while the start still runs its pauses waits
// for the start to finish.
void TMainForm::StopRecordingNow(PendingStop reason) {
    if (recordStarting_) {
        if (pendingStop_ == PendingStop::kNone || reason == PendingStop::kRemoval)
            pendingStop_ = reason;
        return;
    }
    if (!DirectShow1->InRecord())
        return;
    const bool diskEvent = reason == PendingStop::kDiskFull || reason == PendingStop::kFileLimit;
    if (CaptureMode == 1) {
        if (reason == PendingStop::kSuspend) {
            ToggleVideoRecord(false);  // the two-second rule holds here
        } else {
            VideoToggleBusy = false;
            RecSeconds = std::max(RecSeconds, 3);
            ToggleVideoRecord(diskEvent);
        }
    } else if (CaptureMode == 2) {
        ToggleAudioRecord();
    }
    if (reason == PendingStop::kDiskFull)
        ShowMainMessage(5);
    else if (reason == PendingStop::kFileLimit)
        ShowMainMessage(6);
    else
        BTN_Res->setEnabled(false);
}

void TMainForm::DirectShow1RecordDiskFull() {
    StopRecordingNow(PendingStop::kDiskFull);
}

void TMainForm::DirectShow1RecordFileLimit() {
    StopRecordingNow(PendingStop::kFileLimit);
}

void TMainForm::FinishRecordingBeforeExit() {
    if (!DirectShow1 || !DirectShow1->InRecord())
        return;
    // The writers get their end of stream; should that hang, the process
    // still ends within the bound.
    struct Watch {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto watch = std::make_shared<Watch>();
    std::thread([watch] {
        std::unique_lock lock(watch->mutex);
        if (!watch->done.wait_for(lock, kExitFinishBound, [&] { return watch->finished; })) {
            std::fflush(nullptr);
            ::_exit(0);
        }
    }).detach();
    DirectShow1->Close();
    {
        std::lock_guard lock(watch->mutex);
        watch->finished = true;
    }
    watch->done.notify_all();
}

// ---------------------------------------------------------------- clock

void TMainForm::RecTimerTimer() {
    const std::uint32_t elapsed = os::GetTickCount() - RecordStartTicks + 500u;
    RecSeconds = static_cast<int>(elapsed / 1000u % 60u);
    RecMinutes = static_cast<int>(elapsed / 60000u % 60u);
    RecHours = static_cast<int>(elapsed / 3600000u % 24u);
    BlinkRecordButton();
}

void TMainForm::BlinkRecordButton() {
    if (!RecTimer->isActive())
        return;
    ShowRecordClock();
    if (CaptureMode != 1 && CaptureMode != 2)
        return;
    bool& phase = BlinkPhase[CaptureMode - 1];
    DrawCaptureButton(CaptureMode, phase ? 4 : 5);
    phase = !phase;
}

void TMainForm::ShowRecordClock() {
    HideReviewButtons();
    QFont font(QStringLiteral("Arial"), 18);
    GrayBar->setFont(font);
    GrayBar->SetFontColor(Qt::white);
    GrayBar->SetCaption(QString::asprintf("%02d : %02d : %02d", RecHours, RecMinutes, RecSeconds));
}

void TMainForm::ShowSaveStatus(int kind) {
    HideReviewButtons();
    QFont font(QStringLiteral("Arial"), 18);
    GrayBar->setFont(font);
    GrayBar->SetFontColor(Qt::white);
    GrayBar->SetCaption(LoadResString(kind == 0 ? _Str_FileSaved : _Str_SavingFile));
    GrayBar->repaint();
}

// ---------------------------------------------------------------- review

void TMainForm::ShowReviewButtons(bool photo) {
    const ReviewOffsets& o = OffsetsFor(UiLanguageId);
    const int layout = SmallScreenMode ? 0 : 1;
    if (photo) {
        SaveBtn->move(GrayBar->x() + o.savePhoto[layout], SaveBtn->y());
        DeleteBtn->move(SaveBtn->x() + kPhotoDeleteGap, DeleteBtn->y());
        PreviewBtn->hide();
    } else {
        PreviewBtn->move(o.preview[layout], PreviewBtn->y());
        SaveBtn->move(o.save[layout], SaveBtn->y());
        DeleteBtn->move(kDeleteLeft[layout], DeleteBtn->y());
        PreviewBtn->show();
    }
    SaveBtn->show();
    DeleteBtn->show();
}

void TMainForm::HideReviewButtons() {
    PreviewBtn->hide();
    SaveBtn->hide();
    DeleteBtn->hide();
}

void TMainForm::PreviewBtnClick() {
    std::string file;
    if (CaptureMode == 1) {
        FormDeactivate();
        file = VideoTempFile;
    } else if (CaptureMode == 2) {
        file = AudioTempFile;
    } else {
        return;
    }
    // The desktop's program for the type; without one, GStreamer's own
    // player, so that a review can always be played.
    const std::size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    os::DialogService& shell = os::CurrentDialogs();
    if (!os::AssocQueryCommand(extension, "open").empty() &&
        shell.ShellExecute("open", file, "", "", os::SW_SHOWNORMAL) > 32)
        return;
    shell.StartProgram({"gst-play-1.0", file});
}

namespace {

// The folder a save dialog starts in: the settings' folder of its kind, or
// that kind's fallback folder when the stored one does not exist (removed,
// or on a medium that is not mounted). The stored value stays as it is.
QString SaveDialogStartFolder(const QString& folder, store::FolderKind kind) {
    if (!folder.isEmpty() && os::DirectoryExists(folder.toStdString()))
        return folder;
    const store::ShellFolderLookup lookup =
        SettingsForm ? SettingsForm->ShellFolders : store::ShellFolderLookup();
    return QString::fromStdString(store::FallbackFolder(kind, lookup));
}

}  // namespace

bool TMainForm::RunSaveDialog(TSaveDialog& dialog, std::string* path) {
    os::SaveDialogRequest request;
    request.parent = this;
    request.title = dialog.Title.toStdString();
    request.initialDir = dialog.InitialDir.toStdString();
    request.fileName = dialog.FileName.toStdString();
    request.filter = dialog.Filter.toStdString();
    request.defaultExtension = dialog.DefaultExt.toStdString();
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    request.noChangeDir = true;
    dialog.OpenWindow = this;
    std::optional<std::string> chosen = os::CurrentDialogs().SaveFile(request);
    dialog.OpenWindow = nullptr;
    if (!chosen || chosen->empty())
        return false;
    *path = *chosen;
    return true;
}

void TMainForm::SaveBtnClick() {
    if (CaptureMode == 0) {
        const QString folder =
            SaveDialogStartFolder(QString::fromStdString(CaptureModel().Choices().picFilePath),
                                  store::FolderKind::Pictures);
        SavePictureDialog.InitialDir = folder;
        SavePictureDialog.FileName.clear();
        (void)os::SetCurrentDirectory(folder.toStdString());  // the dialog opens at InitialDir
        const int format = CaptureModel().Choices().picFormatIndex;
        if (format == 0 || format == 1) {
            const bool jpeg = format == 0;
            SavePictureDialog.DefaultExt = jpeg ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
            SavePictureDialog.Filter = jpeg
                                           ? QStringLiteral("JPEG Image Files (*.jpg)|*.jpg;*.jpeg")
                                           : QStringLiteral("Bitmaps (*.bmp)|*.bmp");
            std::string path;
            if (!RunSaveDialog(SavePictureDialog, &path))
                return;
            const QImage& still = PreviewImage->Picture();
            const bool written =
                jpeg ? capture::WriteJpeg(still, path) : capture::WriteBmp(still, path);
            if (!written) {
                // The still exists only here: it stays for another try.
                ShowMainMessage(MoveFailureMessage(PictureWriteFailure(path)));
                GrayBar->SetCaption(QString());
                ShowReviewButtons(true);
                return;
            }
            if (os::FileExists(path))
                ShowSaveStatus(0);
        }
        // A sound that cannot play leaves the save as done.
        (void)os::CurrentDialogs().PlayShotSound(
            os::NativePath(ProgramFolder() + "\\ShotSound.wav"));
        HideGrayBar->start();
        EndReview();
        return;
    }

    const bool video = CaptureMode == 1;
    TSaveDialog& dialog = video ? SaveVideoDialog : SaveAudioDialog;
    const CaptureChoices& choices = CaptureModel().Choices();
    const QString folder = SaveDialogStartFolder(
        QString::fromStdString(video ? choices.videoFilePath : choices.audioFilePath),
        video ? store::FolderKind::Videos : store::FolderKind::Music);
    dialog.InitialDir = folder;
    dialog.FileName.clear();
    const char* extension;
    if (video) {
        const bool wmv = DirectShow1->CompressorName() == "WMV";
        dialog.DefaultExt = wmv ? QStringLiteral(".wmv") : QStringLiteral(".avi");
        dialog.Filter = wmv ? QStringLiteral("Windows Media Movie (*.wmv)|*.wmv")
                            : QStringLiteral("Video File (*.avi)|*.avi");
        extension = wmv ? ".wmv" : ".avi";
    } else {
        // The recording's own type decides, also where "COMPRESSORMODE" chose
        // it while the settings list shows another entry: a dialog for ".wav"
        // would name a Windows Media file "x.wav.wma".
        const bool wma =
            DirectShow1->AudioCompressorName() == "WMA" || choices.audioCompressor == "WMA";
        dialog.DefaultExt = wma ? QStringLiteral(".wma") : QStringLiteral(".wav");
        dialog.Filter = wma ? QStringLiteral("Windows Media Audio (*.wma)|*.wma")
                            : QStringLiteral("Audio File (*.wav)|*.wav");
        extension = DirectShow1->AudioCompressorName() == "WMA" ? ".wma" : ".wav";
    }
    (void)os::SetCurrentDirectory(folder.toStdString());  // as for pictures
    std::string path;
    if (!RunSaveDialog(dialog, &path))
        return;
    if (!ContainsCaseSensitive(path, extension))
        path += extension;
    ShowSaveStatus(1);
    // The recording replaces an existing file of that name only once it is
    // complete beside it; a failed move leaves it in the temporary folder.
    const velmo::DWORD rc = os::MoveFileIntoPlace(video ? VideoTempFile : AudioTempFile, path);
    if (rc != velmo::ERROR_SUCCESS) {
        ShowMainMessage(MoveFailureMessage(rc));
        GrayBar->SetCaption(QString());
        ShowReviewButtons(false);
        return;
    }
    if (os::FileExists(path))
        ShowSaveStatus(0);
    if (video) {
        VideoToggleBusy = false;
        HideGrayBar->start();
        ResetStoredZoom();
        StartCamera();
    } else {
        DirectShow1->UpdateMixString("");
        if (AudioOnlyForm)
            AudioOnlyForm->hide();
        HideGrayBar->start();
    }
    EndReview();
}

void TMainForm::EndReview() {
    ResetCaptureButtons();
    RetractGrayBar();
    ReviewPending = false;
    CaptureMode = 0;
    PicturePanel->hide();
    BTN_Res->setEnabled(true);
    EnablePhotoSettings(true);
    EnableVideoSettings(true);
    EnableAudioSettings(true);
}

void TMainForm::DeleteBtnClick() {
    if (CaptureMode == 1) {
        if (!os::CanOpenForBinaryAppend(VideoTempFile)) {
            ShowMainMessage(3);
            return;
        }
        (void)os::ClearFileAttributes(VideoTempFile);  // the delete below tells
        // A recording left in the private folder would come back as a
        // recovered one at the next start: the review stays, as for a held file.
        if (!RemoveRecording(VideoTempFile)) {
            ShowMainMessage(3);
            return;
        }
        VideoToggleBusy = false;
        ResetStoredZoom();
        StartCamera();
    } else if (CaptureMode == 2) {
        const bool open = os::CanOpenForBinaryAppend(AudioTempFile);
        DirectShow1->UpdateMixString("");
        if (!open) {
            ShowMainMessage(3);
            return;
        }
        if (!RemoveRecording(AudioTempFile)) {
            ShowMainMessage(3);  // as for video
            return;
        }
        if (AudioOnlyForm)
            AudioOnlyForm->hide();
    }
    ReviewPending = false;
    PicturePanel->hide();
    if (CaptureFormatBelowVga())
        HideReviewButtons();
    else
        GrayBar->hide();
    ResetCaptureButtons();
    RetractGrayBar();
    CaptureMode = 0;
    BTN_Res->setEnabled(true);
    EnablePhotoSettings(true);
    EnableVideoSettings(true);
    EnableAudioSettings(true);
}

// ---------------------------------------------------------------- settings

void TMainForm::ResetStoredZoom() {
    if (SettingsForm)
        SettingsForm->ResetZoom();
    // One write; the settings window follows the model's zoom. A failed
    // write is the model's to report; the zoom is reset either way.
    (void)CaptureModel().ResetStoredZoom(store::CurrentUserStore());
}

void TMainForm::EnablePhotoSettings(bool on) {
    if (SettingsForm) {
        TSettingsForm& s = *SettingsForm;
        SetEnabled({s.PhotoSize, s.ExportFile, s.BTN_Photo_Browse, s.BTN_Video_Browse,
                    s.BTN_Audio_Browse, s.PicShowDate},
                   on);
    }
}

void TMainForm::EnableVideoSettings(bool on) {
    if (SettingsForm) {
        TSettingsForm& s = *SettingsForm;
        SetEnabled({s.FrameRate, s.VideoSize, s.RecordCompressor, s.BTN_Photo_Browse,
                    s.BTN_Video_Browse, s.BTN_Audio_Browse, s.VideoShowDate, s.Chk_CapAudio},
                   on);
    }
}

void TMainForm::EnableAudioSettings(bool on) {
    if (SettingsForm) {
        TSettingsForm& s = *SettingsForm;
        SetEnabled({s.AudioList, s.AudioCompressor, s.BTN_Photo_Browse, s.BTN_Video_Browse,
                    s.BTN_Audio_Browse, s.FrameRate},
                   on);
    }
}

std::string TMainForm::ProgramFolder() const {
    return os::ProgramDirectory();
}

}  // namespace velmo::app
