// The farm scene as the game ships it, driven headless through time.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/SceneLoader.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/platform/app/ScriptPlayer.hpp"
#include "engine/render/Material.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/RectTransform.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/gathering/Chocolate.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Plant.hpp"
#include "game/gathering/Wood.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/Item.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/SellPoint.hpp"
#include "tests/e2e/FarmRun.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::test::RunSeconds;

class MainSceneTest : public e2e::FarmRun {};

TEST_F(MainSceneTest, WalkingUpStartsTheGameAndTheCameraFollowsThenThePoseIsKept) {
    auto scene = Load();
    crumb::GameObject* player = scene->Find("Player");
    crumb::GameObject* start = scene->Find("GameManager/UI/StartUI");
    ASSERT_TRUE(player && start);
    ASSERT_NE(GameManager::Instance(), nullptr);
    RunSeconds(*scene, 1.0f);  // settle on the ground, start screen still up
    EXPECT_TRUE(start->ActiveSelf());
    const crumb::Vector3 from = player->GetTransform().Position();
    const crumb::Vector3 cameraFrom = crumb::Camera::Main(*scene)->GetTransform().Position();

    Walk(*scene, {0, 1}, 2.0f);
    RunSeconds(*scene, 0.5f);
    const crumb::Vector3 to = player->GetTransform().Position();
    EXPECT_FALSE(start->ActiveSelf());
    EXPECT_GT(to.z - from.z, 4.0f);  // about 3.5 m/s at full forward
    EXPECT_LT(std::abs(to.x - from.x), 0.5f);
    EXPECT_NEAR(to.y, 0.0f, 0.1f);
    EXPECT_GT(crumb::Camera::Main(*scene)->GetTransform().Position().z - cameraFrom.z, 3.0f);

    scene->Quit();
    scene.reset();
    auto again = Load();
    const crumb::Vector3 restored = again->Find("Player")->GetTransform().Position();
    EXPECT_NEAR(restored.z, to.z, 0.2f);
    EXPECT_NEAR(restored.x, to.x, 0.2f);
}

// The closed plots round the start area stand at x = ±26, z = ±22 (the fence runs round the
// whole map beyond them); the player starts in the middle.
TEST_F(MainSceneTest, TheClosedLandRoundTheStartStopsAPlayerWhoWalksAtItAndThePoseSavedIsInside) {
    struct Case {
        const char* Side;
        crumb::Vector2 Stick;
    };
    for (Case c : {Case{"north", {0, 1}}, Case{"south", {0, -1}}, Case{"east", {1, 0}},
                   Case{"west", {-1, 0}}, Case{"north-west corner", {-0.7f, 0.7f}}}) {
        SCOPED_TRACE(c.Side);
        fs::remove_all(folder);
        auto scene = Load();
        RunSeconds(*scene, 0.5f);
        Walk(*scene, c.Stick, 12.0f);  // far more than the way to the closed land
        const crumb::Vector3 at = PlayerPosition(*scene);
        EXPECT_LT(std::abs(at.x), 26.0f);
        EXPECT_LT(std::abs(at.z), 22.0f);
        EXPECT_NEAR(at.y, 0.0f, 0.1f);  // on the ground, not climbing or falling
        // It walked all the way and is standing at the rails.
        EXPECT_GT(at.x * c.Stick.x + at.z * c.Stick.y, 0.9f * 20.0f);
        scene->Quit();
        scene.reset();
        EXPECT_NEAR(PlayerPosition(*Load()).z, at.z, 0.2f);
    }
}

