// Chocolate trees: the shaking game from the button to the regrowth, driven step by step.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "engine/animation/Animator.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Slider.hpp"
#include "game/core/Timer.hpp"
#include "game/gathering/Chocolate.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/player/CameraController.hpp"
#include "tests/game/gathering/GatheringTestSupport.hpp"
#include "tests/support/PlayedSounds.hpp"

namespace {

using crumb::Vector3;

// Plays the chocolate tree's shaking game against a real farm scene and checks its timeline, its
// release of the player and its swing arithmetic. The tree is built as JSON text, loaded by the
// fixture, and the player is then put into its volume so that a shaking can start. Swings are
// counted in physics steps, so those are run one at a time, while the ending and the regrowth are
// timed in seconds and watched frame by frame. Most tests set the joystick override before
// shaking, because the stick's deflection is what makes a step count.
std::string Number(float f) {
    return std::to_string(f);
}

// A chocolate tree at `at` with `chocolates` hanging from it, its volume 5 wide.
std::string ChocolateTreeJson(const std::string& name, Vector3 at, int chocolates) {
    std::string hanging;
    // Every entry starts with a comma because it follows the UI child in the list. The chocolates
    // hang 0.4 apart from x = -0.6, so three of them sit at -0.6, -0.2 and 0.2.
    for (int i = 0; i < chocolates; ++i) {
        hanging += R"(, {"name": "Chocolate )" + std::to_string(i) +
                   R"(", "transform": {"position": [)" +
                   Number(0.4f * static_cast<float>(i) - 0.6f) +
                   R"(, 2.5, 0.6]}, "components": [{"type": "Chocolate"}]})";
    }
    // The button's target "../.." climbs from Button over UI to the tree's root, where the
    // ShakeTree sits. The tree's name is free, so two trees can share a scene, and the trunk has
    // its own solid collider next to the trigger volume.
    return R"({"name": ")" + name + R"(", "transform": {"position": [)" + Number(at.x) + ", " +
           Number(at.y) + ", " + Number(at.z) +
           R"(]}, "components": [
        {"type": "BoxCollider", "fields": {"IsTrigger": true, "Center": [0, 2, 0], "Size": [5, 4, 5]}},
        {"type": "ShakeTree", "fields": {"slider": "UI/SliderPanel/Slider"}},
        {"type": "Animator", "fields": {"Controller": ")" CRUMB_SOURCE_DIR
           R"(/assets/animators/ChocolateTree.controller.json"}}],
      "children": [
        {"name": "Trunk", "components": [{"type": "MeshCollider", "fields": {
          "Vertices": [[0, 0, 0], [0.3, 0, 0], [0, 3, 0], [0, 0, 0.3]],
          "Indices": [0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2]}}]},
        {"name": "UI", "transform": {"position": [0, 3, 0]},
         "components": [{"type": "Canvas", "fields": {"Mode": "WorldSpace"}}], "children": [
          {"name": "Button", "components": [{"type": "Button", "fields": {"OnClick": [
            {"target": "../..", "component": "ShakeTree", "method": "Shake"}]}}]},
          {"name": "SliderPanel", "transform": {"scale": [1, 0, 1]}, "children": [
            {"name": "Slider", "components": [{"type": "Slider"}]}]}]})" +
           hanging + "]}";
}

