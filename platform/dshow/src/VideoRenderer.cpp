// The video renderer: an appsink keeps the newest frame; a child widget of
// the owner paints it scaled to its rectangle on the main thread, converting
// and scaling in one pass to its own size. Without an owner (the null
// window) frames are counted and dropped, converted never.
#include "Filters.h"
#include "PreviewPicture.h"

#include "VideoRenderer.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <atomic>
#include <mutex>

namespace velmo::dshow {

namespace {

// Carries frames from the streaming thread to a widget on the main thread. OnSample stores the
// newest sample in the slot and queues a repaint, and paintEvent shares that sample and draws it.
// The renderer, the widget and the appsink callback each hold the slot by shared pointer, so it
// outlives whichever goes first. The slot's sample and widget pointer are touched only under its
// mutex. Window settings are kept in the renderer and pushed to the widget by Apply, so they may
// be set before an owner exists.
struct FrameSlot {
    std::mutex mutex;
    GstRef<GstSample> newest;
    std::atomic<bool> updatePending{false};
    std::atomic<std::uint64_t> frames{0};
    QPointer<QWidget> widget;
    // Returns a further reference, so the frame stays valid during a slow paint while the
    // streaming thread already replaces newest. The lock is held only for the sharing.
    GstRef<GstSample> Take() {
        std::lock_guard lock(mutex);
        return newest.Share();
    }
};

class VideoWidget final : public QWidget {
  public:
    VideoWidget(QWidget* parent, std::shared_ptr<FrameSlot> slot)
        : QWidget(parent), slot_(std::move(slot)) {
        setObjectName(QStringLiteral("VelmoVideoWindow"));
        // Tells Qt not to clear the background first, which holds only while both branches of
        // paintEvent cover the whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }
    ~VideoWidget() override {
        // A widget deleted with its owner is cleared from the slot under the
        // slot's lock, before it is torn down, so the streaming thread never
        // posts to a widget that is going away.
        {
            std::lock_guard lock(slot_->mutex);
            // DropWidget empties the slot before it deletes the widget, and the slot may by then
            // hold a newer one; only this widget's own entry is cleared.
            if (slot_->widget.data() == this)
                slot_->widget = nullptr;
        }
    }

    // Mouse and key input goes to the drain. Over its own owner the widget is
    // simply transparent for the mouse; full screen or over another window,
    // the events are passed on.
    void SetDrain(QWidget* drain) { drain_ = drain; }
    // False once the drain is destroyed, because the QPointer then reads null.
    bool Forwards() const { return drain_ && (isWindow() || drain_ != parentWidget()); }

  protected:
    bool event(QEvent* e) override {
        if (!Forwards())
            return QWidget::event(e);
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(e);
                // The position goes through global coordinates, as drain and widget may be in
                // different windows. With the drain's corner at (100, 50), a click at global (130,
                // 90) arrives as (30, 40).
                QMouseEvent copy(m->type(), drain_->mapFromGlobal(m->globalPosition()),
                                 m->globalPosition(), m->button(), m->buttons(), m->modifiers());
                QCoreApplication::sendEvent(drain_.data(), &copy);
                // Forwarded input counts as handled, so the widget does not also process it.
                return true;
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(),
                               static_cast<ushort>(k->count()));
                QCoreApplication::sendEvent(drain_.data(), &copy);
                return true;
            }
            default:
                return QWidget::event(e);
        }
    }

    void paintEvent(QPaintEvent*) override {
        // Cleared before the sample is taken. In the reverse order, a frame arriving in between
        // would find an update still pending, post none, and stay unseen until the next frame.
        slot_->updatePending = false;
        QPainter painter(this);
        GstRef<GstSample> sample = slot_->Take();
        const qreal ratio = devicePixelRatioF();
        // A widget of 320 by 240 at a ratio of 1.5 gets a picture of 480 by 360, drawn into its
        // logical rectangle.
        const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
        // The picture has the window's device pixels, so the draw is a copy.
        if (sample && picture_.Render(sample.Get(), pixels))
            painter.drawImage(QRectF(rect()), picture_.Image());
        else
            painter.fillRect(rect(), Qt::black);
    }

  private:
    std::shared_ptr<FrameSlot> slot_;
    PreviewPicture picture_;
    QPointer<QWidget> drain_;
};

