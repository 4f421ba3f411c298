// The "lumen" skin: a picture per part and state for every skin data name the
// windows use, and skin.ini that ties names, pictures, margins, fonts and
// colours together.
#include "ArtTheme.h"
#include "ArtWriters.h"
#include "Pictograms.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <functional>

namespace art {
namespace {

// States of a face picture.
enum FaceState { kNormal, kHot, kDown, kDisabled };
// Indexed by FaceState, so the order must match the enum. The empty entry belongs to the normal
// state, whose key has no suffix.
const char* const kStateSuffix[4] = {"", "Hot", "Down", "Disabled"};

// The gradient's two ends, the outline colour and a light layer laid over the upper part of the
// face. A sheen with alpha 0 means that Face skips this layer.
struct FaceColors {
    QColor top, bottom, border, sheen;
};

// The normal state is handled by the default branches, so an unknown state also gets the normal
// colours. In the pressed state the gradient is reversed, with the darker colour on top, and the
// sheen is off, which makes the face look pushed in.
FaceColors FaceFor(int state, bool selected) {
    if (selected) {
        switch (state) {
            case kHot:
                return {QColor(0x1a, 0x8c, 0xd4), QColor(0x06, 0x6a, 0xa6),
                        QColor(0x5c, 0xb8, 0xf0), QColor(255, 255, 255, 40)};
            case kDown:
                return {QColor(0x04, 0x5a, 0x8c), QColor(0x05, 0x6e, 0xaa),
                        QColor(0x2a, 0x9b, 0xe3), QColor(0, 0, 0, 0)};
            case kDisabled:
                return {QColor(0x12, 0x36, 0x50), QColor(0x0e, 0x2c, 0x42),
                        QColor(0x1e, 0x4a, 0x68), QColor(0, 0, 0, 0)};
            default:
                return {QColor(0x10, 0x80, 0xc8), QColor(0x04, 0x62, 0x9c),
                        QColor(0x3a, 0xa8, 0xea), QColor(255, 255, 255, 34)};
        }
    }
    switch (state) {
        case kHot:
            return {QColor(0x1e, 0x48, 0x68), QColor(0x13, 0x33, 0x4c), QColor(0x2a, 0x9b, 0xe3),
                    QColor(255, 255, 255, 30)};
        case kDown:
            return {QColor(0x08, 0x18, 0x24), QColor(0x0d, 0x24, 0x36), QColor(0x2a, 0x7c, 0xb8),
                    QColor(0, 0, 0, 0)};
        case kDisabled:
            return {QColor(0x0e, 0x20, 0x2e), QColor(0x0b, 0x1a, 0x26), QColor(0x1a, 0x33, 0x46),
                    QColor(0, 0, 0, 0)};
        default:
            return {QColor(0x17, 0x3a, 0x55), QColor(0x0f, 0x29, 0x3d), QColor(0x2b, 0x58, 0x78),
                    QColor(255, 255, 255, 22)};
    }
}

// A rounded button face; tab faces are rounded at the top only.
QImage Face(QSize size, int state, bool selected, double radius, bool tab = false) {
    QImage img = NewArgb(size.width(), size.height());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    FaceColors c = FaceFor(state, selected);
    QRectF r(0, 0, size.width(), size.height());
    QPainterPath path;
    if (tab) {
        // The half pixel inset puts the one pixel outline on pixel centres at the top and sides.
        // The bottom is not inset: on a tab 30 high it lies at y = 30, so half of that line falls
        // outside the picture.
        QRectF b = r.adjusted(0.5, 0.5, -0.5, 0);
        path.moveTo(b.left(), b.bottom());
        path.lineTo(b.left(), b.top() + radius);
        path.quadTo(b.left(), b.top(), b.left() + radius, b.top());
        path.lineTo(b.right() - radius, b.top());
        path.quadTo(b.right(), b.top(), b.right(), b.top() + radius);
        path.lineTo(b.right(), b.bottom());
        path.closeSubpath();
    } else {
        path = Rounded(r, radius);
    }
    // The order of painting matters: the gradient first, then the sheen, then the outline, so that
    // neither fill covers the border.
    FillGradient(p, path, c.top, c.bottom);
    if (c.sheen.alpha() > 0) {
        QPainterPath upper;
        upper.addRect(QRectF(0, 0, size.width(), size.height() * 0.48));
        // Intersecting with the face keeps the sheen inside the rounded corners. On a face 33
        // pixels high it ends at 33 * 0.48 = 15.84.
        p.fillPath(path.intersected(upper), c.sheen);
    }
    p.setPen(QPen(c.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (tab && selected) {
        // The selected tab carries an accent bar along its bottom.
        p.fillRect(QRectF(3, size.height() - 3, size.width() - 6, 3), color::kAccent.lighter(125));
    }
    return img;
}

// Disabled is tested first, so a selected but disabled button still gets the dim glyph.
QColor GlyphColor(int state, bool selected) {
    if (state == kDisabled)
        return color::kTextDisabled;
    if (selected || state == kHot || state == kDown)
        return Qt::white;
    return color::kTextMuted.lighter(112);
}

// Collects skin.ini and writes the pictures beside it.
class SkinWriter {
  public:
    // The directory must exist before the first picture is saved; WriteSkin creates it before
    // building this object.
    explicit SkinWriter(QString dir) : dir_(std::move(dir)) {}

    // Starts a section and remembers its name, which Picture uses as the file prefix. Call it
    // before Line, Picture, States or Fonts, since their lines go to the section begun last. File
    // names are lower case, so two section names that differ just in case would overwrite each
    // other's pictures.
    void Begin(const QString& name) {
        current_ = name;
        text_ += QStringLiteral("\n[%1]\n").arg(name);
    }
    // Key and value are written as they are, without escaping, so neither may hold a line break.
    void Line(const QString& key, const QString& value) {
        text_ += key + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    // key such as "Image", "Image.Hot", "Thumb.Image.Down".
    void Picture(const QString& key, const QImage& img) {
        // Builds the file name from section and key. In section "slider", "Thumb.Image.Down" loses
        // "Image" and becomes "Thumb..Down", then "slider_Thumb__Down", and ends as
        // "slider_thumb_down.png". The key is copied first because remove and replace change the
        // string in place, and the original is still needed for the ini line.
        QString file = current_ + QLatin1Char('_') +
                       QString(key)
                           .remove(QStringLiteral("Image"))
                           .replace(QLatin1Char('.'), QLatin1Char('_'));
        file = file.toLower();
        // One pass is not enough for longer runs: three underscores become two, so the loop
        // repeats until no pair is left.
        while (file.contains(QStringLiteral("__")))
            file.replace(QStringLiteral("__"), QStringLiteral("_"));
        // A key that ends in "Image" leaves a trailing underscore: "Thumb.Image" gives
        // "slider_thumb_", which is cut to "slider_thumb".
        if (file.endsWith(QLatin1Char('_')))
            file.chop(1);
        // A plain "Image" key leaves nothing but the section name, so "button" becomes
        // "button_normal.png", beside "button_hot.png".
        if (file == current_.toLower())
            file += QStringLiteral("_normal");
        file += QStringLiteral(".png");
        // After the first failure no more pictures are saved, so error_ keeps the first message.
        // The callers go on drawing and adding lines without checking, and Finish reports the
        // failure.
        if (ok_ && !SavePng(img, dir_ + QLatin1Char('/') + file, &error_))
            ok_ = false;
        // The ini holds the bare file name, without the directory, as the pictures lie beside
        // skin.ini.
        Line(key, file);
    }
    // Pictures of the four face states under a key base ("Image", "Track.Image").
    void States(const QString& base, const std::function<QImage(int)>& draw) {
        // Calls draw with 0 to 3 and builds keys such as "Image", "Image.Hot", "Image.Down" and
        // "Image.Disabled". The drawing runs before States returns, so lambdas may capture the
        // caller's locals by reference.
        for (int s = 0; s < 4; ++s) {
            QString key = base;
            if (s != kNormal)
                key += QLatin1Char('.') + QLatin1String(kStateSuffix[s]);
            Picture(key, draw(s));
        }
    }
    // Writes the text settings of the current section. The colour passed in applies to the normal
    // state; the other states use fixed colours. The parameter named color does not hide the
    // namespace in color::kTextDisabled, because a name before :: is looked up among namespaces
    // and types.
    void Fonts(int height, const QColor& color, bool bold = false) {
        Line(QStringLiteral("FontName"), QStringLiteral("DejaVu Sans"));
        Line(QStringLiteral("FontHeight"), QString::number(height));
        Line(QStringLiteral("FontBold"), bold ? QStringLiteral("1") : QStringLiteral("0"));
        // QColor::name() gives the #rrggbb form, so any alpha in the colour is dropped.
        Line(QStringLiteral("FontColor"), color.name());
        Line(QStringLiteral("FontColor.Hot"), QStringLiteral("#ffffff"));
        Line(QStringLiteral("FontColor.Down"), QStringLiteral("#ffffff"));
        Line(QStringLiteral("FontColor.Disabled"), color::kTextDisabled.name());
        Line(QStringLiteral("FocusColor"), color::kAccent.lighter(120).name());
    }

    // Must come last, as it writes the text collected so far. skin.ini is not written if a picture
    // failed, though pictures saved before the failure stay on disk. The error pointer must be
    // valid, since it is written through on failure.
    bool Finish(QString* error) {
        if (!ok_) {
            *error = error_;
            return false;
        }
        QFile f(dir_ + QStringLiteral("/skin.ini"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write ") + f.fileName() + QStringLiteral(": ") +
                     f.errorString();
            return false;
        }
        // The fixed [Skin] header goes in front of the collected sections. The text is converted
        // to UTF-8 first so that the count returned by write can be compared in bytes.
        QByteArray bytes =
            QStringLiteral(
                "; The \"lumen\" skin of Velmo Webcam. Drawn by the art generator; "
                "each section is one skin data name.\n[Skin]\nName=lumen\nVersion=1\n")
                .toUtf8() +
            text_.toUtf8();
        if (f.write(bytes) != bytes.size()) {
            *error = QStringLiteral("cannot write ") + f.fileName();
            return false;
        }
        return true;
    }

  private:
    QString dir_;
    QString current_;
    QString text_;
    // Goes from true to false at the first failed save and is not set back.
    bool ok_ = true;
    QString error_;
};

// ------------------------------------------------------------- elements

void PushButtons(SkinWriter& w) {
    w.Begin(QStringLiteral("button"));
    // The corner radius of 6 is smaller than the margin of 8 below, so the rounded corners lie
    // wholly within the margins. Keep this relation when changing either number.
    w.States(QStringLiteral("Image"), [](int s) { return Face(QSize(81, 33), s, false, 6); });
    w.Line(QStringLiteral("Margins"), QStringLiteral("8,8,8,8"));
    w.Fonts(13, color::kText);
}

void WindowButtons(SkinWriter& w) {
    struct Kind {
        const char* name;
        Pictogram glyph;
        bool danger;
    };
    // The list of temporaries lives until the loop ends, so the reference k, which the lambda
    // captures, stays valid.
    for (const Kind& k : {Kind{"buttonMin", Pictogram::Minimize, false},
                          Kind{"buttonMax", Pictogram::Maximize, false},
                          Kind{"buttonClose", Pictogram::Close, true}}) {
        w.Begin(QLatin1String(k.name));
        w.States(QStringLiteral("Image"), [&](int s) {
            QImage img = NewArgb(18, 20);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // Just the hovered and pressed states get a plate behind the glyph. The close button's
            // plate takes its own pair of colours through the danger flag.
            if (s == kHot || s == kDown) {
                QColor fill = k.danger
                                  ? (s == kDown ? color::kRecordDeep : QColor(0xd8, 0x3a, 0x48))
                                  : (s == kDown ? color::kFaceDown : color::kFaceHot);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(QRectF(0, 1, 18, 18), 4, 4);
            }
            QColor glyph = s == kDisabled              ? color::kTextDisabled
                           : (s == kHot || s == kDown) ? Qt::white
                                                       : color::kTextMuted.lighter(115);
            // The glyph square and the plate share the centre (9, 10): 2 + 14 / 2 and 3 + 14 / 2
            // for the glyph, 0 + 18 / 2 and 1 + 18 / 2 for the plate.
            DrawPictogram(p, k.glyph, QRectF(2, 3, 14, 14), glyph);
            return img;
        });
        w.Line(QStringLiteral("Size"), QStringLiteral("18,20"));
    }
}

// A title-bar menu button: translucent face on hover, glyph in the part
// left of the arrow.
QImage MenuFace(QSize size, int s, Pictogram glyph, bool withGlyph, bool outline) {
    QImage img = NewArgb(size.width(), size.height());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The face is 32 high with 6 pixels free above and below, which adds up to the button height
    // of 44.
    QRectF face(2, 6, size.width() - 4, 32);
    // With outline set the face is also drawn in the normal and disabled states; without it those
    // states show at most the glyph.
    if (s == kHot || s == kDown || outline) {
        QColor fill = s == kDown  ? QColor(0, 0, 0, 110)
                      : s == kHot ? QColor(0x2a, 0x9b, 0xe3, 60)
                                  : QColor(0, 0, 0, 50);
        QColor border = s == kHot        ? color::kAccent
                        : s == kDisabled ? QColor(0x1a, 0x33, 0x46)
                                         : color::kBorder;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (withGlyph) {
        // The 14 pixels taken off on the right are the arrow part and must match TrackWidth in
        // MenuButtons. For a width of 58 the area is 40 wide with its centre at x = 22; the shift
        // of 2 then puts the 24 pixel glyph at 12 to 36.
        QRectF area(2, 6, size.width() - 4 - 14, 32);
        QRectF g(0, 0, 24, 24);
        // A pressed button moves its glyph down by one pixel; PictureButtons does the same.
        g.moveCenter(area.center() + QPointF(2, s == kDown ? 1 : 0));
        DrawPictogram(p, glyph, g, GlyphColor(s, false));
    }
    return img;
}

QImage Chevron(QSize size, const QColor& color) {
    QImage img = NewArgb(size.width(), size.height());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double w = size.width(), h = size.height();
    // The inset of one pixel leaves room for half the 1.6 stroke. A size of 9 by 6 gives the
    // points (1, 1), (4.5, 5) and (8, 1). A new painter has no brush, so the open path is not
    // filled.
    path.moveTo(1, 1);
    path.lineTo(w / 2, h - 1);
    path.lineTo(w - 1, 1);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return img;
}

void MenuButtons(SkinWriter& w) {
    struct Kind {
        const char* name;
        int width;
        Pictogram glyph;
        bool withGlyph;
        bool outline;
    };
    // The last entry names a glyph but has withGlyph off, so MenuFace ignores the glyph and draws
    // the outlined face instead.
    for (const Kind& k : {Kind{"toolmenubutton", 58, Pictogram::Folder, true, false},
                          Kind{"menubutton2", 52, Pictogram::Menu, true, false},
                          Kind{"bigtoolmenubutton", 87, Pictogram::Menu, false, true}}) {
        QSize size(k.width, 44);
        w.Begin(QLatin1String(k.name));
        w.States(QStringLiteral("Image"),
                 [&](int s) { return MenuFace(size, s, k.glyph, k.withGlyph, k.outline); });
        w.Line(QStringLiteral("Margins"), QStringLiteral("8,8,8,8"));
        w.Line(QStringLiteral("Size"), QStringLiteral("%1,44").arg(k.width));
        w.Line(QStringLiteral("TrackWidth"), QStringLiteral("14"));
        // The arrow part in track-button mode: its own hover and press looks.
        for (int s : {kHot, kDown}) {
            // As wide as TrackWidth and as high as the button. The plate ends at x = 12, leaving
            // the same 2 pixels on the right as the face in MenuFace.
            QImage t = NewArgb(14, 44);
            QPainter p(&t);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(s == kHot ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 90));
            p.drawRoundedRect(QRectF(0, 8, 12, 28), 4, 4);
            // The painter would otherwise stay active on the picture until the end of the loop
            // body, while Picture is already saving it.
            p.end();
            w.Picture(QStringLiteral("Track.Image.") + QLatin1String(kStateSuffix[s]), t);
        }
        w.Picture(QStringLiteral("Arrow.Image"),
                  Chevron(QSize(9, 6), color::kTextMuted.lighter(115)));
        w.Picture(QStringLiteral("Arrow.Image.Disabled"),
                  Chevron(QSize(9, 6), color::kTextDisabled));
        w.Fonts(13, color::kText);
    }
}

// A picture button: the face with a pictogram, normal and selected forms.
void PictureButtons(SkinWriter& w, const QString& name, QSize size, Pictogram glyph,
                    int glyphSize) {
    // Writes two sections, the plain name and the name with "_1" for the selected form. Both have
    // the same size and glyph place, so switching between them does not move the icon.
    for (bool selected : {false, true}) {
        w.Begin(selected ? name + QStringLiteral("_1") : name);
        w.States(QStringLiteral("Image"), [&](int s) {
            QImage img = Face(size, s, selected, 6);
            QPainter p(&img);
            // With a button of 34 by 34 and a glyph size of 22, the icon covers 6 to 28 in both
            // directions, or 7 to 29 vertically when pressed.
            QRectF g(0, 0, glyphSize, glyphSize);
            g.moveCenter(QRectF(0, 0, size.width(), size.height()).center() +
                         QPointF(0, s == kDown ? 1 : 0));
            DrawPictogram(p, glyph, g, GlyphColor(s, selected));
            return img;
        });
        w.Line(QStringLiteral("Margins"), QStringLiteral("8,8,8,8"));
        w.Line(QStringLiteral("Size"),
               QStringLiteral("%1,%2").arg(size.width()).arg(size.height()));
        w.Fonts(13, color::kText);
    }
}

void PageTabs(SkinWriter& w) {
    for (const char* name : {"buttonOptions", "buttonProfiles", "buttonOutput"}) {
        for (bool selected : {false, true}) {
            w.Begin(QLatin1String(name) + (selected ? QStringLiteral("_1") : QString()));
            w.States(QStringLiteral("Image"), [&](int s) {
                if (!selected) {
                    // Unselected tabs are quiet: no face until hovered.
                    QImage img = NewArgb(88, 30);
                    // The image is replaced before the painter below is opened on it. Assigning it
                    // afterwards would swap the picture under an active painter.
                    if (s == kHot || s == kDown)
                        img = Face(QSize(88, 30), s, false, 7, true);
                    QPainter p(&img);
                    p.setPen(QPen(color::kHairline, 1));
                    // The line runs through the middle of the last pixel row, on hovered faces
                    // too. Selected tabs return without it and show their accent bar there.
                    p.drawLine(QPointF(0, 29.5), QPointF(88, 29.5));
                    return img;
                }
                return Face(QSize(88, 30), s, true, 7, true);
            });
            w.Line(QStringLiteral("Margins"), QStringLiteral("8,8,8,4"));
            // Must agree with the 88 by 30 used for the pictures above.
            w.Line(QStringLiteral("Size"), QStringLiteral("88,30"));
            w.Fonts(13, selected ? QColor(Qt::white) : color::kTextMuted, selected);
        }
    }
}

QImage Box(bool radio, int s, bool checked) {
    QImage img = NewArgb(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, 15, 15);
    // The unchecked hovered box keeps the normal fill, so its border alone shows the hover.
    QColor fill = checked ? (s == kDisabled ? QColor(0x12, 0x36, 0x50)
                             : s == kDown   ? color::kAccentDeep.darker(120)
                             : s == kHot    ? color::kAccent
                                            : color::kAccentDeep)
                          : (s == kDown       ? color::kFaceDown
                             : s == kDisabled ? QColor(0x08, 0x16, 0x20)
                                              : color::kWell);
    // The order sets the priority: disabled beats hovered, and hovered beats checked. A pressed
    // box falls through to the checked or plain border.
    QColor border = s == kDisabled ? QColor(0x1a, 0x33, 0x46)
                    : s == kHot    ? color::kAccent.lighter(120)
                    : checked      ? color::kAccent
                                   : color::kBorder.lighter(115);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    if (radio)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 3.5, 3.5);
    if (checked) {
        // The mark is painted over the fill, as a dot for a radio button or a tick for a check
        // box, and is dimmed when disabled.
        QColor mark = s == kDisabled ? color::kTextDisabled : QColor(Qt::white);
        if (radio) {
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            p.drawEllipse(QPointF(8, 8), 3.4, 3.4);
        } else {
            QPainterPath tick;
            tick.moveTo(4, 8.4);
            tick.lineTo(6.9, 11.2);
            tick.lineTo(12, 5);
            p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
    return img;
}

void CheckAndRadio(SkinWriter& w) {
    for (bool radio : {false, true}) {
        w.Begin(radio ? QStringLiteral("radiobox") : QStringLiteral("checkbox"));
        w.States(QStringLiteral("Image"), [&](int s) { return Box(radio, s, false); });
        // The checked keys append the state without a dot, as in "Image.CheckedHot", so States
        // cannot write them; it would produce "Image.Checked.Hot". The file becomes
        // "checkbox_checkedhot.png".
        for (int s = 0; s < 4; ++s)
            w.Picture(QStringLiteral("Image.Checked") + QLatin1String(kStateSuffix[s]),
                      Box(radio, s, true));
        w.Fonts(13, QColor(0xd4, 0xe4, 0xef));
    }
}

void Sliders(SkinWriter& w) {
    for (bool vertical : {false, true}) {
        w.Begin(vertical ? QStringLiteral("vslider") : QStringLiteral("slider"));
        // The parts are drawn once for the horizontal slider and turned clockwise for the vertical
        // one. A track of 24 by 6 becomes 6 by 24, with its left end on top, and a thumb of 14 by
        // 20 becomes 20 by 14.
        auto orient = [&](const QImage& img) {
            return vertical ? img.transformed(QTransform().rotate(90)) : img;
        };
        QImage track = NewArgb(24, 6);
        {
            // The inner block ends the painter before the picture is turned and saved. The other
            // parts drawn in such blocks follow the same pattern.
            QPainter p(&track);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 0, 160), 1));
            p.setBrush(color::kWell);
            p.drawRoundedRect(QRectF(0.5, 0.5, 23, 5), 2.5, 2.5);
        }
        w.Picture(QStringLiteral("Track.Image"), orient(track));
        w.Line(QStringLiteral("Track.Margins"), QStringLiteral("3,3,3,3"));
        QImage bar = NewArgb(24, 6);
        {
            QPainter p(&bar);
            p.setRenderHint(QPainter::Antialiasing);
            // Runs along the length of the bar, so after turning, the deep accent is at the top of
            // the vertical bar.
            QLinearGradient g(0, 0, 24, 0);
            g.setColorAt(0, color::kAccentDeep);
            g.setColorAt(1, color::kAccent);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(0, 0, 24, 6), 3, 3);
        }
        w.Picture(QStringLiteral("Bar.Image"), orient(bar));
        QImage barOff = NewArgb(24, 6);
        {
            QPainter p(&barOff);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1e, 0x3e, 0x55));
            p.drawRoundedRect(QRectF(0, 0, 24, 6), 3, 3);
        }
        w.Picture(QStringLiteral("Bar.Image.Disabled"), orient(barOff));
        // Equal margins on the four sides fit both orientations, so they need no swapping for the
        // vertical slider.
        w.Line(QStringLiteral("Bar.Margins"), QStringLiteral("3,3,3,3"));
        w.States(QStringLiteral("Thumb.Image"), [&](int s) {
            QImage img = NewArgb(14, 20);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath body = Rounded(QRectF(1, 1, 12, 18), 4);
            // The shadow is the same shape moved down by 1.5 pixels. It is painted before the
            // body, so just a strip below the body stays visible; on the vertical slider the turn
            // puts that strip on the left.
            p.fillPath(Rounded(QRectF(1, 2.5, 12, 18), 4), QColor(0, 0, 0, 90));
            QColor top = s == kDisabled ? QColor(0x2a, 0x3c, 0x4a)
                         : s == kDown   ? QColor(0xb8, 0xd8, 0xee)
                         : s == kHot    ? Qt::white
                                        : QColor(0xe4, 0xee, 0xf5);
            // Hovering changes the top colour alone; the lower end stays as in the normal state.
            QColor bottom = s == kDisabled ? QColor(0x22, 0x32, 0x3e)
                            : s == kDown   ? QColor(0x9c, 0xc4, 0xe0)
                                           : QColor(0xc2, 0xd4, 0xe2);
            FillGradient(p, body, top, bottom);
            p.setPen(QPen(s == kHot || s == kDown ? color::kAccent : QColor(0x0b, 0x22, 0x33), 1));
            p.drawPath(body);
            p.setPen(QPen(QColor(0, 0, 0, s == kDisabled ? 40 : 70), 1));
            // The three grip lines are spread around y = 10, the middle of the body, which runs
            // from 1 to 19.
            for (double y : {7.5, 10.0, 12.5})
                p.drawLine(QPointF(4.5, y), QPointF(9.5, y));
            return orient(img);
        });
        w.Fonts(13, color::kText);
    }
}

void ComboBox(SkinWriter& w) {
    w.Begin(QStringLiteral("combobox"));
    w.States(QStringLiteral("Image"), [](int s) {
        QImage img = NewArgb(40, 24);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = Rounded(QRectF(0, 0, 40, 24), 5);
        // A hovered box keeps the normal fill and is marked by the accent border alone.
        QColor fill = s == kDisabled ? QColor(0x08, 0x16, 0x20)
                      : s == kDown   ? color::kFaceDown
                                     : QColor(0x07, 0x1a, 0x28);
        p.fillPath(path, fill);
        p.setPen(QPen(s == kHot || s == kDown ? color::kAccent
                      : s == kDisabled        ? QColor(0x1a, 0x33, 0x46)
                                              : color::kBorder,
                      1));
        p.drawPath(path);
        return img;
    });
    w.Line(QStringLiteral("Margins"), QStringLiteral("7,7,7,7"));
    // The drop button has no pictures for the hovered and pressed states, so two keys are written
    // by hand instead of through States.
    for (int s : {kNormal, kDisabled}) {
        QImage b = NewArgb(18, 24);
        QPainter p(&b);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color::kHairline, 1));
        p.drawLine(QPointF(0.5, 5), QPointF(0.5, 19));
        QImage chev = Chevron(
            QSize(9, 6), s == kDisabled ? color::kTextDisabled : color::kTextMuted.lighter(120));
        // The arrow is 6 high and starts at y = 9, so it is centred in the height of 24: 9 + 3 =
        // 12. Its x of 5 keeps it clear of the separator at the left edge.
        p.drawImage(QPointF(5, 9), chev);
        p.end();
        w.Picture(
            s == kNormal ? QStringLiteral("Button.Image") : QStringLiteral("Button.Image.Disabled"),
            b);
    }
    w.Line(QStringLiteral("Button.Margins"), QStringLiteral("0,6,0,6"));
    // Equal to the width of the button pictures drawn above.
    w.Line(QStringLiteral("ButtonWidth"), QStringLiteral("18"));
    w.Line(QStringLiteral("ListColor"), QColor(1, 23, 37).name());
    w.Line(QStringLiteral("ListFontColor"), color::kText.name());
    w.Line(QStringLiteral("ListSelColor"), QColor(4, 118, 182).name());
    w.Line(QStringLiteral("ListBorderColor"), color::kBorder.name());
    w.Fonts(13, color::kText);
}

