// TSettingsForm's Output page: the Photo, Video and Audio sub-pages with the
// sizes, file type, date stamps, frame rates, compressors, the audio input and
// its recording volume over the mixer, and the three save folders.
#include "Settings.h"

#include "Forms.h"
#include "Main.h"

#include <capture/FrameRates.h>
#include <capture/Yuy2Format.h>
#include <capture/TDirectShow.h>
#include <os/Dialogs.h>
#include <os/LanguageModule.h>
#include <store/FactoryValues.h>
#include <store/Schema.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo::app {

namespace {

QString Caption(std::string_view control) {
    return os::FormCaption("TSettingsForm", control);
}

constexpr char kWmv[] = "WMV";
constexpr char kWma[] = "WMA";

}  // namespace

// The folder glyph of the three browse buttons, dimmed while disabled.
QImage TSettingsForm::FolderGlyph(bool enabled) {
    // Drawn on a clear 18 x 14 image. The outline runs on half coordinates, the middle of a pixel,
    // so its straight edges are centred on pixel rows and columns.
    QImage img(18, 14, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(enabled ? QColor(0xd4, 0xe4, 0xef) : QColor(0x5d, 0x73, 0x85), 1.2));
    p.setBrush(enabled ? QColor(0x2a, 0x9b, 0xe3, 90) : QColor(0x2a, 0x9b, 0xe3, 30));
    QPainterPath path;
    path.moveTo(1.5, 2.5);
    path.lineTo(6.5, 2.5);
    path.lineTo(8.5, 4.5);
    path.lineTo(16.5, 4.5);
    path.lineTo(16.5, 12.5);
    path.lineTo(1.5, 12.5);
    path.closeSubpath();
    p.drawPath(path);
    return img;
}

