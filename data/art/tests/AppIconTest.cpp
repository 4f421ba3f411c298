// The application icon as the desktop finds it: every PNG size of the icon
// theme is that size, see-through outside its tile and solid inside, and the
// scalable SVG, drawn by an independent renderer, looks like the largest PNG.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

QString ThemeDir() {
    const char* build = std::getenv("VELMO_BUILD_DIR");
    return QString::fromLocal8Bit(build ? build : ".") + "/share/icons/hicolor";
}

QImage Png(int size) {
    return QImage(ThemeDir() + QStringLiteral("/%1x%1/apps/velmo-webcam.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

class AppIcon : public ::testing::TestWithParam<int> {};

TEST_P(AppIcon, PngIsItsSizeClearOutsideTheTileAndSolidInside) {
    const int size = GetParam();
    const QImage icon = Png(size);
    ASSERT_FALSE(icon.isNull()) << "no " << size << " px icon";
    EXPECT_EQ(icon.width(), size);
    EXPECT_EQ(icon.height(), size);
    for (QPoint corner :
         {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    // The mark is light on a dark tile: both must be there at every size.
    int light = 0, dark = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb c = icon.pixel(x, y);
            if (qAlpha(c) < 255)
                continue;
            if (qGray(c) > 180)
                ++light;
            else if (qGray(c) < 60)
                ++dark;
        }
    EXPECT_GT(light, size * size / 40) << "the lens is missing";
    EXPECT_GT(dark, size * size / 8) << "the tile is missing";
}

INSTANTIATE_TEST_SUITE_P(Sizes, AppIcon, ::testing::Values(16, 22, 24, 32, 48, 64, 128, 256));

TEST(AppIconScalable, SvgDrawnByAnotherRendererMatchesTheLargestPng) {
    QTemporaryDir dir;
    const QString out = dir.filePath("svg.png");
    QProcess rsvg;
    rsvg.start("rsvg-convert", {"-w", "256", "-h", "256", "-o", out,
                                ThemeDir() + "/scalable/apps/velmo-webcam.svg"});
    ASSERT_TRUE(rsvg.waitForFinished(30000)) << "rsvg-convert (librsvg2-bin) did not run";
    ASSERT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
    const QImage svg = QImage(out).convertToFormat(QImage::Format_ARGB32);
    const QImage png = Png(256);
    ASSERT_EQ(svg.size(), png.size());
    long long total = 0;
    int far = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = svg.pixel(x, y), b = png.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            total += d;
            far += d > 96;
        }
    // Antialiased edges differ a little between renderers; shapes must not.
    EXPECT_LT(total / (256.0 * 256.0 * 4), 3.0);
    EXPECT_LT(far, 256 * 256 / 100);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
