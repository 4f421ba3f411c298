// The capture component's device and codec discovery: the camera search,
// the device and compressor lists and the compressor table.
#include "capture/TDirectShow.h"

#include "ComCreate.h"

#include <os/Clock.h>
#include <store/RegistryStore.h>

#include <cstring>

namespace velmo::capture {

using namespace velmo::dshow;

namespace {

constexpr std::size_t kDisplayNameMax = 511;  // a 512-byte multi-byte buffer

// Calls fn(moniker, index) for every device of category until fn returns
// false. kNoEnumerator when the enumerator of the category cannot be made
// (*deviceEnumerator tells whether the system device enumerator itself could
// be made), S_OK when fn stopped the walk, else the enumerator's end code:
// S_FALSE also for a category with no device in it, which the system device
// enumerator answers with S_FALSE and no enumerator (no camera attached).
[[nodiscard]] HRESULT ForEachMoniker(const CLSID& category,
                                     const std::function<bool(IMoniker*, int)>& fn,
                                     bool* deviceEnumerator = nullptr) {
    ComPtr<ICreateDevEnum> devEnum;
    const bool made = SUCCEEDED(Create(CLSID_SystemDeviceEnum, &devEnum)) && devEnum;
    if (deviceEnumerator)
        *deviceEnumerator = made;
    if (!made)
        return kNoEnumerator;
    ComPtr<IEnumMoniker> e;
    const HRESULT listed = devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0);
    if (listed == S_FALSE)
        return S_FALSE;
    if (listed != S_OK || !e)
        return kNoEnumerator;
    (void)e->Reset();  // a new enumerator already stands at its start
    HRESULT hr;
    ComPtr<IMoniker> moniker;
    for (int i = 0; (hr = e->Next(1, moniker.GetAddressOf(), nullptr)) == S_OK && moniker; ++i)
        if (!fn(moniker.Get(), i))
            return S_OK;
    return hr == S_OK ? S_FALSE : hr;
}

// The moniker's filter, or null when it will not bind.
ComPtr<IBaseFilter> Bind(IMoniker* moniker) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(IBaseFilter::kIid, filter.GetVoidAddressOf())))
        return nullptr;
    return filter;
}

[[nodiscard]] bool FriendlyName(IMoniker* moniker, std::string* name) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf())) || !bag)
        return false;
    std::wstring value;
    if (FAILED(bag->Read(L"FriendlyName", &value)))
        return false;
    *name = WideToUtf8(value);
    return true;
}

std::string DisplayName(IMoniker* moniker) {
    std::wstring value;
    if (FAILED(moniker->GetDisplayName(&value)))
        return {};
    std::string name = WideToUtf8(value);
    if (name.size() > kDisplayNameMax)
        name.resize(kDisplayNameMax);
    return name;
}

// The four characters after the first occurrence of tag, or "" without one.
std::string IdAfter(const std::string& displayName, const char* tag) {
    std::size_t pos = displayName.find(tag);
    if (pos == std::string::npos)
        return {};
    return displayName.substr(pos + std::strlen(tag), 4);
}

// Vendor and product id of a SupportDevs entry "vvvv,pppp"; false for an
// entry too short or without its comma, whose fixed positions hold no ids.
[[nodiscard]] bool SplitSupportEntry(const std::string& entry, std::string* vid, std::string* pid) {
    if (entry.size() < 9 || entry[4] != ',')
        return false;
    *vid = entry.substr(0, 4);
    *pid = entry.substr(5, 4);
    return true;
}

}  // namespace

HRESULT TDirectShow::FindCamera(const std::string& vid, const std::string& pid) {
    if (!Traits().walkSupportDevs) {
        if (!vid.empty())
            vid_ = vid;
        if (!pid.empty())
            pid_ = pid;
        return GetDeviceEnum(vid_, pid_);
    }
    if (!vid_.empty() || !pid_.empty() || supportDevs_.empty())
        return GetDeviceEnum(vid, pid);
    HRESULT hr = S_FALSE;
    for (const std::string& entry : supportDevs_) {
        std::string v, p;
        if (!SplitSupportEntry(entry, &v, &p))
            continue;
        if ((hr = GetDeviceEnum(v, p)) == S_OK)
            break;
    }
    return hr;
}

store::CompressorTable& SupportCompressorTable() {
    static store::CompressorTable table;
    return table;
}