void TSettingsForm::CreateOutputPage() {
    // The three buttons share one handler, which receives the button itself and can tell them
    // apart by the tags 7, 8 and 9.
    auto subButton = [&](const char* name, const char* skinName, int tag) {
        auto* b = NewControl<skin::TbsSkinButton>(Panel_Output, name, std::string(skinName));
        b->SetTag(tag);
        b->OnClick = [this](skin::TbsSkinControl* sender) { BTN_Output_PhotoClick(sender); };
        return b;
    };
    BTN_Output_Photo = subButton("BTN_Output_Photo", "button8", 7);
    BTN_Output_Video = subButton("BTN_Output_Video", "button9", 8);
    BTN_Output_Audio = subButton("BTN_Output_Audio", "button10", 9);

    auto panel = [&](const char* name) {
        auto* p = NewControl<skin::TbsSkinPanel>(Panel_Output, name);
        p->SetTransparent(true);
        return p;
    };
    Panel_Photo = panel("Panel_Photo");
    Panel_Video = panel("Panel_Video");
    Panel_Audio = panel("Panel_Audio");

    auto label = [&](QWidget* page, const char* name) { return NewLabel(page, name); };
    auto combo = [&](QWidget* page, const char* name) {
        return NewControl<skin::TbsSkinComboBox>(page, name);
    };
    auto check = [&](QWidget* page, const char* name) {
        auto* c = NewControl<skin::TbsSkinCheckRadioBox>(page, name);
        c->SetCaption(Caption(name));
        return c;
    };
    auto pathBox = [&](QWidget* page, const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        // The folder cannot be typed. It changes through setText, as in RunFolderDialog, and the
        // textChanged signal then updates the tip here and the model in FollowControlsIntoModel.
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        // The whole folder as a tip: a long one shows only its end.
        QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
            e->setToolTip(text);
            // A cursor at the end makes the line edit scroll there, so the last folder of a long
            // path is the part in view.
            e->setCursorPosition(static_cast<int>(text.size()));
        });
        e->setStyleSheet(QStringLiteral(
            "QLineEdit { background: #071a28; color: #d4e4ef; border: 1px solid #1d4560;"
            " border-radius: 4px; padding: 0 4px; selection-background-color: #0476b6; }"));
        return e;
    };
    auto browse = [&](QWidget* page, const char* name) {
        auto* b = NewControl<skin::TbsSkinButton>(page, name, std::string("button"));
        b->SetGlyph(FolderGlyph(true));
        b->installEventFilter(this);
        return b;
    };
    const QStringList sizes = [] {
        QStringList list;
        // The order of this table gives the size index used throughout: by both size lists, by the
        // rate list and by the model.
        for (const store::CaptureSize& s : store::kCaptureSizes)
            list << QString::fromLatin1(s.Text);
        return list;
    }();

    // Photo.
    L_PhotoSize = label(Panel_Photo, "L_PhotoSize");
    PhotoSize = combo(Panel_Photo, "PhotoSize");
    L_ExportFile = label(Panel_Photo, "L_ExportFile");
    ExportFile = combo(Panel_Photo, "ExportFile");
    PicShowDate = check(Panel_Photo, "PicShowDate");
    L_PhotoSavePath = label(Panel_Photo, "L_PhotoSavePath");
    PhotoPath = pathBox(Panel_Photo, "PhotoPath");
    BTN_Photo_Browse = browse(Panel_Photo, "BTN_Photo_Browse");
    // Video.
    bsSkinStdLabel26 = label(Panel_Video, "bsSkinStdLabel26");
    FrameRate = combo(Panel_Video, "FrameRate");
    L_VideoSize = label(Panel_Video, "L_VideoSize");
    VideoSize = combo(Panel_Video, "VideoSize");
    bsSkinStdLabel28 = label(Panel_Video, "bsSkinStdLabel28");
    RecordCompressor = combo(Panel_Video, "RecordCompressor");
    VideoShowDate = check(Panel_Video, "VideoShowDate");
    Chk_CapAudio = check(Panel_Video, "Chk_CapAudio");
    L_VideoSavePath = label(Panel_Video, "L_VideoSavePath");
    VideoPath = pathBox(Panel_Video, "VideoPath");
    BTN_Video_Browse = browse(Panel_Video, "BTN_Video_Browse");
    // Audio.
    L_AudioDevice = label(Panel_Audio, "L_AudioDevice");
    AudioList = combo(Panel_Audio, "AudioList");
    bsSkinStdLabel32 = label(Panel_Audio, "bsSkinStdLabel32");
    AudioCompressor = combo(Panel_Audio, "AudioCompressor");
    L_AudioVolume = label(Panel_Audio, "L_AudioVolume");
    WaveIn = NewControl<skin::TbsSkinGauge>(Panel_Audio, "WaveIn");
    WaveIn->setCursor(Qt::PointingHandCursor);
    L_AudioSavePath = label(Panel_Audio, "L_AudioSavePath");
    AudioPath = pathBox(Panel_Audio, "AudioPath");
    BTN_Audio_Browse = browse(Panel_Audio, "BTN_Audio_Browse");

    // Both lists take the same entries in the same order, which lets PhotoSizeChange and
    // VideoSizeChange copy the bare index.
    for (const QString& s : sizes) {
        PhotoSize->Add(s);
        VideoSize->Add(s);
    }
    // Chosen before the handlers are attached, so the start values do not yet rebuild the rate
    // list, which depends on the camera's ids.
    PhotoSize->SetItemIndex(static_cast<int>(store::kFactorySizeIndex));
    VideoSize->SetItemIndex(static_cast<int>(store::kFactorySizeIndex));
    ExportFile->Add(QStringLiteral("JPEG"));
    ExportFile->Add(QStringLiteral("BMP"));
    ExportFile->SetItemIndex(0);

    PhotoSize->OnChange = [this](skin::TbsSkinControl*) { PhotoSizeChange(); };
    VideoSize->OnChange = [this](skin::TbsSkinControl*) { VideoSizeChange(); };
    FrameRate->OnChange = [this](skin::TbsSkinControl*) { FrameRateChange(); };
    RecordCompressor->OnChange = [this](skin::TbsSkinControl*) { RecordCompressorChange(); };
    VideoShowDate->OnClick = [this](skin::TbsSkinControl*) { VideoShowDateClick(); };
    PicShowDate->OnClick = [this](skin::TbsSkinControl*) { PicShowDateClick(); };
    AudioList->OnChange = [this](skin::TbsSkinControl*) { AudioListChange(); };
    // A gauge only displays a value. These three handlers make it work as a slider that the user
    // can drag.
    WaveIn->OnMouseDown = [this](skin::TbsSkinControl*, Qt::MouseButton b, Qt::KeyboardModifiers,
                                 int x, int y) { WaveInMouseDown(b, x, y); };
    WaveIn->OnMouseMove = [this](skin::TbsSkinControl*, Qt::KeyboardModifiers, int x, int y) {
        WaveInMouseMove(x, y);
    };
    WaveIn->OnMouseUp = [this](skin::TbsSkinControl*, Qt::MouseButton b, Qt::KeyboardModifiers,
                               int x, int y) { WaveInMouseUp(b, x, y); };
    BTN_Photo_Browse->OnClick = [this](skin::TbsSkinControl*) { BTN_Photo_BrowseClick(); };
    BTN_Video_Browse->OnClick = [this](skin::TbsSkinControl*) { BTN_Video_BrowseClick(); };
    BTN_Audio_Browse->OnClick = [this](skin::TbsSkinControl*) { BTN_Audio_BrowseClick(); };
}

