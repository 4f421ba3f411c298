// skin-gallery: shows every skinned control of the "lumen" skin in every
// state, the plain look used when a skin name is missing, every BmpImage
// picture, and the main and settings windows put together from them. With
// --png FILE it writes the contact sheet and exits (no display needed).
#include "ContactSheet.h"

#include <skin/TbsBusinessSkinForm.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinCheckRadioBox.h>
#include <skin/TbsSkinComboBox.h>
#include <skin/TbsSkinData.h>
#include <skin/TbsSkinGauge.h>
#include <skin/TbsSkinLinkImage.h>
#include <skin/TbsSkinMenuButton.h>
#include <skin/TbsSkinPanel.h>
#include <skin/TbsSkinSlider.h>
#include <skin/TbsSkinStdLabel.h>
#include <velmo/StandardOptions.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

using namespace velmo::skin;

namespace {

// The looks that StateRow goes through, in the order of kAllStates. Shoot turns a state into
// events and StateName turns it into a caption, so a new value needs a case in both; without one
// it is shot and captioned as normal.
enum class State { Normal, Hot, Down, Disabled, Focused };
const State kAllStates[] = {State::Normal, State::Hot, State::Down, State::Disabled,
                            State::Focused};

QString StateName(State s) {
    switch (s) {
        case State::Hot:
            return QStringLiteral("hot");
        case State::Down:
            return QStringLiteral("down");
        case State::Disabled:
            return QStringLiteral("disabled");
        case State::Focused:
            return QStringLiteral("focused");
        default:
            return QStringLiteral("normal");
    }
}

// The control's picture over the sheet's colour: transparent parts show what
// a parent would show through them, as in the windows.
QPixmap Grab(QWidget* w) {
    QPixmap pm(w->size());
    pm.fill(QColor(0x0a, 0x1c, 0x29));
    // DrawWindowBackground is left out of the flags, so the widget's own background does not cover
    // the fill. render() also works on widgets that were never shown, which is what every grab in
    // the gallery relies on.
    w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return pm;
}

// Puts a control into a state through the same events a user would cause,
// then takes its picture. press is where a press lands (the centre if null).
QPixmap Shoot(QWidget* w, State s, QPoint press = QPoint(-1, -1)) {
    // A negative x means that no position was given, which is what StateRow passes without a
    // pressAt. For a button of 81 by 33 the centre comes out as (40, 16).
    if (press.x() < 0)
        press = w->rect().center();
    switch (s) {
        case State::Hot: {
            // sendEvent delivers at once, without the event loop, so the control has dealt with
            // the event before Grab takes its picture.
            QEnterEvent enter(press, w->mapToGlobal(press), w->mapToGlobal(press));
            QApplication::sendEvent(w, &enter);
            break;
        }
        case State::Down: {
            // A real press comes after the pointer has entered, so the control gets both events in
            // that order. No release follows: the control is still held down when it is pictured,
            // and it should not be used for another state afterwards.
            QEnterEvent enter(press, w->mapToGlobal(press), w->mapToGlobal(press));
            QApplication::sendEvent(w, &enter);
            QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &down);
            break;
        }
        case State::Disabled:
            w->setEnabled(false);
            break;
        case State::Focused: {
            // The event goes straight to the control because a widget in a hidden window cannot
            // take the real focus. hasFocus() therefore stays false here, and only a control that
            // reacts to the event itself shows its focused look.
            QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(w, &focus);
            break;
        }
        default:
            break;
    }
    return Grab(w);
}

// Declared ahead because Gallery::Windows puts this page on the sheet, while the definition
// follows the class.
QWidget* BuildLivePage(TbsSkinData* skin);

// Fills one ContactSheet, a section for each family of controls, and renders it. The controls are
// created under host_, a parent that is never shown, and are deleted as soon as they have been
// pictured; deleting a child also takes it off its parent's list, so host_ does not delete it
// again. The skin is only borrowed and has to outlive the gallery.
class Gallery {
  public:
    Gallery(TbsSkinData* skin, QString dataDir) : skin_(skin), dataDir_(std::move(dataDir)) {
        host_ = std::make_unique<QWidget>();
        host_->resize(1200, 800);
    }

    // The sections appear on the sheet in the order of these calls. Each one hands over finished
    // pictures, so by the time Render lays them out the controls themselves are gone. The skin
    // must be loaded before this runs, and a QApplication must exist, since widgets and pixmaps
    // are made.
    QImage Build() {
        ContactSheet sheet(1500);
        sheet.Section(QStringLiteral("Skin \"%1\" from %2")
                          .arg(QString::fromStdString(skin_->SkinInfo("Name")),
                               QString::fromStdString(skin_->FileName())));
        Buttons(sheet);
        MenuButtons(sheet);
        Checks(sheet);
        Sliders(sheet);
        Lists(sheet);
        Plain(sheet);
        Windows(sheet);
        Pictures(sheet);
        return sheet.Render();
    }

  private:
    template <class T>
    T* Make(std::function<T*()> create) {
        T* c = create();
        c->SetSkinData(skin_);
        return c;
    }

    // Adds one row with a cell for each state. create runs anew for every state, so nothing left
    // over from a press or a disabled control reaches the next picture. Both callbacks are used
    // only before this returns, which lets callers capture their locals by reference.
    void StateRow(ContactSheet& sheet, const QString& label,
                  const std::function<QWidget*()>& create,
                  const std::function<QPoint(QWidget*)>& pressAt = {}) {
        sheet.NewRow(label);
        for (State s : kAllStates) {
            std::unique_ptr<QWidget> w(create());
            // The position is asked of the finished control, since a place such as a slider's
            // thumb depends on its size and value.
            QPoint at = pressAt ? pressAt(w.get()) : QPoint(-1, -1);
            sheet.Cell(Shoot(w.get(), s, at), StateName(s));
        }
    }

    // Uses the size from the skin if the named element has a valid one, and 81 by 33 otherwise.
    // The second case also covers names the skin does not have, which Plain depends on. The caller
    // owns the result, even though host_ is its parent.
    TbsSkinButton* NewButton(const std::string& name, const QString& caption = {}) {
        auto* b = new TbsSkinButton(host_.get(), name);
        b->SetSkinData(skin_);
        b->SetCaption(caption);
        if (const TbsSkinElement* e = skin_->Find(name); e && e->SizeValue("Size").isValid())
            b->SetUseSkinSize(true);
        else
            b->resize(81, 33);
        return b;
    }

