// The frame filter's type check, per-frame pipeline and control operations.
#include "framefilter/MyTransFilter.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framefilter/OverlayFont.h"
#include "text/Canvas.h"

namespace velmo {

namespace {

// Edits video frames in place while holding streamLock_, after a type check has fixed their
// geometry. CheckInputType packs the frame size into one word, resets timing and zoom, and raises
// dirty flags; Transform picks the size up for each frame, zooms, renders the dirty texts and
// blends them. A rendered text takes a new number from nextVersion_, and its blend program is
// rebuilt whenever that number or the frame size differs from what it was built for. Apart from
// SetClock, the setters reach the stream through atomics and through fields under lock_.
constexpr DWORD kBiRgbAlias = 0x32424752;  // "RGB2", low byte first
constexpr BYTE kStampLuma = 81;            // 8-bit YCbCr of the stamps' red
constexpr BYTE kStampU = 90;
constexpr BYTE kStampV = 240;
// The mix text is laid out on a bitmap of this size. RenderMixMask scales it only for frames
// beyond 640 x 480; a smaller frame gets the full 160 x 120 mask, which DrawMixMask clips.
constexpr int kMixBaseWidth = 160;
constexpr int kMixBaseHeight = 120;
// The rate graph stores twice the rate, so this cap keeps a point at most 70 rows above the
// graph's base line.
constexpr float kMaxFrameRate = 35.0f;

// Neither code states a pixel size, so the caller must check for 24 bits as well.
[[nodiscard]] bool IsRgbSubtype(DWORD code) {
    return code == BI_RGB || code == kBiRgbAlias;
}

// The frame size as one word: width in the high half, height in the low.
std::uint64_t PackFrameSize(int width, int height) {
    // Without the unsigned cast a negative height would sign-extend over the width in the high
    // half. 640 x 480 packs to 0x00000280000001E0.
    return (std::uint64_t{static_cast<std::uint32_t>(width)} << 32) |
           static_cast<std::uint32_t>(height);
}
int FrameSizeWidth(std::uint64_t size) {
    return static_cast<int>(static_cast<std::uint32_t>(size >> 32));
}
int FrameSizeHeight(std::uint64_t size) {
    return static_cast<int>(static_cast<std::uint32_t>(size));
}

// Bytes of one row without padding.
std::int64_t PackedRowBytes(const VIDEOINFOHEADER& header) {
    // 24 bits give 3 bytes per pixel and 16 bits give 2; the 64-bit factor keeps a very large
    // biWidth from overflowing.
    return std::int64_t{header.bmiHeader.biWidth} * (header.bmiHeader.biBitCount / 8);
}

// The distance between rows the type states: its image size over its
// height, or, where it states none, the bitmap rule (rows padded to 4 bytes).
std::int64_t RowStride(const VIDEOINFOHEADER& header) {
    // A top-down bitmap states a negative height. The sign is dropped in 64 bits, where even the
    // most negative 32-bit value has a positive counterpart.
    const std::int64_t h = header.bmiHeader.biHeight;
    const std::int64_t rows = h < 0 ? -h : h;
    const std::int64_t image = header.bmiHeader.biSizeImage;
    // The image size is used only if it divides evenly into rows: 921600 bytes over 480 rows gives
    // 1920, which is 640 pixels of 3 bytes.
    if (image != 0 && rows > 0 && image % rows == 0)
        return image / rows;
    // Width 322 at 24 bits is 7728 bits, rounded up to 242 words or 968 bytes, against 966 packed,
    // so CheckInputType marks the type unsupported. Width 320 gives 960 either way.
    const std::int64_t bits = std::int64_t{header.bmiHeader.biWidth} * header.bmiHeader.biBitCount;
    return header.bmiHeader.biCompression == FOURCC_YUY2 ? PackedRowBytes(header)
                                                         : ((bits + 31) / 32) * 4;
}

// Stamps are drawn on black, so any non-zero byte marks a text pixel, however dim.
[[nodiscard]] inline bool Lit(const BYTE* p) {
    return (p[0] | p[1] | p[2]) != 0;
}

// Renders one line of red text into a black bitmap and stores it bottom row
// first, as the stamp blends expect.
void RenderStamp(int width, int height, const char* face, int points, const std::string& text,
                 std::vector<BYTE>* pixels, int* outWidth, int* outHeight) {
    text::Bitmap bm(width, height);
    text::Canvas canvas(bm);
    // The bitmap must be black before the text goes on, because Lit tells text from background by
    // non-zero bytes alone.
    canvas.GetBrush().color = text::kBlack;
    canvas.GetBrush().clear = false;
    canvas.FillRect(text::Rect{0, 0, bm.Width(), bm.Height()});
    // A null face leaves the canvas's own font name in place; RenderDate relies on this.
    if (face)
        canvas.GetFont().name = face;
    canvas.GetFont().color = text::kRed;
    canvas.GetFont().size = points;
    canvas.GetBrush().color = text::kWhite;
    canvas.GetBrush().clear = true;
    canvas.TextOut(0, 0, text);
    *outWidth = bm.Width();
    *outHeight = bm.Height();
    // Rows are stored packed at three bytes per pixel, and the size handed back is the bitmap's
    // own, so the blends index exactly what was stored.
    const std::size_t rowBytes = static_cast<std::size_t>(bm.Width()) * 3;
    pixels->assign(rowBytes * bm.Height(), 0);
    for (int i = 0; i < bm.Height(); ++i)
        std::memcpy(pixels->data() + i * rowBytes, bm.Row(bm.Height() - 1 - i), rowBytes);
}

}  // namespace

MyTransFilter::MyTransFilter() : clock_(&SystemFilterClock()) {
    // -1 marks a column with no measurement, which the graph skips; 0 is a real entry, for a rate
    // below 0.5 or a start time that went backwards.
    std::fill(std::begin(rateHistory_), std::end(rateHistory_), -1);
}

MyTransFilter::~MyTransFilter() = default;

// ---- graph calls ----------------------------------------------------------

void MyTransFilter::ResetTimingState() {
    // With 0 here the first overlay frame measures its rate from stream time 0. The clock origin
    // of -1 makes that same frame the zero point of the elapsed time.
    previousStart_ = 0;
    frameRate_ = 0;
    clockOrigin_ = -1;
    clockNow_ = -1;
    std::fill(std::begin(rateHistory_), std::end(rateHistory_), -1);
}

// Waits for a frame in progress, so geometry cannot change between two steps of Transform. S_OK
// has two outcomes: a supported type sets up the pipeline and raises the dirty flags, while an
// unsupported one only clears supported_, which makes Transform return before touching pixels.
HRESULT MyTransFilter::CheckInputType(const AM_MEDIA_TYPE* mt) {
    std::lock_guard<std::mutex> stream(streamLock_);
    if (!mt)
        return VFW_E_TYPE_NOT_ACCEPTED;
    mediaType_ = *mt;
    // A block too short for a video header counts as none: reading its
    // bitmap header would run past it.
    if (mt->majortype != MEDIATYPE_Video || mt->format.size() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    ResetTimingState();
    // The old mask was sized for the old frame. An empty size with a new version keeps mixProgram_
    // from matching what it was last built from.
    mixWidth_ = 0;
    mixHeight_ = 0;
    mixVersion_ = nextVersion_++;
    VIDEOINFOHEADER header;
    // Copied rather than cast, since a byte block promises no alignment for the header; the size
    // check above makes the copy stay inside it.
    std::memcpy(&header, mt->format.data(), sizeof header);
    if (header.bmiHeader.biSize == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    videoHeader_ = header;
    {
        // The negotiated type alone tells the frame's geometry; one store, so
        // that a frame never sees a new width with an old height.
        const std::int64_t typeHeight = header.bmiHeader.biHeight;
        frameSize_.store(PackFrameSize(header.bmiHeader.biWidth,
                                       static_cast<int>(std::min<std::int64_t>(
                                           typeHeight < 0 ? -typeHeight : typeHeight, INT32_MAX))),
                         std::memory_order_relaxed);
    }
    const DWORD compression = header.bmiHeader.biCompression;
    const bool supported = (IsRgbSubtype(compression) && header.bmiHeader.biBitCount == 24) ||
                           compression == FOURCC_YUY2;
    // The pipeline works on rows packed end to end; a type whose rows carry
    // padding (an RGB24 width that is no multiple of 4, as the media layer
    // lays such frames out) passes untouched rather than being drawn askew.
    if (!supported || RowStride(header) != PackedRowBytes(header)) {
        supported_ = false;
        return S_OK;
    }
    supported_ = true;
    width_ = header.bmiHeader.biWidth;
    const std::int64_t h = header.bmiHeader.biHeight;
    // The lowest 32-bit height negates to 2147483648 in 64 bits and is clamped to 2147483647, so
    // the cast back to int is exact.
    height_ = static_cast<int>(std::min<std::int64_t>(h < 0 ? -h : h, INT32_MAX));
    bitCount_ = header.bmiHeader.biBitCount;
    subtype_ = compression;
    {
        // A new connection starts without zoom and with an elapsed time of zero. lock_ is taken
        // inside streamLock_, the same order as in Transform; the reverse order somewhere else
        // could deadlock.
        std::lock_guard<std::mutex> lock(lock_);
        elapsedHours_ = elapsedMinutes_ = elapsedSeconds_ = 0;
        zoomValue_ = 100;
        ReleaseZoomTable();
    }
    connectTick_.store(clock_->TickCount());
    // Text sizes derive from the frame size, so a new type needs new bitmaps. The date branch in
    // Transform also renders the time when that stamp is on.
    dateDirty_.store(true);
    mixDirty_.store(true);
    return S_OK;
}

// Holds streamLock_ for the whole frame. The zoom comes before the early return, so it works with
// every stamp and overlay switched off; the later steps need at least one of those switches and a
// buffer that holds the whole frame.
HRESULT MyTransFilter::Transform(IFrameSample* sample) {
    std::lock_guard<std::mutex> stream(streamLock_);
    const std::uint64_t frameSize = frameSize_.load(std::memory_order_relaxed);
    width_ = FrameSizeWidth(frameSize);
    height_ = FrameSizeHeight(frameSize);
    if (!sample)
        return E_POINTER;

    BYTE* buffer = nullptr;
    // A sample without a pointer still has its times recorded; the null buffer then makes fits
    // false and no pixel is touched.
    if (FAILED(sample->GetPointer(&buffer)))
        buffer = nullptr;
    const LONG size = sample->GetSize();
    // The locals start from the last known times and are stored back only on success, so a sample
    // without times leaves the earlier ones in force. The start-only result counts as success and
    // stores its made-up stop time too.
    REFERENCE_TIME start = sampleStart_, stop = sampleStop_;
    if (SUCCEEDED(sample->GetTime(&start, &stop)))
        sampleStart_ = start, sampleStop_ = stop;
    LONGLONG mediaStart = mediaStart_, mediaStop = mediaStop_;
    if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop)))
        mediaStart_ = mediaStart, mediaStop_ = mediaStop;
    if (!supported_)
        return S_OK;

