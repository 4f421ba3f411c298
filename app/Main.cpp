// TMainForm: layout, images, painting, mouse handling, the gray bar, the
// About panel, minimise and close, and the window procedure's dispatch.
#include "Main.h"

#include "AudioOnly.h"
#include "CaptureSettings.h"
#include "FolderMenu.h"
#include "FuncMenu.h"
#include "Res.h"
#include "ResMenu.h"
#include "Settings.h"
#include "FileLoad.h"

#include <os/Clock.h>
#include <os/DisplayMode.h>
#include <os/Files.h>
#include <os/LanguageModule.h>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace velmo::app {

namespace {

// Window messages the procedure handles beside the notifications.
constexpr velmo::UINT kWmEraseBackground = 20;
constexpr velmo::UINT kWmPaint = 15;

// Capture buttons: where each set is drawn and the hit areas, per layout.
struct ButtonGeometry {
    // Top left corner at which the button's picture is drawn.
    QPoint origin;
    int left, right, top, bottom;  // hit area, both ends included
};
// Neighbours share their boundary column: x = 285 belongs to the first and the second area.
// ReactingButton searches from left to right and so gives such a point to the left button, if that
// one reacts.
constexpr ButtonGeometry kNormalButtons[3] = {
    {{112, 597}, 112, 285, 597, 734},
    {{285, 597}, 285, 458, 597, 734},
    {{458, 597}, 458, 631, 597, 734},
};
constexpr ButtonGeometry kSmallButtons[3] = {
    {{92, 467}, 92, 223, 467, 567},
    {{223, 467}, 223, 354, 467, 567},
    {{354, 467}, 354, 485, 467, 567},
};

// The image files of the three sets; the photo set has four.
constexpr const char* kButtonImageBase[3] = {"BmpImage\\BTN_L_Camera_", "BmpImage\\BTN_Camcorder_",
                                             "BmpImage\\BTN_L_Arecorder_"};
// Slots above these counts stay null, and drawing such a state draws nothing.
constexpr int kButtonImageCount[3] = {4, 6, 6};

// Keyboard left offsets of the popups in the normal layout; in the small one
// a keyboard-opened popup goes under its button like a mouse-opened one.
constexpr int kFolderKeyLeft = 467;
constexpr int kMenuKeyLeft = 524;
constexpr int kResKeyLeft = 579;

// A pixel size, unlike a point size, does not grow with the screen's resolution setting, so the
// captions keep their proportion to the fixed pixel geometry of the controls.
QFont ArialPixels(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    return font;
}

// _exit runs no exit handlers or destructors and flushes no streams, so the flush is done by hand.
// Whatever has to be completed, such as a running recording, must be finished before this is
// called.
void EndProcessNow(int code) {
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace

// Ending the process goes through this pointer, which can be set to another function; if that one
// returns, the callers simply carry on after the call.
void (*TMainForm::ExitProcess)(int code) = EndProcessNow;

// ---------------------------------------------------------------- creation

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(os::FormCaption("TMainForm", "TMainForm"));
    resize(752, 733);
    // Without tracking, Qt reports moves only while a mouse button is held, and the capture
    // buttons could not light up under a passing pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Has to come first: the skin, the camera and the layout steps below all work on the controls
    // made here.
    CreateControls();

    // Black; hidden; placed by code; no colour keying (the region shapes it).
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Handles waiting events in the middle of construction; a handler that runs now finds the
    // controls, but bsBusinessSkinForm1 has not been created yet.
    QCoreApplication::processEvents();
    hide();
    DirectShow1->SetShowStreamDebug(false);
    DirectShow1->SetGraphRot(false);
    bsBusinessSkinForm1 = new skin::TbsBusinessSkinForm(this);
    bsBusinessSkinForm1->SetAlphaBlend(false);
    bsBusinessSkinForm1->SetMagnetic(false);
    if (SmallScreenMode)
        resize(576, 570);
    // The window's own polygon, which always has its points.
    (void)bsBusinessSkinForm1->SetWindowRegion(WindowPolygon(SmallScreenMode), Qt::WindingFill);
    LastVID.clear();
    LastPID.clear();
    SetTitleButtonsFocusable(false);
    if (!SmallScreenMode)
        resize(width(), 733);

    // The skin of every skinned control of the window.
    bsSkinData1->SetSkinEffects(true);
    // A skin that cannot be loaded ends the construction with an exception. The destructor, and
    // with it FormDestroy, does not run for a window whose constructor throws; at this point
    // OpenCameraAndReadStore has not run either.
    if (!bsSkinData1->LoadFromFile(ProgramRelativePath("lumen\\skin.ini")))
        throw FileLoadError("lumen\\skin.ini");

    OpenCameraAndReadStore();
    if (SmallScreenMode)
        ApplySmallLayout();

    // Centred on the primary display, a little above the middle.
    if (auto mode = os::GetPrimaryDisplayMode()) {
        // The 30 added to the height moves the window up by 15 pixels. On a 1920x1080 display the
        // 752x733 window goes to x = (1920 - 752) / 2 = 584 and y = (1080 - 763) / 2 = 158.
        // Without a display mode the window is not moved.
        const int screenW = static_cast<int>(mode->width);
        const int screenH = static_cast<int>(mode->height);
        move((screenW - width()) / 2, (screenH - (height() + 30)) / 2);
    }

    SavePictureDialog.Title = LoadResString(_Str_SavePic);
    SaveVideoDialog.Title = LoadResString(_Str_SaveVid);
    SaveAudioDialog.Title = LoadResString(_Str_SaveAud);

    LoadCaptureButtonImages();
    LeaveTrackingArmed = false;
    RegisterSessionNotification();
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

// Builds the controls at their places in the normal layout, with the window or one of its panels
// as parent; ApplySmallLayout shifts them afterwards. Handlers are connected here too, so a new
// control needs its skin, its place in the Tab order and its entry in the name table added in this
// method.
void TMainForm::CreateControls() {
    DirectShow1 = new capture::TDirectShow(this);
    DirectShow1->ApplyKamviewFormProperties();
    DirectShow1->setGeometry(52, 80, 640, 480);
    DirectShow1->setFocusPolicy(Qt::NoFocus);
    DirectShow1->SetOnRecordFileLimit(
        [this](capture::TDirectShow*, void*) { DirectShow1RecordFileLimit(); });
    DirectShow1->SetOnRecordDiskFull(
        [this](capture::TDirectShow*, void*) { DirectShow1RecordDiskFull(); });

    PicturePanel = new TPanel(this);
    PicturePanel->setGeometry(52, 80, 640, 480);
    PicturePanel->hide();
    PreviewImage = new TImage(PicturePanel);
    PreviewImage->setGeometry(0, 0, 640, 480);
    PreviewImage->SetAutoSize(true);
    PreviewImage->SetStretch(true);

    AboutPanel = new TPanel(this);
    AboutPanel->setGeometry(52, 80, 640, 482);
    AboutPanel->hide();
    AboutImage = new TImage(AboutPanel);
    AboutImage->setGeometry(95, 140, 463, 200);
    AboutImage->SetAutoSize(true);
    AboutImage->OnClick = [this] { AboutImageClick(); };

    bsSkinData1 = new skin::TbsSkinData(this);

    BTN_Folder = new skin::TbsSkinMenuButton(this, "toolmenubutton");
    BTN_Folder->setGeometry(483, 0, 58, 44);
    BTN_Folder->setToolTip(os::FormCaption("TMainForm", "BTN_Folder.Hint"));
    BTN_Folder->SetTrackButtonMode(true);
    BTN_Menu = new skin::TbsSkinMenuButton(this, "menubutton2");
    BTN_Menu->setGeometry(542, 0, 52, 44);
    BTN_Res = new skin::TbsSkinMenuButton(this, "bigtoolmenubutton");
    BTN_Res->setGeometry(595, 0, 87, 44);
    BTN_Res->SetUseSkinFont(false);
    BTN_Res->setFont(ArialPixels(13));
    BTN_Res->SetFontColor(Qt::white);
    BTN_Res->SetCaption(QStringLiteral("640x480"));
    BTN_Min = new skin::TbsSkinButton(this, "buttonMin");
    BTN_Min->setGeometry(700, 13, 18, 20);
    BTN_Min->SetUseSkinSize(true);
    BTN_Maxi = new skin::TbsSkinButton(this, "buttonMax");
    BTN_Maxi->setGeometry(818, 13, 18, 20);
    BTN_Maxi->hide();
    BTN_Close = new skin::TbsSkinButton(this, "buttonClose");
    BTN_Close->setGeometry(718, 13, 18, 20);
    // The casts give the braced list one element type, which the loop needs to deduce it. The skin
    // object is still empty here; the constructor loads its file after this method has returned.
    for (skin::TbsSkinButton* b :
         {static_cast<skin::TbsSkinButton*>(BTN_Folder),
          static_cast<skin::TbsSkinButton*>(BTN_Menu), static_cast<skin::TbsSkinButton*>(BTN_Res),
          BTN_Min, BTN_Maxi, BTN_Close})
        b->SetSkinData(bsSkinData1);

    BTN_Folder->OnMouseUp = [this](skin::TbsSkinControl*, Qt::MouseButton, Qt::KeyboardModifiers,
                                   int, int) { BTN_FolderMouseUp(); };
    BTN_Folder->OnKeyUp = [this](skin::TbsSkinControl*, int& key, Qt::KeyboardModifiers) {
        BTN_FolderKeyUp(key);
    };
    BTN_Menu->OnMouseUp = [this](skin::TbsSkinControl*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                 int) { BTN_MenuMouseUp(); };
    BTN_Menu->OnKeyUp = [this](skin::TbsSkinControl*, int& key, Qt::KeyboardModifiers) {
        BTN_MenuKeyUp(key);
    };
    BTN_Res->OnMouseUp = [this](skin::TbsSkinControl*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                int) { BTN_ResMouseUp(); };
    BTN_Res->OnKeyUp = [this](skin::TbsSkinControl*, int& key, Qt::KeyboardModifiers) {
        BTN_ResKeyUp(key);
    };
    BTN_Min->OnClick = [this](skin::TbsSkinControl*) { BTN_MinClick(); };
    BTN_Close->OnClick = [this](skin::TbsSkinControl*) { BTN_CloseClick(); };
    // A left press ends the program at once, without waiting for the release; the OnClick handler
    // above leads to the same end for a click that arrives by another way.
    BTN_Close->OnMouseDown = [this](skin::TbsSkinControl*, Qt::MouseButton button,
                                    Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton)
            BTN_CloseMouseDown();
    };

    GrayBar = new TPanel(this);
    GrayBar->setGeometry(52, 520, 640, 41);
    GrayBar->SetColor(Qt::black);
    GrayBar->setFont(ArialPixels(13));
    GrayBar->hide();
    // The name is both the object name and the key of the caption text, so changing it also
    // changes which caption is looked up. The buttons start hidden, apart from the bar's own
    // visibility.
    auto makeBarButton = [this](const char* name, int left) {
        auto* b = new skin::TbsSkinButton(GrayBar, "button");
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 4, 81, 33);
        b->SetSkinData(bsSkinData1);
        b->SetUseSkinFont(false);
        b->setFont(ArialPixels(13));
        b->SetFontColor(Qt::white);
        b->SetCaption(os::FormCaption("TMainForm", name));
        b->hide();
        return b;
    };
    // The width rules of TFuncPopMenu resize or move these three for some interface languages, so
    // a change of these places has to be checked against the numbers there.
    PreviewBtn = makeBarButton("PreviewBtn", 189);
    SaveBtn = makeBarButton("SaveBtn", 280);
    DeleteBtn = makeBarButton("DeleteBtn", 372);
    PreviewBtn->OnClick = [this](skin::TbsSkinControl*) { PreviewBtnClick(); };
    SaveBtn->OnClick = [this](skin::TbsSkinControl*) { SaveBtnClick(); };
    DeleteBtn->OnClick = [this](skin::TbsSkinControl*) { DeleteBtnClick(); };

