#pragma once
// A small farm for the items tests, built from JSON text: the game manager with its timer and
// HUD (a start screen and side panels), the player with its inventory on a ground, the main
// camera, and an object pooler whose templates the test writes into its own assets folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace items_test {

namespace fs = std::filesystem;

constexpr float Frame = 1.0f / 60;

// A side panel under the HUD: its icon at "Layout/Icon", its count below it.
inline std::string PanelJson(const std::string& name, const std::string& extra = "",
                             bool locked = false) {
    return R"({"name": ")" + name + R"(", )" + extra + R"(
      "components": [
        {"type": "RectTransform", "fields": {"AnchorMin": [0, 1], "AnchorMax": [0, 1],
                                             "AnchoredPosition": [150, -300]}},
        {"type": "SidePanel", "fields": {"locked": )" +
           (locked ? "true" : "false") + R"(}}, {"type": "Animation"}],
      "children": [
        {"name": "Layout", "components": [{"type": "RectTransform"}], "children": [
          {"name": "Icon", "components": [{"type": "RectTransform",
                                           "fields": {"AnchoredPosition": [-40, 0]}}]}]},
        {"name": "Count", "components": [{"type": "TextLabel"}]}]})";
}

// A pool entry of the pooler.
inline std::string PoolJson(const std::string& tag, const std::string& prefab, int size) {
    return R"({"tag": ")" + tag + R"(", "prefab": ")" + prefab + R"(", "size": )" +
           std::to_string(size) + "}";
}

class ItemsTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "assets");
        crumb::SetDataFolderOverride(folder / "data");
        fs::create_directories(folder / "data");
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
        // A pickup with no body stays exactly where it is put; one with a body falls.
        WriteTemplate("Pickups/Chocolate", PickupJson("Chocolate", false, false));
        WriteTemplate("Pickups/FallingChocolate", PickupJson("Chocolate", false, true));
        WriteTemplate("Pickups/HeldChocolate", PickupJson("Chocolate", true, false));
        WriteTemplate("Pickups/Corn", PickupJson("Corn", false, false));
        WriteTemplate("Pickups/Plain", R"({"objects": [{"name": "Plain"}]})");
    }
    void TearDown() override {
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    static std::string PickupJson(const std::string& item, bool kinematic, bool body) {
        return R"({"objects": [{"name": ")" + item + R"(", "components": [)" +
               (body ? R"({"type": "Rigidbody"}, {"type": "SphereCollider",
                                                  "fields": {"Radius": 0.2}}, )"
                     : "") +
               R"({"type": "Item", "fields": {"itemName": ")" + item +
               R"(", "targetRotation": [0, 90, 0], "Kinematic": )" +
               (kinematic ? "true" : "false") + "}}]}]}";
    }

    void WriteTemplate(const std::string& path, const std::string& json) {
        const fs::path file = folder / "assets" / (path + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << json;
    }

    // The farm with these panels under the HUD and these pools; `extra` adds top-level objects.
    static std::string FarmJson(const std::string& panels, const std::string& pools,
                                const std::string& extra = "") {
        return R"({"objects": [
      {"name": "GameManager", "components": [{"type": "GameManager"}], "children": [
        {"name": "Timer", "components": [{"type": "Timer"}]},
        {"name": "UI", "components": [{"type": "UIController"}, {"type": "Canvas"},
                                      {"type": "RectTransform"}], "children": [
          {"name": "StartUI", "components": [{"type": "Canvas"}]})" +
               (panels.empty() ? "" : ", " + panels) + R"(]}]},
      {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "fields": {"Size": [60, 1, 60]}}]},
      {"name": "Player", "tag": "Player", "components": [
        {"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}},
        {"type": "CapsuleCollider", "fields": {"Center": [0, 1, 0], "Radius": 0.3, "Height": 2}},
        {"type": "PlayerController"}, {"type": "Inventory"}]},
      {"name": "Main Camera", "tag": "MainCamera",
       "transform": {"position": [0, 6, -8], "rotation": [36.87, 0, 0]},
       "components": [{"type": "Camera"}]},
      {"name": "Pool", "components": [{"type": "ObjectPooler", "fields": {"pools": [)" +
               pools + "]}}]}" + (extra.empty() ? "" : ", " + extra) + "]}";
    }

    // The farm with the coin, wood and chocolate panels and a pool of each kind of pickup.
    static std::string StandardFarm(const std::string& extra = "") {
        return FarmJson(PanelJson("CoinPanel") + ", " + PanelJson("WoodPanel") + ", " +
                            PanelJson("ChocolatePanel"),
                        PoolJson("Chocolate", "Pickups/Chocolate", 3) + ", " +
                            PoolJson("FallingChocolate", "Pickups/FallingChocolate", 3) + ", " +
                            PoolJson("HeldChocolate", "Pickups/HeldChocolate", 2) + ", " +
                            PoolJson("Corn", "Pickups/Corn", 2) + ", " +
                            PoolJson("WoodPay", "Pickups/Plain", 1) + ", " +
                            PoolJson("CoinPay", "Pickups/Plain", 2),
                        extra);
    }

    // Starts a run of the game on `json`; an earlier run ends first.
    void Load(const std::string& json) {
        scene.reset();
        const fs::path file = folder / "Farm.json";
        std::ofstream(file) << json;
        scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, file, folder / "assets");
    }

    void Run(float seconds) { crumb::test::RunSeconds(*scene, seconds); }

    ::Inventory& Inv() const { return *PlayerController::Instance()->Inventory(); }
    ObjectPooler& Pooler() const { return *ObjectPooler::Instance(); }
    SidePanel* Panel(const std::string& name) const {
        return scene->FindObjectOfType<UIController>()->FindPanel(name);
    }
    crumb::GameObject& Object(const std::string& path) const {
        crumb::GameObject* found = scene->Find(path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    crumb::Transform& PlayerTransform() const { return Object("Player").GetTransform(); }
    crumb::GameObject* Spawn(const std::string& tag, crumb::Vector3 at) {
        return Pooler().SpawnFromPool(tag, at, crumb::Quaternion::Identity());
    }
    // Where a pickup flying to `panel` is headed: 10 in front of the camera, at the icon.
    crumb::Vector3 GoalOf(const SidePanel& panel) const {
        const crumb::Vector3 icon = panel.Target()->Position();
        return crumb::Camera::Main(*scene)->ScreenToWorldPoint({icon.x, icon.y, 10});
    }

    crumb::test::TempFolder temp{"crumb-items"};
    fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
};

}  // namespace items_test
