// The system device enumerator: video inputs (the devices layer's V4L2 and
// simulated cameras), audio inputs (sound-server sources, then the simulated
// microphone), audio outputs, and the video and audio compressors.
#include "DeviceEnumerator.h"

#include "Compressors.h"
#include "DeviceSources.h"
#include "Filters.h"
#include "SourceFilters.h"

#include <algorithm>
#include <functional>

namespace velmo::dshow {

namespace {

using Binder = std::function<ComPtr<BaseFilter>(HRESULT*)>;

// What a moniker's BindToStorage hands out: the moniker's names, looked up by property name. It
// keeps its own copies of the strings, so it stays usable after the moniker is released.
class PropertyBag final : public IPropertyBag {
  public:
    PropertyBag(std::wstring friendly, std::wstring path)
        : friendly_(std::move(friendly)), path_(std::move(path)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IPropertyBag>(this, iid, out);
    }
    // FriendlyName and Description give the same text. DevicePath fails with E_FAIL when the path
    // is empty, as it is for the sound-server devices and compressors listed below. Names are
    // matched exactly, case included, and *value is left untouched on failure.
    [[nodiscard]] HRESULT Read(const wchar_t* name, std::wstring* value) override {
        if (!name || !value)
            return E_POINTER;
        std::wstring n = name;
        if (n == L"FriendlyName" || n == L"Description") {
            *value = friendly_;
            return S_OK;
        }
        if (n == L"DevicePath" && !path_.empty()) {
            *value = path_;
            return S_OK;
        }
        return E_FAIL;
    }

  private:
    RefCount refs_;
    std::wstring friendly_, path_;
};

// One entry of a category listing. Listing creates no filter: the stored binder runs when a client
// calls BindToObject, and it runs again on each further call.
class Moniker final : public IMoniker {
  public:
    Moniker(std::wstring friendly, std::wstring display, std::wstring path, Binder bind)
        : friendly_(std::move(friendly)),
          display_(std::move(display)),
          path_(std::move(path)),
          bind_(std::move(bind)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IMoniker>(this, iid, out);
    }
    // Accepts the filter interface or IUnknown and refuses other interfaces before the binder
    // runs, so a wrong iid never opens a device. On success the caller owns the reference that
    // Detach gives up.
    [[nodiscard]] HRESULT BindToObject(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IBaseFilter::kIid && iid != IUnknown::kIid)
            return E_NOINTERFACE;
        HRESULT hr = E_FAIL;
        ComPtr<BaseFilter> f = bind_(&hr);
        // A null filter must never be reported as success, so a binder that returns null with a
        // success code is turned into E_FAIL; a real failure code passes through.
        if (!f)
            return FAILED(hr) ? hr : E_FAIL;
        *out = static_cast<IBaseFilter*>(f.Detach());
        return S_OK;
    }
    // Builds a new bag on each call and gives its first reference to the caller. The device is not
    // bound for this, so names can be read even when opening the device would fail.
    [[nodiscard]] HRESULT BindToStorage(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IPropertyBag::kIid)
            return E_NOINTERFACE;
        *out = static_cast<IPropertyBag*>(new PropertyBag(friendly_, path_));
        return S_OK;
    }
    [[nodiscard]] HRESULT GetDisplayName(std::wstring* name) override {
        if (!name)
            return E_POINTER;
        *name = display_;
        return S_OK;
    }

  private:
    RefCount refs_;
    std::wstring friendly_, display_, path_;
    Binder bind_;
};

