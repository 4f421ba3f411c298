// TSettingsForm: the settings window. A borderless, skinned, alpha-blended
// window with three pages: Options (mirror, flip, flicker, night mode,
// backlight, digital zoom, focus) and Profiles (six image sliders, seven
// preset buttons), which talk to the camera through camctl at once, and
// Output with its Photo, Video and Audio sub-pages, whose choices reach the
// capture component and, on Apply, the settings store. Default, Apply,
// Cancel, OK and the close button act on the camera and the store; the window
// only hides when it closes and reloads the store each time it is shown.
// The window loads and commits through the capture-settings model
// (CaptureSettings.h), which it keeps current with its controls for the
// other windows to read.
//
// The unit is split by subject: Settings.cpp (construction, pages, the five
// buttons, the store operations), SettingsImage.cpp (the camera image
// controls and the digital zoom), SettingsOutput.cpp (the output pages: rate
// lists, compressor and device lists, the recording mixer, the folders),
// SettingsModel.cpp (the controls and the model).
#pragma once

#include "CaptureSettings.h"
#include "Controls.h"
#include "Forms.h"

#include <os/Mixer.h>
#include <skin/TbsBusinessSkinForm.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinComboBox.h>
#include <skin/TbsSkinGauge.h>
#include <skin/TbsSkinLinkImage.h>
#include <skin/TbsSkinPanel.h>
#include <skin/TbsSkinSlider.h>
#include <skin/TbsSkinStdLabel.h>
#include <store/FolderFallback.h>
#include <store/KeyValueStore.h>
#include <store/ProfileBlock.h>
#include <velmo/WinTypes.h>

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmo::capture {
class TDirectShow;
}

namespace velmo::app {

// One slider of the Profiles page: its value label, the camctl property code
// it sends and the ProfileBlock entry it follows. The row number is the
// slider's Tag.
struct ImagePropertyRow {
    skin::TbsSkinSlider* Slider = nullptr;
    skin::TbsSkinStdLabel* ValueLabel = nullptr;
    unsigned long Code = 0;
    int Entry = 0;
};

// The value label of a slider: (value - min) x 100 / (max - min) percent;
// "0%" for a range without width.
QString SliderPercentText(int value, int minValue, int maxValue);

// How far the title "Settings" is drawn left of 148 (negative) for an
// interface language, so that its translation stays centred.
int SettingsTitleOffset(int languageId);

// The zoom window over the Options page's thumbnail: a frame that the mouse
// drags.
class TShape : public QFrame {
  public:
    explicit TShape(QWidget* parent = nullptr);

