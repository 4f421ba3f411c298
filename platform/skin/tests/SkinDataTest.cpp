// Reading skin.ini: sections and keys, picture states and their fallbacks,
// margins, colours and fonts; a missing file, missing pictures and unknown
// names give one message each and the plain look, never a crash.
#include "SkinTestSupport.h"

#include <skin/SkinPainter.h>
#include <skin/TbsSkinButton.h>
#include <skin/TbsSkinData.h>
#include <skin/TbsSkinSlider.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmo::skin;

namespace {

// Counts newline characters, so it equals the number of messages as long as each one ends its
// line; text without a final newline would be counted short.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SkinDataTest, MissingFileGivesOneMessageAndThePlainLook) {
    skintest::TempSkin skin;  // no skin.ini written
    TbsSkinData data;
    // Capture stays on until after the button is painted, so messages from the load, the lookups
    // and the painting all fall into the one count.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.LoadFromProgramFolder(skin.Folder().toStdString()));
    EXPECT_FALSE(data.Loaded());
    EXPECT_EQ(data.Find("button"), nullptr);
    EXPECT_EQ(data.Find("buttonClose"), nullptr);
    TbsSkinButton button(nullptr, "button");
    button.SetSkinData(&data);
    button.resize(81, 33);
    EXPECT_EQ(skintest::CentreColor(&button), PlainPalette::Face());
    std::string err = testing::internal::GetCapturedStderr();
    // The failed load is the one message. With nothing loaded, the two lookups and the button must
    // not add lines of their own.
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("lumen/skin.ini"), std::string::npos) << err;
}

TEST(SkinDataTest, ARelativePathIsTakenFromTheProgramFolder) {
    TbsSkinData data;
    testing::internal::CaptureStderr();
    // The path is given with a backslash and expected back with a slash, joined to the program
    // folder, so both conversions show up in the message.
    EXPECT_FALSE(data.LoadFromFile("lumen\\no-such-skin.ini"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(TbsSkinData::ProgramFolder() + "/lumen/no-such-skin.ini"), std::string::npos)
        << err;
}

TEST(SkinDataTest, AFolderInPlaceOfTheFileIsRefused) {
    skintest::TempSkin skin;
    // Creates a folder under the very name of the ini file, so a check that the path merely exists
    // would accept it.
    QDir().mkpath(skin.IniPath());
    TbsSkinData data;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.LoadFromFile(skin.IniPath().toStdString()));
    EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()), 1);
}

TEST(SkinDataTest, UnknownNamesAreReportedOncePerName) {
    skintest::TempSkin skin;
    skin.Picture("n.png", Qt::green);
    skin.Ini("[button]\nImage=n.png\n");
    TbsSkinData data;
    ASSERT_TRUE(data.LoadFromFile(skin.IniPath().toStdString()));
    testing::internal::CaptureStderr();
    // This and the next lookup differ only in case and count as one name. The message quotes the
    // first spelling used.
    EXPECT_EQ(data.Find("buttonFancy"), nullptr);
    EXPECT_EQ(data.Find("buttonfancy"), nullptr);
    EXPECT_EQ(data.Find("other"), nullptr);
    // The button asks for a name that was already reported, so it paints plain without another
    // message.
    TbsSkinButton button(nullptr, "other");
    button.SetSkinData(&data);
    button.resize(40, 20);
    EXPECT_EQ(skintest::CentreColor(&button), PlainPalette::Face());
    std::string err = testing::internal::GetCapturedStderr();
    // Two lines, one for buttonFancy and one for other, although both names were asked for more
    // than once.
    EXPECT_EQ(Lines(err), 2) << err;
    EXPECT_NE(err.find("\"buttonFancy\""), std::string::npos);
    EXPECT_NE(err.find("\"other\""), std::string::npos);
}