    void Buttons(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Buttons (TbsSkinButton)"));
        struct Row {
            const char* name;
            const char* caption;
        };
        // The names ending in "_1" are separate skin elements; SettingsWindow uses them for the
        // selected tab. They get rows of their own here because no event leads from one name to
        // the other.
        const Row rows[] = {{"button", "Save"},
                            {"buttonMin", ""},
                            {"buttonMax", ""},
                            {"buttonClose", ""},
                            {"buttonOptions", "Options"},
                            {"buttonOptions_1", "Options"},
                            {"buttonProfiles", "Profiles"},
                            {"buttonProfiles_1", "Profiles"},
                            {"buttonOutput", "Output"},
                            {"buttonOutput_1", "Output"}};
        for (const Row& r : rows)
            StateRow(sheet, QString::fromLatin1(r.name),
                     [&] { return NewButton(r.name, QString::fromLatin1(r.caption)); });
        // Gives button1, button1_1, button2 and so on up to button10_1: twenty rows of five
        // pictures. They carry no caption.
        for (int i = 1; i <= 10; ++i) {
            for (const char* suffix : {"", "_1"}) {
                std::string name = "button" + std::to_string(i) + suffix;
                StateRow(sheet, QString::fromStdString(name), [&] { return NewButton(name); });
            }
        }
    }

