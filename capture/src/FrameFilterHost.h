// The frame filter hosted by the media layer's in-place transform: the
// adapter hands the layer's type and samples to MyTransFilter, which knows
// nothing of the layer.
#pragma once

#include <dshow/InPlaceTransform.h>
#include <framefilter/MyTransFilter.h>

#include <atomic>
#include <cstdint>

namespace velmo::capture {

class FrameFilterHost final : public dshow::InPlaceTransform {
  public:
    MyTransFilter& Filter() { return filter_; }
    const MyTransFilter& Filter() const { return filter_; }

    // The filter's answer to the offered type.
    [[nodiscard]] HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
    // One sample through the filter's pipeline; S_OK unless the sample is null.
    [[nodiscard]] HRESULT Transform(dshow::IMediaSample* sample) override;
    // The samples the pipeline has been given since the host was made.
    std::uint64_t SamplesSeen() const { return samples_.load(std::memory_order_relaxed); }

  private:
    MyTransFilter filter_;
    std::atomic<std::uint64_t> samples_{0};
};

}  // namespace velmo::capture
