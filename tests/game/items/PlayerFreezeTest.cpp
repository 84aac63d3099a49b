// A frozen player (a tree being shaken, an oven's menu open) stands still, also when frozen in
// the middle of a walk, in the player test scene.

#include <gtest/gtest.h>

#include "engine/animation/Animator.hpp"
#include "engine/input/Input.hpp"
#include "game/player/ThirdPersonCharacter.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"

namespace {

namespace fs = std::filesystem;

using crumb::Vector3;

class PlayerFreezeTest : public items_test::ItemsTest {};

TEST_F(PlayerFreezeTest, FrozenMidWalkStopsAndStaysPut) {
    const fs::path assets = fs::path(CRUMB_SOURCE_DIR) / "assets";
    scene = std::make_unique<crumb::Scene>();
    crumb::LoadScene(*scene, registry, assets / "scenes/PlayerTest.json", assets);
    PlayerController& player = *PlayerController::Instance();
    scene->Service<crumb::Input>().SetJoystickOverride({0, 1});
    Run(1.0f);
    const Vector3 frozenAt = PlayerTransform().Position();
    ASSERT_GT(frozenAt.z, 1.0f) << "walking at full speed";

    player.SetMoving(false);  // the joystick stays pushed
    Run(0.5f);
    const Vector3 stoppedAt = PlayerTransform().Position();
    // The walk winds down as when the joystick is let go; before, it slid on for metres.
    EXPECT_LT(Vector3::Distance(stoppedAt, frozenAt), 0.5f);
    Run(1.5f);
    EXPECT_LT(Vector3::Distance(PlayerTransform().Position(), stoppedAt), 0.01f);
    EXPECT_LT(player.GetComponent<crumb::Animator>()->GetFloat("Forward"), 0.01f);
}

}  // namespace