    const bool yuy2 = subtype_ == FOURCC_YUY2;
    // A width or height of 0 or less gives 0 pixels, and with that fits is false.
    const std::int64_t pixels =
        width_ > 0 && height_ > 0 ? std::int64_t{width_} * height_ : std::int64_t{0};
    // The whole frame must lie in the buffer before anything touches it.
    const bool fits = buffer && pixels > 0 && size >= pixels * (yuy2 ? 2 : 3);

    if (yuy2 && fits) {
        // Held through planning and applying, since SetZoom on another thread could otherwise
        // reallocate or free the table while it is being read.
        std::lock_guard<std::mutex> lock(lock_);
        // A copied table is applied at any percentage except 100. A window also needs a percentage
        // above 0, because its table entries are found by dividing by it.
        const bool zoomOn = zoomValue_ != 100 && (!zoomWindow_ || zoomValue_ > 0);
        if (zoomOn && pixels <= static_cast<std::int64_t>(kZoomTableEntries)) {
            // The plan is worked out once per table and frame size. Entries
            // never given count as 0, as in a table that starts out empty.
            if (zoomPlanVersion_ != zoomTableVersion_ || zoomPlan_.width != width_ ||
                zoomPlan_.height != height_) {
                if (zoomTable_.size() < static_cast<std::size_t>(pixels))
                    zoomTable_.resize(static_cast<std::size_t>(pixels), 0);
                if (zoomWindow_)
                    FillZoomTable(zoomTable_.data(), width_, height_, zoomValue_, zoomX_, zoomY_);
                // The plan depends on the table and the frame size only. Both versions and both
                // dimensions must match to reuse it; code that changes the table has to raise
                // zoomTableVersion_, or frames go on using the old plan.
                zoomPlan_ = PlanZoom(zoomTable_.data(), width_, height_);
                zoomPlanVersion_ = zoomTableVersion_;
            }
            // Replaced rather than resized: the old contents are of no use, and a smaller plan
            // then gives memory back.
            if (zoomScratch_.size() != zoomPlan_.scratchBytes)
                zoomScratch_ = std::vector<BYTE>(zoomPlan_.scratchBytes);
            ApplyZoomPlan(buffer, zoomScratch_.data(), zoomTable_.data(), zoomPlan_);
        } else if (!zoomScratch_.empty()) {
            // The zoom is off: its scratch goes, as its table went.
            zoomScratch_ = std::vector<BYTE>();
        }
    }
    // Raised by any sample of a supported type, even one whose buffer is too small. The release
    // pairs with the acquire in HasStreamStarted.
    streamStarted_.store(true, std::memory_order_release);

