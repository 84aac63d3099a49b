/*
 * Writes a small scene file, loads it with the engine's component registry and checks that the
 * fields reach the Animator, MeshRenderer and ParticleSystem it describes. No frame is run, so all
 * that is checked must be in place when LoadScene returns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/animation/Animator.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

TEST(AnimationSceneFile, ThePlayersAnimatorAndTrailComeFromASceneFile) {
    const test::TempFolder temp;
    const auto file =
        temp.Write("animator-scene.json", R"({"objects": [{"name": "Player", "components": [
        {"type": "Animator", "fields": {"Controller": "animators/Player.controller.json",
                                        "ApplyRootMotion": true, "UpdateMode": "AnimatePhysics",
                                        "Speed": 1.5}},
        {"type": "MeshRenderer", "fields": {"Mesh": "Farmer", "Material": "Skin"}},
        {"type": "ParticleSystem", "fields": {"Loop": false, "EmissionRate": 4, "StartColor": "#ff8000"}}
    ]}]})");
    ComponentRegistry registry;
    // The component types named in the file must be registered before the scene is loaded.
    RegisterEngineComponents(registry);
    Scene scene;
    // The scene file lies in the temp folder, while the controller path inside it is resolved
    // against the project's assets.
    LoadScene(scene, registry, file, std::filesystem::path(CRUMB_SOURCE_DIR) / "assets");

    GameObject* player = scene.Find("Player");
    ASSERT_NE(player, nullptr);
    auto* animator = player->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->ApplyRootMotion);
    EXPECT_EQ(animator->UpdateMode, AnimatorUpdateMode::AnimatePhysics);
    EXPECT_EQ(animator->Speed, 1.5f);
    // Shows that the controller was loaded and its default state entered during loading.
    EXPECT_TRUE(animator->GetCurrentStateInfo(0).IsName("Grounded"));
    EXPECT_EQ(player->GetComponent<MeshRenderer>()->SharedMaterial()->Name(), "Skin");
    auto* trail = player->GetComponent<ParticleSystem>();
    EXPECT_FALSE(trail->Loop);
    // The green byte of #ff8000 is hex 80, or 128, and is divided by 255 and not 256.
    EXPECT_EQ(trail->StartColor.g, 128.0f / 255.0f);
}

}  // namespace
}  // namespace crumb