void Gauge(SkinWriter& w) {
    w.Begin(QStringLiteral("gauge"));
    QImage frame = NewArgb(40, 14);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = Rounded(QRectF(0, 0, 40, 14), 4);
        p.fillPath(path, color::kWell);
        p.setPen(QPen(color::kBorder, 1));
        p.drawPath(path);
    }
    w.Picture(QStringLiteral("Image"), frame);
    w.Line(QStringLiteral("Margins"), QStringLiteral("5,5,5,5"));
    // The frame is 14 high, and 14 - 2 - 2 = 10 is the height of the bar picture below.
    w.Line(QStringLiteral("Frame.Margins"), QStringLiteral("2,2,2,2"));
    QImage bar = NewArgb(20, 10);
    {
        QPainter p(&bar);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 10);
        g.setColorAt(0, QColor(0x5c, 0xc4, 0xff));
        g.setColorAt(1, color::kAccentDeep);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, 20, 10), 3, 3);
    }
    w.Picture(QStringLiteral("Bar.Image"), bar);
    w.Line(QStringLiteral("Bar.Margins"), QStringLiteral("3,3,3,3"));
    w.Fonts(11, color::kText);
}

void Panel(SkinWriter& w) {
    w.Begin(QStringLiteral("panel"));
    QImage img = NewArgb(48, 48);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = Rounded(QRectF(0, 0, 48, 48), 8);
        // The alpha of 235 keeps the panel slightly see-through, while the plain Color entry below
        // is opaque.
        FillGradient(p, path, QColor(0x0c, 0x24, 0x36, 235), QColor(0x07, 0x18, 0x25, 235));
        p.setPen(QPen(color::kHairline, 1));
        p.drawPath(path);
    }
    w.Picture(QStringLiteral("Image"), img);
    w.Line(QStringLiteral("Margins"), QStringLiteral("10,10,10,10"));
    w.Line(QStringLiteral("Color"), QColor(0x0a, 0x1f, 0x2f).name());
    w.Fonts(13, color::kTextMuted);
}