class VideoRenderer final : public BaseFilter, public IVideoWindow, public IDirectDrawVideo {
  public:
    explicit VideoRenderer(const CLSID& clsid) : BaseFilter(clsid, "videorender") {
        GstElement* sink = MakeElement("appsink");
        // On failure sink_ stays null, Ok() reports false and CreateVideoRenderer returns null.
        if (!AddChain({sink}))
            return;
        sink_ = sink;
        // One buffer with drop means a late consumer loses old frames instead of blocking the
        // stream. Without async, a change to paused does not wait for a first frame, and without
        // last-sample the sink holds no extra reference to a frame.
        g_object_set(sink_, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE,
                     "enable-last-sample", FALSE, "wait-on-eos", FALSE, "qos", FALSE, nullptr);
        GstAppSinkCallbacks cb{};
        cb.new_sample = &VideoRenderer::OnSample;
        // The callback gets its own heap copy of the shared pointer, freed by the destroy
        // function, so it never depends on the renderer object itself.
        gst_app_sink_set_callbacks(
            GST_APP_SINK(sink_), &cb, new std::shared_ptr<FrameSlot>(slot_),
            [](gpointer p) { delete static_cast<std::shared_ptr<FrameSlot>*>(p); });
        gst_app_sink_set_caps(GST_APP_SINK(sink_),
                              AdoptGst(gst_caps_from_string("video/x-raw")).Get());
        AddPin(PINDIR_INPUT, L"Input", GUID_NULL, {MakeMajorType(MEDIATYPE_Video)},
               StaticPad(sink_, "sink"));
    }
    // The widget is a child of the owner and would otherwise live on after the renderer. Deleting
    // it here means the last release belongs on the main thread.
    ~VideoRenderer() override { DropWidget(); }
    bool Ok() const { return sink_ != nullptr; }

