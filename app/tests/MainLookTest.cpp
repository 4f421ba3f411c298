// What a person sees of the main window and the "Audio Only" overlay, in
// both layouts and three languages: the live preview, each capture button
// hovered, a pressed button, the gray bar with its buttons, the About panel,
// the overlay and the three popups. Each state is kept as a picture of the
// screen around the window (every shown window clipped to its shape) under
// BUILD/test-artifacts/kamview-states, and checked for what can go wrong in
// it: a missing picture, a caption wider than its button, a panel or window
// outside the place that holds it.
#include "AppTestSupport.h"

#include "FileLoad.h"

#include <os/Locale.h>

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <set>
#include <vector>

namespace velmo::app::test {
namespace {

struct LookCase {
    bool small;
    const char* language;
    os::LCID lcid;
};

std::string CaseName(const LookCase& c) {
    return std::string(c.small ? "small" : "normal") + "-" + c.language;
}

class MainLookTest : public AppTest, public testing::WithParamInterface<LookCase> {
  protected:
    MainLookTest() : AppTest(GetParam().small) {}

    void SetUp() override {
        const LookCase& c = GetParam();
        if (c.lcid != os::kLcidEnglishUs) {
            LanguageModule = os::LoadNewResourceModuleFor(ProgramDir() + "/kamview", c.lcid);
            ASSERT_NE(LanguageModule, nullptr);
            UiLanguageId = static_cast<int>(c.lcid);
        }
        backdrop_ =
            LoadBitmapFile(c.small ? "BmpImage\\Preview_b1_mini.bmp" : "BmpImage\\Preview_b1.bmp");
        PreviewBackdrop = &backdrop_;
        CreateForms();
        MainForm->HideGrayBar->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
        folder_ = QString::fromStdString(BuildDir()) + "/test-artifacts/kamview-states";
        ASSERT_TRUE(QDir().mkpath(folder_));
    }
    void TearDown() override { PreviewBackdrop = nullptr; }

    // The screen around the shown windows: the main window, then the others
    // above it, each clipped to its shape, on a desktop colour.
    QImage Screen() {
        QApplication::processEvents();
        QRect area = MainForm->geometry();
        std::vector<QWidget*> above;
        for (QWidget* w :
             {static_cast<QWidget*>(AudioOnlyForm), static_cast<QWidget*>(FolderPopMenu),
              static_cast<QWidget*>(FuncPopMenu), static_cast<QWidget*>(ResPopMenu)}) {
            if (w && w->isVisible()) {
                area |= w->geometry();
                above.push_back(w);
            }
        }
        area.adjust(-12, -12, 12, 12);
        QImage screen(area.size(), QImage::Format_RGB32);
        screen.fill(QColor(58, 110, 165));
        QPainter painter(&screen);
        auto draw = [&](QWidget* w) {
            const QPixmap picture = w->grab();
            painter.save();
            painter.translate(w->pos() - area.topLeft());
            if (!w->mask().isEmpty())
                painter.setClipRegion(w->mask());
            painter.drawPixmap(0, 0, picture);
            painter.restore();
        };
        draw(MainForm);
        for (QWidget* w : above)
            draw(w);
        painter.end();
        origin_ = MainForm->pos() - area.topLeft();
        return screen;
    }

    // Keeps the picture of a state and returns it.
    QImage Keep(const char* state) {
        QImage screen = Screen();
        const QString file =
            folder_ + "/" + QString::fromStdString(CaseName(GetParam())) + "-" + state + ".png";
        EXPECT_TRUE(screen.save(file)) << file.toStdString();
        return screen;
    }

    // The part of a screen picture over a rectangle of the main window.
    QImage Part(const QImage& screen, const QRect& windowRect) const {
        return screen.copy(windowRect.translated(origin_));
    }

    static int Colours(const QImage& image) {
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        return static_cast<int>(colours.size());
    }

    QWidget* VideoWindow() const {
        return MainForm->DirectShow1->findChild<QWidget*>(QStringLiteral("VelmoVideoWindow"));
    }