class ShakeTreeTest : public gathering_test::GatheringTest {
protected:
    // A farm with the trees `trees` (JSON), the player walked into the first one's volume.
    ShakeTree& Start(const std::string& trees, Vector3 playerAt = {0, 0, -2}) {
        // The scene is loaded before the player is moved, so the tree sees the player enter. The
        // tree under test has to be called "Tree", as that is the name looked up here.
        Load(FarmJson(trees));
        Put(playerAt);
        return Get<ShakeTree>("Tree");
    }
    crumb::Animator& TreeAnimator(const char* tree = "Tree") const {
        return Get<crumb::Animator>(tree);
    }
    bool FocusCameraLive() const {
        return CameraController::Instance()->FocusCamera()->GetGameObject().ActiveSelf();
    }
    bool JoystickShown() const {
        // Both images have to be enabled; a handle left behind without its background counts as
        // hidden.
        return Get<crumb::Image>("Canvas/Joystick/Background").Enabled() &&
               Get<crumb::Image>("Canvas/Joystick/Background/Handle").Enabled();
    }
    // Physics steps until the tree is bare (at most `limit`); the steps at which each drop came.
    std::vector<int> ShakeToTheEnd(ShakeTree& tree, int limit = 200) {
        // Steps are numbered from the start of this call, not from the start of the shaking. A
        // tree that never gets bare ends the loop at the limit, with the drops seen so far.
        std::vector<int> drops;
        for (int step = 1; step <= limit && tree.Amount() > 0; ++step) {
            // One step per comparison pins a drop to its exact step.
            const int before = tree.Amount();
            crumb::test::RunPhysicsSteps(*scene, 1);
            if (tree.Amount() < before) drops.push_back(step);
        }
        return drops;
    }
    // Timer calls that will release one of the pool's chocolates.
    int PendingReleases() const {
        // Timer events know only the object that owns their method, so the pool's pickups are
        // gathered by handle index first. Events owned by anything else, such as the tree, are
        // then left out of the count.
        std::set<uint32_t> pickups;
        for (const auto& entry : ObjectPooler::Instance()->poolDictionary.at("Chocolate").Entries)
            pickups.insert(entry.Pickup.GetHandle().Index);
        int count = 0;
        for (const Timer::TimedEvent& event : GameManager::Instance()->Timer()->Events())
            count += pickups.count(event.Method.Owner().Index) ? 1 : 0;
        return count;
    }
};

constexpr float Frame = crumb::test::FrameTime;

