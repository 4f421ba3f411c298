// TMainForm: Kamview's main window. A borderless window shaped by a polygon,
// showing the live picture of the capture component DirectShow1, three large
// capture buttons painted from bitmaps (photo, video, audio), the menu
// buttons along the top edge, minimise and close, the gray bar below the
// picture (recording clock, Preview / Save / Delete), the picture panel for a
// captured still and the About panel.
//
// The window's own messages (paint, erase background, move, mouse leave) and
// the system notifications (session, power, device change, the self-posted
// camera arrival) all pass MainWndProc, which dispatches them in the order of
// its table; Qt's events are turned into those message records first.
#pragma once

#include "Controls.h"
#include "Forms.h"

#include <capture/TDirectShow.h>
#include <os/WindowMessages.h>
#include <skin/TbsBusinessSkinForm.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinData.h>
#include <skin/TbsSkinMenuButton.h>

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmo::app {

// A save dialog of the form: its title and options; the filter is set per use.
struct TSaveDialog {
    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    // While the dialog runs: the window it belongs to, so that a console
    // disconnect can close it.
    QWidget* OpenWindow = nullptr;
};

class TMainForm : public QWidget, public os::MessageSink {
  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // ---- controls ------------------------------------------------------
    capture::TDirectShow* DirectShow1 = nullptr;
    TPanel* PicturePanel = nullptr;
    TImage* PreviewImage = nullptr;
    TPanel* AboutPanel = nullptr;
    TImage* AboutImage = nullptr;
    skin::TbsSkinMenuButton* BTN_Folder = nullptr;
    skin::TbsSkinMenuButton* BTN_Menu = nullptr;
    skin::TbsSkinMenuButton* BTN_Res = nullptr;
    skin::TbsSkinButton* BTN_Min = nullptr;
    skin::TbsSkinButton* BTN_Maxi = nullptr;
    skin::TbsSkinButton* BTN_Close = nullptr;
    TPanel* GrayBar = nullptr;
    skin::TbsSkinButton* PreviewBtn = nullptr;
    skin::TbsSkinButton* SaveBtn = nullptr;
    skin::TbsSkinButton* DeleteBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    skin::TbsSkinData* bsSkinData1 = nullptr;
    QTimer* RecTimer = nullptr;
    QTimer* HideGrayBar = nullptr;
    TSaveDialog SavePictureDialog;
    TSaveDialog SaveVideoDialog;
    TSaveDialog SaveAudioDialog;
    skin::TbsBusinessSkinForm* bsBusinessSkinForm1 = nullptr;

    // ---- window state --------------------------------------------------
    // Per capture button (0 photo, 1 video, 2 audio): the image index shown
    // (0 normal, 1 highlighted, 2 pressed, 3 dimmed, 4 and 5 blink frames),
    // whether it may be used, whether it is held down.
    std::array<int, 3> ButtonState{0, 0, 0};
    std::array<bool, 3> ButtonAvailable{true, true, true};
    std::array<bool, 3> ButtonPressed{false, false, false};
    // 0 none, 1 photo, 2 video, 3 audio.
    int HoveredButton = 0;
    bool GrayBarShown = false;
    bool LeaveTrackingArmed = false;

    // ---- the window's operations ---------------------------------------
    // index 0 photo, 1 video, 2 audio; state a ButtonState value.
    void DrawCaptureButton(int index, int state);
    void ResetCaptureButtons();
    void ShowGrayBar();
    void RetractGrayBar();
    // The window procedure: the messages of its table, then the default.
    velmo::LRESULT MainWndProc(velmo::UINT message, velmo::WPARAM wParam, velmo::LPARAM lParam);
    velmo::LRESULT MainWndProc(const os::Message& message);
    // MessageSink: notifications delivered by the message pump.
    velmo::LRESULT WindowProc(velmo::UINT message, velmo::WPARAM wParam,
                              velmo::LPARAM lParam) override;

    // The hit area of capture button index (0 photo, 1 video, 2 audio) in
    // the current layout, both ends included.
    QRect HitArea(int index) const;
    // The button (1 photo, 2 video, 3 audio) that reacts to the mouse at
    // client point p, 0 for none: inside its hit area (a shared edge goes to
    // the first), available, and its focus button enabled.
    int ReactingButton(const QPoint& p) const;
    // Where image set index is drawn in the current layout.
    QPoint CaptureButtonOrigin(int index) const;
    // The image of capture button index for state (null when empty).
    const QImage* CaptureButtonImage(int index, int state) const;
    // The window's shape polygon in the current layout.
    static QPolygon WindowPolygon(bool small);
    // The five title buttons.
    std::array<skin::TbsSkinButton*, 5> TitleButtons() const;
    void SetTitleButtonsFocusable(bool on);
    // The focus button of capture button index.
    QPushButton* FocusButton(int index) const;
    // Enables or disables a focus button (0 Button1 .. 2 Button3). The focus
    // that Qt moves away from a button being disabled runs no enter or exit
    // handler.
    void SetFocusButtonEnabled(int index, bool on);

    // ---- event handlers named by the form -------------------------------
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormDeactivate();
    void FormPaint();
    void FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void AboutImageClick();
    void BTN_MinClick();
    void BTN_CloseClick();
    void BTN_CloseMouseDown();
    void HideGrayBarTimer();
    void BTN_FolderMouseUp();
    void BTN_FolderKeyUp(int key);
    void BTN_MenuMouseUp();
    void BTN_MenuKeyUp(int key);
    void BTN_ResMouseUp();
    void BTN_ResKeyUp(int key);
    void Button1Enter();
    void Button1Exit();
    void Button1Click();
    void Button2Enter();
    void Button2Exit();
    void Button2Click();
    void Button3Enter();
    void Button3Exit();
    void Button3Click();

    // Ends the process at once with exit code 0 (close, end of session);
    // tests replace it to watch the exit instead of dying.
    static void (*ExitProcess)(int code);
    // Runs after every message that the table passes on to the default
    // handling (tests watch the dispatch through it).
    std::function<void(velmo::UINT message, velmo::WPARAM wParam, velmo::LPARAM lParam)>
        OnDefaultWndProc;
    // Presses that asked the window manager to move the window.
    int WindowDragRequests = 0;

    // ===== capture actions and camera presence ============================
    // This block belongs to the capture actions and camera presence units
    // (MainCapture.cpp, MainCamera.cpp); its contents are theirs.
  public:
    // ---- capture state (MainCapture.cpp) ----
    // Capture mode: 0 photo, 1 video, 2 audio; the running or last capture.
    int CaptureMode = 0;
    // A still or a recording waits for Save or Delete.
    bool ReviewPending = false;
    // Recording clock and the tick count its recording started at.
    int RecHours = 0;
    int RecMinutes = 0;
    int RecSeconds = 0;
    std::uint32_t RecordStartTicks = 0;
    // The temporary folder (with its trailing separator), read at creation,
    // and the current temporary recordings (empty until the first one).
    std::string TempDir;
    std::string VideoTempFile;
    std::string AudioTempFile;
    // Re-entry guard of ToggleVideoRecord.
    bool VideoToggleBusy = false;
    // Blink phase of the video and the audio button while recording.
    std::array<bool, 2> BlinkPhase{false, false};
    // Stored at creation: the recording counters and "COMPRESSORMODE".
    std::uint32_t VidFileID = 0;
    std::uint32_t AudFileID = 0;
    std::uint32_t CompressorMode = 0;

    // The capture buttons' actions; focusButton for Button1..3.
    void PhotoAction(bool focusButton);
    void VideoAction(bool focusButton);
    void AudioAction(bool focusButton);
    void TakeSnapshot();
    void GrabStill();
    void ToggleVideoRecord(bool withStill);
    void ToggleAudioRecord();
    void ShowRecordClock();
    // kind 0 "File saved!", 1 "Saving file...".
    void ShowSaveStatus(int kind);
    // Finishes the recordings that an earlier, killed run left (into the
    // settings' video and sound folders) and tells how many in the gray bar
    // for a few seconds. Returns how many were recovered.
    int RecoverInterruptedRecordings();
    void BlinkRecordButton();
    void ResetStoredZoom();
    void EnablePhotoSettings(bool on);
    void EnableVideoSettings(bool on);
    void EnableAudioSettings(bool on);
    void PreviewBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void RecTimerTimer();
    void DirectShow1RecordDiskFull();
    void DirectShow1RecordFileLimit();
    // Finishes a running recording's temporary file before the process
    // ends (close button, end of session, console disconnect); gives up
    // after two seconds and ends the process then.
    void FinishRecordingBeforeExit();

    // ---- camera presence (MainCamera.cpp) ----
    // Set after CM_Open, cleared after CM_Close.
    bool CameraOpen = false;
    // Gives the camctl handle back (camera removed, window destroyed).
    void CloseCameraHandle();
    bool FirstCameraStart = true;
    bool CameraStartDeferred = true;
    bool SettingsReloadPending = false;
    // The device-notification registration and the camctl handle.
    void* DeviceNotifyHandle = nullptr;
    void* CamHandle = nullptr;
    // Vendor and product id texts of the last camera that started.
    std::string LastVID;
    std::string LastPID;

    // Creation steps: opens camctl and reads the stored capture format,
    // renderer type, compressor mode and counters; registers for the
    // session notifications of the window's own logon.
    void OpenCameraAndReadStore();
    void RegisterSessionNotification();
    void StartCamera();
    // Device arrival and removal notifications to this window; false (after
    // message 4) when they cannot be had.
    [[nodiscard]] bool RegisterUsbNotification();
    // The component's capture format for width x height YUY2 at fps.
    static void FillYuy2Format(VIDEOINFOHEADER* format, int width, int height, int fps);
    // MainWndProc's cases for 689, 536, 537 and 1025.
    void WMSessionChange(velmo::WPARAM event);
    void WMPowerBroadcast(velmo::WPARAM event);
    void WMDeviceChange(velmo::WPARAM event, velmo::LPARAM record);
    void WMCameraArrived(velmo::WPARAM repetition);

  private:
    // Why a recording is to stop once its start has finished.
    enum class PendingStop { kNone, kRemoval, kDiskFull, kFileLimit, kSuspend };
    void StopVideoRecord(bool withStill);
    void StopAudioRecord();
    void StopRecordingNow(PendingStop reason);
    void ShowReviewButtons(bool photo);
    void HideReviewButtons();
    void SizePreviewImage(int width, int height);
    void EndReview();
    void PlaceAudioOnlyForm();
    [[nodiscard]] bool RunSaveDialog(TSaveDialog& dialog, std::string* path);
    std::string ProgramFolder() const;
    // A video or audio start that pumps messages is under way; a stop asked
    // for meanwhile waits in pendingStop_ until it has finished.
    bool recordStarting_ = false;
    PendingStop pendingStop_ = PendingStop::kNone;
    // A self-posted reopen chain is running.
    bool arrivalChainRunning_ = false;
    // ===== end of the capture actions and camera presence block ===========

  protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    velmo::LRESULT DefaultWndProc(velmo::UINT message, velmo::WPARAM wParam, velmo::LPARAM lParam);
    void PaintWindow(QPainter& painter);
    void PressCaptureButton(int index);
    void FocusButtonEnter(int index);
    [[nodiscard]] bool CaptureFormatBelowVga() const;
    int KeyboardPopupLeft(int normalLeft, const QWidget* button) const;
    QRect CaptureButtonRect(int index) const;
    [[nodiscard]] bool OnBareSurface(const QMouseEvent* event) const;
    void CreateControls();
    void ApplySmallLayout();
    void LoadCaptureButtonImages();
    void OpenPopup(QWidget* popup, int left, bool keyboard);
    void HideAboutPanel();

    // Eighteen capture-button images: three sets of six.
    std::array<std::array<QImage, 6>, 3> buttonImages_;
    // One guard for press and release: an event that arrives while an action
    // started by the other still pumps messages is ignored.
    bool mouseHandlerBusy_ = false;
    // The painter of the paint event in progress; the paint message draws
    // with it.
    QPainter* canvas_ = nullptr;
    bool focusMoveByDisabling_ = false;
};

}  // namespace velmo::app
