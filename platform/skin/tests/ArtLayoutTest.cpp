// The drawn art in the build's data folder: every bitmap is a real 24-bit BMP
// of the size the main window's layout needs, the capture buttons sit on the
// backdrop without a seam and show each state differently, the window's
// outline and the button deck end inside the window, the skin names every
// skin data name the windows use, and the shot sound is a short mono 16-bit
// PCM file.
#include <skin/TbsSkinData.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace velmo::skin;

namespace {

std::string DataDir() {
    const char* build = std::getenv("VELMO_BUILD_DIR");
    if (build && *build)
        return std::string(build) + "/data";
#ifdef VELMO_TEST_BUILD_DIR
    return std::string(VELMO_TEST_BUILD_DIR) + "/data";
#else
    return {};
#endif
}

class ArtTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = DataDir();
        if (dir_.empty() || !QFile::exists(QString::fromStdString(dir_ + "/lumen/skin.ini")))
            GTEST_SKIP() << "the art has not been drawn into " << dir_;
    }
    QString Path(const std::string& rel) const { return QString::fromStdString(dir_ + "/" + rel); }
    std::string dir_;
};

std::uint32_t U32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
std::uint16_t U16(const QByteArray& b, int at) {
    std::uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// Width, height and bit depth straight from the file header, not through Qt.
struct BmpHeader {
    bool ok = false;
    int width = 0, height = 0, bits = 0, compression = -1;
};

BmpHeader ReadBmpHeader(const QString& path) {
    BmpHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    QByteArray b = f.read(54);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return h;
    h.width = static_cast<std::int32_t>(U32(b, 18));
    h.height = static_cast<std::int32_t>(U32(b, 22));
    h.bits = U16(b, 28);
    h.compression = static_cast<int>(U32(b, 30));
    h.ok = U32(b, 2) == static_cast<std::uint32_t>(f.size());
    return h;
}

struct BitmapCase {
    std::string file;
    int width, height;
};

std::vector<BitmapCase> AllBitmaps() {
    std::vector<BitmapCase> all = {
        {"Preview_b1.bmp", 752, 733},
        {"Preview_b1_mini.bmp", 576, 570},
        {"About.bmp", 463, 200},
        {"SettingsBG.bmp", 297, 514},
    };
    // Capture buttons span their hit areas: 173 x 136, small 131 x 100.
    for (auto [base, count] : {std::pair{"BTN_L_Camera", 4}, std::pair{"BTN_Camcorder", 6},
                               std::pair{"BTN_L_Arecorder", 6}}) {
        for (int i = 1; i <= count; ++i) {
            all.push_back({std::string(base) + "_" + std::to_string(i) + ".bmp", 173, 136});
            all.push_back({std::string(base) + "_" + std::to_string(i) + "_mini.bmp", 131, 100});
        }
    }
    return all;
}

TEST_F(ArtTest, BitmapsAre24BitOfTheLayoutSizes) {
    for (const BitmapCase& c : AllBitmaps()) {
        SCOPED_TRACE(c.file);
        BmpHeader h = ReadBmpHeader(Path("BmpImage/" + c.file));
        ASSERT_TRUE(h.ok) << "not a whole BMP file";
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(std::abs(h.height), c.height);
        EXPECT_EQ(h.bits, 24);
        EXPECT_EQ(h.compression, 0);
    }
}

// The buttons are drawn at their places over the backdrop; their outer
// pixels must be the backdrop's, or the window shows a seam.
TEST_F(ArtTest, CaptureButtonsSitOnTheBackdropWithoutASeam) {
    struct Layout {
        const char* suffix;
        int xs[3];
        int y;
    };
    const char* bases[3] = {"BTN_L_Camera", "BTN_Camcorder", "BTN_L_Arecorder"};
    for (const Layout& l :
         {Layout{"", {112, 285, 458}, 597}, Layout{"_mini", {92, 223, 354}, 467}}) {
        QImage backdrop(Path(std::string("BmpImage/Preview_b1") + l.suffix + ".bmp"));
        ASSERT_FALSE(backdrop.isNull());
        for (int b = 0; b < 3; ++b) {
            QImage img(Path(std::string("BmpImage/") + bases[b] + "_1" + l.suffix + ".bmp"));
            ASSERT_FALSE(img.isNull());
            SCOPED_TRACE(std::string(bases[b]) + l.suffix);
            for (QPoint corner :
                 {QPoint(1, 1), QPoint(img.width() - 2, 1), QPoint(1, img.height() - 2),
                  QPoint(img.width() - 2, img.height() - 2)}) {
                EXPECT_EQ(img.pixel(corner), backdrop.pixel(corner + QPoint(l.xs[b], l.y)))
                    << corner.x() << "," << corner.y();
            }
        }
    }
}

// The window's outline runs along the outermost pixels of its shape on all
// four sides, and the capture-button deck closes above the bottom edge: the
// window's body shows between them under every button, in the backdrop and
// in the button pictures drawn over it.
TEST_F(ArtTest, TheOutlineAndTheButtonDeckEndInsideTheWindow) {
    struct Layout {
        const char* suffix;
        int lastColumn, lastRow;  // of the window's shape
        int xs[3];
        int y;
    };
    const char* bases[3] = {"BTN_L_Camera", "BTN_Camcorder", "BTN_L_Arecorder"};
    for (const Layout& l : {Layout{"", 743, 732, {112, 285, 458}, 597},
                            Layout{"_mini", 575, 569, {92, 223, 354}, 467}}) {
        SCOPED_TRACE(std::string("Preview_b1") + l.suffix);
        QImage backdrop(Path(std::string("BmpImage/Preview_b1") + l.suffix + ".bmp"));
        ASSERT_FALSE(backdrop.isNull());
        const QRgb outline = backdrop.pixel(l.lastColumn / 2, 0);
        EXPECT_EQ(backdrop.pixel(0, l.lastRow / 2), outline) << "left side";
        EXPECT_EQ(backdrop.pixel(l.lastColumn, l.lastRow / 2), outline) << "right side";
        // Near the bottom the body is one colour across a row.
        const QRgb body = backdrop.pixel(l.xs[0] / 3, l.lastRow - 2);
        EXPECT_NE(body, outline);
        for (int b = 0; b < 3; ++b) {
            QImage img(Path(std::string("BmpImage/") + bases[b] + "_1" + l.suffix + ".bmp"));
            ASSERT_FALSE(img.isNull());
            const int cx = img.width() / 2;
            EXPECT_EQ(backdrop.pixel(l.xs[b] + cx, l.lastRow), outline) << bases[b] << " bottom";
            EXPECT_EQ(backdrop.pixel(l.xs[b] + cx, l.lastRow - 2), body)
                << bases[b] << " under the deck";
            // The picture ends on the edge or just above it, below the deck.
            const QRgb last = img.pixel(cx, img.height() - 1);
            EXPECT_TRUE(last == outline || last == body) << bases[b] << " picture's bottom";
        }
    }
}

TEST_F(ArtTest, EveryStateOfAButtonLooksDifferent) {
    for (auto [base, count] : {std::pair{"BTN_L_Camera", 4}, std::pair{"BTN_Camcorder", 6},
                               std::pair{"BTN_L_Arecorder", 6}}) {
        for (const char* suffix : {"", "_mini"}) {
            std::vector<QImage> states;
            for (int i = 1; i <= count; ++i)
                states.emplace_back(Path(std::string("BmpImage/") + base + "_" + std::to_string(i) +
                                         suffix + ".bmp"));
            for (int i = 0; i < count; ++i)
                for (int j = i + 1; j < count; ++j)
                    EXPECT_NE(states[i], states[j])
                        << base << suffix << " images " << i << " and " << j;
        }
    }
}

TEST_F(ArtTest, SkinNamesEveryNameTheWindowsUse) {
    TbsSkinData skin;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(skin.LoadFromProgramFolder(dir_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every picture must load";

    struct Name {
        std::string name;
        QSize size;  // of the normal picture where the window fixes it
    };
    std::vector<Name> names = {
        {"button", {}},
        {"buttonMin", {18, 20}},
        {"buttonMax", {18, 20}},
        {"buttonClose", {18, 20}},
        {"toolmenubutton", {58, 44}},
        {"menubutton2", {52, 44}},
        {"bigtoolmenubutton", {87, 44}},
        {"checkbox", {}},
        {"radiobox", {}},
        {"combobox", {}},
        {"gauge", {}},
        {"panel", {}},
        {"linkimage", {}},
        {"form", {}},
    };
    for (int i = 1; i <= 10; ++i) {
        names.push_back({"button" + std::to_string(i), {}});
        names.push_back({"button" + std::to_string(i) + "_1", {}});
    }
    for (const char* page : {"buttonOptions", "buttonProfiles", "buttonOutput"}) {
        names.push_back({page, {}});
        names.push_back({std::string(page) + "_1", {}});
    }
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        const TbsSkinElement* e = skin.Find(n.name);
        ASSERT_NE(e, nullptr);
        const QImage* normal = e->Image({}, kStateNormal);
        ASSERT_NE(normal, nullptr);
        if (n.size.isValid()) {
            EXPECT_EQ(normal->size(), n.size);
        }
        const bool pressable =
            n.name != "gauge" && n.name != "panel" && n.name != "linkimage" && n.name != "form";
        for (std::string_view state : {kStateHot, kStateDown, kStateDisabled}) {
            if (pressable) {
                EXPECT_NE(e->ExactImage({}, state), nullptr) << state;
            }
        }
    }
    const TbsSkinElement* slider = skin.Find("slider");
    ASSERT_NE(slider, nullptr);
    for (const char* part : {"Track", "Bar", "Thumb"})
        EXPECT_NE(slider->Image(part, kStateNormal), nullptr) << part;
    ASSERT_NE(skin.Find("stdlabel"), nullptr);
    EXPECT_TRUE(skin.Find("stdlabel")->Has("FontName"));
}

TEST_F(ArtTest, ShotSoundIsAShortMonoPcmClip) {
    QFile f(Path("ShotSound.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray b = f.readAll();
    ASSERT_GE(b.size(), 44);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(b, 4), static_cast<std::uint32_t>(b.size() - 8));
    EXPECT_EQ(U16(b, 20), 1) << "PCM";
    EXPECT_EQ(U16(b, 22), 1) << "mono";
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(b.mid(36, 4), "data");
    const std::uint32_t samples = U32(b, 40) / 2;
    EXPECT_EQ(U32(b, 40) + 44, static_cast<std::uint32_t>(b.size()));
    EXPECT_GE(samples, 44100u * 150 / 1000);
    EXPECT_LE(samples, 44100u * 250 / 1000);
    // Not silence: the clicks reach a good part of full scale.
    int peak = 0;
    for (std::uint32_t i = 0; i < samples; ++i)
        peak = std::max(peak,
                        std::abs(static_cast<int>(static_cast<std::int16_t>(U16(b, 44 + 2 * i)))));
    EXPECT_GT(peak, 8000);
}

}  // namespace