    // Each switch is read once per frame, so a change from the control thread cannot make two
    // steps of the same frame disagree.
    const bool dateOn = dateStampOn_.load(std::memory_order_relaxed);
    const bool timeOn = timeStampOn_.load(std::memory_order_relaxed);
    const bool stillBy = stillByFilter_.load(std::memory_order_relaxed);
    const bool debug = streamDebug_.load(std::memory_order_relaxed);
    const bool mixOn = !mixTextEmpty_.load(std::memory_order_relaxed);
    if (!dateOn && !timeOn && !stillBy && !debug && !mixOn)
        return S_OK;
    if (!fits)
        return S_OK;

    // RGB24 frames go to the still and motion step before any text is blended, so neither the
    // still nor the motion reference contains stamps. That step runs here whenever the early
    // return was passed, not only when stills by filter are on.
    if (!yuy2) {
        isYuy2_ = false;
        StillAndMotion(buffer);
    } else {
        isYuy2_ = true;
        FetchBlendLines(buffer, dateOn, timeOn, mixOn);
        if (debug)
            DrawTimingOverlay(buffer);
    }

    // The flag is cleared before the text is read. A SetMixText that lands in between raises it
    // again and the next frame renders once more; clearing it afterwards could lose that change.
    if (mixDirty_.exchange(false))
        RenderMixMask();
    // Rendering the date also renders the time if its stamp is on. A pending timeDirty_ stays set
    // in this branch and is taken by a later frame, at the cost of one repeated render.
    if (dateDirty_.exchange(false)) {
        RenderDate();
        if (timeOn)
            RenderTime();
    } else if (timeDirty_.exchange(false)) {
        RenderTime();
    }

    if (!yuy2) {
        if (dateOn)
            BlendRgb(buffer, date_, dateProgram_, false);
        if (timeOn)
            BlendRgb(buffer, time_, timeProgram_, true);
    } else {
        if (dateOn)
            BlendYuy2Stamp(buffer, date_, dateProgram_, kYuy2DatePlace);
        if (timeOn)
            BlendYuy2Stamp(buffer, time_, timeProgram_, kYuy2TimePlace);
        // A YUY2 still is taken after the stamps and before the mix text, so it shows the former
        // and not the latter.
        if (stillBy)
            StillAndMotion(buffer);
        if (mixOn)
            DrawMixMask(buffer);
    }
    return S_OK;
}

// ---- still and motion -------------------------------------------------------

void MyTransFilter::StillAndMotion(BYTE* frame) {
    // The acquire pairs with the release in RequestStill, so the cleared stillDone_ is visible
    // before it is raised below.
    if (stillRequest_.load(std::memory_order_acquire)) {
        // Lowered before the copy, so that a request raised while the copy runs stays pending for
        // the next frame instead of being wiped out.
        stillRequest_.store(false, std::memory_order_relaxed);
        StoreStill(frame);
        stillDone_.store(true, std::memory_order_release);
        // A frame that served a request is not examined for motion.
        return;
    }
    // The detector reads three bytes per pixel; YUY2 frames do not arm it.
    if (!isYuy2_ && motionEnabled_.load(std::memory_order_relaxed))
        DetectMotion(frame);
}

// Serves both requests and the motion detector. It does not raise stillDone_ itself:
// StillAndMotion does that for a request, while a motion still is announced through the owner's
// Motion.
void MyTransFilter::StoreStill(const BYTE* frame) {
    const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const std::size_t n = pixels * 3;
    std::lock_guard<std::mutex> lock(stillLock_);
    // The old buffer is freed first so that two stills are not held at once. If the allocation
    // throws, the pointer stays null and readers see no still rather than a wrong size.
    if (!stillBuffer_ || stillSize_ != n) {
        stillBuffer_.reset();
        stillBuffer_.reset(new BYTE[n]);
        stillSize_ = n;
    }
    stillWidth_ = width_;
    stillHeight_ = height_;
    if (!isYuy2_)
        std::memcpy(stillBuffer_.get(), frame, n);
    else
        Yuy2ToBgr(frame, stillBuffer_.get(), pixels);
}

// Compares the frame with a stored reference in two passes, one on pixel brightness and one on
// local contrast, and each must find at least 100 hits. Until both do, the reference stays as it
// is, so a slow change adds up against the same old frame.
void MyTransFilter::DetectMotion(BYTE* frame) {
    const int w = width_, h = height_;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    const std::size_t n = rowBytes * static_cast<std::size_t>(h);
    // A reference of another frame size cannot be compared; start afresh.
    if (!referenceFrame_ || referenceSize_ != n) {
        referenceFrame_.reset(new BYTE[n]);
        referenceSize_ = n;
        std::memcpy(referenceFrame_.get(), frame, n);
        return;
    }
    const BYTE* ref = referenceFrame_.get();
    brightCur_.resize(static_cast<std::size_t>(w));
    brightRef_.resize(static_cast<std::size_t>(w));
    int* bc = brightCur_.data();
    int* br = brightRef_.data();

    // The bounds start inside out, so the first hit sets both ends.
    int pMaxX = 0, pMinX = w, pMaxY = 0, pMinY = h, pixelCount = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* c = frame + y * rowBytes;
        const BYTE* r = ref + y * rowBytes;
        for (int x = 0; x < w; ++x) {
            const int a = c[3 * x] + c[3 * x + 1] + c[3 * x + 2];
            const int b = r[3 * x] + r[3 * x + 1] + r[3 * x + 2];
            // A sum of three bytes runs from 0 to 765. Pixels above 750 in either frame are
            // ignored as near white; a difference of exactly 100 counts.
            if (a > 750 || b > 750 || std::abs(a - b) < kMotionThreshold)
                continue;
            ++pixelCount;
            pMaxX = std::max(pMaxX, x), pMinX = std::min(pMinX, x);
            pMaxY = std::max(pMaxY, y), pMinY = std::min(pMinY, y);
        }
    }
    if (pixelCount < 100)
        return;

    // The second pass removes the darkest value of each five-pixel window from both frames, so an
    // even change of light cancels out and only a changed pattern counts.
    int bMaxX = 0, bMinX = w, bMaxY = 0, bMinY = h, blockCount = 0;
    for (int y = 0; y < h; ++y) {
        const BYTE* c = frame + y * rowBytes;
        const BYTE* r = ref + y * rowBytes;
        for (int x = 0; x < w; ++x) {
            bc[x] = c[3 * x] + c[3 * x + 1] + c[3 * x + 2];
            br[x] = r[3 * x] + r[3 * x + 1] + r[3 * x + 2];
        }
        // A hit is recorded at p + 5, the column after the five compared, and the bound keeps that
        // column inside the row. A frame narrower than 6 pixels has no window at all.
        for (int p = 0; p + 5 < w; ++p) {
            const int minC = std::min({bc[p], bc[p + 1], bc[p + 2], bc[p + 3], bc[p + 4]});
            const int minR = std::min({br[p], br[p + 1], br[p + 2], br[p + 3], br[p + 4]});
            int d = 0;
            // With 200 throughout now and 100 throughout in the reference, d is 0. With 100, 100,
            // 100, 100, 400 now against 100 throughout, d is 300, which is above 200 and counts.
            for (int k = 0; k < 5; ++k)
                d += std::abs((bc[p + k] - minC) - (br[p + k] - minR));
            if (d > 2 * kMotionThreshold) {
                ++blockCount;
                bMaxX = std::max(bMaxX, p + 5), bMinX = std::min(bMinX, p + 5);
                bMaxY = std::max(bMaxY, y), bMinY = std::min(bMinY, y);
            }
        }
    }
    if (blockCount < 100)
        return;

    // The reference is renewed before the rectangle is drawn, so the red mark does not show up as
    // a difference later.
    std::memcpy(referenceFrame_.get(), frame, n);
    // The marked area is where the two passes' bounding boxes overlap. They can miss each other;
    // then the reference has moved on but the detector stays armed and the owner is not called.
    const int left = std::max(pMinX, bMinX), right = std::min(pMaxX, bMaxX);
    const int top = std::max(pMinY, bMinY), bottom = std::min(pMaxY, bMaxY);
    if (left > right || top > bottom)
        return;

    // Bytes are blue, green, red, so this is pure red. It is written into the live frame, which
    // means that viewers see the rectangle as well as the still.
    auto mark = [&](int x, int y) {
        BYTE* p = frame + y * rowBytes + 3 * static_cast<std::size_t>(x);
        p[0] = 0, p[1] = 0, p[2] = 255;
    };
    for (int x = left; x <= right; ++x)
        mark(x, top), mark(x, bottom);
    for (int y = top; y < bottom; ++y)
        mark(left, y), mark(right, y);

    // The order matters: the still is complete and its lock released before the owner hears of it,
    // and the detector is disarmed before the call, so an owner that arms it again from inside
    // Motion is not overruled.
    StoreStill(frame);
    motionEnabled_.store(false);
    if (IFilterOwner* owner = owner_.load(std::memory_order_acquire))
        owner->Motion();
}

