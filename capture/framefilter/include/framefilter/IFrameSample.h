// The sample the frame filter works on: one frame buffer with its times, as
// the media layer's in-place transform hands it over on the streaming thread.
// A host adapts its own sample type to this interface (the calls are shaped
// like the media layer's, so the adapter only forwards) and MemorySample
// serves tests, benchmarks and the GStreamer element.
#pragma once

#include <velmo/WinTypes.h>

namespace velmo {

class IFrameSample {
  public:
    virtual ~IFrameSample() = default;
    // The frame bytes. E_POINTER for a null out.
    [[nodiscard]] virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // Allocated size of the buffer in bytes (what the filter bounds itself by).
    [[nodiscard]] virtual LONG GetSize() = 0;
    // Bytes of frame data actually in the buffer.
    [[nodiscard]] virtual LONG GetActualDataLength() = 0;
    // Stream time in 100 ns units. S_OK with both times; VFW_S_NO_STOP_TIME
    // (0x00040270) with only a start, stop then start + 1;
    // VFW_E_SAMPLE_TIME_NOT_SET (0x80040249) without a time, outs untouched.
    [[nodiscard]] virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Media time (frame numbers). S_OK, or VFW_E_MEDIA_TIME_NOT_SET
    // (0x80040251) without one, outs untouched.
    [[nodiscard]] virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
};

// A sample over a caller's buffer, with the results a media sample gives.
class MemorySample final : public IFrameSample {
  public:
    static constexpr HRESULT kNoStopTime = MakeHr(0x00040270);
    static constexpr HRESULT kSampleTimeNotSet = MakeHr(0x80040249);
    static constexpr HRESULT kMediaTimeNotSet = MakeHr(0x80040251);

    MemorySample(BYTE* buffer, LONG size) : buffer_(buffer), size_(size), length_(size) {}

    void SetActualDataLength(LONG length) { length_ = length; }
    void SetTime(REFERENCE_TIME start, REFERENCE_TIME stop) {
        start_ = start, stop_ = stop, hasTime_ = true, hasStop_ = true;
    }
    void SetStartTimeOnly(REFERENCE_TIME start) {
        start_ = start, hasTime_ = true, hasStop_ = false;
    }
    void ClearTime() { hasTime_ = hasStop_ = false; }
    void SetMediaTime(LONGLONG start, LONGLONG stop) {
        mediaStart_ = start, mediaStop_ = stop, hasMediaTime_ = true;
    }
    void ClearMediaTime() { hasMediaTime_ = false; }

    [[nodiscard]] HRESULT GetPointer(BYTE** buffer) override {
        if (!buffer)
            return E_POINTER;
        *buffer = buffer_;
        return S_OK;
    }
    [[nodiscard]] LONG GetSize() override { return size_; }
    [[nodiscard]] LONG GetActualDataLength() override { return length_; }
    [[nodiscard]] HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        if (!start || !stop)
            return E_POINTER;
        if (!hasTime_)
            return kSampleTimeNotSet;
        *start = start_;
        // start + 1, wrapping at the top of the range.
        *stop =
            hasStop_ ? stop_ : static_cast<REFERENCE_TIME>(static_cast<std::uint64_t>(start_) + 1);
        return hasStop_ ? S_OK : kNoStopTime;
    }
    [[nodiscard]] HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
        if (!start || !stop)
            return E_POINTER;
        if (!hasMediaTime_)
            return kMediaTimeNotSet;
        *start = mediaStart_;
        *stop = mediaStop_;
        return S_OK;
    }

  private:
    BYTE* buffer_;
    LONG size_;
    LONG length_;
    REFERENCE_TIME start_ = 0, stop_ = 0;
    LONGLONG mediaStart_ = 0, mediaStop_ = 0;
    bool hasTime_ = false, hasStop_ = false, hasMediaTime_ = false;
};

}  // namespace velmo
