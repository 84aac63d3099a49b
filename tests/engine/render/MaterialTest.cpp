/*
 * Checks how a material keeps named float and vector properties, and how renderers share one
 * through the scene's MaterialLibrary or take their own. The first test works on a lone Material.
 * The second sends a value from the library to two renderers of one material name, splits one
 * renderer off with GetMaterial and joins it again with SetSharedMaterial.
 */
#include <gtest/gtest.h>

#include "engine/render/Material.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

TEST(Material, PropertiesByName) {
    Material grass("Grass", "Foliage");
    EXPECT_FALSE(grass.HasProperty("_InteractorRadius"));
    // Reading a name that was not set gives 0 instead of failing, so GetFloat alone cannot tell a
    // missing property.
    EXPECT_EQ(grass.GetFloat("_InteractorRadius"), 0.0f);

    const uint64_t before = grass.Version();
    grass.SetFloat("_InteractorRadius", 1.0f);
    grass.SetVector("_InteractorPosition", {3, 0, -2, 0});
    EXPECT_GT(grass.Version(), before);
    EXPECT_TRUE(grass.HasProperty("_InteractorRadius"));
    EXPECT_EQ(grass.GetFloat("_InteractorRadius"), 1.0f);
    EXPECT_EQ(grass.GetVector("_InteractorPosition"), (Vector4{3, 0, -2, 0}));

    // One kind per name: the later setting replaces the earlier.
    grass.SetVector("_InteractorRadius", {1, 2, 3, 4});
    EXPECT_EQ(grass.GetFloat("_InteractorRadius"), 0.0f);
    EXPECT_EQ(grass.GetVector("_InteractorRadius"), (Vector4{1, 2, 3, 4}));
    // The radius moved over to the vectors, which now hold two names, while no float is left.
    EXPECT_EQ(grass.Floats().size(), 0u);
    EXPECT_EQ(grass.Vectors().size(), 2u);
}

TEST(Material, SharedMaterialsShowEveryChangeAndOwnCopiesStayApart) {
    MessageCapture undeclared;  // no MaterialSet declares "Foliage": the first renderer says so
    Scene scene;
    auto& library = scene.Service<MaterialLibrary>();
    // The batch holds OnCreate back until EndBatch, so both material names are set by then.
    scene.BeginBatch();
    auto& bush = scene.CreateObject("Bush").AddComponent<MeshRenderer>();
    auto& fern = scene.CreateObject("Fern").AddComponent<MeshRenderer>();
    bush.MaterialName = fern.MaterialName = "Foliage";
    bush.Mesh = "Bush";
    scene.EndBatch();

    ASSERT_NE(bush.SharedMaterial(), nullptr);
    EXPECT_EQ(bush.SharedMaterial(), fern.SharedMaterial());
    EXPECT_EQ(library.Find("Foliage"), bush.SharedMaterial());
    EXPECT_EQ(library.Find("Rock"), nullptr);

    library.Get("Foliage")->SetFloat("_InteractorRadius", 2.0f);
    EXPECT_EQ(fern.DrawnMaterial()->GetFloat("_InteractorRadius"), 2.0f);

    // Asking for GetMaterial is what splits fern off: the 5 stays with it, and bush and the
    // library still read 2.
    fern.GetMaterial().SetFloat("_InteractorRadius", 5.0f);
    EXPECT_TRUE(fern.HasOwnMaterial());
    EXPECT_EQ(fern.DrawnMaterial()->GetFloat("_InteractorRadius"), 5.0f);
    EXPECT_EQ(bush.DrawnMaterial()->GetFloat("_InteractorRadius"), 2.0f);
    EXPECT_EQ(library.Get("Foliage")->GetFloat("_InteractorRadius"), 2.0f);

    // Going back to the shared material drops fern's own one, and its 5 with it.
    fern.SetSharedMaterial(library.Get("Foliage"));
    EXPECT_FALSE(fern.HasOwnMaterial());
    EXPECT_EQ(fern.DrawnMaterial()->GetFloat("_InteractorRadius"), 2.0f);
}

}  // namespace
}  // namespace crumb