    // The focus targets of the capture buttons lie below the visible window.
    auto makeFocusButton = [this](const char* name, int left) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 856, 75, 25);
        b->setAutoDefault(true);  // Enter clicks it as Space does
        // Reached with Tab and not by a mouse click; the mouse goes through the hit areas instead.
        b->setFocusPolicy(Qt::TabFocus);
        // Sends the button's focus changes through eventFilter, which redraws the matching capture
        // button.
        b->installEventFilter(this);
        return b;
    };
    Button1 = makeFocusButton("Button1", 256);
    Button2 = makeFocusButton("Button2", 340);
    Button3 = makeFocusButton("Button3", 424);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Tab goes through the three capture buttons and then the title buttons from left to right;
    // the latter take part only while SetTitleButtonsFocusable has them switched on.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, BTN_Folder);
    setTabOrder(BTN_Folder, BTN_Menu);
    setTabOrder(BTN_Menu, BTN_Res);
    setTabOrder(BTN_Res, BTN_Min);
    setTabOrder(BTN_Min, BTN_Close);

    RecTimer = new QTimer(this);
    // Only the interval is set here; unlike HideGrayBar, this timer is not started.
    RecTimer->setInterval(500);
    connect(RecTimer, &QTimer::timeout, this, [this] { RecTimerTimer(); });
    HideGrayBar = new QTimer(this);
    HideGrayBar->setInterval(1000);
    connect(HideGrayBar, &QTimer::timeout, this, [this] { HideGrayBarTimer(); });
    // The first tick comes after one second and stops the timer. Until then BTN_ResMouseUp ignores
    // clicks.
    HideGrayBar->start();

    // Controls are known by their names (the language module's captions,
    // the re-reading of forms).
    const std::pair<QObject*, const char*> names[] = {
        {DirectShow1, "DirectShow1"},   {PicturePanel, "PicturePanel"},
        {PreviewImage, "PreviewImage"}, {AboutPanel, "AboutPanel"},
        {AboutImage, "AboutImage"},     {BTN_Folder, "BTN_Folder"},
        {BTN_Menu, "BTN_Menu"},         {BTN_Res, "BTN_Res"},
        {BTN_Min, "BTN_Min"},           {BTN_Maxi, "BTN_Maxi"},
        {BTN_Close, "BTN_Close"},       {GrayBar, "GrayBar"},
        {bsSkinData1, "bsSkinData1"},   {RecTimer, "RecTimer"},
        {HideGrayBar, "HideGrayBar"},
    };
    // The bar buttons and the focus buttons are absent from the table because the helpers that
    // made them have already named them.
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
}

