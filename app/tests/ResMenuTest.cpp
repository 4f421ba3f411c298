// The resolution menu with the real windows, the simulated camera and a
// person's mouse and keys: its rows per model, the size change with and
// without storing it, the night-mode lock, the preview's place, and the
// guards against a change at the wrong moment.
#include "MenuTestSupport.h"
#include "ResMenu.h"

namespace velmo::app::test {
namespace {

class ResMenuTest : public MenuTest {
  protected:
    // The flag picks the small or the normal main window. It is a constructor argument so that
    // ResMenuPlaceTest can pass it on from its test parameter.
    explicit ResMenuTest(bool small = false) : MenuTest(small) {}
    // Opens the menu from the size button after the start's reload.
    void OpenWithMouse() {
        // The size button ignores the mouse while the one-second timer of a camera start runs, so
        // a release sent earlier would open nothing.
        WaitForCameraStart();
        ReleaseOn(MainForm->BTN_Res);
        ASSERT_TRUE(ResPopMenu->isVisible());
        // The window system activates the menu some time after it is shown. Keys and focus checks
        // are reliable only once it is the active window.
        ASSERT_TRUE(QTest::qWaitFor([] { return ResPopMenu->isActiveWindow(); }, 2000));
    }
    // Chooses a row with the mouse and waits for the restart it causes.
    void ChooseWithMouse(int row) {
        // OpenWithMouse can fail with a fatal assertion, which by itself leaves only that helper.
        // The wrapper ends this one too, so no row of a closed menu is clicked.
        ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
        ClickRow(ResPopMenu, row);
        EXPECT_FALSE(ResPopMenu->isVisible());
        // The flag falls when the restarted camera has reloaded. If the chosen size was already in
        // force it was not raised, and the wait ends at once.
        EXPECT_TRUE(QTest::qWaitFor([] { return !ResolutionChanging; }, 10000));
        // The restart sets off the start timer again. Waiting for it here lets a test choose a
        // second size straight afterwards.
        WaitForCameraStart();
    }
    QString ButtonCaption() const { return MainForm->BTN_Res->Caption(); }
    // Reads the size from the capture component's format, so a test can tell a real change of the
    // camera from a mere change of the button's caption.
    QSize FormatSize() const {
        const auto& h = MainForm->DirectShow1->CaptureFormat().bmiHeader;
        return {h.biWidth, h.biHeight};
    }
};

// ---- rows and geometry per model -----------------------------------------

struct ModelCase {
    const char* pid;
    int rows;
    // The menu is 10 higher than its rows of 17: 8 * 17 + 10 = 146 and 5 * 17 + 10 = 95.
    int height;
    // Lets a failed case print the model's id instead of the raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& os, const ModelCase& c) { return os << c.pid; }
};

class ResMenuModelTest : public ResMenuTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(ResMenuModelTest, RowsAndHeightFollowTheModel) {
    const ModelCase& c = GetParam();
    StartProgram(c.pid);
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    EXPECT_EQ(ResPopMenu->height(), c.height);
    // The width stays the same whether the model shows 5 or 8 rows; only the height follows the
    // model.
    EXPECT_EQ(ResPopMenu->width(), 79);
    // Under the size button.
    EXPECT_EQ(ResPopMenu->pos(), MainForm->pos() + QPoint(MainForm->BTN_Res->x(), 44));
    int shown = 0;
    // Goes through the hidden rows as well. A model with 5 rows must show tags 0 to 4 and hide 5
    // to 7, so its list is cut at the end and has no gaps.
    for (int tag = 0; tag < 8; ++tag) {
        TMenuLabel* row = ResPopMenu->Rows()[tag];
        QPushButton* button = ResPopMenu->Buttons()[tag];
        EXPECT_EQ(row->isVisibleTo(ResPopMenu), tag < c.rows) << tag;
        EXPECT_EQ(button->isVisibleTo(ResPopMenu), tag < c.rows) << tag;
        // The keyboard buttons are out of sight.
        EXPECT_GE(button->x(), ResPopMenu->width());
        // Size, caption and place are checked for the shown rows only; a hidden row may lie below
        // the menu's lower edge.
        if (tag < c.rows) {
            ++shown;
            EXPECT_EQ(row->size(), QSize(77, 17));
            EXPECT_EQ(row->Caption(), "  " + QString::fromLatin1(store::kCaptureSizes[tag].Text));
            EXPECT_LE(row->geometry().bottom(), ResPopMenu->height());
        }
    }
    EXPECT_EQ(shown, c.rows);
    // The current size is marked and its button has the focus.
    EXPECT_EQ(ResPopMenu->HighlightedRow(), 4);
    // The highlight and the keyboard focus are kept on the same row, so that Enter acts on the row
    // the user sees marked.
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Buttons()[4]);
}

INSTANTIATE_TEST_SUITE_P(Models, ResMenuModelTest,
                         testing::Values(ModelCase{"c5a1", 8, 146}, ModelCase{"c5a3", 8, 146},
                                         ModelCase{"c5a4", 5, 95}, ModelCase{"c5a7", 5, 95}));

// ---- the mouse choice ---------------------------------------------------------

TEST_F(ResMenuTest, ChoosingTheSizeInForceStoresWithoutARestart) {
    StartProgram();
    // These two values are written behind the running program's back, after it has read its
    // settings. They must be gone after the click, which shows that the choice writes the stores
    // even without a restart.
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(store::kSettingValueKeyPath, store::kFRate, 3));
    ASSERT_NO_FATAL_FAILURE(WriteDwordValue(store::kPropertyValueKeyPath, store::kZoom, 250));
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    ClickRow(ResPopMenu, 4);
    // No restart: the controls are back at once and nothing waits.
    EXPECT_FALSE(ResolutionChanging);
    // An idle timer is the sign that no camera start took place.
    EXPECT_FALSE(MainForm->HideGrayBar->isActive());
    EXPECT_TRUE(MainForm->BTN_Res->isEnabled());
    EXPECT_TRUE(SettingsForm->VideoSize->isEnabled());
    EXPECT_TRUE(SettingsForm->PhotoSize->isEnabled());
    EXPECT_EQ(ButtonCaption(), "640x480");
    // The stores are written all the same.
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 4u);
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kFRate),
              static_cast<store::DWORD>(SettingsForm->FrameRate->ItemIndex()));
    // The zoom is stored 100 above the slider's value, so a slider at 0 is stored as 100. The 250
    // written above would match only a slider at 150.
    EXPECT_EQ(ReadDword(store::kPropertyValueKeyPath, store::kZoom),
              static_cast<store::DWORD>(SettingsForm->ZoomSlider->Value() + 100));
    // The form also keeps the stored zoom in memory, and that copy must agree with the store.
    EXPECT_EQ(SettingsForm->StoredZoom, SettingsForm->ZoomSlider->Value() + 100);
}

