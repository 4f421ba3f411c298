// TSettingsForm's camera image controls: the Options page (mirror, flip,
// flicker, night mode, backlight, digital zoom, focus) and the Profiles page
// (six image sliders and seven presets). Every change goes to the camera
// through camctl at once; nothing is stored until Apply.
#include "Settings.h"

#include "FileLoad.h"
#include "Forms.h"
#include "Main.h"

#include <camctl/camctl.h>
#include <capture/TDirectShow.h>
#include <os/LanguageModule.h>
#include <os/ProgramFile.h>
#include <store/Schema.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace velmo::app {

namespace {

QString Caption(std::string_view control) {
    return os::FormCaption("TSettingsForm", control);
}

// camctl's property codes of the Options page.
constexpr unsigned long kCodeFlicker = 113;
constexpr unsigned long kCodeBacklight = 108;
constexpr unsigned long kCodeFocus = 206;
constexpr unsigned long kCodeNightMode = 219;
constexpr unsigned long kCodeFlip = 300;
constexpr unsigned long kCodeMirror = 301;

// The thumbnail the zoom window is drawn over, and its place on the page.
constexpr int kThumbLeft = 177;
constexpr int kThumbTop = 196;
// The whole frame is mapped onto these 39 x 29 pixels, so one thumbnail pixel stands for many
// frame pixels: about 41 across at a width of 1600. Offsets worked out from the zoom window's
// place are that coarse.
constexpr int kThumbWidth = 39;
constexpr int kThumbHeight = 29;
// The largest frame a zoom map covers: 1600 x 1200 entries.
constexpr int kMaxZoomWidth = 1600;
constexpr int kMaxZoomHeight = 1200;

// Radio groups of the Options page.
constexpr int kFlickerGroup = 1;
constexpr int kFocusGroup = 2;

QImage ThumbnailPicture() {
    return LoadBitmapFile("BmpImage\\ZoomView.bmp");
}

}  // namespace

// Gives the slider's place within its range, not its raw value: 0 in a range of -100 to 100 reads
// "50%". The division drops the fraction, so 2 in 0 to 3 reads "66%". An empty range, as before
// the camera has reported one, reads "0%" instead of dividing by zero.
QString SliderPercentText(int value, int minValue, int maxValue) {
    const std::int64_t span = static_cast<std::int64_t>(maxValue) - minValue;
    if (span == 0)
        return QStringLiteral("0%");
    // The arithmetic is done in 64 bits because the difference of two int limits, and still more
    // its product with 100, can pass the range of int.
    const std::int64_t percent = (static_cast<std::int64_t>(value) - minValue) * 100 / span;
    return QString::number(percent) + QLatin1Char('%');
}

// ---------------------------------------------------------------------------
// The zoom window

TShape::TShape(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect paints one pixel past the rectangle's width and height, so the
    // rectangle is made one smaller to keep the right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The coordinates handed on are relative to this widget, not to the page. Shape1MouseDown and
// Shape1MouseMove count on that when they work out a drag step.
void TShape::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), event->position().toPoint().x(),
                    event->position().toPoint().y());
}

// Mouse tracking is not turned on, so Qt sends moves just while a button is held, and goes on
// sending them when the pointer leaves the small window during a drag.
void TShape::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TShape::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), event->position().toPoint().x(),
                  event->position().toPoint().y());
}

// ---------------------------------------------------------------------------
// Construction of the two pages

skin::TbsSkinStdLabel* TSettingsForm::NewLabel(QWidget* parent, const char* name) {
    auto* l = NewControl<skin::TbsSkinStdLabel>(parent, name);
    l->SetCaption(Caption(name));
    return l;
}

