// The picture writer: JPEG as libjpeg reads it back (baseline, colour,
// quality 90), 24-bit BMP byte for byte, failed writes that leave nothing,
// and the photo date stamp.
#include "CaptureTestSupport.h"

#include <capture/PictureWriter.h>

#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace velmo::capture::test {
namespace {

// The right and bottom quadrants take what w / 2 and h / 2 leave over, so odd sizes are covered
// too: 5 x 3 splits into columns of 2 and 3 and rows of 1 and 2. A gap would show, because QImage
// does not clear its pixels on construction.
QImage Quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(255, 0, 0));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(0, 255, 0));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(0, 0, 255));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(250, 250, 250));
    return img;
}

// A file that cannot be opened gives an empty vector, which DecodeJpeg reports as a failed decode.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The defaults do not match a good picture (not ok, progressive, unknown colour space), so a
// decode that breaks off cannot pass the checks.
struct JpegFacts {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    bool progressive = true;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int firstLumaQuant = 0;
    std::vector<unsigned char> rgb;
};

// mgr must stay the first member: libjpeg hands back only a pointer to it, and the error handler
// casts that pointer to the whole Jump.
struct Jump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

JpegFacts DecodeJpeg(const std::string& path) {
    JpegFacts f;
    std::vector<unsigned char> data = ReadAll(path);
    if (data.empty())
        return f;
    jpeg_decompress_struct info;
    Jump err;
    info.err = jpeg_std_error(&err.mgr);
    // libjpeg's own error_exit ends the process. This one jumps back into DecodeJpeg, so a damaged
    // file fails one test instead of the whole run. It is set after jpeg_std_error, which would
    // overwrite it.
    err.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<Jump*>(c->err)->jump, 1);
    };
    // A libjpeg error after this point lands here. A fresh record is returned, so none of the
    // facts read before the error are reported.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegFacts{};
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this buffer, so data must stay alive and unchanged until
    // decoding ends.
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    f.progressive = info.progressive_mode;
    f.space = info.jpeg_color_space;
    f.components = info.num_components;
    // At quality 90 libjpeg scales its tables to 200 - 2 * 90 = 20 percent, so a first entry of 16
    // becomes (16 * 20 + 50) / 100 = 3. A missing table gives 0, which fails that check.
    f.firstLumaQuant = info.quant_tbl_ptrs[0] ? info.quant_tbl_ptrs[0]->quantval[0] : 0;
    // Reading the header sets a default output space, so the choice of RGB belongs between that
    // call and the start of decompression.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    f.width = static_cast<int>(info.output_width);
    f.height = static_cast<int>(info.output_height);
    f.rgb.resize(static_cast<std::size_t>(f.width) * f.height * 3);
    // jpeg_read_scanlines advances output_scanline itself. All rows must be read before
    // jpeg_finish_decompress, which otherwise raises an error.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = f.rgb.data() + static_cast<std::size_t>(info.output_scanline) * f.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    f.ok = true;
    return f;
}

TEST(PictureWriter, JpegIsBaselineColourAtQualityNinety) {
    App();
    TempDir dir;
    // The capital extension also checks that letter case does not matter to WritePicture.
    const std::string path = dir.File("photo.JPG");
    ASSERT_TRUE(WritePicture(Quadrants(64, 48), path));
    JpegFacts f = DecodeJpeg(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 48);
    EXPECT_EQ(f.components, 3);
    EXPECT_EQ(f.space, JCS_YCbCr);
    EXPECT_FALSE(f.progressive);
    // The standard luminance table's first entry (16) scaled for quality 90.
    EXPECT_EQ(f.firstLumaQuant, 3);
    // Pixel (10, 10) starts at byte (10 * 64 + 10) * 3 = 1950. JPEG is lossy, hence limits instead
    // of exact values.
    const unsigned char* px = &f.rgb[(10 * 64 + 10) * 3];  // inside the red quadrant
    EXPECT_GT(px[0], 230);
    EXPECT_LT(px[1], 25);
    EXPECT_LT(px[2], 25);
}

