// The frame filter hosted by the media layer's in-place transform: the
// adapter hands the layer's type and samples to MyTransFilter, which knows
// nothing of the layer.
#pragma once

#include <dshow/InPlaceTransform.h>
#include <framefilter/MyTransFilter.h>

namespace velmo::capture {

class FrameFilterHost final : public dshow::InPlaceTransform {
  public:
    MyTransFilter& Filter() { return filter_; }
    const MyTransFilter& Filter() const { return filter_; }

    // The filter's answer to the offered type.
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override;
    // One sample through the filter's pipeline; S_OK unless the sample is null.
    HRESULT Transform(dshow::IMediaSample* sample) override;

  private:
    MyTransFilter filter_;
};

}  // namespace velmo::capture