// ---- texts ------------------------------------------------------------------

void MyTransFilter::RenderMixMask() {
    std::string textValue;
    {
        // Only the copy is made under lock_, so SetMixText does not have to wait while the text is
        // rendered.
        std::lock_guard<std::mutex> lock(lock_);
        textValue = mixText_;
    }
    IFilterOwner* owner = owner_.load(std::memory_order_acquire);
    text::Bitmap bm(kMixBaseWidth, kMixBaseHeight);
    text::Canvas canvas(bm);
    canvas.GetFont().size = 24;
    canvas.GetFont().charset = owner ? owner->FontCharset() : text::kDefaultCharset;
    canvas.GetBrush().color = text::kBlack;
    canvas.GetBrush().clear = false;
    canvas.FillRect(text::Rect{0, 0, kMixBaseWidth, kMixBaseHeight});
    canvas.GetFont().color = text::kWhite;
    canvas.GetBrush().color = text::kWhite;
    canvas.GetBrush().clear = true;
    // Shrink in 4-point steps; a text that does not fit at 4 points is drawn
    // there and clipped.
    while (canvas.TextWidth(textValue) > kMixBaseWidth - 2 && canvas.GetFont().size > 4)
        canvas.GetFont().size -= 4;
    // Measured after the shrinking loop, so the centring uses the final font size.
    const text::TextSize extent = canvas.TextExtent(textValue);
    canvas.TextOut((kMixBaseWidth - extent.width) / 2, (kMixBaseHeight - extent.height) / 2,
                   textValue);

    const text::Bitmap* source = &bm;
    text::Bitmap scaled;
    // One side over the limit is enough, and each side scales by its own ratio: 1280 x 720 gives a
    // mask of 320 x 180, and 800 x 400 one of 200 x 100.
    if (width_ > 640 || height_ > 480) {
        const int mh = static_cast<int>(std::int64_t{height_} * 120 / 480);
        const int mw = static_cast<int>(std::int64_t{width_} * 160 / 640);
        scaled = text::Bitmap(mw, mh);
        text::Canvas(scaled).StretchDraw(text::Rect{0, 0, scaled.Width(), scaled.Height()}, bm);
        source = &scaled;
    }
    mixWidth_ = source->Width();
    mixHeight_ = source->Height();
    mixMask_.assign(static_cast<std::size_t>(mixWidth_) * mixHeight_, 0);
    for (int r = 0; r < mixHeight_; ++r) {
        const BYTE* row = source->Row(r);
        BYTE* out = mixMask_.data() + static_cast<std::size_t>(r) * mixWidth_;
        // The text is white on black, so one channel is enough to tell how strongly a pixel is
        // covered; DrawMixMask treats any non-zero value as lit.
        for (int c = 0; c < mixWidth_; ++c)
            out[c] = row[3 * c];
    }
    // Makes DrawMixMask rebuild its program even if the new mask has the same size as the old one.
    mixVersion_ = nextVersion_++;
    std::lock_guard<std::mutex> lock(lock_);
    renderInfo_.mixWidth = mixWidth_;
    renderInfo_.mixHeight = mixHeight_;
    renderInfo_.mixFontSize = canvas.GetFont().size;
}

// The new version must come with the new pixels: a program still holding the old one would apply
// offsets computed for another bitmap.
void MyTransFilter::RenderStampAtRight(Stamp* stamp, int width, int height, const char* face,
                                       int points, const std::string& text) {
    RenderStamp(width, height, face, points, text, &stamp->pixels, &stamp->width, &stamp->height);
    stamp->x = width_ - width;
    stamp->version = nextVersion_++;
}

// Half the frame's width, with height and font taken from the frame's height. 640 x 480 gives a
// 320 x 48 stamp at x 320 in 24 points; 176 x 144 is below 320 wide and gives 88 x 18 at x 88 in 9
// points.
void MyTransFilter::RenderDate() {
    const int dw = width_ / 2;
    int dh, points;
    if (width_ < 320) {
        dh = height_ / 8;
        points = height_ / 15;
    } else {
        dh = height_ / 10;
        points = height_ / 20;
    }
    const std::string dateText = clock_->LocalDate();
    RenderStampAtRight(&date_, dw, dh, nullptr, points, dateText);
    std::lock_guard<std::mutex> lock(lock_);
    renderInfo_.dateWidth = date_.width;
    renderInfo_.dateHeight = date_.height;
    renderInfo_.dateX = date_.x;
    renderInfo_.dateFontSize = points;
    renderInfo_.dateText = dateText;
}