TEST(PictureWriter, BmpIsTwentyFourBitsBottomUpWithPaddedRows) {
    App();
    TempDir dir;
    QImage img = Quadrants(5, 3);  // 15 bytes a row, padded to 16
    // Three different channel values make a swapped byte order visible.
    img.setPixel(0, 0, qRgb(1, 2, 3));
    const std::string path = dir.File("photo.bmp");
    ASSERT_TRUE(WritePicture(img, path));
    std::vector<unsigned char> b = ReadAll(path);
    // 14 bytes of file header and 40 of info header, then three padded rows: 102 in all. The
    // assertion also keeps the indexing below in range.
    ASSERT_EQ(b.size(), 54u + 16u * 3u);
    auto le32 = [&](int at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                          b[at + 3] << 24);
    };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), b.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 5u);
    // A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(le32(22), 3u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(le32(30), 0u);
    // The top-left pixel is the first of the last stored row, blue first.
    const std::size_t top = 54 + 2 * 16;
    EXPECT_EQ(b[top], 3);
    EXPECT_EQ(b[top + 1], 2);
    EXPECT_EQ(b[top + 2], 1);
    QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), img);
}

TEST(PictureWriter, FailedWritesLeaveNoFile) {
    App();
    TempDir dir;
    const QImage img = Quadrants(8, 8);
    EXPECT_FALSE(WritePicture(img, dir.File("photo.png")));
    EXPECT_FALSE(WritePicture(img, dir.File("missing/photo.jpg")));
    EXPECT_FALSE(WriteBmp(QImage(), dir.File("empty.bmp")));
    EXPECT_FALSE(WriteJpeg(QImage(), dir.File("empty.jpg")));
    // The whole folder is checked, so a leftover temporary file would fail the test as well.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // An existing picture is replaced whole.
    const std::string path = dir.File("same.bmp");
    // The larger picture goes first, so that remains of it would show after the smaller one is
    // written.
    ASSERT_TRUE(WriteBmp(Quadrants(64, 64), path));
    ASSERT_TRUE(WriteBmp(img, path));
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(8, 8));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(PictureWriter, ExtensionsChooseTheFormat) {
    EXPECT_EQ(PictureFormatForPath("a.jpg"), PictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatForPath("a.JPEG"), PictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatForPath("/x.y/a.Bmp"), PictureFormat::Bmp);
    // A dot in a folder name does not count as an extension.
    EXPECT_EQ(PictureFormatForPath("/x.jpg/a"), PictureFormat::None);
    EXPECT_EQ(PictureFormatForPath("a.gif"), PictureFormat::None);
}

// The limits leave room for softened glyph edges; paler edge pixels are simply not counted as red.
bool IsStampRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

TEST(PictureWriter, DateStampIsRedTextAtTheTopLeft) {
    App();
    QImage img(320, 240, QImage::Format_RGB888);
    img.fill(Qt::white);
    DrawPhotoDateStamp(&img, "2026-12-31");
    // The two counts differ in strictness: inside the text area only clearly red pixels count,
    // while outside it every pixel that is not pure white does.
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = img.pixel(x, y);
            bool red = IsStampRed(c);
            // 12-point text (240 / 20) is about 16 pixels high from row 2.
            if (x >= 2 && x < 200 && y >= 2 && y < 30)
                inside += red;
            else if (c != qRgb(255, 255, 255))
                ++outside;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));

    QImage tiny(40, 19, QImage::Format_RGB888);  // font size 0: nothing drawn
    tiny.fill(Qt::white);
    QImage before = tiny;
    DrawPhotoDateStamp(&tiny, "2026-12-31");
    EXPECT_EQ(tiny, before);
    // Only the shape is checked: ten characters with a dash at index 4, as in 2026-12-31.
    EXPECT_EQ(PhotoDateText().size(), 10);
    EXPECT_EQ(PhotoDateText()[4], '-');
}

}  // namespace
}  // namespace velmo::capture::test
