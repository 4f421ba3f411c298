// The sound of a written file as a player hears it: decoded (uridecodebin),
// mixed to one channel, and measured window by window for the energy of a
// known tone, so that a test sees whether the fed signal is there from the
// first moment to the last and how long it lasts.
#pragma once

#include "MediaFileReport.h"

#include <dshow/GstRef.h>

#include <gst/gst.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace velmo::dshow::test {

struct DecodedSound {
    bool ok = false;
    std::string error;
    int rate = 0;
    std::vector<float> samples;  // one channel, -1 to 1
    double endSeconds = 0;       // PTS plus duration of the last decoded buffer
    double Seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

// One window of the sound: its level and the share of its energy that lies
// at the tone's frequency (1 for the pure tone, near 0 for silence or noise).
struct ToneWindow {
    double rms = 0;
    double toneShare = 0;
};

namespace detail {

struct SoundState {
    GstElement* pipeline = nullptr;
    DecodedSound* sound = nullptr;
};

inline GstPadProbeReturn CollectSound(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* sound = static_cast<DecodedSound*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (sound->rate == 0)
        if (GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad)))
            gst_structure_get_int(gst_caps_get_structure(caps.Get(), 0), "rate", &sound->rate);
    GstMapInfo map;
    if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const auto* f = reinterpret_cast<const float*>(map.data);
        sound->samples.insert(sound->samples.end(), f, f + map.size / sizeof(float));
        gst_buffer_unmap(buf, &map);
    }
    if (GST_BUFFER_PTS_IS_VALID(buf)) {
        double end = static_cast<double>(GST_BUFFER_PTS(buf)) / GST_SECOND;
        if (GST_BUFFER_DURATION_IS_VALID(buf))
            end += static_cast<double>(GST_BUFFER_DURATION(buf)) / GST_SECOND;
        sound->endSeconds = std::max(sound->endSeconds, end);
    }
    return GST_PAD_PROBE_OK;
}

inline void OnSoundPad(GstElement*, GstPad* pad, gpointer data) {
    auto* state = static_cast<SoundState*>(data);
    GstRef<GstCaps> caps = AdoptGst(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = AdoptGst(gst_pad_query_caps(pad, nullptr));
    const bool audio =
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.Get(), 0)), "audio/");
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(state->pipeline), sink);
    GstElement* first = sink;
    if (audio) {
        // Mixed to one float channel at the decoded rate.
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstRef<GstCaps> mono = AdoptGst(gst_caps_from_string(
            "audio/x-raw,format=F32LE,channels=1,layout=interleaved"));
        g_object_set(filter, "caps", mono.Get(), nullptr);
        gst_bin_add_many(GST_BIN(state->pipeline), convert, filter, nullptr);
        gst_element_link_many(convert, filter, sink, nullptr);
        GstRef<GstPad> sinkPad = AdoptGst(gst_element_get_static_pad(sink, "sink"));
        gst_pad_add_probe(sinkPad.Get(), GST_PAD_PROBE_TYPE_BUFFER, &CollectSound, state->sound,
                          nullptr);
        gst_element_sync_state_with_parent(filter);
        gst_element_sync_state_with_parent(convert);
        first = convert;
    }
    gst_element_sync_state_with_parent(sink);
    GstRef<GstPad> in = AdoptGst(gst_element_get_static_pad(first, "sink"));
    gst_pad_link(pad, in.Get());
}

}  // namespace detail

// Decodes the file's sound to its end (bounded by 60 s).
inline DecodedSound DecodeSound(const std::string& path) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    DecodedSound sound;
    detail::SoundState state;
    state.sound = &sound;
    state.pipeline = gst_pipeline_new(nullptr);
    GstRef<GstElement> pipeline = SinkGst(state.pipeline);
    sound.error = detail::DecodeToEnd(state.pipeline, path, G_CALLBACK(detail::OnSoundPad), &state);
    if (sound.error.empty() && (sound.rate <= 0 || sound.samples.empty()))
        sound.error = "the file holds no sound";
    sound.ok = sound.error.empty();
    return sound;
}

// The window [startSeconds, startSeconds + lengthSeconds) measured for a
// tone of hz (Goertzel's single-frequency transform).
inline ToneWindow MeasureTone(const DecodedSound& sound, double startSeconds, double lengthSeconds,
                              double hz) {
    ToneWindow w;
    const auto first = static_cast<std::size_t>(std::lround(startSeconds * sound.rate));
    const auto count = static_cast<std::size_t>(std::lround(lengthSeconds * sound.rate));
    if (sound.rate <= 0 || count == 0 || first + count > sound.samples.size())
        return w;
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sound.rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = sound.samples[i];
        energy += x * x;
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;  // |X(hz)|^2
    w.rms = std::sqrt(energy / static_cast<double>(count));
    // A pure tone of amplitude A gives |X|^2 = (A n / 2)^2 and an energy of
    // A^2 n / 2, so this share is 1 for it.
    w.toneShare = energy > 0 ? 2.0 * power / (static_cast<double>(count) * energy) : 0;
    return w;
}

// What is wrong with a recording of a steady tone of hz that should last
// seconds ("" when nothing): its length by decoded samples and by its last
// timestamp off by more than the tolerance (a share of seconds); the tone not
// set in within the first 100 ms (a lossy format's decoder gives its
// encoder's lead-in of a few tens of milliseconds first, from any source);
// a 100 ms window from there to the end without it (the first few named).
inline std::string ToneRecordingProblems(const std::string& path, double seconds, double hz,
                                         double tolerance = 0.03) {
    constexpr double kWindow = 0.1, kStep = 0.01;
    const DecodedSound sound = DecodeSound(path);
    if (!sound.ok)
        return path + ": " + sound.error;
    std::ostringstream problems;
    if (std::abs(sound.Seconds() - seconds) > seconds * tolerance)
        problems << "it holds " << sound.Seconds() << " s of sound for " << seconds << " s; ";
    if (std::abs(sound.endSeconds - seconds) > seconds * tolerance)
        problems << "its last sound ends at " << sound.endSeconds << " s for " << seconds << " s; ";
    const ToneWindow steady = MeasureTone(sound, sound.Seconds() / 2, kWindow, hz);
    if (steady.toneShare <= 0.8)
        return problems.str() + "its middle does not carry the tone";
    auto isTone = [&](const ToneWindow& w) {
        return w.toneShare > 0.8 && w.rms > 0.8 * steady.rms;
    };
    double onset = 0;
    while (onset < kWindow && !isTone(MeasureTone(sound, onset, kStep, hz)))
        onset += kStep;
    if (onset >= kWindow)
        problems << "no tone in its first 100 ms; ";
    int bad = 0;
    for (double t = onset; t + kWindow <= sound.Seconds() && bad < 3; t += kWindow) {
        const ToneWindow w = MeasureTone(sound, t, kWindow, hz);
        if (!isTone(w)) {
            ++bad;
            problems << "the window at " << t << " s has level " << w.rms << " (the middle "
                     << steady.rms << ") and " << w.toneShare << " of its energy at " << hz
                     << " Hz; ";
        }
    }
    return problems.str();
}

}  // namespace velmo::dshow::test
