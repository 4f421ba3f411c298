// TSettingsForm: construction, the pages, the five buttons and the window's
// store operations (LoadSettings, ReapplyCameraOptions, LoadProfile, Apply,
// Default).
#include "Settings.h"

#include "FileLoad.h"
#include "Forms.h"
#include "Main.h"
#include "ResMenu.h"

#include <capture/TDirectShow.h>
#include <os/LanguageModule.h>
#include <os/ProgramFile.h>
#include <os/Shell.h>
#include <skin/TbsSkinMenuButton.h>
#include <store/FactoryValues.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmo::app {

namespace {

// LoadSettings holds this for its whole run. It is re-entrant: a load started
// from the messages that a size change lets run inside a load goes through.
std::recursive_mutex& LoadLock() {
    static std::recursive_mutex lock;
    return lock;
}

constexpr int kWindowWidth = 297;
constexpr int kWindowHeight = 514;
constexpr int kAlphaBlend = 230;
constexpr int kPanelLeft = 14;
constexpr int kPanelTop = 95;
constexpr int kPanelWidth = 272;
constexpr int kPanelHeight = 347;

QString Caption(std::string_view control) {
    return os::FormCaption("TSettingsForm", control);
}

}  // namespace

int SettingsTitleOffset(int languageId) {
    switch (languageId) {
        case 1030:
        case 1031:
        case 1036:
        case 1040:
            return -55;
        case 1034:
        case 1046:
        case 2070:
            return -60;
        case 1028:
        case 1041:
        case 1042:
        case 2052:
            return -20;
        case 1029:
        case 1032:
        case 1038:
        case 1043:
        case 1044:
        case 1045:
        case 1049:
        case 1051:
        case 1060:
            return -47;
        default:
            return -31;
    }
}

namespace {

// The title's face is a geometric sans that most desktops do not have by its
// name; the program ships a fontconfig alias for it beside itself, loaded
// once before the first title is drawn.
void LoadProgramFontAliases() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const std::string conf = ProgramRelativePath("fonts\\kamview-fonts.conf");
    FcConfig* config = FcConfigGetCurrent();
    if (config != nullptr)
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcFalse);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

// A dialog of its owner (the main window): X window managers keep a
// transient dialog above its owner, as owned windows stay above theirs.
TSettingsForm::TSettingsForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // The window's global reference holds it from the start of its
    // construction: the first load may apply a stored size through the
    // resolution change, which reaches this window through the reference.
    if (SettingsForm == nullptr)
        SettingsForm = this;
    setObjectName("TSettingsForm");
    setWindowTitle(Caption("TSettingsForm"));
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The folder dialogs start in the user's home folder.
    BrowseFolder = std::string(qgetenv("HOME").constData());
    ShellFolders = [](store::FolderKind kind) { return ShellFolder(kind); };

    CreateControls();

    // 1. Width, zoom state, the night-mode label's own colour. The window
    // opens at the desktop's centre.
    resize(kWindowWidth, kWindowHeight);
    if (const QScreen* desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - rect().center());
    ZoomPercent = 100;
    ZoomOffsetX = 0;
    ZoomOffsetY = 0;
    bsSkinStdLabel9->SetUseSkinFont(false);
    bsSkinStdLabel9->SetFontColor(Qt::white);

    // 2. Compressor choices, the rate list's place, the three page panels.
    DWORD compressorMode = 0;
    {
        store::ScopedKey root(Store());
        if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS)
            (void)store::ReadDword(Store(), root.Get(), store::kCompressorMode,
                                   &compressorMode);  // unread: 0
    }
    compressorMode_ = compressorMode;
    if (compressorMode == 1) {
        RecordCompressor->hide();
        AudioCompressor->hide();
        bsSkinStdLabel28->hide();
        bsSkinStdLabel32->hide();
    }
    const int rateLeft =
        (UiLanguageId == 1029 || UiLanguageId == 1040 || UiLanguageId == 1051) ? 155 : 148;
    FrameRate->move(rateLeft, FrameRate->y());
    for (skin::TbsSkinPanel* panel : {Panel_Options, Panel_Profiles, Panel_Output})
        panel->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);

    // 3. The title.
    DrawTitle();
    // 4. Keyboard order.
    SetTabOrder();
    // 5. The first pages (the others start hidden).
    Panel_Profiles->hide();
    Panel_Output->hide();
    Panel_Photo->show();
    Panel_Options->show();
    // 6. The slider table.
    BuildImagePropertyRows();
    // 7. Compressor and device lists; the video date stamp.
    BuildLists();
    // From here on every control change reaches the capture-settings model.
    FollowControlsIntoModel();
    // 8. Program folder and "CapAudio".
    {
        store::ScopedKey root(Store());
        if (root.Open(store::kRootKeyPath) == store::ERROR_SUCCESS)
            (void)store::ReadText(Store(), root.Get(), store::kProgPath, store::kPathBufferBytes,
                                  &ProgPath);  // unread: kept
        store::ScopedKey values(Store());
        if (values.Open(store::kSettingValueKeyPath) == store::ERROR_SUCCESS)
            Chk_CapAudio->SetChecked(
                store::ReadFlagString(Store(), values.Get(), store::kCapAudio));
    }
    // 9. The stored zoom.
    StoredZoom = 100;
    ZoomValueLabel->SetCaption(QString::number(ZoomSlider->Value() + 100));
    // 10. The Photo sub-page and the Options page.
    SelectOutputPage(7);
    HighlightPageButton(10);
    // 11. The gauge's range.
    WaveIn->SetMinValue(0);
    WaveIn->SetMaxValue(65535);

    FormCreate();
}