TEST_F(ResMenuTest, ANewSizeRestartsTheCameraAndIsStored) {
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    // Clicks the row directly instead of using ChooseWithMouse, which would wait until the change
    // is over and hide the state in between.
    ClickRow(ResPopMenu, 2);
    // The change runs: the size controls are locked until its reload.
    EXPECT_TRUE(ResolutionChanging);
    EXPECT_FALSE(MainForm->BTN_Res->isEnabled());
    EXPECT_EQ(ButtonCaption(), "320x240");
    // The new size is stored at the click, before the camera has come back with it.
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 2u);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ResolutionChanging; }, 10000));
    EXPECT_TRUE(MainForm->BTN_Res->isEnabled());
    EXPECT_TRUE(MainForm->DirectShow1->Ready());
    EXPECT_EQ(FormatSize(), QSize(320, 240));
    // Both size boxes of the settings window follow a choice made in the menu.
    EXPECT_EQ(SettingsForm->VideoSize->Text(), "320x240");
    EXPECT_EQ(SettingsForm->PhotoSize->Text(), "320x240");
}

TEST_F(ResMenuTest, AClickWhileAChangeRunsIsIgnored) {
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    ClickRow(ResPopMenu, 2);
    ASSERT_TRUE(ResolutionChanging);
    // A second choice before the restart's reload: the size button is
    // locked, and the row itself refuses too.
    ReleaseOn(MainForm->BTN_Res);
    EXPECT_FALSE(ResPopMenu->isVisible());
    // Calls the row's handler itself, since the hidden menu cannot be clicked. This reaches the
    // row's own guard, which has to hold even without the locked button.
    ResPopMenu->M_160x120MouseUp(ResPopMenu->M_160x120, Qt::LeftButton);
    EXPECT_EQ(ButtonCaption(), "320x240");
    // Still 2, the first choice. Had the second one gone through, row 0 would be stored here.
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 2u);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ResolutionChanging; }, 10000));
    EXPECT_EQ(FormatSize(), QSize(320, 240));
}