// Saves find their plots and slots by number, so a player's saves stay valid only while the
// shipped map numbers them the same: a change here needs a way to carry old saves over.
TEST_F(MainSceneTest, TheMapNumbersItsPlotsAndSlotsAsSavesExpect) {
    auto scene = Load();
    const auto state = nlohmann::json::parse(scene->Service<crumb::StateReport>().Write());
    std::vector<std::string> plots, slots;
    for (const auto& plot : state["plots"]) {
        EXPECT_EQ(plot["id"], plots.size());
        plots.push_back(plot["path"]);
    }
    for (const auto& slot : state["slots"]) {
        EXPECT_EQ(slot["id"], slots.size());
        slots.push_back(slot["path"]);
    }
    EXPECT_EQ(plots,
              (std::vector<std::string>{
                  "Map/Meadow", "Map/Corn Plot", "Map/Orchard", "Map/West Woods", "Map/South Farm",
                  "Map/Timber Yard", "Map/Sunflower Hill", "Map/Old Orchard", "Map/North Bakery",
                  "Map/Factory Yard", "Map/Mill Yard", "Map/Sugar Orchard", "Map/East Meadow"}));
    EXPECT_EQ(slots, (std::vector<std::string>{
                         "Map/Home", "Map/Bakery", "Map/North Bakery/Props/Oven Slot",
                         "Map/North Bakery/Props/House Slot", "Map/Factory Yard/Props/Factory Slot",
                         "Map/Mill Yard/Props/Oven Slot", "Map/East Meadow/Props/House Slot"}));
}

// A construction site saves the kind of what it built (HOUSE with a market stall, else
// OVEN_SMALL), and the next start builds that kind's template: so each site slot's building
// must be the very template of the kind it will be saved as, or the building would change at
// the next start.
TEST_F(MainSceneTest, EverySiteBuildsTheTemplateOfTheKindItIsSavedAs) {
    auto scene = Load();
    int sites = 0;
    std::vector<const BuildPoint*> slots;
    for (crumb::Transform* root : scene->Roots())
        for (const BuildPoint* slot :
             root->GetGameObject().GetComponentsInChildren<BuildPoint>(true))
            slots.push_back(slot);
    for (const BuildPoint* slot : slots) {
        if (slot->Type() != BuildData::BuildType::CONSTRACTION) continue;
        ++sites;
        SCOPED_TRACE(slot->Name());
        ASSERT_TRUE(slot->Prefab());
        crumb::GameObject& built = scene->Instantiate(*slot->Prefab());
        const auto kind = built.GetComponentInChildren<SellPoint>(true)
                              ? BuildData::BuildType::HOUSE
                              : BuildData::BuildType::OVEN_SMALL;
        EXPECT_EQ(slot->Prefab()->Path(), "Builds/" + std::string(BuildPoint::TemplateName(kind)));
        scene->Destroy(built);
    }
    EXPECT_GE(sites, 2);
}

// The start screen's words stand clear of the character, whatever the screen's shape.
TEST_F(MainSceneTest, TheStartScreenLeavesTheCharacterInView) {
    for (const crumb::Vector2 screen : {crumb::Vector2{1280, 720}, crumb::Vector2{720, 1280}}) {
        SCOPED_TRACE(testing::PrintToString(screen.x) + "x" + testing::PrintToString(screen.y));
        auto scene = Load();
        scene->Service<crumb::Input>().SetScreen(screen);
        RunSeconds(*scene, 0.5f);
        const crumb::Camera* camera = crumb::Camera::Main(*scene);
        ASSERT_NE(camera, nullptr);
        // The character's outline on screen: its capsule's extremes.
        const crumb::Vector3 feet = PlayerPosition(*scene);
        crumb::Rect character{1e9f, 1e9f, 0, 0};
        crumb::Vector2 high{-1e9f, -1e9f};
        for (float dx : {-0.35f, 0.35f})
            for (float dy : {0.0f, 2.0f})
                for (float dz : {-0.35f, 0.35f}) {
                    const crumb::Vector3 p =
                        camera->WorldToScreenPoint(feet + crumb::Vector3{dx, dy, dz});
                    character.X = std::min(character.X, p.x);
                    character.Y = std::min(character.Y, p.y);
                    high = {std::max(high.x, p.x), std::max(high.y, p.y)};
                }
        character.Width = high.x - character.X;
        character.Height = high.y - character.Y;
        for (const char* words : {"Title", "Hint"}) {
            const auto* rect = scene->Find(std::string("GameManager/UI/StartUI/") + words)
                                   ->GetComponent<crumb::RectTransform>();
            const crumb::Rect at = rect->CanvasRect();
            const bool apart = at.X > high.x || at.Max().x < character.X || at.Y > high.y ||
                               at.Max().y < character.Y;
            EXPECT_TRUE(apart) << words << " at " << at.X << "," << at.Y << " " << at.Width << "x"
                               << at.Height << "; the character at " << character.X << ","
                               << character.Y << " " << character.Width << "x" << character.Height;
        }
    }
}

