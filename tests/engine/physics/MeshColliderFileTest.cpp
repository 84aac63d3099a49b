// Mesh colliders set up in a scene file, including one whose triangles are broken.

#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/physics/Physics.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

TEST(MeshColliderFileTest, ATriangleGroundFromAFileIsHitAndABrokenMeshCollidesWithNothing) {
    const test::TempFolder assets;
    // Ground is two triangles forming a 10 by 10 square at y 0. Broken has three vertices, so its
    // index 7 is out of range.
    const auto file = assets.Write("Scene.json", R"({"objects": [
        {"name": "Ground", "components": [{"type": "MeshCollider", "fields": {
            "Vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5], [-5, 0, 5]],
            "Indices": [0, 2, 1, 0, 3, 2]}}]},
        {"name": "Broken", "transform": {"position": [20, 0, 0]}, "components": [{"type": "MeshCollider",
            "fields": {"Vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5]], "Indices": [0, 1, 7]}}]}
    ]})");
    ComponentRegistry registry;
    RegisterEngineComponents(registry);
    Scene scene;
    LoadScene(scene, registry, file);
    // Capture begins after loading, so the warning must come from the frame, not from reading the
    // file.
    testing::internal::CaptureStderr();
    scene.RunFrame(0.02f);
    const std::string warnings = testing::internal::GetCapturedStderr();

    auto& physics = scene.Service<PhysicsWorld>();
    RaycastHit hit;
    // With x equal to z, this ray lands on the diagonal edge both ground triangles share.
    ASSERT_TRUE(physics.Raycast({1, 3, 1}, Vector3::Down(), 10, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Ground");
    EXPECT_NEAR(hit.Distance, 3.0f, 1e-3f);
    // Local (1, 0) lies inside the triangle Broken's three vertices would span, so the miss is not
    // a matter of aim.
    EXPECT_FALSE(physics.Raycast({21, 3, 0}, Vector3::Down(), 10, hit));
    EXPECT_NE(warnings.find("'Broken'"), std::string::npos) << warnings;
}

}  // namespace
}  // namespace crumb
