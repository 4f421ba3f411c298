// Object creation by class identifier, the running object table and text
// conversion.
#include <dshow/DShow.h>

#include "CaptureGraphBuilder.h"
#include "DeviceEnumerator.h"
#include "FilterGraph.h"
#include "Filters.h"

#include <QString>

#include <map>
#include <mutex>

namespace velmo::dshow {

// Provides the COM-style entry points of the library: text conversion through QString, object
// creation by class identifier and a table of running objects. CoCreateInstance has CreateObject
// build the object, asks it for the wanted interface and then drops the creation reference. The
// running object table is one object for the whole process, with a mutex around its entries.
std::string WideToUtf8(const std::wstring& text) {
    return QString::fromWCharArray(text.c_str(), static_cast<qsizetype>(text.size())).toStdString();
}

std::wstring Utf8ToWide(const std::string& text) {
    return QString::fromStdString(text).toStdWString();
}

// Reads the bytes as little-endian UTF-16, so 41 00 becomes U+0041. An odd last byte is ignored,
// since size / 2 rounds down, and a leading byte order mark is removed. Combining single bytes
// also avoids any demand on the alignment of data.
std::wstring Utf16BytesToWide(const void* data, std::size_t size) {
    if (!data)
        return {};
    const auto* b = static_cast<const unsigned char*>(data);
    std::size_t n = size / 2;
    std::u16string units(n, u'\0');
    for (std::size_t i = 0; i < n; ++i)
        units[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (!units.empty() && units[0] == u'\xFEFF')
        units.erase(0, 1);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdWString();
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* out) {
    if (!text || !out)
        return E_POINTER;
    if (!GuidFromString(WideToUtf8(text), out))
        return MakeHr(0x800401F3);  // CO_E_CLASSSTRING
    return S_OK;
}

namespace {

// The returned object carries one reference that the caller must release. On null, hr holds the
// reason.
IUnknown* CreateObject(REFCLSID clsid, HRESULT* hr) {
    *hr = S_OK;
    // A failure code already stored by the factory function is kept; E_FAIL fills in only when
    // none was given.
    auto filter = [&](ComPtr<BaseFilter> f) -> IUnknown* {
        if (!f) {
            if (SUCCEEDED(*hr))
                *hr = E_FAIL;
            return nullptr;
        }
        return static_cast<IBaseFilter*>(f.Detach());
    };
    if (clsid == CLSID_FilterGraph)
        return static_cast<IGraphBuilder*>(new FilterGraph());
    if (clsid == CLSID_CaptureGraphBuilder2)
        return static_cast<ICaptureGraphBuilder2*>(new CaptureGraphBuilder());
    if (clsid == CLSID_SystemDeviceEnum)
        return static_cast<ICreateDevEnum*>(new SystemDeviceEnum());
    if (clsid == CLSID_SmartTee)
        return filter(CreateSmartTee());
    if (clsid == CLSID_VideoRenderer || clsid == CLSID_VideoRendererDefault ||
        clsid == CLSID_VideoMixingRenderer9)
        return filter(CreateVideoRenderer(clsid));
    if (clsid == CLSID_FileWriter)
        return filter(CreateFileWriter());
    if (clsid == CLSID_AviDest)
        return filter(CreateAviMux());
    if (clsid == CLSID_WMAsfWriter)
        return filter(CreateAsfWriter());
    if (clsid == CLSID_DSoundRender)
        return filter(CreateAudioRenderer());
    // The argument is evaluated before the lambda runs, so an error written by CreateWavDest is
    // there for it to see.
    if (clsid == CLSID_WavDest)
        return filter(CreateWavDest(hr));
    *hr = REGDB_E_CLASSNOTREG;
    return nullptr;
}

class RunningObjectTable final : public IRunningObjectTable {
  public:
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IRunningObjectTable>(this, iid, out);
    }
    // The table lives as long as the process.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    [[nodiscard]] HRESULT Register(DWORD flags, IUnknown* object, const std::wstring& name,
                                   DWORD* cookie) override {
        if (!object || !cookie)
            return E_POINTER;
        *cookie = 0;
        if (name.empty())
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        DWORD c = next_++;
        // Zero is never handed out as a cookie: after 0xFFFFFFFF the counter wraps to 0 and is
        // moved on to 1.
        if (next_ == 0)
            next_ = 1;
        Entry e{name, ComPtr<IUnknown>(object), (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0};
        entries_[c] = std::move(e);
        *cookie = c;
        // A second registration under a taken name succeeds with this code.
        for (auto& [k, v] : entries_)
            if (k != c && v.name == name)
                return MakeHr(0x000401E7);  // MK_S_MONIKERALREADYREGISTERED
        return S_OK;
    }
    [[nodiscard]] HRESULT Revoke(DWORD cookie) override {
        // Declared before the lock so that it is destroyed after the unlock. Releasing the last
        // reference may run a destructor that calls back into the table, which would deadlock on
        // this mutex if it were still held.
        ComPtr<IUnknown> released;
        std::lock_guard lock(mutex_);
        auto it = entries_.find(cookie);
        if (it == entries_.end())
            return E_INVALIDARG;
        released = std::move(it->second.object);
        entries_.erase(it);
        return S_OK;
    }
    [[nodiscard]] HRESULT GetObject(const std::wstring& name, IUnknown** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::lock_guard lock(mutex_);
        // The map is ordered by cookie, so among entries sharing a name the lowest cookie is
        // found.
        for (auto& [k, v] : entries_)
            if (v.name == name) {
                // The reference is added under the lock; otherwise a Revoke on another thread
                // could free the object first.
                v.object->AddRef();
                *out = v.object.Get();
                return S_OK;
            }
        return MakeHr(0x800401E3);  // MK_E_UNAVAILABLE
    }

  private:
    struct Entry {
        std::wstring name;
        ComPtr<IUnknown> object;
        bool keepAlive = false;
    };
    std::mutex mutex_;
    std::map<DWORD, Entry> entries_;
    DWORD next_ = 1;
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return MakeHr(0x80040110);  // CLASS_E_NOAGGREGATION
    EnsureGstreamer();
    HRESULT hr;
    IUnknown* obj = CreateObject(clsid, &hr);
    if (!obj)
        return FAILED(hr) ? hr : E_FAIL;
    hr = obj->QueryInterface(iid, out);
    // On success the interface from QueryInterface keeps the object alive. If the interface was
    // refused, this releases the creation reference and the object goes away.
    obj->Release();
    return hr;
}

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** out) {
    if (!out)
        return E_POINTER;
    // Created on the first call and shared by all later ones. No AddRef is needed, as the table's
    // counts are constant.
    static RunningObjectTable table;
    *out = &table;
    return S_OK;
}

}  // namespace velmo::dshow
