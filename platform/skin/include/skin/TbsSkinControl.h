// What every skinned control shares: its skin data and skin data name (which
// may change while the program runs), the CanFocused switch, a Tag, the
// mouse, key and focus events as plain function members, and the hover, press
// and keyboard-focus state the looks are painted from.
#pragma once

#include "skin/SkinPainter.h"
#include "skin/TbsSkinData.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace velmo::skin {

class TbsSkinControl;

using TNotifyEvent = std::function<void(TbsSkinControl* sender)>;
using TMouseEvent = std::function<void(TbsSkinControl* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent =
    std::function<void(TbsSkinControl* sender, Qt::KeyboardModifiers shift, int x, int y)>;
// key is the Windows virtual-key code (13 Enter, 32 Space, 27 Escape ...); a
// handler that sets it to 0 stops the control's own handling of the key.
using TKeyEvent =
    std::function<void(TbsSkinControl* sender, int& key, Qt::KeyboardModifiers shift)>;

// The Windows virtual-key code of a Qt key; 0 for keys without one.
int VirtualKeyFromQt(int qtKey);

class TbsSkinControl {
  public:
    virtual ~TbsSkinControl();

    TbsSkinControl(const TbsSkinControl&) = delete;
    TbsSkinControl& operator=(const TbsSkinControl&) = delete;

    QWidget* Widget() const { return self_; }

    // The skin to paint with; null (or a skin without this name) gives the
    // plain look. The control repaints when the skin is loaded again.
    void SetSkinData(TbsSkinData* skin);
    TbsSkinData* SkinData() const { return skin_; }

    // Changing the name repaints the control at once with the new looks.
    void SetSkinDataName(const std::string& name);
    const std::string& SkinDataName() const { return skinDataName_; }

    // The element of the current name, or null for the plain look.
    const TbsSkinElement* Element() const;

    // Whether the control takes keyboard focus (Tab and click).
    void SetCanFocused(bool on);
    [[nodiscard]] bool CanFocused() const { return canFocused_; }

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // The state the control is painted in now.
    PaintState CurrentState() const;

    TNotifyEvent OnEnter;  // keyboard focus arrives
    TNotifyEvent OnExit;   // keyboard focus leaves
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

  protected:
    TbsSkinControl(QWidget* self, std::string defaultName, bool canFocused);

    // Called after the skin or the name changed; repaints by default.
    virtual void SkinChanged();

    // Draws the element's picture of part for state s, nine-sliced into rect;
    // a missing disabled picture is the normal one dimmed. Returns false when
    // there is no element or picture, so the caller draws the plain look.
    [[nodiscard]] bool PaintPicture(QPainter& painter, const QRect& rect, std::string_view part,
                                    const PaintState& s) const;

    // The colour of the focus ring: the element's FocusColor or the accent.
    QColor FocusColor() const;
    // The element's font (or the widget's when there is no element).
    QFont SkinFont() const;
    // The element's text colour for the current state.
    QColor TextColor() const;
    // Sets the painter's font and pen for a caption: the element's, or with the
    // skin font off the widget's font in fontColor (the plain dimmed text
    // colour while disabled).
    void SetCaptionFont(QPainter& painter, bool useSkinFont, const QColor& fontColor) const;

    bool hot_ = false;
    bool pressed_ = false;
    bool showFocus_ = false;

  private:
    QWidget* self_;
    QPointer<TbsSkinData> skin_;
    QMetaObject::Connection skinConnection_;
    std::string skinDataName_;
    mutable const TbsSkinElement* element_ = nullptr;
    mutable bool elementResolved_ = false;
    bool canFocused_ = true;
    int tag_ = 0;

    template <class Base>
    friend class SkinWidget;
};

// The Qt widget side of a skinned control: forwards the widget's events to
// the control's state and to its event members.
template <class Base>
class SkinWidget : public Base, public TbsSkinControl {
  public:
    SkinWidget(QWidget* parent, std::string defaultName, bool canFocused)
        : Base(parent), TbsSkinControl(this, std::move(defaultName), canFocused) {}

  protected:
    // Own handling of a control kind; true when the event was used.
    [[nodiscard]] virtual bool HandleKeyPress(QKeyEvent*) { return false; }
    [[nodiscard]] virtual bool HandleKeyRelease(QKeyEvent*) { return false; }
    virtual void HandleMousePress(QMouseEvent*) {}
    virtual void HandleMouseRelease(QMouseEvent*) {}
    virtual void HandleMouseMove(QMouseEvent*) {}
    // Focus went elsewhere: a key held down on the control no longer counts.
    virtual void HandleFocusOut() {}

    void enterEvent(QEnterEvent* e) override {
        hot_ = true;
        this->update();
        Base::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        hot_ = false;
        this->update();
        Base::leaveEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        // A ring for keyboard and program focus; a mouse click needs none.
        showFocus_ = e->reason() != Qt::MouseFocusReason;
        this->update();
        Base::focusInEvent(e);
        if (OnEnter)
            OnEnter(this);
    }
    void focusOutEvent(QFocusEvent* e) override {
        showFocus_ = false;
        HandleFocusOut();
        this->update();
        Base::focusOutEvent(e);
        if (OnExit)
            OnExit(this);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::EnabledChange && !this->isEnabled()) {
            pressed_ = false;
            hot_ = false;
        }
        Base::changeEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        QPointer<QWidget> alive(this);
        HandleMousePress(e);
        if (alive && OnMouseDown)
            OnMouseDown(this, e->button(), e->modifiers(), e->position().toPoint().x(),
                        e->position().toPoint().y());
        if (alive)
            Base::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPointer<QWidget> alive(this);
        HandleMouseRelease(e);
        if (alive && OnMouseUp)
            OnMouseUp(this, e->button(), e->modifiers(), e->position().toPoint().x(),
                      e->position().toPoint().y());
        if (alive)
            Base::mouseReleaseEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPointer<QWidget> alive(this);
        HandleMouseMove(e);
        if (alive && OnMouseMove)
            OnMouseMove(this, e->modifiers(), e->position().toPoint().x(),
                        e->position().toPoint().y());
        if (alive)
            Base::mouseMoveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        QPointer<QWidget> alive(this);
        int key = VirtualKeyFromQt(e->key());
        if (OnKeyDown)
            OnKeyDown(this, key, e->modifiers());
        if (!alive)
            return;
        if (key == 0 && e->key() != 0 && VirtualKeyFromQt(e->key()) != 0) {
            e->accept();
            return;
        }
        if (!HandleKeyPress(e) && alive)
            Base::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        QPointer<QWidget> alive(this);
        int key = VirtualKeyFromQt(e->key());
        if (OnKeyUp && !e->isAutoRepeat())
            OnKeyUp(this, key, e->modifiers());
        if (!alive)
            return;
        if (key == 0 && VirtualKeyFromQt(e->key()) != 0) {
            e->accept();
            return;
        }
        if (!HandleKeyRelease(e) && alive)
            Base::keyReleaseEvent(e);
    }
};

}  // namespace velmo::skin
