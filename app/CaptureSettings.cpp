// The capture-settings model: its load, its commits and the writes they are
// made of.
#include "CaptureSettings.h"

#include <store/Schema.h>
#include <store/StoreValues.h>

#include <QtGlobal>

#include <tuple>
#include <utility>

namespace velmo::app {

// Keeps two sets of capture choices, the shown ones and the ones last loaded or committed, and
// moves values between them and the key-value store. Load lays the values it reads over the
// defaults and fills both sets. A commit gives its body a copy of the stored set, runs the writes
// in one transaction and then merges just the changed stored fields into the shown set. The shown
// set is replaced in SetChoices alone, which signals the change. The write functions touch the
// store and not the model, so a commit body has to record in its copy what it wrote.
CaptureSettings& CaptureModel() {
    static CaptureSettings model;
    return model;
}

namespace {

using store::DWORD;
using store::ERROR_SUCCESS;
using store::LONG;

// Collects the first failed write of a sequence; the rest still run, as
// the sequence did before it was checked, and roll back with it.
class FirstFailure {
  public:
    void operator()(LONG rc) {
        // Once a failure is held, later codes are ignored: success, 5, success, 7 leaves 5.
        if (rc_ == ERROR_SUCCESS)
            rc_ = rc;
    }
    [[nodiscard]] LONG Code() const { return rc_; }