void TMainForm::ApplySmallLayout() {
    DirectShow1->setGeometry(39, 62, 500, 375);
    // Only left and width change; the top is worked out by ShowGrayBar each time the bar appears.
    GrayBar->setGeometry(39, GrayBar->y(), 500, GrayBar->height());
    // The still and the About picture lie over the preview, as they do in
    // the normal layout: at its place, in the small layout's sizes.
    AboutPanel->setGeometry(QRect(DirectShow1->pos(), QSize(502, 377)));
    PicturePanel->setGeometry(DirectShow1->geometry());
    PreviewImage->resize(500, 375);
    PreviewImage->SetStretch(true);
    PreviewImage->SetAutoSize(false);
    BTN_Folder->move(313, BTN_Folder->y());
    BTN_Menu->move(372, BTN_Menu->y());
    BTN_Res->move(425, BTN_Res->y());
    BTN_Min->move(530, BTN_Min->y());
    BTN_Close->move(548, BTN_Close->y());
    AboutImage->move(20, 87);
}

// The files are numbered from 1 and the states from 0: state 0 of the photo set in the small
// layout is read from BmpImage\BTN_L_Camera_1_mini.bmp. All six slots of a set are emptied first,
// so those without a file are null and not left over from an earlier load.
void TMainForm::LoadCaptureButtonImages() {
    const char* suffix = SmallScreenMode ? "_mini.bmp" : ".bmp";
    for (int set = 0; set < 3; ++set) {
        for (int i = 0; i < 6; ++i)
            buttonImages_[set][i] = QImage();
        for (int i = 0; i < kButtonImageCount[set]; ++i) {
            const std::string name =
                std::string(kButtonImageBase[set]) + std::to_string(i + 1) + suffix;
            buttonImages_[set][i] = LoadBitmapFile(name);
        }
    }
}