// For 640 x 480 this gives a stamp of 160 x 48 at x 480 in 24 points. The three elapsed values are
// copied under one lock, so a concurrent SetElapsedTime cannot mix old and new ones.
void MyTransFilter::RenderTime() {
    int hours, minutes, seconds;
    {
        std::lock_guard<std::mutex> lock(lock_);
        hours = elapsedHours_, minutes = elapsedMinutes_, seconds = elapsedSeconds_;
    }
    const int th = height_ / 10;
    const int tw = width_ / 4;
    char textValue[64];
    // Zero in all three is the state a new connection sets, and it is drawn as blanks rather than
    // as 00:00:00.
    if (hours == 0 && minutes == 0 && seconds == 0)
        std::snprintf(textValue, sizeof textValue, "__:__:__");
    else
        std::snprintf(textValue, sizeof textValue, "%02d:%02d:%02d", hours, minutes, seconds);
    const int points = height_ / 20;
    RenderStampAtRight(&time_, tw, th, "Arial", points, textValue);
    std::lock_guard<std::mutex> lock(lock_);
    renderInfo_.timeWidth = time_.width;
    renderInfo_.timeHeight = time_.height;
    renderInfo_.timeX = time_.x;
    renderInfo_.timeFontSize = points;
    renderInfo_.timeText = textValue;
}

// ---- blends -------------------------------------------------------------------
//
// Each blend is compiled, once per bitmap and frame geometry, into the list
// of frame offsets it changes; every bound is checked there, so applying a
// program is a plain loop over lit pixels.

namespace {

// The four bytes in memory order are 81, 90, 81, 240: luma, U, luma, V, written as a number with
// the first byte lowest.
constexpr std::uint32_t kStampGroup =
    kStampLuma | (kStampU << 8) | (kStampLuma << 16) | (kStampV << 24);

}  // namespace

// Copies the lit stamp pixels into an RGB24 frame with their own colours. The program holds two
// parallel lists, the frame offset of each run and the matching offset in the stamp, so the two
// must grow together.
void MyTransFilter::BlendRgb(BYTE* frame, const Stamp& stamp, BlendProgram& program, bool isTime) {
    const int w = width_, h = height_;
    if (program.width != w || program.height != h || program.version != stamp.version) {
        program.width = w, program.height = h, program.version = stamp.version;
        program.runs.clear();
        program.from.clear();
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
        const int firstRow = isTime ? 1 : 0;
        for (int s = firstRow; s < stamp.height; ++s) {
            // The date uses the frame's first stored rows. The time ends ten rows short of the
            // last: for a height of 480 and a stamp of 48, rows 1 to 47 land on 423 to 469.
            const std::int64_t frameRow = isTime ? std::int64_t{h} - stamp.height + s - 10 : s;
            if (frameRow < 0 || frameRow >= h)
                continue;
            const std::size_t storedRow = static_cast<std::size_t>(s) * stamp.width * 3;
            // Reset for each row, so a run cannot extend across a row boundary, where frame and
            // stamp offsets stop advancing together.
            bool inRun = false;
            for (int x = std::max(stamp.x, 0); x < w; ++x) {
                const int c = x - stamp.x;
                if (c >= stamp.width)
                    break;
                const std::size_t stored = storedRow + 3 * static_cast<std::size_t>(c);
                if (!Lit(stamp.pixels.data() + stored)) {
                    inRun = false;
                    continue;
                }
                if (inRun) {
                    ++program.runs.back().count;
                } else {
                    program.runs.push_back(
                        {static_cast<std::uint32_t>(frameRow * rowBytes +
                                                    3 * static_cast<std::size_t>(x)),
                         1});
                    program.from.push_back(static_cast<std::uint32_t>(stored));
                    inRun = true;
                }
            }
        }
    }
    const BYTE* stored = stamp.pixels.data();
    for (std::size_t i = 0; i < program.runs.size(); ++i)
        std::memcpy(frame + program.runs[i].offset, stored + program.from[i],
                    3 * static_cast<std::size_t>(program.runs[i].count));
}

namespace {

// Collects one frame row's changes of a YUY2 stamp or the mix mask as byte
// masks, and adds them to a program as runs of groups with codes.
class DenseRow {
  public:
    // rowFirstByte: the frame offset of the row's first pixel; the masks
    // start at the group holding it. rowBytes: the row's bytes from there.
    // pattern: the stamp's 4 bytes in pixel-pair order from the row's first
    // pixel; in a row that starts mid-group (odd widths) that is the pattern
    // turned by half a group against the frame's groups.
    DenseRow(std::size_t rowFirstByte, std::size_t rowBytes, std::uint32_t pattern)
        : start_(rowFirstByte & ~std::size_t{3}),
          pattern_((rowFirstByte & 3) != 0 ? std::rotl(pattern, 16) : pattern),
          set_(rowBytes + 8),
          avg_(rowBytes + 8) {}
    void Set(std::size_t off) { Mark(off, set_); }
    void Average(std::size_t off) { Mark(off, avg_); }
    // Adds the row to the program, never past the frame's last byte: one
    // span per run of groups that change, split where at least sixteen
    // groups in a row (a whole cache line's worth) change nothing.
    template <typename Program>
    void AppendTo(Program& program, std::size_t frameBytes) const {
        // lo_ starts at the largest value and hi_ at 0, so a row in which nothing was marked adds
        // nothing.
        if (hi_ < lo_)
            return;
        // Starts on a group boundary, because a code describes a whole 4-byte group. The end is
        // cut at the frame's size, which for an odd pixel count may fall inside the last group.
        const std::size_t begin = lo_ & ~std::size_t{3};
        const std::size_t end = std::min(hi_ + 1, frameBytes - start_);
        std::size_t spanBegin = SIZE_MAX, lastChange = 0, lastLine = SIZE_MAX;
        std::vector<std::uint8_t> codes;
        auto close = [&](std::size_t spanEnd) {
            if (spanBegin == SIZE_MAX)
                return;
            program.spans.push_back({static_cast<std::uint32_t>(start_ + spanBegin),
                                     static_cast<std::uint32_t>(spanEnd - spanBegin), pattern_});
            // Codes for unchanged groups after the last change were already collected; copying
            // only as many as the span has groups drops them. One code too many would shift the
            // codes of every later span.
            program.codes.insert(
                program.codes.end(), codes.begin(),
                codes.begin() + static_cast<std::ptrdiff_t>((spanEnd - spanBegin + 3) / 4));
            codes.clear();
            spanBegin = SIZE_MAX;
        };
        for (std::size_t g = begin; g < end; g += 4) {
            // The low half holds bytes to set, the high half bytes to average. Two lit stamp
            // pixels give 0x0F; only the first one lit gives 0xA1, which sets the first luma and
            // averages both chroma bytes.
            std::uint8_t code = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                code |= set_[g + k] ? 1u << k : 0u;
                code |= avg_[g + k] ? 16u << k : 0u;
            }
            if (!code) {
                // With the last change at 0, the groups at 4 to 60 are kept as zero codes and the
                // one at 64, the sixteenth unchanged, closes the span at 4. Shorter gaps stay
                // inside one span.
                if (spanBegin != SIZE_MAX && g - lastChange >= 64)
                    close(lastChange + 4);
                if (spanBegin != SIZE_MAX)
                    codes.push_back(0);
                continue;
            }
            if (spanBegin == SIZE_MAX)
                spanBegin = g;
            codes.push_back(code);
            lastChange = g;
            // Groups come in rising order, so comparing with the previous line is enough to list
            // each line once per row.
            const std::size_t line = (start_ + g) & ~std::size_t{63};
            if (line != lastLine)
                program.lines.push_back(static_cast<std::uint32_t>(line));
            lastLine = line;
        }
        close(std::min(lastChange + 4, end));
    }

