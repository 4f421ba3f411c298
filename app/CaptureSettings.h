// CaptureSettings: the one model of what the windows choose for capturing:
// camera options, sizes and rates, compressors, the audio device and the
// sound-with-video switch, folders, date stamps, night mode and the digital
// zoom. The settings window edits it through its controls and keeps it
// current; the main window, the menus and the code that drives the capture
// component read it (and change it, the settings window following), never
// another window's controls.
//
// Two layers: Choices() is what the windows show now (edits not yet applied
// included, as the other windows have always seen them); Stored() is what the
// store held at the last load or commit. A commit writes through one store
// transaction, so Apply, OK, Default, a size choice and a zoom reset each land
// at once or not at all; a failed commit leaves the store, Choices() and
// Stored() as they were and is reported (CommitFailed and a trace on stderr;
// the user sees no message, as for every store error).
#pragma once

#include <store/FolderFallback.h>
#include <store/KeyValueStore.h>

#include <QObject>

#include <functional>
#include <string>

namespace velmo::app {

struct CaptureChoices {
    // Camera options, "PropertyValue".
    bool mirror = false;
    bool flip = false;
    bool backlight = false;
    store::DWORD flicker = 2;
    store::DWORD focus = 0;
    int storedZoom = 100;  // "Zoom"
    int profileIndex = 0;
    bool nightMode = false;
    // Output, "SettingValue".
    int sizeIndex = 4;
    int picFormatIndex = 0;
    std::string picFilePath;
    bool picShowDate = false;
    int frameRateIndex = 0;
    std::string compressor;
    std::string videoFilePath;
    bool showDate = false;
    bool capAudio = false;
    std::string audioDevice;
    int audioIndex = 0;
    std::string audioCompressor;
    store::DWORD volume = 0;
    std::string audioFilePath;

    // Shown but never stored: the zoom window, the rate the list shows at
    // frameRateIndex, how many audio devices the list holds and whether the
    // largest size locks night mode.
    int zoomPercent = 100;
    int zoomOffsetX = 0;
    int zoomOffsetY = 0;
    int frameRate = 0;
    int audioDeviceCount = 0;
    bool nightModeLocked = false;

    bool operator==(const CaptureChoices&) const = default;
};

// What a load found beyond the values.
struct CaptureLoadReport {
    bool propertyKeyOpened = false;  // "PropertyValue" opened: its values were read
    bool settingKeyOpened = false;   // "SettingValue" opened
    bool audioDeviceRead = false;
    bool audioIndexRead = false;
    // The folders that were empty or missing and were replaced (and written
    // back) by the fallback rule.
    bool picFolderReplaced = false;
    bool videoFolderReplaced = false;
    bool audioFolderReplaced = false;
};

class CaptureSettings : public QObject {
    Q_OBJECT

  public:
    explicit CaptureSettings(QObject* parent = nullptr);

    const CaptureChoices& Choices() const { return choices_; }
    const CaptureChoices& Stored() const { return stored_; }

    // Back to the choices of a program without a settings window.
    void Forget();
    // Replaces the shown choices; Changed runs when anything differs.
    void SetChoices(const CaptureChoices& next);
    // Edits a copy of the shown choices and sets it.
    void Change(const std::function<void(CaptureChoices&)>& edit);

    // Reads both keys of the store over a copy of defaults: a key that does
    // not open leaves its values, a value that cannot be read keeps its
    // default (FlagStrings read as off when missing, folders follow the
    // fallback rule and may be written back). The result becomes Stored()
    // and Choices() (Changed runs); *report (optional) says what was found.
    // Without withOutput only "PropertyValue" is read.
    void Load(store::KeyValueStore& store, const CaptureChoices& defaults,
              const store::ShellFolderLookup& folders, bool withOutput = true,
              CaptureLoadReport* report = nullptr);

    // One commit. body gets a copy of Stored(), writes what it stores (the
    // model's write functions below) inside one store transaction, sets in
    // the copy what it wrote, and returns the first failed write's code
    // (ERROR_SUCCESS when all were written). When the transaction commits,
    // the copy becomes Stored(), each stored value that changed is taken
    // into Choices() too, and Changed runs; otherwise nothing changes,
    // CommitFailed runs and the code is returned.
    using Body = std::function<store::LONG(CaptureChoices& written)>;
    [[nodiscard]] store::LONG Commit(store::KeyValueStore& store, const Body& body);

    // The writes a commit body is made of, each returning the first failed
    // write's code. PropertyValue's options: mirror, flip, backlight,
    // flicker, focus when withFocus, "Zoom".
    [[nodiscard]] static store::LONG WriteCameraOptions(store::KeyValueStore& store,
                                                        const CaptureChoices& c, bool withFocus);
    // "ProfileIndex", and "NightMode" when withNightMode.
    [[nodiscard]] static store::LONG WriteProfileAndNightMode(store::KeyValueStore& store,
                                                              const CaptureChoices& c,
                                                              bool withNightMode);
    // "SizeIndex", "PicFormatIndex", "PicFilePath", "PicShowDate", "FRate".
    [[nodiscard]] static store::LONG WritePhotoOutput(store::KeyValueStore& store,
                                                      const CaptureChoices& c);
    // "Compressor" to "AudioFilePath", "Volume" included.
    [[nodiscard]] static store::LONG WriteVideoAndAudioOutput(store::KeyValueStore& store,
                                                              const CaptureChoices& c);
    // "SizeIndex" and "FRate" (a size chosen in the resolution menu).
    [[nodiscard]] static store::LONG WriteSizeAndRate(store::KeyValueStore& store,
                                                      const CaptureChoices& c);
    // "Zoom" alone.
    [[nodiscard]] static store::LONG WriteZoom(store::KeyValueStore& store,
                                               const CaptureChoices& c);

    // "Zoom" = 100 in one commit, and the zoom window back to the whole
    // picture; nothing while "PropertyValue" does not open.
    [[nodiscard]] store::LONG ResetStoredZoom(store::KeyValueStore& store);

  signals:
    void Changed();
    void CommitFailed(long code);

  private:
    CaptureChoices choices_;
    CaptureChoices stored_;
};

// The model of the running program. The settings window fills it when it
// is created and puts the factory-free defaults back when it goes, so a
// program without that window reads what it always read then.
CaptureSettings& CaptureModel();

}  // namespace velmo::app
