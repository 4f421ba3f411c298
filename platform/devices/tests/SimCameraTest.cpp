// The simulated camera as the media layer and the camera control library use
// it: names, formats per model, property ranges, streaming, faults, unplug
// and the picture's reaction to mirror, flip and the image properties.
#include <devices/SimulatedDevices.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace velmo::devices::test {
namespace {

// Exercises the simulated camera from its name and formats through properties and streaming to
// faults and the rendered picture. Most tests configure and bind a camera first, which also puts
// its settings back to their defaults. Streaming tests receive samples through callbacks, usually
// those of a Collector, and poll its counters from the test thread. Picture tests skip streaming
// and render a frame for a fixed counter, so two renders differ only by the settings changed
// between them. This helper looks for one exact combination of size, rate and pixel format in a
// capability list.
bool Offers(const std::vector<StreamCapability>& caps, int w, int h, int fps, PixelFormat pf) {
    return std::any_of(caps.begin(), caps.end(), [&](const StreamCapability& c) {
        // The interval is compared after integer division, so 30 fps means 333333 and 22 fps means
        // 454545, with the fraction cut off.
        return c.format.width == w && c.format.height == h && c.format.pixelFormat == pf &&
               c.format.frameInterval == 10000000 / fps;
    });
}

TEST(SimCameraNames, DisplayNameIsAUsbDevicePathWithLowerCaseIds) {
    // The first entry is in upper case on purpose, as the name checked below must come out in
    // lower case.
    ASSERT_EQ(SimConfigure("3F1C:C5A1;3f1c:c5a4"), S_OK);
    auto dev = SimDevice(0);
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(dev->IsSimulated());
    EXPECT_TRUE(dev->DevicePath().empty());
    EXPECT_FALSE(dev->FriendlyName().empty());
    const std::regex shape(
        R"(\\\\\?\\usb#vid_3f1c&pid_c5a1&mi_00#[^#]+#\{65e8773d-8f56-11d0-a3b9-00a0c9223196\}\\global)");
    EXPECT_TRUE(std::regex_match(dev->DisplayName(), shape)) << dev->DisplayName();
    auto second = SimDevice(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->DisplayName().find("vid_3f1c&pid_c5a4"), std::string::npos);
    EXPECT_NE(second->DisplayName(), dev->DisplayName());
    // The display name alone is enough to find the camera again.
    EXPECT_EQ(FindVideoInputDevice(second->DisplayName()), second);
}

TEST(SimCameraConfig, MalformedEntriesAreReportedAndSkipped) {
    ::testing::internal::CaptureStderr();
    // Of the six entries two are good, three are malformed and one is empty. The empty one is
    // skipped in silence, which is why three lines are expected on stderr. The bad ids have five
    // digits where four are allowed.
    EXPECT_EQ(SimConfigure("3f1c:c5a1; junk ;3f1c:c5a99;;12345:c5a1;3f1c:c5a3"), S_FALSE);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(SimCameraCount(), 2);
    EXPECT_NE(err.find("\"junk\""), std::string::npos);
    EXPECT_NE(err.find("\"3f1c:c5a99\""), std::string::npos);
    EXPECT_NE(err.find("\"12345:c5a1\""), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
    // An empty list is a valid configuration that leaves no camera, so it gives S_OK and not
    // S_FALSE.
    EXPECT_EQ(SimConfigure(""), S_OK);
    EXPECT_EQ(SimCameraCount(), 0);
}

TEST(SimCameraFormats, ModelsOfferTheirSizesAndRates) {
    auto big = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(big, nullptr);
    auto caps = big->GetStreamCaps();
    ASSERT_FALSE(caps.empty());
    // The first capability is the template callers edit: FORMAT_VideoInfo YUY2.
    EXPECT_EQ(caps[0].mediaType.formattype, FORMAT_VideoInfo);
    EXPECT_EQ(caps[0].mediaType.subtype, MEDIASUBTYPE_YUY2);
    ASSERT_NE(caps[0].mediaType.VideoInfo(), nullptr);
    EXPECT_EQ(caps[0].mediaType.VideoInfo()->bmiHeader.biWidth, 640);
    // Both pixel formats offer the same sizes and rates, and the rate falls as the picture grows:
    // 800x600 has 20 fps but not 30, and 1600x1200 has 5 but not 8.
    for (PixelFormat pf : {PixelFormat::Yuy2, PixelFormat::Rgb24}) {
        EXPECT_TRUE(Offers(caps, 160, 120, 30, pf));
        EXPECT_TRUE(Offers(caps, 640, 480, 5, pf));
        EXPECT_TRUE(Offers(caps, 800, 600, 20, pf));
        EXPECT_FALSE(Offers(caps, 800, 600, 30, pf));
        EXPECT_TRUE(Offers(caps, 1280, 960, 8, pf));
        EXPECT_TRUE(Offers(caps, 1600, 1200, 5, pf));
        EXPECT_FALSE(Offers(caps, 1600, 1200, 8, pf));
    }
    for (const auto& c : caps) {
        // The media type and the plain format describe the same frame, so their sizes must agree:
        // 640x480 in YUY2 is 614400 bytes in both.
        EXPECT_EQ(c.mediaType.lSampleSize, c.format.SampleSize());
        EXPECT_TRUE(c.mediaType.bFixedSizeSamples);
    }

    auto small = ConfigureAndBind("3f1c:c5a4");
    ASSERT_NE(small, nullptr);
    caps = small->GetStreamCaps();
    // This model has 640x480 at 22 fps but not at 30, and neither of the larger sizes tried here.
    EXPECT_TRUE(Offers(caps, 640, 480, 22, PixelFormat::Yuy2));
    EXPECT_FALSE(Offers(caps, 640, 480, 30, PixelFormat::Yuy2));
    EXPECT_FALSE(Offers(caps, 800, 600, 20, PixelFormat::Yuy2));
    EXPECT_FALSE(Offers(caps, 1600, 1200, 5, PixelFormat::Rgb24));
}

TEST(SimCameraFormats, CheckFormatTakesOfferedSizesAtAnyRate) {
    auto cap = ConfigureAndBind("3f1c:c5a2");
    ASSERT_NE(cap, nullptr);
    // 10000000 / 22 is 454545, the model's own rate at this size.
    EXPECT_EQ(cap->CheckFormat({640, 480, 10000000 / 22, PixelFormat::Yuy2}), S_OK);
    EXPECT_EQ(cap->CheckFormat({320, 240, 666666, PixelFormat::Rgb24}), S_OK);
    // 30 fps on a 22 fps model: taken, and run at 22 (a stored format of
    // another model must not keep the camera from starting).
    EXPECT_EQ(cap->CheckFormat({640, 480, 333333, PixelFormat::Yuy2}), S_OK);
    // The size must be one the model offers, so 1280x960 fails here although another model has it,
    // and 641 fails for being one pixel off.
    EXPECT_EQ(cap->CheckFormat({1280, 960, 1250000, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(cap->CheckFormat({641, 480, 454545, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(cap->CheckFormat({640, 480, 0, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(cap->CheckFormat({640, 480, -333333, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
    // A positive interval can still be refused: 20000000 is two seconds per frame, or 0.5 fps.
    EXPECT_EQ(cap->CheckFormat({640, 480, 20000000, PixelFormat::Yuy2}), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(SimCameraFormats, StreamRunsAtTheNearestOfferedRate) {
    auto cap = ConfigureAndBind("3f1c:c5a2");
    ASSERT_NE(cap, nullptr);
    std::mutex m;
    std::vector<VideoSample> samples;
    VideoStreamCallbacks cb;
    cb.onSample = [&](const VideoSample& s) {
        std::lock_guard lock(m);
        // The copied sample keeps its data pointer, which the test does not follow after the
        // callback; only times and sizes are read later.
        samples.push_back(s);
    };
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream({640, 480, 333333, PixelFormat::Yuy2}, cb, &stream), S_OK);
    // Asked for 30 fps, the stream reports the 22 fps it really runs at, so callers should read
    // the format back after opening.
    EXPECT_EQ(stream->Format(), (VideoFormat{640, 480, 454545, PixelFormat::Yuy2}));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(m);
        return samples.size() >= 2;
    }));
    // Stopped before the mutex is taken: the callback needs the same mutex to finish, so stopping
    // while holding it could hang.
    stream->Stop();
    std::lock_guard lock(m);
    EXPECT_EQ(samples[0].stop - samples[0].start, 454545);
    EXPECT_EQ(samples[0].size, 640u * 480 * 2);
}

TEST(SimCameraFormats, MediaTypeRoundTripAndRefusals) {
    const VideoFormat f{352, 288, 500000, PixelFormat::Rgb24};
    AM_MEDIA_TYPE mt = MediaTypeFromVideoFormat(f);
    // A row of 352 * 3 = 1056 bytes is already a multiple of 4, so there is no padding and the
    // frame is 1056 * 288 = 304128 bytes.
    EXPECT_EQ(mt.lSampleSize, 352u * 3 * 288);
    VideoFormat back;
    ASSERT_EQ(VideoFormatFromMediaType(mt, &back), S_OK);
    EXPECT_EQ(back, f);
    AM_MEDIA_TYPE shortBlock = mt;
    // 40 bytes is too short for a VIDEOINFOHEADER, so VideoInfo() yields null and the type counts
    // as invalid rather than as not accepted.
    shortBlock.format.resize(40);
    EXPECT_EQ(VideoFormatFromMediaType(shortBlock, &back), VFW_E_INVALIDMEDIATYPE);
    AM_MEDIA_TYPE mjpg = mt;
    // The header stays intact, so the conversion gets as far as the subtype and refuses it there.
    mjpg.subtype = MEDIASUBTYPE_MJPG;
    EXPECT_EQ(VideoFormatFromMediaType(mjpg, &back), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(VideoFormatFromMediaType(mt, nullptr), E_POINTER);
}

// --- properties -----------------------------------------------------------------

struct RangeCase {
    const char* name;
    // Picks the interface that serves the property: ProcAmp when true, CameraControl when false.
    bool procAmp;
    LONG property;
    // Filled in the order minimum, maximum, step, default, caps flags.
    DevicePropertyRange range;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class SimPropertyRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SimPropertyRangeTest, RangeDefaultAndRefusalOutside) {
    const RangeCase& c = GetParam();
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    // The three lambdas hide which interface is in use, so the checks below read the same for both
    // kinds of property.
    auto getRange = [&](DevicePropertyRange* r) {
        return c.procAmp
                   ? cap->ProcAmp()->GetRange(c.property, &r->Min, &r->Max, &r->SteppingDelta,
                                              &r->Default, &r->CapsFlags)
                   : cap->CameraControl()->GetRange(c.property, &r->Min, &r->Max, &r->SteppingDelta,
                                                    &r->Default, &r->CapsFlags);
    };
    auto set = [&](LONG v, LONG f) {
        return c.procAmp ? cap->ProcAmp()->Set(c.property, v, f)
                         : cap->CameraControl()->Set(c.property, v, f);
    };
    auto get = [&](LONG* v, LONG* f) {
        return c.procAmp ? cap->ProcAmp()->Get(c.property, v, f)
                         : cap->CameraControl()->Get(c.property, v, f);
    };
    DevicePropertyRange r;
    ASSERT_EQ(getRange(&r), S_OK);
    EXPECT_EQ(r.Min, c.range.Min);
    EXPECT_EQ(r.Max, c.range.Max);
    EXPECT_EQ(r.Default, c.range.Default);
    EXPECT_EQ(r.CapsFlags, c.range.CapsFlags);
    EXPECT_EQ(r.SteppingDelta, 1);
    LONG v = 0, f = 0;
    ASSERT_EQ(get(&v, &f), S_OK);
    // A newly configured camera starts at its defaults, so the value can be checked before
    // anything is set.
    EXPECT_EQ(v, c.range.Default);

    ASSERT_EQ(set(c.range.Max, kPropertyFlagsManual), S_OK);
    ASSERT_EQ(get(&v, &f), S_OK);
    EXPECT_EQ(v, c.range.Max);
    EXPECT_EQ(f, kPropertyFlagsManual);
    EXPECT_EQ(set(c.range.Max + 1, kPropertyFlagsManual), E_INVALIDARG);
    EXPECT_EQ(set(c.range.Min - 1, kPropertyFlagsManual), E_INVALIDARG);
    // The value is in range here, so the refusal must come from flags that are neither auto nor
    // manual.
    EXPECT_EQ(set(c.range.Min, 4), E_INVALIDARG);
    ASSERT_EQ(get(&v, &f), S_OK);
    EXPECT_EQ(v, c.range.Max) << "a refused set must change nothing";
    // Auto mode is accepted only where the caps flags announce it. After switching, only the flag
    // is compared, not the value.
    if (c.range.CapsFlags & kPropertyFlagsAuto) {
        ASSERT_EQ(set(c.range.Min, kPropertyFlagsAuto), S_OK);
        ASSERT_EQ(get(&v, &f), S_OK);
        EXPECT_EQ(f, kPropertyFlagsAuto);
    } else {
        EXPECT_EQ(set(c.range.Min, kPropertyFlagsAuto), E_INVALIDARG);
    }
}

// Short names for the two caps combinations in the table: manual only, and auto with manual.
constexpr LONG kM = kPropertyFlagsManual;
constexpr LONG kAM = kPropertyFlagsAuto | kPropertyFlagsManual;
INSTANTIATE_TEST_SUITE_P(
    Cases, SimPropertyRangeTest,
    ::testing::Values(RangeCase{"Brightness", true, kProcAmpBrightness, {-64, 64, 1, 0, kM}},
                      RangeCase{"Contrast", true, kProcAmpContrast, {0, 64, 1, 32, kM}},
                      RangeCase{"Hue", true, kProcAmpHue, {-40, 40, 1, 0, kM}},
                      RangeCase{"Saturation", true, kProcAmpSaturation, {0, 128, 1, 64, kM}},
                      RangeCase{"Sharpness", true, kProcAmpSharpness, {0, 6, 1, 3, kM}},
                      RangeCase{"Gamma", true, kProcAmpGamma, {72, 500, 1, 100, kM}},
                      RangeCase{
                          "WhiteBalance", true, kProcAmpWhiteBalance, {2800, 6500, 1, 4600, kAM}},
                      RangeCase{"Backlight", true, kProcAmpBacklightCompensation, {0, 2, 1, 0, kM}},
                      RangeCase{"Gain", true, kProcAmpGain, {0, 100, 1, 0, kM}},
                      RangeCase{"PowerLine", true, kProcAmpPowerlineFrequency, {0, 2, 1, 2, kM}},
                      RangeCase{"Exposure", false, kCamCtlExposure, {-13, -1, 1, -6, kAM}},
                      RangeCase{"Focus", false, kCamCtlFocus, {0, 40, 1, 0, kAM}},
                      RangeCase{"NightMode", false, kCamCtlAutoExposurePriority, {0, 1, 1, 0, kM}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimProperties, MissingPropertiesAndNullOutputs) {
    auto cap = ConfigureAndBind("3f1c:c5a2");  // a model without focus
    ASSERT_NE(cap, nullptr);
    LONG a = 0, b = 0, c = 0, d = 0, e = 0;
    // Two properties the camera lacks, then numbers that name no property at all; both kinds give
    // the same error.
    for (LONG p : {kProcAmpColorEnable, kProcAmpDigitalMultiplier, LONG{-1}, LONG{14}, LONG{1000}})
        EXPECT_EQ(cap->ProcAmp()->GetRange(p, &a, &b, &c, &d, &e), kPropertyNotFound) << p;
    EXPECT_EQ(cap->CameraControl()->Get(kCamCtlFocus, &a, &b), kPropertyNotFound);
    EXPECT_EQ(cap->CameraControl()->Set(kCamCtlPan, 0, kM), kPropertyNotFound);
    // The property exists, so a single null output pointer is what causes the refusal.
    EXPECT_EQ(cap->ProcAmp()->Get(kProcAmpBrightness, nullptr, &b), E_POINTER);
    EXPECT_EQ(cap->ProcAmp()->GetRange(kProcAmpBrightness, &a, nullptr, &c, &d, &e), E_POINTER);
}

// Settings belong to the camera and not to the binding, so what one binding sets the other must
// read back.
TEST(SimProperties, SecondBindingSeesTheSameCamera) {
    auto first = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(first, nullptr);
    std::shared_ptr<IVideoCapture> second;
    ASSERT_EQ(SimDevice(0)->Bind(&second), S_OK);
    ASSERT_EQ(first->ProcAmp()->Set(kProcAmpPowerlineFrequency, 1, kM), S_OK);
    ASSERT_EQ(first->CameraControl()->Set(kCamCtlAutoExposurePriority, 1, kM), S_OK);
    LONG v = 0, f = 0;
    ASSERT_EQ(second->ProcAmp()->Get(kProcAmpPowerlineFrequency, &v, &f), S_OK);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(second->CameraControl()->Get(kCamCtlAutoExposurePriority, &v, &f), S_OK);
    EXPECT_EQ(v, 1);
}

// --- streaming ------------------------------------------------------------------

struct Collector {
    std::mutex mutex;
    std::vector<VideoSample> samples;  // data pointers are not kept
    std::vector<std::vector<BYTE>> frames;
    // Atomic so that WaitFor can poll it without taking the mutex.
    std::atomic<int> count{0};
    std::atomic<HRESULT> error{S_OK};
    std::atomic<int> errors{0};
    // Only the first frames are copied in full; a test with large frames or many of them can set
    // this to 0.
    std::size_t keepFrames = 2;

    // The callbacks capture this, so the Collector must outlive the stream. The tests declare it
    // before the stream, which makes it the later one to be destroyed.
    VideoStreamCallbacks Callbacks() {
        VideoStreamCallbacks cb;
        cb.onSample = [this](const VideoSample& s) {
            std::lock_guard lock(mutex);
            samples.push_back(s);
            if (frames.size() < keepFrames)
                frames.emplace_back(s.data, s.data + s.size);
            // Raised after the sample is stored, so a test that sees a count of n also finds n
            // samples.
            ++count;
        };
        cb.onError = [this](HRESULT hr) {
            // Stored before the counter rises, so a test that waits for errors to reach 1 then
            // reads the right code.
            error = hr;
            ++errors;
        };
        return cb;
    }
};

TEST(SimStreaming, DeliversFixedSizeSamplesInOrder) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    const VideoFormat f{320, 240, 333333, PixelFormat::Rgb24};
    Collector c;
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream(f, c.Callbacks(), &stream), S_OK);
    EXPECT_EQ(stream->Format(), f);
    EXPECT_TRUE(stream->IsRunning());
    ASSERT_TRUE(WaitFor([&] { return c.count >= 6; }));
    stream->Stop();
    // Taken after Stop returned; any later rise would mean that a callback still ran.
    const int after = c.count;
    EXPECT_FALSE(stream->IsRunning());
    // The device is free again once Stop returned, and the frames of a new
    // stream on it give a stream thread that ran on the time to show itself.
    Collector next;
    std::unique_ptr<IVideoStream> again;
    ASSERT_EQ(cap->OpenStream(f, next.Callbacks(), &again), S_OK);
    ASSERT_TRUE(WaitFor([&] { return next.count >= 3; }));
    again.reset();
    EXPECT_EQ(c.count, after) << "no sample after Stop returned";
    EXPECT_EQ(c.errors, 0);
    std::lock_guard lock(c.mutex);
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        EXPECT_EQ(c.samples[i].size, f.SampleSize());
        // Sequence numbers start at 0 and have no gaps, so they match the index.
        EXPECT_EQ(c.samples[i].sequence, i);
        EXPECT_EQ(c.samples[i].stop - c.samples[i].start, f.frameInterval);
        if (i > 0) {
            EXPECT_GT(c.samples[i].start, c.samples[i - 1].start);
        }
    }
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_NE(c.frames[0], c.frames[1]) << "consecutive frames must differ";
}

TEST(SimStreaming, OneStreamPerDeviceAndReopenAfterStop) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    std::shared_ptr<IVideoCapture> other;
    ASSERT_EQ(SimDevice(0)->Bind(&other), S_OK);
    const VideoFormat f{160, 120, 333333, PixelFormat::Yuy2};
    Collector c1, c2;
    std::unique_ptr<IVideoStream> s1, s2;
    ASSERT_EQ(cap->OpenStream(f, c1.Callbacks(), &s1), S_OK);
    // The limit applies to the device: a second binding is refused as well while the first one
    // streams.
    EXPECT_EQ(other->OpenStream(f, c2.Callbacks(), &s2), VFW_E_DEVICE_IN_USE);
    EXPECT_EQ(s2, nullptr);
    // Destroying the stream object is enough to free the device, without a call to Stop.
    s1.reset();
    EXPECT_EQ(other->OpenStream(f, c2.Callbacks(), &s2), S_OK);
    // The device is in use by s2 at this point, so the null output pointer must be noticed before
    // the busy check.
    EXPECT_EQ(cap->OpenStream(f, c1.Callbacks(), nullptr), E_POINTER);
}

TEST(SimStreaming, StopFromInsideTheCallbackIsSafe) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    std::unique_ptr<IVideoStream> stream;
    std::atomic<int> calls{0};
    VideoStreamCallbacks cb;
    cb.onSample = [&](const VideoSample&) {
        // The callback reaches stream by reference, so OpenStream must have filled it in before
        // the second frame arrives.
        if (++calls == 2)
            stream->Stop();
    };
    const VideoFormat f{160, 120, 333333, PixelFormat::Yuy2};
    ASSERT_EQ(cap->OpenStream(f, cb, &stream), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !stream->IsRunning(); }));
    // The stopped stream gives the device back when its thread ends; the
    // frames of the next stream give that thread the time to call again.
    Collector next;
    std::unique_ptr<IVideoStream> again;
    ASSERT_TRUE(WaitFor([&] { return cap->OpenStream(f, next.Callbacks(), &again) == S_OK; }));
    ASSERT_TRUE(WaitFor([&] { return next.count >= 3; }));
    again.reset();
    // The call that stopped the stream must be its last one, even though Stop ran on the stream's
    // own callback.
    EXPECT_EQ(calls, 2);
}

TEST(SimStreaming, UnplugEndsTheStreamWithAnErrorAndKillsBindings) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    Collector c;
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream({160, 120, 333333, PixelFormat::Yuy2}, c.Callbacks(), &stream), S_OK);
    ASSERT_TRUE(WaitFor([&] { return c.count >= 1; }));
    ASSERT_EQ(SimUnplug(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return c.errors == 1; }));
    EXPECT_EQ(c.error.load(), kDeviceNotConnected);
    EXPECT_FALSE(stream->IsRunning());
    // Nothing changes on a second unplug, which S_FALSE reports; it is not an error.
    EXPECT_EQ(SimUnplug(0), S_FALSE);
    EXPECT_EQ(SimDevice(0), nullptr) << "an unplugged camera is not enumerated";
    LONG v = 0, f = 0;
    EXPECT_EQ(cap->ProcAmp()->Get(kProcAmpBrightness, &v, &f), kDeviceNotConnected);
    // With no error code to return, a dead binding answers with an empty list.
    EXPECT_TRUE(cap->GetStreamCaps().empty());

    ASSERT_EQ(SimPlug(0), S_OK);
    EXPECT_EQ(cap->ProcAmp()->Get(kProcAmpBrightness, &v, &f), kDeviceNotConnected)
        << "a binding from before the unplug stays dead";
    std::shared_ptr<IVideoCapture> fresh;
    // Only a new binding reaches the camera after it has been plugged in again.
    ASSERT_EQ(SimDevice(0)->Bind(&fresh), S_OK);
    EXPECT_EQ(fresh->ProcAmp()->Get(kProcAmpBrightness, &v, &f), S_OK);
    std::unique_ptr<IVideoStream> again;
    // The old stream object still exists here, but the unplug ended it, so it no longer holds the
    // device.
    EXPECT_EQ(fresh->OpenStream({160, 120, 333333, PixelFormat::Yuy2}, c.Callbacks(), &again),
              S_OK);
}

TEST(SimStreaming, PictureSettingsChangeWhileFramesFlow) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    BridgeChannel xu(cap->ExtensionUnit());
    const VideoFormat f{640, 480, 333333, PixelFormat::Yuy2};
    Collector c;
    // Only sizes are checked in this test, and each frame would cost 614400 bytes to keep.
    c.keepFrames = 0;
    std::unique_ptr<IVideoStream> stream;
    ASSERT_EQ(cap->OpenStream(f, c.Callbacks(), &stream), S_OK);
    // Another thread (the settings window's) moves sliders and toggles
    // mirror and flip while the stream thread renders.
    int i = 0;
    const bool enough = WaitFor([&] {
        ++i;
        // Runs through the whole range: i % 129 gives 0 to 128, and less 64 that is -64 to 64.
        // Sharpness likewise cycles through 0 to 6.
        EXPECT_EQ(cap->ProcAmp()->Set(kProcAmpBrightness, (i % 129) - 64, kPropertyFlagsManual),
                  S_OK);
        EXPECT_EQ(cap->ProcAmp()->Set(kProcAmpSharpness, i % 7, kPropertyFlagsManual), S_OK);
        // Gives 0, 2, 4 and 6 in turn, so mirror (bit 1) and flip (bit 2) pass through all four
        // combinations.
        EXPECT_TRUE(xu.WriteAsic(0x112A, static_cast<BYTE>((i & 3) << 1)));
        // Needs both 8 frames and 50 rounds of changes, so that neither side can finish without
        // the other having done some work.
        return c.count >= 8 && i >= 50;
    });
    EXPECT_TRUE(enough);
    stream->Stop();
    EXPECT_EQ(c.errors, 0);
    std::lock_guard lock(c.mutex);
    ASSERT_GE(c.samples.size(), 8u);
    for (const auto& s : c.samples)
        EXPECT_EQ(s.size, f.SampleSize());
}

// --- faults ------------------------------------------------------------------------

TEST(SimFaults, EachFaultBreaksItsOwnStep) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    const VideoFormat f{160, 120, 333333, PixelFormat::Yuy2};
    Collector c;
    std::unique_ptr<IVideoStream> s;

    ASSERT_EQ(SimSetFault(0, kSimFaultBusy, true), S_OK);
    EXPECT_TRUE(SimFault(0, kSimFaultBusy));
    // The busy fault acts only when a stream is opened; asking about the format still works.
    EXPECT_EQ(cap->CheckFormat(f), S_OK);
    EXPECT_EQ(cap->OpenStream(f, c.Callbacks(), &s), VFW_E_DEVICE_IN_USE);
    ASSERT_EQ(SimSetFault(0, kSimFaultBusy, false), S_OK);

    ASSERT_EQ(SimSetFault(0, kSimFaultFormat, true), S_OK);
    // The format fault, in contrast, hits both the question and the opening.
    EXPECT_EQ(cap->CheckFormat(f), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(cap->OpenStream(f, c.Callbacks(), &s), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(SimSetFault(0, kSimFaultFormat, false), S_OK);

    ASSERT_EQ(SimSetFault(0, kSimFaultBind, true), S_OK);
    std::shared_ptr<IVideoCapture> another;
    // This fault stops new bindings only, and the output pointer stays null.
    EXPECT_EQ(SimDevice(0)->Bind(&another), E_FAIL);
    EXPECT_EQ(another, nullptr);
    LONG v = 0, fl = 0;
    EXPECT_EQ(cap->ProcAmp()->Get(kProcAmpBrightness, &v, &fl), S_OK)
        << "held bindings keep working";
    ASSERT_EQ(SimSetFault(0, kSimFaultBind, false), S_OK);
    EXPECT_EQ(SimDevice(0)->Bind(&another), S_OK);

    // Unknown fault names and camera indexes are refused when setting, while asking about an
    // unknown fault simply gives false.
    EXPECT_EQ(SimSetFault(0, "melt", true), E_INVALIDARG);
    EXPECT_EQ(SimSetFault(5, kSimFaultBusy, true), E_INVALIDARG);
    EXPECT_FALSE(SimFault(0, "melt"));
    // With the faults cleared the same binding can stream, so none of them left anything behind.
    EXPECT_EQ(cap->OpenStream(f, c.Callbacks(), &s), S_OK);
}

TEST(SimFaults, UnplugFaultPullsTheCameraDuringAStream) {
    auto cap = ConfigureAndBind("3f1c:c5a1");
    ASSERT_NE(cap, nullptr);
    // Set before the stream is opened and without effect until then: the camera goes away only
    // after kSimUnplugFaultFrames frames.
    ASSERT_EQ(SimSetFault(0, kSimFaultUnplug, true), S_OK);
    Collector c;
    std::unique_ptr<IVideoStream> s;
    ASSERT_EQ(cap->OpenStream({160, 120, 333333, PixelFormat::Yuy2}, c.Callbacks(), &s), S_OK);
    ASSERT_TRUE(WaitFor([&] { return c.errors == 1; }, 10000));
    EXPECT_EQ(c.error.load(), kDeviceNotConnected);
    // The count is exact, so the frames before the fault all arrive and none comes after it.
    EXPECT_EQ(c.count, kSimUnplugFaultFrames);
    EXPECT_FALSE(SimIsPlugged(0));
}

// --- picture ------------------------------------------------------------------------

std::vector<BYTE> Render(const VideoFormat& f, std::uint64_t counter) {
    std::vector<BYTE> buf(f.SampleSize());
    // The buffer has exactly the size of one frame, the smallest that is accepted. A failure is
    // recorded but does not end the calling test.
    EXPECT_EQ(SimRenderFrame(0, f, counter, buf.data(), buf.size()), S_OK);
    return buf;
}

double MeanLumaYuy2(const std::vector<BYTE>& frame) {
    double sum = 0;
    // YUY2 stores two pixels as Y0 U Y1 V, so luma sits at the even offsets and fills half of the
    // bytes.
    for (std::size_t i = 0; i < frame.size(); i += 2)
        sum += frame[i];
    return sum / static_cast<double>(frame.size() / 2);
}

class SimPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cap_ = ConfigureAndBind("3f1c:c5a1");
        ASSERT_NE(cap_, nullptr);
        xu_ = std::make_unique<BridgeChannel>(cap_->ExtensionUnit());
    }
    // Replaces the whole control register. A failed ASSERT leaves only this helper, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void SetControl(BYTE bits) { ASSERT_TRUE(xu_->WriteAsic(0x112A, bits)); }
    std::shared_ptr<IVideoCapture> cap_;
    std::unique_ptr<BridgeChannel> xu_;
};

TEST_F(SimPictureTest, MirrorReversesEveryRowYuy2) {
    const VideoFormat f{320, 240, 333333, PixelFormat::Yuy2};
    const auto plain = Render(f, 37);
    ASSERT_NO_FATAL_FAILURE(SetControl(0x02));
    const auto mirrored = Render(f, 37);
    // Makes sure that the picture is not symmetric, as the checks below would then prove nothing.
    ASSERT_NE(plain, mirrored);
    const int w = f.width;
    for (int y = 0; y < f.height; ++y) {
        const BYTE* a = &plain[static_cast<std::size_t>(y) * f.Stride()];
        const BYTE* b = &mirrored[static_cast<std::size_t>(y) * f.Stride()];
        for (int x = 0; x < w; ++x) {
            const int m = w - 1 - x;
            // Luma is mirrored pixel by pixel: with a width of 320, x = 0 must equal old pixel
            // 319, at byte 638.
            ASSERT_EQ(b[x * 2], a[m * 2]) << "luma at " << x << "," << y;
        }
        for (int pair = 0; pair < w / 2; ++pair) {
            // Chroma is shared by two pixels, so it moves by pairs: pair 0 takes the values of
            // pair 159. U stays at offset 1 and V at offset 3, or the colours would swap.
            const int mp = w / 2 - 1 - pair;
            ASSERT_EQ(b[pair * 4 + 1], a[mp * 4 + 1]);
            ASSERT_EQ(b[pair * 4 + 3], a[mp * 4 + 3]);
        }
    }
}

TEST_F(SimPictureTest, FlipReversesRowsAndBothReverseEverythingRgb24) {
    const VideoFormat f{176, 144, 333333, PixelFormat::Rgb24};
    const auto plain = Render(f, 5);
    ASSERT_NO_FATAL_FAILURE(SetControl(0x04));
    const auto flipped = Render(f, 5);
    ASSERT_NO_FATAL_FAILURE(SetControl(0x06));
    const auto both = Render(f, 5);
    const std::size_t stride = f.Stride();
    for (int y = 0; y < f.height; ++y) {
        const BYTE* a = &plain[static_cast<std::size_t>(y) * stride];
        // Row 0 of the plain picture is expected at row 143 of the flipped one.
        const BYTE* fl = &flipped[static_cast<std::size_t>(f.height - 1 - y) * stride];
        ASSERT_EQ(std::memcmp(a, fl, stride), 0) << "row " << y;
        const BYTE* bo = &both[static_cast<std::size_t>(f.height - 1 - y) * stride];
        for (int x = 0; x < f.width; ++x)
            ASSERT_EQ(std::memcmp(bo + 3 * (f.width - 1 - x), a + 3 * x, 3), 0);
    }
    // Bits 0 and 3 do not move the picture.
    ASSERT_NO_FATAL_FAILURE(SetControl(0x09));
    // Writing 0x09 also clears the mirror and flip bits set before, so the plain picture must come
    // back.
    EXPECT_EQ(Render(f, 5), plain);
}

TEST_F(SimPictureTest, Rgb24RowsAreBottomUp) {
    const VideoFormat f{320, 240, 333333, PixelFormat::Rgb24};
    const auto frame = Render(f, 0);
    // The top of the picture is the white bar, the bottom a dark strip; in
    // memory the bottom row comes first.
    const BYTE* firstRow = frame.data();
    const BYTE* lastRow = frame.data() + static_cast<std::size_t>(f.height - 1) * f.Stride();
    const int x = f.width / 2 - 4;  // clear of the counter and the box at frame 0
    // RGB24 pixels are stored as B, G, R, so offset 1 is green. The row that is first in memory is
    // the dark bottom of the picture.
    EXPECT_LT(firstRow[3 * x + 1], 80);
    const int wx = 3;
    EXPECT_GT(lastRow[3 * wx + 1], 150);
}

TEST_F(SimPictureTest, BrightnessRaisesMeanLuma) {
    const VideoFormat f{320, 240, 333333, PixelFormat::Yuy2};
    const double base = MeanLumaYuy2(Render(f, 3));
    ASSERT_EQ(cap_->ProcAmp()->Set(kProcAmpBrightness, 40, kPropertyFlagsManual), S_OK);
    const double bright = MeanLumaYuy2(Render(f, 3));
    ASSERT_EQ(cap_->ProcAmp()->Set(kProcAmpBrightness, -40, kPropertyFlagsManual), S_OK);
    const double dark = MeanLumaYuy2(Render(f, 3));
    // The margin of 20 is half of the setting's 40: the test asks for a clear shift of the mean,
    // not for a one-to-one change.
    EXPECT_GT(bright, base + 20);
    EXPECT_LT(dark, base - 20);
}

struct ImageSettingCase {
    const char* name;
    LONG property;
    // Must differ from the property's default, or the picture would not change; contrast, for
    // example, uses 60 against a default of 32.
    LONG value;
};
void PrintTo(const ImageSettingCase& c, std::ostream* os) {
    *os << c.name;
}

class SimImageSettingTest : public SimPictureTest,
                            public ::testing::WithParamInterface<ImageSettingCase> {};

TEST_P(SimImageSettingTest, ChangesThePictureAndDefaultRestoresIt) {
    const ImageSettingCase& c = GetParam();
    for (PixelFormat pf : {PixelFormat::Yuy2, PixelFormat::Rgb24}) {
        const VideoFormat f{160, 120, 333333, pf};
        const auto before = Render(f, 9);
        // Only def is used. The other variables are there because GetRange refuses null pointers.
        LONG def = 0, a, b, d, e;
        ASSERT_EQ(cap_->ProcAmp()->GetRange(c.property, &a, &b, &d, &def, &e), S_OK);
        ASSERT_EQ(cap_->ProcAmp()->Set(c.property, c.value, kPropertyFlagsManual), S_OK);
        EXPECT_NE(Render(f, 9), before);
        ASSERT_EQ(cap_->ProcAmp()->Set(c.property, def, kPropertyFlagsManual), S_OK);
        // Back at the default, the frame must match byte for byte, so a setting may leave no trace
        // in later renders.
        EXPECT_EQ(Render(f, 9), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimImageSettingTest,
                         ::testing::Values(ImageSettingCase{"Contrast", kProcAmpContrast, 60},
                                           ImageSettingCase{"Hue", kProcAmpHue, 30},
                                           ImageSettingCase{"Saturation", kProcAmpSaturation, 0},
                                           ImageSettingCase{"Gamma", kProcAmpGamma, 300},
                                           ImageSettingCase{"Sharpness", kProcAmpSharpness, 6},
                                           ImageSettingCase{"WhiteBalance", kProcAmpWhiteBalance,
                                                            2800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimPictureTest, RenderChecksItsArguments) {
    const VideoFormat f{160, 120, 333333, PixelFormat::Yuy2};
    std::vector<BYTE> small(f.SampleSize() - 1);
    // One byte too few is enough to be refused; 122 is the Win32 code ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(SimRenderFrame(0, f, 0, small.data(), small.size()), HRESULT_FROM_WIN32(122));
    // The size of 0 is too small as well, so the null pointer must be checked before the size.
    EXPECT_EQ(SimRenderFrame(0, f, 0, nullptr, 0), E_POINTER);
    // A 161x120 frame needs 38640 bytes and the buffer has 38399, yet E_INVALIDARG is expected, so
    // the format is judged before the buffer size.
    EXPECT_EQ(
        SimRenderFrame(0, {161, 120, 333333, PixelFormat::Yuy2}, 0, small.data(), small.size()),
        E_INVALIDARG);
    // The buffer is too small here as well, so the camera index must also be checked before the
    // size.
    EXPECT_EQ(SimRenderFrame(3, f, 0, small.data(), small.size()), E_INVALIDARG);
}

}  // namespace
}  // namespace velmo::devices::test
