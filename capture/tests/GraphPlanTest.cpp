// The graph every mode builds, checked by the filters' names and the
// connections between them, on the simulated camera and microphone.
#include "CaptureTestSupport.h"

#include <framefilter/MyTransFilter.h>
#include <os/ProgramFile.h>
#include <testsupport/ScopedEnv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace velmo::capture::test {
namespace {

using Names = std::set<std::string>;

// GoogleTest builds a new fixture object for each test, so format, device and compressor settings
// made in one test do not carry over through ds_ to the next. A failed ASSERT in SetUp keeps the
// test body from running.
class GraphPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ASSERT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        // The Windows Media profiles are found below the data folder.
        const char* source = std::getenv("VELMO_SOURCE_DIR");
        // Checked before use, because building a std::string from a null pointer is undefined. The
        // path should be absolute: one test changes the current folder and still expects the
        // profiles below this one.
        ASSERT_TRUE(source);
        ds_.ApplyKamviewFormProperties();
        ds_.SetDataFolder(std::string(source) + "/data");
        ds_.SetGraphRot(false);
        VIDEOINFOHEADER f;
        // 333333 is a frame time in units of 100 ns, which gives about 30 frames a second. The 320
        // by 240 size comes back in later expectations, both as the frame filter's size and in
        // profile names.
        TDirectShow::FillVH(&f, 320, 240, 333333, FOURCC_YUY2);
        ds_.CapturePinSet(f);
        std::vector<std::string> mics;
        ds_.GetAudioDeviceList(&mics);
        auto it = std::find(mics.begin(), mics.end(), devices::kSimMicrophoneName);
        ASSERT_NE(it, mics.end());
        // The device is chosen by its position in the list, so the name is turned into an index.
        // The assertion above keeps a missing microphone from becoming an index one past the end.
        ds_.SetAudioDevice(static_cast<int>(it - mics.begin()));
    }
    // The flag picks which of the two lists is searched, and the name must match exactly. An
    // absent name gives false, which lets a recording case be skipped instead of failing.
    bool HaveCompressor(const std::string& name, bool video) {
        std::vector<std::string> list;
        video ? ds_.GetCompressorsList(&list) : ds_.GetAudioCompressorsList(&list);
        return std::find(list.begin(), list.end(), name) != list.end();
    }

    // Members are initialised in the order they are declared, so App() runs before the registry,
    // the folder and the TDirectShow object are made.
    QApplication& app_ = App();
    FreshRegistry registry_;
    TempDir dir_;
    // Declared last and so destroyed first: the capture object is gone before the temporary folder
    // and the registry member it was used with.
    TDirectShow ds_;
};

TEST_F(GraphPlan, PreviewConnectsCameraFilterTeeAndRenderer) {
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_TRUE(ds_.DeviceEnable());
    EXPECT_TRUE(ds_.Ready());
    EXPECT_FALSE(ds_.InRecord());
    EXPECT_EQ(ds_.Caption(), "Preview");
    EXPECT_EQ(ds_.VID(), "3f1c");
    EXPECT_EQ(ds_.PID(), "c5a1");
    // Both sides are sets, so the order in which filters were added does not matter, while a
    // missing or an extra name fails the comparison. Repeated names would count once.
    EXPECT_EQ(FilterNames(ds_.Graph()),
              (Names{"Source Capture", "My TransFilter", "Smart Tee", "VMR"}));
    EXPECT_EQ(Connections(ds_.Graph()), (Names{"Source Capture->My TransFilter",
                                               "My TransFilter->Smart Tee", "Smart Tee->VMR"}));
    ASSERT_TRUE(ds_.FrameFilter());
    EXPECT_EQ(ds_.FrameFilter()->FrameWidth(), 320);
    EXPECT_EQ(ds_.FrameFilter()->FrameHeight(), 240);
}

// One row of the recording table: the settings to apply, then the exact filters and links that
// StartRecord must leave in the graph. The rows are filled by position, so a new field has to be
// added at the matching place in each row that reaches it.
struct PlanCase {
    const char* label;
    std::string compressor;
    bool video;
    bool audio;
    std::string audioCompressor;
    bool noWavDest;
    Names filters;
    Names links;
    std::string needs;  // a compressor that must be installed ("" none)
    // Says which list HaveCompressor searches for the needed name: true for video, false for
    // audio. It has no effect in rows that need no compressor.
    bool needsVideoCompressor;
};

