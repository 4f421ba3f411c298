// Ownership of one GStreamer or GLib object reference. A GstRef holds exactly
// one reference and drops it when it goes; it moves, it does not copy. How a
// pointer comes in is said at the call, after the documentation of the
// function that returned it:
//   AdoptGst(p)  transfer full: the reference p carries becomes the GstRef's
//                (gst_element_get_static_pad, gst_pipeline_get_bus, caps made
//                by gst_caps_new_*, a sample pulled from an appsink...);
//   RefGst(p)    transfer none: the GstRef takes a reference of its own (a pad
//                handed to a callback, a child a bin owns);
//   SinkGst(p)   a new floating object (an element fresh from its factory)
//                made a plain reference, or a reference added to one that is
//                no longer floating.
// Release() hands the reference on to a function that takes it (transfer
// full), leaving the GstRef empty. Header-only, so every user of GStreamer in
// the tree can hold its references this way.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace velmo::dshow {

// How a type is counted: the mini objects by gst_mini_object_*, every other
// type as a GObject (GstObject and its subclasses share GObject's count).
template <class T>
struct GstRefTraits {
    static void Ref(T* p) { g_object_ref(p); }
    static void Unref(T* p) { g_object_unref(p); }
    static void RefSink(T* p) { g_object_ref_sink(p); }
};

template <class T>
struct GstMiniRefTraits {
    static void Ref(T* p) { gst_mini_object_ref(GST_MINI_OBJECT_CAST(p)); }
    static void Unref(T* p) { gst_mini_object_unref(GST_MINI_OBJECT_CAST(p)); }
    // Mini objects are never floating.
    static void RefSink(T* p) { Ref(p); }
};

template <>
struct GstRefTraits<GstCaps> : GstMiniRefTraits<GstCaps> {};
template <>
struct GstRefTraits<GstMessage> : GstMiniRefTraits<GstMessage> {};
template <>
struct GstRefTraits<GstBuffer> : GstMiniRefTraits<GstBuffer> {};
template <>
struct GstRefTraits<GstSample> : GstMiniRefTraits<GstSample> {};
template <>
struct GstRefTraits<GstQuery> : GstMiniRefTraits<GstQuery> {};
template <>
struct GstRefTraits<GstEvent> : GstMiniRefTraits<GstEvent> {};

template <class T>
class GstRef {
  public:
    struct AdoptTag {};
    struct RefTag {};
    struct SinkTag {};

    GstRef() = default;
    GstRef(std::nullptr_t) {}
    // Takes over the reference p carries (transfer full).
    GstRef(AdoptTag, T* p) : p_(p) {}
    // Adds a reference of its own to p (transfer none).
    GstRef(RefTag, T* p) : p_(p) {
        if (p_)
            GstRefTraits<T>::Ref(p_);
    }
    // Sinks a floating p, or adds a reference to one already sunk.
    GstRef(SinkTag, T* p) : p_(p) {
        if (p_)
            GstRefTraits<T>::RefSink(p_);
    }
    GstRef(GstRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GstRef& operator=(GstRef&& o) noexcept {
        GstRef(std::move(o)).Swap(*this);
        return *this;
    }
    GstRef(const GstRef&) = delete;
    GstRef& operator=(const GstRef&) = delete;
    ~GstRef() { Reset(); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Drops the held reference (if any).
    void Reset() {
        if (p_)
            GstRefTraits<T>::Unref(std::exchange(p_, nullptr));
    }
    // Hands the reference on (transfer full); the GstRef is empty after.
    [[nodiscard]] T* Release() { return std::exchange(p_, nullptr); }
    // A second reference to the same object.
    GstRef Share() const { return GstRef(RefTag{}, p_); }
    void Swap(GstRef& o) noexcept { std::swap(p_, o.p_); }

  private:
    T* p_ = nullptr;
};

template <class T>
GstRef<T> AdoptGst(T* p) {
    return GstRef<T>(typename GstRef<T>::AdoptTag{}, p);
}
template <class T>
GstRef<T> RefGst(T* p) {
    return GstRef<T>(typename GstRef<T>::RefTag{}, p);
}
template <class T>
GstRef<T> SinkGst(T* p) {
    return GstRef<T>(typename GstRef<T>::SinkTag{}, p);
}

}  // namespace velmo::dshow
