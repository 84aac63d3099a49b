/*
 * Plays scripts against a real scene and checks in which frame their commands take effect. Before
 * a frame runs, Prepare is told the number and clock time that frame will have, so the due
 * commands are in place when its updates run. A probe component records from inside the scene what
 * those updates see, and the tests compare the records with the expected frames.
 */
#include "engine/platform/app/ScriptPlayer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Button.hpp"

namespace crumb {
namespace {

// Records, in its own OnUpdate, what the frame's steps see of the scripted input.
class Probe : public Component {
public:
    struct Seen {
        uint64_t Frame;
        std::optional<Vector2> Joystick;
        int Touches;
    };
    std::vector<Seen> Frames;
    std::vector<std::pair<uint64_t, bool>> Pauses;

    void OnUpdate() override {
        const Input& input = GetScene().Service<Input>();
        Frames.push_back({GetTime().FrameCount(), input.JoystickOverride(), input.TouchCount()});
    }
    void OnPause(bool paused) override { Pauses.emplace_back(GetTime().FrameCount(), paused); }
};

// Runs 200 frames of the script; returns the frames in which the joystick override changed.
std::vector<uint64_t> JoystickFrames(const char* text, float frameTime) {
    Scene scene;
    Probe& probe = scene.CreateObject("Probe").AddComponent<Probe>();
    scene.Start();
    ScriptPlayer player(scene, ParseScript(text, "t.script"));
    for (int i = 0; i < 200; ++i) {
        const Time& time = scene.GetTime();
        // The scene's clock still stands at the previous frame, so the number and time of the
        // coming one are worked out here. Calling this after RunFrame would make commands show up
        // a frame late.
        player.Prepare(time.FrameCount() + 1, time.NowPrecise() + frameTime);
        scene.RunFrame(frameTime);
    }
    EXPECT_TRUE(player.Finished());
    std::vector<uint64_t> frames;
    // Starts out empty, as the override does, so setting the first direction and switching it off
    // again both count as changes.
    std::optional<Vector2> last;
    for (const auto& seen : probe.Frames) {
        if (seen.Joystick != last) frames.push_back(seen.Frame);
        last = seen.Joystick;
    }
    return frames;
}

// Plays a script frame by frame the way the app loop does, until it ends or `maxFrames`.
class ScriptPlayerTest : public ::testing::Test {
protected:
    Scene scene;
    Probe* probe = &scene.CreateObject("Probe").AddComponent<Probe>();
    std::optional<ScriptPlayer> player;

