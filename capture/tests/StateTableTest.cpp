// The capture component's transition table: every state-checked call made in
// every state, with the result it gives and the state it leaves; a refused
// call changes nothing and leaves a trace naming the call and the state.
#include "CaptureTestSupport.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace velmo::capture::test {
namespace {

// Where the component is before the call.
enum class Start { NoGraph, Built, Running, Paused, Recording };
constexpr Start kStarts[] = {Start::NoGraph, Start::Built, Start::Running, Start::Paused,
                             Start::Recording};
constexpr int kStartCount = 5;

const char* StartName(Start s) {
    switch (s) {
        case Start::NoGraph:
            return "NoGraph";
        case Start::Built:
            return "Built";
        case Start::Running:
            return "Running";
        case Start::Paused:
            return "Paused";
        case Start::Recording:
            return "Recording";
    }
    return "?";
}

// What a call gives: an exact result, or any failure other than the
// state refusal (a step that runs and fails on what the graph holds).
struct Outcome {
    enum class Kind { Exactly, BuildFailure } kind;
    HRESULT result;
    ComponentState after;
};
constexpr Outcome Ok(ComponentState after) {
    return {Outcome::Kind::Exactly, S_OK, after};
}
constexpr Outcome Refused(ComponentState stays) {
    return {Outcome::Kind::Exactly, kWrongState, stays};
}
constexpr Outcome Fails(ComponentState after) {
    return {Outcome::Kind::BuildFailure, S_OK, after};
}

// The debug trace of the component's category, collected while a test runs.
class TraceLog {
  public:
    TraceLog() {
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = this;
        previous_ = qInstallMessageHandler(&TraceLog::Handle);
    }
    ~TraceLog() {
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = nullptr;
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(Mutex());
        return std::exchange(lines_, {});
    }

  private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Current() && context.category &&
            std::string(context.category) == "velmo.capture.component")
            Current()->lines_.push_back(text.toStdString());
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static TraceLog*& Current() {
        static TraceLog* log = nullptr;
        return log;
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

class StateTable : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_EQ(devices::SimConfigure("3f1c:c5a1"), S_OK);
        const char* source = std::getenv("VELMO_SOURCE_DIR");
        ASSERT_TRUE(source);
        dataFolder_ = std::string(source) + "/data";
        QLoggingCategory::setFilterRules(QStringLiteral("velmo.capture.component.debug=true"));
    }

    std::unique_ptr<TDirectShow> Make() {
        auto ds = std::make_unique<TDirectShow>();
        ds->ApplyKamviewFormProperties();
        ds->SetGraphRot(false);
        ds->SetDataFolder(dataFolder_);
        VIDEOINFOHEADER f;
        TDirectShow::FillVH(&f, 160, 120, 333333, FOURCC_YUY2);
        ds->CapturePinSet(f);
        return ds;
    }

    // Brings ds into start through the calls Kamview makes.
    void Reach(TDirectShow& ds, Start start) {
        if (start == Start::NoGraph)
            return;
        ASSERT_EQ(ds.InitRunCapture("", "", false), S_OK);
        if (start == Start::Recording) {
            ASSERT_EQ(ds.StartRecord(dir_.WFile("held.avi")), S_OK);
        }
        if (start == Start::Built)
            return;
        ASSERT_EQ(ds.Run(), S_OK);
        if (start == Start::Paused) {
            ASSERT_EQ(ds.Stop(), S_OK);
        }
    }

    // A sound file: played, its missing picture fails the build.
    std::string Tone() {
        const std::string sound = dir_.File("tone.wav");
        if (!std::filesystem::exists(sound)) {
            EXPECT_TRUE(WriteToneWav(sound));
        }
        return sound;
    }

    QApplication& app_ = App();
    FreshRegistry registry_;
    TempDir dir_;
    std::string dataFolder_;
};

