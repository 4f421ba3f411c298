// The YUY2 capture format record the settings window and the resolution
// menu hand to the camera.
#include <capture/Yuy2Format.h>

#include <gtest/gtest.h>

#include <cstring>

namespace velmo::capture {
namespace {

struct FormatCase {
    int width, height, fps;
    DWORD bitRate;
    REFERENCE_TIME frameTime;
    DWORD imageSize;
};

TEST(Yuy2FormatTest, RecordFollowsSizeAndRate) {
    const FormatCase cases[] = {
        {640, 480, 30, 147456000u, 333333, 614400u},
        {160, 120, 5, 1536000u, 2000000, 38400u},
        {1280, 960, 8, 157286400u, 1250000, 2457600u},
        // The largest size at the highest rate still fits the 32-bit bit rate.
        {1600, 1200, 30, 921600000u, 333333, 3840000u},
        {640, 480, 22, 108134400u, 454545, 614400u},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
        VIDEOINFOHEADER f;
        std::memset(static_cast<void*>(&f), 0xAB, sizeof f);  // every field must be written
        FillYuy2Format(&f, c.width, c.height, c.fps);
        EXPECT_EQ(f.dwBitRate, c.bitRate);
        EXPECT_EQ(f.dwBitErrorRate, 0u);
        EXPECT_EQ(f.AvgTimePerFrame, c.frameTime);
        EXPECT_EQ(f.rcSource.left | f.rcSource.top | f.rcSource.right | f.rcSource.bottom, 0);
        EXPECT_EQ(f.rcTarget.left | f.rcTarget.top | f.rcTarget.right | f.rcTarget.bottom, 0);
        EXPECT_EQ(f.bmiHeader.biSize, 40u);
        EXPECT_EQ(f.bmiHeader.biWidth, c.width);
        EXPECT_EQ(f.bmiHeader.biHeight, c.height);
        EXPECT_EQ(f.bmiHeader.biPlanes, 1);
        EXPECT_EQ(f.bmiHeader.biBitCount, 16);
        EXPECT_EQ(f.bmiHeader.biCompression, FOURCC_YUY2);
        EXPECT_EQ(f.bmiHeader.biSizeImage, c.imageSize);
        EXPECT_EQ(f.bmiHeader.biXPelsPerMeter | f.bmiHeader.biYPelsPerMeter, 0);
        EXPECT_EQ(f.bmiHeader.biClrUsed | f.bmiHeader.biClrImportant, 0u);
    }
}

TEST(Yuy2FormatTest, NoRateGivesNoDurationInsteadOfDividingByZero) {
    VIDEOINFOHEADER f;
    FillYuy2Format(&f, 640, 480, 0);
    EXPECT_EQ(f.AvgTimePerFrame, 0);
    EXPECT_EQ(f.dwBitRate, 0u);
    EXPECT_EQ(f.bmiHeader.biSizeImage, 614400u);
    FillYuy2Format(nullptr, 640, 480, 30);  // nothing to fill, no crash
}

}  // namespace
}  // namespace velmo::capture