    std::function<void(Qt::MouseButton button, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton button, int x, int y)> OnMouseUp;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TSettingsForm : public QWidget {
  public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;
    TSettingsForm(const TSettingsForm&) = delete;
    TSettingsForm& operator=(const TSettingsForm&) = delete;

    // ---- the window ------------------------------------------------------
    skin::TbsBusinessSkinForm* bsBusinessSkinForm1 = nullptr;
    // The background picture "SettingsBG" (297 x 514) with the title drawn
    // onto it; a press on it moves the window.
    TImage* SettingsBG = nullptr;
    skin::TbsSkinButton* BTN_Close = nullptr;
    // Page buttons (Tags 10, 11, 12) and their panels.
    skin::TbsSkinButton* Btn_Options = nullptr;
    skin::TbsSkinButton* Btn_Profiles = nullptr;
    skin::TbsSkinButton* Btn_Output = nullptr;
    skin::TbsSkinPanel* Panel_Options = nullptr;
    skin::TbsSkinPanel* Panel_Profiles = nullptr;
    skin::TbsSkinPanel* Panel_Output = nullptr;
    // Bottom buttons.
    skin::TbsSkinButton* Btn_Default = nullptr;
    skin::TbsSkinButton* Btn_Apply = nullptr;
    skin::TbsSkinButton* Btn_Cancel = nullptr;
    skin::TbsSkinButton* Btn_OK = nullptr;

    // ---- Options page ------------------------------------------------------
    skin::TbsSkinCheckRadioBox* Chk_Mirror = nullptr;
    skin::TbsSkinCheckRadioBox* Chk_Flip = nullptr;
    skin::TbsSkinCheckRadioBox* Chk_Backlight = nullptr;
    // The night-mode box has no caption of its own: its label turns grey
    // while the 1600x1200 size locks it.
    skin::TbsSkinCheckRadioBox* Chk_NightMode = nullptr;
    skin::TbsSkinStdLabel* bsSkinStdLabel9 = nullptr;  // "Night Mode"
    skin::TbsSkinStdLabel* L_Flicker = nullptr;
    skin::TbsSkinCheckRadioBox* F50Hz = nullptr;
    skin::TbsSkinCheckRadioBox* F60Hz = nullptr;
    skin::TbsSkinLinkImage* bsSkinLinkImage1 = nullptr;  // separator above flicker
    skin::TbsSkinLinkImage* bsSkinLinkImage2 = nullptr;  // separator above the zoom
    skin::TbsSkinStdLabel* L_Zoom = nullptr;
    skin::TbsSkinSlider* ZoomSlider = nullptr;  // 0 to 300: zoom 100 to 400 percent
    skin::TbsSkinStdLabel* ZoomValueLabel = nullptr;
    skin::TbsSkinStdLabel* L_Percent = nullptr;  // the fixed "%" after the value
    // The 39 x 29 thumbnail of the picture and the zoom window over it.
    TImage* ZoomThumbnail = nullptr;
    TShape* Shape1 = nullptr;
    // Focus choices, shown only on models with a focus drive.
    skin::TbsSkinLinkImage* bsSkinLinkImage7 = nullptr;
    skin::TbsSkinStdLabel* bsSkinStdLabel12 = nullptr;   // "Focus"
    skin::TbsSkinCheckRadioBox* Focus_Normal = nullptr;  // Tag 0
    skin::TbsSkinCheckRadioBox* Focus_Auto = nullptr;    // Tag 1, never shown
    skin::TbsSkinCheckRadioBox* Focus_Macro = nullptr;   // Tag 2
    skin::TbsSkinStdLabel* L_Normal = nullptr;
    skin::TbsSkinStdLabel* L_Auto = nullptr;
    skin::TbsSkinStdLabel* L_Macro = nullptr;

    // ---- Profiles page -----------------------------------------------------
    skin::TbsSkinSlider* Brightness = nullptr;
    skin::TbsSkinSlider* Contrast = nullptr;
    skin::TbsSkinSlider* Gamma = nullptr;
    skin::TbsSkinSlider* Hue = nullptr;
    skin::TbsSkinSlider* Saturation = nullptr;
    skin::TbsSkinSlider* Sharpness = nullptr;
    skin::TbsSkinStdLabel* BrightnessVal = nullptr;
    skin::TbsSkinStdLabel* ContrastVal = nullptr;
    skin::TbsSkinStdLabel* GammaVal = nullptr;
    skin::TbsSkinStdLabel* HueVal = nullptr;
    skin::TbsSkinStdLabel* SaturationVal = nullptr;
    skin::TbsSkinStdLabel* SharpnessVal = nullptr;
    skin::TbsSkinStdLabel* L_Brightness = nullptr;
    skin::TbsSkinStdLabel* L_Contrast = nullptr;
    skin::TbsSkinStdLabel* L_Gamma = nullptr;
    skin::TbsSkinStdLabel* L_Hue = nullptr;
    skin::TbsSkinStdLabel* L_Saturation = nullptr;
    skin::TbsSkinStdLabel* L_Sharpness = nullptr;
    skin::TbsSkinLinkImage* bsSkinLinkImage3 = nullptr;  // separator above the presets
    // Preset buttons, Tag = profile number.
    skin::TbsSkinButton* Btn_Flour = nullptr;
    skin::TbsSkinButton* Btn_Incan = nullptr;
    skin::TbsSkinButton* Btn_Halogen = nullptr;
    skin::TbsSkinButton* Btn_Sunny = nullptr;
    skin::TbsSkinButton* Btn_Cloudy = nullptr;
    skin::TbsSkinButton* Btn_Night = nullptr;
    skin::TbsSkinButton* Btn_Custom = nullptr;
    // The name of the selected preset, under the buttons.
    skin::TbsSkinStdLabel* L_ProfileName = nullptr;

    // ---- Output page -------------------------------------------------------
    skin::TbsSkinButton* BTN_Output_Photo = nullptr;  // Tag 7
    skin::TbsSkinButton* BTN_Output_Video = nullptr;  // Tag 8
    skin::TbsSkinButton* BTN_Output_Audio = nullptr;  // Tag 9
    skin::TbsSkinPanel* Panel_Photo = nullptr;
    skin::TbsSkinPanel* Panel_Video = nullptr;
    skin::TbsSkinPanel* Panel_Audio = nullptr;
    // Photo.
    skin::TbsSkinStdLabel* L_PhotoSize = nullptr;
    skin::TbsSkinComboBox* PhotoSize = nullptr;
    skin::TbsSkinStdLabel* L_ExportFile = nullptr;
    skin::TbsSkinComboBox* ExportFile = nullptr;
    skin::TbsSkinCheckRadioBox* PicShowDate = nullptr;
    skin::TbsSkinStdLabel* L_PhotoSavePath = nullptr;
    QLineEdit* PhotoPath = nullptr;
    skin::TbsSkinButton* BTN_Photo_Browse = nullptr;
    // Video.
    skin::TbsSkinStdLabel* bsSkinStdLabel26 = nullptr;  // "Frame Rate"
    skin::TbsSkinComboBox* FrameRate = nullptr;
    skin::TbsSkinStdLabel* L_VideoSize = nullptr;
    skin::TbsSkinComboBox* VideoSize = nullptr;
    skin::TbsSkinStdLabel* bsSkinStdLabel28 = nullptr;  // "Record Compressor"
    skin::TbsSkinComboBox* RecordCompressor = nullptr;
    skin::TbsSkinCheckRadioBox* VideoShowDate = nullptr;
    skin::TbsSkinCheckRadioBox* Chk_CapAudio = nullptr;
    skin::TbsSkinStdLabel* L_VideoSavePath = nullptr;
    QLineEdit* VideoPath = nullptr;
    skin::TbsSkinButton* BTN_Video_Browse = nullptr;
    // Audio.
    skin::TbsSkinStdLabel* L_AudioDevice = nullptr;
    skin::TbsSkinComboBox* AudioList = nullptr;
    skin::TbsSkinStdLabel* bsSkinStdLabel32 = nullptr;  // "Audio Compressor"
    skin::TbsSkinComboBox* AudioCompressor = nullptr;
    skin::TbsSkinStdLabel* L_AudioVolume = nullptr;
    skin::TbsSkinGauge* WaveIn = nullptr;
    skin::TbsSkinStdLabel* L_AudioSavePath = nullptr;
    QLineEdit* AudioPath = nullptr;
    skin::TbsSkinButton* BTN_Audio_Browse = nullptr;
    // 250 ms while the Audio sub-page shows.
    QTimer* VolumeTimer = nullptr;

    // ---- window state --------------------------------------------------------
    // The per-model profile keys, set by the main window at each camera start.
    std::string PropertiesKeyPath;
    std::string DefaultsKeyPath;
    // The current image profile (0 to 6) and its block.
    int ProfileIndex = 0;
    store::ProfileBlock Profile;
    std::array<ImagePropertyRow, store::kSliderCount> ImagePropertyRows{};
    // Digital zoom.
    int ZoomPercent = 100;
    int ZoomOffsetX = 0;
    int ZoomOffsetY = 0;
    int StoredZoom = 100;
    bool ZoomDragging = false;
    // Camera options.
    bool FocusAvailable = false;
    bool NightModeLocked = false;
    // The night-mode check to come back to: kept by the size lock and by the
    // main window while it records video.
    bool SavedNightMode = false;
    bool LastNightMode = false;
    store::PropertyEntry FlickerEntry{2, 2};
    bool SliderLoading = false;
    // Output.
    bool FrameRatePending = false;
    std::string BrowseFolder;
    std::string ProgPath;
    std::vector<std::string> AudioDeviceNames;
    // The recording mixer: its number (1999 for none), the line and volume
    // control found on it, and that control's range.
    velmo::UINT MixerNumber = kNoMixer;
    velmo::DWORD MixerLineId = 0;
    velmo::DWORD VolumeControlId = 0;
    velmo::DWORD VolumeMinimum = 0;
    velmo::DWORD VolumeMaximum = 0;
    bool WaveInDragging = false;
    static constexpr velmo::UINT kNoMixer = 1999;

    // ---- operations on the store (the window's own and the main window's) ----
    // Reads "PropertyValue", the current profile and "SettingValue" into the
    // controls, which sends the camera options again. Holds the window's
    // re-entrant lock.
    void LoadSettings();
    // Reads "PropertyValue" and the current profile only (after the camera
    // was reopened).
    void ReapplyCameraOptions();
    // Loads the slider ranges from the camera, then profile ProfileIndex from
    // keyPath (created when missing) into Profile; when it was read, the six
    // sliders take entries 0 to 5.
    void LoadProfile(const std::string& keyPath);

    // ---- camera image controls -------------------------------------------------
    void LoadImagePropertyRanges();
    void SelectProfile(int n);
    // The seven preset buttons by profile number.
    std::array<skin::TbsSkinButton*, store::kProfileCount> PresetButtons() const;
    void ApplyZoom();
    void ResetZoom();
    void PlaceZoomWindow();
    // The night-mode lock of the 1600x1200 size: raised for that size,
    // released for every other.
    void SetNightModeLock(bool locked);
    // Focus choices on the models with a focus drive (each showing).
    void ApplyModelFocusRule();

    // ---- output settings ----------------------------------------------------------
    // Rebuilds the rate list for VideoSize's size (VideoSizeChange).
    void RebuildRateList();
    // The frame rate label and list show only on VistaClient and while the
    // compressor is not "WMV".
    void ApplyFrameRateVisibility();
    // Removes the three largest sizes on the models that cannot deliver them.
    void ApplyModelSizeRule();
    void FindMicrophoneControl();
    // Reads (set false) or writes (set true) the chosen device's recording
    // volume; true when it was read or written.
    [[nodiscard]] bool AccessMicrophoneVolume(bool set, velmo::DWORD* value);
    // Rebuilds the audio device list from the capture component, index 0.
    void RebuildAudioDeviceList();
    // The user's shell folder of a kind ("" when none).
    static std::string ShellFolder(store::FolderKind kind);

    // ---- pages --------------------------------------------------------------------
    void HighlightPageButton(int tag);
    void SelectOutputPage(int tag);
    void ShowOutputPanel(int tag);

    // ---- event handlers named by the form ------------------------------------------
    void FormCreate();
    void FormShow();
    void Btn_OptionsClick(skin::TbsSkinControl* sender);
    void BTN_Output_PhotoClick(skin::TbsSkinControl* sender);
    void Btn_DefaultClick();
    void Btn_ApplyClick();
    void Btn_CancelClick();
    void Btn_OKClick();
    void BTN_CloseClick();
    void SettingsBGMouseDown(Qt::MouseButton button);
    void Chk_MirrorClick();
    void Chk_FlipClick();
    void F50HzClick();
    void F60HzClick();
    void Chk_NightModeClick();
    void Chk_BacklightClick();
    void Focus_NormalClick(skin::TbsSkinControl* sender);
    void TrackbarsChange(skin::TbsSkinControl* sender);
    void Btn_IncanClick(skin::TbsSkinControl* sender);
    void ZoomSliderChange();
    void Shape1MouseDown(Qt::MouseButton button, int x, int y);
    void Shape1MouseMove(int x, int y);
    void Shape1MouseUp(Qt::MouseButton button, int x, int y);
    void PhotoSizeChange();
    void VideoSizeChange();
    void FrameRateChange();
    void RecordCompressorChange();
    void VideoShowDateClick();
    void PicShowDateClick();
    void AudioListChange();
    void VolumeTimerTimer();
    void WaveInMouseDown(Qt::MouseButton button, int x, int y);
    void WaveInMouseMove(int x, int y);
    void WaveInMouseUp(Qt::MouseButton button, int x, int y);
    void BTN_Photo_BrowseClick();
    void BTN_Video_BrowseClick();
    void BTN_Audio_BrowseClick();

    // ---- the capture-settings model --------------------------------------------
    // The choices as this window's controls show them.
    CaptureChoices ChoicesFromControls() const;
    // Hands the controls' choices to the model (each control change does).
    void PublishChoices();
    // What other windows ask of the controls, with the controls' handlers
    // running as for a click or a choice.
    void SetCaptureAudioCheck(bool on);
    void SetNightModeCheck(bool on);
    void SetVideoShowDateCheck(bool on);
    void SelectSizeIndex(int sizeIndex);  // PhotoSize and VideoSize

    // The title as drawn (cut to the room before the close button).
    const QString& TitleText() const { return titleText_; }
    DWORD CompressorMode() const { return compressorMode_; }

    // The store the window reads and writes (the current user's registry
    // unless a test gives another; the caller keeps it alive).
    void SetStore(store::KeyValueStore* store) { store_ = store; }
    store::KeyValueStore& Store() const;
    // The shell folder lookup of the folder fallbacks (tests replace it).
    store::ShellFolderLookup ShellFolders;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A skinned control of the window's skin, named as in the form.
    template <class T, class... Args>
    T* NewControl(QWidget* parent, const char* name, Args&&... args) {
        auto* control = new T(parent, std::forward<Args>(args)...);
        control->setObjectName(name);
        control->SetSkinData(skin_);
        return control;
    }
    // A label with the caption the language gives its name.
    skin::TbsSkinStdLabel* NewLabel(QWidget* parent, const char* name);

    // Construction steps.
    void CreateControls();
    void CreateOptionsPage();
    void CreateProfilesPage();
    void CreateOutputPage();
    void PlaceControls();
    void PlaceBottomButtons();
    void SetCaptions();
    void DrawTitle();
    void SetTabOrder();
    void BuildImagePropertyRows();
    void BuildLists();

    // The parts of a load.
    // Both read what the model loaded (report says what it found).
    void LoadCameraOptions(bool fullLoad, const CaptureChoices& loaded,
                           const CaptureLoadReport& report);
    void LoadOutputSettings(const CaptureChoices& loaded, const CaptureLoadReport& report);
    // Loads the store into the model over what the controls show.
    CaptureLoadReport LoadModel(bool withOutput);
    void ShowFolder(store::FolderKind kind, const std::string& folder, bool replaced,
                    QLineEdit* box);
    void SelectStoredName(skin::TbsSkinComboBox* list, const std::string& stored,
                          const char* shortName);

    // What the window reaches of the rest of the program; null or empty when
    // the main window (or its camera) is not there.
    void* CamHandle() const;
    capture::TDirectShow* Capture() const;
    std::string CameraVid() const;
    std::string CameraPid() const;
    std::string LastPid() const;
    [[nodiscard]] bool CaptureBusy() const;  // a review waits, or video or audio is pressed
    QString ResButtonCaption() const;
    // Applies a size through the resolution menu's size change.
    void ApplySize(int sizeIndex);
    // Sends one property to the camera; failures are silent.
    void SendProperty(unsigned long code, store::PropertyEntry entry);
    void SetSliderLabel(const ImagePropertyRow& row);
    // The capture format's width and height (640 x 480 without a component).
    int CaptureWidth() const;
    int CaptureHeight() const;
    void FillCaptureFormatForRate();
    void SetGaugeFromMixer();
    void RunFolderDialog(QLineEdit* box);
    int GaugeValueAt(int x) const;
    static QImage FolderGlyph(bool enabled);

    // Follows the model's changes into the controls that other windows
    // change through it.
    void ReflectChoices();
    // Makes each control change reach the model, and the window follow it.
    void FollowControlsIntoModel();
    // The Apply writes, in their order, inside one commit.
    store::LONG ApplyWrites(CaptureChoices& written);

    bool reflecting_ = false;
    bool modelFollowed_ = false;
    store::KeyValueStore* store_ = nullptr;
    skin::TbsSkinData* skin_ = nullptr;
    skin::TbsSkinData* ownSkin_ = nullptr;  // only without the main window
    DWORD compressorMode_ = 0;
    QImage backgroundArt_;
    QString titleText_;
    QPoint dragGrab_;  // where the zoom window was taken, inside it
    bool volumeTickRunning_ = false;
};

}  // namespace velmo::app