TEST_F(ShakeTreeTest, AShakingFromTheButtonToTheRegrowthKeepsItsTimeline) {
    ShakeTree& tree = Start(ChocolateTreeJson("Tree", {0, 0, 0}, 3));
    ASSERT_TRUE(Object("Tree/UI").ActiveSelf());
    // Walking in alone makes the player known to the tree; nobody is the shaker until the button
    // is clicked.
    ASSERT_EQ(tree.Player(), &Player());
    crumb::Slider& slider = Get<crumb::Slider>("Tree/UI/SliderPanel/Slider");
    // The slider's range is the number of chocolates, so one drop moves it by one.
    EXPECT_EQ(slider.MaxValue(), 3);
    crumb::PhysicsWorld& world = scene->Service<crumb::PhysicsWorld>();
    crumb::MeshCollider& trunk = Get<crumb::MeshCollider>("Tree/Trunk");

    // Full deflection to one side lies past the rim, so every physics step from the click on
    // counts as a swing.
    Input().SetJoystickOverride({1, 0});
    ASSERT_TRUE(Get<crumb::Button>("Tree/UI/Button").Click());
    EXPECT_EQ(tree.Shaker(), &Player());
    EXPECT_FALSE(Player().Moving());
    EXPECT_FALSE(JoystickShown());
    EXPECT_TRUE(FocusCameraLive());
    EXPECT_FALSE(Object("Tree/UI/Button").ActiveSelf());
    // The trunk must let the player through, since the approach ends half a unit from the tree's
    // middle.
    EXPECT_TRUE(world.IsIgnoringCollision(trunk, PlayerCollider()));

    std::vector<int> drops;
    for (int k = 1; k <= 3; ++k) {
        // The limit equals the expected step, so the result {15} proves both that the drop came at
        // step 15 and that none came earlier.
        const std::vector<int> next = ShakeToTheEnd(tree, 15);
        ASSERT_EQ(next, std::vector<int>{15}) << "drop " << k;
        EXPECT_EQ(slider.Value(), static_cast<float>(k));
        EXPECT_EQ(crumb::test::Played(*scene, crumb::Sound::Rustle), k);
        if (k == 1) {
            // Turned to the trunk and half a unit in front of it, swinging.
            EXPECT_TRUE(Vector3::Approximately(Object("Player").GetTransform().Position(),
                                               {0, 0, -0.5f}, 1e-3f));
            EXPECT_TRUE(TreeAnimator().GetBool("Shake"));
        }
    }
    // All later times are measured from this moment, including those of the pickups and the
    // regrowth.
    const float lastDrop = Now();
    // The loop has a body only to name any chocolate that should have dropped but is still listed.
    for (const auto& chocolate : tree.Hanging())
        ADD_FAILURE() << "still hanging: " << chocolate->Name();

    const auto cameraBack = When(lastDrop, 2, [&] { return !FocusCameraLive(); });
    // The camera returns at 0.3 s, half a second before the player is freed, so the player must
    // still be frozen here.
    EXPECT_FALSE(Player().Moving());
    const auto freed = When(lastDrop, 2, [&] { return Player().Moving(); });
    ASSERT_TRUE(cameraBack && freed);
    EXPECT_NEAR(*cameraBack, 0.3f, 0.03f);
    EXPECT_NEAR(*freed, 0.8f, 0.03f);
    // Everything of the end comes in the same frame as the player's freedom.
    EXPECT_TRUE(JoystickShown());
    EXPECT_TRUE(Reported("tree_shaking"));
    // One release is pending for each of the three dropped chocolates.
    EXPECT_EQ(PendingReleases(), 3);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_FALSE(world.IsIgnoringCollision(trunk, PlayerCollider()));
    EXPECT_FALSE(Object("Tree/UI").ActiveSelf());
    EXPECT_TRUE(Object("Tree/UI/Button").ActiveSelf());
    EXPECT_FALSE(TreeAnimator().GetBool("Shake"));
    // The player has stepped back 0.8 from the shaking spot at z = -0.5.
    EXPECT_TRUE(
        Vector3::Approximately(Object("Player").GetTransform().Position(), {0, 0, -1.3f}, 1e-3f));
    EXPECT_EQ(Held("Chocolate"), 0) << "each pickup leaves 0.2 to 0.5 s after the release";
    EXPECT_EQ(crumb::test::Played(*scene, crumb::Sound::Tick), 0);

    const auto firstIn = When(lastDrop, 1, [&] { return Held("Chocolate") > 0; });
    const auto allIn = When(lastDrop, 1, [&] { return Held("Chocolate") == 3; });
    ASSERT_TRUE(firstIn && allIn);
    // Release delays count from the player's freedom at 0.8 s. With delays of 0.2 to 0.5 s the
    // pickups arrive between 1.0 and 1.3 s after the last drop, give or take frames.
    EXPECT_GE(*firstIn, 0.8f + Chocolate::MinReleaseDelay - Frame);
    EXPECT_LE(*allIn, 0.8f + Chocolate::MaxReleaseDelay + 2 * Frame);
    // Pickups landing within 50 ms of each other share a tick.
    EXPECT_GE(crumb::test::Played(*scene, crumb::Sound::Tick), 1);
    EXPECT_LE(crumb::test::Played(*scene, crumb::Sound::Tick), 3);

    // Bare until the regrowth: walking in again shows nothing and the button does nothing.
    Put({0, 0, -20});
    // Going far away and coming back makes this a new entry into the volume, which would show the
    // UI if the tree had chocolates.
    Put({0, 0, -2});
    EXPECT_FALSE(Object("Tree/UI").ActiveSelf());
    tree.Shake();
    // A refused shaking must not freeze the player, or nothing would free them again.
    EXPECT_TRUE(Player().Moving());

    const auto regrown = When(lastDrop, 12, [&] { return tree.Amount() == 3; });
    ASSERT_TRUE(regrown);
    // 0.8 s until the player is free plus 10 s of bareness.
    EXPECT_NEAR(*regrown, 10.8f, 0.03f);
    for (const auto& chocolate : tree.Hanging()) {
        EXPECT_TRUE(chocolate->GetGameObject().ActiveSelf());
        EXPECT_LT(chocolate->GetTransform().LocalScale().x, 0.5f) << "grows from nothing";
    }
    // Long enough for the growth to finish, after which the scale has to be exactly one.
    Run(0.3f);
    for (const auto& chocolate : tree.Hanging())
        EXPECT_EQ(chocolate->GetTransform().LocalScale(), Vector3::One());
    EXPECT_EQ(slider.MaxValue(), 3);
}