TEST_F(ResMenuTest, TheSizeButtonOpensNothingRightAfterACameraStart) {
    // There is deliberately no WaitForCameraStart in this test: it needs the time in which the
    // timer is still running.
    StartProgram();
    // The one-second timer of the start still runs.
    ASSERT_TRUE(MainForm->HideGrayBar->isActive());
    ReleaseOn(MainForm->BTN_Res);
    EXPECT_FALSE(ResPopMenu->isVisible());
    // From the keyboard it opens all the same, on the first row.
    MainForm->BTN_ResKeyUp(13);
    EXPECT_TRUE(ResPopMenu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return ResPopMenu->isActiveWindow(); }, 2000));
    // Opened by key the menu starts on row 0, whereas the mouse opens it on the size in force, row
    // 4.
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Button1);
    EXPECT_EQ(ResPopMenu->HighlightedRow(), 0);
}

TEST_F(ResMenuTest, TheLargestSizeLocksNightModeAndASmallerOneRestoresIt) {
    StartProgram();
    WaitForCameraStart();
    // Night mode is switched on first, so that the lock has a state to remember and the return to
    // a smaller size has something to restore.
    SettingsForm->Chk_NightMode->SetChecked(true);
    ASSERT_NO_FATAL_FAILURE(ChooseWithMouse(7));
    EXPECT_EQ(ButtonCaption(), "1600x1200");
    EXPECT_EQ(FormatSize(), QSize(1600, 1200));
    // The lock does three things: it sets the flag, clears the box and disables it. The smaller
    // size below has to undo all three.
    EXPECT_TRUE(SettingsForm->NightModeLocked);
    EXPECT_FALSE(SettingsForm->Chk_NightMode->Checked());
    EXPECT_FALSE(SettingsForm->Chk_NightMode->isEnabled());

    ASSERT_NO_FATAL_FAILURE(ChooseWithMouse(4));
    EXPECT_EQ(ButtonCaption(), "640x480");
    EXPECT_FALSE(SettingsForm->NightModeLocked);
    // The box is checked again without a click, so the earlier choice was kept while the lock was
    // on.
    EXPECT_TRUE(SettingsForm->Chk_NightMode->Checked());
    EXPECT_TRUE(SettingsForm->Chk_NightMode->isEnabled());
}

TEST_F(ResMenuTest, ASizeChangeWhileRecordingIsRefused) {
    StartProgram();
    WaitForCameraStart();
    const QPoint video = MainForm->HitArea(1).center();
    // The same spot starts the recording here and stops it at the end of the test.
    ClickAt(MainForm, video);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->DirectShow1->InRecord(); }, 10000));
    EXPECT_FALSE(MainForm->BTN_Res->isEnabled());
    EXPECT_FALSE(SettingsForm->VideoSize->isEnabled());
    EXPECT_FALSE(SettingsForm->PhotoSize->isEnabled());
    // The timer of the camera start is over by now, so it is the recording that keeps the menu
    // closed.
    ReleaseOn(MainForm->BTN_Res);
    EXPECT_FALSE(ResPopMenu->isVisible());
    EXPECT_EQ(ButtonCaption(), "640x480");
    EXPECT_EQ(FormatSize(), QSize(640, 480));
    // The recording is stopped again, past its first two seconds.
    fast_.Advance(3000);
    // Advancing the clock does not update the counter at once. The stop click waits until the
    // program itself has counted two seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->RecSeconds >= 2; }, 10000));
    ClickAt(MainForm, video);
    EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->DirectShow1->InRecord(); }, 10000));
    EXPECT_EQ(ButtonCaption(), "640x480");
}