  private:
    // off must not lie before the row's first group. The masks are indexed from there, not from
    // the row's first pixel.
    void Mark(std::size_t off, std::vector<std::uint8_t>& mask) {
        const std::size_t i = off - start_;
        mask[i] = 0xFF;
        lo_ = std::min(lo_, i);
        hi_ = std::max(hi_, i);
    }
    std::size_t start_;
    std::uint32_t pattern_;
    std::vector<std::uint8_t> set_, avg_;  // the row rounded up to whole groups
    std::size_t lo_ = SIZE_MAX, hi_ = 0;
};

template <typename Program>
void ResetDense(Program& program) {
    program.lines.clear();
    program.spans.clear();
    program.codes.clear();
}

template <typename Program>
void ApplyDense(BYTE* frame, std::size_t frameBytes, const Program& program) {
    // FinishDense adds the padding only when there are spans, so fewer bytes than that means an
    // empty program.
    if (program.codes.size() < kBlendCodePadding)
        return;  // no span
    BlendPatternSpans(frame, frameBytes, program.spans.data(), program.spans.size(),
                      program.codes.data());
}

// Closes a program: the padding its codes are read with.
template <typename Program>
void FinishDense(Program& program) {
    if (!program.spans.empty())
        program.codes.insert(program.codes.end(), kBlendCodePadding, 0);
}

}  // namespace

// Uses the line lists left by earlier frames' programs. A stamp that is about to be rendered again
// may have outdated lines here, which costs some useless reads but stays in bounds, because the
// lists were built for this frame size.
void MyTransFilter::FetchBlendLines(const BYTE* frame, bool date, bool time, bool mix) const {
    // Plain loads rather than prefetch hints, which the processor may drop;
    // they do not wait for each other, so the lines arrive together.
    unsigned sum = 0;
    for (const auto& [on, program] :
         {std::pair{date, &dateProgram_}, std::pair{time, &timeProgram_},
          std::pair{mix, &mixProgram_}}) {
        // A program of another geometry is rebuilt before it is applied.
        if (!on || program->width != width_ || program->height != height_)
            continue;
        for (std::uint32_t line : program->lines)
            sum += frame[line];
    }
    // Kept, so that the loads are not optimised away.
    asm volatile("" : : "r"(sum));
}

// Turns the stamp into set and average codes for the frame's groups, once per bitmap and frame
// size, then applies them. The row order is reversed here: stamps are stored bottom row first,
// while YUY2 rows are written from the top.
void MyTransFilter::BlendYuy2Stamp(BYTE* frame, const Stamp& stamp, BlendProgram& program,
                                   const Yuy2StampPlace& place) {
    const int w = width_, h = height_;
    const std::size_t n = static_cast<std::size_t>(w) * h * 2;
    if (program.width != w || program.height != h || program.version != stamp.version) {
        program.width = w, program.height = h, program.version = stamp.version;
        ResetDense(program);
        for (int r = 0; r < stamp.height; ++r) {
            const std::int64_t frameRow = std::int64_t{r} + place.top;
            if (frameRow >= h)
                break;
            const BYTE* stored = stamp.pixels.data() +
                                 static_cast<std::size_t>(stamp.height - 1 - r) * stamp.width * 3;
            const std::size_t rowStart = 2 * static_cast<std::size_t>(frameRow) * w;
            DenseRow row(rowStart, 2 * static_cast<std::size_t>(w) + 8, kStampGroup);
            if (place.pairs) {
                // Pixel pairs from the frame's left edge, clipped at its right
                // edge (a bitmap rendered for a wider frame does not run on
                // into the next row).
                for (int x = 0; x < stamp.width - 1 && x + 1 < w; x += 2) {
                    const std::size_t off = rowStart + 2 * static_cast<std::size_t>(x);
                    if (off + 3 >= n)
                        break;
                    const bool a = Lit(stored + 3 * x), b = Lit(stored + 3 * x + 3);
                    if (!a && !b)
                        continue;
                    // Both lit: the group takes the stamp colour; one lit: its
                    // luma, and the chroma halfway to the stamp's.
                    if (a)
                        row.Set(off);
                    if (b)
                        row.Set(off + 2);
                    if (a && b) {
                        row.Set(off + 1), row.Set(off + 3);
                    } else {
                        row.Average(off + 1), row.Average(off + 3);
                    }
                }
            } else {
                for (int x = std::max(stamp.x, 0); x < w; ++x) {
                    const int c = x - stamp.x;
                    if (c >= stamp.width)
                        break;
                    if (!Lit(stored + 3 * c))
                        continue;
                    // An odd pixel sets its luma only and keeps the chroma of the scene unless its
                    // even neighbour is lit as well.
                    const std::size_t off = rowStart + 2 * static_cast<std::size_t>(x);
                    row.Set(off);
                    // An even pixel also paints its group's chroma, when the
                    // group lies inside the frame.
                    if (x % 2 == 0 && off + 3 < n)
                        row.Set(off + 1), row.Set(off + 3);
                }
            }
            row.AppendTo(program, n);
        }
        FinishDense(program);
    }
    ApplyDense(frame, n, program);
}

// The pattern is 255 in all four bytes, so turning it by half a group in rows that start mid-group
// makes no difference. Only luma offsets are marked.
void MyTransFilter::DrawMixMask(BYTE* frame) {
    const int w = width_, h = height_;
    const std::size_t n = static_cast<std::size_t>(w) * h * 2;
    BlendProgram& program = mixProgram_;
    if (program.width != w || program.height != h || program.version != mixVersion_) {
        program.width = w, program.height = h, program.version = mixVersion_;
        ResetDense(program);
        // A 160 x 120 mask on 640 x 480 covers columns 240 to 399 and rows 180 to 299. On a frame
        // smaller than the mask these become negative and the checks below clip it.
        const int col0 = (w >> 1) - (mixWidth_ >> 1);
        const int row0 = (h >> 1) - (mixHeight_ >> 1);
        for (int r = 0; r < mixHeight_; ++r) {
            const int fr = row0 + r;
            if (fr < 0 || fr >= h)
                continue;
            const BYTE* mask = mixMask_.data() + static_cast<std::size_t>(r) * mixWidth_;
            DenseRow row(2 * static_cast<std::size_t>(fr) * w, 2 * static_cast<std::size_t>(w) + 8,
                         0xFFFFFFFFu);
            for (int c = 0; c < mixWidth_; ++c) {
                const int fc = col0 + c;
                if (fc < 0 || fc >= w || mask[c] == 0)
                    continue;
                row.Set(2 * (static_cast<std::size_t>(fr) * w + static_cast<std::size_t>(fc)));
            }
            row.AppendTo(program, n);
        }
        FinishDense(program);
    }
    // Lit mask pixels set the luma under them to 255; chroma stays.
    ApplyDense(frame, n, program);
}

