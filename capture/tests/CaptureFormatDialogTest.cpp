// The camera's capture-format dialog, answered from a script over a stream
// configuration that offers format pages.
#include "capture/CaptureFormatDialog.h"
#include "capture/TDirectShow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmo::capture::test {
namespace {

using namespace velmo::dshow;

// Runs ShowCaptureFormatDialog without a camera or a real window. VideoType packs a
// VIDEOINFOHEADER into a media type, FakeConfig serves such types as capabilities and keeps what
// is set, and WatchingDialogs gives the scripted answer while sampling the caller's open flag. A
// test queues its answer before the call, then compares the format copied back, the number of
// SetFormat calls and the request that was shown.
AM_MEDIA_TYPE VideoType(int width, int height, REFERENCE_TIME duration) {
    VIDEOINFOHEADER header;
    TDirectShow::FillVH(&header, width, height, static_cast<DWORD>(duration), FOURCC_YUY2);
    AM_MEDIA_TYPE mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_YUY2;
    mt.formattype = FORMAT_VideoInfo;
    mt.format.resize(sizeof header);
    std::memcpy(mt.format.data(), &header, sizeof header);
    return mt;
}

// Capabilities 640x480, a sound type (not offered), 320x240, 160x120; the
// current format is 320x240 until SetFormat changes it.
class FakeConfig final : public IAMStreamConfig, public ISpecifyPropertyPages {
  public:
    explicit FakeConfig(bool pages) : pages_(pages) {
        caps_.push_back(VideoType(640, 480, 333333));
        AM_MEDIA_TYPE sound;
        sound.majortype = MEDIATYPE_Audio;
        caps_.push_back(sound);
        caps_.push_back(VideoType(320, 240, 666666));
        caps_.push_back(VideoType(160, 120, 1000000));
        // Capability 2 is 320 x 240, yet it is item 1 of the dialog because the sound type at
        // index 1 is left out; the expected current item relies on this.
        current_ = caps_[2];
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        // The class derives from ISpecifyPropertyPages either way; leaving it out of the query is
        // what makes the camera look as if it had no format pages.
        if (pages_)
            return QueryInterfaceOf<IAMStreamConfig, ISpecifyPropertyPages>(this, iid, out);
        return QueryInterfaceOf<IAMStreamConfig>(this, iid, out);
    }
    // The counts are constants because the tests keep the fake on the stack, where no last Release
    // may delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetNumberOfCapabilities(int* count, int* size) override {
        *count = static_cast<int>(caps_.size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE* mt, VIDEO_STREAM_CONFIG_CAPS*) override {
        if (index < 0 || index >= static_cast<int>(caps_.size()))
            return S_FALSE;
        *mt = caps_[static_cast<std::size_t>(index)];
        return S_OK;
    }
    HRESULT GetFormat(AM_MEDIA_TYPE* mt) override {
        *mt = current_;
        return S_OK;
    }
    HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override {
        // Counted so that a test can tell a format left alone from one set again to the same
        // value.
        ++setCalls;
        current_ = *mt;
        return S_OK;
    }
    HRESULT GetPages(CAUUID* pages) override {
        pages->elems.clear();
        return S_OK;
    }
    int setCalls = 0;

  private:
    bool pages_;
    std::vector<AM_MEDIA_TYPE> caps_;
    AM_MEDIA_TYPE current_;
};

// Notes whether the caller had raised its open flag when the dialog came.
class WatchingDialogs : public os::ScriptedDialogs {
  public:
    std::optional<int> ChooseItem(const os::ChoiceDialogRequest& request) override {
        // Sampled before the base class answers, because the caller lowers the flag again before
        // it returns to the test.
        openWhileShown = open && *open;
        return ScriptedDialogs::ChooseItem(request);
    }
    const bool* open = nullptr;
    bool openWhileShown = false;
};

TEST(CaptureFormatDialog, OffersTheVideoCapabilitiesAndSetsTheChosenOne) {
    struct Case {
        const char* what;
        // Indexes the offered items, not the capabilities: 2 means 160 x 120, which is capability
        // 3, while 3 lies past the three items offered.
        std::optional<int> answer;
        int setCalls;
        int width;  // of the format copied back
    } cases[] = {
        {"the first item", 0, 1, 640},
        {"the last item, past the sound type", 2, 1, 160},
        {"cancelled: the pin's format stays", std::nullopt, 0, 320},
        {"an answer outside the list sets nothing", 3, 0, 320},
    };
    for (const Case& c : cases) {
        FakeConfig config(true);
        WatchingDialogs dialogs;
        bool open = false;
        dialogs.open = &open;
        dialogs.QueueChoiceAnswer(c.answer);
        VIDEOINFOHEADER format{};
        // True says that the dialog was shown, not that a format was chosen: a cancelled one
        // returns it too and still copies the current format back.
        EXPECT_TRUE(ShowCaptureFormatDialog(&config, dialogs, &open, &format)) << c.what;
        EXPECT_TRUE(dialogs.openWhileShown) << c.what;
        EXPECT_FALSE(open) << c.what;
        EXPECT_EQ(config.setCalls, c.setCalls) << c.what;
        EXPECT_EQ(format.bmiHeader.biWidth, c.width) << c.what;
        const std::vector<os::DialogCall> calls = dialogs.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.what;
        const os::ChoiceDialogRequest& shown = calls[0].choice;
        EXPECT_EQ(shown.items, (std::vector<std::string>{"640 x 480, 30.0 fps, 16 bits",
                                                         "320 x 240, 15.0 fps, 16 bits",
                                                         "160 x 120, 10.0 fps, 16 bits"}))
            << c.what;
        EXPECT_EQ(shown.current, 1) << c.what;  // the pin's current format
        EXPECT_EQ(shown.x, 30);
        EXPECT_EQ(shown.y, 30);
        EXPECT_EQ(shown.parent, nullptr);
        EXPECT_TRUE(shown.caption.empty());
    }
}

TEST(CaptureFormatDialog, ACameraWithoutFormatPagesShowsNothing) {
    FakeConfig config(false);
    os::ScriptedDialogs dialogs;
    bool open = false;
    VIDEOINFOHEADER format{};
    // A width that no capability has, so that a write to the caller's record would show.
    format.bmiHeader.biWidth = 7;
    EXPECT_FALSE(ShowCaptureFormatDialog(&config, dialogs, &open, &format));
    EXPECT_FALSE(ShowCaptureFormatDialog(nullptr, dialogs, &open, &format));
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(format.bmiHeader.biWidth, 7);
    EXPECT_EQ(config.setCalls, 0);
}

}  // namespace
}  // namespace velmo::capture::test
