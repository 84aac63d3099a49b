#pragma once
// A small farm for the production tests, built from JSON text: the shared farm (game manager,
// timer, HUD panels, a kinematic player with its inventory, the main camera and the pools) plus
// the camera rig. Each test adds its stall or oven; the pickup templates go into the test's own
// assets folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FarmJson.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"

namespace production_test {

namespace fs = std::filesystem;

using crumb::test::PanelJson;
using crumb::test::PoolJson;
using crumb::test::StallJson;

// A falling pickup of `item` that flies to its panel by itself.
inline std::string PickupJson(const std::string& item) {
    return R"({"objects": [{"name": ")" + item + R"(", "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"Radius": 0.1}},
        {"type": "Item", "fields": {"itemName": ")" +
           item + R"(", "Kinematic": false}}]}]})";
}

class ProductionTest : public testing::Test {
protected:
    void SetUp() override {
        crumb::SetDataFolderOverride(folder / "data");
        fs::create_directories(folder / "data");
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
        for (const char* item : {"Coin", "Bread", "Bun"})
            WriteTemplate(std::string("Pickups/") + item, PickupJson(item));
        WriteTemplate("Pickups/Paid", R"({"objects": [{"name": "Paid"}]})");
    }
    void TearDown() override {
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    void WriteTemplate(const std::string& path, const std::string& json) const {
        temp.Write("assets/" + path + ".json", json);
    }

    static std::string StandardPools(int coins = 12) {
        std::string pools = PoolJson("Coin", "Pickups/Coin", coins) + ", " +
                            PoolJson("Bread", "Pickups/Bread", 6) + ", " +
                            PoolJson("Bun", "Pickups/Bun", 6);
        for (const char* paid : {"ChocolatePay", "WoodPay", "WheatPay", "CornPay"})
            pools += ", " + PoolJson(paid, "Pickups/Paid", 4);
        return pools;
    }

    // The farm with `extra` top-level objects; `pools` replaces the standard pools.
    static std::string Farm(const std::string& extra, const std::string& pools = StandardPools()) {
        std::string panels;
        for (const char* name :
             {"CoinPanel", "ChocolatePanel", "WoodPanel", "WheatPanel", "CornPanel", "RyePanel",
              "SunFlowerPanel", "BreadPanel", "BunPanel"})
            panels += (panels.empty() ? "" : ", ") + PanelJson(name);
        const std::string rig = R"(
      {"name": "Camera Rig", "components": [{"type": "CameraController"}], "children": [
        {"name": "Follow Camera", "components": [{"type": "VirtualCamera"}]},
        {"name": "Focus Camera", "active": false, "components": [{"type": "VirtualCamera"}]}]})";
        return crumb::test::FarmJson(panels, pools, rig + (extra.empty() ? "" : ", " + extra));
    }
    // Starts a run of the game on `json`; an earlier run ends first.
    void Load(const std::string& json) {
        scene.reset();
        const fs::path file = temp.Write("Farm.json", json);
        scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, file, folder / "assets");
        Frames(1);
    }

    void Run(float seconds) { crumb::test::RunSeconds(*scene, seconds); }
    void Frames(int n) { crumb::test::RunFrames(*scene, n); }

    crumb::GameObject& Object(const std::string& path) const {
        return crumb::test::ObjectAt(*scene, path);
    }
    template <class T>
    T& Get(const std::string& path) const {
        return crumb::test::ComponentAt<T>(*scene, path);
    }
    bool Active(const std::string& path) const { return Object(path).ActiveSelf(); }
    ::Inventory& Inv() const { return *PlayerController::Instance()->Inventory(); }
    int Held(const std::string& item) const { return Inv().FindItem(item).Amount; }
    void Give(const std::string& item, int amount) { Inv().AddItem(item, amount); }
    // Puts the player at `at` and lets the physics notice.
    void Put(crumb::Vector3 at) {
        Object("Player").GetTransform().SetPosition(at);
        Run(0.05f);
    }
    static int Saved(const std::string& item) {
        auto record = SaveManager::LoadData<InventoryData>("inventory");
        return record ? record->FindItem(item).Amount : -1;
    }
    bool Reported(const std::string& milestone) const {
        for (const auto& event : GameManager::Instance()->Events().Events())
            if (event == milestone) return true;
        return false;
    }

    crumb::test::TempFolder temp{"crumb-production"};
    fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
};

}  // namespace production_test
