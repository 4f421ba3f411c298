// The skinned form: makes a top-level widget a borderless window without
// icon or tray icon, with optional alpha blending, a window shape (a polygon
// region or a colour key over its background picture), a move by caption
// that works with or without the window manager's help, and optionally the
// skin's "form" picture painted behind its contents.
#pragma once

#include "skin/TbsSkinData.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace velmo::skin {

class TbsBusinessSkinForm : public QObject {
    Q_OBJECT
  public:
    // Attaches to form (owned by it): frameless, no window icon.
    explicit TbsBusinessSkinForm(QWidget* form);
    ~TbsBusinessSkinForm() override;

    QWidget* Form() const { return form_; }

    // Alpha blending: with it on, the window's opacity is value / 255.
    void SetAlphaBlend(bool on);
    void SetAlphaBlendValue(int value);
    [[nodiscard]] bool AlphaBlend() const { return alphaBlend_; }
    int AlphaBlendValue() const { return alphaBlendValue_; }

    // Stays on top of other windows.
    void SetStayOnTop(bool on);

    // The window's shape from a polygon (winding or odd-even fill), as a
    // window region; the form keeps it until ClearWindowRegion. Returns false
    // for a polygon with fewer than three points (the shape is left as it
    // was).
    [[nodiscard]] bool SetWindowRegion(const QPolygon& polygon,
                                       Qt::FillRule rule = Qt::WindingFill);
    // The shape from the pixels of surface that are not keyColor (a
    // transparent colour key over the form's background picture). Returns
    // false for a null surface.
    [[nodiscard]] bool SetTransparentColorKey(const QImage& surface, const QColor& keyColor);
    void ClearWindowRegion();
    QRegion WindowRegion() const { return region_; }

    // Moves the window with the mouse until the left button is released:
    // the window manager's own move when it offers one, else our own drag.
    void StartMoveByCaption();

    // Snap to the screen edges (within 10 pixels) while our own drag moves
    // the window.
    void SetMagnetic(bool on) { magnetic_ = on; }

    // Paints the element of the name (default "form") behind the contents.
    void SetSkinData(TbsSkinData* skin, const std::string& skinDataName = "form");
    void SetPaintBackground(bool on);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* form_;
    QPointer<TbsSkinData> skin_;
    std::string skinDataName_ = "form";
    QRegion region_;
    bool alphaBlend_ = false;
    int alphaBlendValue_ = 255;
    bool paintBackground_ = false;
    bool magnetic_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    // The window whose move the window manager was asked for, until the
    // button is seen released or the move is seen over.
    QPointer<QWindow> systemMoveWindow_;
};

}  // namespace velmo::skin