TEST_F(ShakeTreeTest, LeavingTheVolumeMidShakeNeitherLosesThePlayerNorHidesTheUI) {
    ShakeTree& tree = Start(ChocolateTreeJson("Tree", {0, 0, 0}, 2));
    Input().SetJoystickOverride({0, 1});
    tree.Shake();
    // The first drop comes at step 15, which leaves five swings already counted towards the
    // second.
    crumb::test::RunPhysicsSteps(*scene, 20);  // past the approach and the first drop
    ASSERT_EQ(tree.Amount(), 1);

    Put({0, 0, -20});
    EXPECT_EQ(tree.Player(), nullptr);
    // The tree keeps the one who shakes apart from the one who stands in its volume. Losing the
    // second must not lose the first, or the ending would have no player to free.
    EXPECT_EQ(tree.Shaker(), &Player());
    EXPECT_TRUE(Object("Tree/UI").ActiveSelf());
    EXPECT_TRUE(tree.Interaction());

    EXPECT_FALSE(ShakeToTheEnd(tree).empty());
    Run(1.0f);
    EXPECT_TRUE(Player().Moving());
    EXPECT_EQ(tree.Shaker(), nullptr);
    // With the shaking over and nobody in the volume, the UI that was kept open has to go.
    EXPECT_FALSE(Object("Tree/UI").ActiveSelf());
    EXPECT_TRUE(JoystickShown());
}

TEST_F(ShakeTreeTest, AFrozenPlayerCannotStartASecondShaking) {
    // The trees stand 2 apart with volumes 5 wide, spanning x from -2.5 to 2.5 and from -0.5 to
    // 4.5. The player at x = 1 is inside both.
    ShakeTree& first = Start(
        ChocolateTreeJson("Tree", {0, 0, 0}, 1) + ", " + ChocolateTreeJson("Other", {2, 0, 0}, 1),
        {1, 0, -1.5f});
    ShakeTree& second = Get<ShakeTree>("Other");
    ASSERT_EQ(second.Player(), &Player()) << "the volumes overlap";

    Player().SetMoving(false);  // an oven's menu is open
    first.Shake();
    // Shaking is refused to a player who cannot move, whatever froze them.
    EXPECT_EQ(first.Shaker(), nullptr);
    Player().SetMoving(true);

    Input().SetJoystickOverride({1, 0});
    first.Shake();
    // The first shaking has frozen the player, so the same rule turns the second tree down without
    // touching its button or its state.
    second.Shake();
    EXPECT_EQ(first.Shaker(), &Player());
    EXPECT_EQ(second.Shaker(), nullptr);
    EXPECT_FALSE(second.Interaction());
    EXPECT_TRUE(Object("Other/UI/Button").ActiveSelf());

    ShakeToTheEnd(first);
    EXPECT_EQ(second.Amount(), 1) << "only the shaken tree counts the swings";
    Run(1.0f);
    ASSERT_TRUE(Player().Moving());
    EXPECT_TRUE(JoystickShown());

    second.Shake();  // the player is free again and still stands in the other volume
    EXPECT_EQ(second.Shaker(), &Player());
    EXPECT_FALSE(Player().Moving());
}

TEST_F(ShakeTreeTest, EachShakingReleasesOnlyItsOwnPickups) {
    // A pool of three holds just enough for one shaking, so the second round has to use the same
    // pickups again.
    Load(FarmJson(ChocolateTreeJson("Tree", {0, 0, 0}, 3), 3));  // the pool is reused at once
    ShakeTree& tree = Get<ShakeTree>("Tree");
    Input().SetJoystickOverride({1, 0});
    for (int shaking = 1; shaking <= 2; ++shaking) {
        SCOPED_TRACE(shaking);
        // After a shaking the player still stands inside the volume, at z = -1.3, so they leave
        // and enter again for the next round.
        Put({0, 0, -20});
        Put({0, 0, -2});
        tree.Shake();
        ASSERT_EQ(ShakeToTheEnd(tree).size(), 3u);
        ASSERT_TRUE(When(Now(), 2, [&] { return Player().Moving(); }));
        // Callbacks left in Done would run again at the end of the next shaking and release
        // pickups twice.
        EXPECT_EQ(tree.Done.Count(), 0u);
        EXPECT_EQ(PendingReleases(), 3);
        // Covers the pickups' delays as well as the 10 s until the tree has grown back for the
        // second round.
        Run(11.0f);
        EXPECT_EQ(Held("Chocolate"), 3 * shaking);
    }
}