// Builds the page's controls with their starting values first and wires the handlers after that.
// Setting a start value such as the slider's 0 therefore sends nothing to the camera. New controls
// should keep to this order.
void TSettingsForm::CreateOptionsPage() {
    QWidget* page = Panel_Options;
    auto check = [&](const char* name, bool radio, int group) {
        auto* c = NewControl<skin::TbsSkinCheckRadioBox>(page, name, radio);
        c->SetGroupIndex(group);
        return c;
    };
    auto label = [&](const char* name) { return NewLabel(page, name); };
    auto separator = [&](const char* name) {
        auto* s = NewControl<skin::TbsSkinLinkImage>(page, name);
        s->SetCanFocused(false);
        return s;
    };

    Chk_Mirror = check("Chk_Mirror", false, 0);
    Chk_Mirror->SetCaption(Caption("Chk_Mirror"));
    Chk_Flip = check("Chk_Flip", false, 0);
    Chk_Flip->SetCaption(Caption("Chk_Flip"));
    Chk_Backlight = check("Chk_Backlight", false, 0);
    Chk_Backlight->SetCaption(Caption("Chk_Backlight"));
    // This box gets no caption of its own. Its text is bsSkinStdLabel9, which is why that label
    // has a click handler below and why SetNightModeLock recolours it.
    Chk_NightMode = check("Chk_NightMode", false, 0);
    bsSkinStdLabel9 = label("bsSkinStdLabel9");
    bsSkinLinkImage1 = separator("bsSkinLinkImage1");
    L_Flicker = label("L_Flicker");
    F50Hz = check("F50Hz", true, kFlickerGroup);
    F50Hz->SetCaption(Caption("F50Hz"));
    F60Hz = check("F60Hz", true, kFlickerGroup);
    F60Hz->SetCaption(Caption("F60Hz"));
    bsSkinLinkImage2 = separator("bsSkinLinkImage2");
    L_Zoom = label("L_Zoom");
    ZoomSlider = NewControl<skin::TbsSkinSlider>(page, "ZoomSlider");
    // The slider holds the zoom percentage less 100, so 0 to 300 means 100% to 400%. The
    // conversion is repeated wherever the slider is read or set.
    ZoomSlider->SetRange(0, 300);
    ZoomSlider->SetValue(0);
    ZoomSlider->SetStep(10);
    ZoomSlider->SetPageSize(50);
    ZoomValueLabel = label("ZoomValueLabel");
    ZoomValueLabel->SetCaption(QStringLiteral("100"));
    ZoomValueLabel->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L_Percent = label("L_Percent");
    L_Percent->SetCaption(QStringLiteral("%"));
    ZoomThumbnail = new TImage(page);
    ZoomThumbnail->setObjectName("ZoomThumbnail");
    ZoomThumbnail->SetPicture(ThumbnailPicture());
    ZoomThumbnail->SetStretch(true);
    // Created after ZoomThumbnail on the same parent, so Qt stacks it above the picture. Swapping
    // the two would put the window behind the thumbnail.
    Shape1 = new TShape(page);
    Shape1->setObjectName("Shape1");

    bsSkinLinkImage7 = separator("bsSkinLinkImage7");
    bsSkinStdLabel12 = label("bsSkinStdLabel12");
    Focus_Normal = check("Focus_Normal", true, kFocusGroup);
    // The tags 0, 1 and 2 select the case in Focus_NormalClick, which serves all three boxes. They
    // also agree with the focus numbers that ChoicesFromControls puts into the model.
    Focus_Normal->SetTag(0);
    Focus_Auto = check("Focus_Auto", true, kFocusGroup);
    Focus_Auto->SetTag(1);
    Focus_Macro = check("Focus_Macro", true, kFocusGroup);
    Focus_Macro->SetTag(2);
    L_Normal = label("L_Normal");
    L_Auto = label("L_Auto");
    L_Macro = label("L_Macro");

    Chk_Mirror->OnClick = [this](skin::TbsSkinControl*) { Chk_MirrorClick(); };
    Chk_Flip->OnClick = [this](skin::TbsSkinControl*) { Chk_FlipClick(); };
    F50Hz->OnClick = [this](skin::TbsSkinControl*) { F50HzClick(); };
    F60Hz->OnClick = [this](skin::TbsSkinControl*) { F60HzClick(); };
    Chk_NightMode->OnClick = [this](skin::TbsSkinControl*) { Chk_NightModeClick(); };
    Chk_Backlight->OnClick = [this](skin::TbsSkinControl*) { Chk_BacklightClick(); };
    for (skin::TbsSkinCheckRadioBox* r : {Focus_Normal, Focus_Auto, Focus_Macro})
        r->OnClick = [this](skin::TbsSkinControl* sender) { Focus_NormalClick(sender); };
    ZoomSlider->OnChange = [this](skin::TbsSkinControl*) { ZoomSliderChange(); };
    Shape1->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { Shape1MouseDown(b, x, y); };
    Shape1->OnMouseMove = [this](int x, int y) { Shape1MouseMove(x, y); };
    Shape1->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { Shape1MouseUp(b, x, y); };
    // A click on a box's own label works the box, as on every other box.
    bsSkinStdLabel9->OnClick = [this](skin::TbsSkinControl*) {
        if (Chk_NightMode->isEnabled())
            Chk_NightMode->SetChecked(!Chk_NightMode->Checked());
    };
    L_Normal->OnClick = [this](skin::TbsSkinControl*) { Focus_Normal->SetChecked(true); };
    L_Macro->OnClick = [this](skin::TbsSkinControl*) { Focus_Macro->SetChecked(true); };
    L_Auto->OnClick = [this](skin::TbsSkinControl*) { Focus_Auto->SetChecked(true); };

    // The focus choices appear only on models with a focus drive.
    for (QWidget* w :
         std::initializer_list<QWidget*>{bsSkinLinkImage7, bsSkinStdLabel12, Focus_Normal,
                                         Focus_Auto, Focus_Macro, L_Normal, L_Auto, L_Macro})
        w->hide();
}