    void MenuButtons(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Menu buttons (TbsSkinMenuButton)"));
        struct Row {
            const char* name;
            int width;
            bool track;
            const char* caption;
        };
        // Width, track mode and caption differ for each button, while the height is 44 for all
        // three. MainWindow uses the same three names with the same widths.
        for (const Row& r : {Row{"toolmenubutton", 58, true, ""}, Row{"menubutton2", 52, false, ""},
                             Row{"bigtoolmenubutton", 87, false, "1600x1200"}}) {
            auto make = [&] {
                auto* b = new TbsSkinMenuButton(host_.get(), r.name);
                b->SetSkinData(skin_);
                b->resize(r.width, 44);
                b->SetTrackButtonMode(r.track);
                // Tests the first character, so the empty captions skip this block and those
                // buttons keep the skin's font. The own font is used only together with
                // SetUseSkinFont(false).
                if (*r.caption) {
                    b->SetCaption(QString::fromLatin1(r.caption));
                    b->SetUseSkinFont(false);
                    QFont f(QStringLiteral("Arial"));
                    f.setPixelSize(13);
                    b->setFont(f);
                }
                return b;
            };
            StateRow(sheet, QString::fromLatin1(r.name) + (r.track ? " (track mode)" : ""), make);
            if (r.track) {
                sheet.NewRow(QStringLiteral("  track part"));
                // StateRow presses in the middle of the button, so the track part needs a row of
                // its own. Only the hot and down looks depend on where the pointer is, hence just
                // these two.
                for (State s : {State::Hot, State::Down}) {
                    std::unique_ptr<TbsSkinMenuButton> b(make());
                    // TrackRect is asked after make() has set the size and the track mode. The
                    // move event brings the pointer onto the track part with no button held, and
                    // Shoot then enters and presses at the same point.
                    QPoint at = b->TrackRect().center();
                    QMouseEvent move(QEvent::MouseMove, at, b->mapToGlobal(at), Qt::NoButton,
                                     Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(b.get(), &move);
                    sheet.Cell(Shoot(b.get(), s, at), QStringLiteral("track ") + StateName(s));
                }
            }
        }
    }

    void Checks(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Check boxes and radio buttons (TbsSkinCheckRadioBox)"));
        // The two loops give four rows: check box and radio button, each unchecked and checked.
        for (bool radio : {false, true}) {
            for (bool checked : {false, true}) {
                StateRow(
                    sheet, QString(radio ? "radiobox" : "checkbox") + (checked ? " checked" : ""),
                    [&] {
                        auto* c = new TbsSkinCheckRadioBox(host_.get(), radio);
                        c->SetSkinData(skin_);
                        c->SetCaption(radio ? QStringLiteral("60 Hz") : QStringLiteral("Mirror"));
                        c->SetChecked(checked);
                        // sizeHint is asked last, when the skin and the caption it may depend on
                        // are in place.
                        c->resize(c->sizeHint());
                        return c;
                    });
            }
        }
    }

    void Sliders(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Sliders (TbsSkinSlider) and gauges (TbsSkinGauge)"));
        // Both ends of the range and a value between them, to show the thumb at its limits as
        // well. The press goes to the centre of the thumb, wherever the value has put it; the cast
        // holds because create above returns nothing but sliders.
        for (int value : {0, 35, 100}) {
            StateRow(
                sheet, QStringLiteral("slider at %1").arg(value),
                [&] {
                    auto* s = new TbsSkinSlider(host_.get());
                    s->SetSkinData(skin_);
                    s->SetRange(0, 100);
                    s->SetValue(value);
                    s->resize(150, 24);
                    return s;
                },
                [](QWidget* w) { return static_cast<TbsSkinSlider*>(w)->ThumbRect().center(); });
        }
        sheet.NewRow(QStringLiteral("vslider"));
        // Vertical sliders are only grabbed at three values, without going through the states.
        // They are deleted by hand, as no unique_ptr holds them here.
        for (int value : {0, 60, 100}) {
            auto* s = new TbsSkinSlider(host_.get(), "vslider");
            s->SetSkinData(skin_);
            s->SetVertical(true);
            s->SetValue(value);
            s->resize(24, 90);
            sheet.Cell(Grab(s), QStringLiteral("value %1").arg(value));
            delete s;
        }
        sheet.NewRow(QStringLiteral("gauge"));
        for (int value : {0, 35, 100}) {
            for (bool percent : {false, true}) {
                auto* g = new TbsSkinGauge(host_.get());
                g->SetSkinData(skin_);
                g->SetMaxValue(65535);
                // Multiplying first keeps the precision: 65535 * 35 / 100 gives 22937, while 35 /
                // 100 on its own would be 0 in whole numbers. The largest product, 6553500, fits
                // an int easily.
                g->SetValue(65535 * value / 100);
                g->SetShowPercent(percent);
                g->resize(150, percent ? 16 : 12);
                // The middle % stays as it is because no digit follows it, so 35 with text becomes
                // "35% text".
                sheet.Cell(Grab(g), QStringLiteral("%1%%2").arg(value).arg(percent ? " text" : ""));
                delete g;
            }
        }
        // Gauges do not go through StateRow, so the disabled look needs this one extra picture.
        auto* g = new TbsSkinGauge(host_.get());
        g->SetSkinData(skin_);
        g->SetValue(50);
        g->setEnabled(false);
        g->resize(150, 12);
        sheet.Cell(Grab(g), QStringLiteral("disabled"));
        delete g;
    }

    // Only the combo box is shown in all states. Panels, labels and the link image are grabbed
    // once for each variant.
    void Lists(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Combo boxes, panels, labels and link images"));
        StateRow(sheet, QStringLiteral("combobox"), [&] {
            auto* c = new TbsSkinComboBox(host_.get());
            c->SetSkinData(skin_);
            for (const char* t : {"640x480", "800x600", "1280x960"})
                c->Add(QString::fromLatin1(t));
            c->SetItemIndex(0);
            c->resize(120, 24);
            return c;
        });
        sheet.NewRow(QStringLiteral("panel"));
        {
            auto* p = new TbsSkinPanel(host_.get());
            p->SetSkinData(skin_);
            p->resize(200, 90);
            p->SetCaption(QStringLiteral("Camera"));
            sheet.Cell(Grab(p), QStringLiteral("with caption"));
            delete p;
        }
        sheet.NewRow(QStringLiteral("stdlabel"));
        // k picks the variant: 0 is the label as the skin draws it, 1 has the skin font switched
        // off so that the gray colour is its own, and 2 is disabled.
        for (int k = 0; k < 3; ++k) {
            auto* l = new TbsSkinStdLabel(host_.get());
            l->SetSkinData(skin_);
            l->SetCaption(QStringLiteral("Night Mode"));
            if (k == 1) {
                l->SetUseSkinFont(false);
                l->SetFontColor(QColor(Qt::gray));
            }
            if (k == 2)
                l->setEnabled(false);
            l->resize(120, 20);
            sheet.Cell(Grab(l), k == 0   ? QStringLiteral("skin font")
                                : k == 1 ? QStringLiteral("own font, gray")
                                         : QStringLiteral("disabled"));
            delete l;
        }
        sheet.NewRow(QStringLiteral("linkimage"));
        {
            auto* li = new TbsSkinLinkImage(host_.get());
            li->SetSkinData(skin_);
            li->resize(240, 6);
            sheet.Cell(Grab(li), QStringLiteral("separator"));
            delete li;
        }
    }

    // The names starting with "no-such-" must stay unknown to the skin: the failed lookup is what
    // makes a control fall back to its plain look. Adding such a name to the skin would turn the
    // row into an ordinary skinned one.
    void Plain(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Plain look (skin data name missing)"));
        StateRow(sheet, QStringLiteral("button"),
                 [&] { return NewButton("no-such-button", "Apply"); });
        StateRow(sheet, QStringLiteral("menu button"), [&] {
            auto* b = new TbsSkinMenuButton(host_.get(), "no-such-menu");
            b->SetSkinData(skin_);
            b->SetTrackButtonMode(true);
            b->resize(58, 44);
            return b;
        });
        for (bool radio : {false, true}) {
            StateRow(sheet,
                     radio ? QStringLiteral("radio, checked") : QStringLiteral("check, checked"),
                     [&] {
                         auto* c = new TbsSkinCheckRadioBox(host_.get(), radio);
                         c->SetSkinData(skin_);
                         // The constructor call above passes the radio flag and no name, so the
                         // name is replaced afterwards. That has to happen before sizeHint is
                         // asked, for the hint to belong to the plain look.
                         c->SetSkinDataName("no-such-box");
                         c->SetCaption(QStringLiteral("Backlight"));
                         c->SetChecked(true);
                         c->resize(c->sizeHint());
                         return c;
                     });
        }
        StateRow(
            sheet, QStringLiteral("slider"),
            [&] {
                auto* s = new TbsSkinSlider(host_.get(), "no-such-slider");
                s->SetSkinData(skin_);
                s->SetValue(40);
                s->resize(150, 24);
                return s;
            },
            [](QWidget* w) { return static_cast<TbsSkinSlider*>(w)->ThumbRect().center(); });
        StateRow(sheet, QStringLiteral("combo box"), [&] {
            auto* c = new TbsSkinComboBox(host_.get(), "no-such-combo");
            c->SetSkinData(skin_);
            c->Add(QStringLiteral("No Compress AVI"));
            c->SetItemIndex(0);
            c->resize(150, 24);
            return c;
        });
        sheet.NewRow(QStringLiteral("gauge, panel"));
        auto* g = new TbsSkinGauge(host_.get(), "no-such-gauge");
        g->SetSkinData(skin_);
        g->SetValue(60);
        g->resize(150, 12);
        sheet.Cell(Grab(g), QStringLiteral("gauge 60%"));
        delete g;
        auto* p = new TbsSkinPanel(host_.get(), "no-such-panel");
        p->SetSkinData(skin_);
        p->resize(150, 60);
        sheet.Cell(Grab(p), QStringLiteral("panel"));
        delete p;
    }

    // Gives a null image if the file is missing or cannot be read. Callers that need the picture
    // have to test for that themselves, as MainWindow and SettingsWindow do for their backgrounds
    // and Pictures does for each file.
    QImage Bmp(const QString& name) const {
        return QImage(dataDir_ + QStringLiteral("/BmpImage/") + name);
    }

    // The main window as the program puts it together: backdrop, capture
    // buttons, the title-bar controls and (normal layout) the review bar.
    QPixmap MainWindow(bool small, const int states[3], bool review) {
        // The small layout has its own set of pictures, named with "_mini", and its own
        // coordinates. In both layouts the picture is built in two steps: preview and capture
        // buttons are painted onto the backdrop, then real skinned controls are placed over it and
        // the whole is grabbed.
        const QString suffix = small ? QStringLiteral("_mini") : QString();
        QImage canvas = Bmp(QStringLiteral("Preview_b1%1.bmp").arg(suffix))
                            .convertToFormat(QImage::Format_RGB32);
        // Converting a null image gives a null image again, so a missing backdrop is caught here
        // and the caller gets an empty pixmap.
        if (canvas.isNull())
            return {};
        {
            // The end of this block ends the painter, so the canvas is finished before it is
            // turned into the label's pixmap.
            QPainter p(&canvas);
            // Both preview areas have the proportions 4:3. They must match the opening in the
            // backdrop of their layout.
            const QRect preview = small ? QRect(39, 62, 500, 375) : QRect(52, 80, 640, 480);
            QLinearGradient g(preview.topLeft(), preview.bottomRight());
            g.setColorAt(0, QColor(0x2c, 0x3e, 0x50));
            g.setColorAt(1, QColor(0x60, 0x70, 0x78));
            p.fillRect(preview, g);
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(preview, Qt::AlignCenter, QStringLiteral("No Preview"));
            const char* files[3] = {"BTN_L_Camera", "BTN_Camcorder", "BTN_L_Arecorder"};
            const int xs[3] = {small ? 92 : 112, small ? 223 : 285, small ? 354 : 458};
            const int y = small ? 467 : 597;
            for (int i = 0; i < 3; ++i) {
                // states counts from 0 and the file names from 1: state 1 of the second button
                // gives BTN_Camcorder_2.bmp, or BTN_Camcorder_2_mini.bmp in the small layout.
                // drawImage draws nothing for a null image, so a missing file leaves a gap in the
                // picture.
                p.drawImage(xs[i], y,
                            Bmp(QStringLiteral("%1_%2%3.bmp")
                                    .arg(QLatin1String(files[i]))
                                    .arg(states[i] + 1)
                                    .arg(suffix)));
            }
        }
        // The label shows the canvas and is the parent of the controls. It deletes them when it
        // goes out of scope, after Grab has taken the picture, so the bare new calls below need no
        // delete.
        QLabel window;
        window.setPixmap(QPixmap::fromImage(canvas));
        window.resize(canvas.size());
        auto* folder = new TbsSkinMenuButton(&window, "toolmenubutton");
        auto* menu = new TbsSkinMenuButton(&window, "menubutton2");
        auto* res = new TbsSkinMenuButton(&window, "bigtoolmenubutton");
        auto* min = new TbsSkinButton(&window, "buttonMin");
        auto* close = new TbsSkinButton(&window, "buttonClose");
        folder->SetTrackButtonMode(true);
        // In the small layout every title-bar control sits 170 pixels further left, for example
        // 313 instead of 483. The three menu buttons stand one pixel apart: 483 + 58 = 541, and
        // the next begins at 542.
        folder->setGeometry(small ? 313 : 483, 0, 58, 44);
        menu->setGeometry(small ? 372 : 542, 0, 52, 44);
        res->setGeometry(small ? 425 : 595, 0, 87, 44);
        QFont arial(QStringLiteral("Arial"));
        arial.setPixelSize(13);
        res->setFont(arial);
        res->SetUseSkinFont(false);
        res->SetCaption(QStringLiteral("640x480"));
        min->setGeometry(small ? 530 : 700, 13, 18, 20);
        close->setGeometry(small ? 548 : 718, 13, 18, 20);
        // The list names its type because the pointers are of two different classes, from which a
        // plain braced list could not be deduced.
        for (TbsSkinControl* c :
             std::initializer_list<TbsSkinControl*>{folder, menu, res, min, close})
            c->SetSkinData(skin_);
        // The bar covers the bottom 41 lines of the preview: both start at x = 52, are 640 wide
        // and end at y = 560. The small layout has no such bar, so review is ignored there.
        if (review && !small) {
            auto* bar = new QWidget(&window);
            bar->setGeometry(52, 519, 640, 41);
            // A plain child widget paints no background of its own. Without this the preview would
            // show through between the buttons, and the palette colour would have no effect.
            bar->setAutoFillBackground(true);
            QPalette pal = bar->palette();
            pal.setColor(QPalette::Window, Qt::black);
            bar->setPalette(pal);
            const char* captions[3] = {"Preview", "Save", "Delete"};
            // Steps of 88 with buttons 81 wide leave gaps of 7 pixels. The coordinates are
            // relative to the bar, not to the window.
            const int lefts[3] = {122, 210, 298};
            for (int i = 0; i < 3; ++i) {
                auto* b = new TbsSkinButton(bar, "button");
                b->SetSkinData(skin_);
                b->setGeometry(lefts[i], 4, 81, 33);
                b->SetUseSkinFont(false);
                b->setFont(arial);
                b->SetCaption(QString::fromLatin1(captions[i]));
            }
        }
        return Grab(&window);
    }

    // The settings window with one page: tabs, panel contents, bottom row.
    QPixmap SettingsWindow(int page) {
        // page runs from 0 to 2 and picks both the selected tab and the contents of the panel. The
        // other parts are the same on each page. The controls belong to the label below and go
        // with it, as in MainWindow.
        QImage bg = Bmp(QStringLiteral("SettingsBG.bmp"));
        if (bg.isNull())
            return {};
        QLabel window;
        window.setPixmap(QPixmap::fromImage(bg));
        window.resize(bg.size());
        {
            // The title as the window draws it onto its background.
            QImage titled = bg.convertToFormat(QImage::Format_RGB32);
            // Painting goes to an RGB32 copy because QPainter cannot paint on images with a colour
            // table, and a BMP file may be one. The painter is ended before the copy is turned
            // into a pixmap.
            QPainter p(&titled);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(17);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRect(117, 10, 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Settings"));
            p.end();
            window.setPixmap(QPixmap::fromImage(titled));
        }
        auto* close = new TbsSkinButton(&window, "buttonClose");
        close->SetSkinData(skin_);
        close->setGeometry(266, 12, 18, 20);
        const char* tabs[3] = {"buttonOptions", "buttonProfiles", "buttonOutput"};
        const char* captions[3] = {"Options", "Profiles", "Output"};
        for (int i = 0; i < 3; ++i) {
            // The selected tab is marked only by its skin name: page 1 gives buttonOptions,
            // buttonProfiles_1 and buttonOutput. The tabs are 88 wide in steps of 92, so the last
            // one ends at x = 286, level with the right edge of the panel.
            auto* t = new TbsSkinButton(&window, std::string(tabs[i]) + (i == page ? "_1" : ""));
            t->SetSkinData(skin_);
            t->setGeometry(14 + i * 92, 60, 88, 30);
            t->SetCaption(QString::fromLatin1(captions[i]));
        }
        auto* panel = new TbsSkinPanel(&window);
        panel->SetSkinData(skin_);
        panel->setGeometry(14, 95, 272, 347);
        // The helpers from here on make children of the panel, so their coordinates count from the
        // panel's corner at (14, 95) and not from the window's.
        auto label = [&](const QString& text, int x, int y, int w = 120) {
            auto* l = new TbsSkinStdLabel(panel);
            l->SetSkinData(skin_);
            l->SetCaption(text);
            l->setGeometry(x, y, w, 18);
            return l;
        };
        auto separator = [&](int y) {
            auto* li = new TbsSkinLinkImage(panel);
            li->SetSkinData(skin_);
            li->setGeometry(12, y, 248, 2);
        };
        if (page == 0) {
            auto check = [&](const char* caption, int y, bool checked) {
                auto* cb = new TbsSkinCheckRadioBox(panel);
                cb->SetSkinData(skin_);
                cb->SetCaption(QString::fromLatin1(caption));
                cb->setGeometry(16, y, 140, 20);
                cb->SetChecked(checked);
            };
            // All four radio buttons of this page share the panel as their parent. The group
            // number is what tells the Flicker pair, group 0, from the Focus pair, group 1.
            auto radio = [&](const char* caption, int x, int y, int group, bool checked) {
                auto* r = new TbsSkinCheckRadioBox(panel, true);
                r->SetSkinData(skin_);
                r->SetGroupIndex(group);
                r->SetCaption(QString::fromLatin1(caption));
                r->setGeometry(x, y, 76, 20);
                r->SetChecked(checked);
            };
            check("Mirror", 14, true);
            check("Flip", 40, false);
            separator(68);
            label(QStringLiteral("Flicker"), 16, 78);
            radio("50 Hz", 100, 77, 0, false);
            radio("60 Hz", 180, 77, 0, true);
            check("Night Mode", 104, false);
            check("Backlight", 130, false);
            separator(160);
            label(QStringLiteral("Zoom"), 16, 172);
            auto* zoom = new TbsSkinSlider(panel);
            zoom->SetSkinData(skin_);
            // The range is set before the value, so that 100 is judged against 0 to 300. The
            // percentage shown beside the slider is fixed text and does not follow it.
            zoom->SetRange(0, 300);
            zoom->SetValue(100);
            zoom->setGeometry(16, 199, 150, 22);
            // The zoom window's thumbnail sits at 177,196 of the page.
            QLabel* thumb = new QLabel(panel);
            thumb->setGeometry(177, 196, 39, 29);
            thumb->setStyleSheet(QStringLiteral("background:#2c3e50;"));
            QLabel* frame = new QLabel(panel);
            // The frame marks the middle of the thumbnail: 29 by 21 inside 39 by 29 leaves 5
            // pixels at each side and 4 above and below. It is created after the thumbnail because
            // later siblings lie on top.
            frame->setGeometry(177 + 5, 196 + 4, 29, 21);
            frame->setStyleSheet(QStringLiteral("border:1px solid #2a9be3;"));
            label(QStringLiteral("200 %"), 224, 201, 48);
            separator(238);
            label(QStringLiteral("Focus"), 16, 250);
            radio("Normal", 100, 249, 1, true);
            radio("Macro", 180, 249, 1, false);
        } else if (page == 1) {
            const char* names[6] = {"Brightness", "Contrast",   "Gamma",
                                    "Hue",        "Saturation", "Sharpness"};
            // Each setting takes 40 pixels, with its name 18 above its slider. The values climb
            // from 20 to 80 so that the thumbs stand at different places; slider and text use the
            // same formula and have to be changed together.
            for (int i = 0; i < 6; ++i) {
                label(QString::fromLatin1(names[i]), 16, 14 + i * 40, 120);
                auto* s = new TbsSkinSlider(panel);
                s->SetSkinData(skin_);
                s->SetValue(20 + i * 12);
                s->setGeometry(16, 32 + i * 40, 190, 20);
                label(QStringLiteral("%1%").arg(20 + i * 12), 214, 33 + i * 40, 50);
            }
            for (int i = 0; i < 7; ++i) {
                // Button 2 comes before button 1 in this row, and the first place is shown as
                // selected. The names are therefore button2_1, button1, button3 and on to button7.
                // BuildLivePage uses the same order.
                const int order[7] = {2, 1, 3, 4, 5, 6, 7};
                auto* b = new TbsSkinButton(
                    panel, "button" + std::to_string(order[i]) + (i == 0 ? "_1" : ""));
                b->SetSkinData(skin_);
                b->SetUseSkinSize(true);
                b->move(12 + i * 36 + 2, 292);
            }
        } else {
            const char* subs[3] = {"button8", "button9", "button10"};
            for (int i = 0; i < 3; ++i) {
                // The third sub-tab is the selected one, so the names are button8, button9 and
                // button10_1, at x = 8, 96 and 184.
                auto* b = new TbsSkinButton(panel, std::string(subs[i]) + (i == 2 ? "_1" : ""));
                b->SetSkinData(skin_);
                b->SetUseSkinSize(true);
                b->move(8 + i * 88, 10);
            }
            label(QStringLiteral("Audio Device"), 16, 56);
            auto* dev = new TbsSkinComboBox(panel);
            dev->SetSkinData(skin_);
            dev->Add(QStringLiteral("Simulated Microphone"));
            dev->SetItemIndex(0);
            dev->setGeometry(16, 76, 240, 24);
            label(QStringLiteral("Audio Compressor"), 16, 110, 200);
            auto* comp = new TbsSkinComboBox(panel);
            comp->SetSkinData(skin_);
            comp->Add(QStringLiteral("No Compress WAV"));
            comp->SetItemIndex(0);
            comp->setGeometry(16, 130, 240, 24);
            label(QStringLiteral("Audio Volume"), 16, 164);
            auto* vol = new TbsSkinGauge(panel);
            vol->SetSkinData(skin_);
            // The gauge counts to 65535 here, so 42000 fills about 64 percent of it.
            vol->SetMaxValue(65535);
            vol->SetValue(42000);
            vol->setGeometry(16, 186, 240, 14);
            label(QStringLiteral("Save Path"), 16, 214);
            auto* path = new TbsSkinStdLabel(panel);
            path->SetSkinData(skin_);
            path->SetCaption(QStringLiteral("/home/user/music"));
            path->setGeometry(16, 236, 150, 20);
            auto* browse = new TbsSkinButton(panel);
            browse->SetSkinData(skin_);
            browse->SetCaption(QStringLiteral("Browse"));
            browse->setGeometry(180, 232, 76, 28);
        }
        const char* bottoms[4] = {"Default", "Apply", "Cancel", "OK"};
        // Four buttons of 65 in steps of 69 end at x = 14 + 207 + 65 = 286, in line with the panel
        // and the tabs above.
        for (int i = 0; i < 4; ++i) {
            auto* b = new TbsSkinButton(&window);
            b->SetSkinData(skin_);
            b->SetCaption(QString::fromLatin1(bottoms[i]));
            b->setGeometry(14 + i * 69, 456, 65, 30);
        }
        // Show the window as the colour key shapes it.
        QImage shot = Grab(&window).toImage().convertToFormat(QImage::Format_RGB32);
        // Magenta marks what is not part of the window. The replacement is the colour Grab and the
        // sheet put behind pictures, so these places look cut out. The comparison is exact: a
        // pixel that is only close to magenta keeps its colour.
        const QRgb key = qRgb(0xff, 0x00, 0xff);
        for (int y = 0; y < shot.height(); ++y) {
            // Reading a line as QRgb needs four bytes for each pixel, which the conversion to
            // RGB32 above provides. The masks leave the top byte out, as it carries no colour.
            auto* line = reinterpret_cast<QRgb*>(shot.scanLine(y));
            for (int x = 0; x < shot.width(); ++x)
                if ((line[x] & 0xffffff) == (key & 0xffffff))
                    line[x] = qRgb(0x0a, 0x1c, 0x29);
        }
        return QPixmap::fromImage(shot);
    }

    void Windows(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("Windows put together"));
        sheet.NewRow();
        // Each array holds the states of the three capture buttons from left to right, counted
        // from 0. MainWindow adds 1 for the file name, so the 4 in recording loads
        // BTN_Camcorder_5, the picture that Pictures captions "blink 1". The first button has only
        // four pictures, so its entry may not go above 3.
        const int idle[3] = {0, 1, 0};
        const int recording[3] = {3, 4, 3};
        sheet.Cell(MainWindow(false, idle, false), QStringLiteral("main window, video hovered"));
        sheet.Cell(MainWindow(true, recording, false), QStringLiteral("small layout, recording"));
        sheet.NewRow();
        const int review[3] = {3, 1, 3};
        sheet.Cell(MainWindow(false, review, true),
                   QStringLiteral("video review with the gray bar"));
        for (int page = 0; page < 3; ++page)
            sheet.Cell(SettingsWindow(page), QStringLiteral("settings page %1").arg(page + 1));
        sheet.NewRow();
        // The page comes without a parent, so it is held here and deleted at the end. 600 by 420
        // leaves a margin of 20 beside the panel, which ends at x = 580, and takes in the status
        // line, which ends at y = 412.
        std::unique_ptr<QWidget> live(BuildLivePage(skin_));
        live->resize(600, 420);
        sheet.Cell(Grab(live.get()), QStringLiteral("the page of controls to try"));
    }

    void Pictures(ContactSheet& sheet) {
        sheet.Section(QStringLiteral("BmpImage pictures"));
        struct Set {
            const char* base;
            int count;
        };
        // Indexed by the number in the file name less one, so a set may have at most six pictures.
        // The set with four uses just the first four names.
        const char* stateNames[6] = {"normal", "highlighted", "pressed",
                                     "dimmed", "blink 1",     "blink 2"};
        // Both layouts together ask for 2 * (4 + 6 + 6) = 32 files, each layout in three rows of
        // its own.
        for (const char* suffix : {"", "_mini"}) {
            for (const Set& s :
                 {Set{"BTN_L_Camera", 4}, Set{"BTN_Camcorder", 6}, Set{"BTN_L_Arecorder", 6}}) {
                sheet.NewRow(QString::fromLatin1(s.base) + QString::fromLatin1(suffix));
                for (int i = 1; i <= s.count; ++i) {
                    QString file = QStringLiteral("%1_%2%3.bmp")
                                       .arg(QLatin1String(s.base))
                                       .arg(i)
                                       .arg(QLatin1String(suffix));
                    QImage img = Bmp(file);
                    // A file that cannot be loaded still gets its cell and caption, so the gap is
                    // seen on the sheet and the other pictures keep their order.
                    sheet.Cell(
                        img.isNull() ? MissingPicture() : img,
                        QStringLiteral("_%1 %2").arg(i).arg(QLatin1String(stateNames[i - 1])));
                }
            }
        }
        sheet.NewRow();
        for (const char* file :
             {"About.bmp", "SettingsBG.bmp", "Preview_b1_mini.bmp", "Preview_b1.bmp"}) {
            QImage img = Bmp(QString::fromLatin1(file));
            // The size in the caption is that of the loaded image and not of the replacement, so a
            // missing file reads 0x0.
            sheet.Cell(img.isNull() ? MissingPicture() : img, QStringLiteral("%1 %2x%3")
                                                                  .arg(QLatin1String(file))
                                                                  .arg(img.width())
                                                                  .arg(img.height()));
        }
    }

    static QImage MissingPicture() {
        QImage img(120, 40, QImage::Format_RGB32);
        img.fill(QColor(0x40, 0x10, 0x10));
        QPainter p(&img);
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("missing"));
        return img;
    }

