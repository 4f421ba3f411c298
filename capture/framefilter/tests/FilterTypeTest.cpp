// Which types the filter accepts, what the refusals leave behind, and the
// samples that must pass untouched.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"

namespace velmo::testing {
namespace {

TEST(FilterTypeTest, AcceptsRefusesOrPassesTypes) {
    struct Case {
        const char* name;
        AM_MEDIA_TYPE mt;
        HRESULT expected;
        bool processed;  // a date stamp reaches its frames
    };
    AM_MEDIA_TYPE audio = Yuy2Type(320, 240);
    audio.majortype = MEDIATYPE_Audio;
    AM_MEDIA_TYPE noFormat = Yuy2Type(320, 240);
    noFormat.format.clear();
    AM_MEDIA_TYPE shortFormat = Yuy2Type(320, 240);
    shortFormat.format.resize(60);
    // 318 RGB pixels are 954 bytes; the layer pads such rows to 956.
    auto withImageSize = [](AM_MEDIA_TYPE mt, DWORD bytes) {
        reinterpret_cast<VIDEOINFOHEADER*>(mt.format.data())->bmiHeader.biSizeImage = bytes;
        return mt;
    };
    const AM_MEDIA_TYPE paddedRows = withImageSize(Rgb24Type(318, 240), 956 * 240);
    const AM_MEDIA_TYPE padsByRule = withImageSize(Rgb24Type(318, 240), 0);
    const AM_MEDIA_TYPE packedRows = withImageSize(Rgb24Type(318, 240), 954 * 240);
    const Case cases[] = {
        {"yuy2", Yuy2Type(320, 240), S_OK, true},
        {"rgb24", Rgb24Type(320, 240), S_OK, true},
        {"rgb24 alias", VideoType(0x32424752, 24, 320, 240), S_OK, true},
        {"rgb24 bottom-up negative height", Rgb24Type(320, -240), S_OK, true},
        {"rgb 16 bit", VideoType(BI_RGB, 16, 320, 240), S_OK, false},
        {"rgb 32 bit", VideoType(BI_RGB, 32, 320, 240), S_OK, false},
        {"mjpg", VideoType(FOURCC_MJPG, 24, 320, 240), S_OK, false},
        {"rgb24 rows padded", paddedRows, S_OK, false},
        {"rgb24 rows padded by the bitmap rule", padsByRule, S_OK, false},
        {"rgb24 rows packed", packedRows, S_OK, true},
        {"not video", audio, VFW_E_TYPE_NOT_ACCEPTED, false},
        {"no format block", noFormat, VFW_E_TYPE_NOT_ACCEPTED, false},
        {"format block shorter than a video header", shortFormat, VFW_E_TYPE_NOT_ACCEPTED, false},
        {"zero biSize", VideoType(FOURCC_YUY2, 16, 320, 240, 0), VFW_E_TYPE_NOT_ACCEPTED, false},
    };
    for (const auto& c : cases) {
        FilterRig rig;
        rig.filter.SetDateStampEnabled(true);
        EXPECT_EQ(rig.Connect(c.mt), c.expected) << c.name;
        const bool rgb = c.mt.format.size() >= 88 && c.mt.VideoInfo() &&
                         c.mt.VideoInfo()->bmiHeader.biBitCount == 24 &&
                         c.mt.VideoInfo()->bmiHeader.biCompression != FOURCC_YUY2;
        std::vector<BYTE> frame =
            rgb ? RgbFrame(320, 240, 10, 20, 30) : Yuy2Frame(320, 240, 16, 128, 128);
        const std::vector<BYTE> before = frame;
        EXPECT_EQ(RunSample(rig.filter, frame), S_OK) << c.name;
        EXPECT_EQ(frame != before, c.processed) << c.name;
    }
}

TEST(FilterTypeTest, NullTypeAndNullSample) {
    FilterRig rig;
    EXPECT_EQ(rig.filter.CheckInputType(nullptr), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(rig.filter.Transform(nullptr), E_POINTER);
    ASSERT_EQ(rig.Connect(Yuy2Type(32, 32)), S_OK);
    EXPECT_EQ(rig.filter.Transform(nullptr), E_POINTER);
}

TEST(FilterTypeTest, RefusedTypeKeepsTheLastAcceptedOne) {
    FilterRig rig;
    rig.filter.SetDateStampEnabled(true);
    ASSERT_EQ(rig.Connect(Yuy2Type(64, 48)), S_OK);
    const AM_MEDIA_TYPE zeroSize = VideoType(FOURCC_YUY2, 16, 64, 48, 0);
    EXPECT_EQ(rig.filter.CheckInputType(&zeroSize), VFW_E_TYPE_NOT_ACCEPTED);
    std::vector<BYTE> frame = Yuy2Frame(64, 48, 16, 128, 128);
    const auto before = frame;
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_NE(frame, before);  // still the YUY2 path
}

TEST(FilterTypeTest, ShortSamplesPassUntouched) {
    for (bool yuy2 : {true, false}) {
        FilterRig rig;
        rig.filter.SetDateStampEnabled(true);
        rig.filter.SetStillByFilter(true);
        rig.filter.SetMixText("Audio Only");
        ASSERT_EQ(rig.Connect(yuy2 ? Yuy2Type(64, 48) : Rgb24Type(64, 48)), S_OK);
        const std::vector<BYTE> table(64 * 48 * 4, 0);
        rig.filter.SetZoom(200, table.data(), static_cast<int>(table.size()));
        rig.filter.RequestStill();
        std::vector<BYTE> frame(64 * 48 * (yuy2 ? 2 : 3) - 1, 77);
        EXPECT_EQ(RunSample(rig.filter, frame), S_OK);
        EXPECT_EQ(frame, std::vector<BYTE>(frame.size(), 77)) << yuy2;
        EXPECT_FALSE(rig.filter.IsStillDone());
        EXPECT_TRUE(rig.filter.HasStreamStarted());
    }
}

TEST(FilterTypeTest, AcceptingATypeResetsClockZoomAndMarksTextsDirty) {
    FilterRig rig;
    rig.clock.tick = 4242;
    ASSERT_EQ(rig.Connect(Yuy2Type(64, 48)), S_OK);
    EXPECT_EQ(rig.filter.ConnectTick(), 4242u);
    rig.filter.SetZoom(300, nullptr, 0);
    EXPECT_EQ(rig.filter.ZoomValue(), 300);
    rig.filter.SetElapsedTime(1, 2, 3);
    const AM_MEDIA_TYPE again = Yuy2Type(64, 48);
    ASSERT_EQ(rig.filter.CheckInputType(&again), S_OK);
    EXPECT_EQ(rig.filter.ZoomValue(), 100);
    rig.filter.SetTimeStampEnabled(true);
    std::vector<BYTE> frame = Yuy2Frame(64, 48, 16, 128, 128);
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_EQ(rig.filter.RenderInfo().timeText, "__:__:__");
    EXPECT_TRUE(rig.filter.HasStreamStarted());
}

TEST(FilterTypeTest, AllSwitchesOffLeavesTheFrameAlone) {
    FilterRig rig;
    ASSERT_EQ(rig.Connect(Yuy2Type(64, 48)), S_OK);
    EXPECT_FALSE(rig.filter.NeedsFrame());
    rig.filter.RequestStill();
    std::vector<BYTE> frame = Yuy2Frame(64, 48, 50, 60, 70);
    const auto before = frame;
    ASSERT_EQ(RunSample(rig.filter, frame), S_OK);
    EXPECT_EQ(frame, before);
    EXPECT_FALSE(rig.filter.IsStillDone());  // a pending request is not served
    EXPECT_TRUE(rig.filter.HasStreamStarted());
}

}  // namespace
}  // namespace velmo::testing