// GoogleTest finds this function through the namespace of PlanCase, so it must stay beside the
// type. Failure messages then show the label instead of the raw bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.label;
}

class RecordingPlan : public GraphPlan, public ::testing::WithParamInterface<PlanCase> {};

// Sound-only rows add to these links: the picture still runs only to the renderer, and the sound
// forms a chain of its own that does not touch the tee.
const Names kPreviewLinks{"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                          "Smart Tee->VMR"};
// Takes the first set by value, so the shared constants are not altered when a row extends them.
Names With(Names a, const Names& b) {
    a.insert(b.begin(), b.end());
    return a;
}
const Names kBase{"Source Capture", "My TransFilter", "Smart Tee", "VMR"};

TEST_P(RecordingPlan, BuildsTheModesFiltersAndConnections) {
    const PlanCase& c = GetParam();
    if (!c.needs.empty() && !HaveCompressor(c.needs, c.needsVideoCompressor))
        GTEST_SKIP() << c.needs << " is not installed";
    // The variable is set only for the row that asks for it and stays set until StartRecord has
    // built the graph. With "WAV" chosen, that row expects AVI Mux where the plain Wav row expects
    // WavDest. If an assertion returns early, the optional is destroyed with the test.
    std::optional<testsupport::ScopedEnv> noWavDest;
    if (c.noWavDest)
        noWavDest.emplace(dshow::kNoWavDestVariable, "1");
    ds_.SetCompressorName(c.compressor);
    ds_.SetCaptureVideo(c.video);
    ds_.SetCaptureAudio(c.audio);
    ds_.SetAudioCompressorName(c.audioCompressor);
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_TRUE(ds_.Ready());
    // Each row uses the same file name, so the choice between AVI, Windows Media and WAV filters
    // follows from the settings above, not from the extension. Neither Run nor StartCapture is
    // called: only the shape of the graph is checked.
    ASSERT_EQ(ds_.StartRecord(dir_.WFile("plan.rec")), S_OK);
    noWavDest.reset();
    EXPECT_TRUE(ds_.InRecord());
    EXPECT_TRUE(ds_.Ready());
    EXPECT_EQ(ds_.Caption(), "Preview");
    EXPECT_EQ(FilterNames(ds_.Graph()), c.filters);
    EXPECT_EQ(Connections(ds_.Graph()), c.links);
}

// The names are compared letter for letter, and the sound compressor has two spellings: "Audio
// Compressor" when video is recorded too, "AudioCompressor" in a sound-only AVI. Each label
// becomes part of a test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, RecordingPlan,
    ::testing::Values(
        // A recording binds the audio device whether sound is asked for or not.
        PlanCase{"AviUncompressed",
                 "",
                 true,
                 false,
                 "",
                 false,
                 With(kBase, {"AVI Mux", "File Writer", "Audio Device"}),
                 {"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                  "Smart Tee->AVI Mux", "Smart Tee->VMR", "AVI Mux->File Writer"},
                 "",
                 true},
        PlanCase{"AviCompressedWithSound",
                 "MJPEG Compressor",
                 true,
                 true,
                 "",
                 false,
                 With(kBase, {"AVI Mux", "File Writer", "Video Compressor", "Audio Device"}),
                 {"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                  "Smart Tee->Video Compressor", "Video Compressor->AVI Mux", "Smart Tee->VMR",
                  "Audio Device->AVI Mux", "AVI Mux->File Writer"},
                 "MJPEG Compressor",
                 true},
        PlanCase{"AviWithCompressedSound",
                 "",
                 true,
                 true,
                 "CCITT A-Law",
                 false,
                 With(kBase, {"AVI Mux", "File Writer", "Audio Compressor", "Audio Device"}),
                 {"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                  "Smart Tee->AVI Mux", "Smart Tee->VMR", "Audio Device->Audio Compressor",
                  "Audio Compressor->AVI Mux", "AVI Mux->File Writer"},
                 "CCITT A-Law",
                 false},
        PlanCase{"WmvVideoAndSound",
                 "WMV",
                 true,
                 true,
                 "",
                 false,
                 With(kBase, {"WM ASF Writer", "Audio Device"}),
                 {"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                  "Smart Tee->WM ASF Writer", "Smart Tee->VMR", "Audio Device->WM ASF Writer"},
                 "",
                 true},
        PlanCase{"WmvVideoOnly",
                 "WMV",
                 true,
                 false,
                 "",
                 false,
                 With(kBase, {"WM ASF Writer", "Audio Device"}),
                 {"Source Capture->My TransFilter", "My TransFilter->Smart Tee",
                  "Smart Tee->WM ASF Writer", "Smart Tee->VMR"},
                 "",
                 true},
        PlanCase{"WmvSoundOnly", "WMV", false, true, "", false,
                 With(kBase, {"WM ASF Writer", "Audio Device"}),
                 With(kPreviewLinks, {"Audio Device->WM ASF Writer"}), "", true},
        PlanCase{"Wma", "", false, true, "WMA", false,
                 With(kBase, {"WM ASF Writer", "Audio Device"}),
                 With(kPreviewLinks, {"Audio Device->WM ASF Writer"}), "", true},
        PlanCase{"Wav", "", false, true, "WAV", false,
                 With(kBase, {"WavDest", "File Writer", "Audio Device"}),
                 With(kPreviewLinks, {"Audio Device->WavDest", "WavDest->File Writer"}), "", true},
        PlanCase{"WavWithoutWavDestIsAudioAvi", "", false, true, "WAV", true,
                 With(kBase, {"AVI Mux", "File Writer", "Audio Device"}),
                 With(kPreviewLinks, {"Audio Device->AVI Mux", "AVI Mux->File Writer"}), "", true},
        PlanCase{"AudioAvi", "", false, true, "PCM", false,
                 With(kBase, {"AVI Mux", "File Writer", "Audio Device"}),
                 With(kPreviewLinks, {"Audio Device->AVI Mux", "AVI Mux->File Writer"}), "", true},
        PlanCase{"AudioAviCompressed", "", false, true, "CCITT A-Law", false,
                 With(kBase, {"AVI Mux", "File Writer", "Audio Device", "AudioCompressor"}),
                 With(kPreviewLinks, {"Audio Device->AudioCompressor", "AudioCompressor->AVI Mux",
                                      "AVI Mux->File Writer"}),
                 "CCITT A-Law", false},
        // Neither stream asked for: nothing is connected, the caption still says Preview.
        PlanCase{"NothingToRecord",
                 "",
                 false,
                 false,
                 "",
                 false,
                 With(kBase, {"Audio Device"}),
                 {},
                 "",
                 true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GraphPlan, WindowsMediaProfileFollowsSizeQualityAndSound) {
    // The third row shows the pattern: standard video, 320x240 and high sound give
    // Standard_320x240_HA. Row four drops the suffix because there is no sound, although high
    // sound is set. Sound alone ignores size and quality and gives Higher_Audio; with neither
    // stream the path is empty.
    struct Case {
        bool highVideo, highAudio, video, audio;
        int width, height;
        const char* path;
    } cases[] = {
        {false, false, true, true, 640, 480, "prxs/Standard_640x480_SA.prx"},
        {true, false, true, true, 1280, 1024, "prxs/Higher_1280x1024_SA.prx"},
        {false, true, true, true, 320, 240, "prxs/Standard_320x240_HA.prx"},
        {false, true, true, false, 320, 240, "prxs/Standard_320x240.prx"},
        {false, false, false, true, 320, 240, "prxs/Higher_Audio.prx"},
        {false, false, false, false, 320, 240, ""},
    };
    for (const Case& c : cases) {
        ds_.SetHighQualityVideo(c.highVideo);
        ds_.SetHighQualityAudio(c.highAudio);
        // The format is changed in place through the returned reference. Each pass sets both
        // quality flags and both dimensions, so no row depends on the one before it.
        ds_.CaptureFormat().bmiHeader.biWidth = c.width;
        ds_.CaptureFormat().bmiHeader.biHeight = c.height;
        // An empty path must stay empty, not become the data folder with a slash after it.
        const std::string want = *c.path ? ds_.DataFolder() + "/" + c.path : std::string();
        EXPECT_EQ(ds_.WmProfilePath(c.video, c.audio), want);
    }
}

// The save dialogs move the current folder; the profiles stay where the
// program's data is.
TEST_F(GraphPlan, ProfilesAreFoundWhereverTheCurrentFolderIs) {
    // A second object that was never given a data folder, unlike ds_, so this reads the default.
    TDirectShow plain;
    EXPECT_EQ(plain.DataFolder(), os::ProgramDirectory());
    // The current folder holds a profile of the same name that does not
    // parse: taken from there, the build would fail on it.
    std::filesystem::create_directory(dir_.File("prxs"));
    {
        // The name is the one used for 320x240 with sound at standard quality, the size set in
        // SetUp, so a lookup relative to the current folder would open this file.
        std::FILE* broken = std::fopen(dir_.File("prxs/Standard_320x240_SA.prx").c_str(), "wb");
        ASSERT_TRUE(broken);
        std::fputs("not a profile", broken);
        std::fclose(broken);
    }
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    ds_.SetCompressorName("WMV");
    ds_.SetCaptureAudio(true);
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    const std::string path = dir_.File("moved.wmv");
    ASSERT_EQ(ds_.StartRecord(dshow::Utf8ToWide(path)), S_OK);
    EXPECT_EQ(ds_.PinConnectResult(), S_OK);
    ASSERT_EQ(ds_.Run(), S_OK);
    ASSERT_EQ(ds_.StartCapture(), S_OK);
    const bool grew = PumpUntil(
        [&] {
            std::error_code error;
            // On failure file_size returns the largest value of its type, which would pass the
            // 16384 byte test while the file does not exist yet. The error check rules that out.
            return std::filesystem::file_size(path, error) > 16 * 1024 && !error;
        },
        10000);
    ds_.Close();
    // The current folder belongs to the whole process, so it is put back before grew is asserted:
    // a failing ASSERT leaves the test at once. Decoding comes after Close has ended the
    // recording.
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_TRUE(grew);
    DecodeReport r = Decode(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.video.buffers, 0);
    EXPECT_GT(r.audio.buffers, 0);
}

TEST_F(GraphPlan, WindowsMediaBuildLoadsItsProfile) {
    ds_.SetCompressorName("WMV");
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_EQ(ds_.StartRecord(dir_.WFile("p.wmv")), S_OK);
    EXPECT_EQ(ds_.PinConnectResult(), S_OK);
}

TEST_F(GraphPlan, FrameFilterIsMadeOnceAndMovesFromGraphToGraph) {
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    MyTransFilter* first = ds_.FrameFilter();
    ASSERT_TRUE(first);
    // Holds a reference of its own to the first graph, so that graph can still be asked for its
    // filters after the next build has replaced it in ds_.
    dshow::ComPtr<dshow::IGraphBuilder> old(ds_.Graph());
    ASSERT_EQ(ds_.InitRunCapture(ds_.VID(), ds_.PID(), false), S_OK);
    EXPECT_EQ(ds_.FrameFilter(), first);
    // A DirectShow filter belongs to one graph at a time, so the reused filter has to be gone from
    // the old graph as well as present in the new one.
    EXPECT_EQ(FilterNames(old.Get()).count("My TransFilter"), 0u);
    EXPECT_EQ(FilterNames(ds_.Graph()).count("My TransFilter"), 1u);
}

TEST_F(GraphPlan, RefusedFormatStopsTheBuildBeforeAnyConnection) {
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_EQ(ds_.Caption(), "Preview");
    // The fault is switched on only after a good build, so there are earlier values to compare
    // with. After the refusal Ready is still true, so only the result of InitRunCapture tells a
    // caller that the new graph is unconnected.
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultFormat, true), S_OK);
    EXPECT_EQ(ds_.InitRunCapture(ds_.VID(), ds_.PID(), false), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_TRUE(ds_.DeviceEnable());
    EXPECT_EQ(FilterNames(ds_.Graph()), (Names{"Source Capture", "VMR"}));
    EXPECT_TRUE(Connections(ds_.Graph()).empty());
    EXPECT_EQ(ds_.Caption(), "Preview");  // caption and Ready keep their values
    EXPECT_TRUE(ds_.Ready());
}

TEST_F(GraphPlan, CaptureFormatIsAppliedAsRgb24OrYuy2) {
    // The same object is rebuilt for each format. BI_RGB connects as RGB24 with 24 bits a pixel;
    // the other two, MJPG included, connect as YUY2 with 16.
    for (DWORD compression : {BI_RGB, FOURCC_YUY2, MakeFourCC('M', 'J', 'P', 'G')}) {
        VIDEOINFOHEADER f;
        TDirectShow::FillVH(&f, 160, 120, 333333, compression);
        ds_.CapturePinSet(f);
        ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
        dshow::ComPtr<dshow::IBaseFilter> cam;
        ASSERT_EQ(ds_.Graph()->FindFilterByName(L"Source Capture", cam.GetAddressOf()), S_OK);
        // The format is read from the camera's own output pin, so it is what the connection really
        // uses and not merely what was requested.
        dshow::ComPtr<dshow::IPin> pin = ds_.GetPin(cam.Get(), dshow::PINDIR_OUTPUT);
        AM_MEDIA_TYPE mt;
        ASSERT_EQ(pin->ConnectionMediaType(&mt), S_OK);
        EXPECT_EQ(mt.subtype, compression == BI_RGB ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2);
        ASSERT_TRUE(mt.VideoInfo());
        EXPECT_EQ(mt.VideoInfo()->bmiHeader.biWidth, 160);
        EXPECT_EQ(mt.VideoInfo()->bmiHeader.biBitCount, compression == BI_RGB ? 24 : 16);
    }
}

TEST_F(GraphPlan, WithoutAFormatTheFilterTakesTheCamerasOwnSize) {
    VIDEOINFOHEADER none{};
    std::memset(static_cast<void*>(&none), 0, sizeof none);
    // The marker replaces the 320x240 format from SetUp, and the header's own width and height are
    // zero. The 640x480 expected below can therefore come only from the camera.
    none.bmiHeader.biCompression = kNoFormatMarker;
    ds_.CapturePinSet(none);
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_TRUE(ds_.Ready());
    EXPECT_EQ(ds_.FrameFilter()->FrameWidth(), 640);
    EXPECT_EQ(ds_.FrameFilter()->FrameHeight(), 480);
}

TEST_F(GraphPlan, TeardownLeavesNoGraphAndClearsTheFlags) {
    // The recording is running when Close is called, with no separate stop before it, so Close
    // must take down a live graph and not just an idle one.
    ds_.SetCaptureAudio(true);
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    ASSERT_EQ(ds_.StartRecord(dir_.WFile("t.avi")), S_OK);
    ASSERT_EQ(ds_.Run(), S_OK);
    ASSERT_EQ(ds_.StartCapture(), S_OK);
    EXPECT_TRUE(ds_.CaptureStarted());
    ds_.Close();
    EXPECT_EQ(ds_.Graph(), nullptr);
    EXPECT_FALSE(ds_.DeviceEnable());
    EXPECT_FALSE(ds_.ComponentEnable());
    EXPECT_FALSE(ds_.Ready());
    EXPECT_FALSE(ds_.InRecord());
    EXPECT_EQ(ds_.Caption(), "No Preview");
    EXPECT_EQ(ds_.CaptionState(), 0);
}

TEST_F(GraphPlan, RunningObjectTableRegistrationLivesWithTheGraph) {
    // SetUp turns registration off, so it is turned on here before the graph is built.
    ds_.SetGraphRot(true);
    ASSERT_EQ(ds_.InitRunCapture("", "", false), S_OK);
    EXPECT_NE(ds_.RotRegister(), 0u);
    // The name is built while the graph exists, because it contains the graph's address and is
    // needed again after Close. The cast keeps only the low 32 bits: 0x7f12a0b0c0d0 is written as
    // a0b0c0d0. The text takes 33 characters, well within the buffer.
    wchar_t name[64];
    std::swprintf(name, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(ds_.Graph())),
                  static_cast<unsigned>(::getpid()));
    dshow::ComPtr<dshow::IRunningObjectTable> table;
    ASSERT_EQ(dshow::GetRunningObjectTable(0, table.GetAddressOf()), S_OK);
    dshow::ComPtr<dshow::IUnknown> found;
    ASSERT_EQ(table->GetObject(name, found.GetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<dshow::IUnknown*>(ds_.Graph()));
    ds_.Close();
    EXPECT_EQ(ds_.RotRegister(), 0u);
    // Gives up the reference from the first lookup, so the second one starts with an empty pointer
    // and must fail because the entry is gone from the table.
    found = nullptr;
    EXPECT_TRUE(FAILED(table->GetObject(name, found.GetAddressOf())));
}

}  // namespace
}  // namespace velmo::capture::test
