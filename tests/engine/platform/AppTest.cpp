/*
 * Drives whole headless runs of the app and checks how they end, how many frames they count and
 * what they leave behind. A test fills a scene and hands it, started, to an App with a fixed frame
 * time, limits and perhaps a script, then reads the returned summary. Components in the scene
 * count updates and quits from the inside, to compare with that summary. The quit signal and the
 * narration target outlive a run, so the tests that set them also clear them.
 */
#include "engine/platform/app/App.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/app/HeadlessBackend.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/ui/TextLabel.hpp"

namespace crumb {
namespace {

class QuitCounter : public Component {
public:
    int Quits = 0;
    // The first update sees a frame count of 1, so the default 0 matches no update and raises
    // nothing.
    uint64_t RaiseAtFrame = 0;  // sends SIGTERM to the process in that frame's update

    void OnQuit() override { ++Quits; }
    void OnUpdate() override {
        // raise returns only after the handler has run, so the signal is already noted while the
        // rest of this frame still has to run.
        if (GetTime().FrameCount() == RaiseAtFrame) std::raise(SIGTERM);
    }
};

class AppTest : public ::testing::Test {
protected:
    Scene scene;
    // Must stay below scene: members are built in order of declaration, and this initializer uses
    // it.
    QuitCounter& counter = scene.CreateObject("Counter").AddComponent<QuitCounter>();

