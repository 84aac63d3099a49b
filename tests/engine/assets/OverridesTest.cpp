/*
 * Checks that overrides change one placed copy of a template and nothing else. The first two tests
 * place copies of the tree from WriteOak with different overrides and compare the copies with each
 * other and, in one of them, with a later instance of the template. Probe shows when a value was
 * set, because it keeps what it saw in OnCreate. The last test does the same for a component that
 * is refused without its reference.
 */
#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/assets/Templates.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

// Remembers the value its field had when it was created.
class Probe : public Component {
public:
    int Value = 0;
    // Starts at a value that no file here sets, so a missing OnCreate cannot pass for one that saw
    // 0, 1 or 7.
    int ValueAtCreate = -1;
    void OnCreate() override { ValueAtCreate = Value; }
    template <class V>
    void Reflect(V& v) {
        v("value", Value);
    }
};

// Oak (Everything, Probe) / Trunk / Top (Marker 10) and Trunk / Apple, a copy of Trees/Apple
// (Marker 100).
void WriteOak(const TempFolder& files) {
    // Oak places Apple by name, so both files have to exist before a scene with Oak is loaded.
    // Such a scene also needs Probe registered, or the load is refused for an unknown component
    // type.
    files.Write("Trees/Apple.json", R"({"objects": [{"name": "Apple",
      "components": [{"type": "Marker", "fields": {"id": 100}}]}]})");
    files.Write("Trees/Oak.json", R"({"objects": [{"name": "Oak",
      "components": [{"type": "Everything", "fields": {"count": 1, "speed": 2, "label": "oak", "marker": "Trunk/Top"}},
                     {"type": "Probe", "fields": {"value": 1}}],
      "children": [{"name": "Trunk", "children": [
        {"name": "Top", "components": [{"type": "Marker", "fields": {"id": 10}}]},
        {"template": "Trees/Apple"}]}]}]})");
}

TEST(OverridesTest, EachCopyKeepsItsOwnValuesSetBeforeItIsCreated) {
    TempFolder files;
    WriteOak(files);
    // Oak 1 has no overrides and serves as the control. An override without a path means the root
    // of the copy, as does a single dot, and null clears the reference that the template set.
    auto file = files.Write("Orchard.json", R"({"objects": [
      {"name": "Farmer"},
      {"template": "Trees/Oak", "name": "Oak 1"},
      {"template": "Trees/Oak", "name": "Oak 2", "overrides": [
        {"component": "Everything", "fields": {"count": 5, "label": "big", "object": "/Farmer", "marker": null}},
        {"path": ".", "component": "Probe", "fields": {"value": 7}},
        {"path": "Trunk/Top", "component": "Marker", "fields": {"id": 11}},
        {"path": "Trunk/Apple", "component": "Marker", "fields": {"id": 101}}]}]})");
    ComponentRegistry registry = TestRegistry();
    registry.Register<Probe>("Probe");
    Scene scene;
    LoadScene(scene, registry, file, files.Path());

    auto everything = [&](const char* path) {
        return scene.Find(path)->GetComponent<Everything>();
    };
    auto id = [&](const char* path) { return scene.Find(path)->GetComponent<Marker>()->Id; };
    EXPECT_EQ(everything("Oak 1")->Count, 1);
    EXPECT_EQ(everything("Oak 1")->Label, "oak");
    // A reference inside the template must lead to the Top of this very copy.
    EXPECT_EQ(everything("Oak 1")->MarkerRef.Get(),
              scene.Find("Oak 1/Trunk/Top")->GetComponent<Marker>());
    EXPECT_EQ(everything("Oak 2")->Count, 5);
    EXPECT_EQ(everything("Oak 2")->Label, "big");
    EXPECT_FLOAT_EQ(everything("Oak 2")->Speed, 2);  // not overridden: the template's value
    EXPECT_EQ(everything("Oak 2")->Object.Get(), scene.Find("Farmer"));
    EXPECT_EQ(everything("Oak 2")->MarkerRef.Get(), nullptr);
    EXPECT_EQ(id("Oak 1/Trunk/Top"), 10);
    EXPECT_EQ(id("Oak 2/Trunk/Top"), 11);
    EXPECT_EQ(id("Oak 1/Trunk/Apple"), 100);
    EXPECT_EQ(id("Oak 2/Trunk/Apple"), 101);
    EXPECT_EQ(scene.Find("Oak 1")->GetComponent<Probe>()->ValueAtCreate, 1);
    // Had the override been applied after creation, this would show 1, the template's value, even
    // though Value itself ended at 7.
    EXPECT_EQ(scene.Find("Oak 2")->GetComponent<Probe>()->ValueAtCreate, 7);

    // The template itself is untouched by the overrides of its copies.
    TemplateRef oak = scene.Service<Templates>().Load("Trees/Oak");
    ASSERT_TRUE(oak);
    // A third copy, made after the scene load, shows whether overrides leaked into the loaded
    // template.
    GameObject& fresh = scene.Instantiate(*oak);
    EXPECT_EQ(fresh.GetComponent<Everything>()->Count, 1);
    EXPECT_EQ(fresh.GetTransform().Find("Trunk/Top")->GetGameObject().GetComponent<Marker>()->Id,
              10);
}