// Fills the lists that depend on the system. Without a capture component the compressor lists
// still get their fixed entries, so they are not empty and index 0 is valid.
void TSettingsForm::BuildLists() {
    capture::TDirectShow* ds = Capture();
    // Video compressors.
    std::vector<std::string> names;
    if (ds)
        ds->GetCompressorsList(&names);
    names.insert(names.begin(), store::kNoCompressAvi);
    // Inserted at the front after the uncompressed entry, so it lands ahead of it. In mode 2 the
    // list runs WMV, uncompressed AVI, then the installed compressors, and index 0 below selects
    // WMV; in other modes it selects uncompressed AVI.
    if (compressorMode_ == 2)
        names.insert(names.begin(), kWmv);
    for (const std::string& n : names)
        RecordCompressor->Add(QString::fromStdString(n));
    RecordCompressor->SetItemIndex(0);
    // Audio devices.
    RebuildAudioDeviceList();
    // Audio compressors.
    names.clear();
    if (ds)
        ds->GetAudioCompressorsList(&names);
    names.insert(names.begin(), store::kNoCompressWav);
    if (compressorMode_ == 2)
        names.insert(names.begin(), kWma);
    for (const std::string& n : names)
        AudioCompressor->Add(QString::fromStdString(n));
    AudioCompressor->SetItemIndex(0);
    // The video date stamp as the component has it.
    if (ds)
        VideoShowDate->SetChecked(ds->ShowDate());
}

// AudioDeviceNames and the visible list are filled in the same order, since AudioListChange passes
// the bare list index to the capture component.
void TSettingsForm::RebuildAudioDeviceList() {
    AudioDeviceNames.clear();
    if (Capture())
        Capture()->GetAudioDeviceList(&AudioDeviceNames);
    AudioList->Clear();
    for (const std::string& n : AudioDeviceNames)
        AudioList->Add(QString::fromStdString(n));
    AudioList->SetItemIndex(0);
}

// ---------------------------------------------------------------------------
// Sizes and rates

void TSettingsForm::PhotoSizeChange() {
    // Setting the other list brings in VideoSizeChange, and that is what rebuilds the rates; there
    // is no need to do it here as well.
    VideoSize->SetItemIndex(PhotoSize->ItemIndex());
}

void TSettingsForm::VideoSizeChange() {
    PhotoSize->SetItemIndex(VideoSize->ItemIndex());
    RebuildRateList();
}