// ---- stream-timing overlay ------------------------------------------------------

void MyTransFilter::DrawOverlayText(BYTE* frame, int x, int y, const char* textValue) {
    // Writes straight into the frame with no program behind it, so each character is checked as a
    // whole: one that would not fit completely is left out, not clipped.
    const int w = width_, h = height_;
    const auto& font = OverlayFont();
    for (const char* p = textValue; *p; ++p, x += kGlyphAdvance) {
        if (x + kGlyphAdvance >= w)
            break;  // every later character is further right
        if (y < 0 || x < 0 || y + kGlyphHeight >= h)
            continue;
        // The cast to unsigned keeps a byte above 127 from becoming a negative index. Glyphs are
        // 16 bytes apart, though only the first 12 rows are drawn.
        const BYTE* glyph = font.data() + static_cast<unsigned char>(*p) * kOverlayGlyphBytes;
        for (int row = 0; row < kGlyphHeight; ++row) {
            const BYTE bits = glyph[row];
            if (!bits)
                continue;
            BYTE* out = frame + 2 * (static_cast<std::size_t>(y + row) * w + x);
            for (int col = 0; col < 8; ++col) {
                // Sets luma to white and the chroma byte beside it to about neutral; unlit pixels
                // keep the picture.
                if (bits & (0x80 >> col))
                    out[2 * col] = 255, out[2 * col + 1] = 127;
            }
        }
    }
}

// Converts the counter to 100 ns units, prints the sample's times and the frame rate, and scrolls
// a rate graph along the bottom. It runs before the stamps are blended, so they are painted over
// it where the two meet.
void MyTransFilter::DrawTimingOverlay(BYTE* frame) {
    const int w = width_, h = height_;
    std::int64_t frequency = clock_->PerformanceFrequency();
    if (frequency <= 0)
        frequency = 1;
    // Multiplication first, as the formula asks, without overflowing.
    const std::int64_t now = static_cast<std::int64_t>(
        static_cast<__int128>(clock_->PerformanceCounter()) * 10000000 / frequency);
    if (clockOrigin_ == -1)
        clockOrigin_ = now;
    clockNow_ = now;
    const double elapsed = static_cast<double>(static_cast<__int128>(now) - clockOrigin_);

    char line[1024];
    std::snprintf(line, sizeof line, "stS - %6.2f %6.2f", sampleStart_ * 1e-7, elapsed * 1e-7);
    DrawOverlayText(frame, 10, 10, line);
    std::snprintf(line, sizeof line, "stE - %6.2f", sampleStop_ * 1e-7);
    DrawOverlayText(frame, 10, 25, line);
    std::snprintf(line, sizeof line, "mt  - %" PRId64 " %" PRId64,
                  static_cast<std::int64_t>(mediaStart_), static_cast<std::int64_t>(mediaStop_));
    DrawOverlayText(frame, 10, 40, line);

    // Equal start times mean an unbounded rate (shown as the maximum); a start
    // before the previous one is shown as 0 rather than plotted below the frame.
    const __int128 delta = static_cast<__int128>(sampleStart_) - previousStart_;
    if (delta == 0)
        frameRate_ = kMaxFrameRate;
    else if (delta < 0)
        frameRate_ = 0;
    else
        frameRate_ =
            std::min(static_cast<float>(1.0 / (static_cast<double>(delta) * 1e-7)), kMaxFrameRate);
    std::snprintf(line, sizeof line, "FRate   - %2.2f", frameRate_);
    DrawOverlayText(frame, 10, 55, line);

    // The history covers at most its 1600 columns.
    const int columns = std::min(w, kRateHistoryEntries);
    // Shifts the graph one column to the left to make room for the newest value at the right. In
    // frames wider than 1600 the columns beyond the history stay without a curve.
    for (int k = 0; k + 1 < columns; ++k)
        rateHistory_[k] = rateHistory_[k + 1];
    rateHistory_[columns - 1] = static_cast<int>(frameRate_ * 2);

    auto setLuma = [&](int x, int y, BYTE value) {
        if (y >= 0 && y < h)
            frame[2 * (static_cast<std::size_t>(y) * w + x)] = value;
    };
    int prev = h - 10;
    for (int x = 1; x < w; ++x) {
        // The two guide lines are the graph's scale: entries are twice the rate, so 0 lies on h -
        // 15 and a rate of 30 stores 60, on h - 75.
        setLuma(x, h - 15, 175);
        setLuma(x, h - 75, 175);
        const int v = x < kRateHistoryEntries ? rateHistory_[x] : -1;
        if (v == -1)
            continue;
        const int y = h - 15 - v;
        setLuma(x, y, 255);
        // Joins this point to the previous one with a vertical stroke, clamped to the frame at
        // both ends so that short frames are not overrun.
        for (int j = std::max(std::min(y, prev), 0); j < std::min(std::max(y, prev), h); ++j)
            frame[2 * (static_cast<std::size_t>(j) * w + x)] = 255;
        prev = y;
    }
    DrawOverlayText(frame, 2, h - 14, "0");
    DrawOverlayText(frame, 2, h - 88, "30");
    // Updated only while the overlay is drawn; after it was switched off and on again, the first
    // rate spans the whole gap.
    previousStart_ = sampleStart_;
}

// ---- control operations -----------------------------------------------------------

void MyTransFilter::SetOwner(IFilterOwner* owner) {
    // The release pairs with the acquire before the owner's calls, so an owner is seen fully
    // built. Only the pointer is kept: clearing it does not wait for a call already running.
    owner_.store(owner, std::memory_order_release);
}

void MyTransFilter::SetTimeStampEnabled(bool on) {
    timeStampOn_.store(on);
}
void MyTransFilter::SetDateStampEnabled(bool on) {
    dateStampOn_.store(on);
}
void MyTransFilter::SetStillByFilter(bool on) {
    stillByFilter_.store(on);
}
void MyTransFilter::SetStreamDebug(bool on) {
    streamDebug_.store(on);
}

void MyTransFilter::SetMixText(const std::string& textValue) {
    std::lock_guard<std::mutex> lock(lock_);
    // Text, empty flag and dirty flag change under one lock, and RenderMixMask reads the text
    // under the same one, so after seeing the dirty flag it finds this text or a newer one.
    mixText_ = textValue;
    mixTextEmpty_.store(textValue.empty());
    mixDirty_.store(true);
}