// Walks the list fixed at construction; devices that appear later need a new enumerator. pos_
// stays between 0 and items_.size().
class MonikerEnum final : public IEnumMoniker {
  public:
    explicit MonikerEnum(std::vector<ComPtr<IMoniker>> items) : items_(std::move(items)) {}
    VELMO_IMPLEMENT_REFCOUNT()
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryInterfaceOf<IEnumMoniker>(this, iid, out);
    }
    // Hands out up to count monikers and returns S_FALSE when fewer were left. With three items
    // and pos_ at 2, Next(2) stores one moniker, sets *fetched to 1 and returns S_FALSE. A null
    // fetched is accepted for any count, so such a caller has just the return code to go by.
    [[nodiscard]] HRESULT Next(ULONG count, IMoniker** out, ULONG* fetched) override {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < items_.size()) {
            IMoniker* m = items_[pos_++].Get();
            // items_ keeps its own reference for a later Reset, so the caller needs one of its own
            // to release.
            m->AddRef();
            out[n++] = m;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    [[nodiscard]] HRESULT Skip(ULONG count) override {
        // S_FALSE only when fewer than count items were left to skip.
        std::size_t left = items_.size() - pos_;
        // Clamped so that pos_ cannot pass the end: with three items and pos_ at 1, Skip(5) moves
        // to 3 and returns S_FALSE.
        pos_ += std::min<std::size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    [[nodiscard]] HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }

  private:
    RefCount refs_;
    std::vector<ComPtr<IMoniker>> items_;
    std::size_t pos_ = 0;
};

void Add(std::vector<ComPtr<IMoniker>>* out, const std::string& friendly,
         const std::string& display, const std::string& path, Binder bind) {
    // Adopt takes over the new object's first reference instead of adding one, which would leak
    // the moniker.
    out->push_back(ComPtr<IMoniker>::Adopt(
        new Moniker(Utf8ToWide(friendly), Utf8ToWide(display), Utf8ToWide(path), std::move(bind))));
}

// Sound-server devices of a class, sorted by their names so that the order
// does not depend on the order the server answers in.
std::vector<GstRef<GstDevice>> GstDevices(const char* klass) {
    EnsureGstreamer();
    std::vector<GstRef<GstDevice>> found;
    GstRef<GstDeviceMonitor> mon = AdoptGst(gst_device_monitor_new());
    gst_device_monitor_add_filter(mon.Get(), klass, nullptr);
    GList* list = gst_device_monitor_get_devices(mon.Get());
    for (GList* l = list; l; l = l->next) {
        // The returned list carries a reference to each device. Adopting it here releases the
        // devices that are filtered out and leaves just the list nodes for g_list_free.
        GstRef<GstDevice> dev = AdoptGst(static_cast<GstDevice*>(l->data));
        GstStructure* props = gst_device_get_properties(dev.Get());
        const char* devClass = props ? gst_structure_get_string(props, "device.class") : nullptr;
        // Sound servers also list a "monitor" source for an output, which records what is being
        // played; these are not microphones. devClass points into props, so the comparison has to
        // come before the structure is freed.
        bool monitor = devClass && g_str_equal(devClass, "monitor");
        if (props)
            gst_structure_free(props);
        if (!monitor)
            found.push_back(std::move(dev));
    }
    g_list_free(list);
    std::sort(found.begin(), found.end(),
              [](const GstRef<GstDevice>& a, const GstRef<GstDevice>& b) {
                  // The getter returns a new string that must be freed, and g_strcmp0 accepts
                  // null, so a nameless device still sorts.
                  gchar* na = gst_device_get_display_name(a.Get());
                  gchar* nb = gst_device_get_display_name(b.Get());
                  bool less = g_strcmp0(na, nb) < 0;
                  g_free(na);
                  g_free(nb);
                  return less;
              });
    return found;
}

std::string GstDeviceName(GstDevice* dev) {
    gchar* n = gst_device_get_display_name(dev);
    std::string s = n ? n : "";
    g_free(n);
    return s;
}