TSettingsForm::~TSettingsForm() {
    if (VolumeTimer)
        VolumeTimer->stop();
    if (SettingsForm == this)
        SettingsForm = nullptr;
    // The choices go with the window that shows them.
    modelFollowed_ = false;
    if (SettingsForm == nullptr)
        CaptureModel().Forget();
}

store::KeyValueStore& TSettingsForm::Store() const {
    return store_ ? *store_ : store::CurrentUserStore();
}

std::string TSettingsForm::ShellFolder(store::FolderKind kind) {
    switch (kind) {
        case store::FolderKind::Pictures:
            return os::GetUserFolder(os::UserFolder::kPictures);
        case store::FolderKind::Videos:
            return os::GetUserFolder(os::UserFolder::kVideos);
        case store::FolderKind::Music:
            return os::GetUserFolder(os::UserFolder::kMusic);
    }
    return {};
}

void TSettingsForm::CreateControls() {
    skin::TbsSkinData* skin = MainForm ? MainForm->bsSkinData1 : nullptr;
    if (skin == nullptr) {
        // Without the main window (a window shown on its own) the skin is
        // loaded here, from the same program folder.
        ownSkin_ = new skin::TbsSkinData(this);
        (void)ownSkin_->LoadFromProgramFolder();  // without it the plain look
        skin = ownSkin_;
    }
    skin_ = skin;

    bsBusinessSkinForm1 = new skin::TbsBusinessSkinForm(this);
    bsBusinessSkinForm1->SetAlphaBlend(true);
    bsBusinessSkinForm1->SetAlphaBlendValue(kAlphaBlend);

    SettingsBG = new TImage(this);
    SettingsBG->setObjectName("SettingsBG");
    SettingsBG->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    SettingsBG->installEventFilter(this);
    // Part of the window as the program ships it: start-up reports it when
    // it is missing.
    backgroundArt_ =
        LoadBitmapFile("BmpImage\\SettingsBG.bmp").convertToFormat(QImage::Format_RGB32);

    auto button = [&](QWidget* parent, const char* name, const std::string& skinName, int tag) {
        auto* b = NewControl<skin::TbsSkinButton>(parent, name, skinName);
        b->SetTag(tag);
        return b;
    };
    auto panel = [&](QWidget* parent, const char* name) {
        auto* p = NewControl<skin::TbsSkinPanel>(parent, name);
        p->SetTransparent(true);
        return p;
    };

    BTN_Close = button(this, "BTN_Close", "buttonClose", 0);
    // As on the main window, the title's button takes no keyboard focus.
    BTN_Close->SetCanFocused(false);
    BTN_Close->OnClick = [this](skin::TbsSkinControl*) { BTN_CloseClick(); };
    Btn_Options = button(this, "Btn_Options", "buttonOptions", 10);
    Btn_Profiles = button(this, "Btn_Profiles", "buttonProfiles", 11);
    Btn_Output = button(this, "Btn_Output", "buttonOutput", 12);
    for (skin::TbsSkinButton* b : {Btn_Options, Btn_Profiles, Btn_Output})
        b->OnClick = [this](skin::TbsSkinControl* sender) { Btn_OptionsClick(sender); };

    Panel_Options = panel(this, "Panel_Options");
    Panel_Profiles = panel(this, "Panel_Profiles");
    Panel_Output = panel(this, "Panel_Output");

    Btn_Default = button(this, "Btn_Default", "button", 0);
    Btn_Apply = button(this, "Btn_Apply", "button", 0);
    Btn_Cancel = button(this, "Btn_Cancel", "button", 0);
    Btn_OK = button(this, "Btn_OK", "button", 0);
    Btn_Default->OnClick = [this](skin::TbsSkinControl*) { Btn_DefaultClick(); };
    Btn_Apply->OnClick = [this](skin::TbsSkinControl*) { Btn_ApplyClick(); };
    Btn_Cancel->OnClick = [this](skin::TbsSkinControl*) { Btn_CancelClick(); };
    Btn_OK->OnClick = [this](skin::TbsSkinControl*) { Btn_OKClick(); };

    CreateOptionsPage();
    CreateProfilesPage();
    CreateOutputPage();

    VolumeTimer = new QTimer(this);
    VolumeTimer->setObjectName("VolumeTimer");
    VolumeTimer->setInterval(250);
    connect(VolumeTimer, &QTimer::timeout, this, [this] { VolumeTimerTimer(); });

    SetCaptions();
    PlaceControls();
}