TEST_F(ShakeTreeTest, TheSwingForceIsTheSumOfTheAxesAndOnlyTheRimCounts) {
    enum class Finger { Moving, Still, None };
    struct Case {
        const char* Name;
        Vector3 Stick;  // x, y; z is 1 for snapping
        Finger Touch;
        float Force;
        bool Counted;
    };
    // The force is 1.5 times the size of the axes' sum: both at 1 give 3, opposite ones cancel to
    // 0, and -0.95 gives 1.425. Counting is separate and needs one axis beyond 0.9 in size, so
    // opposed axes count without any force and exactly 0.9 gives force without counting.
    const Case cases[] = {
        {"both axes pushed", {1, 1, 1}, Finger::Moving, 3.0f, true},
        {"axes against each other", {1, -1, 1}, Finger::Moving, 0.0f, true},
        {"exactly at the rim threshold", {0.9f, 0, 0}, Finger::Moving, 1.35f, false},
        {"just past it, horizontally", {0.95f, 0, 0}, Finger::Moving, 1.425f, true},
        {"just past it, vertically", {0, -0.95f, 0}, Finger::Moving, 1.425f, true},
        {"a finger held still", {1, 0, 0}, Finger::Still, 0.0f, true},
        {"no finger, stick at rest", {0, 0, 0}, Finger::None, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShakeTree& tree = Start(ChocolateTreeJson("Tree", {0, 0, 0}, 1));
        // Snapping would turn 0.9 or 0.95 into a full push, so it is on only for cases made of
        // whole values.
        Stick().SnapX = Stick().SnapY = c.Stick.z > 0;
        Input().SetJoystickOverride({c.Stick.x, c.Stick.y});
        tree.Shake();
        if (c.Touch != Finger::None) Input().Queue(crumb::input_event::TouchDown{1, {40, 900}});
        crumb::test::RunPhysicsSteps(*scene, 1);
        // The finger goes down before the first step and moves before the second, so the second
        // step sees either a moved finger or a still one.
        if (c.Touch == Finger::Moving) Input().Queue(crumb::input_event::TouchMove{1, {60, 920}});
        crumb::test::RunPhysicsSteps(*scene, 1);
        EXPECT_NEAR(TreeAnimator().GetFloat("Force"), c.Force, 1e-4f);
        // Both steps count or neither does; a still finger takes away the force, not the count.
        EXPECT_EQ(tree.ShakeCount(), c.Counted ? 2 : 0);
    }
}

TEST_F(ShakeTreeTest, AShakingOverBeforeTheApproachEndsNeverStartsTheSwing) {
    ShakeTree& tree = Start(ChocolateTreeJson("Tree", {0, 0, 0}, 1));
    // One frame has to be allowed fifteen physics steps, or the tree would not be bare before the
    // approach gets its first update.
    scene->GetTime().SetMaxFixedStepsPerFrame(20);
    Input().SetJoystickOverride({1, 0});
    tree.Shake();
    scene->RunFrame(0.31f);  // fifteen physics steps before the approach has moved at all
    ASSERT_EQ(tree.Amount(), 0);
    Run(1.0f);
    // The approach must not switch the swing on once the shaking is over, since nothing would
    // switch it off again.
    EXPECT_FALSE(TreeAnimator().GetBool("Shake"));
    EXPECT_TRUE(Player().Moving());
    EXPECT_TRUE(
        Vector3::Approximately(Object("Player").GetTransform().Position(), {0, 0, -1.3f}, 1e-3f))
        << "stepped back, not to the trunk";
}

TEST_F(ShakeTreeTest, TheTurnToTheTrunkKeepsThePlayerUpright) {
    // The tree's origin is 1.5 above the player, so looking straight at it would tilt the player
    // backwards.
    ShakeTree& tree = Start(ChocolateTreeJson("Tree", {0, 1.5f, 0}, 1), {1, 0, -2});
    tree.Shake();
    Run(0.15f);
    const crumb::Transform& player = Object("Player").GetTransform();
    EXPECT_TRUE(Vector3::Approximately(player.Up(), Vector3::Up(), 1e-4f));
    // From (1, 0, -2) to the trunk's axis at x = 0, z = 0 is (-1, 0, 2) once the height is
    // dropped.
    EXPECT_TRUE(Vector3::Approximately(player.Forward(), Vector3(-1, 0, 2).Normalized(), 1e-3f));
}

}  // namespace
