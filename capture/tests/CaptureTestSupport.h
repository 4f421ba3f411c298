// Shared helpers of the capture component's tests: one QApplication on the
// offscreen platform, a fresh registry folder and temporary folder per test,
// event-loop pumping, graph inspection by filter names and connections, and
// an independent report of a written media file (GStreamer's discoverer).
#pragma once

#include <capture/TDirectShow.h>
#include <devices/AudioDevice.h>
#include <devices/SimulatedDevices.h>
#include <dshow/DShow.h>
#include "MediaFileReport.h"
#include <dshow/GstRef.h>
#include <registry/Registry.h>

#include <QApplication>

#include <testsupport/TempFolder.h>
#include <testsupport/TempRegistry.h>
#include <testsupport/TestApplication.h>
#include <testsupport/TimeScale.h>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace velmo::capture::test {

inline QApplication& App() {
    return testsupport::TestApplication();
}

// A fresh folder, removed at the end; WFile names a file in it for the
// media layer.
class TempDir : public testsupport::TempFolder {
  public:
    TempDir() : TempFolder("capture") {}
    std::wstring WFile(const std::string& name) const { return dshow::Utf8ToWide(File(name)); }
};

// Every test gets its own hives.
using FreshRegistry = testsupport::TempRegistry;

// Pumps the event loop until done() holds or the limit (stretched in
// sanitizer builds) has passed.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(testsupport::ScaledMs(limitMs));
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

inline std::string FilterName(dshow::IBaseFilter* filter) {
    dshow::FILTER_INFO info;
    if (!filter || FAILED(filter->QueryFilterInfo(&info)))
        return {};
    return dshow::WideToUtf8(info.achName);
}

// The names of the filters in the graph.
inline std::set<std::string> FilterNames(dshow::IGraphBuilder* graph) {
    std::set<std::string> names;
    dshow::ComPtr<dshow::IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
        return names;
    dshow::ComPtr<dshow::IBaseFilter> f;
    while (filters->Next(1, f.GetAddressOf(), nullptr) == S_OK)
        names.insert(FilterName(f.Get()));
    return names;
}

// Every connection "upstream->downstream" by filter name, seen from the
// output pins.
inline std::set<std::string> Connections(dshow::IGraphBuilder* graph) {
    std::set<std::string> links;
    dshow::ComPtr<dshow::IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
        return links;
    dshow::ComPtr<dshow::IBaseFilter> f;
    while (filters->Next(1, f.GetAddressOf(), nullptr) == S_OK) {
        dshow::ComPtr<dshow::IEnumPins> pins;
        if (FAILED(f->EnumPins(pins.GetAddressOf())))
            continue;
        dshow::ComPtr<dshow::IPin> pin;
        while (pins->Next(1, pin.GetAddressOf(), nullptr) == S_OK) {
            dshow::PIN_DIRECTION d;
            dshow::ComPtr<dshow::IPin> to;
            if (FAILED(pin->QueryDirection(&d)) || d != dshow::PINDIR_OUTPUT ||
                FAILED(pin->ConnectedTo(to.GetAddressOf())) || !to)
                continue;
            dshow::PIN_INFO info;
            if (FAILED(to->QueryPinInfo(&info))) {
                ADD_FAILURE() << "a connected pin without pin info";
                continue;
            }
            links.insert(FilterName(f.Get()) + "->" + FilterName(info.pFilter.Get()));
        }
    }
    return links;
}

// Writes a short tone as a WAV file (a media file without a picture).
[[nodiscard]] inline bool WriteToneWav(const std::string& path) {
    const std::string launch =
        "audiotestsrc num-buffers=20 ! wavenc ! filesink location=\"" + path + "\"";
    dshow::GstRef<GstElement> writer = dshow::SinkGst(gst_parse_launch(launch.c_str(), nullptr));
    if (!writer)
        return false;
    gst_element_set_state(writer.Get(), GST_STATE_PLAYING);
    bool ended = false;
    {
        dshow::GstRef<GstBus> bus = dshow::AdoptGst(gst_element_get_bus(writer.Get()));
        dshow::GstRef<GstMessage> end = dshow::AdoptGst(gst_bus_timed_pop_filtered(
            bus.Get(), 10 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        ended = end && GST_MESSAGE_TYPE(end.Get()) == GST_MESSAGE_EOS;
    }
    gst_element_set_state(writer.Get(), GST_STATE_NULL);
    return ended;
}

using dshow::test::Decode;
using dshow::test::DecodeReport;
using dshow::test::Discover;
using dshow::test::FileReport;

}  // namespace velmo::capture::test
