/*
 * Turns small JSON scenes and templates into live objects and checks the fields, hierarchy, start
 * order and references that come out. Each test writes its files into a TempFolder first, because
 * loading reads them from there. The folder's path is also the assets root, so a template named
 * "Builds/Box" is the file Builds/Box.json under it. LoadScene fills a Scene directly, while the
 * test of self-referring copies asks an AssetLibrary for a template and instantiates it by hand.
 * TestRegistry supplies the component types that the "type" entries name.
 */
#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

// Holder comes before Target in the list yet refers to it and to its child, so references can only
// be settled once the later objects exist. Target carries two Markers to show which one a
// reference by component type picks.
constexpr const char* EveryKindScene = R"({
  "objects": [
    {
      "name": "Holder",
      "components": [{
        "type": "Everything",
        "fields": {
          "count": -7, "level": 200, "speed": 2.5, "flag": true, "label": "Oven Small",
          "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
          "turn": [0, 90, 0], "tint": "#ff800040", "size": "Big",
          "ints": [3, 1, 2], "flags": [true, false, true],
          "points": [[0, 0, 1], [0, 1, 0]],
          "prices": [{"item": "Wheat", "amount": 3}, {"item": "Bread", "amount": 12}],
          "object": "/Target", "transform": "../Target/Child", "marker": "/Target",
          "transforms": ["/Target", ".", null],
          "prefab": "Builds/Box"
        }
      }]
    },
    {
      "name": "Target",
      "components": [{"type": "Marker", "fields": {"id": 1}}, {"type": "Marker", "fields": {"id": 2}}],
      "children": [{"name": "Child"}]
    }
  ]
})";