TEST_F(MainSceneTest, EveryPickupHasAPanelToFlyToAndEveryPaymentAPanelToLeave) {
    auto scene = Load();
    RunSeconds(*scene, 0.1f);
    auto* hud = scene->FindObjectOfType<UIController>();
    ASSERT_NE(hud, nullptr);
    for (const char* good : {"Coin", "Wood", "Chocolate", "Wheat", "Land"}) {
        SidePanel* panel = hud->FindPanel(std::string(good) + "Panel");
        ASSERT_NE(panel, nullptr) << good;
        EXPECT_FALSE(panel->GetGameObject().ActiveSelf()) << good << ": hidden at the start";
    }
    ObjectPooler* pooler = ObjectPooler::Instance();
    ASSERT_NE(pooler, nullptr);
    for (const ObjectPooler::Pool& pool : pooler->pools) {
        SCOPED_TRACE(pool.tag);
        EXPECT_GT(pool.size, 0);
        const auto& entries = pooler->poolDictionary.at(pool.tag).Entries;
        ASSERT_FALSE(entries.empty());
        const crumb::GameObject& object = *entries.front().Object.Get();
        const std::string payment = "Pay";
        if (pool.tag.ends_with(payment)) {
            EXPECT_EQ(object.GetComponent<Item>(), nullptr) << "a payment is a plain visual";
            const std::string good = pool.tag.substr(0, pool.tag.size() - payment.size());
            EXPECT_NE(hud->FindPanel(good + "Panel"), nullptr);
        } else if (const Item* item = object.GetComponent<Item>()) {
            EXPECT_EQ(item->ItemName(), pool.tag);
            EXPECT_NE(hud->FindPanel(pool.tag + "Panel"), nullptr);
            EXPECT_NE(object.GetComponent<crumb::Rigidbody>(), nullptr);
        }
    }
}

TEST_F(MainSceneTest, EachKindOfPickupReachesTheInventoryFromTheShippedPools) {
    auto scene = Load();
    RunSeconds(*scene, 0.5f);
    ObjectPooler* pooler = ObjectPooler::Instance();
    ::Inventory& inventory = *PlayerController::Instance()->Inventory();
    const crumb::Vector3 nearby = PlayerPosition(*scene) + crumb::Vector3{2, 1, 2};
    for (const char* good : {"Chocolate", "Wood", "Wheat"}) {
        SCOPED_TRACE(good);
        crumb::GameObject* pickup = pooler->SpawnFromPool(good, nearby, {});
        ASSERT_NE(pickup, nullptr);
        Item* item = pickup->GetComponent<Item>();
        ASSERT_NE(item, nullptr);
        if (item->Kinematic) item->Move();  // held until its spawner lets it go
        RunSeconds(*scene, 3.0f);
        EXPECT_FALSE(pickup->ActiveSelf());
        EXPECT_EQ(inventory.FindItem(good).Amount, 1);
    }
}