TEST(OverridesTest, ACopySwitchesItsOwnObjectsOnOrOffAndMovesThem) {
    TempFolder files;
    WriteOak(files);
    // An override needs no component when it sets only active or transform.
    auto file = files.Write("Orchard.json", R"({"objects": [
      {"template": "Trees/Oak", "name": "Bare", "overrides": [{"path": "Trunk/Top", "active": false}]},
      {"template": "Trees/Oak", "name": "Full", "overrides": [
        {"path": "Trunk/Top", "active": true, "component": "Marker", "fields": {"id": 12}},
        {"path": "Trunk", "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]}}]}]})");
    ComponentRegistry registry = TestRegistry();
    registry.Register<Probe>("Probe");
    Scene scene;
    LoadScene(scene, registry, file, files.Path());
    EXPECT_FALSE(scene.Find("Bare/Trunk/Top")->ActiveSelf());
    EXPECT_TRUE(scene.Find("Full/Trunk/Top")->ActiveSelf());
    EXPECT_EQ(scene.Find("Full/Trunk/Top")->GetComponent<Marker>()->Id, 12);
    EXPECT_TRUE(scene.Find("Bare/Trunk/Apple")->ActiveSelf());
    EXPECT_EQ(scene.Find("Full/Trunk")->GetTransform().LocalPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(scene.Find("Full/Trunk")->GetTransform().LocalScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(scene.Find("Bare/Trunk")->GetTransform().LocalScale(), Vector3::One());

    auto bad = files.Write("Bad.json", R"({"objects": [
      {"template": "Trees/Oak", "overrides": [{"path": "Trunk", "active": "no"}]}]})");
    Scene other;
    const AssetError error = RefusalOf([&] { LoadScene(other, registry, bad, files.Path()); });
    // Looks for the start of the place only, so it does not matter whether the error names the
    // entry or its active key.
    EXPECT_NE(std::string(error.what()).find("/objects/0/overrides/0"), std::string::npos)
        << error.what();
}

TEST(OverridesTest, SetUpIsCheckedOnceTheOverridesAreSet) {
    TempFolder files;
    files.Write("Turret.json",
                R"({"objects": [{"name": "Turret", "components": [{"type": "Aimed"}]}]})");
    // Turret.json sets no target, so a check made on the template's own values would refuse this
    // scene. The reference ../Target starts at the copy's root and may leave the copy, unlike the
    // path of an override.
    auto file = files.Write("Range.json", R"({"objects": [{"name": "Range", "children": [
      {"name": "Target"},
      {"template": "Turret", "overrides": [{"component": "Aimed", "fields": {"target": "../Target"}}]}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());
    EXPECT_EQ(scene.Find("Range/Turret")->GetComponent<Aimed>()->Target.Get(),
              &scene.Find("Range/Target")->GetTransform());
}

}  // namespace
}  // namespace crumb::test
