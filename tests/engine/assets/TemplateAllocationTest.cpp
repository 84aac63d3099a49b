// Building copies of a template again and again allocates nothing once the first copies have been
// made and destroyed: the loader's working lists, the places it reads from, the objects' lists
// and the components all take memory the last copy gave back. It counts through
// tests/support/CountingNew.cpp, so it stands alone.

#include <gtest/gtest.h>

#include "engine/assets/Templates.hpp"
#include "tests/support/CountingNew.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

TEST(TemplateAllocationTest, CopiesMadeAndDestroyedAgainAllocateNothingOnceWarm) {
    TempFolder files;
    files.Write("Parts/Wheel.json", R"({"objects": [{"name": "Wheel",
      "components": [{"type": "Marker", "fields": {"id": 1}}]}]})");
    files.Write("Carts/Cart.json", R"({"objects": [{"name": "Cart",
      "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
      "components": [{"type": "Everything", "fields": {"count": 7, "speed": 1.5, "flag": true,
        "label": "cart", "v3": [1, 2, 3], "turn": [0, 90, 0], "tint": "#ff8000", "size": "Big",
        "object": "Seat", "transform": "Seat/Back", "marker": "Front Wheel",
        "prefab": "Parts/Wheel"}}],
      "children": [
        {"name": "Seat", "children": [{"name": "Back", "tag": "Player",
          "components": [{"type": "Follower", "fields": {"target": "../..", "next": "Parts/Wheel"}}]}]},
        {"name": "Front Wheel", "template": "Parts/Wheel",
          "overrides": [{"component": "Marker", "fields": {"id": 2}}]},
        {"name": "Rear Wheel", "template": "Parts/Wheel"}
      ]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), files.Write("s.json", R"({"objects": []})"), files.Path());
    TemplateRef cart = scene.Service<Templates>().Load("Carts/Cart");
    ASSERT_TRUE(cart);

    auto cycle = [&] {
        GameObject& copy = scene.Instantiate(*cart);
        RunFrames(scene, 1);
        scene.Destroy(copy);
        RunFrames(scene, 1);
    };
    EXPECT_EQ(AllocationsOnceWarm(cycle, 3, 20), 0u);

    // A copy made now is whole: fields, references inside the copy, overrides, a nested copy.
    GameObject& copy = scene.Instantiate(*cart);
    const auto* everything = copy.GetComponent<Everything>();
    ASSERT_NE(everything, nullptr);
    EXPECT_EQ(everything->Count, 7);
    EXPECT_EQ(everything->Label, "cart");
    EXPECT_EQ(everything->SizeValue, Size::Big);
    EXPECT_EQ(everything->Object.Get(), &copy.GetTransform().Find("Seat")->GetGameObject());
    EXPECT_EQ(everything->TransformRef.Get(), copy.GetTransform().Find("Seat/Back"));
    EXPECT_EQ(everything->MarkerRef->Id, 2);
    EXPECT_EQ(copy.GetTransform().Find("Rear Wheel")->GetGameObject().GetComponent<Marker>()->Id,
              1);
    EXPECT_EQ(copy.GetTransform()
                  .Find("Seat/Back")
                  ->GetGameObject()
                  .GetComponent<Follower>()
                  ->Target.Get(),
              &copy.GetTransform());
    EXPECT_EQ(copy.GetTransform().LocalScale(), Vector3(2, 2, 2));
}

}  // namespace
}  // namespace crumb::test
