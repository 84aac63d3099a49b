#include "engine/platform/app/App.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "engine/platform/app/HeadlessBackend.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

class QuitCounter : public Component {
public:
    int Quits = 0;
    uint64_t RaiseAtFrame = 0;  // sends SIGTERM to the process in that frame's update

    void OnQuit() override { ++Quits; }
    void OnUpdate() override {
        if (GetTime().FrameCount() == RaiseAtFrame) std::raise(SIGTERM);
    }
};

class AppTest : public ::testing::Test {
protected:
    Scene scene;
    QuitCounter& counter = scene.CreateObject("Counter").AddComponent<QuitCounter>();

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

TEST_F(AppTest, AQuitSignalEndsTheRunBetweenFramesAndQuitsCleanly) {
    InstallQuitSignalHandlers();
    counter.RaiseAtFrame = 3;
    RunSummary summary = Run({100, std::nullopt});
    EXPECT_TRUE(QuitSignalled());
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

TEST_F(AppTest, NarrationStampsLinesWithTheGameClock) {
    std::ostringstream out;
    EnableNarration(scene.GetTime(), &out);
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