// ---- the preview's place --------------------------------------------------------

struct PlaceCase {
    bool small;
    int row;
    // Place in the main window as x, y, width and height. In the normal window the three cases
    // share the centre 372, 320: 212 + 160, 292 + 80 and 52 + 320 across. The small window's cases
    // are centred on 289 across: 129 + 160 and 39 + 250.
    QRect preview;
    bool stretched;
    friend std::ostream& operator<<(std::ostream& os, const PlaceCase& c) {
        return os << (c.small ? "small " : "normal ") << store::kCaptureSizes[c.row].Text;
    }
};

class ResMenuPlaceTest : public ResMenuTest, public testing::WithParamInterface<PlaceCase> {
  protected:
    // The parameter can be read here because GoogleTest sets it before it constructs the fixture.
    ResMenuPlaceTest() : ResMenuTest(GetParam().small) {}
};

TEST_P(ResMenuPlaceTest, ThePreviewIsCentredOrFitted) {
    const PlaceCase& c = GetParam();
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(ChooseWithMouse(c.row));
    TMainForm* m = MainForm;
    EXPECT_EQ(m->DirectShow1->geometry(), c.preview);
    EXPECT_TRUE(m->DirectShow1->isVisible());
    // The panel for still pictures has to cover exactly the same place as the live preview, so
    // that switching between them does not move the picture.
    EXPECT_EQ(m->PicturePanel->geometry(), c.preview);
    // Stretch and AutoSize are opposites: a picture either fills the given rectangle or sets its
    // own size.
    EXPECT_EQ(m->PreviewImage->Stretch(), c.stretched);
    EXPECT_EQ(m->PreviewImage->AutoSize(), !c.stretched);
    if (c.stretched) {
        EXPECT_EQ(m->PreviewImage->size(), c.preview.size());
    }
    // The bar must be gone again once the restart is over.
    EXPECT_FALSE(m->GrayBar->isVisible());
    // The capture component runs the chosen format and shows its frames.
    const QSize format(store::kCaptureSizes[c.row].Width, store::kCaptureSizes[c.row].Height);
    EXPECT_EQ(QSize(m->DirectShow1->CaptureFormat().bmiHeader.biWidth,
                    m->DirectShow1->CaptureFormat().bmiHeader.biHeight),
              format);
    EXPECT_TRUE(m->DirectShow1->Ready());
    // The frame keeps the size of the chosen format even when the preview is stretched: row 6 is
    // shown in 640 by 480 in the normal window, but its frame is not scaled.
    const QImage frame = GrabFrame(m->DirectShow1);
    EXPECT_EQ(frame.size(), format);
}

INSTANTIATE_TEST_SUITE_P(Places, ResMenuPlaceTest,
                         testing::Values(PlaceCase{false, 2, {212, 200, 320, 240}, false},
                                         PlaceCase{false, 0, {292, 260, 160, 120}, false},
                                         PlaceCase{false, 6, {52, 80, 640, 480}, true},
                                         PlaceCase{true, 2, {129, 129, 320, 240}, false},
                                         PlaceCase{true, 6, {39, 62, 500, 375}, true}));

// ---- the keyboard ------------------------------------------------------------------