void Labels(SkinWriter& w) {
    w.Begin(QStringLiteral("stdlabel"));
    w.Fonts(13, QColor(0xd4, 0xe4, 0xef));
    // Beginning this section ends "stdlabel", which therefore holds font settings and no picture.
    w.Begin(QStringLiteral("linkimage"));
    QImage sep = NewArgb(48, 2);
    {
        QPainter p(&sep);
        QLinearGradient g(0, 0, 48, 0);
        // The three stops share one colour and differ in alpha, so the line fades out towards both
        // ends. The dark row below it has the same strength over the whole width.
        g.setColorAt(0, QColor(0x2a, 0x9b, 0xe3, 0));
        g.setColorAt(0.5, QColor(0x2a, 0x9b, 0xe3, 150));
        g.setColorAt(1, QColor(0x2a, 0x9b, 0xe3, 0));
        p.fillRect(QRect(0, 0, 48, 1), g);
        p.fillRect(QRect(0, 1, 48, 1), QColor(0, 0, 0, 80));
    }
    w.Picture(QStringLiteral("Image"), sep);
    w.Line(QStringLiteral("Margins"), QStringLiteral("16,0,16,0"));
}

void Form(SkinWriter& w) {
    w.Begin(QStringLiteral("form"));
    QImage img = NewArgb(64, 64);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = Rounded(QRectF(0, 0, 64, 64), 8);
        FillGradient(p, path, color::kWindowTop, color::kWindowBottom);
        p.fillRect(QRectF(1, 1, 62, 30), QColor(255, 255, 255, 6));
        p.setPen(QPen(color::kBorder, 1));
        p.drawPath(path);
    }
    w.Picture(QStringLiteral("Image"), img);
    // Wider than the corner radius of 8, so the rounded corners stay inside the margins.
    w.Line(QStringLiteral("Margins"), QStringLiteral("20,20,20,20"));
    w.Fonts(13, color::kText, true);
}

}  // namespace

