// Reference counting of the media layer: every object derives from IUnknown
// (intrusive AddRef/Release, QueryInterface by interface identifier) and is
// held through ComPtr, which releases on destruction. Each interface carries
// its identifier as the static member kIid, so ComPtr::As needs no IID
// argument. Objects start with a count of one for their creator.
#pragma once

#include <velmo/WinTypes.h>

#include <atomic>
#include <utility>

namespace velmo::dshow {

using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

class IUnknown {
  public:
    static constexpr IID kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // Returns S_OK with an added reference in *out, E_NOINTERFACE (and null)
    // when the object does not offer iid, E_POINTER for a null out.
    [[nodiscard]] virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknown() = default;
};

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts p without adding a reference (for objects fresh from new).
    static ComPtr Adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases the current object and returns the slot for an out parameter.
    T** GetAddressOf() {
        Reset();
        return &p_;
    }
    void** GetVoidAddressOf() { return reinterpret_cast<void**>(GetAddressOf()); }

    void Reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    // QueryInterface for U. Returns the QueryInterface result; *out is null on
    // failure (E_POINTER when this holds nothing).
    template <class U>
    [[nodiscard]] HRESULT As(ComPtr<U>* out) const {
        if (!out)
            return E_POINTER;
        out->Reset();
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(U::kIid, out->GetVoidAddressOf());
    }

    [[nodiscard]] friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

  private:
    T* p_ = nullptr;
};

// The reference count of an object: start at one, delete at zero.
class RefCount {
  public:
    ULONG Add() { return ++count_; }
    ULONG Drop() { return --count_; }
    ULONG Value() const { return count_; }

  private:
    std::atomic<ULONG> count_{1};
};

// The interface part of a QueryInterface body: hands out self as the first
// of Interfaces that iid names, with a reference; E_NOINTERFACE (out left as
// it was) when none does. For filters' extra interfaces, which fall back to
// their base's.
template <class... Interfaces, class Self>
[[nodiscard]] HRESULT OfferInterface(Self* self, REFIID iid, void** out) {
    void* found = nullptr;
    ((iid == Interfaces::kIid && (found = static_cast<Interfaces*>(self))) || ...);
    if (!found)
        return E_NOINTERFACE;
    *out = found;
    self->AddRef();
    return S_OK;
}

// A whole QueryInterface body: IUnknown answers as the first of Interfaces.
template <class First, class... Rest, class Self>
[[nodiscard]] HRESULT QueryInterfaceOf(Self* self, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid)
        return OfferInterface<First>(self, First::kIid, out);
    return OfferInterface<First, Rest...>(self, iid, out);
}

}  // namespace velmo::dshow

// Implements AddRef and Release on a class holding a RefCount refs_.
#define VELMO_IMPLEMENT_REFCOUNT() \
    ULONG AddRef() override {      \
        return refs_.Add();        \
    }                              \
    ULONG Release() override {     \
        ULONG n = refs_.Drop();    \
        if (n == 0)                \
            delete this;           \
        return n;                  \
    }
