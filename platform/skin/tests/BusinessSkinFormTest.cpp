// The skinned form: frameless, shaped by the main window's polygon region or
// by a colour key over a background picture, alpha blending on request.
#include <skin/TbsBusinessSkinForm.h>

#include <QCursor>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmo::skin;

namespace {

// The main window's shape in the normal layout (winding fill).
QPolygon MainWindowShape() {
    // The points go clockwise from the left edge, with each corner cut in small steps. The shape
    // ends at x = 744, short of the 752-wide form used below.
    const int pts[][2] = {{0, 5},     {1, 3},     {2, 2},     {3, 1},     {5, 0},
                          {739, 0},   {741, 1},   {742, 2},   {743, 3},   {744, 5},
                          {744, 728}, {743, 730}, {742, 731}, {741, 732}, {739, 733},
                          {5, 733},   {3, 732},   {2, 731},   {1, 730},   {0, 728}};
    QPolygon p;
    for (auto& xy : pts)
        p << QPoint(xy[0], xy[1]);
    return p;
}

// Attaching the skin object is enough to change the flags and the icon; the form is never shown
// here.
TEST(BusinessSkinFormTest, MakesTheFormFramelessWithoutIcon) {
    QWidget form;
    TbsBusinessSkinForm skinForm(&form);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowIcon().isNull());
    EXPECT_FALSE(skinForm.AlphaBlend());
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
}

TEST(BusinessSkinFormTest, PolygonRegionShapesTheWindow) {
    QWidget form;
    form.resize(752, 733);
    TbsBusinessSkinForm skinForm(&form);
    ASSERT_TRUE(skinForm.SetWindowRegion(MainWindowShape(), Qt::WindingFill));
    const QRegion mask = form.mask();
    // (0,0) and (743,732) fall in the cut corners, and (748,300) is inside the form but right of
    // the shape. (6,1) and (10,730) lie just within the outline.
    struct Probe {
        QPoint at;
        bool inside;
    } probes[] = {{{0, 0}, false},     {{372, 360}, true},  {{6, 1}, true},
                  {{748, 300}, false}, {{743, 732}, false}, {{10, 730}, true}};
    for (const Probe& p : probes)
        EXPECT_EQ(mask.contains(p.at), p.inside) << p.at.x() << "," << p.at.y();
    EXPECT_FALSE(skinForm.SetWindowRegion(QPolygon({QPoint(0, 0), QPoint(5, 5)})))
        << "two points are no shape";
    EXPECT_EQ(form.mask(), mask) << "a refused shape leaves the old one";
    skinForm.ClearWindowRegion();
    // Qt reports an empty mask for a widget without one, so this means the whole form is visible
    // again.
    EXPECT_TRUE(form.mask().isEmpty());
}

TEST(BusinessSkinFormTest, ColourKeyCutsTheKeyedPixelsOut) {
    QImage bg(40, 30, QImage::Format_RGB32);
    bg.fill(Qt::darkBlue);
    // The temporary painter is destroyed at the end of the statement, which finishes the drawing
    // before bg is used. The keyed block covers 0 to 3 both ways, so (1,1) is cut while (5,1) in
    // the same row stays.
    QPainter(&bg).fillRect(0, 0, 4, 4, QColor(255, 0, 255));
    QWidget form;
    form.resize(40, 30);
    TbsBusinessSkinForm skinForm(&form);
    ASSERT_TRUE(skinForm.SetTransparentColorKey(bg, QColor(255, 0, 255)));
    EXPECT_FALSE(form.mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(form.mask().contains(QPoint(10, 10)));
    EXPECT_TRUE(form.mask().contains(QPoint(5, 1)));
    // A null image has no pixels to build a shape from and must be refused.
    EXPECT_FALSE(skinForm.SetTransparentColorKey(QImage(), Qt::black));
}

TEST(BusinessSkinFormTest, AlphaBlendingOnRequest) {
    QWidget form;
    TbsBusinessSkinForm skinForm(&form);
    skinForm.SetAlphaBlendValue(230);
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0) << "the value alone changes nothing";
    skinForm.SetAlphaBlend(true);
    // The tolerance leaves room for an opacity rounded to steps of 1/255, about 0.004 each.
    EXPECT_NEAR(form.windowOpacity(), 230 / 255.0, 0.01);
    // A value above the 8-bit range must be limited to 255, not wrapped or stored as it is.
    skinForm.SetAlphaBlendValue(999);
    EXPECT_EQ(skinForm.AlphaBlendValue(), 255);
    skinForm.SetAlphaBlend(false);
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
}

TEST(BusinessSkinFormTest, MoveByCaptionFollowsTheMouseUntilRelease) {
    QWidget form;
    form.resize(200, 100);
    TbsBusinessSkinForm skinForm(&form);
    form.move(100, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Read after the window is exposed, because the window system may have placed it somewhere
    // other than (100, 100). The checks below use only offsets from here.
    const QPoint start = form.pos();
    // StartMoveByCaption takes no position, so the real cursor and the simulated press are put on
    // the same point first.
    QCursor::setPos(form.mapToGlobal(QPoint(20, 10)));
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(20, 10));
    // Without a window manager's move the form drags itself.
    skinForm.StartMoveByCaption();
    // From (20,10) to (70,40) the pointer travels (50,30), and the form must move by exactly that
    // much.
    QTest::mouseMove(&form, QPoint(70, 40));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(70, 40));
    EXPECT_EQ(form.pos(), start + QPoint(50, 30));
    const QPoint after = form.pos();
    // If the drag were still active, this move would shift the form again.
    QTest::mouseMove(&form, QPoint(10, 10));
    EXPECT_EQ(form.pos(), after) << "the release ends the move";
}

}  // namespace
