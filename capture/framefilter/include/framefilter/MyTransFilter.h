// MyTransFilter: the in-place frame filter every capture graph passes its
// frames through. Per frame it zooms (YUY2), draws the stream-timing overlay,
// burns in the date and elapsed-time stamps, serves still requests, runs the
// one-shot motion detector and draws the centred mix text, in that order.
//
// Threads: CheckInputType and Transform are the graph's calls (connection
// thread, streaming thread) and are serialised with each other. Every other
// public call is a control operation for the user interface thread and is
// safe while frames are in flight: switches are atomics, the zoom table and
// the mix text are changed under the filter's lock, which Transform takes
// once per frame around the zoom step and to read the text, never per pixel.
// The still handshake is ordered with release/acquire: RequestStill clears
// done before it raises the request, the streaming thread fills the still
// buffer before it raises done.
//
// Bounds: the filter never reads or writes outside the sample's allocated
// buffer, its tables or its bitmaps. Frames whose buffer is smaller than the
// frame size implies pass untouched; stamps, the mix mask and the overlay
// are clipped to the frame; zoom entries past the frame count as 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <velmo/WinTypes.h>

#include "framefilter/IFilterClock.h"
#include "framefilter/IFilterOwner.h"
#include "framefilter/IFrameSample.h"
#include "framefilter/PixelKernels.h"

namespace velmo {

// Sizes and fonts of the last rendered texts, for diagnosis and tests.
struct FilterRenderInfo {
    int mixWidth = 0, mixHeight = 0, mixFontSize = 0;
    int dateWidth = 0, dateHeight = 0, dateX = 0, dateFontSize = 0;
    int timeWidth = 0, timeHeight = 0, timeX = 0, timeFontSize = 0;
    std::string dateText, timeText;
};

class MyTransFilter {
  public:
    // {D7A2CE2F-8221-4B80-B086-B795D9C8AAAA}
    static constexpr CLSID kClsid{
        0xD7A2CE2F, 0x8221, 0x4B80, {0xB0, 0x86, 0xB7, 0x95, 0xD9, 0xC8, 0xAA, 0xAA}};
    // The name the capture component adds the filter to a graph under.
    static constexpr const char* kFilterName = "My TransFilter";
    static constexpr int kMotionThreshold = 100;
    static constexpr int kRateHistoryEntries = 1600;
    static constexpr int kGlyphHeight = 12;
    static constexpr int kGlyphAdvance = 8;

    MyTransFilter();
    ~MyTransFilter();
    MyTransFilter(const MyTransFilter&) = delete;
    MyTransFilter& operator=(const MyTransFilter&) = delete;

    // ---- graph calls -----------------------------------------------------

    // Accepts or refuses the offered type. VFW_E_TYPE_NOT_ACCEPTED when it is
    // null, not video, has no format block (or one shorter than a video
    // header) or a biSize of 0; S_OK otherwise. A video type other than
    // RGB24 and YUY2 is accepted and its samples pass untouched.
    [[nodiscard]] HRESULT CheckInputType(const AM_MEDIA_TYPE* mt);

    // The per-frame pipeline. E_POINTER for a null sample; S_OK otherwise,
    // whatever the sample holds (a sample too small for the frame size, or
    // of an unsupported type, passes untouched).
    [[nodiscard]] HRESULT Transform(IFrameSample* sample);

    // ---- control operations ---------------------------------------------

    // The owner back-reference (may be null); it must outlive its use.
    void SetOwner(IFilterOwner* owner);
    void SetTimeStampEnabled(bool on);
    void SetDateStampEnabled(bool on);
    void SetStillByFilter(bool on);
    void SetStreamDebug(bool on);
    // Replaces the centred overlay text (UTF-8; empty: none).
    void SetMixText(const std::string& text);
    // Stores the zoom percentage and copies `bytes` bytes of table into the
    // zoom table (at most the table's size; a null table or a byte count of
    // 0 or less copies nothing). The table is held only while the zoom is
    // on: 100 percent (or a new connection) frees it, and a zoom switched on
    // again starts from a table of 0 entries, as a new filter does; it grows
    // to what is copied and to the frame it is applied to.
    void SetZoom(int percent, const void* table, int bytes);
    // Zooms to percent with the window's top-left corner at source pixel
    // (x, y): the filter plans the table itself, for the frame size it is
    // given, into the buffer it already holds (BuildZoomTable's entries).
    // Nothing is built while the zoom is 100 percent (or 0 or less, which
    // leaves frames untouched); the work is done by the next frame, so a
    // window dragged faster than frames arrive costs one build per frame.
    void SetZoom(int percent, int x, int y);
    void SetMotionEnabled(bool on);
    [[nodiscard]] bool IsMotionEnabled() const;

