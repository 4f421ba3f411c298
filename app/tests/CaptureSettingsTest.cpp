// The capture-settings model: what a load takes from the store, that a
// commit is one store transaction, and that a failed write leaves the store
// and the model as they were. Then the windows' commits on the real store:
// Apply, a size from the resolution menu and the zoom reset, one commit each.
#include "SettingsTestSupport.h"

#include "CaptureSettings.h"
#include "ResMenu.h"

#include <store/MemoryStore.h>
#include <store/RegistryStore.h>
#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QSignalSpy>

namespace velmo::app::test {
namespace {

using store::kPropertyValueKeyPath;
using store::kSettingValueKeyPath;

// Each model test starts from its own copy of this tree. The seeded numbers differ from the
// defaults the tests rely on (zoom 250 against 100, size index 2 against 4), so a check can tell a
// value that was read from one that was left alone. "Flip" is left out on purpose; the load test
// needs a missing value.
store::MemoryStore SeededStore() {
    store::MemoryStore st;
    st.SetDword(kPropertyValueKeyPath, "Mirror", 1);
    st.SetDword(kPropertyValueKeyPath, "Flicker", 1);
    st.SetDword(kPropertyValueKeyPath, "NightMode", 1);
    st.SetDword(kPropertyValueKeyPath, "Zoom", 250);
    st.SetDword(kPropertyValueKeyPath, "Focus", 2);
    st.SetDword(kPropertyValueKeyPath, "ProfileIndex", 5);
    st.SetDword(kSettingValueKeyPath, "SizeIndex", 2);
    st.SetDword(kSettingValueKeyPath, "PicFormatIndex", 1);
    st.SetDword(kSettingValueKeyPath, "FRate", 3);
    // Flags are stored as a single character, Y or N, here without a terminating zero, so the load
    // has to accept a one-byte string.
    st.SetValue(kSettingValueKeyPath, "CapAudio", store::REG_SZ, {'Y'});
    st.SetValue(kSettingValueKeyPath, "ShowDate", store::REG_SZ, {'Y'});
    st.SetValue(kSettingValueKeyPath, "PicShowDate", store::REG_SZ, {'N'});
    st.SetString(kSettingValueKeyPath, "PicFilePath", "/photos");
    st.SetString(kSettingValueKeyPath, "VideoFilePath", "/videos");
    st.SetString(kSettingValueKeyPath, "AudioFilePath", "/sounds");
    st.SetString(kSettingValueKeyPath, "Compressor", "MJPEG");
    st.SetString(kSettingValueKeyPath, "AudCompressor", "WMA");
    st.SetString(kSettingValueKeyPath, "AudioDevice", "Mic 2");
    st.SetDword(kSettingValueKeyPath, "AudioIndex", 1);
    return st;
}

// Gives fixed folders in place of the user's real ones. Any kind other than Pictures and Videos
// falls through to the music folder, so a new kind would silently get "/home/Music".
store::ShellFolderLookup Folders() {
    return [](store::FolderKind kind) {
        return kind == store::FolderKind::Pictures ? std::string("/home/Pictures")
               : kind == store::FolderKind::Videos ? std::string("/home/Videos")
                                                   : std::string("/home/Music");
    };
}

// Reads straight from the store, past the model. A key that does not open and a value that cannot
// be read both give nullopt, so neither can pass for a stored 0. ScopedKey releases the key on
// return, which the open-key counts checked after these calls depend on.
std::optional<DWORD> StoredDword(store::MemoryStore& st, const char* key, const char* name) {
    store::ScopedKey k(st);
    DWORD v = 0;
    if (k.Open(key) != store::ERROR_SUCCESS ||
        store::ReadDword(st, k.Get(), name, &v) != store::ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

TEST(CaptureSettingsLoad, TakesEveryStoredValueAndKeepsDefaultsForMissingOnes) {
    store::MemoryStore st = SeededStore();
    CaptureSettings model;
    CaptureChoices defaults;
    defaults.flip = true;  // "Flip" is missing: the default stays
    defaults.backlight = true;
    defaults.zoomPercent = 180;  // never stored: stays
    CaptureLoadReport report;
    model.Load(st, defaults, Folders(), true, &report);
    const CaptureChoices& c = model.Choices();
    EXPECT_TRUE(report.propertyKeyOpened);
    EXPECT_TRUE(report.settingKeyOpened);
    EXPECT_TRUE(c.mirror);
    EXPECT_TRUE(c.flip);
    EXPECT_TRUE(c.backlight);
    EXPECT_EQ(c.flicker, 1u);
    EXPECT_TRUE(c.nightMode);
    // The stored "Zoom" and the zoom on show are two fields: 250 from the store lands in
    // storedZoom, while zoomPercent keeps the 180 passed in as a default.
    EXPECT_EQ(c.storedZoom, 250);
    EXPECT_EQ(c.focus, 2u);
    EXPECT_EQ(c.profileIndex, 5);
    EXPECT_EQ(c.sizeIndex, 2);
    EXPECT_EQ(c.picFormatIndex, 1);
    EXPECT_EQ(c.frameRateIndex, 3);
    EXPECT_TRUE(c.capAudio);
    EXPECT_TRUE(c.showDate);
    EXPECT_FALSE(c.picShowDate);
    EXPECT_EQ(c.picFilePath, "/photos");
    EXPECT_EQ(c.videoFilePath, "/videos");
    EXPECT_EQ(c.audioFilePath, "/sounds");
    EXPECT_EQ(c.compressor, "MJPEG");
    EXPECT_EQ(c.audioCompressor, "WMA");
    EXPECT_EQ(c.audioDevice, "Mic 2");
    EXPECT_TRUE(report.audioDeviceRead);
    EXPECT_TRUE(report.audioIndexRead);
    EXPECT_EQ(c.audioIndex, 1);
    EXPECT_EQ(c.zoomPercent, 180);
    // Right after a load nothing is pending, so the stored values and the shown choices are equal,
    // including fields that came from the defaults.
    EXPECT_EQ(model.Stored(), c);
    EXPECT_EQ(st.CommitCount(), 0u);  // nothing needed writing back
}

// Every case damages a freshly seeded store, loads from it and checks the choices, the report and
// the store. The cases load with a default CaptureChoices, so an expected 100 for the zoom or 4
// for the size index means the value was not read.
TEST(CaptureSettingsLoad, MissingKeysFlagsAndFoldersFollowTheirRules) {
    struct Case {
        const char* name;
        std::function<void(store::MemoryStore&)> damage;
        bool withOutput;
        std::function<void(const CaptureChoices&, const CaptureLoadReport&, store::MemoryStore&)>
            check;
    } cases[] = {
        {"PropertyValue does not open: its values keep their defaults",
         [](store::MemoryStore& st) { st.FailOpen(kPropertyValueKeyPath, 5); }, true,
         [](const CaptureChoices& c, const CaptureLoadReport& r, store::MemoryStore&) {
             EXPECT_FALSE(r.propertyKeyOpened);
             EXPECT_EQ(c.storedZoom, 100);
             EXPECT_FALSE(c.mirror);
             EXPECT_EQ(c.sizeIndex, 2);  // the other key was read
         }},
        {"SettingValue does not open: no output value is read",
         [](store::MemoryStore& st) { st.FailOpen(kSettingValueKeyPath, 5); }, true,
         [](const CaptureChoices& c, const CaptureLoadReport& r, store::MemoryStore&) {
             EXPECT_FALSE(r.settingKeyOpened);
             EXPECT_EQ(c.sizeIndex, 4);
             EXPECT_FALSE(c.capAudio);
             EXPECT_EQ(c.picFilePath, "");
         }},
        {"camera options only: the output stays as it was", [](store::MemoryStore&) {}, false,
         [](const CaptureChoices& c, const CaptureLoadReport& r, store::MemoryStore&) {
             EXPECT_TRUE(r.propertyKeyOpened);
             // False here does not mean a failure: with the output left out of the load, the key
             // is reported as not opened although nothing is wrong with it.
             EXPECT_FALSE(r.settingKeyOpened);
             EXPECT_EQ(c.storedZoom, 250);
             EXPECT_EQ(c.sizeIndex, 4);
         }},
        {"a missing FlagString reads as off, a missing device as not read",
         [](store::MemoryStore& st) {
             st.DeleteValue(kSettingValueKeyPath, "CapAudio");
             st.DeleteValue(kSettingValueKeyPath, "AudioDevice");
             st.DeleteValue(kSettingValueKeyPath, "AudioIndex");
         },
         true,
         [](const CaptureChoices& c, const CaptureLoadReport& r, store::MemoryStore&) {
             EXPECT_FALSE(c.capAudio);
             EXPECT_FALSE(r.audioDeviceRead);
             // The report is what tells a missing index from a stored 0, since the choice itself
             // is 0 in both cases.
             EXPECT_FALSE(r.audioIndexRead);
             EXPECT_EQ(c.audioIndex, 0);
         }},
        {"an empty folder is replaced and written back",
         [](store::MemoryStore& st) { st.SetString(kSettingValueKeyPath, "VideoFilePath", ""); },
         true,
         [](const CaptureChoices& c, const CaptureLoadReport& r, store::MemoryStore& st) {
             EXPECT_TRUE(r.videoFolderReplaced);
             // Only the folder that was empty is replaced; the photo folder keeps its seeded path
             // and must not be reported.
             EXPECT_FALSE(r.picFolderReplaced);
             EXPECT_EQ(c.videoFilePath, "/home/Videos");
             const auto* v = st.GetValue(kSettingValueKeyPath, "VideoFilePath");
             // The pointer is used on the next line, so a missing value has to end the check here.
             // ASSERT returns from this lambda only, and the key count after it is still checked.
             ASSERT_NE(v, nullptr);
             // The comparison covers the raw bytes: the folder must be written back with its
             // terminating zero, unlike the one-character flags.
             EXPECT_EQ(std::string(v->data.begin(), v->data.end()),
                       std::string("/home/Videos") + '\0');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store::MemoryStore st = SeededStore();
        c.damage(st);
        CaptureSettings model;
        CaptureLoadReport report;
        model.Load(st, CaptureChoices(), Folders(), c.withOutput, &report);
        c.check(model.Choices(), report, st);
        // Holds for every case, including those where a key fails to open: a load must close
        // whatever it opened.
        EXPECT_EQ(st.OpenKeyCount(), 0u);
    }
}

// A commit body of many writes: the options, the photo and the video and
// audio output, as Apply writes them.
store::LONG WriteAll(store::KeyValueStore& st, CaptureChoices& written) {
    // The changes go into the choices that Commit hands to its body, and each differs from the
    // seed (zoom 250 to 300, size 2 to 6, rate 3 to 1). A rollback that missed one of these would
    // therefore show up as a changed value.
    written.mirror = false;
    written.storedZoom = 300;
    written.sizeIndex = 6;
    written.frameRateIndex = 1;
    written.capAudio = false;
    written.audioFilePath = "/elsewhere";
    // The braces run all four calls, left to right, before the loop looks at the first result. A
    // failed call does not stop the later ones; the loop then returns the first error in call
    // order, and the transaction has to undo the later writes as well.
    for (store::LONG rc : {CaptureSettings::WriteCameraOptions(st, written, true),
                           CaptureSettings::WriteProfileAndNightMode(st, written, true),
                           CaptureSettings::WritePhotoOutput(st, written),
                           CaptureSettings::WriteVideoAndAudioOutput(st, written)})
        if (rc != store::ERROR_SUCCESS)
            return rc;
    return store::ERROR_SUCCESS;
}

TEST(CaptureSettingsCommit, ManyWritesAreOneCommit) {
    store::MemoryStore st = SeededStore();
    CaptureSettings model;
    model.Load(st, CaptureChoices(), Folders());
    // The spies are attached after the load, so they count only the signals of the commit.
    QSignalSpy changed(&model, &CaptureSettings::Changed);
    QSignalSpy failed(&model, &CaptureSettings::CommitFailed);
    const std::size_t writesBefore = st.WriteCount();
    ASSERT_EQ(model.Commit(st, [&](CaptureChoices& w) { return WriteAll(st, w); }),
              store::ERROR_SUCCESS);
    EXPECT_EQ(st.CommitCount(), 1u);
    // Taken as a difference so that writes counted before the commit do not matter. More than
    // twenty writes against one commit shows that the body ran as a single transaction.
    EXPECT_GT(st.WriteCount() - writesBefore, 20u);
    EXPECT_EQ(StoredDword(st, kPropertyValueKeyPath, "Zoom"), 300u);
    EXPECT_EQ(StoredDword(st, kSettingValueKeyPath, "SizeIndex"), 6u);
    EXPECT_EQ(model.Stored().storedZoom, 300);
    EXPECT_EQ(model.Choices().sizeIndex, 6);
    EXPECT_EQ(model.Choices().audioFilePath, "/elsewhere");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(failed.count(), 0);
}

// Covers the three places a commit can fail: partway through the body, at its last write, and at
// the commit after all writes went through. In each the caller gets the original error code,
// CommitFailed is emitted once and Changed not at all.
TEST(CaptureSettingsCommit, AFailedWriteLeavesStoreAndModelAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(store::MemoryStore&)> fault;
        store::LONG code;
    } cases[] = {
        // "FRate" comes after the camera options and the sizes were written.
        {"a write in the middle fails", [](store::MemoryStore& st) { st.FailWrite("FRate"); },
         static_cast<store::LONG>(velmo::ERROR_CANTWRITE)},
        {"the last write fails", [](store::MemoryStore& st) { st.FailWrite("AudioFilePath"); },
         static_cast<store::LONG>(velmo::ERROR_CANTWRITE)},
        {"the commit itself fails",
         [](store::MemoryStore& st) { st.FailNextCommit(velmo::ERROR_DISK_FULL); },
         static_cast<store::LONG>(velmo::ERROR_DISK_FULL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store::MemoryStore st = SeededStore();
        CaptureSettings model;
        model.Load(st, CaptureChoices(), Folders());
        // An edit not applied yet stays what the windows show.
        model.Change([](CaptureChoices& ch) { ch.showDate = false; });
        // Both are copies, and they differ: showDate is false in the choices and true in the
        // stored values. That way the test notices if a failed commit resets one to the other.
        const CaptureChoices shown = model.Choices();
        const CaptureChoices stored = model.Stored();
        // The store is copied before the fault is set, so the copy stays a clean reference for the
        // comparisons below.
        store::MemoryStore before = st;
        c.fault(st);
        QSignalSpy changed(&model, &CaptureSettings::Changed);
        QSignalSpy failed(&model, &CaptureSettings::CommitFailed);
        EXPECT_EQ(model.Commit(st, [&](CaptureChoices& w) { return WriteAll(st, w); }), c.code);
        EXPECT_EQ(model.Choices(), shown);
        EXPECT_EQ(model.Stored(), stored);
        EXPECT_EQ(changed.count(), 0);
        ASSERT_EQ(failed.count(), 1);
        // The signal carries the same error code that Commit returned, as its first argument.
        EXPECT_EQ(failed.at(0).at(0).toLongLong(), c.code);
        EXPECT_EQ(st.CommitCount(), 0u);
        // "Mirror" and "Zoom" are written ahead of "FRate", so even in the first case they have
        // already been changed, and only the rollback brings back 1 and 250.
        for (const char* name : {"Mirror", "Zoom", "ProfileIndex"})
            EXPECT_EQ(StoredDword(st, kPropertyValueKeyPath, name),
                      StoredDword(before, kPropertyValueKeyPath, name))
                << name;
        EXPECT_EQ(StoredDword(st, kSettingValueKeyPath, "SizeIndex"), 2u);
        EXPECT_EQ(st.GetValue(kSettingValueKeyPath, "AudioFilePath")->data,
                  before.GetValue(kSettingValueKeyPath, "AudioFilePath")->data);
        EXPECT_EQ(st.OpenKeyCount(), 0u);
    }
}

// A commit may store only part of the choices. What its body changed must reach both the stored
// and the shown values, while other pending edits stay shown and stay unstored.
TEST(CaptureSettingsCommit, APartCommitKeepsTheEditsItDidNotStore) {
    store::MemoryStore st = SeededStore();
    CaptureSettings model;
    model.Load(st, CaptureChoices(), Folders());
    model.Change([](CaptureChoices& c) {
        c.capAudio = false;  // shown, not applied
        c.zoomPercent = 200;
        c.zoomOffsetX = 40;
    });
    ASSERT_EQ(model.Commit(st,
                           [&](CaptureChoices& w) {
                               // The body touches only the size and the rate. Afterwards sizeIndex
                               // is 1 in the choices, but capAudio is still false there and true
                               // in the stored values, so the pending edit was neither lost nor
                               // taken as applied.
                               w.sizeIndex = 1;
                               w.frameRateIndex = 0;
                               return CaptureSettings::WriteSizeAndRate(st, w);
                           }),
              store::ERROR_SUCCESS);
    EXPECT_EQ(model.Choices().sizeIndex, 1);
    EXPECT_FALSE(model.Choices().capAudio);
    EXPECT_TRUE(model.Stored().capAudio);
    EXPECT_EQ(StoredDword(st, kSettingValueKeyPath, "SizeIndex"), 1u);

    // The zoom reset: one write of "Zoom", and the window back to the whole
    // picture.
    ASSERT_EQ(model.ResetStoredZoom(st), store::ERROR_SUCCESS);
    // The running total: one commit for the size and one for the reset.
    EXPECT_EQ(st.CommitCount(), 2u);
    EXPECT_EQ(StoredDword(st, kPropertyValueKeyPath, "Zoom"), 100u);
    // The reset moves the shown zoom as well as the stored one: 200 percent with an offset of 40
    // becomes 100 percent with offset 0. The pending capAudio edit is unrelated and survives.
    EXPECT_EQ(model.Choices().zoomPercent, 100);
    EXPECT_EQ(model.Choices().zoomOffsetX, 0);
    EXPECT_EQ(model.Stored().storedZoom, 100);
    EXPECT_FALSE(model.Choices().capAudio);

    // Without the key there is nothing to reset and nothing is written.
    st.FailOpen(kPropertyValueKeyPath, 2);
    model.Change([](CaptureChoices& c) { c.zoomPercent = 150; });
    // A key that does not open counts as success, not as an error, and the shown zoom stays at 150
    // rather than going back to 100.
    ASSERT_EQ(model.ResetStoredZoom(st), store::ERROR_SUCCESS);
    EXPECT_EQ(st.CommitCount(), 2u);
    EXPECT_EQ(model.Choices().zoomPercent, 150);
}

// The registry store with its commits counted: each outermost transaction
// that commits, and each write outside one.
class CountingStore : public store::RegistryStore {
  public:
    store::LONG Write(store::StoreKey key, const std::string& name, DWORD type,
                      const store::BYTE* data, DWORD size) override {
        // The fault is matched by value name under any key and stays set for later writes. It
        // returns before the registry is reached, so the failing value itself is never written.
        if (failName_ == name)
            return velmo::ERROR_CANTWRITE;
        const store::LONG rc = RegistryStore::Write(key, name, type, data, size);
        // Outside a transaction a successful write takes effect by itself, so it counts as a
        // commit. Inside one it is left to EndTransaction to count.
        if (rc == store::ERROR_SUCCESS && depth_ == 0)
            ++commits_;
        return rc;
    }
    store::LONG BeginTransaction() override {
        const store::LONG rc = RegistryStore::BeginTransaction();
        if (rc == store::ERROR_SUCCESS)
            ++depth_;
        return rc;
    }
    store::LONG EndTransaction(bool commit) override {
        const store::LONG rc = RegistryStore::EndTransaction(commit);
        // The depth drops whatever the outcome, so the decrement has to come first in the
        // condition. Two nested transactions take it through 1, 2, 1, 0 and count one commit, at
        // the outer end; a rollback or a failed end counts none.
        if (--depth_ == 0 && commit && rc == store::ERROR_SUCCESS)
            ++commits_;
        return rc;
    }
    int Commits() const { return commits_; }
    void FailWrite(const std::string& name) { failName_ = name; }
    // Clears only the count; a write fault set earlier stays in force.
    void Reset() { commits_ = 0; }

  private:
    int depth_ = 0;
    int commits_ = 0;
    std::string failName_;
};

// Adds nothing to the fixture; it gives these window tests a suite name of their own.
class CaptureSettingsWindowTest : public SettingsWindowTest {};

TEST_F(CaptureSettingsWindowTest, ApplyIsOneCommitAndOthersReadTheModel) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    CountingStore counted;
    f->SetStore(&counted);
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    Click(f->VideoShowDate);
    // The click toggles the box, so the new state is read back instead of assumed; the installed
    // tree decides where it started.
    const bool showDate = f->VideoShowDate->Checked();
    // Shown before it is applied, as the other windows always saw it.
    EXPECT_EQ(CaptureModel().Choices().showDate, showDate);
    f->AudioPath->setText(QString::fromStdString(Dir("Ann/Music")));
    EXPECT_EQ(CaptureModel().Choices().audioFilePath, Dir("Ann/Music"));

    Click(f->Btn_Apply);
    EXPECT_EQ(counted.Commits(), 1);
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "ShowDate"), showDate ? "Y" : "N");
    EXPECT_EQ(CaptureModel().Stored().showDate, showDate);
    EXPECT_EQ(CaptureModel().Stored().audioFilePath, Dir("Ann/Music"));
    // Default writes its seven factory profiles in one commit too.
    Click(f->Btn_Default);
    // The count was not reset after Apply, so 2 means that Default added exactly one.
    EXPECT_EQ(counted.Commits(), 2);
    for (int n = 0; n < store::kProfileCount; ++n)
        EXPECT_EQ(ReadProfileValue(kSimulatedProperties, n),
                  ReadProfileValue(kSimulatedDefaults, n))
            << n;
    Click(f->Btn_Cancel);
    ShowWindow();
    Click(f->Btn_Output);
    Click(f->BTN_Output_Video);
    // Reopening the window must show the applied value. The rest of the test relies on it: the
    // next click moves the box away from what is stored, which makes the unchanged "ShowDate"
    // below meaningful.
    ASSERT_EQ(f->VideoShowDate->Checked(), showDate);
    counted.Reset();

    // A write that fails halfway leaves the store as it was and the model's
    // stored values with it.
    counted.FailWrite("Compressor");
    Click(f->VideoShowDate);
    f->AudioPath->setText(QString::fromStdString(Dir("Ann/Videos")));
    const std::optional<std::string> sizeBefore = ReadRawValue(kSettingValueKeyPath, "SizeIndex");
    Click(f->Btn_Apply);
    // Writes inside the open transaction are not counted, and the rolled-back end is not either,
    // so zero shows that nothing was written outside the transaction.
    EXPECT_EQ(counted.Commits(), 0);
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "ShowDate"), showDate ? "Y" : "N");
    EXPECT_EQ(ReadTextValue(kSettingValueKeyPath, "AudioFilePath"), Dir("Ann/Music"));
    EXPECT_EQ(ReadRawValue(kSettingValueKeyPath, "SizeIndex"), sizeBefore);
    EXPECT_EQ(CaptureModel().Stored().audioFilePath, Dir("Ann/Music"));
    // The window still shows the choice; it is not lost.
    EXPECT_EQ(f->AudioPath->text().toStdString(), Dir("Ann/Videos"));
    EXPECT_EQ(CaptureModel().Choices().audioFilePath, Dir("Ann/Videos"));
    // The form keeps a pointer to the local store, so it is detached before that store goes out of
    // scope.
    f->SetStore(nullptr);
}

TEST_F(CaptureSettingsWindowTest, ASizeChoiceAndAZoomResetAreOneCommitEach) {
    Start();
    ShowWindow();
    TSettingsForm* f = Form();
    CountingStore counted;
    f->SetStore(&counted);
    MainForm->CaptureMode = 1;  // no restart: only the menu's own writes
    // The row passed in decides the size, not the handler's name: row 3 gives size index 3 in the
    // store, in the model and in the settings window's list.
    ResPopMenu->M_160x120MouseUp(ResPopMenu->Rows()[3], Qt::LeftButton);
    EXPECT_EQ(counted.Commits(), 1);
    EXPECT_EQ(ReadDwordValue(kSettingValueKeyPath, "SizeIndex"), 3u);
    EXPECT_EQ(CaptureModel().Choices().sizeIndex, 3);
    EXPECT_EQ(f->VideoSize->ItemIndex(), 3);
    f->SetStore(nullptr);

    // The reset writes "Zoom" once, and the slider follows the model.
    f->ZoomSlider->SetValue(100);
    ASSERT_EQ(CaptureModel().Choices().zoomPercent, 200);
    // Puts a value other than 100 in the store, so that the reset has something to change there.
    WriteDwordValue(kPropertyValueKeyPath, "Zoom", 200);
    MainForm->ResetStoredZoom();
    EXPECT_EQ(ReadDwordValue(kPropertyValueKeyPath, "Zoom"), 100u);
    EXPECT_EQ(f->ZoomSlider->Value(), 0);
    EXPECT_EQ(CaptureModel().Choices().zoomPercent, 100);
}

}  // namespace
}  // namespace velmo::app::test
