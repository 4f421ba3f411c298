// TSettingsForm and the capture-settings model: the window keeps the model
// current with what its controls show, follows what other windows change in
// it, and offers the few operations other windows ask of its controls.
#include "Settings.h"

#include "CaptureSettings.h"
#include "Forms.h"

#include <QAbstractItemModel>
#include <QLineEdit>

#include <initializer_list>

namespace velmo::app {

// Starts from the model's present choices, so a field that has no control in this window keeps its
// value when the result is written back.
CaptureChoices TSettingsForm::ChoicesFromControls() const {
    CaptureChoices c = CaptureModel().Choices();
    c.mirror = Chk_Mirror->Checked();
    c.flip = Chk_Flip->Checked();
    c.backlight = Chk_Backlight->Checked();
    c.flicker = static_cast<DWORD>(FlickerEntry.Value);
    // Macro is the remaining case: 2 also results when none of the three boxes is checked.
    c.focus = Focus_Normal->Checked() ? 0 : Focus_Auto->Checked() ? 1 : 2;
    c.storedZoom = StoredZoom;
    c.profileIndex = ProfileIndex;
    c.nightMode = Chk_NightMode->Checked();
    c.nightModeLocked = NightModeLocked;
    c.sizeIndex = VideoSize->ItemIndex();
    c.picFormatIndex = ExportFile->ItemIndex();
    c.picFilePath = PhotoPath->text().toStdString();
    c.picShowDate = PicShowDate->Checked();
    c.frameRateIndex = FrameRate->ItemIndex();
    // Taken from the text, so an empty rate list gives 0.
    c.frameRate = FrameRate->Text().toInt();
    c.compressor = RecordCompressor->Text().toStdString();
    c.videoFilePath = VideoPath->text().toStdString();
    c.showDate = VideoShowDate->Checked();
    c.capAudio = Chk_CapAudio->Checked();
    c.audioDevice = AudioList->Text().toStdString();
    c.audioIndex = AudioList->ItemIndex();
    c.audioDeviceCount = AudioList->Count();
    c.audioCompressor = AudioCompressor->Text().toStdString();
    c.volume = static_cast<DWORD>(WaveIn->Value());
    c.audioFilePath = AudioPath->text().toStdString();
    c.zoomPercent = ZoomSlider->Value() + 100;
    c.zoomOffsetX = ZoomOffsetX;
    c.zoomOffsetY = ZoomOffsetY;
    return c;
}

void TSettingsForm::PublishChoices() {
    // While the model is being copied into the controls they are half old and half new, and
    // publishing then would write the old half back. Before FollowControlsIntoModel has finished
    // nothing is published either.
    if (reflecting_ || !modelFollowed_)
        return;
    CaptureModel().SetChoices(ChoicesFromControls());
}

void TSettingsForm::ReflectChoices() {
    if (reflecting_ || !modelFollowed_)
        return;
    // Values are compared before they are set, so a choice that came from this window does not
    // move its controls again.
    const CaptureChoices& c = CaptureModel().Choices();
    reflecting_ = true;
    // Only what other windows change: the zoom (reset), the stored zoom (the
    // resolution menu stores it).
    if (ZoomSlider->Value() + 100 != c.zoomPercent)
        ZoomSlider->SetValue(c.zoomPercent - 100);
    if (StoredZoom != c.storedZoom) {
        StoredZoom = c.storedZoom;
        ZoomValueLabel->SetCaption(QString::number(StoredZoom));
    }
    reflecting_ = false;
    // Setting the zoom also changes the offsets, but publishing was held back meanwhile. This call
    // brings the model up to date, and it must follow the clearing of the flag.
    PublishChoices();
}

// Wraps the handlers the controls already have, so it must run once and after the pages are built.
// A handler assigned later would replace the wrapper and stop that control from publishing; a
// second run would publish twice.
void TSettingsForm::FollowControlsIntoModel() {
    auto follow = [this](skin::TNotifyEvent& event) {
        // The old handler is moved into the new one before the assignment takes place, so it is
        // kept and not lost.
        event = [this, inner = std::move(event)](skin::TbsSkinControl* sender) {
            // The control's own handler goes first because it updates members such as FlickerEntry
            // and ZoomOffsetX, which the publishing then reads.
            if (inner)
                inner(sender);
            PublishChoices();
        };
    };
    for (skin::TbsSkinCheckRadioBox* box :
         {Chk_Mirror, Chk_Flip, Chk_Backlight, Chk_NightMode, F50Hz, F60Hz, Focus_Normal,
          Focus_Auto, Focus_Macro, PicShowDate, VideoShowDate, Chk_CapAudio})
        follow(box->OnClick);
    for (skin::TbsSkinComboBox* list : {PhotoSize, VideoSize, FrameRate, RecordCompressor,
                                        ExportFile, AudioList, AudioCompressor}) {
        follow(list->OnChange);
        // Entries come and go without OnChange (a rebuilt device or rate
        // list); how many there are is a choice the main window reads.
        QAbstractItemModel* entries = list->model();
        QObject::connect(entries, &QAbstractItemModel::rowsInserted, this,
                         [this] { PublishChoices(); });
        QObject::connect(entries, &QAbstractItemModel::rowsRemoved, this,
                         [this] { PublishChoices(); });
        QObject::connect(entries, &QAbstractItemModel::modelReset, this,
                         [this] { PublishChoices(); });
    }
    follow(ZoomSlider->OnChange);
    for (QLineEdit* box : {PhotoPath, VideoPath, AudioPath})
        QObject::connect(box, &QLineEdit::textChanged, this, [this] { PublishChoices(); });
    QObject::connect(&CaptureModel(), &CaptureSettings::Changed, this,
                     [this] { ReflectChoices(); });
    // Turned on once everything is connected; the call after it gives the model its first full set
    // of choices.
    modelFollowed_ = true;
    PublishChoices();
}

void TSettingsForm::SetCaptureAudioCheck(bool on) {
    Chk_CapAudio->SetChecked(on);
}

void TSettingsForm::SetNightModeCheck(bool on) {
    Chk_NightMode->SetChecked(on);
}

void TSettingsForm::SetVideoShowDateCheck(bool on) {
    VideoShowDate->SetChecked(on);
}

// Keeps both lists on the same size, as the rest of the window expects, and publishes itself so
// the model is current on return even if neither list raised a change.
void TSettingsForm::SelectSizeIndex(int sizeIndex) {
    PhotoSize->SetItemIndex(sizeIndex);
    VideoSize->SetItemIndex(sizeIndex);
    PublishChoices();
}

}  // namespace velmo::app