// Refills the rates for the chosen size and camera and selects the first. The selection runs
// FrameRateChange, which marks the rate as pending and fills the capture format, so the order of
// the steps below matters.
void TSettingsForm::RebuildRateList() {
    FrameRate->Clear();
    const int size = VideoSize->ItemIndex();
    const std::vector<int> rates = capture::FrameRateList(size, CameraVid(), CameraPid());
    std::size_t first = 0;
    // Just the first five sizes have the special case. It reads the first rate directly, so the
    // rate list must not be empty for them.
    if (size >= 0 && size <= 4 && capture::IsSlowRateModel(CameraVid(), CameraPid())) {
        // The model's fastest rate is its normal one: choosing it fills the
        // capture format but makes no restart due.
        FrameRate->Add(QString::number(rates.front()));
        FrameRate->SetItemIndex(0);
        // Must follow the selection, because FrameRateChange has just set this flag to true.
        FrameRatePending = false;
        // The first rate is already in the list. With rates of 15, 10 and 5, 15 was added above
        // and the loop goes on from 10.
        first = 1;
    }
    for (std::size_t i = first; i < rates.size(); ++i)
        FrameRate->Add(QString::number(rates[i]));
    // After the special case index 0 is already selected, so this makes no new choice; otherwise
    // it is the selection that marks the rate as pending.
    FrameRate->SetItemIndex(0);
}

void TSettingsForm::FillCaptureFormatForRate() {
    capture::TDirectShow* ds = Capture();
    // An empty list gives 0 here, as it does between clearing and refilling. Returning then keeps
    // the last good format.
    const int rate = FrameRate->Text().toInt();
    if (ds == nullptr || rate <= 0)
        return;
    // Writes straight into the component's own format, using the current capture size together
    // with the chosen rate.
    capture::FillYuy2Format(&ds->CaptureFormat(), CaptureWidth(), CaptureHeight(), rate);
}

// Only notes that the rate changed and prepares the format. The running capture is not restarted
// here.
void TSettingsForm::FrameRateChange() {
    FrameRatePending = true;
    FillCaptureFormatForRate();
}

// The rate can be chosen just on the VistaClient kind of Windows and with a compressor other than
// WMV. Label and list are shown or hidden together.
void TSettingsForm::ApplyFrameRateVisibility() {
    const bool visible = WindowsKind == VistaClient && RecordCompressor->Text() != kWmv;
    bsSkinStdLabel26->setVisible(visible);
    FrameRate->setVisible(visible);
}

void TSettingsForm::RecordCompressorChange() {
    // isHidden tells whether the list itself was hidden. isVisible would also be false while the
    // page or the window is not showing, and a change made then would be missed.
    const bool wasShown = !FrameRate->isHidden();
    ApplyFrameRateVisibility();
    // When the list goes from shown to hidden, the user can no longer see or change the rate, so
    // it returns to the default of the rebuilt list.
    if (wasShown && FrameRate->isHidden())
        RebuildRateList();
    if (Capture())
        Capture()->SetCompressorName(RecordCompressor->Text().toStdString());
}

void TSettingsForm::ApplyModelSizeRule() {
    const std::string pid = LastPid();
    if (!store::ModelHasNoLargeSizes(pid))
        return;
    // Deleting past the end does nothing, so a second showing keeps five.
    for (int index : {7, 6, 5}) {
        // The highest index goes first, because deleting entry 5 first would move 6 and 7 down and
        // the wrong sizes would go. Both lists lose the same entries, so their indexes still
        // agree.
        PhotoSize->Delete(index);
        VideoSize->Delete(index);
    }
}

// ---------------------------------------------------------------------------
// Date stamps

void TSettingsForm::VideoShowDateClick() {
    // The video stamp applies to the recording and to the preview, so the user sees what will be
    // recorded.
    if (capture::TDirectShow* ds = Capture()) {
        ds->SetShowDate(VideoShowDate->Checked());
        ds->SetShowDateOnPreview(VideoShowDate->Checked());
    }
}

void TSettingsForm::PicShowDateClick() {
    // Changes just the stamp on the preview. VideoShowDateClick sets the same preview state, so
    // the box clicked last decides what the preview shows.
    if (capture::TDirectShow* ds = Capture())
        ds->SetShowDateOnPreview(PicShowDate->Checked());
}