// Called at the end of the constructor. Start-up fills SettingsForm after MainForm, so the pointer
// can still be null here, and then there is nothing to reapply.
void TMainForm::FormCreate() {
    if (SettingsForm)
        SettingsForm->ReapplyCameraOptions();
}

void TMainForm::FormDestroy() {
    // The camctl handle holds the camera's control binding; a window that
    // goes away gives it back, as an unplugged camera does.
    CloseCameraHandle();
    for (auto& set : buttonImages_)
        for (QImage& image : set)
            image = QImage();
}

QPolygon TMainForm::WindowPolygon(bool small) {
    if (small)
        return QPolygon({{0, 3},
                         {1, 2},
                         {2, 1},
                         {3, 0},
                         {573, 0},
                         {574, 1},
                         {575, 2},
                         {576, 3},
                         {576, 569},
                         {575, 570},
                         {1, 570},
                         {0, 569}});
    // The short steps at the corners round them off. The right edge lies at x = 744, so the
    // columns beyond it of the 752 wide window are cut away, while the lower edge matches the
    // height of 733. The small polygon uses the full 576x570.
    return QPolygon({{0, 5},     {1, 3},   {2, 2},   {3, 1},     {5, 0},     {739, 0},   {741, 1},
                     {742, 2},   {743, 3}, {744, 5}, {744, 728}, {743, 730}, {742, 731}, {741, 732},
                     {739, 733}, {5, 733}, {3, 732}, {2, 731},   {1, 730},   {0, 728}});
}

// ---------------------------------------------------------------- buttons

QRect TMainForm::HitArea(int index) const {
    // QRect's constructor from two points counts both corners as inside, which fits the inclusive
    // limits of the table: the first normal button is 285 - 112 + 1 = 174 wide and 734 - 597 + 1 =
    // 138 high.
    const ButtonGeometry& g = (SmallScreenMode ? kSmallButtons : kNormalButtons)[index];
    return QRect(QPoint(g.left, g.top), QPoint(g.right, g.bottom));
}

QPoint TMainForm::CaptureButtonOrigin(int index) const {
    return (SmallScreenMode ? kSmallButtons : kNormalButtons)[index].origin;
}

// The index must be 0 to 2; it is used unchecked, as in HitArea and CaptureButtonOrigin.
QPushButton* TMainForm::FocusButton(int index) const {
    QPushButton* const buttons[3] = {Button1, Button2, Button3};
    return buttons[index];
}

// Returns 1 to 3, or 0 when no button reacts, so callers subtract 1 before they index. Both
// conditions matter: ShowGrayBar takes buttons away through ButtonAvailable, while
// PressCaptureButton leaves that alone and only disables the focus buttons of the other two.
int TMainForm::ReactingButton(const QPoint& p) const {
    for (int i = 0; i < 3; ++i) {
        if (HitArea(i).contains(p) && ButtonAvailable[i] && FocusButton(i)->isEnabled())
            return i + 1;
    }
    return 0;
}

// Returns null for an index or state out of range and also for an empty slot, such as state 4 of
// the photo set. The pointer leads into buttonImages_, so its picture changes when the images are
// loaded again.
const QImage* TMainForm::CaptureButtonImage(int index, int state) const {
    if (index < 0 || index > 2 || state < 0 || state > 5)
        return nullptr;
    const QImage& image = buttonImages_[index][state];
    return image.isNull() ? nullptr : &image;
}

// A picture may be larger than the hit area, so the area to repaint is the union of both over all
// states. With the hit area alone, the edge of a larger picture would stay on screen after a
// change of state.
QRect TMainForm::CaptureButtonRect(int index) const {
    QRect r = HitArea(index);
    for (const QImage& image : buttonImages_[index])
        if (!image.isNull())
            r |= QRect(CaptureButtonOrigin(index), image.size());
    return r;
}

// Stores the state and shows it. As the callers use them, 0 is plain, 1 highlighted, 2 pressed and
// 3 unavailable. A button that is not available is shown as 3 whatever was asked for, but the
// asked state is what gets stored, so it appears once the button is available again.
void TMainForm::DrawCaptureButton(int index, int state) {
    if (index < 0 || index > 2)
        return;
    ButtonState[index] = state;
    int shown = state;
    if (!ButtonAvailable[index]) {
        shown = 3;
        SetFocusButtonEnabled(index, false);
    }
    // Inside a paint the button is drawn now; otherwise its place is
    // repainted from the state just stored.
    if (canvas_) {
        if (const QImage* image = CaptureButtonImage(index, shown))
            canvas_->drawImage(CaptureButtonOrigin(index), *image);
    } else {
        update(CaptureButtonRect(index));
    }
}

