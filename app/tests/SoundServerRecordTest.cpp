// Kamview's sound button recording from a real sound server (a private
// PulseAudio whose input "VirtualMic" carries a 1000 Hz tone and starts a
// second or more after it was opened), on the real clock: the window's
// recording clock starts with the recording's first sample, so the file is
// as long as the clock ran when the button was pressed again, and carries
// the tone from its first 100 ms on.
#include "CaptureTestSupport.h"
#include "SoundCheck.h"

#include <testsupport/SoundServer.h>
#include <testsupport/TimeScale.h>

namespace velmo::app::test {
namespace {

struct SoundButtonCase {
    const char* name;
    DWORD compressorMode;  // 1: Windows Media
    const char* tempExtension;
};

void PrintTo(const SoundButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundServerRecordTest : public CaptureTest,
                              public testing::WithParamInterface<SoundButtonCase> {
  protected:
    testsupport::SoundServer server_;
};

TEST_P(SoundServerRecordTest, FileIsAsLongAsTheRecordingClockRanAndCarriesTheTone) {
    const SoundButtonCase& c = GetParam();
    if (server_.Missing())
        GTEST_SKIP() << server_.Why();
    ASSERT_TRUE(server_.Ok()) << server_.Why();
    ASSERT_NO_FATAL_FAILURE(WriteRootDword(store::kCompressorMode, c.compressorMode));
    TMainForm* form = Start();
    std::vector<std::string> inputs;
    form->DirectShow1->GetAudioDeviceList(&inputs);
    auto input = std::find(inputs.begin(), inputs.end(), testsupport::SoundServer::kInputName);
    ASSERT_NE(input, inputs.end()) << "the server's input is not listed";
    form->DirectShow1->SetAudioDevice(static_cast<int>(input - inputs.begin()));
    if (c.compressorMode != 1)
        form->DirectShow1->SetAudioCompressorName("WAV");

    // From here the window's clock is the real one.
    os::SystemClock real;
    os::ScopedClock realTime(real);
    ClickCaptureButton(2);
    ASSERT_TRUE(form->DirectShow1->InRecord());
    EXPECT_EQ(form->AudioTempFile, form->TempDir + "audiotmp0001" + c.tempExtension);
    constexpr DWORD kRecordedMs = 4000;
    // The clock shows the time since it started, as a person reads it.
    ASSERT_TRUE(
        PumpUntil([&] { return os::GetTickCount() - form->RecordStartTicks >= kRecordedMs; },
                  testsupport::ScaledMs(20000)));
    const DWORD ranMs = os::GetTickCount() - form->RecordStartTicks;
    ClickCaptureButton(2);
    ASSERT_FALSE(form->DirectShow1->InRecord());
    EXPECT_TRUE(form->ReviewPending);
    EXPECT_EQ(dshow::test::ToneRecordingProblems(form->AudioTempFile, ranMs / 1000.0,
                                                 server_.FrequencyHz()),
              "")
        << form->AudioTempFile << " after " << ranMs << " ms on the recording clock";
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundServerRecordTest,
                         testing::Values(SoundButtonCase{"Wav", 0, ".wav"},
                                         SoundButtonCase{"Wma", 1, ".wma"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::app::test
