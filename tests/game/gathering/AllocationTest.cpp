// A shaking tree's work in its physics steps allocates nothing in steady play: the steps of a
// second shaking, with a drop among them, once the first has warmed every list up. The steps
// are called directly, so that only the tree's work is counted, not the rest of the frame; the
// pickups have no body, so that handing one out does not wake the physics. It counts through
// tests/support/CountingNew.cpp, so it stands alone.

#include <gtest/gtest.h>

#include <string>

#include "engine/animation/Animator.hpp"
#include "engine/assets/Templates.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Plant.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/gathering/TreeController.hpp"
#include "tests/game/gathering/GatheringTestSupport.hpp"
#include "tests/support/CountingNew.hpp"

namespace {

const char* const ChocolateTree = R"({"name": "Tree", "components": [
    {"type": "BoxCollider", "fields": {"IsTrigger": true, "Center": [0, 2, 0], "Size": [5, 4, 5]}},
    {"type": "ShakeTree", "fields": {"slider": "UI/SliderPanel/Slider"}}],
  "children": [
    {"name": "UI", "children": [{"name": "Button", "components": [{"type": "Button"}]},
      {"name": "SliderPanel", "children": [{"name": "Slider", "components": [{"type": "Slider"}]}]}]},
    {"name": "A", "transform": {"position": [0, 2.5, 0.6]}, "components": [{"type": "Chocolate"}]},
    {"name": "B", "transform": {"position": [0.5, 2.5, 0.6]}, "components": [{"type": "Chocolate"}]}]})";

class AllocationTest : public gathering_test::GatheringTest {};

TEST_F(AllocationTest, TheStepsOfASecondShakingAllocateNothing) {
    WriteTemplate("Pickups/Chocolate", R"({"objects": [{"name": "Chocolate", "components": [
        {"type": "Item", "fields": {"itemName": "Chocolate", "Kinematic": true}}]}]})");
    Load(FarmJson(ChocolateTree));
    ShakeTree& tree = Get<ShakeTree>("Tree");
    Input().SetJoystickOverride({1, 0});
    for (int shaking = 1; shaking <= 2; ++shaking) {
        Put({0, 0, -20});
        Put({0, 0, -2});
        tree.Shake();
        crumb::test::RunPhysicsSteps(*scene, 5);
        const size_t before = crumb::test::HeapAllocations();
        for (int step = 0; step < 15; ++step)  // the tenth counted step drops one
            tree.OnFixedUpdate();
        const size_t made = crumb::test::HeapAllocations() - before;
        ASSERT_EQ(tree.Amount(), 1);
        if (shaking == 2) {
            EXPECT_EQ(made, 0u);
        }
        while (tree.Amount() > 0)
            crumb::test::RunPhysicsSteps(*scene, 1);
        Run(12.0f);
    }
}

// The player's first swing of each tool, and its end, take no memory: the users' lists were
// made with the player.
TEST_F(AllocationTest, TheFirstUseOfEachToolAllocatesNothing) {
    Load(FarmJson(ChocolateTree));
    const crumb::Object& user = Get<ShakeTree>("Tree");
    const size_t before = crumb::test::HeapAllocations();
    Player().CutTree(user, true);
    Player().CutPlant(user, true);
    Player().CutTree(user, false);
    Player().CutPlant(user, false);
    EXPECT_EQ(crumb::test::HeapAllocations() - before, 0u);
}

// What a plot opened in play brings: each copy of it, made and destroyed again, takes only the
// memory the last copy gave back, its copied fields (names longer than a string keeps in place,
// lists), the lists its parts fill as they are made and start, and the animator's.
TEST_F(AllocationTest, CopiesOfPlotsMadeInPlayAllocateNothingOnceWarm) {
    WriteTemplate("Trees/Stump", R"({"objects": [{"name": "Stump"}]})");
    WriteTemplate("Plots/Grove", R"({"objects": [{"name": "Grove", "components": [
        {"type": "TreeController", "fields": {"trees": ["Trees/Stump", "Trees/Stump"]}}],
      "children": [{"name": "P1", "components": [{"type": "SpawnPoint"}]},
                   {"name": "P2", "components": [{"type": "SpawnPoint"}]}]}]})");
    WriteTemplate("Plots/Orchard", std::string(R"({"objects": [)") + ChocolateTree + "]}");
    WriteTemplate("Plots/Patch", R"({"objects": [{"name": "Patch", "components": [
        {"type": "Plant", "fields": {"itemName": "Strawberries", "effectName": "StrawberryDust"}}]}]})");
    WriteTemplate("Plots/Mill", R"({"objects": [{"name": "Mill", "components": [
        {"type": "Animator", "fields": {"Controller": "animators/Player.controller.json"}}]}]})");
    WriteTemplate("Plots/Stall", R"({"objects": [{"name": "Stall", "components": [
        {"type": "SellPoint", "fields": {"items": [{"Name": "Strawberry Cake", "Coin": 12},
                                                   {"Name": "Chocolate Bread", "Coin": 9}]}}],
      "children": [{"name": "SpawnPoint"}, {"name": "HUD"}]}]})");
    Load(FarmJson(""));
    Run(1.5f);  // plots open in play, after the game manager grew memory ahead at start-up
    for (const char* plot :
         {"Plots/Grove", "Plots/Orchard", "Plots/Patch", "Plots/Mill", "Plots/Stall"}) {
        SCOPED_TRACE(plot);
        const crumb::TemplateRef made = scene->Service<crumb::Templates>().Load(plot);
        ASSERT_TRUE(made);
        crumb::GameObject* copy = nullptr;
        auto cycle = [&] {
            if (copy) scene->Destroy(*copy);
            copy = &scene->Instantiate(*made);
            Frames(1);
        };
        EXPECT_EQ(crumb::test::AllocationsOnceWarm(cycle, 3, 10), 0u);
        // The last copy is whole.
        if (auto* grove = copy->GetComponent<TreeController>()) {
            EXPECT_EQ(grove->Points().size(), 2u);
        }
        if (auto* tree = copy->GetComponent<ShakeTree>()) {
            EXPECT_EQ(tree->Hanging().size(), 2u);
        }
        if (auto* plant = copy->GetComponent<Plant>()) {
            EXPECT_EQ(plant->ItemName(), "Strawberries");
        }
        if (auto* animator = copy->GetComponent<crumb::Animator>()) {
            EXPECT_GT(animator->LayerCount(), 0u);
        }
    }
}

}  // namespace
