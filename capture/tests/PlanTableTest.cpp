// The plan of every mode from settings and build alone, read as a table; and
// the builder's rules for a failed step, on a graph that has none of its
// filters (every link then fails with E_POINTER).
#include <capture/GraphBuilder.h>
#include <capture/GraphPlan.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmo::capture {
namespace {

using Lines = std::vector<std::string>;

// Expected text for the plain preview links, reused by the sound-only plans below. It must be
// defined before kAudioAvi and kPlans, which copy it while the file's constants are initialised
// from top to bottom.
const Lines kPreview{"link source > frame filter", "link frame filter > tee",
                     "link tee > renderer if made"};

// Keeps the order of the parts and of the lines in them, because plans are compared as ordered
// lists.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Serves twice in kPlans: as the plan for sound in an AVI file and as the fallback of the WAV
// plan. The compressor's name has no space here, unlike "Audio Compressor" in the plan with
// picture and sound; the comparison is exact, so the two texts are not interchangeable.
const Lines kAudioAvi =
    Join({{"writer avi mux"},
          kPreview,
          {"add audio compressor \"AudioCompressor\"",
           "link microphone > audio compressor? > avi mux", "hold microphone audio"}});

Lines WmAudioOnly(const std::string& profile) {
    return Join({{"writer asf writer", "profile " + profile},
                 kPreview,
                 {"link microphone > asf writer audio", "hold microphone audio"}});
}

// One row of the table: settings and build go in, and the remaining fields are what PlanGraph must
// return. Rows are initialised by position, so a field added or moved here shifts the values in
// every row.
struct PlanCase {
    const char* name;
    bool devprobe;
    GraphSettings settings;
    bool frameFilter;
    GraphMode mode;
    Lines steps;
    Lines fallback;
};

// googletest finds this overload by the argument's type and prints the row's name in messages
// instead of its raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

// With both names left empty a recording goes to AVI; "WMV", "WMA" and "WAV" select the other
// writers in the rows below. The size matters for Windows Media, where 640 and 480 reappear in the
// profile name, as in Standard_640x480_SA.prx.
GraphSettings Record(bool video, bool audio, const char* compressor = "",
                     const char* audioCompressor = "") {
    GraphSettings s;
    s.record = true;
    s.captureVideo = video;
    s.captureAudio = audio;
    s.compressorName = compressor;
    s.audioCompressorName = audioCompressor;
    s.width = 640;
    s.height = 480;
    return s;
}

// Leaves record at its default, which the table expects to mean no recording.
GraphSettings Preview(bool video) {
    GraphSettings s;
    s.captureVideo = video;
    return s;
}

// Takes a copy and returns it, so it can be wrapped around Record in a table row.
GraphSettings HighQuality(GraphSettings s) {
    s.highQualityVideo = true;
    s.highQualityAudio = true;
    return s;
}

// Differs from kPreview in its end: the tee feeds the writer first and the preview renderer last.
const Lines kAviVideo{"writer avi mux",
                      "add video compressor \"Video Compressor\"",
                      "link source > frame filter",
                      "link frame filter > tee",
                      "link tee > video compressor? > avi mux",
                      "hold tee video",
                      "link tee > renderer preview if made"};

// The source reaches the tee through the frame filter if it can. Those two links may fail, and the
// direct link from source to tee then stands in for them. Sound only adds two lines at the end, so
// the picture part is the same with and without it.
Lines WmVideo(const std::string& profile, bool audio) {
    Lines l{"writer asf writer",
            "profile " + profile,
            "link source > frame filter tolerated",
            "link frame filter > tee tolerated",
            "link source > tee unless earlier",
            "link tee > asf writer video",
            "hold tee video",
            "link tee > renderer preview if made"};
    if (audio)
        l.insert(l.end(), {"link microphone > asf writer audio", "hold microphone audio"});
    return l;
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The two builds part in two places: without video Kamview still plans the preview
// where Devprobe plans nothing, and with high quality set Devprobe stays with the Standard profile
// where Kamview takes Higher. Sound alone gets Higher_Audio.prx even without high quality. Only
// the WAV row has a fallback.
const PlanCase kPlans[] = {
    {"KamviewPreview", false, Preview(true), true, GraphMode::Preview, kPreview, {}},
    {"KamviewPreviewWithoutVideo", false, Preview(false), true, GraphMode::Preview, kPreview, {}},
    {"DevprobePreviewWithoutVideoIsTheCameraAlone",
     true,
     Preview(false),
     false,
     GraphMode::None,
     {},
     {}},
    {"DevprobePreviewWithVideo", true, Preview(true), true, GraphMode::Preview, kPreview, {}},
    {"AviPicture", false, Record(true, false), true, GraphMode::Avi, kAviVideo, {}},
    {"AviPictureAndSound",
     false,
     Record(true, true),
     true,
     GraphMode::Avi,
     Join({kAviVideo,
           {"add audio compressor \"Audio Compressor\"",
            "link microphone > audio compressor? > avi mux", "hold microphone audio"}}),
     {}},
    {"WindowsMediaPictureAndSound",
     false,
     Record(true, true, "WMV"),
     true,
     GraphMode::WindowsMedia,
     WmVideo("prxs/Standard_640x480_SA.prx", true),
     {}},
    {"WindowsMediaHighQuality",
     false,
     HighQuality(Record(true, true, "WMV")),
     true,
     GraphMode::WindowsMedia,
     WmVideo("prxs/Higher_640x480_HA.prx", true),
     {}},
    {"DevprobeKnowsOnlyTheStandardProfiles",
     true,
     HighQuality(Record(true, true, "WMV")),
     true,
     GraphMode::WindowsMedia,
     WmVideo("prxs/Standard_640x480_SA.prx", true),
     {}},
    {"WindowsMediaPictureOnly",
     false,
     HighQuality(Record(true, false, "WMV")),
     true,
     GraphMode::WindowsMedia,
     WmVideo("prxs/Higher_640x480.prx", false),
     {}},
    {"WindowsMediaSoundOnlyByVideoSelector",
     false,
     Record(false, true, "WMV"),
     true,
     GraphMode::WindowsMedia,
     WmAudioOnly("prxs/Higher_Audio.prx"),
     {}},
    {"WindowsMediaSoundOnlyByAudioSelector",
     false,
     Record(false, true, "", "WMA"),
     true,
     GraphMode::WindowsMedia,
     WmAudioOnly("prxs/Higher_Audio.prx"),
     {}},
    {"WindowsMediaNothing",
     false,
     Record(false, false, "WMV"),
     true,
     GraphMode::WindowsMedia,
     Join({{"writer asf writer", "profile "}, kPreview}),
     {}},
    {"WavWithAudioAviFallback", false, Record(false, true, "", "WAV"), true, GraphMode::Wav,
     Join({{"add wav dest \"WavDest\" or fallback"},
           kPreview,
           {"add file writer \"File Writer\"", "link microphone > wav dest? > file writer",
            "buffers 512", "hold microphone audio"}}),
     kAudioAvi},
    {"AudioOnlyAvi",
     false,
     Record(false, true, "", "Some Codec"),
     true,
     GraphMode::AudioAvi,
     kAudioAvi,
     {}},
    {"DevprobeRecordsSoundWithTheFrameFilter",
     true,
     Record(false, true),
     true,
     GraphMode::AudioAvi,
     kAudioAvi,
     {}},
    {"RecordingNothingLeavesTheFiltersUnlinked",
     false,
     Record(false, false),
     true,
     GraphMode::None,
     {},
     {}},
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

// Runs once per row of kPlans. The checks are all EXPECT, so a wrong mode does not hide the
// differences in the steps.
TEST_P(PlanTable, FiltersLinksAndHeldStreams) {
    const PlanCase& c = GetParam();
    const GraphPlan plan =
        PlanGraph(c.settings, c.devprobe ? BuildTraits::Devprobe() : BuildTraits::Kamview());
    EXPECT_EQ(plan.frameFilter, c.frameFilter);
    EXPECT_EQ(plan.mode, c.mode);
    // Steps are compared as text, so a mismatch prints readable lines; a missing, extra or
    // reordered step fails.
    EXPECT_EQ(Describe(plan.steps), c.steps);
    EXPECT_EQ(Describe(plan.fallback), c.fallback);
    // Only a recording holds its streams, and every recording does.
    EXPECT_EQ(plan.holdStreams, c.settings.record);
}

// The last argument names each test after its row, for example
// Modes/PlanTable.FiltersLinksAndHeldStreams/AviPicture, instead of by a number.
INSTANTIATE_TEST_SUITE_P(Modes, PlanTable, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanStamps, OnlyARecordingStampsItsFrames) {
    struct Case {
        bool record, time, date;
    };
    // The first case is a preview with both stamps asked for and must get neither; the others are
    // recordings and get exactly what they ask for.
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true},
                         Case{true, true, true}}) {
        GraphSettings s = c.record ? Record(true, false) : Preview(true);
        s.addTimeStr = c.time;
        s.showDate = c.date;
        const GraphPlan plan = PlanGraph(s, BuildTraits::Kamview());
        SCOPED_TRACE(testing::Message() << c.record << c.time << c.date);
        EXPECT_EQ(plan.timeStamp, c.record && c.time);
        EXPECT_EQ(plan.dateStamp, c.record && c.date);
    }
}