void TSettingsForm::PlaceControls() {
    // Title bar, page buttons and the bottom row sit where the background
    // picture leaves room for them.
    BTN_Close->setGeometry(266, 12, 18, 20);
    Btn_Options->setGeometry(14, 60, 88, 30);
    Btn_Profiles->setGeometry(106, 60, 88, 30);
    Btn_Output->setGeometry(198, 60, 88, 30);
    PlaceBottomButtons();

    // Options page.
    Chk_Mirror->setGeometry(16, 12, 240, 22);
    Chk_Flip->setGeometry(16, 38, 240, 22);
    Chk_Backlight->setGeometry(16, 64, 240, 22);
    Chk_NightMode->setGeometry(16, 90, 22, 22);
    bsSkinStdLabel9->setGeometry(42, 90, 214, 22);
    bsSkinLinkImage1->setGeometry(12, 122, 248, 2);
    L_Flicker->setGeometry(16, 134, 110, 22);
    F50Hz->setGeometry(128, 134, 66, 22);
    F60Hz->setGeometry(194, 134, 66, 22);
    bsSkinLinkImage2->setGeometry(12, 166, 248, 2);
    L_Zoom->setGeometry(16, 172, 240, 22);
    ZoomSlider->setGeometry(16, 200, 152, 22);
    ZoomThumbnail->setGeometry(177, 196, 39, 29);
    Shape1->setGeometry(177, 196, 39, 29);
    ZoomValueLabel->setGeometry(220, 200, 28, 22);
    L_Percent->setGeometry(249, 200, 14, 22);
    bsSkinLinkImage7->setGeometry(12, 242, 248, 2);
    bsSkinStdLabel12->setGeometry(16, 256, 240, 22);
    Focus_Normal->setGeometry(16, 288, 22, 22);
    L_Normal->setGeometry(42, 288, 92, 22);
    Focus_Macro->setGeometry(140, 288, 22, 22);
    L_Macro->setGeometry(166, 288, 92, 22);
    Focus_Auto->setGeometry(16, 314, 22, 22);
    L_Auto->setGeometry(42, 314, 92, 22);

    // Profiles page: label, slider and value per row, then the presets.
    for (int n = 0; n < store::kSliderCount; ++n) {
        const int y = 16 + n * 36;
        const std::array<skin::TbsSkinStdLabel*, store::kSliderCount> names{
            L_Brightness, L_Contrast, L_Gamma, L_Hue, L_Saturation, L_Sharpness};
        const std::array<skin::TbsSkinSlider*, store::kSliderCount> sliders{
            Brightness, Contrast, Gamma, Hue, Saturation, Sharpness};
        const std::array<skin::TbsSkinStdLabel*, store::kSliderCount> values{
            BrightnessVal, ContrastVal, GammaVal, HueVal, SaturationVal, SharpnessVal};
        names[static_cast<std::size_t>(n)]->setGeometry(16, y, 94, 22);
        sliders[static_cast<std::size_t>(n)]->setGeometry(112, y, 106, 22);
        values[static_cast<std::size_t>(n)]->setGeometry(220, y, 42, 22);
    }
    bsSkinLinkImage3->setGeometry(12, 238, 248, 2);
    const auto presets = PresetButtons();
    for (int i = 0; i < store::kProfileCount; ++i)
        presets[static_cast<std::size_t>(i)]->setGeometry(6 + i * 38, 256, 34, 34);
    L_ProfileName->setGeometry(16, 302, 240, 22);

    // Output page: the sub-page buttons and their three panels.
    BTN_Output_Photo->setGeometry(6, 8, 84, 30);
    BTN_Output_Video->setGeometry(94, 8, 84, 30);
    BTN_Output_Audio->setGeometry(182, 8, 84, 30);
    for (skin::TbsSkinPanel* p : {Panel_Photo, Panel_Video, Panel_Audio})
        p->setGeometry(0, 46, 272, 301);

    // Photo.
    L_PhotoSize->setGeometry(16, 12, 128, 24);
    PhotoSize->setGeometry(148, 12, 108, 24);
    L_ExportFile->setGeometry(16, 46, 128, 24);
    ExportFile->setGeometry(148, 46, 108, 24);
    PicShowDate->setGeometry(16, 82, 240, 22);
    L_PhotoSavePath->setGeometry(16, 118, 240, 22);
    PhotoPath->setGeometry(16, 142, 204, 24);
    BTN_Photo_Browse->setGeometry(224, 142, 32, 24);
    // Video.
    bsSkinStdLabel26->setGeometry(16, 12, 128, 24);
    FrameRate->setGeometry(FrameRate->x() > 0 ? FrameRate->x() : 148, 12, 108, 24);
    L_VideoSize->setGeometry(16, 46, 128, 24);
    VideoSize->setGeometry(148, 46, 108, 24);
    bsSkinStdLabel28->setGeometry(16, 80, 240, 22);
    RecordCompressor->setGeometry(16, 104, 240, 24);
    VideoShowDate->setGeometry(16, 138, 240, 22);
    Chk_CapAudio->setGeometry(16, 164, 240, 22);
    L_VideoSavePath->setGeometry(16, 198, 240, 22);
    VideoPath->setGeometry(16, 222, 204, 24);
    BTN_Video_Browse->setGeometry(224, 222, 32, 24);
    // Audio.
    L_AudioDevice->setGeometry(16, 12, 240, 22);
    AudioList->setGeometry(16, 36, 240, 24);
    bsSkinStdLabel32->setGeometry(16, 72, 240, 22);
    AudioCompressor->setGeometry(16, 96, 240, 24);
    L_AudioVolume->setGeometry(16, 132, 240, 22);
    WaveIn->setGeometry(16, 158, 240, 16);
    L_AudioSavePath->setGeometry(16, 188, 240, 22);
    AudioPath->setGeometry(16, 212, 204, 24);
    BTN_Audio_Browse->setGeometry(224, 212, 32, 24);

    SettingsBG->lower();
}

