// The plan of every graph the component builds, as plain data.
#include "capture/GraphPlan.h"

#include <cstdio>

namespace velmo::capture {

// Value-initialised, so this build runs on the default member values of BuildTraits; changing a
// default there changes this build, and Devprobe too wherever it does not override the field.
BuildTraits BuildTraits::Kamview() {
    return BuildTraits{};
}

// Starts from the same defaults and overrides only what differs. In the planning below, PlanGraph
// reads bareSourceWithoutVideo and ProfileName reads highQualityProfiles; the other traits have no
// effect on the steps.
BuildTraits BuildTraits::Devprobe() {
    BuildTraits t;
    t.walkSupportDevs = false;
    t.bareSourceWithoutVideo = true;
    t.highQualityProfiles = false;
    t.registerInRot = false;
    t.mixingRendererRule = true;
    t.clockFromStart = true;
    t.recordOnlyFromPreview = true;
    t.initialRegsPath = "Software\\KVX_CM_SW";
    return t;
}

namespace {

// Like the other step builders here, fills only the fields its kind needs and leaves the rest at
// their defaults; Describe picks the fields to print by kind in the same way.
GraphStep Writer(Node node) {
    GraphStep s;
    s.kind = GraphStep::Kind::Writer;
    s.node = node;
    return s;
}

// orFallback marks a step whose failure is covered by the plan's fallback list. WavPlan sets it
// for the WAV writer, and the other callers here leave it off.
GraphStep Add(Node node, const char* name, bool orFallback = false) {
    GraphStep s;
    s.kind = GraphStep::Kind::Add;
    s.node = node;
    s.text = name;
    s.orFallback = orFallback;
    return s;
}

// The defaults give the strictest link: it must succeed, it runs from the capture pins and it
// accepts any media. A call that names only two nodes therefore asks for a mandatory connection.
GraphStep Link(Node from, Node to, Need need = Need::Required, Pins pins = Pins::Capture,
               Media media = Media::Any) {
    GraphStep s;
    s.kind = GraphStep::Kind::Connect;
    s.node = from;
    s.to = to;
    s.need = need;
    s.pins = pins;
    s.media = media;
    return s;
}

// from -> compressor -> to when a compressor is bound, else from -> to. A
// compressor is joined to the writer only once something feeds it: a writer
// input fed by nothing would hold the file back.
GraphStep Through(Node from, Node compressor, Node to) {
    // The direct link with via set on top, so it stays required whether or not the compressor is
    // there. Describe prints one as "link tee > video compressor? > avi mux", the question mark
    // standing for the optional middle.
    GraphStep s = Link(from, to);
    s.via = compressor;
    return s;
}

// The media says which stream leaving the node is held. Only the recording lists contain such
// steps; PreviewSteps has none.
GraphStep Hold(Node node, Media media) {
    GraphStep s;
    s.kind = GraphStep::Kind::Hold;
    s.node = node;
    s.media = media;
    return s;
}

// A renderer that could not be made leaves a graph without a picture; one
// that is there must be connected.
GraphStep ToRenderer(Pins pins) {
    // The tee offers one capture and one preview pin. When the capture pin feeds a file, the
    // renderer has to take the preview pin; in a plain preview nothing else wants the capture pin,
    // so the renderer gets it.
    return Link(Node::SmartTee, Node::Renderer, Need::IfTargetMade, pins);
}

// Adds at the end, so the order of the Append calls is the order of the steps in the plan.
void Append(std::vector<GraphStep>* to, const std::vector<GraphStep>& steps) {
    to->insert(to->end(), steps.begin(), steps.end());
}

// There is no default label, so a compiler with switch warnings on can point to a new node that
// has no name yet. A value outside the enum comes back as "?".
const char* NodeName(Node n) {
    switch (n) {
        case Node::Source:
            return "source";
        case Node::AudioCapture:
            return "microphone";
        case Node::Renderer:
            return "renderer";
        case Node::FrameFilter:
            return "frame filter";
        case Node::SmartTee:
            return "tee";
        case Node::VideoCompressor:
            return "video compressor";
        case Node::AudioCompressor:
            return "audio compressor";
        case Node::AviMux:
            return "avi mux";
        case Node::AsfWriter:
            return "asf writer";
        case Node::WavDest:
            return "wav dest";
        case Node::FileWriter:
            return "file writer";
    }
    return "?";
}

// The word carries its own leading space, so Describe can append it unconditionally and Any leaves
// no trace in the line.
const char* MediaName(Media m) {
    switch (m) {
        case Media::Any:
            return "";
        case Media::Video:
            return " video";
        case Media::Audio:
            return " audio";
    }
    return "";
}

// Same convention as MediaName: a required link prints nothing, so a link line without a suffix is
// one that must succeed.
const char* NeedName(Need n) {
    switch (n) {
        case Need::Required:
            return "";
        case Need::IfTargetMade:
            return " if made";
        case Need::Tolerated:
            return " tolerated";
        case Need::UnlessEarlier:
            return " unless earlier";
    }
    return "";
}

}  // namespace

// The suffixes come in a fixed order: pins, media, need. ToRenderer(Pins::Preview) gives "link tee
// > renderer preview if made", and the video link to the ASF writer gives "link tee > asf writer
// video". Capture pins go unmentioned. A kind without a case would yield an empty line.
std::string Describe(const GraphStep& s) {
    std::string line;
    switch (s.kind) {
        case GraphStep::Kind::Writer:
            line = std::string("writer ") + NodeName(s.node);
            break;
        case GraphStep::Kind::Profile:
            line = "profile " + s.text;
            break;
        case GraphStep::Kind::Add:
            line = std::string("add ") + NodeName(s.node) + " \"" + s.text + "\"" +
                   (s.orFallback ? " or fallback" : "");
            break;
        case GraphStep::Kind::Connect:
            line = std::string("link ") + NodeName(s.node) + " > ";
            if (s.via)
                line += std::string(NodeName(*s.via)) + "? > ";
            line += NodeName(s.to);
            line += s.pins == Pins::Preview ? " preview" : "";
            line += MediaName(s.media);
            line += NeedName(s.need);
            break;
        case GraphStep::Kind::Hold:
            line = std::string("hold ") + NodeName(s.node) + MediaName(s.media);
            break;
        case GraphStep::Kind::Buffers:
            line = "buffers " + std::to_string(s.count);
            break;
    }
    return line;
}

// Gives one line for each step in the same order, so line i describes steps[i].
std::vector<std::string> Describe(const std::vector<GraphStep>& steps) {
    std::vector<std::string> lines;
    lines.reserve(steps.size());
    for (const GraphStep& s : steps)
        lines.push_back(Describe(s));
    return lines;
}

// The chain is source, frame filter, tee, renderer. Only the last link may be left out; the first
// two are required. The audio-only recordings reuse this list to keep the picture on screen while
// nothing of it goes into the file.
std::vector<GraphStep> PreviewSteps() {
    return {Link(Node::Source, Node::FrameFilter), Link(Node::FrameFilter, Node::SmartTee),
            ToRenderer(Pins::Capture)};
}

// The multiplexer and the compressor come before the links that name them, and the tee is fed
// before anything is drawn from it. A new step must keep to that order.
std::vector<GraphStep> AviSteps(bool audio) {
    std::vector<GraphStep> steps{
        Writer(Node::AviMux),
        Add(Node::VideoCompressor, "Video Compressor"),
        Link(Node::Source, Node::FrameFilter),
        Link(Node::FrameFilter, Node::SmartTee),
        Through(Node::SmartTee, Node::VideoCompressor, Node::AviMux),
        Hold(Node::SmartTee, Media::Video),
        ToRenderer(Pins::Preview),
    };
    // Sound goes straight from the microphone to the multiplexer, with no frame filter or tee
    // between, so this part can follow the complete video chain without touching it.
    if (audio)
        Append(&steps, {Add(Node::AudioCompressor, "Audio Compressor"),
                        Through(Node::AudioCapture, Node::AudioCompressor, Node::AviMux),
                        Hold(Node::AudioCapture, Media::Audio)});
    return steps;
}

// No compressor is added in this list, because the ASF writer encodes by its profile. preview
// counts only when video is false, since the video branch links the renderer itself.
std::vector<GraphStep> WmSteps(bool video, bool audio, bool preview, const std::string& profile) {
    std::vector<GraphStep> steps{Writer(Node::AsfWriter)};
    // The profile step stands directly after the writer and before any link: the input pins of an
    // ASF writer follow from the streams in its profile, so setting it later could change the pins
    // already connected.
    GraphStep p;
    p.kind = GraphStep::Kind::Profile;
    p.text = profile;
    steps.push_back(p);
    if (video) {
        // The direct link only connects when one of the two before left the
        // pins free; the picture must reach the tee one way or the other.
        Append(&steps,
               {Link(Node::Source, Node::FrameFilter, Need::Tolerated),
                Link(Node::FrameFilter, Node::SmartTee, Need::Tolerated),
                Link(Node::Source, Node::SmartTee, Need::UnlessEarlier),
                Link(Node::SmartTee, Node::AsfWriter, Need::Required, Pins::Capture, Media::Video),
                Hold(Node::SmartTee, Media::Video), ToRenderer(Pins::Preview)});
    } else if (preview) {
        Append(&steps, PreviewSteps());
    }
    if (audio)
        Append(&steps, {Link(Node::AudioCapture, Node::AsfWriter, Need::Required, Pins::Capture,
                             Media::Audio),
                        Hold(Node::AudioCapture, Media::Audio)});
    return steps;
}

// The picture, if wanted, goes only to the renderer and never reaches the multiplexer. This list
// is used both as a plan of its own and as the fallback of WavPlan.
std::vector<GraphStep> AudioAviSteps(bool preview) {
    std::vector<GraphStep> steps{Writer(Node::AviMux)};
    if (preview)
        Append(&steps, PreviewSteps());
    Append(&steps, {Add(Node::AudioCompressor, "AudioCompressor"),
                    Through(Node::AudioCapture, Node::AudioCompressor, Node::AviMux),
                    Hold(Node::AudioCapture, Media::Audio)});
    return steps;
}

// Fills only mode, steps and fallback. PlanGraph takes over just the two lists and sets the mode
// itself, so another field set here would have to be carried over there as well.
GraphPlan WavPlan(bool preview) {
    GraphPlan plan;
    plan.mode = GraphMode::Wav;
    // Without the WAV writer the sound goes into an audio-only AVI.
    plan.steps.push_back(Add(Node::WavDest, "WavDest", true));
    if (preview)
        Append(&plan.steps, PreviewSteps());
    GraphStep buffers;
    buffers.kind = GraphStep::Kind::Buffers;
    buffers.count = 512;
    Append(&plan.steps, {Add(Node::FileWriter, "File Writer"),
                         Through(Node::AudioCapture, Node::WavDest, Node::FileWriter), buffers,
                         Hold(Node::AudioCapture, Media::Audio)});
    // A complete list that begins with its own writer, not a continuation of the steps above. It
    // gets the same preview flag, so falling back does not lose the picture.
    plan.fallback = AudioAviSteps(preview);
    return plan;
}

namespace {

// At 640x480 with high quality video and standard audio this gives "prxs/Higher_640x480_SA.prx";
// without audio the last suffix is dropped. When the build lacks highQualityProfiles, the user's
// two quality settings are ignored and the result is the Standard_ and _SA names.
std::string ProfileName(const GraphSettings& s, const BuildTraits& traits, bool video, bool audio) {
    const bool highVideo = traits.highQualityProfiles && s.highQualityVideo;
    const bool highAudio = traits.highQualityProfiles && s.highQualityAudio;
    if (video) {
        // Even with two 11-character integers the text takes 44 characters and a terminator, so it
        // is not cut short.
        char path[96];
        std::snprintf(path, sizeof path, "prxs/%s%dx%d%s.prx", highVideo ? "Higher_" : "Standard_",
                      s.width, s.height, audio ? (highAudio ? "_HA" : "_SA") : "");
        return path;
    }
    // Sound alone has a single profile, whatever the quality settings say.
    if (audio)
        return "prxs/Higher_Audio.prx";
    return {};
}

}  // namespace

// An empty name stays empty instead of turning into the bare data folder. Without a data folder
// the path stays relative, beginning with "prxs/".
std::string WmProfilePath(const GraphSettings& s, const BuildTraits& traits, bool video,
                          bool audio) {
    std::string name = ProfileName(s, traits, video, audio);
    if (name.empty() || s.dataFolder.empty())
        return name;
    return s.dataFolder + "/" + name;
}

// The order of the tests is the order of precedence. "WMV" wins even when only sound is captured,
// then any captured video means AVI, and the audio compressor name matters only when there is no
// video.
GraphPlan PlanGraph(const GraphSettings& s, const BuildTraits& traits) {
    GraphPlan plan;
    // devprobe's build without video has nothing to show: the camera alone.
    if (traits.bareSourceWithoutVideo && !s.captureVideo && !s.record) {
        plan.frameFilter = false;
        plan.mode = GraphMode::None;
        return plan;
    }
    // The stamps belong to recordings; a preview shows neither, even with the settings on.
    plan.timeStamp = s.record && s.addTimeStr;
    plan.dateStamp = s.record && s.showDate;
    if (!s.record) {
        plan.steps = PreviewSteps();
        return plan;
    }
    plan.holdStreams = true;
    if (s.compressorName == "WMV") {
        plan.mode = GraphMode::WindowsMedia;
        plan.steps = WmSteps(s.captureVideo, s.captureAudio, true,
                             WmProfilePath(s, traits, s.captureVideo, s.captureAudio));
    } else if (s.captureVideo) {
        plan.mode = GraphMode::Avi;
        plan.steps = AviSteps(s.captureAudio);
    } else if (s.captureAudio && s.audioCompressorName == "WMA") {
        plan.mode = GraphMode::WindowsMedia;
        plan.steps = WmSteps(false, true, true, WmProfilePath(s, traits, false, true));
    } else if (s.captureAudio && s.audioCompressorName == "WAV") {
        GraphPlan wav = WavPlan(true);
        plan.mode = GraphMode::Wav;
        plan.steps = std::move(wav.steps);
        plan.fallback = std::move(wav.fallback);
    } else if (s.captureAudio) {
        // Reached with any audio compressor name other than "WMA" and "WAV", the empty one
        // included.
        plan.mode = GraphMode::AudioAvi;
        plan.steps = AudioAviSteps(true);
    } else {
        // Recording with neither picture nor sound: the filters stand unlinked.
        plan.mode = GraphMode::None;
    }
    return plan;
}

}  // namespace velmo::capture