    // Still handshake: clears done, then raises the request.
    void RequestStill();
    [[nodiscard]] bool IsStillDone() const;
    // A copy of the still buffer (StillSize pixels of blue, green, red as
    // stored), taken under the still's lock; empty before the first still.
    [[nodiscard]] std::vector<BYTE> StillPixels() const;
    // Copies the last still into dst (width x height x 3 bytes): row i to
    // row i, or to row height - 1 - i with flip. Parts the still does not
    // cover are black. False (dst untouched) when no still is stored or the
    // arguments are unusable.
    [[nodiscard]] bool CopyStill(BYTE* dst, int width, int height, bool flip) const;
    // Size of the stored still; 0 x 0 before the first.
    void StillSize(int* width, int* height) const;

    int FrameWidth() const;
    int FrameHeight() const;

    [[nodiscard]] bool HasStreamStarted() const;
    std::uint32_t ConnectTick() const;
    void SetElapsedTime(int hours, int minutes, int seconds);

    // ---- inspection ------------------------------------------------------

    int ZoomValue() const;
    // True when the next sample would get past the pipeline's early return
    // (a stamp, still by filter, stream debug or a mix text is on); hosts
    // that must copy frames in and out can skip the copy otherwise.
    [[nodiscard]] bool NeedsFrame() const;
    // Bytes held for the zoom (table, plan, scratch); 0 while it is off and
    // the next frame has passed.
    std::size_t ZoomBufferBytes() const;
    FilterRenderInfo RenderInfo() const;
    // The mix mask, mix width x mix height bytes, row 0 at the top.
    std::vector<BYTE> MixMask() const;
    // The clocks; null restores the system's. Not for use while streaming.
    void SetClock(IFilterClock* clock);

  private:
    struct Stamp {
        int width = 0, height = 0, x = 0;
        std::vector<BYTE> pixels;  // bottom row first, 3 bytes per pixel
        std::uint64_t version = 0;
    };
    // A stamp or the mix mask turned into what it changes in a frame of one
    // geometry, so a frame costs only its lit pixels, mostly as runs.
    struct Span {
        std::uint32_t offset;  // frame byte offset
        std::uint32_t count;   // pixels (RGB24, mix text) or 4-byte groups (YUY2 stamps)
    };
    struct BlendProgram {
        int width = -1, height = -1;
        std::uint64_t version = 0;
        std::vector<Span> runs;           // see the builders
        std::vector<std::uint32_t> from;  // RGB24: stored byte offset per run
        // YUY2 stamps and mix text: the runs of groups that change, with
        // one code byte per group (BlendPatternSpans).
        std::vector<BlendSpan> spans;
        std::vector<std::uint8_t> codes;
        // Frame offsets of the 64-byte lines the spans change: a frame comes
        // from the camera cold, and fetching them all at once costs about one
        // wait for memory instead of one per row.
        std::vector<std::uint32_t> lines;
    };

    void ResetTimingState();
    void ReleaseZoomTable();  // with lock_ held
    void StillAndMotion(BYTE* frame);
    void StoreStill(const BYTE* frame);
    void DetectMotion(BYTE* frame);
    void RenderMixMask();
    // Renders text into a stamp of width x height whose last column is the
    // frame's, with a new version.
    void RenderStampAtRight(Stamp* stamp, int width, int height, const char* face, int points,
                            const std::string& text);
    void RenderDate();
    void RenderTime();
    void BlendRgb(BYTE* frame, const Stamp& stamp, BlendProgram& program, bool isTime);
    // Where a stamp lands in a YUY2 frame: its first frame row, and whether
    // it is blended as pixel pairs from the frame's left edge (the date) or
    // painted pixel by pixel from the stamp's own column (the time).
    struct Yuy2StampPlace {
        int top;
        bool pairs;
    };
    static constexpr Yuy2StampPlace kYuy2DatePlace{0, true};
    static constexpr Yuy2StampPlace kYuy2TimePlace{10, false};
    void BlendYuy2Stamp(BYTE* frame, const Stamp& stamp, BlendProgram& program,
                        const Yuy2StampPlace& place);
    void DrawMixMask(BYTE* frame);
    void FetchBlendLines(const BYTE* frame, bool date, bool time, bool mix) const;
    void DrawTimingOverlay(BYTE* frame);
    void DrawOverlayText(BYTE* frame, int x, int y, const char* text);