TEST(SkinDataTest, MissingPictureIsReportedAndThatLookIsPlain) {
    skintest::TempSkin skin;
    // Both keys name the same missing file, which shows that reports are counted per file and not
    // per key.
    skin.Ini("[button]\nImage=gone.png\nImage.Hot=gone.png\nFontColor=#ff0000\n");
    TbsSkinData data;
    testing::internal::CaptureStderr();
    // A missing picture does not fail the load; the section stays usable and its colour is still
    // read below.
    EXPECT_TRUE(data.LoadFromFile(skin.IniPath().toStdString()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << "one message per file: " << err;
    const TbsSkinElement* e = data.Find("button");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Image({}, kStateNormal), nullptr);
    EXPECT_EQ(e->Color("FontColor", {}, Qt::white), QColor(Qt::red));
    TbsSkinButton button(nullptr, "button");
    button.SetSkinData(&data);
    button.resize(40, 20);
    EXPECT_EQ(skintest::CentreColor(&button), PlainPalette::Face());
}

TEST(SkinDataTest, ParsesSectionsKeysAndValues) {
    skintest::TempSkin skin;
    skin.Picture("n.png", Qt::green, QSize(30, 10));
    skin.Picture("h.png", Qt::yellow);
    skin.Picture("c.png", Qt::cyan);
    // Mixes good lines with awkward ones: padded names, odd case, a value without a key, a line
    // without an equals sign and a section that appears twice. Each oddity is matched by an
    // expectation further down or by the empty error output.
    skin.Ini(
        "; comment\n# another\n"
        "[Skin]\nName = lumen\n"
        "[ Button ]\n"
        "  Image = n.png  \n"
        "IMAGE.HOT=h.png\n"
        "Image.Checked=c.png\n"
        "Margins=8,7,6,5\n"
        "Thumb.Margins=4\n"
        "Track.Margins=1,2\n"
        "FontName=DejaVu Sans\nFontHeight=13\nFontBold=1\n"
        "FontColor=#e6f1f8\nFontColor.Disabled=#5d7385\nFocusColor=not-a-colour\n"
        "Size=81,33\nBadSize=81\nTrackWidth=14\nNotNumber=abc\n"
        "no equals sign here\n"
        "=orphan value\n"
        "[panel]\nColor=#102030\n"
        "[button]\nExtra=1\n");
    TbsSkinData data;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(data.LoadFromFile(skin.IniPath().toStdString()));
    // Malformed values load silently; they show up only as the fallback results of the calls
    // below.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(data.SkinInfo("name"), "lumen");
    // Button and panel. [Skin] is read through SkinInfo and is not listed, and the second [button]
    // merges into the first.
    ASSERT_EQ(data.Names().size(), 2u);
    // The spelling of the first header is kept with its spaces trimmed, while lookups ignore case.
    EXPECT_EQ(data.Names()[0], "Button");

    const TbsSkinElement* e = data.Find("BUTTON");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Has("extra")) << "a repeated section adds to the first";
    ASSERT_NE(e->Image({}, kStateNormal), nullptr);
    EXPECT_EQ(e->Image({}, kStateNormal)->size(), QSize(30, 10));
    EXPECT_EQ(e->Image({}, kStateHot)->pixelColor(0, 0), QColor(Qt::yellow));
    // States without a picture fall back: pressed to normal, checked-hot to checked.
    EXPECT_EQ(e->Image({}, kStateDown), e->Image({}, kStateNormal));
    EXPECT_EQ(e->Image({}, kStateCheckedHot), e->Image({}, kStateChecked));
    // Asks for the state without any fallback, so the pressed state has no picture here even
    // though Image finds one.
    EXPECT_EQ(e->ExactImage({}, kStateDown), nullptr);
    // The Thumb part has margins but no picture, and it must not borrow the picture of the button
    // itself.
    EXPECT_EQ(e->Image("Thumb", kStateNormal), nullptr);

    // The four numbers are left, top, right and bottom, the order QMargins takes them in.
    EXPECT_EQ(e->Margins(), QMargins(8, 7, 6, 5));
    // A single number applies to all four sides.
    EXPECT_EQ(e->Margins("thumb"), QMargins(4, 4, 4, 4));
    EXPECT_EQ(e->Margins("Track"), QMargins()) << "two numbers are no margins";
    EXPECT_EQ(e->Margins("None"), QMargins());

    QFont f = e->Font(QFont());
    EXPECT_EQ(f.family(), "DejaVu Sans");
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_TRUE(f.bold());
    // Disabled has a FontColor key of its own; Hot has none and takes the plain FontColor on the
    // next line.
    EXPECT_EQ(e->Color("FontColor", kStateDisabled, Qt::white), QColor(0x5d, 0x73, 0x85));
    EXPECT_EQ(e->Color("FontColor", kStateHot, Qt::white), QColor(0xe6, 0xf1, 0xf8));
    // The text is no colour, so the caller's default comes back, just as NotNumber gives back its
    // 7 below.
    EXPECT_EQ(e->Color("FocusColor", {}, Qt::magenta), QColor(Qt::magenta));
    EXPECT_EQ(e->SizeValue("Size"), QSize(81, 33));
    // A size needs two numbers; one alone gives an invalid QSize, which callers have to test for.
    EXPECT_FALSE(e->SizeValue("BadSize").isValid());
    EXPECT_EQ(e->IntValue("TrackWidth", 0), 14);
    EXPECT_EQ(e->IntValue("NotNumber", 7), 7);
    EXPECT_EQ(data.Find("panel")->Color("Color", {}, Qt::white), QColor(0x10, 0x20, 0x30));
}

TEST(SkinDataTest, PicturePathsMayUseBackslashes) {
    skintest::TempSkin skin;
    // The folder is made with a slash while the ini names the picture with a backslash. Taken
    // literally, that name would not lead into the folder on systems where a backslash is no
    // separator.
    QDir(skin.Folder()).mkpath(QStringLiteral("lumen/pics"));
    skin.Picture("pics/a.png", Qt::red);
    skin.Ini("[button]\nImage=pics\\a.png\n");
    TbsSkinData data;
    ASSERT_TRUE(data.LoadFromFile(skin.IniPath().toStdString()));
    EXPECT_NE(data.Find("button")->Image({}, kStateNormal), nullptr);
}

