// The simulated camera's picture: colour bars over a grey ramp, a box that
// moves along the bottom strip and a frame counter in the top-left corner.
// The static part is rendered once per format and picture settings (already
// mirrored, flipped and converted to the output layout); a frame is a copy of
// it with the box and the counter drawn on top.
#pragma once

#include <devices/VideoDevice.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmo::devices {

struct PictureSettings {
    int brightness = 0;   // -64..64
    int contrast = 32;    // 0..64, 32 neutral
    int hue = 0;          // -40..40 degrees
    int saturation = 64;  // 0..128, 64 neutral
    int sharpness = 3;    // 0..6, 3 neutral
    int gamma = 100;      // 72..500, 100 neutral
    int whiteBalance = 4600;
    bool mirror = false;
    bool flip = false;
    [[nodiscard]] friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};

class SimScene {
  public:
    // Makes the static frame for this format and these settings, unless it is
    // already the current one. The format must have an even width.
    void Prepare(const VideoFormat& format, const PictureSettings& settings);
    // Renders frame `counter` into out, which holds the format's SampleSize().
    void Render(std::uint64_t counter, BYTE* out) const;

    [[nodiscard]] bool Prepared() const { return prepared_; }

  private:
    struct Yuv {
        int y, u, v;
    };
    Yuv Adjust(Yuv c) const;
    // Fills a rectangle given in unmirrored, unflipped picture coordinates
    // (x0, x1 even) with a colour already adjusted.
    void FillSourceRect(BYTE* out, int x0, int y0, int x1, int y1, Yuv c) const;
    void BuildBase();

    VideoFormat format_{};
    PictureSettings settings_{};
    bool prepared_ = false;
    int baseWidth_ = 0, baseHeight_ = 0;
    std::vector<BYTE> baseY_, baseU_, baseV_;  // unadjusted scene, 4:4:4
    std::vector<BYTE> static_;                 // adjusted, in the output layout
    std::array<BYTE, 256> lutY_{};
    int uvMatrix_[4] = {};  // fixed point, 1 << 12
    int uOffset_ = 0, vOffset_ = 0;
};

}  // namespace velmo::devices
