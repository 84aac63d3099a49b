/*
 * Loads small scene files from a temporary folder and follows a material's name from the file to
 * the renderers that use it. A MaterialSet declares materials in the scene's MaterialLibrary, and
 * a MeshRenderer naming one must end up holding that same instance. The engine's components have
 * to be registered before LoadScene, which builds the objects by their type names.
 */
#include "engine/render/MaterialSet.hpp"

#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/render/Material.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Log.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

TEST(MaterialSetTest, SceneFileDeclaresSharedMaterialsBeforeRenderersAskForThem) {
    const test::TempFolder assets;
    // The Box stands before the MaterialSet in the file, so its material must be found even though
    // the declaration comes later.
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
    // The hex pair 40 is 64, so red is 64 / 255, about 0.251.
    EXPECT_NEAR(colour.x, 0x40 / 255.0f, 1e-3f);
    EXPECT_NEAR(colour.y, 0xa0 / 255.0f, 1e-3f);
    EXPECT_FLOAT_EQ(grass->GetFloat("_Glossiness"), 0.2f);
    auto* renderer = scene.Find("Box")->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // The same object, not an equal copy, so a later change to the material reaches the renderer.
    EXPECT_EQ(renderer->SharedMaterial().get(), grass.get());
}

TEST(MaterialSetTest, RendererNamingAnUndeclaredMaterialWarnsOnce) {
    struct Case {
        const char* Name;
        bool Warns;
    };
    // One name is misspelt and one differs only in case; both count as undeclared.
    for (const Case& c : {Case{"Grass", false}, Case{"Gras", true}, Case{"grass", true}}) {
        SCOPED_TRACE(c.Name);
        const test::TempFolder assets;
        const std::string renderer =
            R"({"type": "MeshRenderer", "fields": {"Mesh": "Cube", "Material": ")" +
            std::string(c.Name) + R"("}})";
        const auto file =
            assets.Write("Scene.json", R"({"objects": [
            {"name": "Field", "children": [{"name": "Box", "components": [)" +
                                           renderer + "]}]},\n" +
                                           R"({"name": "Bush", "components": [)" + renderer + R"(]},
            {"name": "Materials", "components": [{"type": "MaterialSet", "fields": {"Materials": [{"Name": "Grass"}]}}]}
        ]})");
        ComponentRegistry registry;
        RegisterEngineComponents(registry);
        Scene scene;
        // Must exist before the load, which is when the warning is given.
        MessageCapture capture;
        LoadScene(scene, registry, file);

        if (c.Warns) {
            // Two renderers share the name, yet one warning is expected, naming the first in the
            // file. The count is asserted first so that reading Warnings()[0] is valid.
            ASSERT_EQ(capture.Warnings().size(), 1u);
            EXPECT_TRUE(capture.Warned("the MeshRenderer of /Field/Box names the material \"" +
                                       std::string(c.Name) + "\", which no MaterialSet declares"))
                << capture.Warnings()[0];
        } else {
            EXPECT_TRUE(capture.Warnings().empty());
        }
        // Either way both renderers share one material of that name.
        auto* box = scene.Find("Field/Box")->GetComponent<MeshRenderer>();
        // Two null materials would compare equal, so one is checked first.
        ASSERT_TRUE(box->SharedMaterial());
        EXPECT_EQ(box->SharedMaterial(),
                  scene.Find("Bush")->GetComponent<MeshRenderer>()->SharedMaterial());
    }
}

}  // namespace
}  // namespace crumb