    // Which lock guards which field. Lock order: streamLock_, then lock_;
    // stillLock_ is taken alone, or innermost.
    //
    // | Field                                  | Guard       | Written by                    |
    // |----------------------------------------|-------------|-------------------------------|
    // | width_, height_, bitCount_, subtype_,  | streamLock_ | CheckInputType, Transform     |
    // |   supported_, videoHeader_, mediaType_,|             |                               |
    // |   isYuy2_                              |             |                               |
    // | date_, time_, the three programs,      | streamLock_ | Transform (renders, blends)   |
    // |   nextVersion_, mix*_ (mask, size,     |             |                               |
    // |   version), zoomScratch_               |             |                               |
    // | referenceFrame_, referenceSize_,       | streamLock_ | Transform (motion)            |
    // |   brightCur_, brightRef_               |             |                               |
    // | sample and media times, previousStart_,| streamLock_ | Transform, CheckInputType     |
    // |   frameRate_, clockOrigin_, clockNow_, |             |                               |
    // |   rateHistory_                         |             |                               |
    // | clock_                                 | streamLock_ | SetClock                      |
    // | zoomValue_, zoomTable_,                | lock_       | SetZoom, CheckInputType,      |
    // |   zoomTableVersion_, zoomPlan_,        |             |   Transform (the plan and a   |
    // |   zoomPlanVersion_, zoomWindow_,       |             |   window's table)             |
    // |   zoomX_, zoomY_                       |             |                               |
    // | mixText_                               | lock_       | SetMixText                    |
    // | elapsedHours_/Minutes_/Seconds_        | lock_       | SetElapsedTime, CheckInputType|
    // | renderInfo_                            | lock_       | Transform (renders)           |
    // | stillBuffer_, stillSize_, stillWidth_, | stillLock_  | Transform (still, motion)     |
    // |   stillHeight_                         |             |                               |
    // | owner_, frameSize_, connectTick_,      | atomic      | control calls; streamStarted_ |
    // |   streamStarted_, the switches, the    |             |   and stillDone_ by Transform |
    // |   dirty flags, mixTextEmpty_,          |             |                               |
    // |   stillRequest_, stillDone_            |             |                               |
    //
    // The still handshake orders the buffer with stillDone_ (release/acquire);
    // frameSize_ holds width and height in one word, so a frame never pairs a
    // new width with an old height. The owner's Motion runs with streamLock_
    // held: it may use the control calls, not MixMask, ZoomBufferBytes or
    // SetClock.

    mutable std::mutex streamLock_;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    DWORD subtype_ = 0;
    bool supported_ = false;
    VIDEOINFOHEADER videoHeader_{};
    AM_MEDIA_TYPE mediaType_{};
    bool isYuy2_ = false;
    std::vector<BYTE> zoomScratch_;
    Stamp date_, time_;
    BlendProgram dateProgram_, timeProgram_, mixProgram_;
    std::uint64_t nextVersion_ = 1;
    int mixWidth_ = 0, mixHeight_ = 0;
    std::vector<BYTE> mixMask_;
    std::uint64_t mixVersion_ = 0;
    std::unique_ptr<BYTE[]> referenceFrame_;
    std::size_t referenceSize_ = 0;
    std::vector<int> brightCur_, brightRef_;
    REFERENCE_TIME sampleStart_ = 0, sampleStop_ = 0;
    LONGLONG mediaStart_ = 0, mediaStop_ = 0;
    REFERENCE_TIME previousStart_ = 0;
    float frameRate_ = 0;
    std::int64_t clockOrigin_ = -1, clockNow_ = -1;
    int rateHistory_[kRateHistoryEntries];
    IFilterClock* clock_;

    mutable std::mutex lock_;
    int zoomValue_ = 100;
    std::vector<std::uint32_t> zoomTable_;  // only while a zoom is on
    // A zoom given as a window: the table is built from it for each frame
    // size, not copied.
    bool zoomWindow_ = false;
    int zoomX_ = 0, zoomY_ = 0;
    std::uint64_t zoomTableVersion_ = 1;
    ZoomPlan zoomPlan_;
    std::uint64_t zoomPlanVersion_ = 0;
    std::string mixText_;
    int elapsedHours_ = 0, elapsedMinutes_ = 0, elapsedSeconds_ = 0;
    FilterRenderInfo renderInfo_;

    std::atomic<IFilterOwner*> owner_{nullptr};
    std::atomic<std::uint64_t> frameSize_{0};  // width << 32 | height
    std::atomic<std::uint32_t> connectTick_{0};
    std::atomic<bool> streamStarted_{false};
    std::atomic<bool> dateDirty_{false}, timeDirty_{false}, mixDirty_{false};
    std::atomic<bool> timeStampOn_{false}, dateStampOn_{false}, stillByFilter_{false};
    std::atomic<bool> streamDebug_{false}, motionEnabled_{false}, mixTextEmpty_{true};
    std::atomic<bool> stillRequest_{false}, stillDone_{false};

    mutable std::mutex stillLock_;
    std::unique_ptr<BYTE[]> stillBuffer_;
    std::size_t stillSize_ = 0;
    int stillWidth_ = 0, stillHeight_ = 0;
};

}  // namespace velmo
