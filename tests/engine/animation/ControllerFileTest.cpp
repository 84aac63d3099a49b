/*
 * Loads the project's own controller files and a set of broken ones. The fixture puts the player's
 * controller on an object in a scene and measures walking speed from how far root motion moves it,
 * so these tests guard the numbers in the asset files as well as the engine code. The remaining
 * tests check that loading errors are AnimationFileError and name both the file and the place in
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/animation/Animator.hpp"
#include "engine/animation/AnimatorSystem.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

constexpr float Frame = 1.0f / 60.0f;
// Points into the source tree, so the tests read the real asset files whatever the working
// directory is.
const std::filesystem::path Assets = std::filesystem::path(CRUMB_SOURCE_DIR) / "assets";

class PlayerControllerTest : public ::testing::Test {
protected:
    // Set up as a scene load would: the fields first, then the creation step.
    void SetUp() override {
        // ControllerPath below is relative to this folder, so the folder has to be known before
        // the batch ends and the controller is loaded.
        scene.Service<AnimatorSystem>().SetAssetsFolder(Assets);
        scene.BeginBatch();
        player = &scene.CreateObject("Player");
        animator = &player->AddComponent<Animator>();
        animator->ControllerPath = "animators/Player.controller.json";
        animator->ApplyRootMotion = true;
        scene.EndBatch();
    }
    // Walks for two seconds at a forward amount and returns the metres covered per second.
    float GroundSpeed(float forward) {
        // Measures the straight line between start and end, which equals the distance walked only
        // as long as the player does not turn; Turn is left untouched for that reason.
        const Vector3 start = player->GetTransform().Position();
        // 120 frames of 1/60 s are the two seconds divided out below.
        for (int i = 0; i < 120; ++i) {
            animator->SetFloat("Forward", forward);
            scene.RunFrame(Frame);
        }
        return Vector3::Distance(player->GetTransform().Position(), start) / 2.0f;
    }

    Scene scene;
    GameObject* player = nullptr;
    Animator* animator = nullptr;
};

TEST_F(PlayerControllerTest, DeclaresEveryParameterTheCharacterUses) {
    const AnimatorController* controller = animator->Controller();
    ASSERT_NE(controller, nullptr);
    struct Expected {
        const char* Name;
        AnimatorParameterType Type;
    };
    using enum AnimatorParameterType;
    for (Expected p : {Expected{"Forward", Float},
                       {"Turn", Float},
                       {"Crouch", Bool},
                       {"OnGround", Bool},
                       {"Jump", Float},
                       {"JumpLeg", Float},
                       {"Force", Float},
                       {"Shake", Bool},
                       {"CutTree", Bool},
                       {"CutPlant", Bool}}) {
        const int index = controller->FindParameter(p.Name);
        // A missing parameter gives a negative index, which the cast below would turn into a huge
        // one, so the test has to stop here.
        ASSERT_GE(index, 0) << p.Name;
        EXPECT_EQ(controller->Parameters()[static_cast<size_t>(index)].Type, p.Type) << p.Name;
    }
    EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Grounded"));
}

TEST_F(PlayerControllerTest, RootMotionWalksAndRunsByForwardAmount) {
    EXPECT_NEAR(GroundSpeed(0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(GroundSpeed(0.5f), 1.75f, 0.02f);
    EXPECT_NEAR(GroundSpeed(1.0f), 3.5f, 0.02f);
    // The three walks add up on one object: 0 m, then 3.5 m, then 7 m, giving 10.5 m along z.
    EXPECT_NEAR(player->GetTransform().Position().z, (1.75f + 3.5f) * 2.0f, 0.05f);
}

TEST_F(PlayerControllerTest, WorkAnimationsDoNotStopTheWalk) {
    for (const char* work : {"CutPlant", "CutTree", "Shake"}) {
        animator->SetBool(work, true);
        // Work plays on layer 1 while layer 0 stays in Grounded and goes on supplying the root
        // motion, so full speed is expected.
        EXPECT_NEAR(GroundSpeed(1.0f), 3.5f, 0.02f) << work;
        EXPECT_TRUE(animator->GetCurrentStateInfo(1).IsName(work));
        EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Grounded"));
        // Clears the flag and runs a frame, so that the next round does not start with two work
        // flags set.
        animator->SetBool(work, false);
        scene.RunFrame(Frame);
    }
}

TEST_F(PlayerControllerTest, LeavingTheGroundLeavesGroundedAndStopsTheRoot) {
    animator->SetBool("OnGround", false);
    // Forward is at full here, so a speed of zero comes from the state that was entered and not
    // from the input.
    EXPECT_NEAR(GroundSpeed(1.0f), 0.0f, 1e-4f);
    EXPECT_FALSE(animator->GetCurrentStateInfo(0).IsName("Grounded"));
    animator->SetBool("OnGround", true);
    scene.RunFrame(Frame);
    EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Grounded"));
}

TEST(ControllerFile, TheChocolateTreeControllerLoads) {
    auto controller =
        AnimatorController::LoadFile(Assets / "animators/ChocolateTree.controller.json");
    EXPECT_GE(controller.FindParameter("Force"), 0);
    EXPECT_GE(controller.FindParameter("Shake"), 0);
}

TEST(ControllerFile, FaultsNameTheFileAndThePlace) {
    const std::string params =
        R"("parameters": [{"name": "Go", "type": "bool"}, {"name": "F", "type": "float"}])";
    // Wraps states and transitions in an otherwise valid controller with one layer, so that each
    // case below holds a single fault. That also fixes the start of the paths at /layers/0.
    auto layer = [&](const std::string& states, const std::string& transitions = "[]") {
        return "{" + params + R"(, "layers": [{"name": "Base", "states": )" + states +
               R"(, "transitions": )" + transitions + "}]}";
    };
    struct Case {
        std::string Text;
        std::string Place;
    };
    const std::string idle = R"([{"name": "Idle"}])";
    for (
        const Case& c : std::vector<Case>{
            {"{\n  \"parameters\": [\n  ,]\n}", "line 3, column 3"},
            {R"({"parameters": [], "layers": [], "speed": 1e999})", "too large"},
            {layer(R"([{"name": "Idle", "length": 0}])"), "/layers/0/states/0/length"},
            {layer(R"([{"name": "Idle", "lenght": 1}])"), "/layers/0/states/0/lenght"},
            {layer(R"([{"name": "Idle"}, {"name": "Idle"}])"), "/layers/0/states/1/name"},
            {layer(
                 idle,
                 R"([{"from": "Idle", "to": "Run", "when": [{"parameter": "Go", "equals": true}]}])"),
             "/layers/0/transitions/0/to"},
            {layer(
                 idle,
                 R"([{"from": "*", "to": "Idle", "when": [{"parameter": "Gone", "equals": true}]}])"),
             "/layers/0/transitions/0/when/0/parameter"},
            {layer(
                 idle,
                 R"([{"from": "*", "to": "Idle", "when": [{"parameter": "F", "equals": true}]}])"),
             "/layers/0/transitions/0/when/0/equals"},
            {layer(
                 R"([{"name": "Idle", "blend": {"parameter": "F", "motions": [{"threshold": 1}, {"threshold": 0}]}}])"),
             "/layers/0/states/0/blend/motions/1/threshold"},
            {layer(R"([{"name": "Idle", "velocity": [0, 1]}])"), "/layers/0/states/0/velocity"},
            {R"({"parameters": [{"name": "X", "type": "int"}], "layers": []})",
             "/parameters/0/type"},
        }) {
        const test::TempFolder temp;
        // The full path is kept because the message must contain it.
        const auto file = temp.Write("broken.controller.json", c.Text);
        try {
            AnimatorController::LoadFile(file);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const AnimationFileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.Place), std::string::npos) << message;
        }
    }
}

TEST(ControllerFile, AMissingFileIsNamed) {
    Scene scene;
    scene.Service<AnimatorSystem>().SetAssetsFolder(Assets);
    auto& animator = scene.CreateObject("A").AddComponent<Animator>();
    // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                animator.SetController(
                    scene.Service<AnimatorSystem>().LoadController("animators/None.json"));
            } catch (const AnimationFileError& e) {
                EXPECT_NE(std::string(e.what()).find("animators/None.json"), std::string::npos);
                throw;
            }
        },
        AnimationFileError);
}

}  // namespace
}  // namespace crumb
