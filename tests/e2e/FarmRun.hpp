#pragma once
// The farm scene as the game ships it, run headless on a data folder of its own: starts of the
// game on that folder, scripts played into it the way the app plays them, and what the player
// holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/platform/app/ScriptPlayer.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace e2e {

namespace fs = std::filesystem;

class FarmRun : public testing::Test {
protected:
    void SetUp() override {
        crumb::SetDataFolderOverride(folder);
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    }
    void TearDown() override { crumb::ClearDataFolderOverride(); }

    std::unique_ptr<crumb::Scene> Load() {
        auto scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, crumb::DefaultAssetsRoot() / "scenes/Main.json");
        return scene;
    }
    static crumb::Vector3 PlayerPosition(const crumb::Scene& scene) {
        return scene.Find("Player")->GetTransform().Position();
    }
    static void Walk(crumb::Scene& scene, crumb::Vector2 stick, float seconds) {
        scene.Service<crumb::Input>().SetJoystickOverride(stick);
        crumb::test::RunSeconds(scene, seconds);
        scene.Service<crumb::Input>().ClearJoystickOverride();
    }
    static int Held(const std::string& good) {
        return PlayerController::Instance()->Inventory()->FindItem(good).Amount;
    }

    // Plays assets/scripts/NAME into `scene` as the app's loop does, calling `eachFrame` after
    // every frame, until the script quits or `stop` says so (checked after every frame). The
    // scene is left running: quitting is the caller's. Returns whether the script quit.
    static bool Play(crumb::Scene& scene, const std::string& name,
                     const std::function<bool()>& stop = {},
                     const std::function<void()>& eachFrame = {}) {
        crumb::ScriptPlayer script(
            scene, crumb::LoadScript(crumb::DefaultAssetsRoot() / "scripts" / name));
        const crumb::Time& time = scene.GetTime();
        while (!script.QuitRequested() && !script.Error() && time.NowPrecise() < 600.0) {
            script.Prepare(time.FrameCount() + 1, time.NowPrecise() + crumb::test::FrameTime);
            scene.RunFrame(crumb::test::FrameTime);
            script.FinishFrame();
            if (eachFrame) eachFrame();
            if (stop && stop()) return false;
        }
        EXPECT_FALSE(script.Error()) << *script.Error();
        EXPECT_TRUE(script.QuitRequested()) << name << " never quits";
        return script.QuitRequested();
    }

    const crumb::test::TempFolder temp{"crumbfield-e2e"};
    const fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
};

}  // namespace e2e