    // Borrowed from the caller and handed to each control that is created.
    TbsSkinData* skin_;
    QString dataDir_;
    // Parent of the controls shown singly. The put-together windows have a label of their own as
    // parent instead.
    std::unique_ptr<QWidget> host_;
};

// A page of live controls to try with mouse and keyboard; every event shows
// in the status line.
QWidget* BuildLivePage(TbsSkinData* skin) {
    // The page is returned without a parent and belongs to the caller: Windows deletes its copy
    // after the grab, and main gives its own to the tab widget. The controls are all children of
    // the page, directly or through the panel, so the raw pointers kept by the handlers below last
    // as long as the page does.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0x06, 0x13, 0x1d));
    page->setPalette(pal);
    auto* panel = new TbsSkinPanel(page);
    panel->SetSkinData(skin);
    panel->setGeometry(20, 20, 560, 360);
    auto* status = new TbsSkinStdLabel(page);
    status->SetSkinData(skin);
    status->setGeometry(20, 392, 560, 20);
    status->SetCaption(QStringLiteral("Tab moves the focus; Enter and Space press."));
    // Captures the pointer by value, and each handler keeps its own copy of say. A reference to
    // the local variable would dangle once this function has returned.
    auto say = [status](const QString& text) { status->SetCaption(text); };

    int x = 16;
    for (const char* caption : {"Default", "Apply", "Cancel", "OK"}) {
        auto* b = new TbsSkinButton(panel);
        b->SetSkinData(skin);
        b->SetCaption(QString::fromLatin1(caption));
        b->setGeometry(x, 16, 72, 30);
        // caption points to a string literal, which lives as long as the program, so the handler
        // may keep the bare pointer.
        b->OnClick = [say, caption](TbsSkinControl*) {
            say(QStringLiteral("%1 clicked").arg(QLatin1String(caption)));
        };
        x += 78;
    }
    auto* menuButton = new TbsSkinMenuButton(panel, "toolmenubutton");
    menuButton->SetSkinData(skin);
    menuButton->SetTrackButtonMode(true);
    menuButton->setGeometry(336, 10, 58, 44);
    menuButton->OnClick = [say](TbsSkinControl*) { say(QStringLiteral("menu button clicked")); };
    // The track part reports through a handler of its own, so the status line tells which of the
    // button's two parts was pressed.
    menuButton->OnTrackButtonClick = [say](TbsSkinControl*) {
        say(QStringLiteral("track button clicked"));
    };
    menuButton->OnKeyUp = [say](TbsSkinControl*, int& key, Qt::KeyboardModifiers) {
        say(QStringLiteral("key %1 released on the menu button").arg(key));
    };

    // The preset buttons switch their skin data names like the Profiles page.
    auto presets = std::make_shared<std::vector<TbsSkinButton*>>();
    // All handlers share one list through the shared_ptr. The first button's handler is made when
    // the list has a single entry, yet it sees all seven by the time of a click; a copy of the
    // list would have stopped at that entry.
    for (int i = 0; i < 7; ++i) {
        const int order[7] = {2, 1, 3, 4, 5, 6, 7};
        auto* b = new TbsSkinButton(panel, "button" + std::to_string(order[i]));
        b->SetSkinData(skin);
        b->SetUseSkinSize(true);
        // The tag is the button's place in the row. The handler needs it to find the button's base
        // name again through order.
        b->SetTag(i);
        b->move(16 + i * 38, 64);
        presets->push_back(b);
        // order is local to the loop body, so capturing it by value puts a copy of the whole array
        // into the handler.
        b->OnClick = [presets, order, say](TbsSkinControl* sender) {
            for (TbsSkinButton* p : *presets) {
                const std::string base = "button" + std::to_string(order[p->Tag()]);
                // Every button's name is set anew, which clears the former selection without
                // having to remember it. A click on the third button, tag 2, gives it button3_1
                // and returns the others to their plain names, such as button2 for the first.
                p->SetSkinDataName(p == sender->Widget() ? base + "_1" : base);
            }
            say(QStringLiteral("profile %1 selected").arg(sender->Tag()));
        };
    }
    (*presets)[0]->SetSkinDataName("button2_1");

    int y = 112;
    for (const char* caption : {"Mirror", "Flip"}) {
        auto* c = new TbsSkinCheckRadioBox(panel);
        c->SetSkinData(skin);
        c->SetCaption(QString::fromLatin1(caption));
        c->setGeometry(16, y, 140, 22);
        // Reads the state from the box when the click is reported, so the line shows what the
        // control itself holds. The pointer to c is valid because the handler belongs to that same
        // box.
        c->OnClick = [say, c](TbsSkinControl*) {
            say(QStringLiteral("%1 OnClick, checked %2")
                    .arg(c->Caption())
                    .arg(c->Checked() ? "yes" : "no"));
        };
        y += 28;
    }
    for (int i = 0; i < 2; ++i) {
        auto* r = new TbsSkinCheckRadioBox(panel, true);
        r->SetSkinData(skin);
        r->SetCaption(i ? QStringLiteral("60 Hz") : QStringLiteral("50 Hz"));
        r->setGeometry(180 + i * 90, 112, 84, 22);
        // 60 Hz starts out chosen. The handler is set after this, so the choice made here cannot
        // replace the hint in the status line.
        r->SetChecked(i == 1);
        r->OnClick = [say, r](TbsSkinControl*) { say(r->Caption() + QStringLiteral(" chosen")); };
    }
    auto* gauge = new TbsSkinGauge(panel);
    gauge->SetSkinData(skin);
    gauge->SetShowPercent(true);
    gauge->setGeometry(180, 190, 200, 16);
    auto* slider = new TbsSkinSlider(panel);
    slider->SetSkinData(skin);
    slider->SetRange(0, 100);
    slider->setGeometry(16, 186, 150, 24);
    // The gauge gets the slider's value as it is, 35 for 35, without scaling. It is created before
    // the slider so that this handler can capture it.
    slider->OnChange = [say, slider, gauge](TbsSkinControl*) {
        gauge->SetValue(slider->Value());
        say(QStringLiteral("slider OnChange: %1").arg(slider->Value()));
    };
    auto* combo = new TbsSkinComboBox(panel);
    combo->SetSkinData(skin);
    for (const char* t : {"160x120", "320x240", "640x480", "1280x960", "1600x1200"})
        combo->Add(QString::fromLatin1(t));
    // The index counts from 0, so 2 selects 640x480. As with the radio buttons, this comes before
    // the handler is set.
    combo->SetItemIndex(2);
    combo->setGeometry(16, 230, 160, 24);
    combo->OnChange = [say, combo](TbsSkinControl*) {
        say(QStringLiteral("combo box OnChange: ") + combo->Text());
    };
    auto* disabled = new TbsSkinButton(panel);
    disabled->SetSkinData(skin);
    disabled->SetCaption(QStringLiteral("Disabled"));
    disabled->setGeometry(190, 228, 90, 30);
    disabled->setEnabled(false);
    auto* link = new TbsSkinLinkImage(panel);
    link->SetSkinData(skin);
    link->setGeometry(16, 280, 520, 2);
    return page;
}