void TMainForm::ResetCaptureButtons() {
    // Availability must be back for all three before anything is drawn; otherwise
    // DrawCaptureButton would show state 3 and disable the focus buttons again.
    for (int i = 0; i < 3; ++i) {
        ButtonAvailable[i] = true;
        SetFocusButtonEnabled(i, true);
    }
    for (int i = 0; i < 3; ++i)
        DrawCaptureButton(i, 0);
    ButtonPressed = {false, false, false};
}

std::array<skin::TbsSkinButton*, 5> TMainForm::TitleButtons() const {
    return {BTN_Folder, BTN_Menu, BTN_Res, BTN_Min, BTN_Close};
}

// Lets the five title buttons take the keyboard focus or not. It is switched on when a capture
// focus button is entered, and off at creation, after a popup was opened with the mouse and on
// minimising.
void TMainForm::SetTitleButtonsFocusable(bool on) {
    for (skin::TbsSkinButton* b : TitleButtons())
        b->SetCanFocused(on);
}

// ---------------------------------------------------------------- painting

void TMainForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Marks that a paint is in progress: PaintWindow and DrawCaptureButton then draw at once. It
    // points at a local object, so it must be null again before this function returns.
    canvas_ = &painter;
    MainWndProc(kWmPaint, 0, 0);
    canvas_ = nullptr;
}

void TMainForm::PaintWindow(QPainter& painter) {
    // Drawn before the buttons, which lie on top of it. Until the backdrop is loaded, the black
    // window background shows.
    if (PreviewBackdrop && !PreviewBackdrop->isNull())
        painter.drawImage(0, 0, *PreviewBackdrop);
    for (int i = 0; i < 3; ++i)
        DrawCaptureButton(i, ButtonState[i]);
}

void TMainForm::FormPaint() {}

// ---------------------------------------------------------------- messages

velmo::LRESULT TMainForm::WindowProc(velmo::UINT message, velmo::WPARAM wParam,
                                     velmo::LPARAM lParam) {
    return MainWndProc(message, wParam, lParam);
}

velmo::LRESULT TMainForm::MainWndProc(const os::Message& message) {
    return MainWndProc(message.message, message.wParam, message.lParam);
}

// Qt's paint, move and leave events are turned into window messages and meet the other
// notifications here. A case that ends with break goes on to DefaultWndProc and its hook; one that
// returns answers the message itself, and the hook does not see it.
velmo::LRESULT TMainForm::MainWndProc(velmo::UINT message, velmo::WPARAM wParam,
                                      velmo::LPARAM lParam) {
    switch (message) {
        case kWmEraseBackground:
            update();
            break;
        case kWmPaint:
            // From a paint event the window is drawn now; a paint message that
            // arrives on its own asks for one.
            if (canvas_) {
                PaintWindow(*canvas_);
            } else {
                update();
            }
            break;
        case os::WM_WTSSESSION_CHANGE:
            WMSessionChange(wParam);
            return 0;
        case os::WM_QUERYENDSESSION:
            // A nonzero answer agrees to the end of the session. Nothing is finished yet, as
            // another program may still refuse; that waits for WM_ENDSESSION.
            return 1;
        case os::WM_ENDSESSION:
            // Must come before ExitProcess, since the default function behind it runs no
            // destructors that could still finish the recording.
            FinishRecordingBeforeExit();
            ExitProcess(0);
            return 0;
        case os::WM_POWERBROADCAST:
            WMPowerBroadcast(wParam);
            break;
        case os::WM_MOVE:
            if (AudioOnlyForm && AudioOnlyForm->isVisible()) {
                // The position comes as two 16-bit words. The signed cast keeps places left of or
                // above the primary screen: 0xFFF6 becomes -10 and not 65526.
                const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
                const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
                // The audio window follows at a fixed distance: with the main window at (100, 50)
                // in the normal layout it goes to (385, 350).
                AudioOnlyForm->move(x + (SmallScreenMode ? 210 : 285),
                                    y + (SmallScreenMode ? 220 : 300));
            }
            break;
        case os::WM_MOUSELEAVE:
            // The next leave counts only after FormMouseMove has armed the tracking again.
            LeaveTrackingArmed = false;
            HoveredButton = 0;
            // ResetCaptureButtons makes all three buttons available, which must not happen during
            // a review or a recording just because the pointer left the window.
            if (!ReviewPending && !DirectShow1->InRecord())
                ResetCaptureButtons();
            break;
        case os::WM_DEVICECHANGE:
            WMDeviceChange(wParam, lParam);
            return 1;
        case os::kCameraArrivedMessage:
            WMCameraArrived(wParam);
            break;
        default:
            break;
    }
    return DefaultWndProc(message, wParam, lParam);
}

// Takes the messages that MainWndProc did not answer itself. The hook, when set, only gets to see
// them: the result is 0 whatever it does.
velmo::LRESULT TMainForm::DefaultWndProc(velmo::UINT message, velmo::WPARAM wParam,
                                         velmo::LPARAM lParam) {
    if (OnDefaultWndProc)
        OnDefaultWndProc(message, wParam, lParam);
    return 0;
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QPoint p = event->pos();
    // Packs y into the high and x into the low word. Going through 16 unsigned bits first keeps
    // the sign bits of a negative x out of y: (-10, 20) becomes 0x0014FFF6, which the WM_MOVE case
    // turns back into the same numbers.
    const velmo::LPARAM position = static_cast<velmo::LPARAM>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y())) << 16) |
        static_cast<std::uint16_t>(p.x()));
    MainWndProc(os::WM_MOVE, 0, position);
}

