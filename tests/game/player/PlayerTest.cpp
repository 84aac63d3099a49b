// The player, its motor and the see-through wall, driven through time in the test scene
// assets/scenes/PlayerTest.json: a ground with an edge, a lower ground beyond it, a ramp, a wall
// between the camera and the player, and the joystick on a canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/Animator.hpp"
#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/core/SaveManager.hpp"
#include "game/player/CheckTransparentLayers.hpp"
#include "game/player/PlayerController.hpp"
#include "game/player/ThirdPersonCharacter.hpp"
#include "game/player/TransparentLayer.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::Vector2;
using crumb::Vector3;
using crumb::test::RunSeconds;

// About 0.0167 s, so a single frame may pass without a physics step; tests that need one run
// several frames.
constexpr float Frame = 1.0f / 60;
const fs::path SceneFile = fs::path(CRUMB_SOURCE_DIR) / "assets/scenes/PlayerTest.json";

// Counts the switches of a body on or off.
struct ActivationCounter : crumb::Component {
    int Enables = 0;
    int Disables = 0;
    void OnEnable() override { ++Enables; }
    void OnDisable() override { ++Disables; }
};

// SetUp loads no scene: each test calls Load itself, because many first edit the scene's text,
// write a save or redirect the data folder. The raw pointers `player` and `character` belong to
// the current scene and go stale at the next Load, which sets them anew.
class PlayerSceneTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before any scene exists, so that every save a test reads or writes stays in its own
        // temporary folder.
        crumb::SetDataFolderOverride(folder);
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    }
    void TearDown() override {
        // The scene goes while the override still holds, so nothing it may do on its way out can
        // reach the real data folder.
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    // The test scene with each `from` text of the file replaced by its `to`.
    void Load(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        scene.reset();  // the previous run of the app ends before the next begins
        std::string text = crumb::test::ReadFile(SceneFile);
        for (const auto& [from, to] : edits) {
            // Only the first match is replaced, and each edit sees the result of those before it.
            // A text that is not in the file fails here, since the test would otherwise run on the
            // unedited scene and could pass for the wrong reason.
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        // The edited copy lies in the temporary folder, so the asset folder is passed on its own
        // and still points into the source tree.
        const fs::path file = temp.Write("PlayerTest.json", text);
        scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, file, fs::path(CRUMB_SOURCE_DIR) / "assets");
        // Looked up again for every run, because the earlier player was destroyed with its scene.
        player = PlayerController::Instance();
        ASSERT_NE(player, nullptr);
        character = player->Character();
        ASSERT_NE(character, nullptr);
    }

    // The override stays in force over the following frames, so one call acts as a stick held in
    // that position until the next Push.
    void Push(Vector2 value) { scene->Service<crumb::Input>().SetJoystickOverride(value); }
    crumb::Transform& PlayerTransform() const { return player->GetTransform(); }
    crumb::Animator& PlayerAnimator() const { return *player->GetComponent<crumb::Animator>(); }
    crumb::Rigidbody& PlayerBody() const { return *player->GetComponent<crumb::Rigidbody>(); }
    bool TrailPlaying() const {
        return player->GetComponentInChildren<crumb::ParticleSystem>()->IsPlaying();
    }
    crumb::GameObject& Object(const char* path) const {
        crumb::GameObject* found = scene->Find(path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    bool StartScreenShown() const { return Object("GameManager/UI/StartUI").ActiveSelf(); }
    // Horizontal speed over one second of steady walking.
    float SteadySpeed(Vector2 joystick) {
        Push(joystick);
        RunSeconds(*scene, 1.0f);
        const Vector3 from = PlayerTransform().Position();
        RunSeconds(*scene, 1.0f);
        Vector3 moved = PlayerTransform().Position() - from;
        moved.y = 0;
        return moved.Magnitude();
    }

    // Declared before `folder`, which is initialised from it, and before `scene`: members are
    // destroyed in reverse order, so the folder outlives everything that may write into it.
    const crumb::test::TempFolder temp{"crumbfield-player"};
    const fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
    PlayerController* player = nullptr;
    ThirdPersonCharacter* character = nullptr;
};

TEST_F(PlayerSceneTest, WalksAlongTheWorldAxesWhateverTheCameraAndFacing) {
    struct Case {
        Vector2 Joystick;
        Vector3 Direction;
    };
    for (const Case& c : {Case{{0, 1}, Vector3::Forward()}, Case{{1, 0}, Vector3::Right()}}) {
        SCOPED_TRACE(c.Direction.x);
        // A fresh scene for each direction, so the second walk does not begin where the first one
        // ended.
        Load();
        // Turned away from the push, and the camera swung round: neither may matter.
        PlayerTransform().SetEulerAngles({0, 200, 0});
        Object("Main Camera").GetTransform().SetEulerAngles({30, 125, 0});
        const Vector3 start = PlayerTransform().Position();
        Push(c.Joystick);
        RunSeconds(*scene, 2.0f);
        const Vector3 moved = PlayerTransform().Position() - start;
        EXPECT_GT(Vector3::Dot(moved, c.Direction), 3.0f);
        // The cross product of up and the wanted direction is the horizontal axis at right angles
        // to it: for forward (0, 0, 1) it gives (1, 0, 0). The 0.6 leaves room for the curve
        // walked while the player is still turning round from 200 degrees.
        EXPECT_LT(std::abs(Vector3::Dot(moved, Vector3::Cross(Vector3::Up(), c.Direction))), 0.6f);
        // A dot product of 0.999 between unit vectors allows a facing error of about 2.6 degrees.
        EXPECT_GT(Vector3::Dot(PlayerTransform().Forward(), c.Direction), 0.999f);
        EXPECT_TRUE(character->IsGrounded());
    }
}

TEST_F(PlayerSceneTest, GainTwoMakesHalfDeflectionAsFastAsFullButNoFaster) {
    Load();
    const float fullAtGainOne = SteadySpeed({0, 1});
    Load();
    const float halfAtGainOne = SteadySpeed({0, 0.5f});
    Load({{R"("acceleration": 1)", R"("acceleration": 2)"}});
    // Half a push times a gain of 2 asks for length 1, the same as a full push at gain one, so
    // both speeds must agree.
    const float halfAtGainTwo = SteadySpeed({0, 0.5f});
    Load({{R"("acceleration": 1)", R"("acceleration": 2)"}});
    // A full push times 2 asks for length 2, which is cut to 1; without that cut this run would be
    // the fastest of the four.
    const float fullAtGainTwo = SteadySpeed({0, 1});

    EXPECT_NEAR(fullAtGainOne, 3.5f, 0.2f);  // the run animation's root motion
    EXPECT_LT(halfAtGainOne, fullAtGainOne - 1.0f);
    EXPECT_NEAR(halfAtGainTwo, fullAtGainOne, 0.05f);
    EXPECT_NEAR(fullAtGainTwo, fullAtGainOne, 0.05f);
}

TEST_F(PlayerSceneTest, WalkingOffTheEdgeGoesAirborneAndLandingComesBack) {
    Load();
    Push({0, 1});
    RunSeconds(*scene, 2 * Frame);   // the first physics step has placed the character
    // Storing changes rather than frames makes the length of each phase irrelevant, while a
    // flicker at the edge or on landing would add entries and break the comparison with {true,
    // false, true}.
    std::vector<bool> groundStates;  // each change of "OnGround"
    bool trailMatched = true;
    float fallingJump = 0;
    RunSeconds(*scene, 4.5f, [&] {
        const bool onGround = PlayerAnimator().GetBool("OnGround");
        if (groundStates.empty() || groundStates.back() != onGround)
            groundStates.push_back(onGround);
        // Once false this stays false, so a single frame in which the trail and the ground state
        // disagree fails the test.
        trailMatched = trailMatched && TrailPlaying() == onGround;
        // Keeps the lowest value seen in the air. It starts at 0, so positive values leave no
        // trace.
        if (!onGround) fallingJump = std::min(fallingJump, PlayerAnimator().GetFloat("Jump"));
    });
    EXPECT_EQ(groundStates, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(trailMatched);
    EXPECT_LT(fallingJump, -3.0f);  // "Jump" followed the falling speed
    // Being past z = 10 at a height of -3 shows that the player came to rest on the lower ground
    // and not on the one it started from.
    EXPECT_GT(PlayerTransform().Position().z, 10.0f);
    EXPECT_NEAR(PlayerTransform().Position().y, -3.0f, 0.1f);
    EXPECT_TRUE(character->IsGrounded());
}

TEST_F(PlayerSceneTest, FallingUsesExtraGravity) {
    Load({{"\"position\": [0, -0.5, 0]", "\"position\": [0, -50.5, 0]"}});  // no ground below
    // The speed is read only after this short fall, when the assertion has shown that the
    // character is airborne; the time spent finding out that there is no ground stays out of the
    // measurement.
    RunSeconds(*scene, 0.1f);
    ASSERT_FALSE(character->IsGrounded());
    const float before = PlayerBody().Velocity().y;
    RunSeconds(*scene, 0.5f);
    const float gained = PlayerBody().Velocity().y - before;
    // Half a second at twice the gravity gains as much speed as a whole second of plain gravity.
    EXPECT_NEAR(gained, 2 * crumb::Physics::Gravity().y * 0.5f, 0.3f);
}

TEST_F(PlayerSceneTest, NotMovingNeitherWalksNorStarts) {
    Load();
    player->SetMoving(false);
    const Vector3 start = PlayerTransform().Position();
    Push({0.3f, 1});
    RunSeconds(*scene, 1.0f);
    EXPECT_LT(Vector3::Distance(PlayerTransform().Position(), start), 1e-3f);
    EXPECT_FALSE(player->Started());
    EXPECT_TRUE(StartScreenShown());

    // The stick is still held from before, so permission to move is all that was lacking: no new
    // push is needed to start the game.
    player->SetMoving(true);
    RunSeconds(*scene, 0.5f);
    EXPECT_TRUE(player->Started());
    EXPECT_GT(PlayerTransform().Position().z - start.z, 0.5f);
}

TEST_F(PlayerSceneTest, OnlyAPushStartsTheGameEvenWithoutGain) {
    Load({{R"("acceleration": 1)", R"("acceleration": 0)"}});
    const Vector3 start = PlayerTransform().Position();
    RunSeconds(*scene, 1.0f);
    EXPECT_FALSE(player->Started());
    EXPECT_TRUE(StartScreenShown());

    // With a gain of 0 this push asks the motor for 0.05 * 0 = 0. The start must therefore hang on
    // the stick itself, and the player still stands at its first position half a second later.
    Push({0, 0.05f});
    RunSeconds(*scene, 2 * Frame);  // frames are shorter than a physics step
    EXPECT_TRUE(player->Started());
    EXPECT_FALSE(StartScreenShown());
    RunSeconds(*scene, 0.5f);
    EXPECT_LT(Vector3::Distance(PlayerTransform().Position(), start), 1e-3f);
}

TEST_F(PlayerSceneTest, WallInTheWayTurnsSeeThroughOnceAndSolidOnce) {
    Load();
    auto& solid = Object("Wall/SolidBody").AddComponent<ActivationCounter>();
    auto& seeThrough = Object("Wall/TransparentBody").AddComponent<ActivationCounter>();
    const auto* checker = Object("Main Camera").GetComponent<CheckTransparentLayers>();
    // Adding a counter to an active object can already count its enabling, so all four numbers
    // start from zero just before the first frame that matters.
    solid.Enables = solid.Disables = seeThrough.Enables = seeThrough.Disables = 0;

    scene->RunFrame(Frame);  // the player stands behind the wall
    EXPECT_FALSE(Object("Wall/SolidBody").ActiveSelf());
    EXPECT_TRUE(Object("Wall/TransparentBody").ActiveSelf());
    EXPECT_EQ(checker->AlreadyLayers().size(), 1u);

    Push({0, 1});  // walks away until the line clears the wall's top
    int seeThroughFrames = 0;
    size_t mostListed = 0;  // neither list may hold the wall twice
    RunSeconds(*scene, 2.5f, [&] {
        // Adds one for each frame in which the see-through look is on; more than 10 in total
        // proves that the state lasted and was not a single flash.
        seeThroughFrames += Object("Wall/TransparentBody").ActiveSelf();
        mostListed = std::max(
            {mostListed, checker->AlreadyLayers().size(), checker->CurrentLayers().size()});
    });
    EXPECT_GT(seeThroughFrames, 10);
    EXPECT_EQ(mostListed, 1u);
    EXPECT_TRUE(Object("Wall/SolidBody").ActiveSelf());
    EXPECT_FALSE(Object("Wall/TransparentBody").ActiveSelf());
    EXPECT_TRUE(checker->CurrentLayers().empty());
    EXPECT_TRUE(checker->AlreadyLayers().empty());
    // Exactly one switch each way for each look: the solid one goes off and later on, the
    // see-through one on and later off. Switching again on every frame the wall is in the way
    // would raise these counts.
    EXPECT_EQ(solid.Disables, 1);
    EXPECT_EQ(solid.Enables, 1);
    EXPECT_EQ(seeThrough.Enables, 1);
    EXPECT_EQ(seeThrough.Disables, 1);
}

TEST_F(PlayerSceneTest, WallFoundOnlyFromThePlayersEndCounts) {
    Load();
    // From inside the wall the camera's own ray cannot report it; the player's ray does.
    Object("Main Camera").GetTransform().SetPosition({0, 2, -4});
    // The camera now stands at (0, 2, -4), the spot where the table of cases below puts the wall
    // to block the line, so one frame is enough to show which ray finds it.
    scene->RunFrame(Frame);
    EXPECT_TRUE(Object("Wall/TransparentBody").ActiveSelf());
    EXPECT_FALSE(Object("Wall/SolidBody").ActiveSelf());
}

// A layer made in play, with its two looks, whose collider is a box of `size` at `at`.
crumb::GameObject& MakeLayer(crumb::Scene& scene, const char* name, Vector3 at, Vector3 size,
                             crumb::Transform* parent = nullptr) {
    // `at` is local to the parent, so under a scaled parent both the place and the size of the box
    // grow with it.
    auto& layer = scene.CreateObject(name, parent);
    layer.GetTransform().SetLocalPosition(at);
    scene.CreateObject("SolidBody", &layer.GetTransform());
    // Starts switched off while "SolidBody" stays on, which is the state of a layer that is not in
    // the way.
    scene.CreateObject("TransparentBody", &layer.GetTransform()).SetActive(false);
    layer.AddComponent<crumb::BoxCollider>().SetSize(size);
    // Added last, so that the collider and both looks are in place whenever the layer looks for
    // them.
    layer.AddComponent<TransparentLayer>();
    return layer;
}

// The check casts only while its line can meet a layer, so whatever brings one onto the line
// (the layer, its shape, either end) must show in the very next frame. Each case starts with
// the wall moved clear of the line, from the camera at (0, 6, -8) to the player at the origin.
TEST_F(PlayerSceneTest, ALayerBroughtOntoTheLineTurnsSeeThroughInTheNextFrame) {
    // Each function makes one change and returns the path of the layer that must react. Halfway
    // along the line, at z = -4, the height is 3, so the layers below are laid out around the
    // point (0, 3, -4).
    const std::vector<std::pair<const char*, std::function<const char*(crumb::Scene&)>>> cases = {
        {"the wall moved back",
         [](crumb::Scene& s) {
             s.Find("Wall")->GetTransform().SetPosition({0, 2, -4});
             return "Wall";
         }},
        {"the wall's box grown",
         [](crumb::Scene& s) {
             // The wall's centre stays at x = 12, but a width of 26 reaches 13 to each side, from
             // x = -1 to x = 25, and so covers the line at x = 0.
             s.Find("Wall")->GetComponent<crumb::BoxCollider>()->SetSize({26, 4, 0.5f});
             return "Wall";
         }},
        {"a collider added to the wall that reaches the line",
         [](crumb::Scene& s) {
             auto& sphere = s.Find("Wall")->AddComponent<crumb::SphereCollider>();
             // Seen from the wall at (12, 2, -4) this offset puts the sphere at (0, 3, -4), right
             // on the line, while the wall's own box stays clear of it.
             sphere.SetCenter({-12, 1, 0});
             sphere.SetRadius(0.5f);
             return "Wall";
         }},
        {"the camera moved behind the wall",
         [](crumb::Scene& s) {
             // The line now runs from (24, 6, -8) to the origin and passes (12, 3, -4), where the
             // wall was moved to.
             s.Find("Main Camera")->GetTransform().SetPosition({24, 6, -8});
             return "Wall";
         }},
        {"the player moved behind the wall",
         [](crumb::Scene& s) {
             // The mirror case with the other end moved: from (0, 6, -8) to (24, 0, 0) the line
             // again passes (12, 3, -4).
             s.Find("Player")->GetTransform().SetPosition({24, 0, 0});
             return "Wall";
         }},
        {"a layer made on the line",
         [](crumb::Scene& s) {
             MakeLayer(s, "Shed", {0, 2, -4}, {4, 4, 0.5f});
             return "Shed";
         }},
        {"a small box under a parent scaled up",
         [](crumb::Scene& s) {
             auto& parent = s.CreateObject("Big");
             parent.GetTransform().SetPosition({0, 2, -4});
             parent.GetTransform().SetLocalScale({10, 10, 10});
             // Under the scale of 10 the box is 4 high around y = 2 and reaches up to y = 4, past
             // the line at y = 3. Sized without the parent's scale it would end at y = 2.2 and be
             // missed.
             MakeLayer(s, "Scaled", {0.2f, 0, 0}, {0.4f, 0.4f, 0.05f}, &parent.GetTransform());
             return "Big/Scaled";
         }},
        {"the far cap of a capsule lying across the line",
         [](crumb::Scene& s) {
             auto& pole = MakeLayer(s, "Pole", {2.8f, 3, -4}, {0.1f, 0.1f, 0.1f});
             // The box from MakeLayer is switched off so that only the capsule can meet the line.
             pole.GetComponent<crumb::BoxCollider>()->SetEnabled(false);
             auto& capsule = pole.AddComponent<crumb::CapsuleCollider>();
             capsule.SetDirection(crumb::Axis::X);
             // Half of the height is 3, so the capsule lying along x reaches from 5.8 down to
             // -0.2. Its far cap, of radius 0.2, is centred at x = 0, so bounds that leave out the
             // caps would stop short of the line's far side.
             capsule.SetHeight(6);
             capsule.SetRadius(0.2f);
             return "Pole";
         }},
    };
    for (const auto& [name, bringOntoTheLine] : cases) {
        SCOPED_TRACE(name);
        Load();
        Object("Wall").GetTransform().SetPosition({12, 2, -4});
        const auto* checker = Object("Main Camera").GetComponent<CheckTransparentLayers>();
        // This frame lets the check settle on an empty line. Without it the next frame would be
        // the first one, and a check that missed the change could not be told from one that
        // noticed it.
        scene->RunFrame(Frame);
        ASSERT_TRUE(checker->CurrentLayers().empty());
        ASSERT_TRUE(Object("Wall/SolidBody").ActiveSelf());

        const std::string layer = bringOntoTheLine(*scene);
        scene->RunFrame(Frame);
        // Asserted and not merely expected, because the next line indexes the list.
        ASSERT_EQ(checker->CurrentLayers().size(), 1u);
        EXPECT_EQ(&checker->CurrentLayers()[0]->GetGameObject(), &Object(layer.c_str()));
        EXPECT_TRUE(Object((layer + "/TransparentBody").c_str()).ActiveSelf());
        EXPECT_FALSE(Object((layer + "/SolidBody").c_str()).ActiveSelf());
    }
}

// The world places a moved collider where its object stands only at its next physics step: in
// a frame without one the rays still meet the wall where it stood, and the check must too.
TEST_F(PlayerSceneTest, AWallMovedOffTheLineCountsUntilTheNextPhysicsStep) {
    Load();
    const auto* checker = Object("Main Camera").GetComponent<CheckTransparentLayers>();
    scene->RunFrame(Frame);
    ASSERT_EQ(checker->CurrentLayers().size(), 1u);

    Object("Wall").GetTransform().SetPosition({12, 2, -4});
    scene->RunFrame(0.0f);  // too short for a physics step
    EXPECT_EQ(checker->CurrentLayers().size(), 1u);
    // Long enough for a physics step, which carries the collider to x = 12 and frees the line.
    scene->RunFrame(0.02f);
    EXPECT_TRUE(checker->CurrentLayers().empty());
    EXPECT_TRUE(Object("Wall/SolidBody").ActiveSelf());
}

TEST_F(PlayerSceneTest, PoseSurvivesQuitOrPauseAndRestart) {
    struct Case {
        const char* Name;
        std::function<void(crumb::Scene&)> Leave;
    };
    const std::vector<Case> cases = {{"quit", [](crumb::Scene& s) { s.Quit(); }},
                                     {"pause", [](crumb::Scene& s) { s.Pause(true); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The record left by the case before would otherwise be applied here, and the run would
        // not begin at the scene's own pose.
        fs::remove(folder / "player.data");
        Load();
        EXPECT_EQ(PlayerTransform().Position(), Vector3::Zero());  // no record: the scene's pose
        // A slanted push turns the player to a yaw of about 68 degrees, so a rotation that was
        // lost or rounded to an axis would show after the restart.
        Push({1, 0.4f});
        RunSeconds(*scene, 1.5f);
        const Vector3 position = PlayerTransform().Position();
        const Vector3 euler = PlayerTransform().EulerAngles();
        ASSERT_GT(position.x, 2.0f);
        c.Leave(*scene);

        // Load ends the first scene and builds a new one from the file, so the pose can only come
        // back through the saved record.
        Load();
        EXPECT_TRUE(Vector3::Approximately(PlayerTransform().Position(), position, 1e-4f));
        EXPECT_TRUE(Vector3::Approximately(PlayerTransform().EulerAngles(), euler, 1e-2f));
    }
}

// Applied and saved again, such a pose would strand the player at every start.
TEST_F(PlayerSceneTest, ASavedPoseThatWouldStrandThePlayerGivesWayToTheScenesStart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One fault in each record: a position that is not a number, one that is finite but absurdly
    // far, an angle that is not a number beside a good position, and a height of -80, far below
    // the lower ground at -3. A test for NaN alone would let the second and fourth through.
    const std::vector<PlayerData> poses = {
        {std::vector<float>{nan, 0, 2}, std::vector<float>{0, 0, 0}},
        {std::vector<float>{1e30f, 0, 2}, std::vector<float>{0, 0, 0}},
        {std::vector<float>{3, 0, 2}, std::vector<float>{0, nan, 0}},
        {std::vector<float>{3, -80, 2}, std::vector<float>{0, 90, 0}},
    };
    for (const PlayerData& pose : poses) {
        SCOPED_TRACE(testing::PrintToString(*pose.Position) +
                     testing::PrintToString(*pose.Rotation));
        SaveManager::SaveData(pose, "player");
        // Created before Load, since the warning is raised while the scene loads.
        crumb::MessageCapture capture;
        Load();
        EXPECT_EQ(PlayerTransform().Position(), Vector3::Zero());
        EXPECT_EQ(PlayerTransform().EulerAngles(), Vector3::Zero());
        EXPECT_EQ(capture.Warnings().size(), 1u) << testing::PrintToString(capture.Warnings());
        EXPECT_TRUE(capture.Warned("the saved pose of the player is unusable"));
        // Quitting saves the fallback pose over the bad record, so the next start reads a usable
        // one and does not have to warn again.
        scene->Quit();
        const auto saved = SaveManager::LoadData<PlayerData>("player");
        ASSERT_TRUE(saved);
        // The streamed text is evaluated only when the expectation fails, which is just when
        // PoseFault holds something to dereference.
        EXPECT_FALSE(saved->PoseFault()) << *saved->PoseFault();
    }
}

TEST_F(PlayerSceneTest, APoseGoneWrongIsNotSavedOverTheLastGoodOne) {
    Load();
    PlayerTransform().SetPosition({3, 0, 2});
    // Pausing writes the good pose; the quit below meets the broken one and must leave this record
    // as it is.
    scene->Pause(true);
    PlayerTransform().SetPosition({std::numeric_limits<float>::quiet_NaN(), 0, 2});
    crumb::MessageCapture capture;
    scene->Quit();
    EXPECT_TRUE(capture.Warned("the player's pose is unusable"))
        << testing::PrintToString(capture.Warnings());
    const auto saved = SaveManager::LoadData<PlayerData>("player");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved->Position, (std::vector<float>{3, 0, 2}));
}

TEST_F(PlayerSceneTest, OnlyASaveThatWasWrittenIsNarratedAsSaved) {
    struct Case {
        const char* Folder;
        bool Saved;
    };
    // A plain file takes the name, so "plain/saves" cannot be created as a folder and the write
    // has to fail.
    temp.Write("plain", "a file where the data folder should be");
    for (const Case& c : {Case{"saves", true}, Case{"plain/saves", false}}) {
        SCOPED_TRACE(c.Folder);
        crumb::SetDataFolderOverride(folder / c.Folder);
        crumb::MessageCapture capture;
        Load();
        // Switched on only after loading, so the capture holds the narration of the quit and not
        // that of the start. It is switched off again below to keep it out of the next case.
        crumb::EnableNarration(scene->GetTime());
        scene->Quit();
        crumb::DisableNarration();
        bool narrated = false;
        for (const auto& message : capture.Messages())
            narrated |= message.Kind == crumb::MessageKind::Narration &&
                        message.Text.find("saved the player's pose") != std::string::npos;
        EXPECT_EQ(narrated, c.Saved);
        // The warning is the mirror image of the narration: each case must show one of the two and
        // never both.
        EXPECT_EQ(capture.Warned("save 'player' not written"), !c.Saved);
    }
}

TEST_F(PlayerSceneTest, ComingBackFromThePauseWritesNothing) {
    Load();
    scene->Pause(false);
    EXPECT_FALSE(fs::exists(folder / "player.data"));
    // The counterpart that gives the check above its meaning: the same file does appear once the
    // game really pauses.
    scene->Pause(true);
    EXPECT_TRUE(fs::exists(folder / "player.data"));
}

TEST_F(PlayerSceneTest, SecondControllerDestroysItsOwnObject) {
    Load();
    crumb::GameObject& second = scene->CreateObject("Second Player");
    second.AddComponent<PlayerController>();
    // The handle turns false when its object is destroyed, whereas the plain reference `second`
    // must not be used after the frame below.
    const crumb::Ref<crumb::GameObject> handle(second);
    scene->RunFrame(Frame);
    EXPECT_FALSE(handle);
    EXPECT_EQ(PlayerController::Instance(), player);
}

TEST_F(PlayerSceneTest, WorkToolsShrinkButStayActiveAndComeBack) {
    struct Case {
        const char* Parameter;
        const char* Tool;
        std::function<void(PlayerController&, bool)> Call;
    };
    const Case cases[] = {
        {"CutTree", "Player/Hand/Axe", [](PlayerController& p, bool v) { p.CutTree(p, v); }},
        {"CutPlant", "Player/Hand/Scythe", [](PlayerController& p, bool v) { p.CutPlant(p, v); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Parameter);
        Load();
        crumb::GameObject& tool = Object(c.Tool);
        c.Call(*player, true);
        EXPECT_TRUE(PlayerAnimator().GetBool(c.Parameter));
        EXPECT_EQ(tool.GetTransform().LocalScale(), Vector3::One());
        RunSeconds(*scene, 0.2f);

        c.Call(*player, false);
        EXPECT_FALSE(PlayerAnimator().GetBool(c.Parameter));
        // Putting a tool away sets its scale to zero and leaves the object active, so activity
        // alone does not tell whether it is in use.
        EXPECT_TRUE(tool.ActiveSelf());
        EXPECT_EQ(tool.GetTransform().LocalScale(), Vector3::Zero());
        RunSeconds(*scene, 0.2f);  // a shrunk tool is harmless to the physics

        // Even if something else has switched the tool off, starting work must bring back both its
        // activity and its full scale.
        tool.SetActive(false);
        c.Call(*player, true);
        EXPECT_TRUE(tool.ActiveSelf());
        EXPECT_EQ(tool.GetTransform().LocalScale(), Vector3::One());
    }
}

TEST_F(PlayerSceneTest, ShakeSwitchesTheShakeAnimation) {
    Load();
    player->Shake(true);
    player->ShakeForce(0.7f);
    EXPECT_TRUE(PlayerAnimator().GetBool("Shake"));
    EXPECT_FLOAT_EQ(PlayerAnimator().GetFloat("Force"), 0.7f);
    player->Shake(false);
    EXPECT_FALSE(PlayerAnimator().GetBool("Shake"));
}

// Single requests straight to the motor of a player standing on level ground, facing +z.
TEST_F(PlayerSceneTest, MotorRequests) {
    struct Case {
        const char* Name;
        Vector3 Move;
        float Turn;
        float Forward;
        // The multiplier of 1.5 applies whenever a move is asked for; a zero request plays at
        // normal speed, 1.
        float Playback;
        float DegreesPerSecond;  // of the facing, positive to the right
    };
    constexpr float Pi = crumb::Mathf::Pi;
    // Length is cut before the vertical part is dropped: (0, 3, 0.5) has length sqrt(9.25), about
    // 3.04, so its forward part becomes 0.5 / 3.04, about 0.16, and not 0.5. Where a turn is asked
    // for, the rate is the turn in radians times 180: a quarter turn gives about 283 degrees per
    // second, or 4.7 degrees in a frame of 1/60 s.
    const std::vector<Case> cases = {
        {"half length kept", {0, 0, 0.5f}, 0, 0.5f, 1.5f, 0},
        {"length two cut to one", {0, 0, 2}, 0, 1, 1.5f, 0},
        {"zero", {0, 0, 0}, 0, 0, 1, 0},
        {"straight behind", {0, 0, -1}, Pi, -1, 1.5f, Pi * 180},
        {"to the side", {1, 0, 0}, Pi / 2, 0, 1.5f, Pi / 2 * 180},
        {"world vertical part dropped", {0, 3, 0.5f}, 0, 0.5f / std::sqrt(9.25f), 1.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Load({{R"("m_GroundCheckDistance": 0.2 })",
               R"("m_GroundCheckDistance": 0.2, "m_AnimSpeedMultiplier": 1.5 })"}});
        RunSeconds(*scene, 0.2f);  // settles on the ground
        const float yaw = PlayerTransform().EulerAngles().y;
        character->Move(c.Move, false);
        // DeltaAngle takes the shortest way round, so a yaw going from 359 to 1 counts as 2
        // degrees and not as -358.
        const float turned = crumb::Mathf::DeltaAngle(yaw, PlayerTransform().EulerAngles().y);

        EXPECT_TRUE(character->IsGrounded());
        // The sign is left out because a target straight behind is Pi to the left as much as Pi to
        // the right.
        EXPECT_NEAR(std::abs(character->TurnAmount()), c.Turn, 1e-4f);
        EXPECT_NEAR(character->ForwardAmount(), c.Forward, 1e-4f);
        EXPECT_FLOAT_EQ(PlayerAnimator().Speed, c.Playback);
        EXPECT_NEAR(std::abs(turned), c.DegreesPerSecond * scene->GetTime().DeltaTime(), 1e-2f);
    }
}

TEST_F(PlayerSceneTest, JumpIsTakenOnlyInTheGroundedState) {
    for (const bool grounded : {true, false}) {
        SCOPED_TRACE(grounded);
        Load();
        RunSeconds(*scene, 0.2f);
        // Only the animator's state changes; the body still stands on the ground. The refused jump
        // therefore shows that the motor asks the animation state as well as the ground.
        if (!grounded) PlayerAnimator().Play("Airborne");
        character->Move(Vector3::Zero(), true);
        // A jump that is taken leaves the ground at once, and a refused one leaves the player
        // grounded, so the result is the opposite of `grounded` in both cases.
        EXPECT_EQ(character->IsGrounded(), !grounded);
        EXPECT_NEAR(PlayerBody().Velocity().y, grounded ? 12.0f : 0.0f, 0.05f);
    }
}

TEST_F(PlayerSceneTest, RisingUsesTheShortRayUntilFalling) {
    Load();
    RunSeconds(*scene, 0.2f);
    character->Move(Vector3::Zero(), true);
    std::vector<float> rays;  // each change of the ray length until the landing
    bool landed = false;
    RunSeconds(*scene, 2.0f, [&] {
        // Updated before the ray is recorded, so the length on the landing frame and after it
        // never enters the list.
        landed = landed || character->IsGrounded();
        const float ray = character->GroundCheckDistance();
        if (!landed && (rays.empty() || rays.back() != ray)) rays.push_back(ray);
    });
    // The jump's own 0.1 for the frame without a physics step, then rising and falling; the
    // falling length is the scene's.
    EXPECT_EQ(rays, (std::vector<float>{0.1f, 0.01f, 0.2f}));
    EXPECT_TRUE(landed);
}

TEST_F(PlayerSceneTest, RootMotionStepOfNoTimeKeepsTheVelocity) {
    // In this mode the animator follows the frames and not the physics steps, so the frame of zero
    // seconds below reaches the root motion. A velocity worked out as movement over time would be
    // 0 / 0 there.
    Load({{R"("UpdateMode": "AnimatePhysics")", R"("UpdateMode": "Normal")"}});
    Push({0, 1});
    RunSeconds(*scene, 1.0f);
    const Vector3 walking = PlayerBody().Velocity();
    ASSERT_GT(walking.z, 1.0f);
    scene->RunFrame(0.0f);
    EXPECT_EQ(PlayerBody().Velocity(), walking);
}

// The ground ray passes over the character's own body, and only that: another body's collider
// under the feet is ground.
TEST_F(PlayerSceneTest, AnotherBodyUnderTheFeetIsGround) {
    Load();
    // With the scene's ground off, the crate is the only thing that can hold the player up.
    Object("Ground").GetComponent<crumb::BoxCollider>()->SetEnabled(false);
    auto& crate = scene->CreateObject("Crate");
    // One unit high and centred at -0.5, the crate has its top at y = 0, the height at which the
    // player starts.
    crate.GetTransform().SetPosition({0, -0.5f, 0});
    // Kinematic, so the crate keeps its place and does not fall away together with the player.
    crate.AddComponent<crumb::Rigidbody>().SetIsKinematic(true);
    crate.AddComponent<crumb::BoxCollider>().SetSize({4, 1, 4});
    RunSeconds(*scene, 0.5f);
    EXPECT_TRUE(character->IsGrounded());
    EXPECT_NEAR(PlayerTransform().Position().y, 0.0f, 0.05f);
    EXPECT_TRUE(TrailPlaying());

    crate.SetActive(false);
    RunSeconds(*scene, 0.2f);
    EXPECT_FALSE(character->IsGrounded());
}

TEST_F(PlayerSceneTest, RampTiltsTheGroundNormal) {
    Load();
    PlayerTransform().SetPosition({5.5f, 0.4f, -6});
    Push({1, 0});
    RunSeconds(*scene, 0.6f);
    ASSERT_TRUE(character->IsGrounded());
    const Vector3 normal = character->GroundNormal();
    // A slope of 10 degrees rising towards +x has a normal of about (-0.17, 0.98, 0), which is why
    // the angle and the sign of x are checked apart.
    EXPECT_NEAR(Vector3::Angle(normal, Vector3::Up()), 10.0f, 0.5f);
    EXPECT_LT(normal.x, 0.0f);  // the ramp rises towards +x
}

}  // namespace