    // Several bases declare these three methods; the overrides lead them all to the one reference
    // count in BaseFilter.
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return BaseFilter::QueryInterface(iid, out);
    }
    HRESULT QueryExtra(REFIID iid, void** out) override {
        HRESULT hr = OfferInterface<IVideoWindow, IDirectDrawVideo>(this, iid, out);
        return hr == E_NOINTERFACE ? BaseFilter::QueryExtra(iid, out) : hr;
    }

    bool IsVideoRenderer() const override { return true; }
    IVideoWindow* VideoWindow() override { return this; }
    HRESULT PrepareRun(bool live) override {
        // Live frames are shown as they come; a played file keeps its pace.
        g_object_set(sink_, "sync", live ? FALSE : TRUE, nullptr);
        return S_OK;
    }
    std::uint64_t Frames() const { return slot_->frames; }

    // IVideoWindow
    HRESULT put_Owner(OAHWND owner) override {
        owner_ = owner;
        // A null owner removes the widget, and frames are then only counted.
        if (!owner) {
            DropWidget();
            return S_OK;
        }
        if (!QCoreApplication::instance())
            return E_UNEXPECTED;
        // widget_ also reads null when an earlier owner was destroyed and took its child along, so
        // a new owner gets a new widget.
        if (!widget_) {
            widget_ = new VideoWidget(owner, slot_);
            std::lock_guard lock(slot_->mutex);
            slot_->widget = widget_;
        } else if (!fullScreen_) {
            // Qt hides a widget whose parent changes; Apply below shows it again if it is meant to
            // be visible. In full screen the new owner is only remembered, and used on the way
            // back.
            widget_->setParent(owner);
        }
        Apply();
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override {
        if (!owner)
            return E_POINTER;
        *owner = owner_.data();
        return S_OK;
    }
    // Kept only for get_WindowStyle; Apply does not use it.
    HRESULT put_WindowStyle(LONG style) override {
        style_ = style;
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (!style)
            return E_POINTER;
        *style = style_;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
        // A size of zero is allowed. The rectangle is remembered even without a widget.
        if (w < 0 || h < 0)
            return E_INVALIDARG;
        left_ = l;
        top_ = t;
        width_ = w;
        height_ = h;
        Apply();
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
        if (!l || !t || !w || !h)
            return E_POINTER;
        *l = left_;
        *t = top_;
        *w = width_;
        *h = height_;
        return S_OK;
    }
    HRESULT put_Visible(OABool v) override {
        // Every value but OAFALSE counts as visible and reads back as OATRUE.
        visible_ = v != OAFALSE;
        Apply();
        return S_OK;
    }
    HRESULT get_Visible(OABool* v) override {
        if (!v)
            return E_POINTER;
        *v = visible_ ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND drain) override {
        drain_ = drain;
        Apply();
        return S_OK;
    }
    HRESULT put_FullScreenMode(OABool on) override {
        bool want = on != OAFALSE;
        if (want == fullScreen_)
            return S_OK;
        fullScreen_ = want;
        if (widget_) {
            if (want) {
                widget_->setParent(nullptr);
                // Mouse events must reach the widget itself now, since event() passes them to the
                // drain.
                widget_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
                widget_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
                widget_->showFullScreen();
            } else {
                // Both calls leave the widget hidden. Apply restores rectangle, mouse transparency
                // and visibility, which it does only because fullScreen_ is already false.
                widget_->setParent(owner_);
                widget_->setWindowFlags(Qt::Widget);
                Apply();
            }
        }
        return S_OK;
    }
    HRESULT get_FullScreenMode(OABool* on) override {
        if (!on)
            return E_POINTER;
        *on = fullScreen_ ? OATRUE : OAFALSE;
        return S_OK;
    }

    // IDirectDrawVideo: surface switches are kept for callers that read them
    // back; painting does not depend on them.
    HRESULT SetSwitches(DWORD s) override {
        switches_ = s;
        return S_OK;
    }
    HRESULT GetSwitches(DWORD* s) override {
        if (!s)
            return E_POINTER;
        *s = switches_;
        return S_OK;
    }

  private:
    static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
        auto& slot = *static_cast<std::shared_ptr<FrameSlot>*>(data);
        GstRef<GstSample> sample = AdoptGst(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_OK;
        // Atomic, so Frames() can read it without the lock; frames count with or without a widget.
        ++slot->frames;
        // The flag below is set only if a widget exists. Otherwise it would stay set with no paint
        // to clear it, and a later widget would get no updates.
        std::lock_guard lock(slot->mutex);
        slot->newest = std::move(sample);
        // Posted under the lock: the widget is dropped only with the lock held,
        // and a queued call to a widget that dies meanwhile is discarded.
        if (QWidget* w = slot->widget.data(); w && !slot->updatePending.exchange(true))
            QMetaObject::invokeMethod(
                w, [w] { w->update(); }, Qt::QueuedConnection);
        return GST_FLOW_OK;
    }

    void Apply() {
        if (!widget_)
            return;
        widget_->SetDrain(drain_.data());
        // Full screen keeps its own geometry; the stored values wait for the return.
        if (fullScreen_)
            return;
        widget_->setGeometry(left_, top_, width_, height_);
        // When the drain is the parent, Qt itself delivers the mouse to it, so the widget only has
        // to step aside.
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents,
                              drain_ && drain_ == widget_->parentWidget());
        widget_->setVisible(visible_);
    }
    // The slot is emptied first, so the streaming thread posts nothing more. The delete must stay
    // outside the lock, because the widget's destructor locks the same mutex and would deadlock.
    void DropWidget() {
        {
            std::lock_guard lock(slot_->mutex);
            slot_->widget = nullptr;
        }
        if (widget_)
            delete widget_.data();
        widget_ = nullptr;
    }

    GstElement* sink_ = nullptr;
    std::shared_ptr<FrameSlot> slot_ = std::make_shared<FrameSlot>();
    // Guarded pointers, because the owner's window may delete these widgets at any time.
    QPointer<VideoWidget> widget_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> drain_;
    LONG style_ = static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS);
    LONG left_ = 0, top_ = 0, width_ = 320, height_ = 240;
    bool visible_ = false;
    bool fullScreen_ = false;
    DWORD switches_ = 0;
};

}  // namespace

ComPtr<BaseFilter> CreateVideoRenderer(const CLSID& clsid) {
    auto* f = new VideoRenderer(clsid);
    // Takes over the first reference, so a renderer that failed to build is freed on return.
    ComPtr<BaseFilter> p = ComPtr<BaseFilter>::Adopt(f);
    return f->Ok() ? p : nullptr;
}

std::uint64_t RendererFrameCount(IBaseFilter* filter) {
    // The cast gives null for another filter or a null pointer, hence 0.
    auto* r = dynamic_cast<VideoRenderer*>(filter);
    return r ? r->Frames() : 0;
}

}  // namespace velmo::dshow