    bool Play(const char* text, float frameTime = 1.0f / 60.0f, int maxFrames = 200) {
        scene.Start();
        player.emplace(scene, ParseScript(text, "t.script"));
        // An error found by Prepare does not cut its frame short: the frame runs, and the loop
        // stops before the next one.
        for (int i = 0; i < maxFrames && !player->Error(); ++i) {
            const Time& time = scene.GetTime();
            player->Prepare(time.FrameCount() + 1, time.NowPrecise() + frameTime);
            scene.RunFrame(frameTime);
            // Asked only after RunFrame, so the frame in which quit is due has run its steps.
            if (player->QuitRequested()) return true;
        }
        return false;
    }
};

TEST(ScriptPlayerTimingTest, CommandsApplyInTheFirstFrameWhoseClockReachesTheirTime) {
    struct Case {
        const char* Script;
        float FrameTime;
        std::vector<uint64_t> Frames;
    };
    // Waits in seconds add to the time a command was due, not to the clock of the frame that ran
    // it. With 0.1 s frames, 0.25 s is reached in frame 3, at 0.3 s, and the next 0.25 s ends at
    // 0.5 s, frame 5; counting from 0.3 s would give frame 6.
    const Case cases[] = {
        // 0.5 s of 1/60 s frames is frame 30; waits add up without drift.
        {"wait 0.5\njoystick 1 0\nwait 0.5\njoystick 0 1\nwait 1\njoystick off",
         1.0f / 60,
         {30, 60, 120}},
        {"wait 0.25\njoystick 1 0\nwait 0.25\njoystick 0 1", 0.1f, {3, 5}},
        // Commands before the first wait apply in the first frame.
        {"joystick 1 0\nwait 0\njoystick 0 1", 1.0f / 60, {1}},
        // Frame waits count from the frame of the commands before them.
        {"joystick 1 0\nwait 3f\njoystick 0 1\nframes 2\njoystick off", 1.0f / 60, {1, 4, 6}},
        {"wait 2f\njoystick 1 0\nframes 0\njoystick 0 1", 1.0f / 60, {3}},
        // A time wait after a frame wait counts from that frame's clock (0.4 s here).
        {"wait 3f\njoystick 1 0\nwait 0.2\njoystick 0 1", 0.1f, {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        EXPECT_EQ(JoystickFrames(c.Script, c.FrameTime), c.Frames);
    }
}

TEST_F(ScriptPlayerTest, TouchesReachTheFrameTheyAreDueIn) {
    EXPECT_FALSE(Play("wait 2f\ntouch begin 1 100 100\nwait 1f\ntouch end 1\nwait 5f", 0.1f, 8));
    std::vector<int> touches;
    for (const auto& seen : probe->Frames)
        touches.push_back(seen.Touches);
    // The touch begins in frame 3 and its end is due in frame 4, which still counts it; frame 5 is
    // the first without it.
    EXPECT_EQ(touches, (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST_F(ScriptPlayerTest, PauseAndResumeNotifyInTheirFrame) {
    Play("wait 2f\npause\nwait 3f\nresume", 1.0f / 60, 10);
    EXPECT_EQ(probe->Pauses, (std::vector<std::pair<uint64_t, bool>>{{3, true}, {6, false}}));
}

TEST_F(ScriptPlayerTest, QuitEndsTheRunAfterItsFrame) {
    EXPECT_TRUE(Play("wait 4f\npause\nquit"));
    EXPECT_EQ(scene.GetTime().FrameCount(), 5u);
    EXPECT_EQ(probe->Frames.size(), 5u) << "the frame quit is due in runs its steps";
    EXPECT_EQ(probe->Pauses.size(), 1u) << "the commands before quit apply";
}

TEST_F(ScriptPlayerTest, PressClicksTheButtonAtThePath) {
    GameObject& canvas = scene.CreateObject("Canvas");
    GameObject& menu = scene.CreateObject("Oven Menu", &canvas.GetTransform());
    Button& cook = scene.CreateObject("Cook", &menu.GetTransform()).AddComponent<Button>();
    std::vector<uint64_t> clicks;
    cook.OnClick +=
        Delegate<void()>::Unbound([&] { clicks.push_back(scene.GetTime().FrameCount()); });
    Play("wait 1f\npress Canvas/Oven Menu/Cook\nwait 1f\npress Canvas/Oven Menu/Cook", 0.1f, 4);
    // The frame count is still 1 when Prepare handles the first press, so a recorded 2 means the
    // click is delivered inside RunFrame.
    EXPECT_EQ(clicks, (std::vector<uint64_t>{2, 3}));
    EXPECT_FALSE(player->Error());

    cook.Interactable = false;
    // Play puts a new player on the same scene, whose frame count goes on; a command before the
    // first wait is still due in the first frame played.
    Play("press Canvas/Oven Menu/Cook", 0.1f, 2);
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(player->Error()) << "a button that is not interactable is pressed in vain";
}

TEST_F(ScriptPlayerTest, PressOnAMissingObjectOrButtonIsAnErrorWithTheLine) {
    scene.CreateObject("Canvas");
    EXPECT_FALSE(Play("wait 1f\npress Canvas/Nothing\njoystick 1 1"));
    EXPECT_EQ(player->Error(), "t.script:2: press: no object at path 'Canvas/Nothing'");
    EXPECT_FALSE(probe->Frames.back().Joystick) << "the run stops at the failing command";
    EXPECT_EQ(probe->Frames.size(), 2u);

    EXPECT_FALSE(Play("\npress Canvas"));
    EXPECT_EQ(player->Error(), "t.script:2: press: 'Canvas' has no Button");
}

}  // namespace
}  // namespace crumb