TEST(SceneLoaderTest, LoadsEveryFieldKind) {
    TempFolder files;
    // The template has to be on disk before LoadScene runs, since Holder's "prefab" field names
    // it.
    files.Write("Builds/Box.json", R"({"objects": [{"name": "Box"}]})");
    auto scene = std::make_unique<Scene>();
    LoadScene(*scene, TestRegistry(), files.Write("scenes/All.json", EveryKindScene), files.Path());

    GameObject* target = scene->Find("Target");
    ASSERT_NE(target, nullptr);
    auto* e = scene->Find("Holder")->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Count, -7);
    EXPECT_EQ(e->Level, 200);
    EXPECT_FLOAT_EQ(e->Speed, 2.5f);
    EXPECT_TRUE(e->Flag);
    EXPECT_EQ(e->Label, "Oven Small");
    EXPECT_EQ(e->V2, (Vector2{1, 2}));
    EXPECT_EQ(e->V3, (Vector3{1, 2, 3}));
    EXPECT_EQ(e->V4, (Vector4{1, 2, 3, 4}));
    // Angles in the file are degrees: 90 about the y axis carries forward onto right. The
    // comparison is approximate because a rotation leaves rounding errors.
    EXPECT_TRUE(Vector3::Approximately(e->Turn * Vector3::Forward(), Vector3::Right()));
    EXPECT_FLOAT_EQ(e->Tint.r, 1.0f);
    // Colour text is read as pairs of hex digits in the order r, g, b, a, each divided by 255. For
    // "#ff800040" that is 255, 128, 0 and 64, so green is about 0.502 and alpha about 0.251.
    EXPECT_NEAR(e->Tint.g, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(e->Tint.b, 0.0f);
    EXPECT_NEAR(e->Tint.a, 64 / 255.0f, 1e-6);
    EXPECT_EQ(e->SizeValue, Size::Big);
    EXPECT_EQ(e->Ints, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(e->Flags, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(e->Points.size(), 2u);
    EXPECT_EQ(e->Points[1], Vector3::Up());
    ASSERT_EQ(e->Prices.size(), 2u);
    EXPECT_EQ(e->Prices[1].Item, "Bread");
    EXPECT_EQ(e->Prices[1].Amount, 12);
    // A leading slash starts the path at the top of the scene, whatever object holds the field.
    EXPECT_EQ(e->Object.Get(), target);
    // Without the slash the path starts at the object holding the field: ".." leaves Holder for
    // the top level, then Target/Child leads down again.
    EXPECT_EQ(e->TransformRef.Get(), target->GetTransform().Find("Child"));
    ASSERT_TRUE(e->MarkerRef);
    EXPECT_EQ(e->MarkerRef->Id, 1);  // the first Marker on the object
    ASSERT_EQ(e->Transforms.size(), 3u);
    EXPECT_EQ(e->Transforms[0].Get(), &target->GetTransform());
    EXPECT_EQ(e->Transforms[1].Get(), &e->GetTransform());
    // A null entry keeps its place in the list as an empty reference, so the size stays 3 and
    // later indexes would not shift.
    EXPECT_FALSE(e->Transforms[2]);
    ASSERT_TRUE(e->Prefab);
    EXPECT_EQ(e->Prefab->Path(), "Builds/Box");
    // The scene text has no value for this member, so loading must leave it as it was.
    EXPECT_EQ(e->Keep, 42);

    // The template stays usable after the loader is gone.
    GameObject& box = scene->Instantiate(*e->Prefab);
    EXPECT_EQ(box.Name(), "Box");
}

TEST(SceneLoaderTest, BuildsHierarchyWithTagsActivityAndLocalTransforms) {
    TempFolder files;
    auto file = files.Write("scenes/S.json", R"({"objects": [
      {"name": "Root", "tag": "Player", "transform": {"position": [1, 0, 0], "scale": [2, 2, 2]},
       "children": [
         {"name": "Off", "active": false, "children": [{"name": "Deep"}]},
         {"name": "Turned", "transform": {"position": [0, 0, 1], "rotation": [0, 90, 0]}}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());

    GameObject* root = scene.Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Tag(), "Player");
    GameObject& off = root->GetTransform().Find("Off")->GetGameObject();
    EXPECT_FALSE(off.ActiveSelf());
    GameObject& deep = off.GetTransform().Find("Deep")->GetGameObject();
    // Deep's own flag stays true under an inactive parent; only the flag for the whole hierarchy
    // turns false. Writing the parent's state into the children would lose the difference.
    EXPECT_TRUE(deep.ActiveSelf());
    EXPECT_FALSE(deep.ActiveInHierarchy());
    Transform& turned = *root->GetTransform().Find("Turned");
    EXPECT_EQ(turned.GetGameObject().Tag(), "Untagged");
    // Root's scale applies to the child's position before Root's own is added: (0, 0, 1) times 2
    // is (0, 0, 2), and adding (1, 0, 0) gives (1, 0, 2).
    EXPECT_TRUE(Vector3::Approximately(turned.Position(), {1, 0, 2}));
    EXPECT_TRUE(Vector3::Approximately(turned.Forward(), Vector3::Right()));
    // Turned gives no scale of its own, so its world scale is Root's 2 on each axis.
    EXPECT_TRUE(Vector3::Approximately(turned.LossyScale(), {2, 2, 2}));
}

TEST(SceneLoaderTest, CreatesEverythingBeforeStartingAnythingInExecutionOrder) {
    TempFolder files;
    auto file = files.Write("scenes/Order.json", R"({"objects": [
      {"name": "A", "components": [{"type": "Recorder"}],
       "children": [{"name": "B", "components": [{"type": "EarlyRecorder"}]}]},
      {"name": "Hidden", "active": false, "components": [{"type": "Recorder"}]},
      {"name": "C", "components": [{"type": "Recorder"}, {"type": "EarlyRecorder"}]}]})");
    // The log belongs to the type and not to a scene, so entries left by an earlier test would
    // otherwise be counted here.
    Recorder::Log().clear();
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());
    // B's EarlyRecorder goes ahead of A's Recorder, although A is its parent and comes first in
    // the file. The second create pass entry for C still precedes the first start, so a start may
    // rely on all active components being created. Hidden is inactive and logs nothing. No frame
    // is run here, so both phases are over when LoadScene returns.
    EXPECT_EQ(Recorder::Log(),
              (std::vector<std::string>{"B:create", "C:create", "A:create", "C:create", "B:start",
                                        "C:start", "A:start", "C:start"}));
}