  private:
    LONG rc_ = ERROR_SUCCESS;
};

// Runs write on the key at path when it opens; a key that does not open is
// skipped, as every store operation of the program skips it.
template <typename Fn>
[[nodiscard]] LONG InKey(store::KeyValueStore& st, const char* path, Fn&& write) {
    store::ScopedKey key(st);
    // Success is returned here so that a key that does not open does not roll back the transaction
    // around it.
    if (key.Open(path) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    FirstFailure failed;
    write(key.Get(), failed);
    return failed.Code();
}

// Assigns only after a successful read, so a failed one leaves *value alone. Both casts wrap, so
// an index of -1 written through the matching cast comes back as -1.
void ReadInt(store::KeyValueStore& st, store::StoreKey key, const char* name, int* value) {
    DWORD v = static_cast<DWORD>(*value);
    if (store::ReadDword(st, key, name, &v) == ERROR_SUCCESS)
        *value = static_cast<int>(v);
}

// Any nonzero number counts as true, so a stored 2 reads as true.
void ReadBool(store::KeyValueStore& st, store::StoreKey key, const char* name, bool* value) {
    DWORD v = *value ? 1 : 0;
    (void)store::ReadDword(st, key, name, &v);  // a failed read keeps v as preset
    *value = v != 0;
}

// The stored values of a set of choices, in one order.
auto StoredFields(CaptureChoices& c) {
    // The tuple holds references, so assigning to an element writes into c, which must outlive it.
    // The fields that are shown but never stored are left out, which keeps a commit from touching
    // them. A new stored field has to be added here, or a commit that changes it will not reach
    // Choices().
    return std::tie(c.mirror, c.flip, c.backlight, c.flicker, c.focus, c.storedZoom, c.profileIndex,
                    c.nightMode, c.sizeIndex, c.picFormatIndex, c.picFilePath, c.picShowDate,
                    c.frameRateIndex, c.compressor, c.videoFilePath, c.showDate, c.capAudio,
                    c.audioDevice, c.audioIndex, c.audioCompressor, c.volume, c.audioFilePath);
}

// Takes into `into` each stored value that differs between before and after.
template <typename Tuple, std::size_t... I>
void TakeChanged(const Tuple& before, const Tuple& after, Tuple& into, std::index_sequence<I...>) {
    ((std::get<I>(before) == std::get<I>(after) ? void()
                                                : void(std::get<I>(into) = std::get<I>(after))),
     ...);
}

}  // namespace

CaptureSettings::CaptureSettings(QObject* parent) : QObject(parent) {}

void CaptureSettings::Forget() {
    // Reset before SetChoices, so a Changed handler that reads Stored() already finds the defaults
    // there.
    stored_ = CaptureChoices();
    SetChoices(CaptureChoices());
}

void CaptureSettings::SetChoices(const CaptureChoices& next) {
    // Besides saving work, this ends the loop when a Changed handler sets the same choices again.
    // The comparison covers the fields that are never stored too.
    if (next == choices_)
        return;
    choices_ = next;
    emit Changed();
}

// Several edits made in one call lead to at most one Changed, since the copy is compared and set
// as a whole. edit must hold a callable; an empty std::function throws when called.
void CaptureSettings::Change(const std::function<void(CaptureChoices&)>& edit) {
    CaptureChoices next = choices_;
    edit(next);
    SetChoices(next);
}

void CaptureSettings::Load(store::KeyValueStore& st, const CaptureChoices& defaults,
                           const store::ShellFolderLookup& folders, bool withOutput,
                           CaptureLoadReport* report) {
    // Starts from defaults and not from the current choices, so fields that no key holds, such as
    // zoomPercent, also return to what defaults carries. The members stay untouched until
    // everything has been read.
    CaptureChoices c = defaults;
    CaptureLoadReport found;
    {
        store::ScopedKey key(st);
        if (key.Open(store::kPropertyValueKeyPath) == ERROR_SUCCESS) {
            found.propertyKeyOpened = true;
            const store::StoreKey k = key.Get();
            ReadBool(st, k, store::kMirror, &c.mirror);
            ReadBool(st, k, store::kFlip, &c.flip);
            // Failed reads below keep the defaults preset into c.
            (void)store::ReadDword(st, k, store::kFlicker, &c.flicker);
            ReadBool(st, k, store::kNightMode, &c.nightMode);
            ReadBool(st, k, store::kBacklight, &c.backlight);
            ReadInt(st, k, store::kZoom, &c.storedZoom);
            (void)store::ReadDword(st, k, store::kFocus, &c.focus);
            ReadInt(st, k, store::kProfileIndex, &c.profileIndex);
        }
    }
    if (withOutput) {
        store::ScopedKey key(st);
        if (key.Open(store::kSettingValueKeyPath) == ERROR_SUCCESS) {
            found.settingKeyOpened = true;
            const store::StoreKey k = key.Get();
            ReadInt(st, k, store::kPicFormatIndex, &c.picFormatIndex);
            // Assigned outright, unlike ReadInt's result: once this key opens, the default passed
            // in for the flag no longer counts.
            c.capAudio = store::ReadFlagString(st, k, store::kCapAudio);
            c.picFilePath = store::ReadFolderWithFallback(st, k, store::FolderKind::Pictures,
                                                          folders, &found.picFolderReplaced);
            c.picShowDate = store::ReadFlagString(st, k, store::kPicShowDate);
            ReadInt(st, k, store::kFRate, &c.frameRateIndex);
            ReadInt(st, k, store::kSizeIndex, &c.sizeIndex);
            // A compressor name that cannot be read keeps the default one.
            (void)store::ReadText(st, k, store::kCompressor, store::kNameBufferBytes,
                                  &c.compressor);
            c.videoFilePath = store::ReadFolderWithFallback(st, k, store::FolderKind::Videos,
                                                            folders, &found.videoFolderReplaced);
            c.showDate = store::ReadFlagString(st, k, store::kShowDate);
            found.audioDeviceRead =
                store::ReadText(st, k, store::kAudioDevice, store::kPathBufferBytes,
                                &c.audioDevice) == ERROR_SUCCESS;
            // A separate variable instead of ReadInt, because the report must tell a value that
            // was read from a default that was kept.
            DWORD index = 0;
            found.audioIndexRead =
                store::ReadDword(st, k, store::kAudioIndex, &index) == ERROR_SUCCESS;
            if (found.audioIndexRead)
                c.audioIndex = static_cast<int>(index);
            (void)store::ReadText(st, k, store::kAudCompressor, store::kNameBufferBytes,
                                  &c.audioCompressor);  // as the video one
            c.audioFilePath = store::ReadFolderWithFallback(st, k, store::FolderKind::Music,
                                                            folders, &found.audioFolderReplaced);
        }
    }
    if (withOutput) {
        stored_ = c;
    } else {
        // Only the camera key was read, so only its eight fields are taken over. The output fields
        // of c are mere defaults here and would overwrite what is known of the store.
        stored_.mirror = c.mirror;
        stored_.flip = c.flip;
        stored_.flicker = c.flicker;
        stored_.nightMode = c.nightMode;
        stored_.backlight = c.backlight;
        stored_.storedZoom = c.storedZoom;
        stored_.focus = c.focus;
        stored_.profileIndex = c.profileIndex;
    }
    // Filled before SetChoices, so the report is complete by the time a Changed handler runs.
    if (report)
        *report = found;
    // The whole of c is shown, output fields included. A caller that loads without output and
    // wants to keep the shown output choices has to pass them in as defaults.
    SetChoices(c);
}

LONG CaptureSettings::Commit(store::KeyValueStore& st, const Body& body) {
    // Copied from the stored set, not the shown one, so edits not yet applied are written only if
    // the body puts them into the copy itself.
    CaptureChoices written = stored_;
    const LONG rc = store::InTransaction(st, [&] { return body(written); });
    if (rc != ERROR_SUCCESS) {
        // The store rolled back; nothing here changed either.
        qWarning("settings were not saved: the store answered %ld", static_cast<long>(rc));
        emit CommitFailed(static_cast<long>(rc));
        return rc;
    }
    CaptureChoices before = stored_;
    CaptureChoices next = choices_;
    auto into = StoredFields(next);
    // Compares stored values before and after, never with the shown ones. Say sizeIndex is stored
    // as 4 and shown as 2, and the body only turns mirror on: mirror is taken over and the pending
    // 2 stays. A field written with its old value counts as unchanged.
    TakeChanged(StoredFields(before), StoredFields(written), into,
                std::make_index_sequence<std::tuple_size_v<decltype(into)>>());
    // Set before SetChoices, so Changed handlers see both sets up to date.
    stored_ = written;
    SetChoices(next);
    return rc;
}

LONG CaptureSettings::WriteCameraOptions(store::KeyValueStore& st, const CaptureChoices& c,
                                         bool withFocus) {
    return InKey(st, store::kPropertyValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteDword(st, k, store::kMirror, c.mirror ? 1 : 0));
        failed(store::WriteDword(st, k, store::kFlip, c.flip ? 1 : 0));
        failed(store::WriteDword(st, k, store::kBacklight, c.backlight ? 1 : 0));
        failed(store::WriteDword(st, k, store::kFlicker, c.flicker));
        // Without withFocus the store keeps its old focus, so a commit body must then leave focus
        // alone in its copy as well.
        if (withFocus)
            failed(store::WriteDword(st, k, store::kFocus, c.focus));
        failed(store::WriteDword(st, k, store::kZoom, static_cast<DWORD>(c.storedZoom)));
    });
}