// Where the program's data lies: beside the program when installed, or in
// the build tree's data folder next to bin/.
QString FindDataDir(const QString& given) {
    // A folder given by the user is taken as it is, without looking for the skin in it; loading
    // the skin then shows whether it was right.
    if (!given.isEmpty())
        return given;
    const QString exe = QCoreApplication::applicationDirPath();
    // The folder beside the program is tried first, so an installed copy wins over a build tree.
    // canonicalPath removes the "..": /x/bin/../data becomes /x/data.
    for (const QString& dir : {exe, exe + QStringLiteral("/../data")}) {
        if (QFileInfo::exists(dir + QStringLiteral("/lumen/skin.ini")))
            return QDir(dir).canonicalPath();
    }
    // Neither place has the skin. The program's folder is returned all the same, so that the
    // loader is the one to report what is missing.
    return exe;
}

}  // namespace

// Printed by AnswerInfoRequest before any option parser exists. The options are declared a second
// time in main, so a change there has to be made here too.
constexpr char kUsage[] =
    "Usage: skin-gallery [--png FILE [--page-height H]] [--data DIR]\n"
    "Every skinned control and picture of the program, in a window or as a\n"
    "contact sheet.\n"
    "\n"
    "  --png FILE        write the contact sheet to FILE and exit (needs no display)\n"
    "  --page-height H   also write the sheet in pages of H pixels (FILE-1.png, ...)\n"
    "  --data DIR        the program folder holding lumen/ and BmpImage/\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// The order of the steps matters: information requests first, then the choice of platform, then