void TMainForm::leaveEvent(QEvent* event) {
    // A leave that no move over the bare surface preceded is not passed on, so the buttons are not
    // reset for it.
    if (LeaveTrackingArmed)
        MainWndProc(os::WM_MOUSELEAVE, 0, 0);
    QWidget::leaveEvent(event);
}

void TMainForm::changeEvent(QEvent* event) {
    // Qt sends the same event for gaining and losing activation; isActiveWindow tells the two
    // apart.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
    QWidget::changeEvent(event);
}

void TMainForm::SetFocusButtonEnabled(int index, bool on) {
    QPushButton* button = FocusButton(index);
    // DrawCaptureButton calls this for an unavailable button on each paint, so an unchanged state
    // has to end here without touching the widget.
    if (button->isEnabled() == on)
        return;
    // A disabled window keeps the focus on the original platform; here the
    // focus moves on to the next control, which is not the user entering or
    // leaving a focus button.
    const bool wasGuarded = focusMoveByDisabling_;
    focusMoveByDisabling_ = true;
    button->setEnabled(on);
    // Puts back the earlier value and not simply false, so that a nested call does not lift the
    // guard of the outer one.
    focusMoveByDisabling_ = wasGuarded;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // While SetFocusButtonEnabled holds its guard, focus changes are ignored. Without that,
    // disabling one button would pass the focus on and run the Enter handler of the next, which
    // would highlight it.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        !focusMoveByDisabling_) {
        const bool in = event->type() == QEvent::FocusIn;
        if (watched == Button1)
            in ? Button1Enter() : Button1Exit();
        else if (watched == Button2)
            in ? Button2Enter() : Button2Exit();
        else if (watched == Button3)
            in ? Button3Enter() : Button3Exit();
    }
    // The event is only observed; the base filter lets it go on to the button.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- overlay

void TMainForm::FormActivate() {
    // Acts only while the audio window is shown and this window is not, and skips the call when
    // the state is already right. FormDeactivate is the counterpart under the same conditions.
    if (AudioOnlyForm && AudioOnlyForm->isVisible() && !AudioOnlyForm->StayOnTop() && !isVisible())
        AudioOnlyForm->SetStayOnTop(true);
}

void TMainForm::FormDeactivate() {
    if (AudioOnlyForm && AudioOnlyForm->isVisible() && AudioOnlyForm->StayOnTop() && !isVisible())
        AudioOnlyForm->SetStayOnTop(false);
}

// ---------------------------------------------------------------- mouse

// Mouse events that a child control left unhandled reach the form too; the
// form's own handlers are for its bare surface only, as a child window's
// mouse never reaches its parent.
bool TMainForm::OnBareSurface(const QMouseEvent* event) const {
    return childAt(event->position().toPoint()) == nullptr;
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
    if (!OnBareSurface(event))
        return;
    const QPoint p = event->position().toPoint();
    FormMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
    if (!OnBareSurface(event))
        return;
    const QPoint p = event->position().toPoint();
    FormMouseMove(event->modifiers(), p.x(), p.y());
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    if (!OnBareSurface(event))
        return;
    const QPoint p = event->position().toPoint();
    FormMouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TMainForm::FormMouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (!LeaveTrackingArmed) {
        // Qt reports the leave by itself; arming only decides whether it
        // reaches the window procedure.
        LeaveTrackingArmed = true;
    }
    // A number from 1 to 3, as in HoveredButton; the arrays are indexed with k - 1.
    const int k = ReactingButton(QPoint(x, y));
    if (k != 0) {
        // Redraws only when the pointer reaches another button, so moves within the same one cost
        // nothing. A pressed button keeps its pressed picture, and while the gray bar is up the
        // buttons stay as ShowGrayBar left them.
        if (!ButtonPressed[k - 1] && HoveredButton != k && !GrayBarShown) {
            HoveredButton = k;
            // Goes first because it sets all three to state 0: that takes the highlight off the
            // button the pointer came from, and the next line gives it to the new one.
            ResetCaptureButtons();
            DrawCaptureButton(k - 1, 1);
        }
    } else if (HoveredButton != 0 && !GrayBarShown) {
        HoveredButton = 0;
        ResetCaptureButtons();
    }
}

void TMainForm::FormMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // A mouse event that arrives while a handler is still running is dropped. FormMouseUp shares
    // the flag, so a release cannot start an action in the middle of a press either.
    if (mouseHandlerBusy_)
        return;
    mouseHandlerBusy_ = true;
    HideAboutPanel();
    if (button == Qt::LeftButton) {
        const QPoint p(x, y);
        const auto reacts = [&](int k) {
            return HitArea(k - 1).contains(p) && ButtonAvailable[k - 1] &&
                   FocusButton(k - 1)->isEnabled();
        };
        bool pressed = false;
        // Without an open camera no button takes the press, and it moves the window instead.
        if (CameraOpen) {
            // With HoveredButton at 0, whichever button reacts may take the press; with 1 to 3,
            // only that one can. At x = 285, which lies in two areas, a hover on button 2 thus
            // keeps button 1 from taking it.
            if (reacts(1) && HoveredButton != 2 && HoveredButton != 3) {
                PressCaptureButton(0);
                pressed = true;
            } else if (reacts(2) && HoveredButton != 1 && HoveredButton != 3) {
                PressCaptureButton(1);
                pressed = true;
            } else if (reacts(3) && HoveredButton != 1 && HoveredButton != 2) {
                PressCaptureButton(2);
                pressed = true;
            }
        }
        if (!pressed) {
            // The window has no frame to be moved by, so a left press that no button took drags it
            // by its surface.
            ++WindowDragRequests;
            bsBusinessSkinForm1->StartMoveByCaption();
        }
    }
    // Both mouse handlers stay blocked until this line is reached, so nothing after the flag is
    // set may return early.
    mouseHandlerBusy_ = false;
}