// The sliders get their handler here, but their tags come later from BuildImagePropertyRows, and
// their ranges from LoadImagePropertyRanges once a camera answers.
void TSettingsForm::CreateProfilesPage() {
    QWidget* page = Panel_Profiles;
    auto label = [&](const char* name) { return NewLabel(page, name); };
    auto slider = [&](const char* name) {
        auto* s = NewControl<skin::TbsSkinSlider>(page, name);
        s->OnChange = [this](skin::TbsSkinControl* sender) { TrackbarsChange(sender); };
        return s;
    };
    auto value = [&](const char* name) {
        auto* l = NewControl<skin::TbsSkinStdLabel>(page, name);
        l->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->SetCaption(QStringLiteral("0%"));
        return l;
    };
    L_Brightness = label("L_Brightness");
    Brightness = slider("Brightness");
    BrightnessVal = value("BrightnessVal");
    L_Contrast = label("L_Contrast");
    Contrast = slider("Contrast");
    ContrastVal = value("ContrastVal");
    L_Gamma = label("L_Gamma");
    Gamma = slider("Gamma");
    GammaVal = value("GammaVal");
    L_Hue = label("L_Hue");
    Hue = slider("Hue");
    HueVal = value("HueVal");
    L_Saturation = label("L_Saturation");
    Saturation = slider("Saturation");
    SaturationVal = value("SaturationVal");
    L_Sharpness = label("L_Sharpness");
    Sharpness = slider("Sharpness");
    SharpnessVal = value("SharpnessVal");

    bsSkinLinkImage3 = NewControl<skin::TbsSkinLinkImage>(page, "bsSkinLinkImage3");
    bsSkinLinkImage3->SetCanFocused(false);

    // The first field is the address of the form's own button pointer, so the loop below can
    // create the button and store it in the right member.
    struct Preset {
        skin::TbsSkinButton** button;
        const char* name;
        const char* skinName;
    };
    // The position in this table is the profile number and becomes the button's Tag. PresetButtons
    // and the skin names in SelectProfile must keep the same order. The skin numbers do not follow
    // it: profile 0 uses "button2" and profile 1 "button1".
    const std::array<Preset, store::kProfileCount> presets{{
        {&Btn_Flour, "Btn_Flour", "button2"},
        {&Btn_Incan, "Btn_Incan", "button1"},
        {&Btn_Halogen, "Btn_Halogen", "button3"},
        {&Btn_Sunny, "Btn_Sunny", "button4"},
        {&Btn_Cloudy, "Btn_Cloudy", "button5"},
        {&Btn_Night, "Btn_Night", "button6"},
        {&Btn_Custom, "Btn_Custom", "button7"},
    }};
    for (int tag = 0; tag < store::kProfileCount; ++tag) {
        const Preset& p = presets[static_cast<std::size_t>(tag)];
        auto* b = NewControl<skin::TbsSkinButton>(page, p.name, std::string(p.skinName));
        b->SetTag(tag);
        // The tip is more than a hint: SelectProfile copies it into L_ProfileName as the name of
        // the chosen profile.
        b->setToolTip(Caption(p.name));
        b->OnClick = [this](skin::TbsSkinControl* sender) { Btn_IncanClick(sender); };
        *p.button = b;
    }
    L_ProfileName = NewControl<skin::TbsSkinStdLabel>(page, "L_ProfileName");
    L_ProfileName->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

// Must run after CreateProfilesPage, because the rows copy the slider and label pointers and tags
// are then written through them. Row number, camera code and profile entry are three separate
// numberings: Gamma is row 2 but has code 105.
void TSettingsForm::BuildImagePropertyRows() {
    // Row n is slider n's Tag; codes are camctl's video-processing codes.
    const std::array<ImagePropertyRow, store::kSliderCount> rows{{
        {Brightness, BrightnessVal, 100, store::kEntryBrightness},
        {Contrast, ContrastVal, 101, store::kEntryContrast},
        {Gamma, GammaVal, 105, store::kEntryGamma},
        {Hue, HueVal, 102, store::kEntryHue},
        {Saturation, SaturationVal, 103, store::kEntrySaturation},
        {Sharpness, SharpnessVal, 104, store::kEntrySharpness},
    }};
    ImagePropertyRows = rows;
    for (int n = 0; n < store::kSliderCount; ++n)
        ImagePropertyRows[static_cast<std::size_t>(n)].Slider->SetTag(n);
}

// Lists the buttons by profile number, so that an index in the result equals the button's Tag.
std::array<skin::TbsSkinButton*, store::kProfileCount> TSettingsForm::PresetButtons() const {
    return {Btn_Flour, Btn_Incan, Btn_Halogen, Btn_Sunny, Btn_Cloudy, Btn_Night, Btn_Custom};
}

// ---------------------------------------------------------------------------
// Sending to the camera

void TSettingsForm::SendProperty(unsigned long code, store::PropertyEntry entry) {
    ::PropertyEntry sent{entry.Value, entry.Flags};
    // Without a camera the call fails; the control keeps the user's choice.
    (void)CM_SetProperties(CamHandle(), code, &sent);
}

void TSettingsForm::Chk_MirrorClick() {
    SendProperty(kCodeMirror, {Chk_Mirror->Checked() ? 1 : 0, 0});
}

void TSettingsForm::Chk_FlipClick() {
    SendProperty(kCodeFlip, {Chk_Flip->Checked() ? 1 : 0, 0});
}

// The choice is kept in FlickerEntry as well as sent, because ChoicesFromControls takes the
// flicker value from there and not from the radio boxes. The value is 1 for this box and 2 for
// F60Hz.
void TSettingsForm::F50HzClick() {
    FlickerEntry = {1, 2};
    SendProperty(kCodeFlicker, FlickerEntry);
}

void TSettingsForm::F60HzClick() {
    FlickerEntry = {2, 2};
    SendProperty(kCodeFlicker, FlickerEntry);
}

void TSettingsForm::Chk_NightModeClick() {
    LastNightMode = Chk_NightMode->Checked();
    SendProperty(kCodeNightMode, {LastNightMode ? 1 : 0, 2});
}

// The state goes through Profile and the entry is read back from it, so what is sent carries the
// flags the profile holds for backlight.
void TSettingsForm::Chk_BacklightClick() {
    (void)Profile.SetValue(store::kEntryBacklight, Chk_Backlight->Checked() ? 1 : 0);  // in range
    SendProperty(kCodeBacklight, Profile.Entry(store::kEntryBacklight));
}

// Turns the sender's Tag into a value and flags. Normal and Auto both send the value 0 and differ
// in the flags, 2 against 1; Macro sends the value 1 with flags 2. An unknown tag sends nothing.
void TSettingsForm::Focus_NormalClick(skin::TbsSkinControl* sender) {
    switch (sender->Tag()) {
        case 0:
            SendProperty(kCodeFocus, {0, 2});
            break;
        case 1:
            SendProperty(kCodeFocus, {0, 1});
            break;
        case 2:
            SendProperty(kCodeFocus, {1, 2});
            break;
        default:
            break;
    }
}

// The text depends on the slider's limits as well as its value, so it has to be written again
// after either changes.
void TSettingsForm::SetSliderLabel(const ImagePropertyRow& row) {
    row.ValueLabel->SetCaption(
        SliderPercentText(row.Slider->Value(), row.Slider->MinValue(), row.Slider->MaxValue()));
}

// Shared by the six image sliders. The Tag finds the row, the row names the profile entry and the
// camera code, and the entry goes out with the flags held in the profile. While SliderLoading is
// set nothing is stored, sent or relabelled.
void TSettingsForm::TrackbarsChange(skin::TbsSkinControl* sender) {
    if (SliderLoading)
        return;
    const int tag = sender->Tag();
    if (tag < 0 || tag >= store::kSliderCount)
        return;
    const ImagePropertyRow& row = ImagePropertyRows[static_cast<std::size_t>(tag)];
    (void)Profile.SetValue(row.Entry, row.Slider->Value());  // the table's entries are in range
    SendProperty(row.Code, Profile.Entry(row.Entry));
    SetSliderLabel(row);
}

// Fits each slider to the connected camera. A row whose range can't be read is skipped with its
// limits, value and enabled state untouched. For the others the value to show is fetched before
// the limits change, with the slider's present value as the fallback.
void TSettingsForm::LoadImagePropertyRanges() {
    for (const ImagePropertyRow& row : ImagePropertyRows) {
        ::PropertyRange range{};
        if (GetPropertiesRange(CamHandle(), row.Code, &range) != 0)
            continue;  // the row stays as it was
        row.Slider->setEnabled(true);
        ::PropertyEntry current{row.Slider->Value(), Profile.Entry(row.Entry).Flags};
        (void)CM_GetProperties(CamHandle(), row.Code, &current);  // unread: the preset
        // New limits can push the old value to another place and raise OnChange. Without this flag
        // TrackbarsChange would store that passing value in the profile and send it to the camera.
        SliderLoading = true;
        row.Slider->SetMinValue(range.Min);
        row.Slider->SetMaxValue(range.Max);
        SliderLoading = false;
        // Set with the flag already cleared, so a change made here takes the normal way through
        // TrackbarsChange into the profile and to the camera.
        row.Slider->SetValue(current.Value);
        // Written even if the value did not change, because the new limits alone can alter the
        // percentage.
        SetSliderLabel(row);
    }
}

// Makes profile n current: it marks the button, shows the name and loads the stored values. A
// number outside the table is ignored and leaves the present profile alone.
void TSettingsForm::SelectProfile(int n) {
    if (n < 0 || n >= store::kProfileCount)
        return;
    ProfileIndex = n;
    static constexpr std::array<const char*, store::kProfileCount> kSkinNames{
        "button2", "button1", "button3", "button4", "button5", "button6", "button7"};
    const auto buttons = PresetButtons();
    for (int i = 0; i < store::kProfileCount; ++i) {
        const std::string name = kSkinNames[static_cast<std::size_t>(i)];
        // The chosen button takes the skin with the "_1" ending and the others go back to the
        // plain one, so for n = 0 the first button gets "button2_1" and the second "button1".
        buttons[static_cast<std::size_t>(i)]->SetSkinDataName(i == n ? name + "_1" : name);
    }
    for (skin::TbsSkinButton* b : buttons)
        b->update();
    L_ProfileName->SetCaption(buttons[static_cast<std::size_t>(n)]->toolTip());
    LoadProfile(PropertiesKeyPath);
}

void TSettingsForm::Btn_IncanClick(skin::TbsSkinControl* sender) {
    SelectProfile(sender->Tag());
}

// ---------------------------------------------------------------------------
// Digital zoom

void TSettingsForm::ZoomSliderChange() {
    const int W = CaptureWidth();
    const int H = CaptureHeight();
    // ZoomPercent still holds the percentage before this change. Both branches need it for the
    // size of the old window, so it must not be updated earlier.
    const int oldPercent = ZoomPercent;
    const int newPercent = ZoomSlider->Value() + 100;
    // The old offset is worked back from the window's place on the thumbnail. With a 640 wide
    // frame and Shape1 10 pixels in, x is 640 * 10 / 39 = 164.
    int x = W * (Shape1->x() - kThumbLeft) / kThumbWidth;
    int y = H * (Shape1->y() - kThumbTop) / kThumbHeight;
    if (newPercent < oldPercent) {
        // Zooming out: the window grows about its centre, but stays inside
        // the frame.
        const int w = W * 100 / newPercent;
        // Half the growth in width. For 640 pixels going from 400% to 200% the window grows from
        // 160 to 320, so m is 80. From x = 300 it moves to 220; from x = 450 it would end at 690,
        // past the frame, so x becomes 640 - 320 - 1 = 319.
        const int m = (w - W * 100 / oldPercent) / 2;
        if (x + w - m < W)
            x = x - m;
        else
            x = W - w - 1;
        const int h = H * 100 / newPercent;
        y = y - (h - H * 100 / oldPercent) / 2;
        // The same edge test as for x, made here after y has already been moved.
        if (h + y >= H)
            y = H - h - 1;
    } else {
        // Zooming in moves the corner by half the lost width, which keeps the centre: 640 pixels
        // from 100% to 200% gives (640 - 320) / 2 = 160. An unchanged percentage also comes here
        // and adds 0.
        x = x + (W * 100 / oldPercent - W * 100 / newPercent) / 2;
        y = y + (H * 100 / oldPercent - H * 100 / newPercent) / 2;
    }
    // Growing about the centre near the left or top edge gives a negative offset, and at 100% the
    // far-edge case gives -1. Both become 0.
    ZoomOffsetX = std::max(x, 0);
    ZoomOffsetY = std::max(y, 0);
    // Must come before the calls below, since ApplyZoom and PlaceZoomWindow read the member.
    ZoomPercent = newPercent;
    ApplyZoom();
    // Reads the member and not newPercent, because ApplyZoom can fall back to ResetZoom, which
    // brings this method in again with 100%.
    ZoomValueLabel->SetCaption(QString::number(ZoomPercent));
    PlaceZoomWindow();
}

void TSettingsForm::ApplyZoom() {
    const int W = CaptureWidth();
    const int H = CaptureHeight();
    // A frame over the limit keeps whatever zoom the filter has. The test on ZoomPercent also
    // guards the divisions below.
    if (W > kMaxZoomWidth || H > kMaxZoomHeight || ZoomPercent <= 0)
        return;
    // The visible part is the frame size divided by the zoom factor: at 200% a 640 wide frame
    // shows 320 pixels, so offsets up to 320 fit.
    const bool fits =
        ZoomOffsetY + H * 100 / ZoomPercent <= H && ZoomOffsetX + W * 100 / ZoomPercent <= W;
    if (!fits) {
        if (ZoomPercent == 100) {
            // The whole picture always fits; only offsets left from another
            // frame size can say otherwise.
            ZoomOffsetX = 0;
            ZoomOffsetY = 0;
        } else {
            // Going back to 100% applies the zoom itself, hence the return. It cannot go round in
            // circles, since at 100% a misfit is settled above by clearing the offsets.
            ResetZoom();
            return;
        }
    }
    // The filter plans the pixel table for its frames; S_FALSE (no video
    // capture or no filter yet) leaves the picture as it is, which is all
    // the window can do too.
    if (Capture())
        (void)Capture()->SetZoom(ZoomPercent, ZoomOffsetX, ZoomOffsetY);
}

void TSettingsForm::ResetZoom() {
    // Moving the slider runs ZoomSliderChange. The explicit ApplyZoom after it covers a slider
    // that already stood at 0, where nothing changes but the filter may still need the values.
    ZoomSlider->SetValue(0);
    ApplyZoom();
}

// The reverse of the mapping in ZoomSliderChange. Width and height are divisors here, so the
// capture size must not be zero.
void TSettingsForm::PlaceZoomWindow() {
    const int W = CaptureWidth();
    const int H = CaptureHeight();
    // 3900 and 2900 are the thumbnail's 39 x 29 times 100, so the outline is 39 x 29 at 100%, 19 x
    // 14 at 200% and 9 x 7 at 400%.
    Shape1->setGeometry(ZoomOffsetX * kThumbWidth / W + kThumbLeft,
                        ZoomOffsetY * kThumbHeight / H + kThumbTop, 3900 / ZoomPercent,
                        2900 / ZoomPercent);
}

void TSettingsForm::Shape1MouseDown(Qt::MouseButton, int x, int y) {
    ZoomDragging = true;
    dragGrab_ = QPoint(x, y);
}

void TSettingsForm::Shape1MouseMove(int x, int y) {
    if (!ZoomDragging)
        return;
    int left = Shape1->x();
    int top = Shape1->y();
    // The pointer position is relative to the window, which itself moves. Its distance from the
    // grab point is thus the step still to make, and after the move the pointer is over the grab
    // point again.
    const int newLeft = left + (x - dragGrab_.x());
    // A step that would leave the thumbnail is dropped, not shortened, and the two axes are judged
    // apart so the window can still slide along an edge. At 200% the width is 19 and left may
    // become 178 to 196; at 100% no position passes and the window stays put.
    if (newLeft > kThumbLeft && newLeft + Shape1->width() <= kThumbLeft + kThumbWidth - 1)
        left = newLeft;
    const int newTop = top + (y - dragGrab_.y());
    if (newTop > kThumbTop && newTop + Shape1->height() <= kThumbTop + kThumbHeight - 1)
        top = newTop;
    Shape1->move(left, top);
    // The outline is not placed again from these offsets, because rounding would pull it back: 10
    // pixels in gives 164 for a 640 wide frame, and 164 * 39 / 640 is 9.
    ZoomOffsetX = CaptureWidth() * (left - kThumbLeft) / kThumbWidth;
    ZoomOffsetY = CaptureHeight() * (top - kThumbTop) / kThumbHeight;
    ApplyZoom();
}

// The last move has already applied the offsets, so ending the drag is all that is left.
void TSettingsForm::Shape1MouseUp(Qt::MouseButton, int, int) {
    ZoomDragging = false;
}

// ---------------------------------------------------------------------------
// Night-mode lock and the per-model focus choices

void TSettingsForm::SetNightModeLock(bool locked) {
    if (locked) {
        // A second 1600x1200 choice keeps the state saved by the first.
        if (!NightModeLocked)
            SavedNightMode = Chk_NightMode->Checked();
        // Set before the box changes, so that a model update set off by the change already carries
        // the lock.
        NightModeLocked = true;
        Chk_NightMode->SetChecked(false);
        Chk_NightMode->setEnabled(false);
        bsSkinStdLabel9->SetFontColor(Qt::gray);
        return;
    }
    // The saved state is put back just when a lock was in force. Without this test, an unlock with
    // no lock before it would overwrite the user's choice with an old one.
    if (NightModeLocked) {
        NightModeLocked = false;
        Chk_NightMode->SetChecked(SavedNightMode);
    }
    Chk_NightMode->setEnabled(true);
    bsSkinStdLabel9->SetFontColor(Qt::white);
}

// Needs the camera's ids to be known. For another vendor, or a model without focus, it returns
// early and the choices stay as CreateOptionsPage hid them.
void TSettingsForm::ApplyModelFocusRule() {
    const std::string pid = CameraPid();
    if (CameraVid() != store::kSupportedVendorId || !store::ModelHasFocus(pid))
        return;
    FocusAvailable = true;
    // Focus_Auto and L_Auto are not in this list, so this method leaves them hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{bsSkinLinkImage7, bsSkinStdLabel12, L_Normal,
                                                      L_Macro, Focus_Normal, Focus_Macro})
        w->show();
}

}  // namespace velmo::app
