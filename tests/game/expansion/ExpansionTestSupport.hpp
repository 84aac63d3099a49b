#pragma once
// A small map for the expansion tests, built from JSON text: the farm of tests/support (game
// manager, timer, HUD, the player with its inventory) and the plots each test adds, usually
// under one ground registry. Touches of a plot's block are handed to the plot directly, as the
// physics would after its step.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/AssetError.hpp"
#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/expansion/Land.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FarmJson.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"

namespace expansion_test {

namespace fs = std::filesystem;

struct PlotSettings {
    int Amount = 10;
    bool LabelShown = true;
    std::string Props;      // objects below "Props", as JSON
    std::string PropPaths;  // the "props" field's paths, as JSON
    std::string NextLands;  // the "nextLands" field's paths, as JSON
    std::string Extra;      // more fields of the Land, as JSON with a leading comma
    float HudScale = 1;     // a world canvas is drawn small
};

// A plot: a block with a price label (its text "?" until the plot sets it), a hidden ground and
// hidden props.
inline std::string PlotJson(const std::string& name, const PlotSettings& s = {}) {
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "BoxCollider", "fields": {"Size": [4, 1, 4]}},
        {"type": "Land", "fields": {"amount": )" +
           std::to_string(s.Amount) + R"(, "props": [)" + s.PropPaths + R"(], "nextLands": [)" +
           s.NextLands + "]" + s.Extra + R"(}}],
      "children": [
        {"name": "HUD", "active": )" +
           (s.LabelShown ? "true" : "false") + R"(, "transform": {"scale": [)" +
           std::to_string(s.HudScale) + ", " + std::to_string(s.HudScale) + ", " +
           std::to_string(s.HudScale) + R"(]},
         "components": [{"type": "Canvas", "fields": {"Mode": "WorldSpace"}}],
         "children": [{"name": "Price", "components": [{"type": "Popup"}, {"type": "TextLabel",
                                                        "fields": {"Text": "?"}}]}]},
        {"name": "Locked"},
        {"name": "Ground", "active": false, "transform": {"scale": [0, 0, 0]}},
        {"name": "Props", "active": false, "children": [)" +
           s.Props + "]}]}";
}

class ExpansionTest : public testing::Test {
protected:
    void SetUp() override {
        crumb::SetDataFolderOverride(folder / "data");
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "assets");
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    }
    void TearDown() override {
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    void WriteTemplate(const std::string& path, const std::string& json) const {
        temp.Write("assets/" + path + ".json", json);
    }
    // The farm with these top-level objects and a pool-free HUD with coin, wood and land panels.
    static std::string MapJson(const std::string& objects) {
        return crumb::test::FarmJson(crumb::test::PanelJson("CoinPanel") + ", " +
                                         crumb::test::PanelJson("WoodPanel") + ", " +
                                         crumb::test::PanelJson("LandPanel"),
                                     "", objects);
    }
    // The farm with these plots under a registry "Map", and `others` beside it.
    static std::string GroundJson(const std::string& plots, const std::string& others = "") {
        return MapJson(R"({"name": "Map", "components": [{"type": "GroundController"}],
                           "children": [)" +
                       plots + "]}" + (others.empty() ? "" : ", " + others));
    }

    // Starts a run of the game on `json`; an earlier run quits first, saving what it keeps.
    void Load(const std::string& json) {
        Quit();
        const fs::path file = temp.Write("Map.json", json);
        scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, file, folder / "assets");
    }
    void Quit() {
        if (scene) scene->Quit();
        scene.reset();
    }
    crumb::AssetError Refusal(const std::string& json) {
        return crumb::test::RefusalOf([&] { Load(json); });
    }

    void Run(float seconds) { crumb::test::RunSeconds(*scene, seconds); }
    void Frames(int n) { crumb::test::RunFrames(*scene, n); }
    float Now() const { return scene->GetTime().Now(); }

    crumb::GameObject& Object(const std::string& path) const {
        return crumb::test::ObjectAt(*scene, path);
    }
    Land& Plot(const std::string& path) const {
        Land* found = Object(path).GetComponent<Land>();
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    ::Inventory& Held() const { return *PlayerController::Instance()->Inventory(); }
    std::string Label(const std::string& plot) const {
        return std::string(Object(plot + "/HUD/Price").GetComponent<crumb::TextLabel>()->Text());
    }
    bool LabelShown(const std::string& plot) const { return Object(plot + "/HUD").ActiveSelf(); }
    bool Blocked(const std::string& plot) const {
        return Object(plot).GetComponent<crumb::BoxCollider>() != nullptr;
    }
    bool Reported(const std::string& milestone) const {
        for (const auto& event : GameManager::Instance()->Events().Events())
            if (event == milestone) return true;
        return false;
    }

    // The player starts or stops pushing against the block of the plot (or site) at `path`.
    template <class Block = Land>
    void Touch(const std::string& path, bool touching) {
        crumb::Collision collision;
        collision.ThisCollider = Object(path).GetComponent<crumb::Collider>();
        collision.Other = Object("Player").GetComponent<crumb::CapsuleCollider>();
        Block* block = Object(path).GetComponent<Block>();
        ASSERT_NE(block, nullptr) << path;
        if (touching)
            block->OnCollisionEnter(collision);
        else
            block->OnCollisionExit(collision);
    }

    crumb::test::TempFolder temp{"crumb-expansion"};
    fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
};

}  // namespace expansion_test
