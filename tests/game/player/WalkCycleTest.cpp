// The walk as it shows: the limbs under the figure swing with the body's ground speed, and the
// limbs it keeps between frames follow the figure's children as they are made, moved and
// destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/EngineComponents.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "game/player/WalkCycle.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

using crumb::Vector3;

class WalkCycleTest : public testing::Test {
protected:
    void SetUp() override {
        auto& character = scene.CreateObject("Character");
        auto& body = character.AddComponent<crumb::Rigidbody>();
        body.SetUseGravity(false);
        character.AddComponent<crumb::SphereCollider>();
        figure = &scene.CreateObject("Figure", &character.GetTransform());
        for (const char* name : {"LegL", "LegR", "ArmL", "ArmR"})
            MakeLimb(name);
        walk = &figure->AddComponent<WalkCycle>();
        scene.Start();
        body.SetVelocity({3, 0, 0});
        crumb::test::RunFrames(scene, 20);
    }

    crumb::GameObject& MakeLimb(const char* name) {
        return scene.CreateObject(name, &figure->GetTransform());
    }
    // Degrees the limb is tipped about x, forward positive.
    float Forward(const crumb::GameObject& limb) const {
        const float x = limb.GetTransform().LocalEulerAngles().x;
        return -(x > 180 ? x - 360 : x);
    }
    float Forward(const char* name) const { return Forward(Limb(name)); }
    crumb::GameObject& Limb(const char* name) const {
        return figure->GetTransform().Find(name)->GetGameObject();
    }

    crumb::Scene scene;
    crumb::GameObject* figure = nullptr;
    WalkCycle* walk = nullptr;
};

TEST_F(WalkCycleTest, LegsSwingAgainstEachOtherAndTheArmsAgainstTheLegs) {
    ASSERT_GT(std::fabs(walk->Swing()), 1.0f);
    EXPECT_NEAR(Forward("LegL"), walk->Swing(), 0.01f);
    EXPECT_NEAR(Forward("LegR"), -walk->Swing(), 0.01f);
    EXPECT_NEAR(Forward("ArmL"), -0.8f * walk->Swing(), 0.01f);
    EXPECT_NEAR(Forward("ArmR"), 0.8f * walk->Swing(), 0.01f);
}

// Each change of the figure's children shows in the next frame's swing.
TEST_F(WalkCycleTest, TheLimbsSwungFollowTheFiguresChildren) {
    struct Case {
        const char* Name;
        // Makes the change; returns the limb that must now swing as the left leg, and the one
        // (if any) that must be left as it stands.
        std::function<std::pair<crumb::GameObject*, crumb::GameObject*>()> Change;
    };
    const std::vector<Case> cases = {
        {"a left leg made in its place",
         [&] {
             crumb::GameObject& old = Limb("LegL");
             scene.Destroy(old);
             crumb::test::RunFrames(scene, 1);
             return std::pair{&MakeLimb("LegL"), static_cast<crumb::GameObject*>(nullptr)};
         }},
        {"the left leg moved off the figure and another brought in",
         [&] {
             crumb::GameObject& old = Limb("LegL");
             old.GetTransform().SetParent(nullptr);
             auto& spare = scene.CreateObject("LegL");
             spare.GetTransform().SetParent(&figure->GetTransform());
             return std::pair{&spare, &old};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto [swung, left] = c.Change();
        const float leftAt = left ? Forward(*left) : 0.0f;
        crumb::test::RunFrames(scene, 2);
        ASSERT_GT(std::fabs(walk->Swing()), 1.0f);
        EXPECT_NEAR(Forward(*swung), walk->Swing(), 0.01f);
        if (left) {
            EXPECT_EQ(Forward(*left), leftAt);
        }
    }
}

}  // namespace