    // A caption drawn in its button's font fits the button.
    static void ExpectCaptionFits(const skin::TbsSkinButton* button) {
        const int advance = QFontMetrics(button->font()).horizontalAdvance(button->Caption());
        EXPECT_LE(advance + 8, button->width()) << button->objectName().toStdString() << " \""
                                                << button->Caption().toStdString() << "\"";
    }

    QImage backdrop_;
    QString folder_;
    QPoint origin_;
};

TEST_P(MainLookTest, EveryStateIsWholeAndInItsPlace) {
    const QRect preview = MainForm->DirectShow1->geometry();

    // The live picture of the simulated camera fills the preview.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return VideoWindow() && VideoWindow()->isVisible(); }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Colours(VideoWindow()->grab().toImage()) > 20; }, 10000));
    const QImage live = Keep("preview");
    EXPECT_GT(Colours(Part(live, preview)), 20);
    // The window's art is painted around the picture.
    EXPECT_GT(Colours(Part(live, QRect(0, 0, MainForm->width(), preview.top()))), 4);

    // Each capture button hovered: its picture changes, the others stay as
    // they are at rest (at the start the focus is on the photo button's
    // focus target, which highlights it).
    const char* names[3] = {"photo", "video", "audio"};
    MainForm->ResetCaptureButtons();
    const QImage rest = Screen();
    std::array<QImage, 3> normal;
    for (int i = 0; i < 3; ++i)
        normal[i] = Part(rest, MainForm->HitArea(i));
    for (int i = 0; i < 3; ++i) {
        QTest::mouseMove(MainForm, MainForm->HitArea(i).center());
        ASSERT_EQ(MainForm->HoveredButton, i + 1);
        const QImage hovered = Keep((std::string("hover-") + names[i]).c_str());
        EXPECT_NE(Part(hovered, MainForm->HitArea(i)), normal[i]) << names[i];
        EXPECT_EQ(Part(hovered, MainForm->HitArea((i + 1) % 3)), normal[(i + 1) % 3]) << names[i];
    }

    // A pressed button; moving off cancels it without an action.
    MainForm->CameraOpen = true;
    QTest::mouseMove(MainForm, MainForm->HitArea(1).center());
    QTest::mousePress(MainForm, Qt::LeftButton, {}, MainForm->HitArea(1).center());
    ASSERT_TRUE(MainForm->ButtonPressed[1]);
    const QImage pressed = Keep("pressed-video");
    EXPECT_NE(Part(pressed, MainForm->HitArea(1)), normal[1]);
    EXPECT_NE(Part(pressed, MainForm->HitArea(0)), normal[0]);
    QTest::mouseMove(MainForm, {5, MainForm->height() / 2});
    QTest::mouseRelease(MainForm, Qt::LeftButton, {}, {5, MainForm->height() / 2});
    ASSERT_FALSE(MainForm->ButtonPressed[1]);

    // The gray bar slid in with its three review buttons where a video
    // review puts them in this layout.
    MainForm->ShowGrayBar();
    const int reviewLefts[2][3] = {{192, 280, 368}, {122, 210, 298}};
    const skin::TbsSkinButton* reviewButtons[3] = {MainForm->PreviewBtn, MainForm->SaveBtn,
                                                   MainForm->DeleteBtn};
    for (int i = 0; i < 3; ++i) {
        auto* b = const_cast<skin::TbsSkinButton*>(reviewButtons[i]);
        b->move(reviewLefts[GetParam().small ? 1 : 0][i], b->y());
        b->show();
    }
    const QImage bar = Keep("graybar");
    EXPECT_EQ(MainForm->GrayBar->geometry().bottom(), preview.bottom());
    EXPECT_GE(MainForm->GrayBar->x(), preview.x());
    EXPECT_LE(MainForm->GrayBar->geometry().right(), preview.right());
    for (skin::TbsSkinButton* b : {MainForm->PreviewBtn, MainForm->SaveBtn, MainForm->DeleteBtn}) {
        EXPECT_TRUE(MainForm->GrayBar->rect().contains(b->geometry()))
            << b->objectName().toStdString();
        EXPECT_FALSE(b->Caption().isEmpty()) << b->objectName().toStdString();
        ExpectCaptionFits(b);
        EXPECT_GT(Colours(Part(bar, b->geometry().translated(MainForm->GrayBar->pos()))), 2)
            << b->objectName().toStdString();
    }
    EXPECT_FALSE(MainForm->PreviewBtn->geometry().intersects(MainForm->SaveBtn->geometry()));
    EXPECT_FALSE(MainForm->SaveBtn->geometry().intersects(MainForm->DeleteBtn->geometry()));
    for (skin::TbsSkinButton* b : {MainForm->PreviewBtn, MainForm->SaveBtn, MainForm->DeleteBtn})
        b->hide();
    MainForm->RetractGrayBar();
    MainForm->ResetCaptureButtons();

    // The About panel with its picture, as the function menu shows it.
    MainForm->AboutImage->SetPicture(LoadBitmapFile("BmpImage\\About.bmp"));
    MainForm->AboutPanel->show();
    MainForm->AboutPanel->raise();
    const QImage about = Keep("about");
    EXPECT_TRUE(MainForm->AboutPanel->rect().contains(MainForm->AboutImage->geometry()));
    EXPECT_TRUE(MainForm->mask().contains(MainForm->AboutPanel->geometry()));
    EXPECT_GT(Colours(Part(
                  about, MainForm->AboutImage->geometry().translated(MainForm->AboutPanel->pos()))),
              4);
    QTest::mouseClick(MainForm->AboutImage, Qt::LeftButton);
    EXPECT_FALSE(MainForm->AboutPanel->isVisible());

    // The "Audio Only" overlay where an audio recording places it.
    const QPoint overlayOffset = GetParam().small ? QPoint(210, 220) : QPoint(285, 300);
    AudioOnlyForm->move(MainForm->pos() + overlayOffset);
    AudioOnlyForm->show();
    const QImage overlay = Keep("audio-only");
    const QRect overlayRect = AudioOnlyForm->geometry().translated(-MainForm->pos());
    EXPECT_TRUE(preview.contains(overlayRect))
        << overlayRect.x() << "," << overlayRect.y() << " " << overlayRect.width();
    EXPECT_LE(QFontMetrics(AudioOnlyForm->Label1->font())
                  .horizontalAdvance(AudioOnlyForm->Label1->text()),
              AudioOnlyForm->Label1->width());
    EXPECT_GT(Colours(Part(overlay, overlayRect)), 1);
    // Only the caption's own pixels belong to the overlay: its black corner
    // shows the picture below, and the shape lies within the label.
    const QRegion shape = AudioOnlyForm->mask();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_TRUE(AudioOnlyForm->Label1->geometry().contains(shape.boundingRect()));
    AudioOnlyForm->hide();

    // The three popups open under their buttons.
    const std::pair<skin::TbsSkinMenuButton*, QWidget*> popups[] = {
        {MainForm->BTN_Folder, FolderPopMenu},
        {MainForm->BTN_Menu, FuncPopMenu},
        {MainForm->BTN_Res, ResPopMenu},
    };
    for (const auto& [button, popup] : popups) {
        QTest::mouseClick(button, Qt::LeftButton, {}, {5, 5});
        ASSERT_TRUE(popup->isVisible()) << popup->objectName().toStdString();
        Keep(("popup-" + popup->objectName().toStdString()).c_str());
        EXPECT_EQ(popup->pos(), MainForm->pos() + QPoint(button->x(), 44));
        popup->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, MainLookTest,
                         testing::Values(LookCase{false, "en", os::kLcidEnglishUs},
                                         LookCase{false, "de", 1031}, LookCase{false, "zh", 2052},
                                         LookCase{true, "en", os::kLcidEnglishUs},
                                         LookCase{true, "de", 1031}, LookCase{true, "zh", 2052}),
                         [](const testing::TestParamInfo<LookCase>& info) {
                             return std::string(info.param.small ? "Small" : "Normal") +
                                    info.param.language;
                         });

}  // namespace
}  // namespace velmo::app::test
