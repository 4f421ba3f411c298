// Forwards the media layer's samples to the frame filter's sample interface.
#include "FrameFilterHost.h"

namespace velmo::capture {
namespace {

// The media sample seen through the frame filter's sample interface; the
// calls have the same shape, so each one only forwards.
class SampleAdapter final : public IFrameSample {
  public:
    explicit SampleAdapter(dshow::IMediaSample* sample) : sample_(sample) {}
    [[nodiscard]] HRESULT GetPointer(BYTE** buffer) override { return sample_->GetPointer(buffer); }
    [[nodiscard]] LONG GetSize() override { return sample_->GetSize(); }
    [[nodiscard]] LONG GetActualDataLength() override { return sample_->GetActualDataLength(); }
    [[nodiscard]] HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        return sample_->GetTime(start, stop);
    }
    [[nodiscard]] HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
        return sample_->GetMediaTime(start, stop);
    }

  private:
    dshow::IMediaSample* sample_;
};

}  // namespace

HRESULT FrameFilterHost::CheckInputType(const AM_MEDIA_TYPE* mt) {
    return filter_.CheckInputType(mt);
}

HRESULT FrameFilterHost::Transform(dshow::IMediaSample* sample) {
    if (!sample)
        return filter_.Transform(nullptr);
    SampleAdapter adapter(sample);
    samples_.fetch_add(1, std::memory_order_relaxed);
    return filter_.Transform(&adapter);
}

}  // namespace velmo::capture
