// The capture component's capture format and what it does with the running
// preview: the camera's format, the video window, zoom, mix text, stills
// and the microphone's buffers.
#include "capture/TDirectShow.h"

#include "ComponentTrace.h"
#include "FrameFilterHost.h"
#include "capture/CaptureFormatDialog.h"

#include <framefilter/MyTransFilter.h>
#include <os/Clock.h>
#include <os/Dialogs.h>

#include <algorithm>
#include <cstring>

namespace velmo::capture {

using namespace velmo::dshow;

namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
// Stills larger than this are not copied into an image (no camera of the
// family comes near it; a corrupt stored format could).
constexpr long long kMaxImagePixels = 8192LL * 8192LL;

}  // namespace

// ---- capture format ------------------------------------------------------------------

void TDirectShow::CapturePinGet(VIDEOINFOHEADER* out) const {
    // A null out is ignored. The whole record is copied, so later changes to the caller's copy do
    // not reach captureFormat_.
    if (out)
        std::memcpy(out, &captureFormat_, sizeof captureFormat_);
}

void TDirectShow::CapturePinSet(const VIDEOINFOHEADER& format) {
    std::memcpy(&captureFormat_, &format, sizeof captureFormat_);
}

// A block shorter than the record replaces only its front and leaves the remaining fields as they
// were. A longer block is cut at the record's size, so nothing is written past captureFormat_.
void TDirectShow::CapturePinSet(const BYTE* data, std::size_t size) {
    if (!data)
        return;
    std::memcpy(&captureFormat_, data, std::min(size, sizeof captureFormat_));
}

// Builds the record from scratch. Compression is only tested for zero: zero gives 24-bit RGB, any
// other value gives 16-bit YUY2. Example: 640 x 480 with duration 333333 and a non-zero
// compression gives 30 whole frames per second, a bit rate of 30 * 640 * 480 * 2 * 8 = 147456000
// and an image size of 614400 bytes. The result is 0 even for a null record, so it tells the
// caller nothing.
int TDirectShow::FillVH(VIDEOINFOHEADER* record, int width, int height, DWORD duration,
                        DWORD compression) {
    if (!record)
        return 0;
    const DWORD bytes = compression != 0 ? 2 : 3;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    // Unsigned copies make an oversized product wrap instead of overflowing a signed int.
    const DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height);
    // Whole frames per second first, in 32-bit arithmetic; no duration, no rate.
    record->dwBitRate = duration ? (10000000u / duration) * w * h * bytes * 8u : 0;
    record->dwBitErrorRate = 0;
    record->AvgTimePerFrame = static_cast<REFERENCE_TIME>(duration);
    record->bmiHeader.biSize = 40;
    record->bmiHeader.biWidth = width;
    record->bmiHeader.biHeight = height;
    record->bmiHeader.biPlanes = 1;
    record->bmiHeader.biBitCount = static_cast<WORD>(8 * bytes);
    record->bmiHeader.biCompression = compression != 0 ? FOURCC_YUY2 : BI_RGB;
    record->bmiHeader.biSizeImage = w * h * bytes;
    return 0;
}

// S_OK also covers the cases with nothing to configure: no builder or source, no stream
// configuration, or a first capability of another format type. Only a refusal by SetFormat reaches
// the caller as a failure.
HRESULT TDirectShow::ApplyCaptureFormat() {
    if (!builder_ || !sourceFilter_)
        return S_OK;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter_.Get(),
                                       IAMStreamConfig::kIid, config.GetVoidAddressOf())) ||
        !config)
        return S_OK;
    AM_MEDIA_TYPE mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // Capability 0 serves as the template for the media type. Its format block must hold a full
    // VIDEOINFOHEADER, because the copy below writes that many bytes into it.
    if (config->GetStreamCaps(0, &mt, &caps) != S_OK || mt.formattype != FORMAT_VideoInfo ||
        mt.format.size() < sizeof(VIDEOINFOHEADER))
        return S_OK;
    const BITMAPINFOHEADER& want = captureFormat_.bmiHeader;
    VIDEOINFOHEADER header;
    // FillVH takes a 32-bit duration, so only the low half of the 64-bit frame time is passed on.
    FillVH(&header, want.biWidth, want.biHeight,
           static_cast<DWORD>(captureFormat_.AvgTimePerFrame & 0xFFFFFFFF), want.biCompression);
    std::memcpy(mt.format.data(), &header, sizeof header);
    // This test must agree with the one in FillVH, or the subtype would contradict the header's
    // bit count and compression.
    mt.subtype = want.biCompression == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2;
    mt.bFixedSizeSamples = kTrue;
    mt.bTemporalCompression = kFalse;
    mt.lSampleSize = want.biSizeImage;
    return config->SetFormat(&mt);
}

