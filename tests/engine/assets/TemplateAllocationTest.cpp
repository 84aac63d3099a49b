// Building copies of a template again and again allocates nothing once the first copies have been
// made and destroyed: the loader's working lists, the places it reads from, the objects' lists
// and the components all take memory the last copy gave back. It counts through
// tests/support/CountingNew.cpp, so it stands alone.

#include <gtest/gtest.h>

#include "engine/assets/Templates.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/SmallBlocks.hpp"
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

// A template preloaded at the start (the buildings a slot can take) is handed out in play without
// its file being read; one that cannot load says nothing until the game asks for it.
TEST(TemplateAllocationTest, APreloadedTemplateIsHandedOutWithoutReadingItsFile) {
    TempFolder files;
    files.Write("Builds/A Long Building Name.json",
                R"({"objects": [{"name": "Hall", "components": [{"type": "Marker"}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), files.Write("s.json", R"({"objects": []})"), files.Path());
    Templates& templates = scene.Service<Templates>();
    MessageCapture messages;
    templates.Preload("Builds/A Long Building Name");
    templates.Preload("Builds/Missing");
    EXPECT_TRUE(messages.Warnings().empty());

    const size_t before = HeapAllocations();
    const TemplateRef hall = templates.Load("Builds/A Long Building Name");
    EXPECT_EQ(HeapAllocations() - before, 0u);
    ASSERT_TRUE(hall);
    EXPECT_EQ(scene.Instantiate(*hall).Name(), "Hall");
    EXPECT_FALSE(templates.Load("Builds/Missing"));
    EXPECT_TRUE(messages.Warned("Builds/Missing"));
}

// A component asked about by type nowhere else, and one with the fields a shop's sign has: a
// text longer than a short string holds, a list, a reference to the former.
class Stamp : public Component {};
class Sign : public Component {
public:
    template <class V>
    void Reflect(V& v) {
        v("text", Text);
        v("size", SizeValue);
        v("marks", Marks);
        v("stamp", StampRef);
    }
    PooledString Text;
    Size SizeValue = Size::Small;
    PooledVector<Ref<Transform>> Marks;
    Ref<Stamp> StampRef;
};

// A template built in play (an oven on its slot) asks the heap for nothing, from its first copy
// on, once the sizes in use have grown ahead: its buttons' calls, their places and arguments,
// its long texts and lists (a text field in recycled memory; an argument keeps a short name), and
// the first lookup of a type its references make. The sizes its
// blocks take are in use by then in a game; here one copy made before growing ahead stands in.
TEST(TemplateAllocationTest, ACopyWithCallsAndTextsTakesOnlyRecycledMemory) {
    TempFolder files;
    files.Write("Shop/Counter.json", R"({"objects": [{"name": "Counter",
      "components": [
        {"type": "Sign", "fields": {"text": "fresh bread, twice a day, from the oven", "size": "Big",
          "marks": ["Shelf", "Shelf/Top Shelf"],
          "stamp": "Shelf/Top Shelf"}},
        {"type": "Caller", "fields": {"onPoke": [
          {"target": "Shelf/Top Shelf", "component": "Caller", "method": "Buy",
           "argument": {"item": "rye loaf", "amount": 2, "to": "."}},
          {"component": "Caller", "method": "Poke"}]}}],
      "children": [{"name": "Shelf", "children": [{"name": "Top Shelf",
        "components": [{"type": "Caller"}, {"type": "Stamp"}]}]}]}]})");
    ComponentRegistry registry = TestRegistry();
    registry.Register<Sign>("Sign");
    registry.Register<Stamp>("Stamp");
    Scene scene;
    LoadScene(scene, registry, files.Write("s.json", R"({"objects": [{"name": "Warm-up",
      "components": [{"type": "Sign"}, {"type": "Caller", "fields": {"onPoke": [
        {"component": "Caller", "method": "Buy", "argument": {"item": "bun", "to": "."}}]}}]}]})"),
              files.Path());
    TemplateRef counter = scene.Service<Templates>().Load("Shop/Counter");
    ASSERT_TRUE(counter);
    RunFrames(scene, 2);
    SmallBlocks::GrowAhead();

    const size_t before = HeapAllocations();
    GameObject& copy = scene.Instantiate(*counter);
    RunFrames(scene, 1);
    EXPECT_EQ(HeapAllocations() - before, 0u);

    const auto* sign = copy.GetComponent<Sign>();
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->Text, "fresh bread, twice a day, from the oven");
    EXPECT_EQ(sign->SizeValue, Size::Big);
    ASSERT_EQ(sign->Marks.size(), 2u);
    EXPECT_EQ(sign->Marks[1].Get(), copy.GetTransform().Find("Shelf/Top Shelf"));
    EXPECT_NE(sign->StampRef.Get(), nullptr);
    copy.GetComponent<Caller>()->OnPoke.Raise();
    const auto* shelf =
        copy.GetTransform().Find("Shelf/Top Shelf")->GetGameObject().GetComponent<Caller>();
    ASSERT_EQ(shelf->Bought.size(), 1u);
    EXPECT_EQ(shelf->Bought[0].Item, "rye loaf");
    EXPECT_EQ(shelf->Bought[0].Amount, 2);
    EXPECT_EQ(shelf->Bought[0].To.Get(), &copy.GetTransform());  // "." is the caller's object
    EXPECT_EQ(copy.GetComponent<Caller>()->Pokes, 1);
}

}  // namespace
}  // namespace crumb::test
