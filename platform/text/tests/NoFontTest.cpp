// With no fonts at all, texts measure 0 x 0 and draw nothing, with one clear
// message on stderr.
#include <gtest/gtest.h>

#include "text/Canvas.h"

namespace velmo::text {
namespace {

TEST(NoFontTest, TextIsBlankAndReportedOnce) {
    testing::internal::CaptureStderr();
    Bitmap bm(50, 20);
    Canvas canvas(bm);
    canvas.GetFont().size = 24;
    canvas.GetFont().color = kWhite;
    canvas.GetBrush().clear = true;
    EXPECT_EQ(canvas.TextExtent("Audio Only").width, 0);
    canvas.TextOut(0, 0, "Audio Only");
    canvas.GetFont().name = "Arial";
    canvas.TextOut(0, 0, "again");
    const std::string err = testing::internal::GetCapturedStderr();
    for (int y = 0; y < bm.Height(); ++y)
        for (int x = 0; x < bm.Width(); ++x)
            EXPECT_EQ(bm.Pixel(x, y), kBlack);
    EXPECT_NE(err.find("no usable font"), std::string::npos) << err;
    EXPECT_EQ(err.find("no usable font"), err.rfind("no usable font")) << err;
    EXPECT_EQ(ResolvedFamily(canvas.GetFont()), "");
}

}  // namespace
}  // namespace velmo::text