TEST(SkinDataTest, TextWithoutSectionsLoadsNothing) {
    TbsSkinData data;
    // The key stands before any section and [Skin] describes the skin itself, so the text holds
    // nothing a control could use and the load fails.
    EXPECT_FALSE(data.LoadFromText("Image=a.png\n\n[Skin]\nName=x\n", "/nowhere"));
    EXPECT_FALSE(data.Loaded());
    // Odd bytes are odd names or ignored lines, never a crash.
    std::string binary("\x00\xff[\x01]=\x02\n[\xfe\x01]\nImage\x00=\x7f\n", 22);
    testing::internal::CaptureStderr();
    const bool loaded = data.LoadFromText(binary, "/nowhere");
    // Whether such bytes count as a section is left open; what must hold is that the return value
    // and Loaded() agree.
    EXPECT_EQ(loaded, data.Loaded());
    // The text is dropped on purpose. The call is still needed, because it ends the capture.
    testing::internal::GetCapturedStderr();
}

// ------------------------------------------------------------ nine-slice

TEST(NineSliceTest, KeepsCornersAndStretchesTheMiddle) {
    // 9 x 9: 3-pixel corners red, edges green, centre blue.
    QImage src(9, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Columns and rows 0 to 2 and 6 to 8 are the border, leaving 3 to 5 as the middle,
            // which matches the margins of 3 used below.
            bool edgeX = x < 3 || x > 5, edgeY = y < 3 || y > 5;
            src.setPixelColor(x, y,
                              edgeX && edgeY     ? Qt::red
                              : (edgeX || edgeY) ? Qt::green
                                                 : Qt::blue);
        }
    // The corners keep their 3 pixels, so the 3-pixel middle is stretched to 40 - 6 = 34 wide and
    // 20 - 6 = 14 high.
    QImage out = NineSlice(src, QSize(40, 20), QMargins(3, 3, 3, 3)).toImage();
    ASSERT_EQ(out.size(), QSize(40, 20));
    EXPECT_EQ(out.pixelColor(1, 1), QColor(Qt::red));
    // Columns 37 to 39 and rows 17 to 19 form the bottom right corner, so (38, 18) lies inside it.
    EXPECT_EQ(out.pixelColor(38, 18), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(20, 1), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(1, 10), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(20, 10), QColor(Qt::blue));
}

// The margins here exceed the source, exceed the target or are negative. Only the resulting size
// is checked, not the pixels.
TEST(NineSliceTest, OddSizesAndMarginsNeverReachOutside) {
    QImage src(4, 4, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::red);
    struct Case {
        QSize size;
        QMargins margins;
    };
    for (const Case& c : {Case{{1, 1}, {8, 8, 8, 8}}, Case{{2, 50}, {100, 0, 100, 0}},
                          Case{{30, 30}, {-5, -5, 9, 9}}, Case{{7, 3}, {0, 0, 0, 0}}}) {
        QPixmap pm = NineSlice(src, c.size, c.margins);
        EXPECT_EQ(pm.size(), c.size);
    }
    // A target without width and a source without pixels both give a null pixmap, so callers can
    // test for one result.
    EXPECT_TRUE(NineSlice(src, QSize(0, 10), {}).isNull());
    EXPECT_TRUE(NineSlice(QImage(), QSize(10, 10), {}).isNull());
}

TEST(NineSliceTest, ControlsTakeTheirSizeFromTheSkinWhenAsked) {
    skintest::TempSkin skin;
    skin.Picture("min.png", Qt::gray, QSize(18, 20));
    skin.Picture("thumb.png", Qt::white, QSize(14, 20));
    skin.Ini("[buttonMin]\nImage=min.png\n[slider]\nThumb.Image=thumb.png\n");
    TbsSkinData data;
    ASSERT_TRUE(data.LoadFromFile(skin.IniPath().toStdString()));
    TbsSkinButton min(nullptr, "buttonMin");
    min.SetSkinData(&data);
    // Called after the skin is attached; the button then takes the 18 by 20 size of its picture
    // without a resize from the test.
    min.SetUseSkinSize(true);
    EXPECT_EQ(min.size(), QSize(18, 20));
    TbsSkinSlider slider;
    slider.SetSkinData(&data);
    slider.resize(114, 24);
    slider.SetValue(100);
    // The thumb is 14 wide, so 114 - 14 = 100 pixels of travel put its left edge at 100 at the far
    // end. Its 20 pixels of height are centred in 24, which leaves 2 above.
    EXPECT_EQ(slider.ThumbRect(), QRect(100, 2, 14, 20));
}

}  // namespace
