// TResPopMenu: the capture size rows, the size change and the preview's
// place.
#include "ResMenu.h"

#include "CaptureSettings.h"
#include "Main.h"
#include "Settings.h"

#include <store/KeyValueStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QCoreApplication>

#include <string>

namespace velmo::app {

// Runs the capture size menu and carries a chosen size through to the preview. A row's Tag doubles
// as the index into the size table. Mouse release and Enter both go through ApplyResolution to
// ChangeResolution, which selects the size in the settings window, refills the capture format,
// restarts the camera where needed and places the preview; the mouse path then commits size, rate
// and zoom. That path also raises ResolutionChanging, which turns away further mouse choices while
// it is set.
bool ResolutionChanging = false;

namespace {

constexpr int kLeftOffset = 579;
constexpr int kTopOffset = 44;
constexpr int kWidth = 79;
// Eight rows of 17 pixels take 136, so LayoutRows starts them at (146 - 136) / 2 = 5. The short
// height gives the same margin: (95 - 85) / 2 = 5.
constexpr int kHeight = 146;
// On the models that deliver no more than 800x600 the three largest rows go
// and the window shrinks to five rows.
constexpr int kShortHeight = 95;
// Rows 5 to 7 are 800x600, 1280x960 and 1600x1200.
constexpr int kFirstLargeRow = 5;

[[nodiscard]] bool HasOnlySmallSizes(const std::string& pid) {
    return store::ModelHasNoLargeSizes(pid);
}

// The picture area of the main window: its origin and size per layout.
struct PictureArea {
    int left, top, width, height;
};
PictureArea CurrentPictureArea() {
    return SmallScreenMode ? PictureArea{39, 62, 500, 375} : PictureArea{52, 80, 640, 480};
}

// ApplyResolution turns these off before a change; ChangeResolution turns them on again itself
// only where it starts no camera.
void EnableSizeControls(bool on) {
    if (MainForm)
        MainForm->BTN_Res->setEnabled(on);
    if (SettingsForm) {
        SettingsForm->VideoSize->setEnabled(on);
        SettingsForm->PhotoSize->setEnabled(on);
    }
}

}  // namespace

TResPopMenu::TResPopMenu(QWidget* parent) : TPopMenu("TResPopMenu", parent) {
    // AddRow numbers the rows in call order and that number is later passed to CaptureSizeAt, so
    // these calls must keep the order of the size table.
    M_160x120 = AddRow("M_160x120", "Button1");
    M_176x144 = AddRow("M_176x144", "Button2");
    M_320x240 = AddRow("M_320x240", "Button3");
    M_352x288 = AddRow("M_352x288", "Button4");
    M_640x480 = AddRow("M_640x480", "Button5");
    M_800x600 = AddRow("M_800x600", "Button6");
    M_1280x960 = AddRow("M_1280x960", "Button7");
    M_1600x1200 = AddRow("M_1600x1200", "Button8");
    for (std::size_t i = 0; i < buttonsByTag_.size(); ++i)
        buttonsByTag_[i] = Buttons()[i];
    Button1 = buttonsByTag_[0];
    Button2 = buttonsByTag_[1];
    Button3 = buttonsByTag_[2];
    Button4 = buttonsByTag_[3];
    Button5 = buttonsByTag_[4];
    Button6 = buttonsByTag_[5];
    Button7 = buttonsByTag_[6];
    Button8 = buttonsByTag_[7];
    for (TMenuLabel* row : Rows())
        row->OnMouseUp = [this](TMenuLabel* sender, Qt::MouseButton button, int, int) {
            M_160x120MouseUp(sender, button);
        };

    if (MainForm)
        move(MainForm->x() + kLeftOffset, MainForm->y() + kTopOffset);
    LayoutRows(kWidth, kHeight, kLabelWidth);

    // The first camera start of the run comes from here, once the main and
    // settings windows exist.
    if (MainForm) {
        MainForm->CameraStartDeferred = false;
        MainForm->StartCamera();
    }
    if (SettingsForm)
        SettingsForm->RebuildRateList();
}

void TResPopMenu::FormShow() {
    if (MainForm && HasOnlySmallSizes(MainForm->LastPID)) {
        // The buttons go with their rows so that MoveFocus skips them: Down on row 4 passes 5, 6
        // and 7 and lands on row 0. Hiding comes before LayoutRows, which counts only the rows not
        // hidden.
        for (std::size_t tag = kFirstLargeRow; tag < Rows().size(); ++tag) {
            Rows()[tag]->hide();
            buttonsByTag_[tag]->hide();
        }
        LayoutRows(width(), kShortHeight);
    }
}

// Focus and colour move together. Setting the focus can come back here through ButtonEnter, but
// the button has the focus by then, so the second call ends there. An n outside the rows moves no
// focus and clears the highlight.
void TResPopMenu::HighlightRow(int n) {
    if (n >= 0 && n < static_cast<int>(buttonsByTag_.size()))
        buttonsByTag_[n]->setFocus(Qt::OtherFocusReason);
    ColorRows(n);
}

void TResPopMenu::RowMouseMove(int tag) {
    HighlightRow(tag);
}

void TResPopMenu::ButtonEnter(int tag) {
    HighlightRow(tag);
}

// Keys are virtual-key codes: 13 is Enter, 27 Escape. Arrows move the focus on the press, so their
// release arrives at the new button and just highlights its row.
void TResPopMenu::Button1KeyUp(int tag, int key) {
    HighlightRow(tag);
    if (key == 13) {
        hide();
        ApplyResolution(tag);
    } else if (key == 27) {
        hide();
    }
}

// Shared by all eight rows. It hangs on OnMouseUp, not OnClick, so any mouse button chooses the
// row.
void TResPopMenu::M_160x120MouseUp(TMenuLabel* sender, Qt::MouseButton) {
    // A second click while a change runs (its restart pumps messages) is
    // ignored.
    if (ResolutionChanging)
        return;
    ResolutionChanging = true;
    const int tag = sender->Tag();

    hide();
    if (MainForm) {
        if (!MainForm->ReviewPending)
            MainForm->PicturePanel->hide();
        MainForm->AboutPanel->hide();
    }
    if (SettingsForm)
        SettingsForm->VideoSizeChange();
    ApplyResolution(tag);

    if (SettingsForm) {
        // Size, rate and the zoom shown now, in one commit; the settings
        // window shows the stored zoom from the model.
        store::KeyValueStore& kv = SettingsForm->Store();
        (void)CaptureModel().Commit(kv, [&kv, tag](CaptureChoices& written) {
            // Read after ApplyResolution, so rate and zoom are the ones the size change left in
            // the model.
            const CaptureChoices& shown = CaptureModel().Choices();
            written.sizeIndex = tag;
            written.frameRateIndex = shown.frameRateIndex;
            written.storedZoom = shown.zoomPercent;
            const store::LONG sizeAndRate = CaptureSettings::WriteSizeAndRate(kv, written);
            const store::LONG zoom = CaptureSettings::WriteZoom(kv, written);
            // Both writes are tried even if the first fails; the first error is the one returned.
            return sizeAndRate != store::ERROR_SUCCESS ? sizeAndRate : zoom;
        });
    }
    if (MainForm)
        MainForm->AboutPanel->hide();
}

// ---------------------------------------------------------------- the size change

void TResPopMenu::ApplyResolution(int n) {
    EnableSizeControls(false);
    ChangeResolution(n);
}

void TResPopMenu::ChangeResolution(int n) {
    const store::CaptureSize* size = store::CaptureSizeAt(n);
    // Nothing can be changed without both windows and a table entry, so the locks taken by the
    // callers are released here.
    if (!MainForm || !SettingsForm || !size) {
        EnableSizeControls(true);
        ResolutionChanging = false;
        return;
    }
    capture::TDirectShow* ds = MainForm->DirectShow1;
    ds->hide();
    // Lets the hiding take effect before the work below. Other handlers can run during this call.
    QCoreApplication::processEvents();

    SettingsForm->SelectSizeIndex(n);
    SettingsForm->SetNightModeLock(n == store::kSize1600x1200);

    const CaptureChoices& chosen = CaptureModel().Choices();
    const store::CaptureSize* shown = store::CaptureSizeAt(chosen.sizeIndex);
    // The button's caption stands for the size in effect. If it already matches the model's
    // choice, the format is left alone and no restart follows.
    if (MainForm->BTN_Res->Caption() != QString::fromLatin1(shown ? shown->Text : "")) {
        MainForm->BTN_Res->SetCaption(QString::fromLatin1(size->Text));
        // Must precede PositionPreview, which reads the picture size back from this format.
        TMainForm::FillYuy2Format(&ds->CaptureFormat(), size->Width, size->Height,
                                  chosen.frameRate);
        // Sizes up to 352x288 are shown as they are, larger ones in the
        // whole picture area.
        const PictureArea area = CurrentPictureArea();
        // Indexes 0 to 3 run from 160x120 to 352x288. Index 2 gives a 320x240 preview; index 4
        // fills 640x480, or 500x375 in the small layout.
        const bool ownSize = n <= 3;
        ds->resize(ownSize ? size->Width : area.width, ownSize ? size->Height : area.height);
        if (MainForm->CaptureMode == 0) {
            MainForm->ResetStoredZoom();
            // The restart's delayed reload gives the size controls back and
            // lowers ResolutionChanging.
            MainForm->StartCamera();
        }
    } else {
        // No restart means no delayed reload, so both locks are released here.
        EnableSizeControls(true);
        ResolutionChanging = false;
    }

    ds->ReSizeDS();
    SettingsForm->FrameRatePending = false;
    PositionPreview();
    // Shown last, so the preview reappears already sized and in place.
    ds->show();
}

void TResPopMenu::PositionPreview() {
    if (!MainForm)
        return;
    capture::TDirectShow* ds = MainForm->DirectShow1;
    const int w = ds->CaptureFormat().bmiHeader.biWidth;
    const int h = ds->CaptureFormat().bmiHeader.biHeight;
    const PictureArea area = CurrentPictureArea();
    if (w >= 640) {
        if (!MainForm->ReviewPending) {
            MainForm->PreviewImage->SetStretch(true);
            MainForm->PreviewImage->SetAutoSize(false);
            MainForm->PreviewImage->resize(area.width, area.height);
        }
        ds->move(area.left, area.top);
    } else {
        MainForm->PreviewImage->SetAutoSize(true);
        MainForm->PreviewImage->SetStretch(false);
        // Centres a smaller picture in the area. For 320x240 in the large layout: (640 - 320) / 2
        // + 52 = 212 and (480 - 240) / 2 + 80 = 200.
        ds->move((area.width - w) / 2 + area.left, (area.height - h) / 2 + area.top);
    }
    // Follows the move above, since the panel copies the preview's final geometry. A pending
    // review keeps the panel where it is.
    if (!MainForm->ReviewPending)
        MainForm->PicturePanel->setGeometry(ds->geometry());
    MainForm->GrayBar->hide();
}

}  // namespace velmo::app