TEST_F(MainSceneTest, EveryRendererDrawsWithAMaterialTheSceneDeclares) {
    auto scene = Load();
    const auto& library = scene->Service<crumb::MaterialLibrary>();
    int renderers = 0;
    for (crumb::Transform* root : scene->Roots()) {
        for (auto* renderer :
             root->GetGameObject().GetComponentsInChildren<crumb::MeshRenderer>(true)) {
            ++renderers;
            // An undeclared name is made on the spot, without a colour: drawn plain white.
            const auto material = library.Find(renderer->MaterialName);
            EXPECT_TRUE(material && material->HasProperty("_Color"))
                << renderer->GetGameObject().Name() << " asks for \"" << renderer->MaterialName
                << "\"";
        }
    }
    EXPECT_GT(renderers, 0);
}

// What the demo tour (scripts/play) gathers, played as the game plays it, and what the next
// start on the same data folder holds.
TEST_F(MainSceneTest, TheTourShakesChopsAndCutsAndTheNextStartHoldsWhatItGathered) {
    auto scene = Load();
    crumb::GameObject* chocolateTree = scene->Find("Map/Chocolate Trees/Chocolate Tree 1");
    crumb::GameObject* grovePoint = scene->Find("Map/Grove/Spot 2");
    crumb::GameObject* wheatField = scene->Find("Map/Land 1/Wheat Field");
    ASSERT_TRUE(chocolateTree && grovePoint && wheatField);
    const auto chocolates = chocolateTree->GetComponentsInChildren<Chocolate>().size();
    const auto logs = grovePoint->GetComponentsInChildren<Wood>().size();
    auto* field = wheatField->GetComponent<FarmlandController>();
    ASSERT_GT(chocolates, 0u);
    ASSERT_GT(logs, 0u);

    int planted = 0;
    Play(*scene, "demo.script", {}, [&] { planted = std::max(planted, field->PlantCount()); });
    std::string left;
    for (const Plant* plant : wheatField->GetComponentsInChildren<Plant>()) {
        const crumb::Vector3 at = plant->GetTransform().Position();
        left += " (" + std::to_string(at.x) + ", " + std::to_string(at.z) + ")";
    }
    EXPECT_EQ(field->PlantCount(), 0) << "plants left at" << left;
    ::Inventory& inventory = *PlayerController::Instance()->Inventory();
    EXPECT_EQ(inventory.FindItem("Chocolate").Amount, static_cast<int>(chocolates));
    EXPECT_EQ(inventory.FindItem("Wood").Amount, 3 * static_cast<int>(logs));
    EXPECT_EQ(inventory.FindItem("Wheat").Amount, planted);
    EXPECT_GT(planted, 0);
    const InventoryData gathered = inventory.Data().Copy();
    scene->Quit();
    scene.reset();

    const auto saved = SaveManager::LoadData<InventoryData>("inventory");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, gathered);
    auto again = Load();
    RunSeconds(*again, 0.1f);
    ::Inventory& restored = *PlayerController::Instance()->Inventory();
    for (const char* good : {"Chocolate", "Wood", "Wheat"})
        EXPECT_EQ(restored.FindItem(good).Amount, gathered.Copy().FindItem(good).Amount) << good;
}

// A pickup flies to the HUD as a kinematic body. Its icon is drawn near the top of the screen,
// at a point beyond and above the player, so pickups lying between the player and the camera
// fly right through it; were they solid they would carry it along.
TEST_F(MainSceneTest, PickupsFlyingThroughThePlayerLeaveItWhereItStands) {
    auto scene = Load();
    RunSeconds(*scene, 1.0f);
    const crumb::Vector3 before = PlayerPosition(*scene);
    for (int i = 0; i < 6; ++i) {
        const crumb::Vector3 behind{0.2f * static_cast<float>(i - 3), 0.15f, -1.2f};
        ObjectPooler::Instance()->SpawnFromPool("Wood", before + behind, {});
    }
    RunSeconds(*scene, 3.0f);
    EXPECT_EQ(PlayerController::Instance()->Inventory()->FindItem("Wood").Amount, 6);
    const crumb::Vector3 after = PlayerPosition(*scene);
    EXPECT_LT((after - before).Magnitude(), 0.3f);
}

}  // namespace