    // Starts the scene itself, so tests add their objects before the call. The backend and the App
    // are gone when it returns; the summary and the scene remain to be checked.
    RunSummary Run(RunLimits limits, float frameTime = 1.0f / 60.0f, const char* script = nullptr) {
        scene.Start();
        HeadlessBackend backend(frameTime);
        App app(scene, backend);
        app.SetLimits(limits);
        if (script) app.SetScript(ParseScript(script, "t.script"));
        return app.Run();
    }
};

TEST(AppLimitsTest, LimitsEndTheRunAndEveryOnQuitRuns) {
    struct Case {
        RunLimits Limits;
        float FrameTime;
        uint64_t Frames;
    };
    // Limits hold a frame count first, then game seconds. A time limit ends the run with the first
    // frame whose clock reaches it: at 0.1 s a frame, 0.5 s takes 5 frames and 0.55 s takes 6,
    // ending at 0.6 s. A frame limit of 0 runs no frame, yet OnQuit still runs once.
    const Case cases[] = {
        {{5, std::nullopt}, 1.0f / 60, 5},       {{0, std::nullopt}, 1.0f / 60, 0},
        {{std::nullopt, 20.0}, 1.0f / 60, 1200}, {{std::nullopt, 0.5}, 0.1f, 5},
        {{std::nullopt, 0.55}, 0.1f, 6},
    };
    for (const Case& c : cases) {
        Scene fresh;
        auto& quits = fresh.CreateObject("Counter").AddComponent<QuitCounter>();
        fresh.Start();
        HeadlessBackend backend(c.FrameTime);
        App app(fresh, backend);
        app.SetLimits(c.Limits);
        RunSummary summary = app.Run();
        EXPECT_EQ(summary.Frames, c.Frames);
        EXPECT_EQ(fresh.GetTime().FrameCount(), c.Frames);
        EXPECT_EQ(summary.EndedBy, "limit");
        EXPECT_EQ(quits.Quits, 1);
    }
}

TEST(AppPaceTest, APacedHeadlessRunTakesItsGameTimeOverThePaceInWallTime) {
    Scene scene;
    scene.Start();
    HeadlessBackend backend(0.05f, 4.0);
    App app(scene, backend);
    app.SetLimits({std::nullopt, 1.0});
    RunSummary summary = app.Run();
    EXPECT_EQ(summary.Frames, 20u);
    // Counted from the first frame: 0.95 s of game time after it at 4 game seconds a second.
    EXPECT_GE(summary.WallSeconds, 0.95 / 4 - 0.01);
}

TEST_F(AppTest, AQuitSignalEndsTheRunBetweenFramesAndQuitsCleanly) {
    // Has to come before the run: without a handler, SIGTERM would end the test process itself.
    InstallQuitSignalHandlers();
    counter.RaiseAtFrame = 3;
    RunSummary summary = Run({100, std::nullopt});
    EXPECT_TRUE(QuitSignalled());
    // The flag outlasts the run, as the check above shows, so it is cleared for later runs in this
    // process, and only after that check.
    ResetQuitSignal();
    EXPECT_EQ(summary.EndedBy, "signal");
    EXPECT_EQ(summary.Frames, 3u) << "the frame that saw the signal finishes, no other starts";
    EXPECT_EQ(counter.Quits, 1);
}

TEST_F(AppTest, TheScriptCanEndTheRunByQuitOrByAnError) {
    RunSummary quit = Run({100, std::nullopt}, 0.1f, "wait 0.3\nquit");
    EXPECT_EQ(quit.EndedBy, "script");
    EXPECT_EQ(quit.Frames, 3u);
    EXPECT_EQ(counter.Quits, 1);

    // A second scene starts its frame and quit counts from zero. No limit is set here, so the
    // failing press has to end the run; wait 2f makes it due in frame 3, which still counts.
    Scene other;
    auto& quits = other.CreateObject("Counter").AddComponent<QuitCounter>();
    other.Start();
    HeadlessBackend backend(0.1f);
    App app(other, backend);
    app.SetScript(ParseScript("wait 2f\npress Nowhere", "t.script"));
    RunSummary failed = app.Run();
    EXPECT_EQ(failed.EndedBy, "error");
    EXPECT_EQ(failed.Error, "t.script:2: press: no object at path 'Nowhere'");
    EXPECT_EQ(failed.Frames, 3u);
    EXPECT_EQ(quits.Quits, 1) << "a failed run still quits cleanly";
}

// Reports how many updates it has had, to show which moment of the frame a dump sees.
class UpdateCounter : public Component {
public:
    void OnCreate() override {
        GetScene().Service<StateReport>().Register(
            "updates", StateReport::Section::Bind(this, &UpdateCounter::Report));
    }
    void OnUpdate() override { ++updates; }

private:
    void Report(JsonWriter& out) { out.Number(updates); }
    int updates = 0;
};

class AppDumpTest : public AppTest {
protected:
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("crumb-app-dump-" + std::to_string(getpid()));

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    TextLabel& Label(const char* name, Transform* parent, const char* text) {
        auto& label = scene.CreateObject(name, parent).AddComponent<TextLabel>();
        label.SetText(text);
        return label;
    }
    nlohmann::json Read(const char* name) const {
        std::ifstream in(folder / name);
        return nlohmann::json::parse(in);
    }
};

TEST_F(AppDumpTest, AScriptedDumpShowsTheStateAtTheEndOfTheFrameItIsDueIn) {
    scene.GetRandom().Seed(1234);
    scene.CreateObject("Counter").AddComponent<UpdateCounter>();
    Transform* ui = &scene.CreateObject("UI").GetTransform();
    Label("Score", ui, "12 coins");
    Transform* panel = &scene.CreateObject("Panel", ui).GetTransform();
    Label("Title", panel, "Bakery");
    // Neither of these labels may show up in the dump: one sits on an inactive object, the other
    // is itself disabled.
    Label("Hidden", ui, "not shown").GetGameObject().SetActive(false);
    Label("Off", panel, "not shown either").SetEnabled(false);
    // At 0.1 s a frame the first dump is due in frame 3; wait 2f counts on from there, so the
    // second falls in frame 5, at 0.5 s.
    std::string script = "wait 0.3\ndump " + (folder / "a.json").string() + "\nwait 2f\ndump " +
                         (folder / "b.json").string() + "\nquit";

    RunSummary summary = Run({100, std::nullopt}, 0.1f, script.c_str());
    ASSERT_EQ(summary.Error, std::nullopt);
    nlohmann::json a = Read("a.json");
    EXPECT_EQ(a["frames"], 3);
    EXPECT_EQ(a["updates"], 3) << "the frame's own steps have run";
    EXPECT_NEAR(a["time"].get<double>(), 0.3, 1e-6);
    EXPECT_EQ(a["seed"], 1234);
    EXPECT_EQ(a["labels"], nlohmann::json::parse(R"([{"path": "UI/Score", "text": "12 coins"},
                                                     {"path": "UI/Panel/Title", "text": "Bakery"}])"));
    nlohmann::json b = Read("b.json");
    EXPECT_EQ(b["frames"], 5);
    EXPECT_NEAR(b["time"].get<double>(), 0.5, 1e-6);
}

TEST_F(AppDumpTest, ADumpThatCannotBeWrittenStopsTheRunWithItsLine) {
    // The folder "missing" is never created, so the file cannot be either.
    std::string file = (folder / "missing" / "a.json").string();
    std::string script = "wait 1f\ndump " + file + "\nwait 5f\nquit";
    RunSummary summary = Run({100, std::nullopt}, 0.1f, script.c_str());
    EXPECT_EQ(summary.EndedBy, "error");
    EXPECT_EQ(summary.Frames, 2u);
    EXPECT_EQ(summary.Error, "t.script:2: dump: " + file +
                                 ": cannot write the state dump: cannot create it (No such file "
                                 "or directory)");
    EXPECT_EQ(counter.Quits, 1);
}

TEST_F(AppTest, NarrationStampsLinesWithTheGameClock) {
    std::ostringstream out;
    // Narration is set up apart from the App and writes to a local stream, so it has to be
    // disabled before out goes away.
    EnableNarration(scene.GetTime(), &out);
    // The pause at 0.3 s stops neither the frames nor the clock: the run still reaches its 0.5 s
    // limit after 5 frames.
    Run({std::nullopt, 0.5}, 0.1f, "wait 0.2\njoystick 1 0 # push right\nwait 0.1\npause");
    Narrate("after the run");
    DisableNarration();
    Narrate("not shown");
    std::string text = out.str();
    EXPECT_NE(text.find("[t=0.20] joystick 1 0\n[t=0.30] pause\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[t=0.50] done: 5 frames, 0.50 s of game time, "), std::string::npos)
        << text;
    EXPECT_NE(text.find("[t=0.50] after the run\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not shown"), std::string::npos);
}

}  // namespace
}  // namespace crumb
