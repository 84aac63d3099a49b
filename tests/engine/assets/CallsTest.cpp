/*
 * Checks that calls written in files reach the right component methods. Both tests write a scene,
 * load it and set off an event, one through a Button and one by raising it directly, then read
 * what the Caller components recorded. Relative targets start at the object that holds the call,
 * so copies of one template reach their own objects.
 */
#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/ui/Button.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

ComponentRegistry RegistryWithButtons() {
    ComponentRegistry registry = TestRegistry();
    // Names must not clash between the two sets, as registering one twice throws.
    RegisterEngineComponents(registry);
    return registry;
}

TEST(CallsTest, ButtonClickCallsMethodsByNameWithTheirArguments) {
    TempFolder files;
    auto file = files.Write("Farm.json", R"({"objects": [
      {"name": "Tree", "components": [{"type": "Caller"}], "children": [
        {"name": "UI", "children": [{"name": "Shake", "components": [{"type": "Button", "fields": {"OnClick": [
          {"target": "../..", "component": "Caller", "method": "Poke"},
          {"target": "/Oven", "component": "Caller", "method": "Buy",
           "argument": {"item": "Bread", "amount": 2, "to": "/Oven/Tray"}},
          {"target": "/Oven", "component": "Caller", "method": "Buy", "argument": {"item": "Cake"}}]}}]}]}]},
      {"name": "Oven", "components": [{"type": "Caller"}], "children": [{"name": "Tray"}]}]})");
    Scene scene;
    // The registry is a temporary, gone before the click below, so the loaded calls have to work
    // without it.
    LoadScene(scene, RegistryWithButtons(), file, files.Path());

    auto* button = scene.Find("Tree/UI/Shake")->GetComponent<Button>();
    auto* tree = scene.Find("Tree")->GetComponent<Caller>();
    GameObject* oven = scene.Find("Oven");
    ASSERT_TRUE(button && tree && oven);
    auto* ovenCaller = oven->GetComponent<Caller>();
    ASSERT_TRUE(button->Click());
    // The target ../.. starts at Shake and goes up past UI to Tree.
    EXPECT_EQ(tree->Pokes, 1);
    // Fatal, so that the indexing below cannot read past the end.
    ASSERT_EQ(ovenCaller->Bought.size(), 2u);
    EXPECT_EQ(ovenCaller->Bought[0].Item, "Bread");
    EXPECT_EQ(ovenCaller->Bought[0].Amount, 2);
    EXPECT_EQ(ovenCaller->Bought[0].To.Get(), oven->GetTransform().Find("Tray"));
    EXPECT_EQ(ovenCaller->Bought[1].Item, "Cake");
    EXPECT_EQ(ovenCaller->Bought[1].Amount, 1);  // left out: the struct's own default
    EXPECT_EQ(ovenCaller->Bought[1].To.Get(), nullptr);

    // The calls belong to their targets: once the oven is gone only the tree's remains.
    scene.Destroy(*oven);
    scene.RunFrame(1 / 60.0f);
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(tree->Pokes, 2);
    // Down from three: both calls on the oven have left the list by now, and the click still
    // counted as done.
    EXPECT_EQ(button->OnClick.Count(), 1u);
}

TEST(CallsTest, EachTemplateCopyCallsItsOwnComponentsUnlessItsCallsAreOverridden) {
    TempFolder files;
    files.Write("Ui/Panel.json",
                R"({"objects": [{"name": "Panel", "components": [{"type": "Caller"}],
      "children": [{"name": "Close", "components": [{"type": "Caller", "fields": {"onPoke": [
        {"target": "..", "component": "Caller", "method": "Poke"}]}}]}]}]})");
    auto file = files.Write("Shop.json", R"({"objects": [
      {"name": "Shop", "components": [{"type": "Caller"}]},
      {"template": "Ui/Panel", "name": "Left"},
      {"template": "Ui/Panel", "name": "Right"},
      {"template": "Ui/Panel", "name": "Counter", "overrides": [{"path": "Close", "component": "Caller",
        "fields": {"onPoke": [{"target": "/Shop", "component": "Caller", "method": "Poke"}]}}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());

    auto pokes = [&](const char* path) { return scene.Find(path)->GetComponent<Caller>()->Pokes; };
    // Here .. means the Panel that this Close sits in, so Left gets the poke while Right, made
    // from the same file, stays at 0.
    scene.Find("Left/Close")->GetComponent<Caller>()->OnPoke.Raise();
    scene.Find("Counter/Close")->GetComponent<Caller>()->OnPoke.Raise();
    EXPECT_EQ(pokes("Left"), 1);
    EXPECT_EQ(pokes("Right"), 0);
    EXPECT_EQ(pokes("Counter"), 0);  // its own call was replaced, not added to
    EXPECT_EQ(pokes("Shop"), 1);
}

}  // namespace
}  // namespace crumb::test
