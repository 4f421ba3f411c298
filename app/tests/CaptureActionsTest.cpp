// The capture buttons end to end on the simulated camera and microphone: a
// photo, a video and a sound recording each reviewed, saved or deleted, with
// every written file read back by an independent reader; the counters, the
// two-second rule, a full disk, failed moves and a held file.
#include "CaptureTestSupport.h"

#include <capture/PictureWriter.h>
#include <framefilter/MyTransFilter.h>
#include <os/Files.h>
#include <os/LanguageModule.h>
#include <os/RecordingFiles.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QDir>

#include <cstdint>
#include <fstream>

#include <fcntl.h>
#include <set>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmo::app::test {
namespace {

// Reddish pixels in the top-left corner, where the date stamp goes.
int RedPixelsTopLeft(const QImage& image) {
    int red = 0;
    // The search area is at most 200 by 40 pixels and shrinks with a smaller image, so pixelColor
    // is not asked for a point outside it. A 640x480 picture gives 8000 pixels to look at.
    for (int y = 0; y < std::min(image.height(), 40); ++y)
        for (int x = 0; x < std::min(image.width(), 200); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red must be strong and both other channels weak, so white (255, 255, 255) or orange
            // (255, 165, 0) does not count. The margins leave room for JPEG, which shifts a pure
            // red slightly.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    return red;
}

// Whether the frame filter's overlay mask draws anything.
bool MaskHasInk(const std::vector<BYTE>& mask) {
    // An empty mask holds no non-zero byte and so gives false, the same answer as a mask that was
    // cleared. Callers that wait for ink to appear or go need not tell the two apart.
    return std::any_of(mask.begin(), mask.end(), [](BYTE b) { return b != 0; });
}

// A baseline JPEG has its frame header SOF0 (FF C0) and no progressive SOF2.
bool IsBaselineJpeg(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    // The whole file is searched instead of walking its segments. That works for scan data too:
    // there an FF byte is followed by a stuffed 00 or a restart marker, so FF C2 cannot turn up
    // among the coded pixels. A file that cannot be opened has already returned false above.
    return data.startsWith("\xFF\xD8") && data.contains("\xFF\xC0") && !data.contains("\xFF\xC2");
}

// One row of the photo test. The name is the ending of the written file's name as well as the
// source of the test's name, and exportFile is the index selected in the export list.
struct PhotoCase {
    const char* name;
    int exportFile;  // 0 JPEG, 1 BMP
    bool dateStamp;
    const char* format;  // what an independent reader says the file is
};

class PhotoSaveTest : public CaptureTest, public testing::WithParamInterface<PhotoCase> {};

TEST_P(PhotoSaveTest, StillIsReviewedSavedAndReadBack) {
    const PhotoCase& c = GetParam();
    TMainForm* form = Start();
    ASSERT_TRUE(form->DirectShow1->Ready());
    SettingsForm->ExportFile->SetItemIndex(c.exportFile);
    SettingsForm->PicShowDate->SetChecked(c.dateStamp);

    // The click index counts from 0 while the form's buttons count from 1: index 0 belongs to
    // Button1, 1 to Button2 and 2 to Button3. The photo's own button is locked during its review,
    // as the checks below show.
    ClickCaptureButton(0);
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_EQ(form->CaptureMode, 0);
    EXPECT_TRUE(form->PicturePanel->isVisible());
    EXPECT_TRUE(form->SaveBtn->isVisible());
    EXPECT_TRUE(form->DeleteBtn->isVisible());
    EXPECT_FALSE(form->PreviewBtn->isVisible());
    // The photo offsets: Save at the bar's left + 190, Delete 90 further on.
    EXPECT_EQ(form->SaveBtn->x(), form->GrayBar->x() + 190);
    EXPECT_EQ(form->DeleteBtn->x(), form->SaveBtn->x() + 90);
    EXPECT_FALSE(form->BTN_Res->isEnabled());
    EXPECT_FALSE(SettingsForm->PhotoSize->isEnabled());
    EXPECT_FALSE(SettingsForm->VideoSize->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    // Nothing changes under the still while the review waits.
    const QImage still = form->PreviewImage->Picture();
    ASSERT_EQ(still.size(), QSize(640, 480));

    const std::string path = Out(std::string("photo_") + c.name);
    // The answer has to be queued before the click, because the click itself runs the save dialog
    // and takes its result from the script.
    scripted_.QueueSaveAnswer(path);
    ClickWidget(form->SaveBtn);

    const auto saves = CallsOf(os::DialogCall::Kind::kSaveFile);
    // An ASSERT and not an EXPECT: the lines below index saves[0], and with an empty list the test
    // must stop here instead of reading past its end.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].save.title, "Save Picture");
    EXPECT_EQ(saves[0].save.defaultExtension, c.exportFile == 0 ? ".jpg" : ".bmp");
    EXPECT_EQ(saves[0].save.filter, c.exportFile == 0 ? "JPEG Image Files (*.jpg)|*.jpg;*.jpeg"
                                                      : "Bitmaps (*.bmp)|*.bmp");
    QImage written(QString::fromStdString(path), c.format);
    ASSERT_FALSE(written.isNull()) << path;
    EXPECT_EQ(written.size(), QSize(640, 480));
    if (c.exportFile == 0) {
        EXPECT_TRUE(IsBaselineJpeg(path));
    }
    if (c.dateStamp) {
        // Thirty of the 8000 examined pixels is a low bar that a few thin strokes of text reach,
        // so the check does not depend on the font or on the date shown.
        EXPECT_GT(RedPixelsTopLeft(written), 30);
    } else {
        // Zero is not demanded, since the scene itself may have red in this corner. An undated
        // file has to show the same count as the still it came from.
        EXPECT_EQ(RedPixelsTopLeft(written), RedPixelsTopLeft(still));
    }
    // "File saved!", the shot sound, and the review is over.
    const auto sounds = CallsOf(os::DialogCall::Kind::kPlayShotSound);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NE(sounds[0].text.find("ShotSound.wav"), std::string::npos);
    EXPECT_EQ(form->GrayBar->Caption(), "File saved!");
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(form->PicturePanel->isVisible());
    EXPECT_TRUE(form->BTN_Res->isEnabled());
    EXPECT_TRUE(SettingsForm->PhotoSize->isEnabled());
    EXPECT_TRUE(Messages().empty());
}

// Both export types are crossed with the stamp on and off, so a stamp that reaches just one of the
// two writers fails one row.
INSTANTIATE_TEST_SUITE_P(Formats, PhotoSaveTest,
                         testing::Values(PhotoCase{"jpeg.jpg", 0, false, "JPG"},
                                         PhotoCase{"jpeg_dated.jpg", 0, true, "JPG"},
                                         PhotoCase{"bitmap.bmp", 1, false, "BMP"},
                                         PhotoCase{"bitmap_dated.bmp", 1, true, "BMP"}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Test names in this framework may hold letters, digits and
                             // underscores but no dots, so "jpeg.jpg" becomes "jpeg_jpg".
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// saveInBar is compared with the button's x on the form, so the rows give it as the bar's left
// edge plus the language's offset. For 1049 in the normal layout that is 52 + 205 = 257, which
// puts Delete at 347.
struct OffsetCase {
    int language;
    bool small;
    int saveInBar;  // the photo Save button's left inside the gray bar
};

class ReviewOffsetTest : public CaptureTest, public testing::WithParamInterface<OffsetCase> {
  protected:
    // The layout goes to the base constructor, so it is settled before the test body runs.
    // GetParam() may be used here because the framework sets the parameter before it builds the
    // fixture.
    ReviewOffsetTest() : CaptureTest(GetParam().small) {}
};

// The photo review's buttons sit by language and layout: Save at the gray
// bar's own left plus the table's offset, Delete 90 further on.
TEST_P(ReviewOffsetTest, PhotoButtonsSitByLanguageAndLayout) {
    const OffsetCase& c = GetParam();
    // The language is a global and is set before Start(), so the form comes up with it already in
    // force.
    UiLanguageId = c.language;
    TMainForm* form = Start();
    ClickCaptureButton(0);
    ASSERT_TRUE(form->ReviewPending);
    EXPECT_EQ(form->GrayBar->x(), c.small ? 39 : 52);
    EXPECT_EQ(form->SaveBtn->x(), c.saveInBar);
    EXPECT_EQ(form->DeleteBtn->x(), c.saveInBar + 90);
    EXPECT_FALSE(form->PreviewBtn->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ReviewOffsetTest,
    testing::Values(OffsetCase{1049, false, 52 + 205}, OffsetCase{1049, true, 39 + 135},
                    OffsetCase{1044, false, 52 + 200}, OffsetCase{1032, true, 39 + 125},
                    OffsetCase{1046, false, 52 + 203}, OffsetCase{1031, false, 52 + 190},
                    OffsetCase{2052, true, 39 + 120}),
    [](const auto& info) {
        return std::to_string(info.param.language) + (info.param.small ? "_small" : "_normal");
    });

// The About rectangle shares the preview's corner but is slightly larger: two rows taller in the
// normal layout (482 against 480), two pixels more each way in the small one (502x377 against
// 500x375). That is why the test asks for containment as well as for the exact geometry.
struct CoverCase {
    bool small;
    QRect preview;
    QRect about;
};

class ReviewCoverTest : public CaptureTest, public testing::WithParamInterface<CoverCase> {
  protected:
    ReviewCoverTest() : CaptureTest(GetParam().small) {}
};

// The review still and the About picture lie on the live preview's place in
// both layouts: nothing of the live picture shows around the still, and
// neither reaches the capture buttons below.
TEST_P(ReviewCoverTest, StillAndAboutLieOverThePreview) {
    const CoverCase& c = GetParam();
    {
        // The About picture comes from the program folder.
        store::KeyValueStore& st = store::CurrentUserStore();
        // The key lives in its own block, so it is released before Start(), and the program folder
        // is already stored when the form comes up.
        store::ScopedKey root(st);
        ASSERT_EQ(root.Open(store::kRootKeyPath), store::ERROR_SUCCESS);
        ASSERT_EQ(store::WriteText(st, root.Get(), store::kProgPath, ProgramDir()),
                  store::ERROR_SUCCESS);
    }
    TMainForm* form = Start();
    ASSERT_EQ(form->DirectShow1->geometry(), c.preview);

    ClickCaptureButton(0);
    ASSERT_TRUE(form->ReviewPending);
    ASSERT_TRUE(form->PicturePanel->isVisible());
    EXPECT_EQ(form->PicturePanel->geometry(), c.preview);
    // The image is placed relative to the panel that holds it, hence the origin at (0, 0) where
    // the panel itself sits at the preview's corner. Together the two checks leave no gap at the
    // edges.
    EXPECT_EQ(form->PreviewImage->geometry(), QRect(QPoint(0, 0), c.preview.size()));
    // What the window shows over the preview, above the review bar, is the
    // still's panel alone.
    const QRect above(c.preview.topLeft(), QPoint(c.preview.right(), form->GrayBar->y() - 1));
    // Grabbing the form draws its children too, so a strip of live picture beside the still or a
    // widget on top of it would make the two images differ. Both are brought to one pixel format
    // first, as images of different formats do not compare equal.
    const QImage window = form->grab(above).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage panel = form->PicturePanel->grab(QRect(QPoint(0, 0), above.size()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(window, panel);
    ClickWidget(form->DeleteBtn);
    ASSERT_FALSE(form->ReviewPending);

    // The menu's handler is called directly, without opening the menu. The photo review was ended
    // just before, so the About picture is measured with no still on screen.
    FuncPopMenu->M_AboutClick();
    ASSERT_TRUE(form->AboutPanel->isVisible());
    EXPECT_EQ(form->AboutPanel->geometry(), c.about);
    EXPECT_TRUE(form->AboutPanel->geometry().contains(c.preview));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(form->AboutPanel->geometry().intersects(form->HitArea(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReviewCoverTest,
                         testing::Values(CoverCase{false, {52, 80, 640, 480}, {52, 80, 640, 482}},
                                         CoverCase{true, {39, 62, 500, 375}, {39, 62, 502, 377}}),
                         [](const auto& info) { return info.param.small ? "small" : "normal"; });

class PhotoReviewTest : public CaptureTest {};

// A cancelled dialog keeps the review; Delete ends it without a file; an
// export type that is neither JPEG nor BMP ends the review without writing.
TEST_F(PhotoReviewTest, CancelKeepsDeleteAndUnknownTypeEndWithoutFile) {
    TMainForm* form = Start();
    ClickCaptureButton(0);
    ASSERT_TRUE(form->ReviewPending);
    // An empty optional stands for a dialog that was cancelled. The review must then remain
    // complete enough for Delete to work on the next click.
    scripted_.QueueSaveAnswer(std::nullopt);
    ClickWidget(form->SaveBtn);
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(form->PicturePanel->isVisible());
    ClickWidget(form->DeleteBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(form->PicturePanel->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());

    // The list already holds JPEG at 0 and BMP at 1, so the added entry gets index 2, a value that
    // no writer handles.
    SettingsForm->ExportFile->Add("PNG");
    SettingsForm->ExportFile->SetItemIndex(2);
    ClickCaptureButton(0);
    ASSERT_TRUE(form->ReviewPending);
    ClickWidget(form->SaveBtn);
    // The count still stems from the cancelled dialog. The unknown type ends the review before a
    // dialog opens, which is also why no answer is queued for this second Save.
    EXPECT_TRUE(CallsOf(os::DialogCall::Kind::kSaveFile).size() == 1u);  // only the first
    // Two stills were taken but the log holds one sound, so the sound goes with Save and not with
    // taking the picture.
    EXPECT_EQ(CallsOf(os::DialogCall::Kind::kPlayShotSound).size(), 1u);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_TRUE(std::filesystem::is_empty(temp_ / "out"));
}

// A photo that cannot be written stays in the review with the message of
// the reason instead of vanishing silently.
TEST_F(PhotoReviewTest, PhotoIntoMissingFolderKeepsTheReview) {
    TMainForm* form = Start();
    ClickCaptureButton(0);
    // The folder "missing" is not created by the test, so the write fails at opening the file. A
    // photo gets the same message here as a video whose move ends in a folder that does not exist.
    scripted_.QueueSaveAnswer(temp_ / "missing/photo.jpg");
    ClickWidget(form->SaveBtn);
    EXPECT_EQ(Messages(), std::vector<std::string>{kMsgClosePlayer});
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(form->SaveBtn->isVisible());
    // The retry shows that the failed write did not use up the still: the same review can be saved
    // again without taking a new photo.
    scripted_.QueueSaveAnswer(Out("second.jpg"));
    ClickWidget(form->SaveBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(QImage(QString::fromStdString(Out("second.jpg"))).isNull());
}

// ---------------------------------------------------------------- video

class VideoRecordTest : public CaptureTest {};

// One recording is followed from start to saved file, then a second start on the same form shows
// what becomes of the first one's temporary name. The steps build on each other, so their order
// matters: the second start needs the first review to be over and the preview ready again.
TEST_F(VideoRecordTest, RecordedReviewedSavedAndTheNextStartDeletesTheOldTemporaryFile) {
    TMainForm* form = Start();
    ASSERT_TRUE(SettingsForm->Chk_CapAudio->Checked());
    // Switched on beforehand, so that both halves can be seen: off while recording, and on again
    // after the stop. Had it been off from the start, a lost setting would go unnoticed.
    SettingsForm->Chk_NightMode->SetChecked(true);
    ClickCaptureButton(1);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    EXPECT_EQ(form->CaptureMode, 1);
    EXPECT_EQ(form->VideoTempFile, form->TempDir + "videotmp0001.avi");
    // The counter is already stored while the recording runs, not first at Save. Its value 1 is
    // what the name shows with four digits, 0001.
    EXPECT_EQ(ReadRootDword(store::kVidFileID), 1u);
    EXPECT_TRUE(form->RecTimer->isActive());
    EXPECT_FALSE(SettingsForm->Chk_NightMode->Checked());  // off while recording
    EXPECT_FALSE(SettingsForm->VideoSize->isEnabled());
    EXPECT_FALSE(SettingsForm->Chk_CapAudio->isEnabled());
    // The list of microphones stays open during a video, whereas a sound recording locks it along
    // with the video sizes.
    EXPECT_TRUE(SettingsForm->AudioList->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    // The button that started the recording is left enabled because a click on it is also the way
    // to stop.
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());

    // A second click within two seconds is ignored.
    RecordFor(1000, 600);
    ClickCaptureButton(1);
    EXPECT_TRUE(form->DirectShow1->InRecord());
    EXPECT_FALSE(form->ReviewPending);
    // The counter reads one second, so the click above fell inside the two-second limit. The
    // recording must run on as if nothing had been pressed; the click that does stop it comes
    // after a further RecordFor(3000).
    EXPECT_EQ(form->GrayBar->Caption(), "00 : 00 : 01");
    // The video button blinks between its two recording images.
    form->RecTimerTimer();
    // The timer's handler is called by hand twice, and no events are pumped in between that could
    // add a tick. Which image comes first depends on the ticks so far, so the two states are
    // compared as a set: a button stuck on one image would give {4} instead of {4, 5}.
    const int first = form->ButtonState[1];
    form->RecTimerTimer();
    EXPECT_EQ(std::set<int>({first, form->ButtonState[1]}), std::set<int>({4, 5}));

    RecordFor(3000);
    ClickCaptureButton(1);
    ASSERT_FALSE(form->DirectShow1->InRecord());
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(form->PicturePanel->isVisible());
    EXPECT_TRUE(form->PreviewBtn->isVisible());
    // A video review has three buttons in a row at fixed places 88 pixels apart (192, 280, 368),
    // unlike the photo review with its two buttons 90 apart.
    EXPECT_EQ(form->PreviewBtn->x(), 192);
    EXPECT_EQ(form->SaveBtn->x(), 280);
    EXPECT_EQ(form->DeleteBtn->x(), 368);
    EXPECT_TRUE(SettingsForm->Chk_NightMode->Checked());  // back as it was
    EXPECT_FALSE(form->RecTimer->isActive());

    // Preview plays the temporary file; the review stays.
    ClickWidget(form->PreviewBtn);
    const auto shell = scripted_.Calls();
    // Two ways of playing the file count: handing it to the desktop's default program, or starting
    // gst-play-1.0 with the file as its one argument. The size of argv is tested first, so its
    // elements are read only when both are there.
    const bool played = std::any_of(shell.begin(), shell.end(), [&](const os::DialogCall& c) {
        return (c.kind == os::DialogCall::Kind::kShellExecute && c.text == form->VideoTempFile) ||
               (c.kind == os::DialogCall::Kind::kStartProgram && c.argv.size() == 2 &&
                c.argv[0] == "gst-play-1.0" && c.argv[1] == form->VideoTempFile);
    });
    EXPECT_TRUE(played);
    EXPECT_TRUE(form->ReviewPending);

    // Saved under a name without extension: ".avi" is appended.
    scripted_.QueueSaveAnswer(Out("holiday"));
    ClickWidget(form->SaveBtn);
    const auto saves = CallsOf(os::DialogCall::Kind::kSaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].save.title, "Save Video");
    EXPECT_EQ(saves[0].save.filter, "Video File (*.avi)|*.avi");
    EXPECT_FALSE(form->ReviewPending);
    // Save moves the recording instead of copying it, so nothing may stay behind under the
    // temporary name.
    EXPECT_FALSE(os::FileExists(form->VideoTempFile));
    const DecodeReport decoded = Decode(Out("holiday.avi"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // Lower bounds instead of exact lengths, since the number of frames captured varies with the
    // load on the machine. They still catch a file that has a header but hardly any content.
    EXPECT_GT(decoded.video.buffers, 5);
    EXPECT_GT(decoded.audio.buffers, 0);  // "Capture Audio" was on
    EXPECT_GT(decoded.video.endSeconds, 0.3);
    EXPECT_GT(decoded.audio.endSeconds, 0.3);
    PumpUntil([&] { return form->DirectShow1->Ready(); }, 5000);
    EXPECT_TRUE(form->DirectShow1->Ready());  // the preview again

    // Whatever lies under the previous temporary name goes at the next start.
    const std::string old = form->VideoTempFile;
    QFile leftover(QString::fromStdString(old));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    ClickCaptureButton(1);
    EXPECT_FALSE(os::FileExists(old));
    EXPECT_EQ(form->VideoTempFile, form->TempDir + "videotmp0002.avi");
    RecordFor(3000, 300);
    ClickCaptureButton(1);
    ClickWidget(form->DeleteBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(os::FileExists(form->VideoTempFile));
}

// The compressor mode is written to the store before Start(), so the form comes up with Windows
// Media and picks the name, the extension and the dialog's filter to match.
TEST_F(VideoRecordTest, WindowsMediaByCompressorModeKeepsANameThatHoldsWmv) {
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kCompressorMode, 1));
    TMainForm* form = Start();
    ClickCaptureButton(1);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    EXPECT_EQ(form->DirectShow1->CompressorName(), "WMV");
    EXPECT_EQ(form->VideoTempFile, form->TempDir + "videotmp0001.wmv");
    RecordFor(3000);
    ClickCaptureButton(1);
    ASSERT_TRUE(form->ReviewPending);
    // The extension is appended to a name that does not contain it. "holiday" became "holiday.avi"
    // above, but "clip.wmv.bak" already has ".wmv" in its middle and is kept as it stands, so
    // "clip.wmv.bak.wmv" must not exist.
    scripted_.QueueSaveAnswer(Out("clip.wmv.bak"));
    ClickWidget(form->SaveBtn);
    EXPECT_EQ(CallsOf(os::DialogCall::Kind::kSaveFile)[0].save.filter,
              "Windows Media Movie (*.wmv)|*.wmv");
    EXPECT_FALSE(os::FileExists(Out("clip.wmv.bak.wmv")));
    const DecodeReport decoded = Decode(Out("clip.wmv.bak"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.video.buffers, 5);
    EXPECT_GT(decoded.video.endSeconds, 0.3);
}

TEST_F(VideoRecordTest, CounterAfter9999IsOneAgainAndStored) {
    // The temporary names have room for four digits. After 9999 the count goes to 1, not to 10000
    // or 0, and the stored value follows. Video and sound keep separate counters, so both are set
    // and both are checked.
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kVidFileID, 9999));
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kAudFileID, 9999));
    TMainForm* form = Start();
    ClickCaptureButton(1);
    EXPECT_EQ(form->VideoTempFile, form->TempDir + "videotmp0001.avi");
    EXPECT_EQ(ReadRootDword(store::kVidFileID), 1u);
    RecordFor(3000, 200);
    ClickCaptureButton(1);
    // The video's review is ended here before the sound button is used.
    ClickWidget(form->DeleteBtn);
    ClickCaptureButton(2);
    EXPECT_EQ(form->AudioTempFile, form->TempDir + "audiotmp0001.wav");
    EXPECT_EQ(ReadRootDword(store::kAudFileID), 1u);
}

// A stop with no still to take shows a black frame of the capture size.
TEST_F(VideoRecordTest, StopWithoutStillShowsBlack) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    RecordFor(3000, 300);
    // The stop is called directly instead of through the button, because the argument is what
    // matters: with false no still is taken from the camera, and the review has to fill its
    // picture some other way.
    form->ToggleVideoRecord(false);
    ASSERT_TRUE(form->ReviewPending);
    const QImage& frame = form->PreviewImage->Picture();
    // The size is asserted first, since the pixels read below have to lie inside the image. A
    // frame of the wrong size would stop the test here.
    ASSERT_EQ(frame.size(), QSize(640, 480));
    EXPECT_EQ(frame.pixelColor(320, 240), QColor(Qt::black));
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(Qt::black));
}

// Makes a folder immutable (nothing is created in it or removed from it) or
// lets it go again; false where the file system or the user cannot.
bool SetImmutable(const std::string& dir, bool on) {
    // O_DIRECTORY makes the open fail on a plain file, so the flag cannot land on a recording by
    // mistake.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The present flags are read and one bit in them is changed, so the folder's other attributes
    // survive. If reading fails, the && below skips the write; otherwise the zero in flags would
    // be stored and wipe them.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The immutable attribute holds for root as well, which ordinary permission bits do not, and
    // that lets the failure be produced in a test run as root.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- failed moves

struct MoveFailureCase {
    const char* name;
    const char* expected;
};

class SaveFailureTest : public CaptureTest, public testing::WithParamInterface<MoveFailureCase> {
  protected:
    // Makes the destination folder fail the way the case names.
    std::string Destination(const std::string& name) {
        // Returns a path at which the save must fail, or an empty string when this machine cannot
        // produce the failure and the test should be skipped. A name other than the two tested for
        // here falls through to the immutable folder.
        const std::string kind = GetParam().name;
        if (kind == "missing_folder")
            return temp_ / "nowhere/clip.avi";
        const std::string dir = temp_ / ("dest_" + kind);
        if (kind == "full_disk") {
            // 64 KB is far less than a recording of a few seconds needs, so the move starts and
            // then runs out of room.
            tmpfs_ = std::make_unique<ScopedTmpfs>(dir, "64k");
            if (!tmpfs_->Mounted())
                return {};
        } else {
            std::filesystem::create_directories(dir);
            immutable_ = dir;
            if (!SetImmutable(dir, true))
                return {};
        }
        return dir + "/" + name;
    }
    // This body runs before the base fixture's destructor. An immutable folder refuses to have
    // entries removed, so it has to be released before the temporary tree can be cleared.
    ~SaveFailureTest() override {
        if (!immutable_.empty()) {
            EXPECT_TRUE(SetImmutable(immutable_, false)) << immutable_;
        }
    }
    // A member, not a local in Destination(), so that the small file system outlasts that call and
    // is there for the whole test.
    std::unique_ptr<ScopedTmpfs> tmpfs_;
    std::string immutable_;
};

TEST_P(SaveFailureTest, FailedMoveShowsItsMessageAndKeepsTheRecording) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    RecordFor(3000);
    ClickCaptureButton(1);
    ASSERT_TRUE(form->ReviewPending);
    // The destination is prepared after the recording has stopped, so the failure touches the save
    // and not the capture.
    const std::string target = Destination("clip.avi");
    if (target.empty())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Noted before the failing save. The temporary file must have the same size afterwards, which
    // rules out a move that had already cut or eaten part of the source.
    const std::uintmax_t size = std::filesystem::file_size(form->VideoTempFile);

    scripted_.QueueSaveAnswer(target);
    ClickWidget(form->SaveBtn);
    EXPECT_EQ(Messages(), std::vector<std::string>{GetParam().expected});
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(form->SaveBtn->isVisible());
    EXPECT_TRUE(form->PreviewBtn->isVisible());
    // An empty caption means that "File saved!" was not shown for a save that failed.
    EXPECT_EQ(form->GrayBar->Caption(), "");
    // On the full disk some bytes may well have been written before the failure. None of them may
    // be left under the chosen name, where they would look like a finished video.
    EXPECT_FALSE(os::FileExists(target));
    ASSERT_TRUE(os::FileExists(form->VideoTempFile));
    EXPECT_EQ(std::filesystem::file_size(form->VideoTempFile), size);

    // Save again somewhere that works: the whole recording arrives.
    scripted_.QueueSaveAnswer(Out("rescued.avi"));
    ClickWidget(form->SaveBtn);
    EXPECT_FALSE(form->ReviewPending);
    const DecodeReport decoded = Decode(Out("rescued.avi"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.video.buffers, 5);
}

INSTANTIATE_TEST_SUITE_P(Reasons, SaveFailureTest,
                         testing::Values(MoveFailureCase{"missing_folder", kMsgClosePlayer},
                                         MoveFailureCase{"access_denied", kMsgAccessDenied},
                                         MoveFailureCase{"full_disk", kMsgDiskFullOnSave}),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveOverExistingTest : public CaptureTest {};

// An existing file of the chosen name is replaced only by the whole recording.
TEST_F(SaveOverExistingTest, ExistingFileIsReplacedByTheWholeRecording) {
    TMainForm* form = Start();
    {
        // The block closes the file, and so flushes it, before the save runs. The old content is
        // 13 bytes long, too short to be mistaken for the recording by the size check below.
        QFile old(QString::fromStdString(Out("clip.avi")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older clip");
    }
    ClickCaptureButton(1);
    RecordFor(3000);
    ClickCaptureButton(1);
    // Measured now, because after the save the temporary file is gone and there would be nothing
    // left to compare with.
    const std::uintmax_t size = std::filesystem::file_size(form->VideoTempFile);
    scripted_.QueueSaveAnswer(Out("clip.avi"));
    ClickWidget(form->SaveBtn);
    EXPECT_FALSE(form->ReviewPending);
    // Equal sizes exclude both a recording appended to the old content and one that was cut short.
    EXPECT_EQ(std::filesystem::file_size(Out("clip.avi")), size);
    EXPECT_TRUE(Decode(Out("clip.avi")).ok);
    // An intermediate file with ".part" in its name must not be left next to the result.
    for (const auto& e : std::filesystem::directory_iterator(temp_ / "out"))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

// ---------------------------------------------------------------- delete

class DeleteHeldFileTest : public CaptureTest {};

// Linux lets an open file be unlinked, so a plain delete would succeed here. The refusal has to
// come from the program noticing that the file is held, and a read-only descriptor in the same
// process is enough to cause it. Once it is closed, the same button deletes.
TEST_F(DeleteHeldFileTest, FileHeldOpenGivesMessage3AndKeepsTheReview) {
    TMainForm* form = Start();
    ClickCaptureButton(1);
    RecordFor(3000, 400);
    ClickCaptureButton(1);
    ASSERT_TRUE(form->ReviewPending);
    const int held = ::open(form->VideoTempFile.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ClickWidget(form->DeleteBtn);
    EXPECT_EQ(Messages(), std::vector<std::string>{kMsgCannotDelete});
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_TRUE(os::FileExists(form->VideoTempFile));
    ::close(held);
    ClickWidget(form->DeleteBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_FALSE(os::FileExists(form->VideoTempFile));
}

// A recording the folder will not give up keeps its review as a held one
// does: left behind, it would come back as a recovered recording.
class DeleteRefusedTest : public CaptureTest {
  protected:
    // Covers the ways out of the test that skip Unlock(), such as a failed ASSERT. After a normal
    // round immutable_ is empty and nothing is done.
    ~DeleteRefusedTest() override {
        if (!immutable_.empty()) {
            EXPECT_TRUE(SetImmutable(immutable_, false)) << immutable_;
        }
    }
    // Locks the folder of file; false where that cannot be done.
    bool LockFolderOf(const std::string& file) {
        const std::string dir = std::filesystem::path(file).parent_path();
        if (!SetImmutable(dir, true))
            return false;
        // Remembered only once the lock holds, so the destructor does not try to release a folder
        // that was never locked.
        immutable_ = dir;
        return true;
    }
    // ASSERT leaves just this helper, not the test that called it. The caller therefore wraps the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Unlock() {
        ASSERT_TRUE(SetImmutable(immutable_, false)) << immutable_;
        // Forgotten after release, so the destructor leaves the folder alone and the next round
        // can lock it again.
        immutable_.clear();
    }
    std::string immutable_;
};

TEST_F(DeleteRefusedTest, AFailedDeleteGivesMessage3AndKeepsTheReview) {
    TMainForm* form = Start();
    form->DirectShow1->SetAudioCompressorName("WAV");
    // Messages() returns the messages of the whole test, so the expected list grows with the loop:
    // one entry after the video round, two after the sound round. It must not grow at the second
    // Delete, which succeeds.
    std::vector<std::string> shown;
    for (const int button : {1, 2}) {
        SCOPED_TRACE(button == 1 ? "video" : "sound");
        // The round before ended a review, after which the preview has to be running again before
        // a new recording can start.
        ASSERT_TRUE(PumpUntil([&] { return form->DirectShow1->Ready(); }));
        ClickCaptureButton(button);
        RecordFor(3000, 400);
        ClickCaptureButton(button);
        ASSERT_TRUE(form->ReviewPending);
        // Copied, and chosen by button, because video and sound keep their temporary names in
        // separate fields of the form.
        const std::string file = button == 1 ? form->VideoTempFile : form->AudioTempFile;
        ASSERT_TRUE(os::FileExists(file));
        if (!LockFolderOf(file))
            GTEST_SKIP() << "folders cannot be made immutable here";
        ClickWidget(form->DeleteBtn);
        shown.push_back(kMsgCannotDelete);
        EXPECT_EQ(Messages(), shown);
        EXPECT_TRUE(form->ReviewPending);
        EXPECT_TRUE(os::FileExists(file));
        ASSERT_NO_FATAL_FAILURE(Unlock());
        ClickWidget(form->DeleteBtn);
        EXPECT_EQ(Messages(), shown);
        EXPECT_FALSE(form->ReviewPending);
        EXPECT_FALSE(os::FileExists(file));
    }
}

// ---------------------------------------------------------------- audio

struct AudioCase {
    const char* name;
    DWORD compressorMode;
    const char* tempExtension;
    const char* filter;
};

class AudioRecordTest : public CaptureTest, public testing::WithParamInterface<AudioCase> {};

TEST_P(AudioRecordTest, SoundIsRecordedWithAudioOnlyMixedAndSaved) {
    const AudioCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kCompressorMode, c.compressorMode));
    TMainForm* form = Start();
    // Mode 1 brings Windows Media audio by itself. For mode 0 the test names the WAV compressor,
    // which gives the .wav extension that the row expects.
    if (c.compressorMode != 1)
        form->DirectShow1->SetAudioCompressorName("WAV");
    ClickCaptureButton(2);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    EXPECT_EQ(form->CaptureMode, 2);
    EXPECT_EQ(form->AudioTempFile, form->TempDir + "audiotmp0001" + c.tempExtension);
    // The camera is left out of the recording, and its picture returns with the preview after the
    // stop. The saved file must accordingly decode to zero video buffers.
    EXPECT_FALSE(form->DirectShow1->CaptureVideo());
    EXPECT_FALSE(SettingsForm->AudioList->isEnabled());
    EXPECT_FALSE(SettingsForm->VideoSize->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    RecordFor(3000, 1500);
    ClickCaptureButton(2);
    ASSERT_FALSE(form->DirectShow1->InRecord());
    EXPECT_TRUE(form->ReviewPending);
    // The preview runs again with "Audio Only" mixed in until the review ends.
    PumpUntil([&] { return form->DirectShow1->Ready(); }, 5000);
    EXPECT_TRUE(form->DirectShow1->Ready());
    EXPECT_TRUE(form->DirectShow1->CaptureVideo());
    ASSERT_NE(form->DirectShow1->FrameFilter(), nullptr);
    // Taken after the preview is ready again, and still used after Save. The reference stays good
    // only as long as the preview keeps this filter object while the review ends.
    const MyTransFilter& filter = *form->DirectShow1->FrameFilter();
    // Polled with a time limit instead of read once, as the overlay may arrive a little after the
    // preview reports ready. Its removal after Save is awaited in the same way.
    EXPECT_TRUE(PumpUntil([&] { return MaskHasInk(filter.MixMask()); }, 3000));

    scripted_.QueueSaveAnswer(Out(c.name));
    ClickWidget(form->SaveBtn);
    EXPECT_EQ(CallsOf(os::DialogCall::Kind::kSaveFile)[0].save.filter, c.filter);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_TRUE(PumpUntil([&] { return !MaskHasInk(filter.MixMask()); }, 3000));
    const std::string saved = Out(std::string(c.name) + c.tempExtension);
    const DecodeReport decoded = Decode(saved);
    ASSERT_TRUE(decoded.ok) << saved << ": " << decoded.error;
    EXPECT_EQ(decoded.video.buffers, 0);
    EXPECT_GT(decoded.audio.buffers, 0);
    EXPECT_GT(decoded.audio.endSeconds, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioRecordTest,
                         testing::Values(AudioCase{"voice", 0, ".wav", "Audio File (*.wav)|*.wav"},
                                         AudioCase{"memo", 1, ".wma",
                                                   "Windows Media Audio (*.wma)|*.wma"}),
                         [](const auto& info) { return std::string(info.param.name); });

class AudioWithoutDeviceTest : public CaptureTest {};

TEST_F(AudioWithoutDeviceTest, EmptyDeviceListGivesMessage13AndVideoWithoutSound) {
    TMainForm* form = Start();
    // An empty list stands for a machine without a microphone. Sound recording is refused with a
    // message, while a video still starts, with "Capture Audio" switched off by the program.
    SettingsForm->AudioList->Clear();
    ClickCaptureButton(2);
    EXPECT_EQ(Messages(), std::vector<std::string>{kMsgNoAudio});
    EXPECT_FALSE(form->DirectShow1->InRecord());
    ClickCaptureButton(1);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    EXPECT_FALSE(SettingsForm->Chk_CapAudio->Checked());
    EXPECT_FALSE(form->DirectShow1->CaptureAudio());
    RecordFor(3000);
    ClickCaptureButton(1);
    scripted_.QueueSaveAnswer(Out("silent.avi"));
    ClickWidget(form->SaveBtn);
    const DecodeReport decoded = Decode(Out("silent.avi"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.video.buffers, 5);
    // No audio buffers at all: the video goes without a sound stream and is not given one filled
    // with silence.
    EXPECT_EQ(decoded.audio.buffers, 0);
}

// ---------------------------------------------------------------- disk full

class DiskFullTest : public CaptureTest {};

// Nobody clicks to stop this recording. The full disk ends it, and the form goes into the normal
// review with whatever was written so far. The small file system is declared before the
// environment change, so on leaving the test TMPDIR is restored before the folder behind it goes
// away.
TEST_F(DiskFullTest, FillingTemporaryFolderStopsWithMessage5AndAPlayableFile) {
    ScopedTmpfs small(temp_ / "small", "2m");
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Set before Start(), so that the temporary folder the form works with lies on the small file
    // system.
    ScopedEnv tmp("TMPDIR", small.Path());
    TMainForm* form = Start();
    ClickCaptureButton(1);
    // rfind with position 0 tests whether the name starts with the folder, and the slash keeps a
    // sibling such as "small2" from matching. If the recording lay elsewhere, the disk would not
    // fill and the wait below would run its full 30 seconds.
    ASSERT_EQ(form->VideoTempFile.rfind(small.Path() + "/", 0), 0u) << form->VideoTempFile;
    // The shipped Motion JPEG fills 2 MB within a few seconds of writing.
    ASSERT_TRUE(PumpUntil([&] { return form->ReviewPending; }, 30000));
    EXPECT_FALSE(form->DirectShow1->InRecord());
    EXPECT_EQ(Messages(), std::vector<std::string>{kMsgDiskFull});
    EXPECT_TRUE(form->SaveBtn->isVisible());
    // The temporary file itself is examined before Save, which shows that it was finished properly
    // even though the disk had no room left.
    const FileReport report = Discover(form->VideoTempFile);
    EXPECT_TRUE(report.ok) << report.error;
    const DecodeReport decoded = Decode(form->VideoTempFile);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.video.buffers, 0);
    scripted_.QueueSaveAnswer(Out("full.avi"));
    // The destination is on another file system than the recording, where a rename cannot work, so
    // this save has to carry the content across.
    ClickWidget(form->SaveBtn);
    EXPECT_FALSE(form->ReviewPending);
    EXPECT_TRUE(Decode(Out("full.avi")).ok);
}

// ---------------------------------------------------------------- recovery at start

// A sound recording that a killed run left in the private folder (its WAV
// header still without lengths, as a writer that never finished leaves it).
void WriteKilledWav(const std::string& path, int samples) {
    std::string wav = "RIFF";
    // Writes the lowest byte first, as WAV requires: 44100 is 0xAC44 and comes out as 44 AC 00 00
    // in four bytes. With at most four bytes the shift stays below 32.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>(v >> (8 * i));
    };
    // Zero instead of the length, and the same again after "data". A reader that trusts the header
    // would find no sound, so the recovery must work out both from the size of the file.
    le(0, 4);
    wav += "WAVEfmt ";
    le(16, 4);
    le(1, 2);          // PCM
    le(1, 2);          // mono
    le(44100, 4);      // rate
    le(44100 * 2, 4);  // bytes a second
    le(2, 2);          // block
    le(16, 2);         // bits
    wav += "data";
    le(0, 4);
    for (int i = 0; i < samples; ++i)
        le(static_cast<std::uint32_t>((i * 37) & 0x3FFF), 2);
    wav += 'x';  // half a sample: the write the kill cut short
    std::ofstream(path, std::ios::binary) << wav;
}

// The language tag names the test and its screenshot. The caption is UTF-8 and is converted as
// such before it is compared.
struct RecoveredLook {
    const char* language;
    os::LCID lcid;
    const char* caption;
};

class RecoveryAtStartTest : public CaptureTest,
                            public testing::WithParamInterface<RecoveredLook> {};

TEST_P(RecoveryAtStartTest, KilledRecordingsAreFinishedIntoTheSoundFolderAndCounted) {
    const RecoveredLook& look = GetParam();
    // English needs no resource module and is left at the default. The others load theirs and set
    // the language before Start(), as the caption is taken from it.
    if (look.lcid != os::kLcidEnglishUs) {
        LanguageModule = os::LoadNewResourceModuleFor(ProgramDir() + "/kamview", look.lcid);
        ASSERT_NE(LanguageModule, nullptr);
        UiLanguageId = static_cast<int>(look.lcid);
    }
    {
        store::KeyValueStore& st = store::CurrentUserStore();
        store::ScopedKey values(st);
        ASSERT_EQ(values.Open(store::kSettingValueKeyPath), store::ERROR_SUCCESS);
        // The sound folder is pointed at the test's output folder, where the recovered file is
        // then looked for.
        ASSERT_EQ(store::WriteText(st, values.Get(), store::kAudioFilePath, Out("")),
                  store::ERROR_SUCCESS);
    }
    std::string folder;
    ASSERT_EQ(os::GetRecordingTempFolder(&folder), velmo::ERROR_SUCCESS);
    // 44100 samples at 44100 a second make exactly one second of sound, the length checked further
    // down.
    WriteKilledWav(folder + "audiotmp0041.wav", 44100);
    // One this process still holds (a recording in progress) stays.
    os::RecordingTempFile held;
    // held stays in scope to the end of the test and keeps its claim on the file. The content
    // written to it is just as unfinished as the other one's, so being held is what has to save it
    // from recovery.
    ASSERT_EQ(os::CreateRecordingTempFile("audiotmp", ".wav", 50, &held), velmo::ERROR_SUCCESS);
    WriteKilledWav(held.path, 100);

    TMainForm* form = Start();
    // Two unfinished files lie in the folder and one is counted: 41 is recovered and moved out, 50
    // is passed over.
    EXPECT_EQ(form->RecoverInterruptedRecordings(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "audiotmp0041.wav"));
    EXPECT_TRUE(std::filesystem::exists(held.path));
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(temp_ / "out"))
        made.push_back(e.path().string());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(std::filesystem::path(made[0]).filename().string().rfind("recovered-", 0), 0u);
    EXPECT_EQ(std::filesystem::path(made[0]).extension(), ".wav");
    const DecodeReport decoded = Decode(made[0]);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // A tolerance of one millisecond is about 44 samples. The odd byte at the end of the killed
    // file is half a sample and must not upset the length or the decoding.
    EXPECT_NEAR(decoded.audio.sampleSeconds, 1.0, 0.001);
    const FileReport report = Discover(made[0]);
    EXPECT_NEAR(report.seconds, 1.0, 0.01);

    EXPECT_EQ(form->GrayBar->Caption(), QString::fromUtf8(look.caption));
    EXPECT_TRUE(form->GrayBar->isVisible());
    const QString shots = QString::fromStdString(BuildDir()) + "/test-artifacts/kamview-states";
    ASSERT_TRUE(QDir().mkpath(shots));
    // The screenshot is kept for people to look at. The test only requires that it can be written
    // and compares it with nothing.
    EXPECT_TRUE(form->grab().save(shots + "/recovered-" + look.language + ".png"));
    // A few seconds later the bar is gone again.
    EXPECT_TRUE(PumpUntil([&] { return !form->GrayBar->isVisible(); }, 10000));
    EXPECT_EQ(form->GrayBar->Caption(), "");
    // Nothing more to recover: no bar.
    EXPECT_EQ(form->RecoverInterruptedRecordings(), 0);
    EXPECT_FALSE(form->GrayBar->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RecoveryAtStartTest,
    testing::Values(RecoveredLook{"en", os::kLcidEnglishUs, "Recovered: 1 recording(s)"},
                    RecoveredLook{"de", 1031, "Wiederhergestellt: 1 Aufnahme(n)"},
                    RecoveredLook{"zh", 2052, "已恢复：1 个录制文件"}),
    [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace velmo::app::test