// ---------------------------------------------------------------------------
// The recording volume

void TSettingsForm::AudioListChange() {
    if (Capture())
        Capture()->SetAudioDevice(AudioList->ItemIndex());
    // Has to come before the gauge is set, since it finds the line, the control and the limits
    // that SetGaugeFromMixer uses.
    FindMicrophoneControl();
    SetGaugeFromMixer();
}

void TSettingsForm::SetGaugeFromMixer() {
    velmo::DWORD volume = 0;
    if (!AccessMicrophoneVolume(false, &volume))
        return;
    // The limits go in before the value, so the new volume is judged by this device's range and
    // not by the one before. If the volume can't be read, the gauge keeps both.
    WaveIn->SetMinValue(static_cast<int>(VolumeMinimum));
    WaveIn->SetMaxValue(static_cast<int>(VolumeMaximum));
    WaveIn->SetValue(static_cast<int>(volume));
}

// Finds the mixer whose name equals the chosen audio device, then a volume control on it, and
// leaves the line, control and limits in members for AccessMicrophoneVolume. The timer is stopped
// first so that no tick works with a half-replaced set.
void TSettingsForm::FindMicrophoneControl() {
    VolumeTimer->stop();
    const std::string wanted = AudioList->Text().toStdString();
    os::HMIXER mixer = nullptr;
    MixerNumber = kNoMixer;
    const velmo::UINT count = os::MixerGetNumDevs();
    for (velmo::UINT id = 0; id < count; ++id) {
        os::MIXERCAPS caps;
        if (os::MixerGetDevCaps(id, &caps) != os::MMSYSERR_NOERROR || caps.szPname != wanted)
            continue;
        if (os::MixerOpen(&mixer, id) == os::MMSYSERR_NOERROR) {
            MixerNumber = id;
            break;
        }
        // Clears the handle after a failed open, so the test after the loop sees a mixer only if
        // one was really opened.
        mixer = nullptr;
    }
    bool found = false;
    if (mixer != nullptr) {
        os::MIXERLINE waveIn;
        waveIn.dwComponentType = os::MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        // Asks for the line by its kind, the recording destination, because its number differs
        // between devices. The reply fills in the line's id, its destination number and its count
        // of sources.
        if (os::MixerGetLineInfo(mixer, &waveIn, os::MIXER_GETLINEINFOF_COMPONENTTYPE) ==
            os::MMSYSERR_NOERROR) {
            MixerLineId = waveIn.dwLineID;
            std::vector<os::MIXERCONTROL> controls;
            if (os::MixerGetLineControls(mixer, waveIn.dwLineID, os::MIXER_GETLINECONTROLSF_ALL, 0,
                                         &controls) == os::MMSYSERR_NOERROR) {
                // The fader kinds: fader, volume, bass, treble, equalizer;
                // the last one wins.
                for (const os::MIXERCONTROL& c : controls) {
                    // Accepts the five control types 0x50030000 to 0x50030004. The loop does not
                    // stop at a match, so a later control replaces an earlier one together with
                    // its limits.
                    if (c.dwControlType > 0x5002FFFF && c.dwControlType <= 0x50030004) {
                        VolumeControlId = c.dwControlID;
                        VolumeMinimum = c.dwMinimum;
                        VolumeMaximum = c.dwMaximum;
                        found = true;
                    }
                }
            }
            // Else the microphone feeding the wave-in line.
            for (velmo::DWORD s = 0; !found && s < waveIn.cConnections; ++s) {
                os::MIXERLINE source;
                // A source is addressed by its destination and a number from 0 up to the count of
                // connections. The loop is entered just when the recording line itself had no
                // usable control.
                source.dwDestination = waveIn.dwDestination;
                source.dwSource = s;
                if (os::MixerGetLineInfo(mixer, &source, os::MIXER_GETLINEINFOF_SOURCE) !=
                        os::MMSYSERR_NOERROR ||
                    source.dwComponentType != os::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)
                    continue;
                // The line id must change along with the control id, because
                // AccessMicrophoneVolume looks the control up on this line.
                MixerLineId = source.dwLineID;
                std::vector<os::MIXERCONTROL> volume;
                if (os::MixerGetLineControls(
                        mixer, source.dwLineID, os::MIXER_GETLINECONTROLSF_ONEBYTYPE,
                        os::MIXERCONTROL_CONTROLTYPE_VOLUME, &volume) == os::MMSYSERR_NOERROR &&
                    !volume.empty()) {
                    VolumeControlId = volume.front().dwControlID;
                    VolumeMinimum = volume.front().dwMinimum;
                    VolumeMaximum = volume.front().dwMaximum;
                    found = true;
                }
                // Stops at the first microphone source, whether or not it has a volume control.
                break;
            }
        }
        // The handle is not kept: AccessMicrophoneVolume opens the mixer again for each access and
        // closes it itself.
        os::MixerClose(mixer);
    }
    WaveIn->setEnabled(found);
    // Started whether or not a control was found; the tick itself stops the timer once the Audio
    // page is out of view.
    VolumeTimer->start();
}