// On a builder with no graph every link fails: what the failure means for
// the build is the step's need.
TEST(BuilderReport, AFailedLinkCountsAsItsNeedSays) {
    struct Case {
        const char* name;
        std::vector<GraphStep> steps;
        HRESULT outcome;
    };
    const std::vector<GraphStep> preview = PreviewSteps();
    // The cases pick steps by position, in the order WmVideo lists them: 2 and 3 are the tolerated
    // links and 4 is the direct link that stands in. Reordering WmSteps would change what the
    // cases test.
    const std::vector<GraphStep> wm = WmSteps(true, false, true, "");
    const Case cases[] = {
        // The first required link fails the build.
        {"required", {preview[0]}, E_POINTER},
        // A renderer that was never made is not missed.
        {"renderer not made", {preview[2]}, S_OK},
        // Tolerated links alone never fail a build...
        {"tolerated", {wm[2], wm[3]}, S_OK},
        // ...but the link standing in for them must then be made.
        {"stand-in after a failed tolerated link", {wm[2], wm[4]}, E_POINTER},
        {"stand-in alone", {wm[4]}, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder builder(nullptr, nullptr, L"out.avi", {});
        const GraphReport report = builder.Carry(c.steps);
        EXPECT_EQ(report.outcome, c.outcome);
        // Must be an ASSERT, since the loop below indexes entries by the step count.
        ASSERT_EQ(report.entries.size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(report.entries[i].step, Describe(c.steps[i]));
            // An entry keeps the link's own result even where the outcome is S_OK: the need
            // decides what counts for the build, not what is reported.
            EXPECT_EQ(report.entries[i].result, E_POINTER);
        }
    }
}

TEST(BuilderReport, AWriterThatCannotBeMadeTakesTheFallback) {
    GraphBuilder builder(nullptr, nullptr, L"out.wav", {});
    const GraphPlan plan = WavPlan(false);
    const GraphReport report = builder.Carry(plan);
    EXPECT_TRUE(report.fellBack);
    // One entry for the WavDest step that failed, then one for each fallback step. The other steps
    // of the WAV plan are not carried out and leave no entry.
    ASSERT_EQ(report.entries.size(), 1 + plan.fallback.size());
    EXPECT_EQ(report.entries[0].step, "add wav dest \"WavDest\" or fallback");
    EXPECT_TRUE(FAILED(report.entries[0].result));
    for (std::size_t i = 0; i < plan.fallback.size(); ++i)
        EXPECT_EQ(report.entries[1 + i].step, Describe(plan.fallback[i]));
    // The fallback runs on the same builder without a graph, so it fails too, and its failure
    // becomes the outcome.
    EXPECT_EQ(report.outcome, E_POINTER);
    EXPECT_FALSE(report.audio);
}

// The file writer is told the recording's name as it is added: a name it
// refuses fails that step instead of leaving a writer that writes nowhere.
TEST(BuilderReport, AFileWriterThatRefusesTheNameFailsItsStep) {
    // Built by hand so that adding the file writer is the only step and its result stands alone.
    GraphStep add;
    add.kind = GraphStep::Kind::Add;
    add.node = Node::FileWriter;
    add.text = "File Writer";
    const struct Case {
        const wchar_t* file;
        HRESULT result;
    } cases[] = {{L"out.wav", S_OK}, {L"", E_INVALIDARG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Unlike the tests above, this one needs a real graph for the filter to be added to. Each
        // case makes its own, so the second does not meet the first one's writer. It is declared
        // before the builder and therefore outlives it.
        dshow::ComPtr<dshow::IGraphBuilder> graph;
        ASSERT_EQ(
            dshow::CoCreateInstance(dshow::CLSID_FilterGraph, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                    dshow::IGraphBuilder::kIid, graph.GetVoidAddressOf()),
            S_OK);
        GraphBuilder builder(graph.Get(), nullptr, c.file, {});
        const GraphReport report = builder.Carry(std::vector{add});
        ASSERT_EQ(report.entries.size(), 1u);
        EXPECT_EQ(report.entries[0].result, c.result);
        // Holds for the refused name too: the filter was made and the builder still has it, so the
        // step's failure comes from the name and not from a missing filter.
        EXPECT_NE(builder.Get(Node::FileWriter), nullptr);
    }
}

}  // namespace
}  // namespace velmo::capture