TEST_F(ResMenuTest, EnterChangesTheSizeWithoutStoringIt) {
    StartProgram();
    WaitForCameraStart();
    // 13 is the Enter key. The menu opens on row 0, from which the steps below are counted.
    MainForm->BTN_ResKeyUp(13);
    ASSERT_TRUE(QTest::qWaitFor([] { return ResPopMenu->isActiveWindow(); }, 2000));
    // Down twice: the focus and the highlight move to 320x240.
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Down));
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Button3);
    EXPECT_EQ(ResPopMenu->HighlightedRow(), 2);
    // Up from the first row goes round to the last shown one.
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Up));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Up));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Up));
    // Three steps up from row 2 pass rows 1 and 0 and wrap to row 7, the eighth button.
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Button8);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Tab));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Tab));
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Tab));
    // Tab moves like Down and wraps as well: from row 7 to 0, 1 and 2.
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Button3);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Return));
    EXPECT_FALSE(ResPopMenu->isVisible());
    EXPECT_EQ(ButtonCaption(), "320x240");
    // Enter neither raises the busy flag nor stores the size.
    EXPECT_FALSE(ResolutionChanging);
    // 4 is still the size from before. This is the difference from a mouse choice, which stores
    // the new row at once.
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 4u);
    // The busy flag cannot be waited for here because Enter does not raise it, so the test waits
    // for the camera's start instead.
    WaitForCameraStart();
    EXPECT_EQ(FormatSize(), QSize(320, 240));
    // Read a second time, because the reload after the restart could also have written the new
    // size.
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 4u);
}

TEST_F(ResMenuTest, EscapeAndDeactivationHideTheMenuWithoutAChange) {
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    // Row 6 differs from the size in force, so an Escape that chose the marked row would change
    // the button's caption.
    HoverRow(ResPopMenu, 6);
    // Hovering moves the highlight and the focus.
    EXPECT_EQ(ResPopMenu->HighlightedRow(), 6);
    EXPECT_EQ(QApplication::focusWidget(), ResPopMenu->Button7);
    ASSERT_NO_FATAL_FAILURE(Key(Qt::Key_Escape));
    EXPECT_FALSE(ResPopMenu->isVisible());
    EXPECT_EQ(ButtonCaption(), "640x480");

    ReleaseOn(MainForm->BTN_Res);
    ASSERT_TRUE(QTest::qWaitFor([] { return ResPopMenu->isActiveWindow(); }, 2000));
    // Activating another window is what hides the menu here. This happens through the event loop,
    // hence the wait that follows.
    MainForm->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([] { return !ResPopMenu->isVisible(); }, 2000));
    EXPECT_EQ(ButtonCaption(), "640x480");
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 4u);
}

TEST_F(ResMenuTest, AnyMouseButtonChooses) {
    StartProgram();
    ASSERT_NO_FATAL_FAILURE(OpenWithMouse());
    // Row 3 is chosen with the right button, and the caption and the store change at the click.
    // The test need not wait for the camera.
    ClickRow(ResPopMenu, 3, Qt::RightButton);
    EXPECT_EQ(ButtonCaption(), "352x288");
    EXPECT_EQ(ReadDword(store::kSettingValueKeyPath, store::kSizeIndex), 3u);
}

TEST_F(ResMenuTest, ASizeOutsideTheListChangesNothing) {
    StartProgram();
    WaitForCameraStart();
    // The valid rows are 0 to 7, so -1 and 8 are the nearest numbers outside.
    for (int n : {-1, 8, 1000}) {
        TResPopMenu::ApplyResolution(n);
        EXPECT_EQ(ButtonCaption(), "640x480") << n;
        // A refused number must not leave the size controls locked: with no restart to follow, no
        // reload would unlock them.
        EXPECT_TRUE(MainForm->BTN_Res->isEnabled()) << n;
        EXPECT_TRUE(SettingsForm->VideoSize->isEnabled()) << n;
        EXPECT_FALSE(ResolutionChanging) << n;
    }
    // -1 is the value for no marked row, so it is accepted here although it is not a size.
    ResPopMenu->HighlightRow(-1);
    EXPECT_EQ(ResPopMenu->HighlightedRow(), -1);
}

}  // namespace
}  // namespace velmo::app::test
