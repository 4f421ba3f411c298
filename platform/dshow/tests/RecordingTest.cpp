// Recording graphs on test sources: AVI with and without compressors and
// audio, Windows Media with profiles, WAV and its AVI fallback, held streams,
// write failures and finishing files on every way a graph goes down.
#include "MediaTestSupport.h"

#include "FilterGraph.h"

#include <dshow/DShow.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <iterator>

namespace velmo::dshow::test {
namespace {

// A written file lasts as long as what was recorded, within three frames at
// 30 frames per second (scheduling on a loaded machine takes the rest).
constexpr double kDurationTolerance = 0.1;

// The pieces of one recording graph as the capture component builds it.
struct Recorder {
    // Members are destroyed in reverse order, so the stream controls and filters are released
    // first and the graph pointer last. A Recorder leaving scope therefore tears the graph down
    // even when no Stop was called.
    ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<ICaptureGraphBuilder2> builder =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    // Further interfaces of the one graph object, queried in the constructor. Each holds a
    // reference, so the graph lives until these are gone too.
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    // Null until AddCamera or AddMicrophone fills them; a sound-only test never touches tee or
    // renderer.
    ComPtr<IBaseFilter> camera, microphone, transform, tee, renderer;
    // Shared with the transform filter that AddCamera creates, so a test can read its frame count
    // while the graph runs and learn whether the camera delivered anything.
    std::shared_ptr<CountingTransform> host = std::make_shared<CountingTransform>();
    // Filled by HoldStream and driven as one by ControlStream. While it is empty nothing is held,
    // and a graph writes from the moment it runs.
    std::vector<ComPtr<IAMStreamControl>> streams;

    // EXPECT rather than ASSERT, because googletest's fatal assertions return from the function
    // and cannot be used in a constructor.
    Recorder() {
        EXPECT_EQ(graph.As(&control), S_OK);
        EXPECT_EQ(graph->QueryInterface(IMediaEvent::kIid, events.GetVoidAddressOf()), S_OK);
        EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    }

    // Joins the first free output of one filter to the first free input of the other. Each side is
    // looked up by category first and then without one, so filters whose pins carry no category
    // still connect. Only unconnected pins are considered, which lets a second call on the same
    // multiplexer reach its next input. A missing pin gives E_FAIL; otherwise the result is that
    // of the graph's own Connect.
    HRESULT Connect(IBaseFilter* up, IBaseFilter* down, const GUID* category,
                    const GUID* type = nullptr) {
        ComPtr<IPin> out, in;
        if (FAILED(
                builder->FindPin(up, PINDIR_OUTPUT, category, type, TRUE, 0, out.GetAddressOf())) &&
            FAILED(builder->FindPin(up, PINDIR_OUTPUT, nullptr, type, TRUE, 0, out.GetAddressOf())))
            return E_FAIL;
        if (FAILED(
                builder->FindPin(down, PINDIR_INPUT, category, type, TRUE, 0, in.GetAddressOf())) &&
            FAILED(builder->FindPin(down, PINDIR_INPUT, nullptr, type, TRUE, 0, in.GetAddressOf())))
            return E_FAIL;
        return graph->Connect(out.Get(), in.Get());
    }

