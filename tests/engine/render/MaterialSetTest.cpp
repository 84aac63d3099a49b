#include "engine/render/MaterialSet.hpp"

#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/render/Material.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

TEST(MaterialSetTest, SceneFileDeclaresSharedMaterialsBeforeRenderersAskForThem) {
    const test::TempFolder assets;
    const auto file = assets.Write("Scene.json", R"({"objects": [
        {"name": "Box", "components": [{"type": "MeshRenderer", "fields": {"Mesh": "Cube", "Material": "Grass"}}]},
        {"name": "Materials", "components": [{"type": "MaterialSet", "fields": {"Materials": [
            {"Name": "Grass", "Color": "#40a040", "Floats": [{"Name": "_Glossiness", "Value": 0.2}]}]}}]}
    ]})");
    ComponentRegistry registry;
    RegisterEngineComponents(registry);
    Scene scene;
    LoadScene(scene, registry, file);

    auto grass = scene.Service<MaterialLibrary>().Find("Grass");
    ASSERT_TRUE(grass);
    Vector4 colour = grass->GetVector("_Color");
    EXPECT_NEAR(colour.x, 0x40 / 255.0f, 1e-3f);
    EXPECT_NEAR(colour.y, 0xa0 / 255.0f, 1e-3f);
    EXPECT_FLOAT_EQ(grass->GetFloat("_Glossiness"), 0.2f);
    auto* renderer = scene.Find("Box")->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->SharedMaterial().get(), grass.get());
}

}  // namespace
}  // namespace crumb