// The four bottom buttons share the row: equal widths while every caption
// fits, else widths after their captions (long German captions), each time
// with the skin's face first and a pixel smaller until the captions fit.
void TSettingsForm::PlaceBottomButtons() {
    constexpr int kLeft = 14;
    constexpr int kRow = 272;
    constexpr int kGap = 4;
    constexpr int kPadding = 12;
    constexpr int kSmallestFace = 9;
    const std::array<skin::TbsSkinButton*, 4> buttons{Btn_Default, Btn_Apply, Btn_Cancel, Btn_OK};
    const skin::TbsSkinElement* element = Btn_OK->Element();
    const QFont skinFace = element ? element->Font(Btn_OK->font()) : Btn_OK->font();
    const int room = kRow - 3 * kGap;
    std::array<int, 4> widths{};
    QFont face = skinFace;
    for (int pixels = std::max(skinFace.pixelSize(), kSmallestFace); pixels >= kSmallestFace;
         --pixels) {
        face.setPixelSize(pixels);
        const QFontMetrics metrics(face);
        int total = 0;
        int widest = 0;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            widths[i] = metrics.horizontalAdvance(buttons[i]->Caption()) + kPadding;
            total += widths[i];
            widest = std::max(widest, widths[i]);
        }
        if (widest * 4 <= room) {
            widths.fill(room / 4);
            break;
        }
        if (total <= room) {
            const int extra = (room - total) / 4;
            for (int& w : widths)
                w += extra;
            break;
        }
    }
    if (face.pixelSize() != skinFace.pixelSize()) {
        for (skin::TbsSkinButton* b : buttons) {
            b->setFont(face);
            b->SetUseSkinFont(false);
            b->SetFontColor(element ? element->Color("FontColor", {}, Qt::white) : Qt::white);
        }
    }
    int x = kLeft;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int w = i + 1 == buttons.size() ? kLeft + kRow - x : widths[i];
        buttons[i]->setGeometry(x, 456, w, 30);
        x += w + kGap;
    }
}

void TSettingsForm::SetCaptions() {
    Btn_Options->SetCaption(Caption("Btn_Options"));
    Btn_Profiles->SetCaption(Caption("Btn_Profiles"));
    Btn_Output->SetCaption(Caption("Btn_Output"));
    Btn_Default->SetCaption(Caption("Btn_Default"));
    Btn_Apply->SetCaption(Caption("Btn_Apply"));
    Btn_Cancel->SetCaption(Caption("Btn_Cancel"));
    Btn_OK->SetCaption(Caption("Btn_OK"));
    BTN_Close->setToolTip(Caption("BTN_Close.Hint"));
    BTN_Output_Photo->setToolTip(Caption("BTN_Output_Photo.Hint"));
    BTN_Output_Video->setToolTip(Caption("BTN_Output_Video.Hint"));
    BTN_Output_Audio->setToolTip(Caption("BTN_Output_Audio.Hint"));
    const QString folderHint = os::ResString("_Str_Select_Folder");
    for (skin::TbsSkinButton* b : {BTN_Photo_Browse, BTN_Video_Browse, BTN_Audio_Browse})
        b->setToolTip(folderHint);
}

void TSettingsForm::DrawTitle() {
    LoadProgramFontAliases();
    QImage canvas = backgroundArt_;
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Futura Md"));
    font.setPointSize(14);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    const QString title = os::LoadStringResource(LanguageModule, 65513);
    const int left = 148 + SettingsTitleOffset(UiLanguageId);
    // The title stops before the close button, whatever its language's width.
    const int room = BTN_Close->x() - 6 - left;
    const QFontMetrics metrics(font);
    QString shown = metrics.horizontalAdvance(title) > room
                        ? metrics.elidedText(title, Qt::ElideRight, room)
                        : title;
    p.drawText(QRect(left, 10, std::max(room, 1), metrics.height() + 4),
               Qt::AlignLeft | Qt::AlignTop, shown);
    p.end();
    titleText_ = shown;
    SettingsBG->SetPicture(canvas);
    (void)bsBusinessSkinForm1->SetTransparentColorKey(canvas, QColor(255, 0, 255));  // not null
}

void TSettingsForm::SetTabOrder() {
    QWidget::setTabOrder(Chk_Mirror, Chk_Flip);
    QWidget::setTabOrder(Chk_Flip, F50Hz);
    QWidget::setTabOrder(F50Hz, F60Hz);
    QWidget::setTabOrder(F60Hz, Chk_NightMode);
    QWidget::setTabOrder(Chk_NightMode, Chk_Backlight);
    QWidget::setTabOrder(Chk_Backlight, ZoomSlider);
    QWidget::setTabOrder(ZoomSlider, Focus_Normal);
    QWidget::setTabOrder(Focus_Normal, Focus_Macro);
    QWidget::setTabOrder(Btn_Flour, Btn_Incan);
}

// ---------------------------------------------------------------------------
// Handlers of the window

void TSettingsForm::FormCreate() {
    (void)DetectWindowsKind();  // an unknown system keeps WindowsKind, which is all that is used
    ApplyFrameRateVisibility();
    LoadSettings();
}

void TSettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSettingsForm::FormShow() {
    ApplyModelSizeRule();
    LoadSettings();
    // No bottom button keeps the focus: Enter must not press one by surprise.
    for (skin::TbsSkinButton* b : {Btn_Default, Btn_Apply, Btn_Cancel, Btn_OK}) {
        if (b->hasFocus())
            b->clearFocus();
    }
    ApplyModelFocusRule();
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SettingsBG && event->type() == QEvent::MouseButtonPress) {
        SettingsBGMouseDown(static_cast<QMouseEvent*>(event)->button());
        return true;
    }
    if (event->type() == QEvent::EnabledChange) {
        for (skin::TbsSkinButton* b : {BTN_Photo_Browse, BTN_Video_Browse, BTN_Audio_Browse}) {
            if (watched == b)
                b->SetGlyph(FolderGlyph(b->isEnabled()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSettingsForm::SettingsBGMouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    // The move by caption: the window follows the mouse until release.
    bsBusinessSkinForm1->StartMoveByCaption();
}

void TSettingsForm::HighlightPageButton(int tag) {
    const std::array<std::pair<skin::TbsSkinButton*, const char*>, 3> pages{{
        {Btn_Options, "buttonOptions"},
        {Btn_Profiles, "buttonProfiles"},
        {Btn_Output, "buttonOutput"},
    }};
    for (const auto& [b, name] : pages)
        b->SetSkinDataName(b->Tag() == tag ? std::string(name) + "_1" : std::string(name));
    for (const auto& [b, name] : pages)
        b->update();
}

void TSettingsForm::SelectOutputPage(int tag) {
    const std::array<std::pair<skin::TbsSkinButton*, const char*>, 3> pages{{
        {BTN_Output_Photo, "button8"},
        {BTN_Output_Video, "button9"},
        {BTN_Output_Audio, "button10"},
    }};
    for (const auto& [b, name] : pages)
        b->SetSkinDataName(b->Tag() == tag ? std::string(name) + "_1" : std::string(name));
    for (const auto& [b, name] : pages)
        b->update();
    ShowOutputPanel(tag);
}

void TSettingsForm::ShowOutputPanel(int tag) {
    Panel_Photo->setVisible(tag == 7);
    Panel_Video->setVisible(tag == 8);
    Panel_Audio->setVisible(tag == 9);
    if (tag == 9)
        VolumeTimer->start();
}

void TSettingsForm::Btn_OptionsClick(skin::TbsSkinControl* sender) {
    const int tag = sender->Tag();
    if (tag < 10 || tag > 12)
        return;
    Panel_Options->setVisible(tag == 10);
    Panel_Profiles->setVisible(tag == 11);
    Panel_Output->setVisible(tag == 12);
    HighlightPageButton(tag);
}

void TSettingsForm::BTN_Output_PhotoClick(skin::TbsSkinControl* sender) {
    SelectOutputPage(sender->Tag());
}

// ---------------------------------------------------------------------------
// What the window reaches of the rest of the program

void* TSettingsForm::CamHandle() const {
    return MainForm ? MainForm->CamHandle : nullptr;
}

capture::TDirectShow* TSettingsForm::Capture() const {
    return MainForm ? MainForm->DirectShow1 : nullptr;
}

std::string TSettingsForm::CameraVid() const {
    return Capture() ? Capture()->VID() : std::string();
}

std::string TSettingsForm::CameraPid() const {
    return Capture() ? Capture()->PID() : std::string();
}

std::string TSettingsForm::LastPid() const {
    return MainForm ? MainForm->LastPID : std::string();
}

bool TSettingsForm::CaptureBusy() const {
    if (MainForm == nullptr)
        return false;
    return MainForm->ReviewPending || MainForm->ButtonPressed[1] || MainForm->ButtonPressed[2];
}

QString TSettingsForm::ResButtonCaption() const {
    return MainForm && MainForm->BTN_Res ? MainForm->BTN_Res->Caption() : QString();
}

void TSettingsForm::ApplySize(int sizeIndex) {
    // The resolution menu's size change works without the menu window, as
    // the first load runs before the menu exists.
    TResPopMenu::ApplyResolution(sizeIndex);
}

int TSettingsForm::CaptureWidth() const {
    const capture::TDirectShow* ds = Capture();
    const int w = ds ? ds->CaptureFormat().bmiHeader.biWidth : 0;
    return w > 0 && w <= 1600 ? w : 640;
}

int TSettingsForm::CaptureHeight() const {
    const capture::TDirectShow* ds = Capture();
    int h = ds ? ds->CaptureFormat().bmiHeader.biHeight : 0;
    if (h < 0)
        h = -h;
    return h > 0 && h <= 1200 ? h : 480;
}

// ---------------------------------------------------------------------------
// Store operations

void TSettingsForm::LoadSettings() {
    std::lock_guard<std::recursive_mutex> hold(LoadLock());
    const CaptureLoadReport report = LoadModel(true);
    // The controls take the loaded values; each runs its handler as it is
    // set, and the model follows the controls again afterwards.
    const CaptureChoices loaded = CaptureModel().Choices();
    LoadCameraOptions(true, loaded, report);
    LoadOutputSettings(loaded, report);
    PublishChoices();
}

void TSettingsForm::ReapplyCameraOptions() {
    const CaptureLoadReport report = LoadModel(false);
    LoadCameraOptions(false, CaptureModel().Choices(), report);
    PublishChoices();
}

CaptureLoadReport TSettingsForm::LoadModel(bool withOutput) {
    CaptureLoadReport report;
    // The model's change is the controls' to follow here, not the other way.
    const bool wasReflecting = std::exchange(reflecting_, true);
    // What a value that cannot be read keeps: the control's choice, a list
    // without one counting as its first entry.
    CaptureChoices defaults = ChoicesFromControls();
    defaults.storedZoom = ZoomSlider->Value() + 100;
    defaults.picFormatIndex = std::max(defaults.picFormatIndex, 0);
    defaults.frameRateIndex = std::max(defaults.frameRateIndex, 0);
    defaults.sizeIndex = std::max(defaults.sizeIndex, 0);
    CaptureModel().Load(Store(), defaults, ShellFolders, withOutput, &report);
    reflecting_ = wasReflecting;
    return report;
}

void TSettingsForm::LoadProfile(const std::string& keyPath) {
    LoadImagePropertyRanges();
    if (keyPath.empty())
        return;
    if (store::LoadProfileValue(Store(), keyPath, ProfileIndex, &Profile) != store::ERROR_SUCCESS)
        return;
    for (const ImagePropertyRow& row : ImagePropertyRows)
        row.Slider->SetValue(Profile.Entry(row.Entry).Value);
}

void TSettingsForm::LoadCameraOptions(bool fullLoad, const CaptureChoices& loaded,
                                      const CaptureLoadReport& report) {
    if (report.propertyKeyOpened) {
        // Each value started from what the control shows, so a value that
        // could not be read leaves the control's choice (sent once more).
        Chk_Mirror->SetChecked(loaded.mirror);
        Chk_Flip->SetChecked(loaded.flip);
        if (store::FlickerFromStored(loaded.flicker) == store::MainsFrequency::Hz50)
            F50Hz->SetChecked(true);
        else
            F60Hz->SetChecked(true);

        bool nightOn = loaded.nightMode;
        if (NightModeLocked)
            nightOn = false;
        else if (fullLoad && Capture() && Capture()->InRecord())
            nightOn = LastNightMode;
        Chk_NightMode->SetChecked(nightOn);

        Chk_Backlight->SetChecked(loaded.backlight);

        if (fullLoad) {
            int zoom = loaded.storedZoom;
            // A zoom outside 100 to 400 percent is not one the window makes.
            if (zoom < 100 || zoom > 400)
                zoom = static_cast<int>(store::kFactoryZoom);
            StoredZoom = zoom;
            ZoomSlider->SetValue(zoom - 100);
        }

        const DWORD focus = loaded.focus;
        auto setFocus = [&] {
            if (focus == 0)
                Focus_Normal->SetChecked(true);
            else if (focus == 1)
                Focus_Auto->SetChecked(true);
            else
                Focus_Macro->SetChecked(true);
        };
        if (fullLoad)
            setFocus();

        const int profile = loaded.profileIndex;
        // Only the seven presets exist; anything else keeps the current one.
        SelectProfile(profile >= 0 && profile < store::kProfileCount ? profile : ProfileIndex);

        if (!fullLoad && FocusAvailable)
            setFocus();
    }
    // The current profile once more: the sliders follow the block, also
    // when its value is missing and the block stays as it was.
    if (!PropertiesKeyPath.empty())
        (void)store::LoadProfileValue(Store(), PropertiesKeyPath, ProfileIndex, &Profile);
    for (const ImagePropertyRow& row : ImagePropertyRows)
        row.Slider->SetValue(Profile.Entry(row.Entry).Value);
}

void TSettingsForm::LoadOutputSettings(const CaptureChoices& loaded,
                                       const CaptureLoadReport& report) {
    if (!report.settingKeyOpened)
        return;

    // 1. Photo file type, sound with video, photo folder, photo date stamp.
    const auto format = static_cast<DWORD>(loaded.picFormatIndex);
    ExportFile->SetItemIndex(format < static_cast<DWORD>(ExportFile->Count())
                                 ? static_cast<int>(format)
                                 : static_cast<int>(store::kFactoryPicFormatIndex));
    Chk_CapAudio->SetChecked(loaded.capAudio);
    ShowFolder(store::FolderKind::Pictures, loaded.picFilePath, report.picFolderReplaced,
               PhotoPath);
    PicShowDate->SetChecked(loaded.picShowDate);

    // 2. The rate, as an index into the list as it stands.
    auto rate = static_cast<DWORD>(loaded.frameRateIndex);
    if (rate >= static_cast<DWORD>(FrameRate->Count()))
        rate = store::kFactoryFRate;
    if (static_cast<int>(rate) != FrameRate->ItemIndex())
        FrameRate->SetItemIndex(static_cast<int>(rate));

    // 3. The size; applied through the resolution change when the preview
    // shows another and nothing holds the size.
    auto size = static_cast<DWORD>(loaded.sizeIndex);
    if (size >= static_cast<DWORD>(VideoSize->Count()))
        size = store::kFactorySizeIndex;
    VideoSize->SetItemIndex(static_cast<int>(size));
    const bool reloadAfterStart = MainForm && MainForm->SettingsReloadPending;
    if (ResButtonCaption() != VideoSize->Text() && !reloadAfterStart && !CaptureBusy() &&
        MainForm != nullptr)
        ApplySize(VideoSize->ItemIndex());

    // 4. Video compressor.
    const std::string& compressor = loaded.compressor;
    SelectStoredName(RecordCompressor, compressor, "AVI");
    if (Capture())
        Capture()->SetCompressorName(compressor);

    // 5. Video folder and date stamp.
    ShowFolder(store::FolderKind::Videos, loaded.videoFilePath, report.videoFolderReplaced,
               VideoPath);
    VideoShowDate->SetChecked(loaded.showDate);

    // 6. Audio device: by name, then by index, which wins.
    if (report.audioDeviceRead) {
        const int byName =
            AudioList->IndexOf(QString::fromStdString(loaded.audioDevice), Qt::CaseInsensitive);
        if (byName >= 0)
            AudioList->SetItemIndex(byName);
    }
    if (report.audioIndexRead && loaded.audioIndex >= 0 && loaded.audioIndex < AudioList->Count())
        AudioList->SetItemIndex(loaded.audioIndex);

    // 7. Audio compressor.
    const std::string& audioCompressor = loaded.audioCompressor;
    SelectStoredName(AudioCompressor, audioCompressor, "WAV");
    if (Capture())
        Capture()->SetAudioCompressorName(audioCompressor);

    // 8. Audio folder.
    ShowFolder(store::FolderKind::Music, loaded.audioFilePath, report.audioFolderReplaced,
               AudioPath);

    SetGaugeFromMixer();
}

void TSettingsForm::SelectStoredName(skin::TbsSkinComboBox* list, const std::string& stored,
                                     const char* shortName) {
    if (stored.empty() || stored == shortName) {
        list->SetItemIndex(0);
        return;
    }
    const int index = list->IndexOf(QString::fromStdString(stored), Qt::CaseSensitive);
    if (index >= 0)
        list->SetItemIndex(index);
}

void TSettingsForm::ShowFolder(store::FolderKind kind, const std::string& folder, bool replaced,
                               QLineEdit* box) {
    // Shown exactly as stored: a changed case would name another folder.
    box->setText(QString::fromStdString(folder));
    if (!replaced || MainForm == nullptr)
        return;
    const QString dir = QString::fromStdString(folder);
    switch (kind) {
        case store::FolderKind::Pictures:
            MainForm->SavePictureDialog.InitialDir = dir;
            break;
        case store::FolderKind::Videos:
            MainForm->SaveVideoDialog.InitialDir = dir;
            break;
        case store::FolderKind::Music:
            MainForm->SaveAudioDialog.InitialDir = dir;
            break;
    }
}

// ---------------------------------------------------------------------------
// The five buttons

void TSettingsForm::Btn_DefaultClick() {
    // 1. Zoom back to the whole picture.
    if (ZoomSlider->isEnabled()) {
        Shape1->move(177, 196);
        ZoomSlider->SetValue(0);
    }
    // 2. to 4. Camera options.
    Chk_Mirror->SetChecked(false);
    Chk_Flip->SetChecked(false);
    F60Hz->SetChecked(true);
    F60HzClick();
    if (FocusAvailable)
        Focus_Normal->SetChecked(true);
    Chk_Backlight->SetChecked(false);
    Chk_NightMode->SetChecked(store::FactoryNightMode(NightModeLocked) != 0);
    // 5. The factory profiles, written at once (one commit); the current one
    // shown.
    if (!DefaultsKeyPath.empty() && !PropertiesKeyPath.empty()) {
        store::KeyValueStore& st = Store();
        const store::ProfileBlock before = Profile;
        const LONG rc = CaptureModel().Commit(st, [&](CaptureChoices&) -> LONG {
            // Every profile whose two keys open must have been written.
            store::ScopedKey defaults(st), properties(st);
            const bool bothOpen = defaults.Open(DefaultsKeyPath) == store::ERROR_SUCCESS &&
                                  properties.Open(PropertiesKeyPath) == store::ERROR_SUCCESS;
            defaults.Close();
            properties.Close();
            const int written =
                store::RestoreFactoryProfiles(st, DefaultsKeyPath, PropertiesKeyPath, &Profile);
            return bothOpen && written < store::kProfileCount ? LONG{velmo::ERROR_WRITE_FAULT}
                                                              : LONG{store::ERROR_SUCCESS};
        });
        // Rolled back: the block is the one the store still holds.
        if (rc != store::ERROR_SUCCESS)
            Profile = before;
    }
    LoadProfile(DefaultsKeyPath);
    // 6. The devices as they are now.
    if (AudioList->isEnabled())
        RebuildAudioDeviceList();
    // 7. to 12. Output controls, each only while the main window leaves it
    // enabled.
    const int factorySize = static_cast<int>(store::kFactorySizeIndex);
    if (PhotoSize->isEnabled() && PhotoSize->ItemIndex() != factorySize)
        PhotoSize->SetItemIndex(factorySize);
    if (ExportFile->isEnabled())
        ExportFile->SetItemIndex(static_cast<int>(store::kFactoryPicFormatIndex));
    if (FrameRate->isEnabled())
        FrameRate->SetItemIndex(static_cast<int>(store::kFactoryFRate));
    const bool browseEnabled = BTN_Photo_Browse->isEnabled();
    if (browseEnabled)
        PhotoPath->setText(QString::fromStdString(
            store::FactoryFolder(store::FolderKind::Pictures, ShellFolders)));
    if (PicShowDate->isEnabled())
        PicShowDate->SetChecked(store::kFactoryPicShowDate);
    if (PhotoSize->isEnabled())
        PhotoSize->SetItemIndex(factorySize);
    if (RecordCompressor->isEnabled())
        RecordCompressor->SetItemIndex(0);
    if (browseEnabled)
        VideoPath->setText(
            QString::fromStdString(store::FactoryFolder(store::FolderKind::Videos, ShellFolders)));
    if (VideoShowDate->isEnabled())
        VideoShowDate->SetChecked(store::kFactoryShowDate);
    if (Chk_CapAudio->isEnabled())
        Chk_CapAudio->SetChecked(store::kFactoryCapAudio);
    if (AudioCompressor->isEnabled())
        AudioCompressor->SetItemIndex(0);
    if (browseEnabled)
        AudioPath->setText(
            QString::fromStdString(store::FactoryFolder(store::FolderKind::Music, ShellFolders)));
}

void TSettingsForm::Btn_ApplyClick() {
    PublishChoices();
    // 1. to 3. and 5. in one commit; 4. and 6. around it.
    VolumeTimer->stop();
    (void)CaptureModel().Commit(Store(),
                                [this](CaptureChoices& written) { return ApplyWrites(written); });
    VolumeTimer->start();
}

store::LONG TSettingsForm::ApplyWrites(CaptureChoices& written) {
    store::KeyValueStore& st = Store();
    LONG first = store::ERROR_SUCCESS;
    auto failed = [&first](LONG rc) {
        if (first == store::ERROR_SUCCESS)
            first = rc;
    };
    // Each step takes the controls as they are when it writes: the size
    // change and the restart of step 5 move some of them.
    auto take = [&] {
        const CaptureChoices now = ChoicesFromControls();
        written = now;
        return now;
    };
    auto propertyKeyOpens = [&st] {
        store::ScopedKey key(st);
        return key.Open(store::kPropertyValueKeyPath) == store::ERROR_SUCCESS;
    };
    // 1. Camera options.
    if (propertyKeyOpens()) {
        StoredZoom = ZoomSlider->Value() + 100;
        ZoomValueLabel->SetCaption(QString::number(StoredZoom));
        failed(CaptureSettings::WriteCameraOptions(st, take(), FocusAvailable));
    }
    // 2. The current profile.
    if (!PropertiesKeyPath.empty()) {
        store::ScopedKey properties(st);
        if (properties.Open(PropertiesKeyPath) == store::ERROR_SUCCESS) {
            properties.Close();
            std::array<std::int32_t, store::kSliderCount> sliders{};
            for (const ImagePropertyRow& row : ImagePropertyRows)
                sliders[static_cast<std::size_t>(row.Entry)] = row.Slider->Value();
            failed(
                store::StoreCurrentProfile(st, PropertiesKeyPath, ProfileIndex, sliders, &Profile));
        }
    }
    // 3. Profile number and night mode.
    if (propertyKeyOpens()) {
        LastNightMode = Chk_NightMode->Checked();
        failed(CaptureSettings::WriteProfileAndNightMode(st, take(), !NightModeLocked));
    }
    // 5. Output settings.
    store::ScopedKey key(st);
    if (key.Open(store::kSettingValueKeyPath) != store::ERROR_SUCCESS)
        return first;
    key.Close();
    const int size = PhotoSize->ItemIndex();
    if (MainForm != nullptr && ResButtonCaption() != VideoSize->Text() && !CaptureBusy()) {
        ResetZoom();
        ApplySize(size);
    }
    CaptureChoices photo = take();
    photo.sizeIndex = size;
    written.sizeIndex = size;
    failed(CaptureSettings::WritePhotoOutput(st, photo));

    capture::TDirectShow* ds = Capture();
    if (ds && !ds->InRecord() && ds->Ready() && FrameRatePending && MainForm) {
        const int rateIndex = FrameRate->ItemIndex();
        ResetZoom();
        MainForm->StartCamera();
        FrameRatePending = false;
        DWORD zoom = 100;
        store::ScopedKey props(st);
        if (props.Open(store::kPropertyValueKeyPath) == store::ERROR_SUCCESS)
            (void)store::ReadDword(st, props.Get(), store::kZoom, &zoom);  // checked below
        if (zoom < 100 || zoom > 400)
            zoom = store::kFactoryZoom;
        ZoomSlider->SetValue(static_cast<int>(zoom) - 100);
        FrameRate->SetItemIndex(rateIndex);
    }

    const CaptureChoices output = take();
    // What step 5 stored for the photo, not what the restart left shown.
    written.sizeIndex = size;
    written.frameRateIndex = photo.frameRateIndex;
    written.picFormatIndex = photo.picFormatIndex;
    written.picFilePath = photo.picFilePath;
    written.picShowDate = photo.picShowDate;
    failed(CaptureSettings::WriteVideoAndAudioOutput(st, output));
    if (ds)
        ds->SetAudioCompressorName(output.audioCompressor);
    return first;
}

void TSettingsForm::Btn_CancelClick() {
    LoadSettings();
    hide();
}

void TSettingsForm::Btn_OKClick() {
    Btn_ApplyClick();
    hide();
}

void TSettingsForm::BTN_CloseClick() {
    hide();
    Btn_CancelClick();
}

}  // namespace velmo::app