// Shows the button as pressed and locks the other two; the capture itself starts with the release,
// in FormMouseUp.
void TMainForm::PressCaptureButton(int index) {
    ButtonPressed[index] = true;
    for (int i = 0; i < 3; ++i)
        DrawCaptureButton(i, i == index ? 2 : 3);
    // ButtonAvailable keeps its value here. The disabled focus buttons are what stops the other
    // two from reacting to the mouse, until ResetCaptureButtons enables them again.
    for (int i = 0; i < 3; ++i) {
        if (i != index) {
            SetFocusButtonEnabled(i, false);
            ButtonPressed[i] = false;
        }
    }
}

void TMainForm::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (mouseHandlerBusy_ || button != Qt::LeftButton)
        return;
    mouseHandlerBusy_ = true;
    const QPoint p(x, y);
    const auto reacts = [&](int k) {
        return HitArea(k - 1).contains(p) && ButtonAvailable[k - 1] &&
               FocusButton(k - 1)->isEnabled();
    };
    // Each of the three tests reads the state that the action before it has left. After a press on
    // button 1 at x = 285, button 2 contains the point as well, but PressCaptureButton has
    // disabled its focus button, so it does not react unless that changed in between.
    if (reacts(1))
        PhotoAction(false);
    if (reacts(2))
        VideoAction(false);
    if (reacts(3))
        AudioAction(false);
    mouseHandlerBusy_ = false;
}

// ---------------------------------------------------------------- gray bar

bool TMainForm::CaptureFormatBelowVga() const {
    // One dimension is enough: 640x360 counts as below, 640x480 does not.
    const auto& header = DirectShow1->CaptureFormat().bmiHeader;
    return header.biWidth < 640 || header.biHeight < 480;
}

void TMainForm::ShowGrayBar() {
    GrayBarShown = true;
    // Disabled while it slides up, so that its buttons cannot be clicked before it is in place.
    GrayBar->setEnabled(false);
    // Only the button of the mode that was used stays available; a CaptureMode outside 0 to 2
    // leaves none. It must be set before the drawing loop, which shows the others as state 3 and
    // disables their focus buttons.
    ButtonAvailable = {false, false, false};
    if (CaptureMode >= 0 && CaptureMode <= 2)
        ButtonAvailable[CaptureMode] = true;
    for (int i = 0; i < 3; ++i)
        DrawCaptureButton(i, 1);

    // The lower edge of the preview, on which the bar stands: 62 + 375 = 437 in the small layout
    // and 80 + 480 = 560 in the normal one. It has to follow any change of the preview's geometry.
    const int base = SmallScreenMode ? 437 : 560;
    if (CaptureFormatBelowVga()) {
        GrayBar->setGeometry(GrayBar->x(), base - 41, GrayBar->width(), 41);
        GrayBar->show();
    } else {
        GrayBar->setGeometry(GrayBar->x(), base, GrayBar->width(), 0);
        GrayBar->show();
        // Eight steps with the heights 2, 7, 12 and so on up to 37, the lower edge staying at
        // base: at height 7 in the normal layout the top is 553. The full height of 41 is set
        // after the loop.
        for (int h = 2; h <= 37; h += 5) {
            GrayBar->setGeometry(GrayBar->x(), base - h, GrayBar->width(), h);
            // Paints at once; update would only queue a paint, and the loop does not return to the
            // event loop between its steps.
            GrayBar->repaint();
            os::Sleep(1);
        }
        GrayBar->setGeometry(GrayBar->x(), base - 41, GrayBar->width(), 41);
    }
    GrayBar->raise();
    GrayBar->setEnabled(true);
}

void TMainForm::RetractGrayBar() {
    GrayBarShown = false;
    // For small formats the bar itself stays in place and only its buttons go; for the others the
    // whole bar is hidden.
    if (CaptureFormatBelowVga()) {
        DeleteBtn->hide();
        SaveBtn->hide();
        PreviewBtn->hide();
    } else {
        GrayBar->hide();
    }
    // The button of the mode that was used is highlighted and gets the focus back. When the focus
    // really changes, eventFilter also runs that button's Enter handler, which makes the title
    // buttons focusable.
    switch (CaptureMode) {
        case 1:
            DrawCaptureButton(1, 1);
            Button2->setFocus(Qt::OtherFocusReason);
            break;
        case 2:
            DrawCaptureButton(2, 1);
            Button3->setFocus(Qt::OtherFocusReason);
            break;
        default:
            DrawCaptureButton(0, 1);
            Button1->setFocus(Qt::OtherFocusReason);
            break;
    }
}

