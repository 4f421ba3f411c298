// The main window's layout in both sizes, its shape and the start-up order
// of the six windows.
#include "AppTestSupport.h"

#include <QTest>
#include <QWindow>

namespace velmo::app::test {
namespace {

struct LayoutCase {
    bool small;
    QSize window;
    QRect preview;
    QRect about;  // the About panel: at the preview's place, a little larger
    int folderLeft, menuLeft, resLeft, minLeft, closeLeft;
    int polygonPoints;
};

class MainLayoutTest : public AppTest, public testing::WithParamInterface<LayoutCase> {
  protected:
    MainLayoutTest() : AppTest(GetParam().small) {}
};

TEST_P(MainLayoutTest, ControlsSitWhereTheLayoutPutsThem) {
    const LayoutCase& c = GetParam();
    TMainForm* form = CreateMainForm();
    EXPECT_EQ(form->size(), c.window);
    EXPECT_EQ(form->DirectShow1->geometry(), c.preview);
    EXPECT_EQ(form->DirectShow1->parentWidget(), form);
    // The review still and the About picture lie over the preview.
    EXPECT_EQ(form->PicturePanel->geometry(), c.preview);
    EXPECT_EQ(form->PreviewImage->geometry(), QRect(QPoint(0, 0), c.preview.size()));
    EXPECT_EQ(form->AboutPanel->geometry(), c.about);
    EXPECT_EQ(form->BTN_Folder->x(), c.folderLeft);
    EXPECT_EQ(form->BTN_Menu->x(), c.menuLeft);
    EXPECT_EQ(form->BTN_Res->x(), c.resLeft);
    EXPECT_EQ(form->BTN_Min->x(), c.minLeft);
    EXPECT_EQ(form->BTN_Close->x(), c.closeLeft);
    EXPECT_EQ(TMainForm::WindowPolygon(c.small).size(), c.polygonPoints);
    EXPECT_FALSE(form->BTN_Maxi->isVisibleTo(form));
    EXPECT_FALSE(form->GrayBar->isVisibleTo(form));
    EXPECT_FALSE(form->AboutPanel->isVisibleTo(form));
    EXPECT_FALSE(form->PicturePanel->isVisibleTo(form));
    for (skin::TbsSkinButton* b : form->TitleButtons())
        EXPECT_FALSE(b->CanFocused());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MainLayoutTest,
    testing::Values(
        LayoutCase{
            false, {752, 733}, {52, 80, 640, 480}, {52, 80, 640, 482}, 483, 542, 595, 700, 718, 20},
        LayoutCase{true,
                   {576, 570},
                   {39, 62, 500, 375},
                   {39, 62, 502, 377},
                   313,
                   372,
                   425,
                   530,
                   548,
                   12}));

class StartupOrderTest : public AppTest {};

TEST_F(StartupOrderTest, SixWindowsExistInTheirOrder) {
    CreateForms();
    EXPECT_NE(MainForm, nullptr);
    EXPECT_NE(SettingsForm, nullptr);
    EXPECT_NE(FolderPopMenu, nullptr);
    EXPECT_NE(ResPopMenu, nullptr);
    EXPECT_NE(FuncPopMenu, nullptr);
    EXPECT_NE(AudioOnlyForm, nullptr);
    // The settings window probed the system kind while it was made.
    EXPECT_EQ(WindowsKind, VistaClient);
    EXPECT_FALSE(MainForm->CameraStartDeferred);
}

// The settings window and the three menus belong to the main window: the
// window system knows each as transient for it, so that a window manager
// keeps them above it.
TEST_F(StartupOrderTest, SettingsAndMenusAreOwnedByTheMainWindow) {
    CreateForms();
    const std::pair<QWidget*, Qt::WindowType> owned[] = {
        {SettingsForm, Qt::Dialog},
        {FolderPopMenu, Qt::Tool},
        {ResPopMenu, Qt::Tool},
        {FuncPopMenu, Qt::Tool},
    };
    for (const auto& [window, type] : owned) {
        const std::string name = window->objectName().toStdString();
        EXPECT_EQ(window->parentWidget(), MainForm) << name;
        EXPECT_TRUE(window->isWindow()) << name;
        EXPECT_EQ(window->windowType(), type) << name;
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint)) << name;
        window->show();
        ASSERT_NE(window->windowHandle(), nullptr) << name;
        EXPECT_EQ(window->windowHandle()->transientParent(), MainForm->windowHandle()) << name;
        window->hide();
    }
}

}  // namespace
}  // namespace velmo::app::test