// QApplication, and only after it the skin and the widgets. The result is 1 if the skin cannot be
// loaded or a file cannot be written, and 0 once the sheet is saved; with a window it is the event
// loop's result.
int main(int argc, char** argv) {
    // Answered before Qt starts, so they need no display.
    if (auto request = velmo::FindInfoRequest(argc, argv); request != velmo::InfoRequest::None)
        return velmo::AnswerInfoRequest(request, velmo::ProgramName(argc, argv, "skin-gallery"),
                                        kUsage);
    // --png needs no display: choose the offscreen platform before Qt starts.
    for (int i = 1; i < argc; ++i) {
        // QApplication reads the variable in its constructor, so setting it later would have no
        // effect. A platform that the user has already chosen is left alone.
        if (std::string(argv[i]) == "--png" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Every skinned control and picture of the program"));
    parser.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"),
                           QStringLiteral("Write the contact sheet to FILE and exit."),
                           QStringLiteral("FILE"));
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("The program folder holding lumen/ and BmpImage/."),
                            QStringLiteral("DIR"));
    QCommandLineOption pageHeight(QStringLiteral("page-height"),
                                  QStringLiteral("Also write the sheet in pages of H pixels "
                                                 "(FILE-1.png, FILE-2.png ...)."),
                                  QStringLiteral("H"));
    parser.addOption(png);
    parser.addOption(pageHeight);
    parser.addOption(data);
    // Ends the program by itself on an unknown option or a missing value, so the code below sees
    // only a valid command line.
    parser.process(app);

    // Needs the QApplication from above, because the search starts from the program's own folder.
    const QString dataDir = FindDataDir(parser.value(data));
    TbsSkinData skin;
    // A gallery without the skin would show only the plain look; the loader
    // has said on stderr what is missing.
    if (!skin.LoadFromProgramFolder(dataDir.toStdString()))
        return 1;
    Gallery gallery(&skin, dataDir);
    // The sheet is built in both modes, since the window shows the same picture in its first tab.
    const QImage sheet = gallery.Build();

    if (parser.isSet(png)) {
        if (!sheet.save(parser.value(png), "PNG")) {
            std::fprintf(stderr, "skin-gallery: cannot write %s\n",
                         parser.value(png).toLocal8Bit().constData());
            return 1;
        }
        // toInt gives 0 if the option is absent or is not a number, and then no pages are written.
        const int page = parser.value(pageHeight).toInt();
        if (page > 0) {
            QString base = parser.value(png);
            // Keeps the ending from appearing twice: sheet.png leads to sheet-1.png. A name with
            // another ending is kept whole and gets the number after it.
            if (base.endsWith(QStringLiteral(".png")))
                base.chop(4);
            // A sheet 2500 high in pages of 1000 gives pages starting at 0, 1000 and 2000, the
            // last one 500 high. Without the min, copy would fill the part beyond the sheet with
            // empty pixels. If a page cannot be written, the full sheet and the earlier pages stay
            // on disk.
            for (int y = 0, n = 1; y < sheet.height(); y += page, ++n) {
                QString name = QStringLiteral("%1-%2.png").arg(base).arg(n);
                if (!sheet.copy(0, y, sheet.width(), std::min(page, sheet.height() - y))
                         .save(name, "PNG")) {
                    std::fprintf(stderr, "skin-gallery: cannot write %s\n",
                                 name.toLocal8Bit().constData());
                    return 1;
                }
            }
        }
        return 0;
    }

    // Declared after the skin and the gallery, so it is destroyed before them. The live page in it
    // works with the skin and must not outlast it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmo Webcam skin gallery"));
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget;
    auto* scroll = new QScrollArea;
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(sheet));
    // The scroll area takes over the label, and the layout and tabs take over the rest, so window
    // deletes everything made with new here.
    scroll->setWidget(picture);
    tabs->addTab(scroll, QStringLiteral("Every control and picture"));
    tabs->addTab(BuildLivePage(&skin), QStringLiteral("Try the controls"));
    layout->addWidget(tabs);
    window.resize(1200, 900);
    window.show();
    return app.exec();
}