// Reads the volume into *value, or writes *value when set is true, using the ids left by
// FindMicrophoneControl. It returns true only if the mixer accepted the whole exchange. Callers
// that read start from 0, so a failed open still leaves them a defined number.
bool TSettingsForm::AccessMicrophoneVolume(bool set, velmo::DWORD* value) {
    if (value == nullptr)
        return false;
    const std::string wanted = AudioList->Text().toStdString();
    // The last mixer of that name.
    bool matched = false;
    velmo::UINT id = 0;
    const velmo::UINT count = os::MixerGetNumDevs();
    for (velmo::UINT i = 0; i < count; ++i) {
        os::MIXERCAPS caps;
        if (os::MixerGetDevCaps(i, &caps) == os::MMSYSERR_NOERROR && caps.szPname == wanted) {
            id = i;
            matched = true;
        }
    }
    if (!matched) {
        // A read with no matching mixer reports 0. On a write the caller's value is left as it
        // was.
        if (!set)
            *value = 0;
        return false;
    }
    os::HMIXER mixer = nullptr;
    if (os::MixerOpen(&mixer, id) != os::MMSYSERR_NOERROR)
        return false;
    bool done = false;
    os::MIXERLINE line;
    line.dwLineID = MixerLineId;
    std::vector<os::MIXERCONTROL> control;
    // The line and the control are looked up again before use, since the device may have changed
    // since their ids were stored. If either is gone, the volume is not touched and done stays
    // false.
    if (os::MixerGetLineInfo(mixer, &line, os::MIXER_GETLINEINFOF_LINEID) == os::MMSYSERR_NOERROR &&
        os::MixerGetLineControls(mixer, MixerLineId, os::MIXER_GETLINECONTROLSF_ONEBYID,
                                 VolumeControlId, &control) == os::MMSYSERR_NOERROR) {
        done =
            set ? os::MixerSetControlDetails(mixer, VolumeControlId, *value) == os::MMSYSERR_NOERROR
                : os::MixerGetControlDetails(mixer, VolumeControlId, value) == os::MMSYSERR_NOERROR;
    }
    os::MixerClose(mixer);
    return done;
}

