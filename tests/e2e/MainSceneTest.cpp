// The farm scene as the game ships it, driven headless through time.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/assets/SceneLoader.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::test::RunSeconds;

class MainSceneTest : public testing::Test {
protected:
    void SetUp() override {
        crumb::SetDataFolderOverride(folder);
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    }
    void TearDown() override { crumb::ClearDataFolderOverride(); }
    std::unique_ptr<crumb::Scene> Load() {
        auto scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, crumb::DefaultAssetsRoot() / "scenes/Main.json");
        return scene;
    }

    const crumb::test::TempFolder temp{"crumbfield-e2e"};
    const fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
};

TEST_F(MainSceneTest, WalkingUpStartsTheGameAndTheCameraFollowsThenThePoseIsKept) {
    auto scene = Load();
    crumb::GameObject* player = scene->Find("Player");
    crumb::GameObject* start = scene->Find("GameManager/UI/StartUI");
    ASSERT_TRUE(player && start);
    ASSERT_NE(GameManager::Instance(), nullptr);
    RunSeconds(*scene, 1.0f);  // settle on the ground, start screen still up
    EXPECT_TRUE(start->ActiveSelf());
    const crumb::Vector3 from = player->GetTransform().Position();
    const crumb::Vector3 cameraFrom = crumb::Camera::Main(*scene)->GetTransform().Position();

    scene->Service<crumb::Input>().SetJoystickOverride({0, 1});
    RunSeconds(*scene, 2.0f);
    scene->Service<crumb::Input>().ClearJoystickOverride();
    RunSeconds(*scene, 0.5f);
    const crumb::Vector3 to = player->GetTransform().Position();
    EXPECT_FALSE(start->ActiveSelf());
    EXPECT_GT(to.z - from.z, 4.0f);  // about 3.5 m/s at full forward
    EXPECT_LT(std::abs(to.x - from.x), 0.5f);
    EXPECT_NEAR(to.y, 0.0f, 0.1f);
    EXPECT_GT(crumb::Camera::Main(*scene)->GetTransform().Position().z - cameraFrom.z, 3.0f);

    scene->Quit();
    scene.reset();
    auto again = Load();
    const crumb::Vector3 restored = again->Find("Player")->GetTransform().Position();
    EXPECT_NEAR(restored.z, to.z, 0.2f);
    EXPECT_NEAR(restored.x, to.x, 0.2f);
}

}  // namespace
