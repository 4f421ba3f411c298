// GraphPlan: which filters a camera graph holds, how they are linked and which
// streams wait for StartCapture, decided once from the component's settings
// and the build it belongs to. A plan is plain data: GraphBuilder carries it
// out on the media layer, and a test can read it without a graph.
//
// A plan is an ordered list of steps; the order is the order the media layer
// sees them in (a writer exists before anything links to it, a compressor is
// added before it is linked through).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo::capture {

// What differs between Kamview's build of the component and devprobe's older
// one, in one value instead of a branch at every place.
struct BuildTraits {
    // With no camera kept, the SupportDevs list is walked in order; without
    // this the caller's vid and pid (when given) replace the kept ones.
    bool walkSupportDevs = true;
    // A preview without video is the camera alone: no frame filter, no tee.
    bool bareSourceWithoutVideo = false;
    // The higher-quality Windows Media profiles may be chosen.
    bool highQualityProfiles = true;
    // A built graph is entered in the running object table (when GraphRot).
    bool registerInRot = true;
    // The renderer is the mixing renderer 9 (VMR_VER 9) or none, and the
    // outcome is kept in OpenVideoMixingRenderer9.
    bool mixingRendererRule = false;
    // The clock timer runs from construction.
    bool clockFromStart = false;
    // StartRecord is refused without a device or while recording.
    bool recordOnlyFromPreview = false;
    // The registry path before SetSupportCompressors extends it ("" for none).
    const char* initialRegsPath = "";

    static BuildTraits Kamview();
    static BuildTraits Devprobe();
};

// The filters a plan speaks of. The first five are made before the plan runs
// (the camera or file source, the microphone, the video renderer, the frame
// filter and the Smart Tee); the others are made by the plan's own steps.
enum class Node : std::uint8_t {
    Source,
    AudioCapture,
    Renderer,
    FrameFilter,
    SmartTee,
    VideoCompressor,
    AudioCompressor,
    AviMux,
    AsfWriter,
    WavDest,
    FileWriter,
};
constexpr int kNodeCount = 11;

// Which pin category a link asks for first (any pin is tried next).
enum class Pins : std::uint8_t { Capture, Preview };
// Which media type a link or a held stream asks for.
enum class Media : std::uint8_t { Any, Video, Audio };

// What a failed link means for the build.
enum class Need : std::uint8_t {
    Required,       // the build has failed
    IfTargetMade,   // failed only when the target filter exists (the renderer)
    Tolerated,      // recorded, no more
    UnlessEarlier,  // failed only when a tolerated link of this plan failed
};

struct GraphStep {
    enum class Kind : std::uint8_t {
        Writer,   // the builder's file writer for node (AviMux or AsfWriter)
        Profile,  // the Windows Media profile at text for the AsfWriter
        Add,      // make node and add it as text; a compressor only when one is bound
        Connect,  // node -> to (through via when via is bound)
        Hold,     // keep node's stream control of media for StartCapture
        Buffers,  // suggest count buffers to the microphone
    };
    Kind kind = Kind::Add;
    Node node = Node::Source;
    Node to = Node::Source;
    std::optional<Node> via;
    Pins pins = Pins::Capture;
    Media media = Media::Any;
    Need need = Need::Required;
    // Add: the plan continues with its fallback when the filter cannot be made.
    bool orFallback = false;
    std::string text;
    int count = 0;

    [[nodiscard]] bool operator==(const GraphStep&) const = default;
};

// One line a step, for reading a plan (and comparing one in a test).
std::string Describe(const GraphStep& step);
std::vector<std::string> Describe(const std::vector<GraphStep>& steps);

// The recording branches.
enum class GraphMode : std::uint8_t { Preview, Avi, WindowsMedia, Wav, AudioAvi, None };

// The settings a plan is made from.
struct GraphSettings {
    bool record = false;
    bool captureVideo = false;
    bool captureAudio = false;
    std::string compressorName;
    std::string audioCompressorName;
    bool highQualityVideo = false;
    bool highQualityAudio = false;
    int width = 0, height = 0;  // the capture format
    bool addTimeStr = false;
    bool showDate = false;
    // The folder the profile names are resolved against ("" leaves them
    // relative, as the plan names them).
    std::string dataFolder;
};

struct GraphPlan {
    // The frame filter and the Smart Tee join the graph (false: the camera alone).
    bool frameFilter = true;
    // The frame filter's time and date stamps.
    bool timeStamp = false;
    bool dateStamp = false;
    GraphMode mode = GraphMode::Preview;
    std::vector<GraphStep> steps;
    // Taken instead of what is left of steps when an orFallback filter
    // cannot be made.
    std::vector<GraphStep> fallback;
    // The held recording streams start out stopped until StartCapture.
    bool holdStreams = false;
};

GraphPlan PlanGraph(const GraphSettings& settings, const BuildTraits& traits);

// The steps of each branch, as the component's Render functions take them.
std::vector<GraphStep> PreviewSteps();
std::vector<GraphStep> AviSteps(bool audio);
std::vector<GraphStep> WmSteps(bool video, bool audio, bool preview, const std::string& profile);
GraphPlan WavPlan(bool preview);
std::vector<GraphStep> AudioAviSteps(bool preview);

// The Windows Media profile file the settings choose ("" for none).
std::string WmProfilePath(const GraphSettings& settings, const BuildTraits& traits, bool video,
                          bool audio);

}  // namespace velmo::capture