// A moniker for each GStreamer device of a class, named by its display name;
// the moniker holds the device until it goes.
template <class Create>
void AddGstDevices(std::vector<ComPtr<IMoniker>>* items, const char* klass,
                   const std::string& prefix, Create create) {
    for (GstRef<GstDevice>& dev : GstDevices(klass)) {
        // Read the name before dev is moved from on the next line.
        std::string name = GstDeviceName(dev.Get());
        // Copies of the binder share this one device reference through the shared_ptr.
        auto held = std::make_shared<GstRef<GstDevice>>(std::move(dev));
        Add(items, name, prefix + name, "", [held, create](HRESULT* hr) {
            ComPtr<BaseFilter> f = create(held->Get());
            *hr = f ? S_OK : E_FAIL;
            return f;
        });
    }
}

}  // namespace

HRESULT SystemDeviceEnum::QueryInterface(REFIID iid, void** out) {
    return QueryInterfaceOf<ICreateDevEnum>(this, iid, out);
}

// An unknown category and an empty one both give S_FALSE with a null enumerator. S_FALSE passes
// SUCCEEDED, so callers must compare with S_OK before using *out.
HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<ComPtr<IMoniker>> items;
    if (category == CLSID_VideoInputDeviceCategory) {
        AddVideoInputMonikers(&items);
    } else if (category == CLSID_AudioInputDeviceCategory) {
        AddGstDevices(&items, "Audio/Source", "@device:gst:audiosrc:", &CreateGstMicrophone);
        AddAudioInputMonikers(&items);
    } else if (category == CLSID_AudioRendererCategory) {
        // Added without asking the sound server, so this category is never empty even when no sink
        // is found.
        Add(&items, "Default Audio Device", "@device:cm:default-audio-renderer", "",
            [](HRESULT* hr) {
                ComPtr<BaseFilter> f = CreateAudioRenderer();
                *hr = f ? S_OK : E_FAIL;
                return f;
            });
        AddGstDevices(&items, "Audio/Sink", "@device:gst:audiosink:", [](GstDevice* d) {
            return CreateAudioRenderer(d);
        });
    } else if (category == CLSID_VideoCompressorCategory ||
               category == CLSID_AudioCompressorCategory) {
        bool video = category == CLSID_VideoCompressorCategory;
        for (const CompressorInfo& c : AvailableCompressors(video)) {
            std::string name = c.friendlyName;
            // The binder keeps the name by value and has CreateCompressor look it up again at bind
            // time, so the friendly name serves as the key and must stay unique among compressors
            // of one kind.
            Add(&items, name, std::string("@device:cm:") + GuidToString(c.clsid) + "\\" + name, "",
                [video, name](HRESULT* hr) {
                    ComPtr<BaseFilter> f = CreateCompressor(video, name);
                    *hr = f ? S_OK : E_FAIL;
                    return f;
                });
        }
    } else {
        return S_FALSE;
    }
    if (items.empty())
        return S_FALSE;
    *out = new MonikerEnum(std::move(items));
    return S_OK;
}

#ifdef VELMO_DSHOW_HAVE_DEVICES

void AddVideoInputMonikers(std::vector<ComPtr<IMoniker>>* items) {
    for (auto& dev : devices::EnumerateVideoInputDevices()) {
        // The binder's copy of dev keeps the device object alive as long as the moniker, well
        // after this loop ends.
        Add(items, dev->FriendlyName(), dev->DisplayName(), dev->DevicePath(),
            [dev](HRESULT* hr) { return CreateDeviceCamera(dev, hr); });
    }
}

void AddAudioInputMonikers(std::vector<ComPtr<IMoniker>>* items) {
    for (auto& dev : devices::EnumerateAudioInputDevices()) {
        Add(items, dev->FriendlyName(), "@device:sim:" + dev->FriendlyName(), "",
            [dev](HRESULT* hr) { return CreateDeviceMicrophone(dev, hr); });
    }
}

#else

// Without the devices layer nothing is added: the video input category then yields S_FALSE, while
// audio inputs still come from the sound server.
void AddVideoInputMonikers(std::vector<ComPtr<IMoniker>>*) {}
void AddAudioInputMonikers(std::vector<ComPtr<IMoniker>>*) {}

#endif

}  // namespace velmo::dshow