// Records the window and raises the version; Transform builds the table when a frame arrives.
// Several calls between two frames therefore cost one build, with the last position.
void MyTransFilter::SetZoom(int percent, int x, int y) {
    std::lock_guard<std::mutex> lock(lock_);
    zoomValue_ = percent;
    if (percent == 100 || percent <= 0) {
        // Must run before zoomWindow_ is set, because it clears that flag. A percentage of 0 or
        // less then keeps the flag, which is what makes Transform treat the zoom as off.
        ReleaseZoomTable();
        // A window of no size is no zoom: frames pass.
        zoomWindow_ = percent != 100;
        return;
    }
    // The buffer is kept: a dragged window rebuilds into it.
    zoomWindow_ = true;
    zoomX_ = x;
    zoomY_ = y;
    ++zoomTableVersion_;
}

// Copies the table at once, so the caller's memory is not needed afterwards. Without a table only
// the percentage changes and the entries already held stay in use.
void MyTransFilter::SetZoom(int percent, const void* table, int bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    zoomValue_ = percent;
    zoomWindow_ = false;
    // At 100 the table means nothing; it is held only while a zoom is on.
    if (percent == 100) {
        ReleaseZoomTable();
        return;
    }
    if (!table || bytes <= 0)
        return;
    const std::size_t n =
        std::min(static_cast<std::size_t>(bytes), kZoomTableEntries * sizeof(std::uint32_t));
    // Rounded up to whole entries: 10 bytes need 3. Entries beyond the copied bytes keep their old
    // values, since the table only grows here.
    const std::size_t entries = (n + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
    if (zoomTable_.size() < entries)
        zoomTable_.resize(entries, 0);
    std::memcpy(zoomTable_.data(), table, n);
    ++zoomTableVersion_;
}

void MyTransFilter::ReleaseZoomTable() {
    // Swapping with an empty vector gives the memory back, which clear would not. The scratch
    // buffer belongs to streamLock_ and is freed by the next YUY2 frame that fits.
    std::vector<std::uint32_t>().swap(zoomTable_);
    zoomWindow_ = false;
    zoomPlan_ = ZoomPlan();
    ++zoomTableVersion_;
}

void MyTransFilter::SetMotionEnabled(bool on) {
    motionEnabled_.store(on);
}
bool MyTransFilter::IsMotionEnabled() const {
    return motionEnabled_.load();
}

void MyTransFilter::RequestStill() {
    // If the request went up first, the streaming thread could finish the still before this line
    // and its stillDone_ would be erased, leaving the caller waiting.
    stillDone_.store(false, std::memory_order_relaxed);
    stillRequest_.store(true, std::memory_order_release);
}

bool MyTransFilter::IsStillDone() const {
    return stillDone_.load(std::memory_order_acquire);
}

std::vector<BYTE> MyTransFilter::StillPixels() const {
    std::lock_guard<std::mutex> lock(stillLock_);
    // The copy is made under the lock, so the streaming thread cannot free or refill the buffer
    // halfway through.
    if (!stillBuffer_)
        return {};
    return std::vector<BYTE>(stillBuffer_.get(), stillBuffer_.get() + stillSize_);
}

bool MyTransFilter::CopyStill(BYTE* dst, int width, int height, bool flip) const {
    if (!dst || width <= 0 || height <= 0)
        return false;
    std::lock_guard<std::mutex> lock(stillLock_);
    if (!stillBuffer_)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Nothing is scaled: a larger still loses its right columns and its last stored rows, and a
    // smaller one leaves black on the right and in the rows it does not reach.
    const std::size_t copyBytes = static_cast<std::size_t>(std::min(width, stillWidth_)) * 3;
    for (int i = 0; i < height; ++i) {
        BYTE* out = dst + static_cast<std::size_t>(flip ? height - 1 - i : i) * rowBytes;
        std::size_t done = 0;
        if (i < stillHeight_) {
            std::memcpy(out, stillBuffer_.get() + static_cast<std::size_t>(i) * stillWidth_ * 3,
                        copyBytes);
            done = copyBytes;
        }
        std::memset(out + done, 0, rowBytes - done);
    }
    return true;
}

void MyTransFilter::StillSize(int* width, int* height) const {
    std::lock_guard<std::mutex> lock(stillLock_);
    // Either pointer may be null. The buffer is tested rather than the stored size, so all readers
    // agree on whether a still exists.
    if (width)
        *width = stillBuffer_ ? stillWidth_ : 0;
    if (height)
        *height = stillBuffer_ ? stillHeight_ : 0;
}

int MyTransFilter::FrameWidth() const {
    return FrameSizeWidth(frameSize_.load(std::memory_order_relaxed));
}
int MyTransFilter::FrameHeight() const {
    return FrameSizeHeight(frameSize_.load(std::memory_order_relaxed));
}

bool MyTransFilter::HasStreamStarted() const {
    return streamStarted_.load(std::memory_order_acquire);
}
std::uint32_t MyTransFilter::ConnectTick() const {
    return connectTick_.load();
}

void MyTransFilter::SetElapsedTime(int hours, int minutes, int seconds) {
    std::lock_guard<std::mutex> lock(lock_);
    elapsedHours_ = hours, elapsedMinutes_ = minutes, elapsedSeconds_ = seconds;
    // Raised after the values and under the same lock, so the render it triggers cannot miss them.
    timeDirty_.store(true);
}

int MyTransFilter::ZoomValue() const {
    std::lock_guard<std::mutex> lock(lock_);
    return zoomValue_;
}

bool MyTransFilter::NeedsFrame() const {
    return dateStampOn_.load() || timeStampOn_.load() || stillByFilter_.load() ||
           streamDebug_.load() || !mixTextEmpty_.load();
}

std::size_t MyTransFilter::ZoomBufferBytes() const {
    // The scratch belongs to the stream and the rest to lock_, so both are needed, in the
    // documented order; the call can wait for a whole frame. Capacities are counted because they
    // show the memory really held.
    std::lock_guard<std::mutex> stream(streamLock_);
    std::lock_guard<std::mutex> lock(lock_);
    return zoomTable_.capacity() * sizeof(std::uint32_t) + zoomScratch_.capacity() +
           (zoomPlan_.rows.capacity() + zoomPlan_.cols.capacity() +
            zoomPlan_.chunkBase.capacity()) *
               sizeof(std::uint32_t) +
           zoomPlan_.chunkMasks.capacity();
}

FilterRenderInfo MyTransFilter::RenderInfo() const {
    std::lock_guard<std::mutex> lock(lock_);
    return renderInfo_;
}

std::vector<BYTE> MyTransFilter::MixMask() const {
    std::lock_guard<std::mutex> stream(streamLock_);
    return mixMask_;
}

// Waits for the frame in progress, so one frame does not read two clocks. Only the pointer is
// kept, and the clock must live as long as it is set.
void MyTransFilter::SetClock(IFilterClock* clock) {
    std::lock_guard<std::mutex> stream(streamLock_);
    clock_ = clock ? clock : &SystemFilterClock();
}

}  // namespace velmo