// Keeps the gauge in step with a volume changed elsewhere, such as in the system's own mixer. It
// reads the device, shows the result and writes the shown value back.
void TSettingsForm::VolumeTimerTimer() {
    // Guards against a tick that arrives while one is still at work, for example through events
    // handled inside the calls below.
    if (volumeTickRunning_)
        return;
    volumeTickRunning_ = true;
    WaveIn->setEnabled(true);
    // With no audio device there is nothing to read, so the gauge shows 0 and cannot be dragged.
    if (AudioList->Count() == 0) {
        WaveIn->SetValue(0);
        WaveIn->setEnabled(false);
    } else {
        velmo::DWORD volume = 0;
        const bool read = AccessMicrophoneVolume(false, &volume);
        WaveIn->SetValue(static_cast<int>(volume));
        // Only a volume that was read goes back: after a failed read the
        // gauge's 0 would silence the microphone.
        if (read) {
            // What goes back is the value the gauge holds after being set, not the number that was
            // read.
            velmo::DWORD back = static_cast<velmo::DWORD>(WaveIn->Value());
            (void)AccessMicrophoneVolume(true, &back);  // refused: the next tick shows the device's
        }
    }
    // The last step, so a tick that finds the page hidden still finishes its work once and then
    // ends the polling. FindMicrophoneControl and the end of a drag start it again.
    if (!Panel_Audio->isVisible())
        VolumeTimer->stop();
    volumeTickRunning_ = false;
}

// Scales a horizontal position to the gauge's span: with a span of 65535 and a width of 200, x =
// 50 gives 16383. The width counts as at least 1 to avoid dividing by zero, and 64 bits hold the
// product for wide ranges.
int TSettingsForm::GaugeValueAt(int x) const {
    const int width = std::max(WaveIn->width(), 1);
    const std::int64_t span = static_cast<std::int64_t>(WaveIn->MaxValue()) - WaveIn->MinValue();
    return static_cast<int>(static_cast<std::int64_t>(x) * span / width);
}

void TSettingsForm::WaveInMouseDown(Qt::MouseButton, int, int) {
    if (!WaveIn->isEnabled())
        return;
    // A tick during the drag would put the device's old volume back into the gauge under the
    // user's pointer, so polling rests until the button is released.
    VolumeTimer->stop();
    WaveInDragging = true;
}

void TSettingsForm::WaveInMouseMove(int x, int) {
    // Moves just the gauge. The mixer is written once, on release, and not for every step of the
    // drag.
    if (WaveInDragging)
        WaveIn->SetValue(GaugeValueAt(x));
}

void TSettingsForm::WaveInMouseUp(Qt::MouseButton, int x, int) {
    if (!WaveInDragging)
        return;
    // Set once more from the release point, so a plain click without any movement also changes the
    // volume.
    WaveIn->SetValue(GaugeValueAt(x));
    velmo::DWORD volume = static_cast<velmo::DWORD>(WaveIn->Value());
    (void)AccessMicrophoneVolume(true, &volume);  // refused: the next tick shows the device's
    WaveInDragging = false;
    // Restarted after the new volume was written; the next tick therefore reads that one and not
    // the old one.
    VolumeTimer->start();
}

// ---------------------------------------------------------------------------
// Folders

void TSettingsForm::RunFolderDialog(QLineEdit* box) {
    os::FolderDialogRequest request;
    // The folder menu runs the browser while this window is hidden; the
    // dialog then belongs to the main window, which the desktop shows.
    request.parent = isVisible() || !MainForm ? static_cast<QWidget*>(this) : MainForm;
    request.caption = os::ResString("_Str_Select_Folder").toStdString();
    // One folder is remembered for all three boxes, so a dialog opens where the last choice was
    // made, even if that was for another kind of file.
    request.startFolder = BrowseFolder;
    request.desktopRoot = true;
    const std::optional<std::string> chosen = os::CurrentDialogs().BrowseFolder(request);
    // Cancelling gives no value. That and an empty path both leave the box and the remembered
    // folder unchanged.
    if (!chosen || chosen->empty())
        return;
    BrowseFolder = *chosen;
    // The box's textChanged signal does the rest: it updates the tip and passes the new folder to
    // the model.
    box->setText(QString::fromStdString(*chosen));
}

void TSettingsForm::BTN_Photo_BrowseClick() {
    RunFolderDialog(PhotoPath);
}

void TSettingsForm::BTN_Video_BrowseClick() {
    RunFolderDialog(VideoPath);
}

void TSettingsForm::BTN_Audio_BrowseClick() {
    RunFolderDialog(AudioPath);
}

}  // namespace velmo::app