TEST_F(StateTable, EveryCallInEveryState) {
    using S = ComponentState;
    struct Row {
        const char* call;
        std::function<HRESULT(StateTable&, TDirectShow&)> make;
        Outcome expected[kStartCount];  // in the order of kStarts
    };
    const Row rows[] = {
        {"Close",
         [](StateTable&, TDirectShow& ds) {
             ds.Close();
             return S_OK;
         },
         {Ok(S::NoGraph), Ok(S::NoGraph), Ok(S::NoGraph), Ok(S::NoGraph), Ok(S::NoGraph)}},
        {"InitRunCapture",
         [](StateTable&, TDirectShow& ds) { return ds.InitRunCapture(ds.VID(), ds.PID(), false); },
         {Ok(S::Built), Ok(S::Built), Ok(S::Built), Ok(S::Built), Ok(S::Built)}},
        {"InitRunFile",
         [](StateTable& t, TDirectShow& ds) {
             return ds.InitRunFile(dshow::Utf8ToWide(t.Tone()), false);
         },
         {Fails(S::Built), Fails(S::Built), Fails(S::Built), Fails(S::Built), Fails(S::Built)}},
        // A graph already built holds every filter the build would add.
        {"InitRun",
         [](StateTable&, TDirectShow& ds) { return ds.InitRun(false); },
         {Refused(S::NoGraph), Fails(S::Built), Refused(S::Running), Refused(S::Paused),
          Refused(S::Running)}},
        {"StartRecord",
         [](StateTable& t, TDirectShow& ds) { return ds.StartRecord(t.dir_.WFile("r.avi")); },
         {Ok(S::Built), Ok(S::Built), Ok(S::Built), Ok(S::Built), Ok(S::Built)}},
        {"StopRecord",
         [](StateTable&, TDirectShow& ds) { return ds.StopRecord(); },
         {Refused(S::NoGraph), Refused(S::Built), Refused(S::Running), Refused(S::Paused),
          Ok(S::Built)}},
        {"StartCapture",
         [](StateTable&, TDirectShow& ds) { return ds.StartCapture(); },
         {Refused(S::NoGraph), Ok(S::Built), Ok(S::Running), Ok(S::Paused), Ok(S::Running)}},
        {"Run",
         [](StateTable&, TDirectShow& ds) { return ds.Run(); },
         {Refused(S::NoGraph), Ok(S::Running), Refused(S::Running), Ok(S::Running),
          Refused(S::Running)}},
        {"Stop",
         [](StateTable&, TDirectShow& ds) { return ds.Stop(); },
         {Refused(S::NoGraph), Refused(S::Built), Ok(S::Paused), Refused(S::Paused),
          Ok(S::Paused)}},
        // The simulated camera has no format pages: the preview is rebuilt and run.
        {"VCapCapturePinSet",
         [](StateTable&, TDirectShow& ds) { return ds.VCapCapturePinSet(); },
         {Refused(S::NoGraph), Ok(S::Running), Ok(S::Running), Ok(S::Running), Ok(S::Running)}},
        // Objects alone bind no source.
        {"GetInterfaces",
         [](StateTable&, TDirectShow& ds) { return ds.GetInterfaces(); },
         {Ok(S::NoGraph), Refused(S::Built), Refused(S::Running), Refused(S::Paused),
          Refused(S::Running)}},
        // The preview's links exist already in a built graph.
        {"RenderPreview",
         [](StateTable&, TDirectShow& ds) { return ds.RenderPreview(); },
         {Refused(S::NoGraph), Fails(S::Built), Refused(S::Running), Refused(S::Paused),
          Refused(S::Running)}},
    };
    TraceLog trace;
    for (const Row& row : rows) {
        for (int i = 0; i < kStartCount; ++i) {
            const Start start = kStarts[i];
            const Outcome& want = row.expected[i];
            SCOPED_TRACE(std::string(row.call) + " in " + StartName(start));
            auto ds = Make();
            Reach(*ds, start);
            if (HasFatalFailure())
                return;
            const ComponentState before = ds->State();
            const QString captionBefore = ds->Caption();
            const bool readyBefore = ds->Ready();
            trace.Take();
            const HRESULT got = row.make(*this, *ds);
            if (want.kind == Outcome::Kind::Exactly) {
                EXPECT_EQ(got, want.result);
            } else {
                EXPECT_TRUE(FAILED(got)) << std::hex << got;
                EXPECT_NE(got, kWrongState);
            }
            EXPECT_EQ(ds->State(), want.after);
            const std::vector<std::string> lines = trace.Take();
            if (got == kWrongState) {
                // Nothing moved, and the trace says who was refused where.
                EXPECT_EQ(ds->State(), before);
                EXPECT_EQ(ds->Caption(), captionBefore);
                EXPECT_EQ(ds->Ready(), readyBefore);
                const std::string named = std::string(row.call) + " refused";
                const bool traced =
                    std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                        return line.find(named) != std::string::npos &&
                               line.find(ComponentStateName(before)) != std::string::npos;
                    });
                EXPECT_TRUE(traced)
                    << "no trace naming " << row.call << " and " << ComponentStateName(before);
            }
            // The flags the application reads follow the state.
            EXPECT_EQ(ds->DeviceEnable(), ds->State() != ComponentState::NoGraph);
            if (ds->State() == ComponentState::NoGraph) {
                EXPECT_FALSE(ds->Ready());
                EXPECT_FALSE(ds->InRecord());
                // GetInterfaces alone makes the objects, with no source bound.
                if (std::string(row.call) != "GetInterfaces") {
                    EXPECT_EQ(ds->Graph(), nullptr);
                }
            }
            ds->Close();
        }
    }
}