LONG CaptureSettings::WriteProfileAndNightMode(store::KeyValueStore& st, const CaptureChoices& c,
                                               bool withNightMode) {
    return InKey(st, store::kPropertyValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteDword(st, k, store::kProfileIndex, static_cast<DWORD>(c.profileIndex)));
        if (withNightMode)
            failed(store::WriteDword(st, k, store::kNightMode, c.nightMode ? 1 : 0));
    });
}

LONG CaptureSettings::WritePhotoOutput(store::KeyValueStore& st, const CaptureChoices& c) {
    return InKey(st, store::kSettingValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteDword(st, k, store::kSizeIndex, static_cast<DWORD>(c.sizeIndex)));
        failed(
            store::WriteDword(st, k, store::kPicFormatIndex, static_cast<DWORD>(c.picFormatIndex)));
        failed(store::WriteText(st, k, store::kPicFilePath, c.picFilePath));
        // Flags under this key go through WriteFlagString, those of the camera key are DWORDs of 0
        // or 1. Load reads each with the matching function, so the form must change on both sides
        // or not at all.
        failed(store::WriteFlagString(st, k, store::kPicShowDate, c.picShowDate));
        // Stores the position in the rate list, not the rate itself.
        failed(store::WriteDword(st, k, store::kFRate, static_cast<DWORD>(c.frameRateIndex)));
    });
}

LONG CaptureSettings::WriteVideoAndAudioOutput(store::KeyValueStore& st, const CaptureChoices& c) {
    return InKey(st, store::kSettingValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteText(st, k, store::kCompressor, c.compressor));
        failed(store::WriteText(st, k, store::kVideoFilePath, c.videoFilePath));
        failed(store::WriteFlagString(st, k, store::kShowDate, c.showDate));
        failed(store::WriteFlagString(st, k, store::kCapAudio, c.capAudio));
        failed(store::WriteText(st, k, store::kAudioDevice, c.audioDevice));
        failed(store::WriteDword(st, k, store::kAudioIndex, static_cast<DWORD>(c.audioIndex)));
        failed(store::WriteText(st, k, store::kAudCompressor, c.audioCompressor));
        failed(store::WriteDword(st, k, store::kVolume, c.volume));
        failed(store::WriteText(st, k, store::kAudioFilePath, c.audioFilePath));
    });
}

// Writes a subset of WritePhotoOutput, so that choosing a size does not store the other photo
// settings with it.
LONG CaptureSettings::WriteSizeAndRate(store::KeyValueStore& st, const CaptureChoices& c) {
    return InKey(st, store::kSettingValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteDword(st, k, store::kSizeIndex, static_cast<DWORD>(c.sizeIndex)));
        failed(store::WriteDword(st, k, store::kFRate, static_cast<DWORD>(c.frameRateIndex)));
    });
}

LONG CaptureSettings::WriteZoom(store::KeyValueStore& st, const CaptureChoices& c) {
    return InKey(st, store::kPropertyValueKeyPath, [&](store::StoreKey k, FirstFailure& failed) {
        failed(store::WriteDword(st, k, store::kZoom, static_cast<DWORD>(c.storedZoom)));
    });
}

LONG CaptureSettings::ResetStoredZoom(store::KeyValueStore& st) {
    {
        // Without the key there is nothing stored to reset, and the window
        // keeps its zoom, as it always has.
        store::ScopedKey key(st);
        // Has to be checked before Commit: WriteZoom reports success for a key that does not open,
        // and the commit would then record a zoom of 100 that was never written.
        if (key.Open(store::kPropertyValueKeyPath) != ERROR_SUCCESS)
            return ERROR_SUCCESS;
    }
    const LONG rc = Commit(st, [&](CaptureChoices& written) {
        written.storedZoom = 100;
        return WriteZoom(st, written);
    });
    // These fields are not among the stored ones, so the commit cannot reset them. Changed may
    // therefore run twice, first with the new storedZoom and the old zoom window.
    Change([](CaptureChoices& c) {
        c.zoomPercent = 100;
        c.zoomOffsetX = 0;
        c.zoomOffsetY = 0;
    });
    return rc;
}

}  // namespace velmo::app
