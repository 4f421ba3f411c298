// Caps of a video media type: the frame rate is the one a driver lists, so
// that a V4L2 source with discrete rates accepts the format the capture pin
// was given.
#include "BaseFilter.h"

#include <dshow/GstRef.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velmo::dshow {
namespace {

TEST(MediaCaps, IntervalsGiveTheRatesDriversList) {
    const struct {
        REFERENCE_TIME interval;
        int num, den;
    } cases[] = {
        {333333, 30, 1},  {666666, 15, 1},   {500000, 20, 1},  {454545, 22, 1},
        {2000000, 5, 1},  {1250000, 8, 1},   {400000, 25, 1},  {10000000, 1, 1},
        {1333333, 15, 2},  // 7.5 fps
        {333667, 30000, 1001},
        {333366, 5000000, 166683},  // no listed rate: the exact fraction
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        int num = 0, den = 0;
        ASSERT_TRUE(FrameRateOfInterval(c.interval, &num, &den));
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
    int num = 0, den = 0;
    EXPECT_FALSE(FrameRateOfInterval(0, &num, &den));
    EXPECT_FALSE(FrameRateOfInterval(-333333, &num, &den));
}

TEST(MediaCaps, VideoCapsCarryTheListedRate) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    AM_MEDIA_TYPE mt = MakeMajorType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    mt.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biWidth = 320;
    vih.bmiHeader.biHeight = 240;
    vih.AvgTimePerFrame = 666666;
    mt.format.resize(sizeof vih);
    std::memcpy(mt.format.data(), &vih, sizeof vih);
    GstRef<GstCaps> caps = AdoptGst(CapsFromMediaType(mt));
    ASSERT_TRUE(caps);
    GstRef<GstCaps> listed = AdoptGst(gst_caps_from_string(
        "video/x-raw,format=YUY2,width=320,height=240,framerate={ 30/1, 15/1, 5/1 }"));
    gchar* text = gst_caps_to_string(caps.Get());
    const std::string shown = text ? text : "";
    g_free(text);
    EXPECT_TRUE(gst_caps_can_intersect(caps.Get(), listed.Get())) << shown;
}

}  // namespace
}  // namespace velmo::dshow