HRESULT TDirectShow::GetDeviceEnum(const std::string& vid, const std::string& pid) {
    const std::string key = "vid_" + vid + "&pid_" + pid;
    return ForEachMoniker(CLSID_VideoInputDeviceCategory, [&](IMoniker* moniker, int i) {
        if (i == 0)
            sourceFilter_ = nullptr;
        std::string name = DisplayName(moniker);
        if (i < videoDevice_ || (!vid.empty() && name.find(key) == std::string::npos))
            return true;
        ComPtr<IBaseFilter> filter = Bind(moniker);
        if (!filter)
            return true;
        sourceFilter_ = filter;
        if (name.find("vid_") != std::string::npos)
            vid_ = IdAfter(name, "vid_");
        if (name.find("pid_") != std::string::npos)
            pid_ = IdAfter(name, "pid_");
        videoDevice_ = i;
        // The camera settles before its pins are used.
        os::Sleep(200);
        return false;
    });
}

HRESULT TDirectShow::GetDeviceList(const std::string& vid, const std::string& pid,
                                   std::vector<std::string>* list) {
    if (list)
        list->clear();
    const std::string key = "vid_" + vid + "&pid_" + pid;
    return ForEachMoniker(CLSID_VideoInputDeviceCategory, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly) && list &&
            (vid.empty() || DisplayName(moniker).find(key) != std::string::npos))
            list->push_back(friendly);
        return true;
    });
}

void TDirectShow::GetAudioDeviceList(std::vector<std::string>* list) {
    if (!list)
        return;
    // A walk that ends early lists the devices it saw.
    (void)ForEachMoniker(CLSID_AudioInputDeviceCategory, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly))
            list->push_back(friendly);
        return true;
    });
}

HRESULT TDirectShow::GetAudioDevice(int index, int kind) {
    ComPtr<IBaseFilter>& target = kind == 0 ? audioCaptureFilter_ : audioRenderer_;
    bool haveEnumerator = false;
    // The target is cleared only once the device enumerator answers.
    const ComPtr<IBaseFilter> before = target;
    target = nullptr;
    HRESULT hr = ForEachMoniker(
        kind == 0 ? CLSID_AudioInputDeviceCategory : CLSID_AudioRendererCategory,
        [&](IMoniker* moniker, int i) {
            if (i < index)
                return true;
            // A device that will not bind gives its place to the next one.
            target = Bind(moniker);
            return !target;
        },
        &haveEnumerator);
    if (!haveEnumerator) {
        target = before;
        return kNoEnumerator;
    }
    if (kind == 0 && !audioCaptureFilter_) {
        captureAudio_ = false;
        audioDevice_ = 0;
    }
    return target ? S_OK : hr;
}

bool TDirectShow::SetSupportCompressors() {
    regsPath_ = store::CompressorsKeyPath(regsPath_);
    // A key that does not open leaves the table as it was: every compressor
    // is offered.
    (void)store::LoadCompressorTable(Store(), regsPath_, &SupportCompressorTable());
    return true;
}

void TDirectShow::CompressorList(const CLSID& category, std::vector<std::string>* list) {
    if (!list)
        return;
    list->clear();
    const store::CompressorTable& table = SupportCompressorTable();
    // A walk that ends early lists the compressors it saw.
    (void)ForEachMoniker(category, [&](IMoniker* moniker, int) {
        std::string friendly;
        if (FriendlyName(moniker, &friendly) && !store::IsCompressorHidden(table, friendly))
            list->push_back(friendly);
        return true;
    });
}

void TDirectShow::GetCompressorsList(std::vector<std::string>* list) {
    CompressorList(CLSID_VideoCompressorCategory, list);
    if (!list)
        return;
    // This compressor is never offered, whatever the table says.
    for (auto it = list->begin(); it != list->end(); ++it)
        if (*it == "Cinepak Codec by Radius") {
            list->erase(it);
            break;
        }
}

void TDirectShow::GetAudioCompressorsList(std::vector<std::string>* list) {
    CompressorList(CLSID_AudioCompressorCategory, list);
}

void TDirectShow::GetCompressor(ComPtr<IBaseFilter>* out, int kind) {
    if (!out)
        return;
    *out = nullptr;
    const std::string& name = kind == 0 ? compressorName_ : audioCompressorName_;
    // The selectors of the recording branches are not compressors.
    if (name == "WMV" || name == "WMA" || name == "WAV")
        return;
    // A compressor not found leaves *out null, which the build goes past.
    (void)ForEachMoniker(kind == 0 ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory,
                         [&](IMoniker* moniker, int) {
                             std::string friendly;
                             if (!FriendlyName(moniker, &friendly) || friendly != name)
                                 return true;
                             *out = Bind(moniker);
                             return false;
                         });
}

}  // namespace velmo::capture