// Creates the directory, lets the element functions add their sections and pictures, and writes
// skin.ini at the end. The element functions begin their own sections and do not depend on each
// other, so their order decides just the order in the file. The error pointer must be valid.
bool WriteSkin(const QString& outDir, QString* error) {
    const QString dir = outDir + QStringLiteral("/lumen");
    // mkpath also succeeds if the directory already exists, so the skin can be written again over
    // an older one.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    SkinWriter w(dir);
    PushButtons(w);
    WindowButtons(w);
    MenuButtons(w);
    // Lighting presets of the Profiles page, left to right by profile.
    struct Preset {
        const char* name;
        Pictogram glyph;
    };
    for (const Preset& p :
         {Preset{"button1", Pictogram::Incandescent}, Preset{"button2", Pictogram::Fluorescent},
          Preset{"button3", Pictogram::Halogen}, Preset{"button4", Pictogram::Sunny},
          Preset{"button5", Pictogram::Cloudy}, Preset{"button6", Pictogram::Night},
          Preset{"button7", Pictogram::Custom}})
        PictureButtons(w, QLatin1String(p.name), QSize(34, 34), p.glyph, 22);
    // The Output page's Photo, Video and Audio sub-page buttons.
    PictureButtons(w, QStringLiteral("button8"), QSize(84, 30), Pictogram::Camera, 22);
    // The glyph size of 22 leaves 4 pixels above and below in the height of 30, and 31 on both
    // sides in the width of 84.
    PictureButtons(w, QStringLiteral("button9"), QSize(84, 30), Pictogram::Camcorder, 22);
    PictureButtons(w, QStringLiteral("button10"), QSize(84, 30), Pictogram::Microphone, 22);
    PageTabs(w);
    CheckAndRadio(w);
    Sliders(w);
    ComboBox(w);
    Gauge(w);
    Panel(w);
    Labels(w);
    Form(w);
    // The element functions return nothing, so a failed picture comes to light here.
    return w.Finish(error);
}

}  // namespace art