HRESULT TDirectShow::VCapCapturePinSet() {
    if (HRESULT hr = Require("VCapCapturePinSet", {ComponentState::Built, ComponentState::Running,
                                                   ComponentState::Paused});
        FAILED(hr))
        return hr;
    if (pinSet_)
        return kWrongState;  // its dialog is open already
    TearDownGraph();
    if (HRESULT hr = ApplyCaptureFormat(); FAILED(hr))
        return hr;
    ComPtr<IAMStreamConfig> config;
    // A camera without a stream configuration has no format pages to show.
    if (builder_ && sourceFilter_ &&
        FAILED(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter_.Get(),
                                       IAMStreamConfig::kIid, config.GetVoidAddressOf())))
        config = nullptr;
    // The camera's formats to choose from, when it offers format pages.
    // Without format pages the preview is rebuilt with the format it had.
    (void)ShowCaptureFormatDialog(config.Get(), os::CurrentDialogs(), &pinSet_, &captureFormat_);
    // The graph was torn down above, so it has to be built again for the current vid_ and pid_
    // before Run can start it.
    if (HRESULT hr = InitRunCapture(vid_, pid_, false); FAILED(hr))
        return hr;
    return Run();
}

// ---- preview operations ----------------------------------------------------------------

void TDirectShow::ReSizeDS() {
    if (Ready() && videoWindow_)
        (void)videoWindow_->SetWindowPosition(0, 0, width(), height());  // as in EndBuild
}

// S_FALSE means that no zoom was set. SUCCEEDED accepts it too, so a caller who needs to know must
// compare with S_OK.
HRESULT TDirectShow::SetZoom(int percent, int x, int y) {
    if (!captureVideo_ || !frameHost_)
        return S_FALSE;
    frameHost_->Filter().SetZoom(percent, x, y);
    return S_OK;
}

void TDirectShow::UpdateMixString(const std::string& text) {
    if (frameHost_)
        frameHost_->Filter().SetMixText(text);
}

// Blocks the calling thread until the filter reports the still: at most 500 polls with 10 ms of
// sleep each, about 5 seconds. False means either a refused call or a still that did not arrive in
// that time.
bool TDirectShow::StillImg() {
    if (!Ready() || !frameHost_) {
        qCDebug(lcComponent, "StillImg refused in state %s without a good build",
                ComponentStateName(phase_.state));
        return false;
    }
    MyTransFilter& f = frameHost_->Filter();
    f.RequestStill();
    for (int poll = 0; poll < 500; ++poll) {
        if (f.IsStillDone())
            return true;
        os::Sleep(10);
    }
    return false;
}

// False is returned only for a null bitmap. Without a frame filter or a usable frame size the
// caller gets true and a null image; when no still can be copied, true and a black image of the
// frame's size.
bool TDirectShow::GetImg(QImage* bitmap) {
    if (!bitmap)
        return false;
    if (!frameHost_) {
        *bitmap = QImage();
        return true;
    }
    const MyTransFilter& f = frameHost_->Filter();
    const int w = f.FrameWidth(), h = f.FrameHeight();
    // The product is formed in 64 bits, so two large int sizes cannot overflow before the limit is
    // checked.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxImagePixels) {
        *bitmap = QImage();
        return true;
    }
    QImage image(w, h, QImage::Format_RGB888);
    // A new QImage has undefined pixels; the fill is what makes a failed copy come out black.
    image.fill(Qt::black);
    std::vector<BYTE> still(static_cast<std::size_t>(w) * h * 3);
    if (f.CopyStill(still.data(), w, h, snapFlip_)) {
        // The still's rows are packed, while QImage pads each row to a multiple of four bytes: at
        // width 638 a row takes 1914 bytes in the still and 1916 in the image. Hence the copy goes
        // row by row through scanLine, swapping the first and third byte of each pixel from
        // blue-first to red-first.
        for (int y = 0; y < h; ++y) {
            const BYTE* src = still.data() + static_cast<std::size_t>(y) * w * 3;
            uchar* dst = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    *bitmap = std::move(image);
    return true;
}

bool TDirectShow::FullScreen_get() const {
    if (!DeviceEnable() || !videoWindow_)
        return false;
    OABool on = OAFALSE;
    if (FAILED(videoWindow_->get_FullScreenMode(&on)))
        return false;
    return on == OATRUE;
}

void TDirectShow::FullScreen_set(bool on) {
    if (DeviceEnable() && videoWindow_)
        (void)videoWindow_->put_FullScreenMode(on ? OATRUE : OAFALSE);
}

// False means the pin accepted the suggestion; true covers a missing pin or interface as well as a
// refusal. Only the buffer count is changed, the other properties go back as they were read.
bool TDirectShow::SetAudioBuffer(int count) {
    ComPtr<IPin> pin = GetPin(audioCaptureFilter_.Get(), PINDIR_OUTPUT);
    ComPtr<IAMBufferNegotiation> negotiation;
    if (!pin || FAILED(pin.As(&negotiation)))
        return true;
    ALLOCATOR_PROPERTIES props;
    // The suggestion starts from zeros where the pin's own cannot be read.
    if (FAILED(negotiation->GetAllocatorProperties(&props)))
        props = {};
    props.cBuffers = count;
    return FAILED(negotiation->SuggestAllocatorProperties(&props));
}

void TDirectShow::WSI(const std::string&) {}

}  // namespace velmo::capture