void TMainForm::HideGrayBarTimer() {
    // Stopping first makes each start of the timer good for one run.
    HideGrayBar->stop();
    if (SettingsReloadPending) {
        // Holds up the whole interface for a second, as the tick is handled on the event loop's
        // thread.
        os::Sleep(1000);
        if (SettingsForm)
            SettingsForm->LoadSettings();
        SettingsReloadPending = false;
        // During a review, or with the video or audio button pressed, the size controls are left
        // as they are. The pending flag is cleared all the same, so no later tick enables them on
        // behalf of this reload.
        if (!ReviewPending && !ButtonPressed[1] && !ButtonPressed[2]) {
            BTN_Res->setEnabled(true);
            if (SettingsForm) {
                SettingsForm->VideoSize->setEnabled(true);
                SettingsForm->PhotoSize->setEnabled(true);
            }
        }
        ResolutionChanging = false;
    }
    GrayBar->SetCaption(QString());
}

// ---------------------------------------------------------------- About, minimise, close

void TMainForm::HideAboutPanel() {
    AboutPanel->hide();
}

void TMainForm::AboutImageClick() {
    HideAboutPanel();
}

void TMainForm::BTN_MinClick() {
    showMinimized();
    HideAboutPanel();
    SetTitleButtonsFocusable(false);
}

void TMainForm::BTN_CloseClick() {
    FinishRecordingBeforeExit();
    ExitProcess(0);
}

void TMainForm::BTN_CloseMouseDown() {
    FinishRecordingBeforeExit();
    ExitProcess(0);
}

// ---------------------------------------------------------------- popups

void TMainForm::OpenPopup(QWidget* popup, int left, bool keyboard) {
    if (!popup)
        return;
    // The title buttons start at the top edge and are 44 high, so the popup begins right at their
    // lower edge.
    popup->move(x() + left, y() + 44);
    popup->show();
    // Set its place again: this also raises it to the top.
    popup->setGeometry(popup->geometry());
    popup->raise();
    // A popup opened by key takes activation and focus, so that the following keys reach it; one
    // opened with the mouse is only shown.
    if (keyboard) {
        popup->activateWindow();
        popup->setFocus(Qt::TabFocusReason);
    }
}

void TMainForm::BTN_FolderMouseUp() {
    OpenPopup(FolderPopMenu, BTN_Folder->x(), false);
    SetTitleButtonsFocusable(false);
}

void TMainForm::BTN_MenuMouseUp() {
    OpenPopup(FuncPopMenu, BTN_Menu->x(), false);
    HideAboutPanel();
    SetTitleButtonsFocusable(false);
}

void TMainForm::BTN_ResMouseUp() {
    // While the timer runs, a reload of the settings may still be waiting, and with it the
    // decision whether the size may be changed.
    if (HideGrayBar->isActive())
        return;
    OpenPopup(ResPopMenu, BTN_Res->x(), false);
    if (ResPopMenu && SettingsForm)
        ResPopMenu->HighlightRow(CaptureModel().Choices().sizeIndex);
    HideAboutPanel();
    SetTitleButtonsFocusable(false);
}

// In the normal layout the fixed offset is used: the folder popup opens at 467 by key, but at 483,
// the button's own place, with the mouse. In the small layout both ways give the button's x.
int TMainForm::KeyboardPopupLeft(int normalLeft, const QWidget* button) const {
    return SmallScreenMode ? button->x() : normalLeft;
}

void TMainForm::BTN_FolderKeyUp(int key) {
    // 13 is Enter and 32 is Space; another key opens nothing but still closes the About panel, as
    // in the two handlers below.
    if (key == 13 || key == 32)
        OpenPopup(FolderPopMenu, KeyboardPopupLeft(kFolderKeyLeft, BTN_Folder), true);
    HideAboutPanel();
}

void TMainForm::BTN_MenuKeyUp(int key) {
    if (key == 13 || key == 32)
        OpenPopup(FuncPopMenu, KeyboardPopupLeft(kMenuKeyLeft, BTN_Menu), true);
    HideAboutPanel();
}

void TMainForm::BTN_ResKeyUp(int key) {
    if (key == 13 || key == 32)
        OpenPopup(ResPopMenu, KeyboardPopupLeft(kResKeyLeft, BTN_Res), true);
    HideAboutPanel();
}

// ---------------------------------------------------------------- focus buttons

void TMainForm::FocusButtonEnter(int index) {
    // From here on Tab can move from the capture buttons to the title buttons.
    SetTitleButtonsFocusable(true);
    DrawCaptureButton(index, 1);
}

void TMainForm::Button1Enter() {
    FocusButtonEnter(0);
}
void TMainForm::Button2Enter() {
    FocusButtonEnter(1);
}
void TMainForm::Button3Enter() {
    FocusButtonEnter(2);
}
void TMainForm::Button1Exit() {
    // State 0 is only a request: if the button is not available, DrawCaptureButton still shows
    // state 3.
    DrawCaptureButton(0, 0);
}
void TMainForm::Button2Exit() {
    DrawCaptureButton(1, 0);
}
void TMainForm::Button3Exit() {
    DrawCaptureButton(2, 0);
}
void TMainForm::Button1Click() {
    // The focus buttons pass true to the actions, while FormMouseUp passes false for the same
    // button used with the mouse.
    PhotoAction(true);
    HideAboutPanel();
}
void TMainForm::Button2Click() {
    VideoAction(true);
    HideAboutPanel();
}
void TMainForm::Button3Click() {
    AudioAction(true);
    HideAboutPanel();
}

}  // namespace velmo::app
