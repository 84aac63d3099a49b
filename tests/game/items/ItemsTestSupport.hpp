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
#include "tests/support/FarmJson.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"

namespace items_test {

namespace fs = std::filesystem;

constexpr float Frame = 1.0f / 60;

using crumb::test::PanelJson;
using crumb::test::PoolJson;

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

    // Found from the tests' own fixtures, which live outside this namespace.
    static std::string FarmJson(const std::string& panels, const std::string& pools,
                                const std::string& extra = "") {
        return crumb::test::FarmJson(panels, pools, extra);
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
        return crumb::test::ObjectAt(*scene, path);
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