// What each state shows and tells: the caption, Ready, InRecord and the
// caption number, through a whole session and its failures.
TEST_F(StateTable, FlagsAndCaptionFollowEachTransition) {
    auto ds = Make();
    struct Step {
        const char* label;
        std::function<HRESULT(TDirectShow&)> call;
        ComponentState state;
        bool ready, inRecord;
        int captionState;
        const char* caption;
    };
    const Step steps[] = {
        {"preview", [](TDirectShow& d) { return d.InitRunCapture("", "", false); },
         ComponentState::Built, true, false, 1, "Preview"},
        {"run", [](TDirectShow& d) { return d.Run(); }, ComponentState::Running, true, false, 1,
         "Preview"},
        {"record", [this](TDirectShow& d) { return d.StartRecord(dir_.WFile("s.avi")); },
         ComponentState::Built, true, true, 1, "Preview"},
        {"run recording", [](TDirectShow& d) { return d.Run(); }, ComponentState::Running, true,
         true, 1, "Preview"},
        {"release", [](TDirectShow& d) { return d.StartCapture(); }, ComponentState::Running, true,
         true, 1, "Preview"},
        {"stop recording", [](TDirectShow& d) { return d.StopRecord(); }, ComponentState::Built,
         true, false, 1, "Preview"},
        {"close",
         [](TDirectShow& d) {
             d.Close();
             return S_OK;
         },
         ComponentState::NoGraph, false, false, 0, "No Preview"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.call(*ds), S_OK);
        EXPECT_EQ(ds->State(), s.state);
        EXPECT_EQ(ds->Ready(), s.ready);
        EXPECT_EQ(ds->InRecord(), s.inRecord);
        EXPECT_EQ(ds->CaptionState(), s.captionState);
        EXPECT_EQ(ds->Caption(), s.caption);
    }

    // A camera that will not stream: Run closes the graph and says it is locked.
    ASSERT_EQ(ds->InitRunCapture("", "", false), S_OK);
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, true), S_OK);
    EXPECT_TRUE(FAILED(ds->Run()));
    EXPECT_EQ(ds->State(), ComponentState::NoGraph);
    EXPECT_EQ(ds->CaptionState(), 2);
    EXPECT_EQ(ds->Caption(), "Locked by another application");
    ASSERT_EQ(devices::SimSetFault(0, devices::kSimFaultBusy, false), S_OK);

    // A camera that is gone: no graph is kept, and the result says why.
    ASSERT_EQ(devices::SimConfigure("3f1c:c5a9"), S_OK);
    EXPECT_TRUE(FAILED(ds->InitRunCapture(ds->VID(), ds->PID(), false)));
    EXPECT_EQ(ds->State(), ComponentState::NoGraph);
    EXPECT_EQ(ds->Graph(), nullptr);
    EXPECT_FALSE(ds->Ready());

    // A file whose picture cannot be shown still plays: Ready, "Graph render fail".
    EXPECT_TRUE(FAILED(ds->InitRunFile(dshow::Utf8ToWide(Tone()), false)));
    EXPECT_EQ(ds->State(), ComponentState::Built);
    EXPECT_TRUE(ds->FileMode());
    EXPECT_TRUE(ds->Ready());
    EXPECT_EQ(ds->Caption(), "Graph render fail");
    // A file that is not there: no graph.
    EXPECT_TRUE(FAILED(ds->InitRunFile(dir_.WFile("absent.avi"), false)));
    EXPECT_EQ(ds->State(), ComponentState::NoGraph);
    EXPECT_FALSE(ds->Ready());
}

TEST(StateCodes, AreFailuresOfTheirOwn) {
    // Neither code may be taken for a success or for the layer's own codes.
    for (HRESULT code : {kWrongState, kNoEnumerator}) {
        EXPECT_TRUE(FAILED(code));
        EXPECT_NE(code, S_FALSE);
        EXPECT_NE(code, VFW_E_WRONG_STATE);
        EXPECT_NE(code, VFW_E_NOT_FOUND);
    }
    EXPECT_NE(kWrongState, kNoEnumerator);
}

}  // namespace
}  // namespace velmo::capture::test