    // Builds camera, transform and tee as a connected chain and adds the renderer unconnected. The
    // caller joins the tee's capture side to a writer and its preview side to the renderer. The
    // default picture is 160x120 YUY2, 160 * 120 * 2 = 38400 bytes a frame, which the disk-full
    // and size-limit tests depend on.
    void AddCamera(int w = 160, int h = 120, bool busy = false, bool yuy2 = true) {
        TestCameraOptions o;
        o.width = w;
        o.height = h;
        o.busy = busy;
        o.yuy2 = yuy2;
        ASSERT_EQ(CreateTestCameraFilter(o, camera.GetAddressOf()), S_OK);
        ASSERT_EQ(graph->AddFilter(camera.Get(), L"Source Capture"), S_OK);
        ASSERT_EQ(CreateTransInPlaceFilter(host, GUID_NULL, transform.GetAddressOf()), S_OK);
        ASSERT_EQ(graph->AddFilter(transform.Get(), L"My TransFilter"), S_OK);
        tee = Create<IBaseFilter>(CLSID_SmartTee);
        ASSERT_EQ(graph->AddFilter(tee.Get(), L"Smart Tee"), S_OK);
        renderer = Create<IBaseFilter>(CLSID_VideoRenderer);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), L"VMR"), S_OK);
        ASSERT_EQ(Connect(camera.Get(), transform.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        ASSERT_EQ(Connect(transform.Get(), tee.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    }

    // Adds the filter only; what its output feeds (multiplexer, compressor, WavDest or ASF writer)
    // differs by test.
    void AddMicrophone() {
        ASSERT_EQ(CreateTestMicrophoneFilter(1, microphone.GetAddressOf()), S_OK);
        ASSERT_EQ(graph->AddFilter(microphone.Get(), L"Audio Device"), S_OK);
    }

    // Looks among connected pins as well (the FALSE argument), so it works before or after the
    // stream is joined. Index 0 takes the first output of the type, which on the tee has to be the
    // branch that feeds the file.
    void HoldStream(IBaseFilter* f, const GUID& type) {
        ComPtr<IPin> pin;
        ASSERT_EQ(builder->FindPin(f, PINDIR_OUTPUT, nullptr, &type, FALSE, 0, pin.GetAddressOf()),
                  S_OK);
        ComPtr<IAMStreamControl> c;
        ASSERT_EQ(pin.As(&c), S_OK);
        streams.push_back(c);
    }

    // Applies the same pair of times to every held stream, so picture and sound are held and
    // released together. The tests use two pairs: start never with stop now holds, start now with
    // stop never releases.
    void ControlStream(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
        for (auto& c : streams) {
            EXPECT_EQ(c->StartAt(start, 0), S_OK);
            EXPECT_EQ(c->StopAt(stop, FALSE, 0), S_OK);
        }
    }

    // Runs held for holdMs, records for recordMs; returns the seconds recorded.
    double Record(int holdMs, int recordMs) {
        // The largest reference time, which the stream clock never reaches. The variable must
        // outlive both ControlStream calls, which take its address.
        REFERENCE_TIME never = MAXLONGLONG;
        // The hold has to be in place before Run, or the first samples would reach the file ahead
        // of it.
        ControlStream(&never, nullptr);
        EXPECT_EQ(control->Run(), S_OK);
        Pump(holdMs);
        // Timing starts at the release, so the held time does not count. With Record(400, 1500) a
        // writer that ignored the hold would give about 1.9 s against 1.5 s, far outside the
        // tolerance.
        auto released = std::chrono::steady_clock::now();
        ControlStream(nullptr, &never);
        Pump(recordMs);
        // Read before Stop, because finishing the file takes time that adds nothing to the
        // recording.
        double seconds = SecondsSince(released);
        EXPECT_TRUE(SUCCEEDED(control->Stop()));
        return seconds;
    }
};

// Decodes a recording and checks that picture (30 frames per second) and
// sound each run from 0 to the recorded length.
DecodeReport ExpectDecodesAsRecorded(const std::string& file, double recorded, bool video,
                                     bool audio) {
    // Only EXPECT checks are used, so the report comes back even after a mismatch and the caller
    // can look further into it.
    DecodeReport d = Decode(file);
    EXPECT_TRUE(d.ok) << d.error;
    if (video) {
        // For 1.5 s recorded this wants 45 pictures, give or take 4.5. Lost or doubled frames show
        // here even when the end time is right.
        EXPECT_NEAR(d.video.buffers, recorded * 30, recorded * 30 * 0.1);
        EXPECT_NEAR(d.video.endSeconds, recorded, kDurationTolerance);
        // The first picture must lie near zero: the time spent held may not appear as a gap at the
        // start of the file.
        EXPECT_LT(d.video.firstSeconds, 0.1);
    }
    if (audio) {
        // Sound is judged by its end time alone, since the number of buffers depends on how the
        // format packs its samples.
        EXPECT_NEAR(d.audio.endSeconds, recorded, kDurationTolerance);
    }
    return d;
}

// ---- AVI --------------------------------------------------------------------------

struct AviCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique among the cases.
    const char* name;
    const char* videoCompressor;  // "" for none
    bool audio;
    const char* audioCompressor;  // "" for PCM
};

// Found by googletest through argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the struct's raw bytes.
void PrintTo(const AviCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; it only ties the parameter type to the tests, and each test builds
// its own Recorder.
class AviRecording : public ::testing::TestWithParam<AviCase> {};

// The callback's result tells the enumeration whether to go on, so it ends at the first entry that
// has the name and also binds. An entry with the right name that fails to bind is passed over. The
// result is null when nothing fits, and callers then skip their test.
ComPtr<IBaseFilter> BindCompressor(const GUID& category, const std::string& name) {
    ComPtr<IBaseFilter> f;
    ForEachMoniker(category, [&](IMoniker* m, const std::string& friendly) {
        return friendly != name || m->BindToObject(IBaseFilter::kIid, f.GetVoidAddressOf()) != S_OK;
    });
    return f;
}

// Builds the file branch first, then the preview, then sound, and records 1.5 s after a 0.4 s
// hold. The file is examined twice: Discover reads container and stream facts, and the decoder
// then goes through the content.
TEST_P(AviRecording, WritesAPlayableFileOfWhatWasRecorded) {
    const AviCase& c = GetParam();
    TempDir dir;
    std::wstring file = dir.WFile("rec.avi");
    Recorder r;
    r.AddCamera(160, 120);
    ComPtr<IBaseFilter> mux;
    // SetOutputFileName creates the multiplexer and the file writer, joins them and adds both to
    // the graph. That is why mux is never passed to AddFilter, and why connecting to its inputs is
    // all that remains.
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ComPtr<IBaseFilter> vc;
    // Tests the first character: an empty string means the tee feeds the multiplexer directly.
    if (*c.videoCompressor) {
        vc = BindCompressor(CLSID_VideoCompressorCategory, c.videoCompressor);
        if (!vc)
            GTEST_SKIP() << c.videoCompressor << " is not installed";
        ASSERT_EQ(r.graph->AddFilter(vc.Get(), L"Video Compressor"), S_OK);
        ASSERT_EQ(r.Connect(r.tee.Get(), vc.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        ASSERT_EQ(r.Connect(vc.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    } else {
        ASSERT_EQ(r.Connect(r.tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    }
    // The hold sits on the tee, ahead of any compressor, so the compressor too sees nothing before
    // the release.
    r.HoldStream(r.tee.Get(), MEDIATYPE_Video);
    ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    if (c.audio) {
        r.AddMicrophone();
        if (*c.audioCompressor) {
            ComPtr<IBaseFilter> ac =
                BindCompressor(CLSID_AudioCompressorCategory, c.audioCompressor);
            if (!ac)
                GTEST_SKIP() << c.audioCompressor << " is not installed";
            ASSERT_EQ(r.graph->AddFilter(ac.Get(), L"Audio Compressor"), S_OK);
            ASSERT_EQ(r.Connect(r.microphone.Get(), ac.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
            ASSERT_EQ(r.Connect(ac.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        } else {
            ASSERT_EQ(r.Connect(r.microphone.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        }
        // Held at the microphone's own output whether or not a compressor follows, in step with
        // the tee's video, so that both streams start from the same release.
        r.HoldStream(r.microphone.Get(), MEDIATYPE_Audio);
    }
    // Stop has returned by the time Record does, so the file can be opened from here on.
    double recorded = r.Record(400, 1500);

    FileReport rep = Discover(WideToUtf8(file));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.container, "video/x-msvideo");
    EXPECT_EQ(rep.videoStreams, 1);
    // A stream too many is as much a failure as one missing, so the silent cases expect exactly
    // zero.
    EXPECT_EQ(rep.audioStreams, c.audio ? 1 : 0);
    EXPECT_EQ(rep.width, 160);
    EXPECT_EQ(rep.height, 120);
    // The file holds what followed the release: within a few frames of it.
    EXPECT_NEAR(rep.seconds, recorded, kDurationTolerance);
    // The transform sits between camera and tee, so a count above zero shows that the pictures
    // passed through it.
    EXPECT_GT(r.host->frames.load(), 0);
    // Every frame of it decodes, picture and sound side by side.
    ExpectDecodesAsRecorded(WideToUtf8(file), recorded, true, c.audio);
}

// A case appears as, for example,
// Variants/AviRecording.WritesAPlayableFileOfWhatWasRecorded/Mjpeg, the last part coming from the
// lambda below.
INSTANTIATE_TEST_SUITE_P(
    Variants, AviRecording,
    ::testing::Values(AviCase{"Uncompressed", "", false, ""},
                      AviCase{"UncompressedWithPcm", "", true, ""},
                      AviCase{"Mjpeg", "MJPEG Compressor", false, ""},
                      AviCase{"MjpegWithMp3", "MJPEG Compressor", true, "MPEG Layer-3"},
                      AviCase{"H264WithALaw", "H.264 Video Codec", true, "CCITT A-Law"},
                      AviCase{"Mpeg4WithPcm", "MPEG-4 Video Codec", true, ""}),
    [](const ::testing::TestParamInfo<AviCase>& i) { return std::string(i.param.name); });

// ---- The compressor table ------------------------------------------------------------

// What every compressor the table offers writes, as a player's decoder takes
// it: the coded format, its profile and, for a picture, the sampling it
// decodes to. Browsers and hardware decoders play H.264 only in 4:2:0 (and
// the High profile at most); Motion JPEG players expect YCbCr, not RGB.
struct CompressorRow {
    // Must match the enumerated name exactly, since BindCompressor and the coverage test both
    // compare the whole string.
    const char* compressor;  // the friendly name
    bool video;
    const char* codec;    // the coded caps' name
    // The empty string is itself an expectation: the decoder must then report no profile.
    const char* profile;  // "" where the format has none
    const char* chroma;   // the picture's sampling; "" for sound
};

// Serves two tests: one checks that every offered compressor is listed, the other records through
// each row. Six video rows and four sound rows.
constexpr CompressorRow kCompressorRows[] = {
    {"MJPEG Compressor", true, "image/jpeg", "", "4:2:2"},
    {"MPEG-4 Video Codec", true, "video/x-divx", "simple", "4:2:0"},
    {"H.264 Video Codec", true, "video/x-h264", "high", "4:2:0"},
    {"Windows Media Video 8", true, "video/x-wmv", "", "4:2:0"},
    {"Windows Media Video 7", true, "video/x-wmv", "", "4:2:0"},
    {"Huffyuv Lossless Codec", true, "video/x-huffyuv", "", "4:2:2"},
    {"MPEG Layer-3", false, "audio/mpeg", "", ""},
    {"CCITT A-Law", false, "audio/x-alaw", "", ""},
    {"CCITT u-Law", false, "audio/x-mulaw", "", ""},
    {"Windows Media Audio V2", false, "audio/x-wma", "", ""},
};

// Returns true for each entry so that the enumeration runs to its end, unlike BindCompressor,
// which stops at a match.
std::vector<std::string> OfferedCompressors(const GUID& category) {
    std::vector<std::string> names;
    ForEachMoniker(category, [&](IMoniker*, const std::string& friendly) {
        names.push_back(friendly);
        return true;
    });
    return names;
}

// A compressor added to the table needs its row here, or its output goes
// unchecked.
TEST(CompressorTable, EveryOfferedCompressorHasARow) {
    for (const GUID* category : {&CLSID_VideoCompressorCategory, &CLSID_AudioCompressorCategory})
        for (const std::string& name : OfferedCompressors(*category)) {
            // Comparing addresses is enough, as the loop runs over pointers to these two
            // constants.
            const bool video = category == &CLSID_VideoCompressorCategory;
            // Name and kind must both match, so a sound compressor is not covered by a video row
            // of the same name. EXPECT lets one run report every name that lacks a row.
            EXPECT_TRUE(std::any_of(std::begin(kCompressorRows), std::end(kCompressorRows),
                                    [&](const CompressorRow& row) {
                                        return row.compressor == name && row.video == video;
                                    }))
                << name;
        }
}

// Each row once from a YUY2 camera and, for pictures, once from an RGB24
// one: the stream's form must not follow the camera's.
struct CompressorCase {
    // A copy of the table row; its strings are literals, so the copy stays valid for the whole
    // run.
    CompressorRow row;
    // Picks the camera's format. Sound rows always carry true, and no camera is added for them.
    bool yuy2;
};

void PrintTo(const CompressorCase& c, std::ostream* os) {
    *os << c.row.compressor << (c.yuy2 ? "" : " from RGB24");
}

// Gives 16 cases: the six video rows twice and the four sound rows once.
std::vector<CompressorCase> CompressorCases() {
    std::vector<CompressorCase> cases;
    for (const CompressorRow& row : kCompressorRows) {
        cases.push_back({row, true});
        if (row.video)
            cases.push_back({row, false});
    }
    return cases;
}

class CompressorOutput : public ::testing::TestWithParam<CompressorCase> {};

// Records one stream through one compressor and compares codec, profile and sampling with the row.
// A video row expects the same values from both camera formats, so a compressor that merely passed
// the camera's sampling on would fail one of its two cases.
TEST_P(CompressorOutput, DecodesInTheFormPlayersTake) {
    const CompressorRow& row = GetParam().row;
    TempDir dir;
    std::wstring file = dir.WFile("rec.avi");
    Recorder r;
    if (row.video)
        r.AddCamera(160, 120, false, GetParam().yuy2);
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ComPtr<IBaseFilter> compressor = BindCompressor(
        row.video ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory, row.compressor);
    // A compressor that cannot be created here skips its case rather than failing it.
    if (!compressor)
        GTEST_SKIP() << row.compressor << " is not installed";
    ASSERT_EQ(r.graph->AddFilter(compressor.Get(), L"Compressor"), S_OK);
    if (row.video) {
        ASSERT_EQ(r.Connect(r.tee.Get(), compressor.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        // The input side is held, as in the AVI tests, so the compressor starts with the first
        // released picture.
        r.HoldStream(r.tee.Get(), MEDIATYPE_Video);
        ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    } else {
        r.AddMicrophone();
        ASSERT_EQ(r.Connect(r.microphone.Get(), compressor.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
        r.HoldStream(r.microphone.Get(), MEDIATYPE_Audio);
    }
    // Common to both kinds: by now the compressor has its input, and only its output is left to
    // join.
    ASSERT_EQ(r.Connect(compressor.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    double recorded = r.Record(300, 1000);

    // Exactly one of the two flags is true, because each file holds a single stream.
    DecodeReport d = ExpectDecodesAsRecorded(WideToUtf8(file), recorded, row.video, !row.video);
    const DecodedStream& s = row.video ? d.video : d.audio;
    // For sound rows the last two comparisons require empty strings, so a profile or sampling
    // reported there fails as well.
    EXPECT_EQ(s.codec, row.codec);
    EXPECT_EQ(s.profile, row.profile);
    EXPECT_EQ(s.Chroma(), row.chroma);
}

INSTANTIATE_TEST_SUITE_P(Table, CompressorOutput, ::testing::ValuesIn(CompressorCases()),
                         [](const ::testing::TestParamInfo<CompressorCase>& i) {
                             // Keeps letters and digits only, as test names allow no spaces or
                             // punctuation. "H.264 Video Codec" becomes H264VideoCodec, and its
                             // second case H264VideoCodecFromRgb24. A new row must still differ
                             // from the others after this stripping.
                             std::string name;
                             // The cast inside matters: isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (const char* c = i.param.row.compressor; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name + (i.param.yuy2 ? "" : "FromRgb24");
                         });

// ---- Held streams -------------------------------------------------------------------

TEST(HeldStream, WritesNothingUntilStarted) {
    TempDir dir;
    std::wstring file = dir.WFile("held.avi");
    Recorder r;
    r.AddCamera();
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    r.HoldStream(r.tee.Get(), MEDIATYPE_Video);
    REFERENCE_TIME never = MAXLONGLONG;
    // Sets the hold before Run and never lifts it, so Record, which always releases, cannot be
    // used here.
    r.ControlStream(&never, nullptr);
    ASSERT_EQ(r.control->Run(), S_OK);
    // About 24 frames at 30 per second; the check below asks for more than five, which leaves room
    // for a slow start.
    Pump(800);
    // The preview ran all along while the writer received nothing.
    EXPECT_GT(r.host->frames.load(), 5);
    ASSERT_TRUE(SUCCEEDED(r.control->Stop()));
    // The report's ok flag is deliberately not required, since a writer that received nothing need
    // not leave a file. Only the length counts here.
    FileReport rep = Discover(WideToUtf8(file));
    EXPECT_LT(rep.seconds, 0.05);
}

// A writer stopped before its stream was ever released received headers and
// nothing else; such a file plays nowhere, so none is left behind.
struct HeldCase {
    const char* name;
    const char* file;
    // Points at one of the global subtype constants, so nothing has to be freed; it selects which
    // writer SetOutputFileName builds.
    const GUID* container;
    bool madeBeforehand;  // an empty file of the name exists, as recordings' names are made
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldWriter : public ::testing::TestWithParam<HeldCase> {};

// The file must be gone after Stop even when an empty one of that name was there before the graph
// was built.
TEST_P(HeldWriter, StoppedBeforeTheReleaseLeavesNoFile) {
    const HeldCase& c = GetParam();
    TempDir dir;
    std::wstring file = dir.WFile(c.file);
    // Opening the stream creates the empty file, and closing it at once leaves no handle behind
    // when the writer opens the same name.
    if (c.madeBeforehand)
        std::ofstream(WideToUtf8(file)).close();
    Recorder r;
    r.AddCamera();
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(r.builder->SetOutputFileName(c.container, file.c_str(), mux.GetAddressOf(), nullptr),
              S_OK);
    // The media type is given because the ASF writer can have inputs for both sound and video; the
    // tee must land on the video one.
    ASSERT_EQ(r.Connect(r.tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video), S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    r.HoldStream(r.tee.Get(), MEDIATYPE_Video);
    REFERENCE_TIME never = MAXLONGLONG;
    r.ControlStream(&never, nullptr);
    ASSERT_EQ(r.control->Run(), S_OK);
    Pump(500);
    // S_OK exactly, where other tests accept any success: with nothing received, Stop has nothing
    // to wait for.
    EXPECT_EQ(r.control->Stop(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(file)));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, HeldWriter,
    ::testing::Values(HeldCase{"Avi", "held.avi", &MEDIASUBTYPE_Avi, false},
                      HeldCase{"AviMadeBeforehand", "held.avi", &MEDIASUBTYPE_Avi, true},
                      HeldCase{"Asf", "held.wmv", &MEDIASUBTYPE_Asf, false}),
    [](const ::testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.name); });

// A compressor whose input nobody connected sends nothing; the multiplexer
// writes the camera's stream regardless and finishes its file at the stop.
TEST(AviInputs, ACompressorNothingFeedsDoesNotHoldTheFileBack) {
    TempDir dir;
    std::wstring file = dir.WFile("fed.avi");
    Recorder r;
    // No stream is held in this test, so recording starts with Run and the clock below starts
    // right after it.
    r.AddCamera(160, 120);
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ComPtr<IBaseFilter> idle = BindCompressor(CLSID_AudioCompressorCategory, "CCITT A-Law");
    if (!idle)
        GTEST_SKIP() << "CCITT A-Law is not installed";
    ASSERT_EQ(r.graph->AddFilter(idle.Get(), L"Audio Compressor"), S_OK);
    // Only the compressor's output is joined. The multiplexer thus has a second input that will
    // never see a sample or an end of stream.
    ASSERT_EQ(r.Connect(idle.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(r.control->Run(), S_OK);
    auto started = std::chrono::steady_clock::now();
    Pump(1500);
    double recorded = SecondsSince(started);
    EXPECT_EQ(r.control->Stop(), S_OK);  // S_FALSE: the file was not finished in time
    DecodeReport d = Decode(WideToUtf8(file));
    ASSERT_TRUE(d.ok) << d.error;
    // About 45 pictures for 1.5 s: the idle input may neither delay the camera's stream nor cost
    // it frames.
    EXPECT_NEAR(d.video.buffers, recorded * 30, recorded * 30 * 0.1);
    EXPECT_EQ(d.audio.buffers, 0);
}

// ---- Windows Media ------------------------------------------------------------------

std::wstring ReadProfile(const std::string& name) {
    // Falls back to the working directory, so without the variable the tests must be started from
    // the source root.
    const char* src = std::getenv("VELMO_SOURCE_DIR");
    std::string path = std::string(src ? src : ".") + "/data/prxs/" + name;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration. A file that cannot be opened yields no bytes, which the caller catches by
    // asserting that the text is not empty.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Utf16BytesToWide(bytes.data(), bytes.size());
}

struct WmvCase {
    const char* name;
    // A file name below data/prxs, read by ReadProfile.
    const char* profile;
    // These two flags decide which sources are added and which streams the file must hold, so they
    // have to agree with the streams the profile describes.
    bool video;
    bool audio;
};

void PrintTo(const WmvCase& c, std::ostream* os) {
    *os << c.name;
}

class WmvRecording : public ::testing::TestWithParam<WmvCase> {};

// The order matters: the writer is created, given its profile and set up, and only then connected.
// The profile determines which inputs the writer has, so pins looked up earlier could be the wrong
// ones.
TEST_P(WmvRecording, WritesAPlayableAsfFileAtTheProfileSize) {
    const WmvCase& c = GetParam();
    TempDir dir;
    std::wstring file = dir.WFile("rec.wmv");
    Recorder r;
    if (c.video)
        r.AddCamera(320, 240);
    if (c.audio)
        r.AddMicrophone();
    ComPtr<IBaseFilter> writer;
    ASSERT_EQ(r.builder->SetOutputFileName(&MEDIASUBTYPE_Asf, file.c_str(), writer.GetAddressOf(),
                                           nullptr),
              S_OK);
    ComPtr<IWMProfileManager> pm;
    ASSERT_EQ(WMCreateProfileManager(pm.GetAddressOf()), S_OK);
    std::wstring xml = ReadProfile(c.profile);
    // Stops here with a clear cause if the profile file was not found, rather than at the parse
    // below.
    ASSERT_FALSE(xml.empty());
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(pm->LoadProfileByData(xml.c_str(), profile.GetAddressOf()), S_OK);
    ComPtr<IConfigAsfWriter> config;
    ASSERT_EQ(writer.As(&config), S_OK);
    ASSERT_EQ(config->ConfigureFilterUsingProfile(profile.Get()), S_OK);
    // Asks for an index in the file, which players use to seek.
    EXPECT_EQ(config->SetIndexMode(TRUE), S_OK);
    ComPtr<IServiceProvider> sp;
    ASSERT_EQ(writer.As(&sp), S_OK);
    ComPtr<IWMWriterAdvanced2> adv;
    // The advanced writer interface belongs to the writer object inside the filter, so it is
    // reached through IServiceProvider instead of a plain query on the filter.
    ASSERT_EQ(sp->QueryService(IWMWriterAdvanced2::kIid, IWMWriterAdvanced2::kIid,
                               adv.GetVoidAddressOf()),
              S_OK);
    // Tells the writer that samples arrive in real time. The tolerance set next is in milliseconds
    // and bounds how far sound and picture may drift apart.
    EXPECT_EQ(adv->SetLiveSource(TRUE), S_OK);
    EXPECT_EQ(adv->SetSyncTolerance(100), S_OK);
    if (c.video) {
        // Passing the type keeps the tee off the writer's audio input when the profile has both.
        ASSERT_EQ(r.Connect(r.tee.Get(), writer.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video),
                  S_OK);
        r.HoldStream(r.tee.Get(), MEDIATYPE_Video);
        ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
    }
    if (c.audio) {
        ASSERT_EQ(
            r.Connect(r.microphone.Get(), writer.Get(), &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio),
            S_OK);
        r.HoldStream(r.microphone.Get(), MEDIATYPE_Audio);
    }
    double recorded = r.Record(300, 1500);
    FileReport rep = Discover(WideToUtf8(file));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.container, "video/x-ms-asf");
    EXPECT_EQ(rep.videoStreams, c.video ? 1 : 0);
    EXPECT_EQ(rep.audioStreams, c.audio ? 1 : 0);
    if (c.video) {
        // The profiles with video are 320x240 and so is the camera, so any other size means the
        // writer did not follow the profile.
        EXPECT_EQ(rep.width, 320);
        EXPECT_EQ(rep.height, 240);
    }
    EXPECT_NEAR(rep.seconds, recorded, kDurationTolerance);
    DecodeReport d = ExpectDecodesAsRecorded(WideToUtf8(file), recorded, c.video, c.audio);
    // The check multiplies first and divides as integers: 30/1 gives 900, which equals 30 * 30,
    // while 30000/1001 gives 899 and fails. The lower bound of 1 avoids a division by zero when no
    // rate is reported.
    if (c.video) {
        // The camera's rate, not a player's guess.
        EXPECT_EQ(d.video.rateNum * 30 / std::max(d.video.rateDen, 1), 30 * 30)
            << d.video.rateNum << "/" << d.video.rateDen;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WmvRecording,
    ::testing::Values(WmvCase{"VideoWithAudio", "Standard_320x240_SA.prx", true, true},
                      WmvCase{"VideoOnly", "Higher_320x240.prx", true, false},
                      WmvCase{"AudioOnly", "Higher_Audio.prx", false, true}),
    [](const ::testing::TestParamInfo<WmvCase>& i) { return std::string(i.param.name); });

// ---- WAV ----------------------------------------------------------------------------

TEST(WavRecording, WavDestWritesAWaveFile) {
    TempDir dir;
    std::wstring file = dir.WFile("rec.wav");
    Recorder r;
    r.AddMicrophone();
    ComPtr<IBaseFilter> wavDest;
    CLSID clsid;
    // Going from the text form covers the string conversion as well as the lookup of the class.
    ASSERT_EQ(CLSIDFromString(L"E882F102-F626-49E9-BD68-CE2BE7E59EA0", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               wavDest.GetVoidAddressOf()),
              S_OK);
    ASSERT_EQ(r.graph->AddFilter(wavDest.Get(), L"WavDest"), S_OK);
    // SetOutputFileName is not used for this container, so the file writer is created, named and
    // connected by hand behind WavDest.
    auto writer = Create<IBaseFilter>(CLSID_FileWriter);
    ASSERT_EQ(r.graph->AddFilter(writer.Get(), L"File Writer"), S_OK);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer.As(&sink), S_OK);
    ASSERT_EQ(sink->SetFileName(file.c_str(), nullptr), S_OK);
    ASSERT_EQ(r.Connect(r.microphone.Get(), wavDest.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(r.Connect(wavDest.Get(), writer.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ComPtr<IPin> micPin;
    // The search includes connected pins, since the microphone has already been joined to WavDest.
    ASSERT_EQ(r.builder->FindPin(r.microphone.Get(), PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0,
                                 micPin.GetAddressOf()),
              S_OK);
    ComPtr<IAMBufferNegotiation> neg;
    ASSERT_EQ(micPin.As(&neg), S_OK);
    ALLOCATOR_PROPERTIES props;
    // The current values are read first because the suggestion carries the whole structure; only
    // the buffer count is changed and the rest goes back as it was.
    ASSERT_EQ(neg->GetAllocatorProperties(&props), S_OK);
    props.cBuffers = 512;
    EXPECT_EQ(neg->SuggestAllocatorProperties(&props), S_OK);
    r.HoldStream(r.microphone.Get(), MEDIATYPE_Audio);
    double recorded = r.Record(300, 1200);
    FileReport rep = Discover(WideToUtf8(file));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.container, "audio/x-wav");
    EXPECT_EQ(rep.audioStreams, 1);
    EXPECT_NEAR(rep.seconds, recorded, kDurationTolerance);
}

TEST(WavRecording, MissingWavDestFallsBackToAudioOnlyAvi) {
    // The variable makes the creation below report an unregistered class. It applies to the whole
    // process, so it must be cleared before any later test creates WavDest.
    setenv(kNoWavDestVariable, "1", 1);
    ComPtr<IBaseFilter> wavDest;
    // EXPECT rather than ASSERT: the test has to go on to the unsetenv below even if this fails.
    EXPECT_EQ(CoCreateInstance(CLSID_WavDest, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               wavDest.GetVoidAddressOf()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(wavDest);
    unsetenv(kNoWavDestVariable);

    // What the capture component records instead: audio alone in an AVI file.
    TempDir dir;
    // The name keeps its .wav ending although the content is AVI; the container check below goes
    // by what the file holds.
    std::wstring file = dir.WFile("rec.wav");
    Recorder r;
    r.AddMicrophone();
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ASSERT_EQ(r.Connect(r.microphone.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    r.HoldStream(r.microphone.Get(), MEDIATYPE_Audio);
    double recorded = r.Record(200, 1000);
    FileReport rep = Discover(WideToUtf8(file));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.container, "video/x-msvideo");
    EXPECT_EQ(rep.videoStreams, 0);
    EXPECT_EQ(rep.audioStreams, 1);
    EXPECT_NEAR(rep.seconds, recorded, kDurationTolerance);
}

// ---- Write failures -----------------------------------------------------------------

// Builds camera → tee → AVI (uncompressed) into path, preview to the renderer.
void BuildAvi(Recorder& r, const std::wstring& path) {
    // Holds no stream, so the file begins with Run. The assertions here return from this function
    // only, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE. The local multiplexer pointer
    // may go at the end because the graph keeps its own reference.
    r.AddCamera();
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), mux.GetAddressOf(), nullptr),
        S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), mux.Get(), &PIN_CATEGORY_CAPTURE), S_OK);
    ASSERT_EQ(r.Connect(r.tee.Get(), r.renderer.Get(), &PIN_CATEGORY_PREVIEW), S_OK);
}

// The abort code of a failed run comes from the error's domain and code and,
// for a failed write, from the errno the recording sink gives in the
// details; the error's text plays no part (it is localised and may name
// anything).
TEST(WriteFailure, AbortCodeFollowsDomainCodeAndTheSinksErrno) {
    struct Case {
        const char* what;
        GQuark domain;
        int code;
        int err;  // the errno in the details, 0 for none
        HRESULT expected;
    };
    // Several rows pair an error with an errno that points elsewhere, to show which of the two
    // decides. EFBIG beside a core error, for instance, must still give E_FAIL.
    const Case cases[] = {
        // A full disk has a code of its own, with or without the errno.
        {"no space", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, 0, kAbortDiskFull},
        {"no space, errno", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, ENOSPC,
         kAbortDiskFull},
        // A failed write says why only in its errno.
        {"file limit", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, EFBIG, kAbortFileLimit},
        {"full, as a write error", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, ENOSPC,
         kAbortDiskFull},
        {"i/o error", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, EIO,
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
        {"write without errno", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, 0,
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
        // The errno of any other error does not make it a recording abort.
        {"busy device", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, ENOSPC, VFW_E_DEVICE_IN_USE},
        {"not found", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, 0,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"open for writing", GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_WRITE, EACCES,
         E_ACCESSDENIED},
        {"stream format", GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"decode", GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, 0, VFW_E_INVALID_FILE_FORMAT},
        {"core", GST_CORE_ERROR, GST_CORE_ERROR_FAILED, EFBIG, E_FAIL},
    };
    // The trace puts the row's label on any failure, as all rows share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text names the other failure: only domain, code and errno count.
        GError* error = g_error_new_literal(c.domain, c.code, g_strerror(EFBIG));
        // An errno of 0 passes null instead of an empty structure, so these rows also cover an
        // error that arrives without details.
        GstStructure* details =
            c.err ? gst_structure_new("details", "errno", G_TYPE_INT, c.err, nullptr) : nullptr;
        EXPECT_EQ(HresultFromGstError(error, details), c.expected);
        if (details)
            gst_structure_free(details);
        // Error and details both belong to this loop; HresultFromGstError only reads them.
        g_error_free(error);
    }
    // A failure reported without any error object still has to give a failing code.
    EXPECT_EQ(HresultFromGstError(nullptr, nullptr), E_FAIL);
}

TEST(WriteFailure, FullDiskRaisesExactlyOneAbortOnTheMainLoop) {
    Recorder r;
    // On Linux /dev/full opens normally and fails every write with ENOSPC, so the graph builds and
    // starts and the error comes from the streaming side.
    ASSERT_NO_FATAL_FAILURE(BuildAvi(r, L"/dev/full"));
    EventWindow window(r.events.Get());
    // The 7 has no meaning beyond being recognisable: it must come back unchanged as the message's
    // parameter.
    ASSERT_EQ(r.events->SetNotifyWindow(&window, WM_GRAPHNOTIFY, 7), S_OK);
    ASSERT_EQ(r.control->Run(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return window.aborts > 0; }, 5000));
    // Later errors of the same failure must not add aborts: once the graph
    // stopped, all it posted is delivered by the time the queue is drained.
    EXPECT_TRUE(SUCCEEDED(r.control->Stop()));
    // Must come before the count is read, or a second abort still queued for the main thread would
    // go unnoticed.
    ASSERT_TRUE(DrainMainThread());
    EXPECT_EQ(window.aborts, 1);
    // The Win32 disk-full error, 112 or 0x70, in HRESULT form. Written as a number, so the test
    // pins the value callers see rather than the constant's name.
    EXPECT_EQ(window.lastAbort, MakeHr(0x80070070));
    EXPECT_EQ(window.lastMessage, WM_GRAPHNOTIFY);
    EXPECT_EQ(window.lastParam, 7);
    // Counts messages that arrived on a thread other than the main one; none may.
    EXPECT_EQ(window.offThread, 0);
    // The window is destroyed before the Recorder, being declared after it, so the graph must drop
    // its pointer first.
    EXPECT_EQ(r.events->SetNotifyWindow(nullptr, 0, 0), S_OK);
}

TEST(WriteFailure, WithoutAWindowTheAbortWaitsInTheQueue) {
    Recorder r;
    ASSERT_NO_FATAL_FAILURE(BuildAvi(r, L"/dev/full"));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A zero timeout polls: an empty queue answers E_ABORT at once.
    EXPECT_EQ(r.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);  // nothing yet
    ASSERT_EQ(r.control->Run(), S_OK);
    ASSERT_EQ(r.events->GetEvent(&code, &p1, &p2, 5000), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    // For EC_ERRORABORT the first parameter carries the HRESULT, widened to pointer size.
    EXPECT_EQ(static_cast<HRESULT>(p1), kAbortDiskFull);
    // Each event taken with GetEvent is given back this way, since some event codes carry
    // parameters that own memory.
    EXPECT_EQ(r.events->FreeEventParams(code, p1, p2), S_OK);
    EXPECT_EQ(r.control->Stop(), S_OK);  // a failed writer is not waited for
    // The queue is empty again: the failure left one abort, and stopping added nothing.
    EXPECT_EQ(r.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

TEST(WriteFailure, FillingARealDiskKeepsWhatWasWritten) {
    // A small tmpfs in a mount namespace of this test process; without the
    // privilege to mount, the /dev/full test above stands alone.
    TempDir dir;
    std::string mountPoint = dir.File("small");
    std::filesystem::create_directory(mountPoint);
    // The order counts. The process first gets its own mount namespace, then marks every mount
    // private so that nothing spreads back to the system, and only then mounts. The first step
    // that fails ends the chain and skips the test.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=768k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    std::string file = mountPoint + "/full.avi";
    {
        // The inner scope releases the graph, and with it the open file, before the file is
        // examined and the file system unmounted; an open file would keep the mount busy.
        Recorder r;
        ASSERT_NO_FATAL_FAILURE(BuildAvi(r, Utf8ToWide(file)));
        EventWindow window(r.events.Get());
        ASSERT_EQ(r.events->SetNotifyWindow(&window, WM_GRAPHNOTIFY, 0), S_OK);
        ASSERT_EQ(r.control->Run(), S_OK);
        // The disk fills in under a second of recording; the limit is generous for slow machines.
        ASSERT_TRUE(PumpUntil([&] { return window.aborts > 0; }, 8000));
        EXPECT_TRUE(SUCCEEDED(r.control->Stop()));
        ASSERT_TRUE(DrainMainThread());
        EXPECT_EQ(window.aborts, 1);
        EXPECT_EQ(window.lastAbort, kAbortDiskFull);
        EXPECT_EQ(r.events->SetNotifyWindow(nullptr, 0, 0), S_OK);
    }
    // Read before the unmount, which discards the contents of a tmpfs. The unmount in turn
    // precedes the assertions, so a failed check does not leave the mount inside the temporary
    // directory.
    FileReport rep = Discover(file);
    umount(mountPoint.c_str());
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.videoStreams, 1);
    // 768 KiB is 786432 bytes, room for about 20 frames of 38400 bytes, or two thirds of a second
    // at 30 frames per second. The file must be playable although its end could not be written as
    // planned.
    EXPECT_GT(rep.seconds, 0.2);  // most of the ~0.65 s that fit
}

// By default exceeding the limit raises SIGXFSZ, which ends the process; with the signal ignored
// the write returns EFBIG instead.
TEST(WriteFailure, FileSizeLimitRaisesTheFileLimitAbort) {
    // Limit this test process's files; writes beyond fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges. 256 KiB holds six whole frames of 38400 bytes, so the limit is reached
    // within a quarter of a second.
    lim.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    TempDir dir;
    Recorder r;
    ASSERT_NO_FATAL_FAILURE(BuildAvi(r, dir.WFile("big.avi")));
    EventWindow window(r.events.Get());
    ASSERT_EQ(r.events->SetNotifyWindow(&window, WM_GRAPHNOTIFY, 0), S_OK);
    ASSERT_EQ(r.control->Run(), S_OK);
    // Kept in a variable instead of asserted, so that the limit is lifted before any check can
    // leave the test.
    bool aborted = PumpUntil([&] { return window.aborts > 0; }, 8000);
    // Stopped while the limit still applies, so finishing the file has to cope with it too.
    const HRESULT stopped = r.control->Stop();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(SUCCEEDED(stopped));
    EXPECT_TRUE(DrainMainThread());
    ASSERT_TRUE(aborted);
    EXPECT_EQ(window.aborts, 1);
    // The same value that the "not found" row in the table above expects. As an abort during
    // recording it means that the file reached its size limit, so the code has to be read together
    // with the event.
    EXPECT_EQ(window.lastAbort, MakeHr(0x80070002));
    EXPECT_EQ(window.offThread, 0);
    EXPECT_EQ(r.events->SetNotifyWindow(nullptr, 0, 0), S_OK);
}

TEST(WriteFailure, UnwritablePathFailsTheRun) {
    Recorder r;
    // Building succeeds with a path that cannot be created; the file is opened, and the error
    // found, only when the graph is run.
    ASSERT_NO_FATAL_FAILURE(BuildAvi(r, L"/nonexistent-velmo-dir/sub/rec.avi"));
    HRESULT hr = r.control->Run();
    // Win32 error 3, path not found: the directory is missing, not just the file.
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(3));
    OAFilterState s;
    ASSERT_EQ(r.control->GetState(0, &s), S_OK);
    // A failed Run must leave the graph stopped, not half started.
    EXPECT_EQ(s, State_Stopped);
}

TEST(Finishing, ReleasingARunningGraphFinishesItsFile) {
    TempDir dir;
    std::string file = dir.File("dropped.avi");
    {
        // The scope is the test: its end releases filters, interfaces and graph while samples
        // still flow, and the file must be complete by the time the destructor returns.
        Recorder r;
        ASSERT_NO_FATAL_FAILURE(BuildAvi(r, Utf8ToWide(file)));
        ASSERT_EQ(r.control->Run(), S_OK);
        Pump(1000);
        // No Stop: every reference goes away with the graph still running.
    }
    FileReport rep = Discover(file);
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.videoStreams, 1);
    // Half of the second recorded is enough; start-up time counts against the length because
    // nothing here waits for the first frame.
    EXPECT_GT(rep.seconds, 0.5);
}

TEST(Finishing, StoppingFromPauseFinishesTheFile) {
    TempDir dir;
    std::string file = dir.File("paused.avi");
    Recorder r;
    ASSERT_NO_FATAL_FAILURE(BuildAvi(r, Utf8ToWide(file)));
    ASSERT_EQ(r.control->Run(), S_OK);
    Pump(800);
    ASSERT_TRUE(SUCCEEDED(r.control->Pause()));
    // S_OK means the file was finished in time, even though a paused graph is not delivering
    // samples when Stop is called.
    EXPECT_EQ(r.control->Stop(), S_OK);
    FileReport rep = Discover(file);
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_GT(rep.seconds, 0.3);
}

TEST(Playback, RecordedFilePlaysBackWithSeekingAndItsLength) {
    TempDir dir;
    std::string file = dir.File("play.avi");
    {
        // Records in its own scope so that the writer is gone before the same file is opened for
        // playback.
        Recorder r;
        ASSERT_NO_FATAL_FAILURE(BuildAvi(r, Utf8ToWide(file)));
        ASSERT_EQ(r.control->Run(), S_OK);
        Pump(1200);
        ASSERT_EQ(r.control->Stop(), S_OK);
    }
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    auto builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(Utf8ToWide(file).c_str(), L"SOURCE", source.GetAddressOf()),
              S_OK);
    // Added before rendering, so RenderStream, which is given no renderer, finds this one in the
    // graph.
    auto renderer = Create<IBaseFilter>(CLSID_VideoRenderer);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"VMR"), S_OK);
    EXPECT_EQ(builder->RenderStream(nullptr, nullptr, source.Get(), nullptr, nullptr), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(graph.As(&seeking), S_OK);
    // Media time counts in units of 100 nanoseconds, so the 8000000 below is 0.8 s.
    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    LONGLONG length = 0;
    EXPECT_EQ(seeking->GetDuration(&length), S_OK);
    EXPECT_GT(length, 8000000);  // most of the 1.2 s recorded
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph->QueryInterface(IMediaEvent::kIid, events.GetVoidAddressOf()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // Allows ten seconds for a file of about one; EC_COMPLETE tells a normal end from an abort or
    // a user stop.
    EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);

    // A file to be read is checked when the source is added and gives Win32 error 2, whereas an
    // unwritable recording path shows only at Run.
    ComPtr<IGraphBuilder> missing = Create<IGraphBuilder>(CLSID_FilterGraph);
    ComPtr<IBaseFilter> none;
    EXPECT_EQ(missing->AddSourceFilter(L"/nonexistent-velmo.avi", L"SOURCE", none.GetAddressOf()),
              HRESULT_FROM_WIN32(2));
}

TEST(Playback, RecordedSoundPlaysToTheAudioRenderer) {
    TempDir dir;
    std::wstring file = dir.WFile("sound.wav");
    {
        Recorder r;
        r.AddMicrophone();
        // Relies on the variable that disables WavDest being unset again by the fallback test,
        // which runs in the same process.
        ComPtr<IBaseFilter> wavDest = Create<IBaseFilter>(CLSID_WavDest);
        auto writer = Create<IBaseFilter>(CLSID_FileWriter);
        ASSERT_EQ(r.graph->AddFilter(wavDest.Get(), L"WavDest"), S_OK);
        ASSERT_EQ(r.graph->AddFilter(writer.Get(), L"File Writer"), S_OK);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(writer.As(&sink), S_OK);
        ASSERT_EQ(sink->SetFileName(file.c_str(), nullptr), S_OK);
        // No category is given, so Connect takes the first free pin on either side.
        ASSERT_EQ(r.Connect(r.microphone.Get(), wavDest.Get(), nullptr), S_OK);
        ASSERT_EQ(r.Connect(wavDest.Get(), writer.Get(), nullptr), S_OK);
        ASSERT_EQ(r.control->Run(), S_OK);
        Pump(700);
        ASSERT_EQ(r.control->Stop(), S_OK);
    }
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    auto builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    auto output = Create<IBaseFilter>(CLSID_DSoundRender);
    ASSERT_EQ(graph->AddFilter(output.Get(), L"Audio Output"), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(file.c_str(), L"SOURCE", source.GetAddressOf()), S_OK);
    // The audio renderer is named as the sink here, where the video test leaves the choice to the
    // graph.
    EXPECT_EQ(builder->RenderStream(nullptr, nullptr, source.Get(), nullptr, output.Get()), S_OK);
    // Nothing is left to render: the sound-only file has no video.
    EXPECT_TRUE(FAILED(builder->RenderStream(nullptr, nullptr, source.Get(), nullptr, nullptr)));
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph->QueryInterface(IMediaEvent::kIid, events.GetVoidAddressOf()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // Waiting for the end shows that the sound really ran through the renderer, not merely that
    // the graph could be connected.
    EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
}

}  // namespace
}  // namespace velmo::dshow::test