TEST(SceneLoaderTest, TemplateCopiesReferToThemselves) {
    TempFolder files;
    files.Write("Things/Turret.json", R"({"objects": [{"name": "Turret",
      "components": [{"type": "Follower", "fields": {"target": "Barrel/Tip", "next": "Things/Turret"}}],
      "children": [{"name": "Barrel", "children": [{"name": "Tip"}]}]}]})");
    AssetLibrary library(TestRegistry(), files.Path());
    // The template's "next" field names its own path, so a load that opened the file afresh at
    // each mention would never end.
    TemplateRef turret = library.LoadTemplate("Things/Turret");
    EXPECT_EQ(library.LoadTemplate("Things/Turret").Get(), turret.Get());  // loaded once

    Scene scene;
    GameObject& holder = scene.CreateObject("Holder");
    // One copy goes under a parent and one at the top of the scene. "Barrel/Tip" is relative to
    // the copy, so where the copy is placed must not change what it finds.
    GameObject& first = scene.Instantiate(*turret, &holder.GetTransform());
    GameObject& second = scene.Instantiate(*turret);
    auto* a = first.GetComponent<Follower>();
    auto* b = second.GetComponent<Follower>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first.GetTransform().Parent(), &holder.GetTransform());
    EXPECT_EQ(a->Target.Get(), first.GetTransform().Find("Barrel/Tip"));
    EXPECT_EQ(b->Target.Get(), second.GetTransform().Find("Barrel/Tip"));
    EXPECT_NE(a->Target.Get(), b->Target.Get());
    EXPECT_EQ(a->Next.Get(), turret.Get());  // a template may name itself in a field
}

TEST(SceneLoaderTest, PlacesTemplateCopiesWithOverridesAndExtras) {
    TempFolder files;
    files.Write("Builds/House.json", R"({"objects": [{"name": "House", "tag": "Building",
      "components": [{"type": "Marker", "fields": {"id": 5}}], "children": [{"name": "Door"}]}]})");
    // Street's own components point at children that come from placed templates: "House" gets its
    // name from the template, and "Corner/Sign" exists only as an extra added to the second
    // placement. These references need the nested copies and their extras in place first.
    files.Write("Builds/Street.json", R"({"objects": [{"name": "Street",
      "components": [{"type": "Follower", "fields": {"target": "Corner/Sign"}},
                     {"type": "Everything", "fields": {"marker": "House"}}],
      "children": [
        {"template": "Builds/House"},
        {"template": "Builds/House", "name": "Corner", "transform": {"position": [4, 0, 0]},
         "components": [{"type": "Marker", "fields": {"id": 6}}], "children": [{"name": "Sign"}]}]}]})");
    // This placement replaces the tag but gives no name, so the object is still called Street and
    // "/Street" can find it.
    auto file = files.Write("scenes/Town.json", R"({"objects": [
      {"template": "Builds/Street", "tag": "Road"},
      {"name": "Mayor", "components": [{"type": "Everything", "fields": {"object": "/Street"}}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());

    GameObject* street = scene.Find("Street");
    ASSERT_NE(street, nullptr);
    EXPECT_EQ(street->Tag(), "Road");
    Transform* house = street->GetTransform().Find("House");
    Transform* corner = street->GetTransform().Find("Corner");
    ASSERT_TRUE(house && corner);
    EXPECT_EQ(house->GetGameObject().Tag(), "Building");
    EXPECT_NE(house->Find("Door"), nullptr);
    EXPECT_NE(corner->Find("Door"), nullptr);
    EXPECT_TRUE(Vector3::Approximately(corner->LocalPosition(), {4, 0, 0}));
    // Components listed with a placement are added after the template's own and do not replace
    // them. Corner therefore holds Marker 5 from House.json, then Marker 6.
    std::vector<Marker*> cornerMarkers;
    corner->GetGameObject().GetComponents(cornerMarkers);
    ASSERT_EQ(cornerMarkers.size(), 2u);
    EXPECT_EQ(cornerMarkers[1]->Id, 6);
    EXPECT_EQ(street->GetComponent<Follower>()->Target.Get(), corner->Find("Sign"));
    EXPECT_EQ(street->GetComponent<Everything>()->MarkerRef->Id, 5);
    EXPECT_EQ(scene.Find("Mayor")->GetComponent<Everything>()->Object.Get(), street);
}

}  // namespace
}  // namespace crumb::test
