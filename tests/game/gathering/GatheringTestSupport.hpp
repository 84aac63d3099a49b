/*
 * Gives each test a temporary folder for its assets, scene file and saved data, and a registry
 * that SetUp fills with the component types. FarmJson wraps a test's own objects into a whole
 * scene, Load starts a run on that text, and Put, Run and Frames then move the player and the
 * clock before the lookups read the result. Templates have to be written before the Load that uses
 * them. Saved data outlives a second Load within one test, as it does between two runs of the
 * game.
 */
#pragma once
// A small farm for the gathering tests, built from JSON text: the game manager with its timer
// and HUD, a kinematic player (moved by the test, so that it stands exactly where it is put)
// with an axe and a scythe, the camera rig, an on-screen joystick and a pool of pickups and
// effects. Each test adds its trees and fields; templates go into the test's own assets folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/Joystick.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"
#include "game/items/IPooledObject.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"

namespace gathering_test {

namespace fs = std::filesystem;

// Counts the hand-outs of the pooled effects it sits on.
class HandOutCounter : public crumb::Component, public IPooledObject {
public:
    // A static inside the function gives one counter to the whole program, even when several test
    // files include the header. It is returned by reference so that SetUp can put it back to zero;
    // otherwise counts would run on from test to test.
    static int& Count() {
        static int count = 0;
        return count;
    }
    void OnObjectSpawn() override { ++Count(); }
};

// A pickup of `item` with a body, so that impulses throw it; `held` waits for its release.
inline std::string PickupJson(const std::string& item, bool held) {
    // `held` becomes the item's "Kinematic" field. The item name doubles as the object's name, so
    // one argument settles both.
    return R"({"objects": [{"name": ")" + item + R"(", "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"Radius": 0.1}},
        {"type": "Item", "fields": {"itemName": ")" +
           item + R"(", "Kinematic": )" + (held ? "true" : "false") + "}}]}]}";
}

class GatheringTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before anything is loaded, so that records are read and written inside the test's
        // own folder and not where the game keeps its saves.
        crumb::SetDataFolderOverride(folder / "data");
        fs::create_directories(folder / "data");
        HandOutCounter::Count() = 0;
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
        // The dust template below refers to this type by name, and the loader can only make types
        // that the registry knows.
        registry.Register<HandOutCounter>("HandOutCounter");
        // Only chocolate starts held; wood and corn can be thrown as soon as they are handed out.
        // A test may write the same path again before it loads, to use a pickup of its own.
        WriteTemplate("Pickups/Chocolate", PickupJson("Chocolate", true));
        WriteTemplate("Pickups/Wood", PickupJson("Wood", false));
        WriteTemplate("Pickups/Corn", PickupJson("Corn", false));
        // One template serves both effect pools, "DirtyEffect" and "CornEffect", so the counter
        // adds up the hand-outs of the two.
        WriteTemplate("Effects/Dust", R"({"objects": [{"name": "Dust", "components": [
            {"type": "ParticleSystem", "fields": {"PlayOnAwake": false, "Loop": false}},
            {"type": "HandOutCounter"}]}]})");
    }
    void TearDown() override {
        // The run ends while the folder override still holds, so that whatever it saves on its way
        // out stays in the test's folder.
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    void WriteTemplate(const std::string& path, const std::string& json) const {
        // Takes the path as scenes write it, without folder or ending: "Plants/Corn" becomes
        // assets/Plants/Corn.json.
        temp.Write("assets/" + path + ".json", json);
    }

    // The farm with `extra` top-level objects; pools of `poolSize` objects each.
    static std::string FarmJson(const std::string& extra, int poolSize = 12) {
        // Writes one entry of the pooler's list. For "Corn" and the default size it gives the tag
        // "Corn", the prefab "Pickups/Corn" and the size 12.
        auto pool = [poolSize](const char* tag, const char* prefab) {
            return std::string(R"({"tag": ")") + tag + R"(", "prefab": ")" + prefab +
                   R"(", "size": )" + std::to_string(poolSize) + "}";
        };
        // The ground block is 1 high and centred at -0.5, so its top lies at y = 0, where the
        // player's feet are. The player starts at z = -30, away from what tests place near the
        // origin, so that no volume there is entered before Put. Both tools have scale zero until
        // they are taken out. The extra objects bring their own comma only when there are some, as
        // an empty text would otherwise leave a stray one in the JSON.
        return R"({"objects": [
      {"name": "GameManager", "components": [{"type": "GameManager"}], "children": [
        {"name": "Timer", "components": [{"type": "Timer"}]},
        {"name": "UI", "components": [{"type": "UIController"}], "children": [
          {"name": "StartUI", "components": [{"type": "Canvas"}]}]}]},
      {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "fields": {"Size": [80, 1, 80]}}]},
      {"name": "Player", "tag": "Player", "transform": {"position": [0, 0, -30]}, "components": [
        {"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}},
        {"type": "CapsuleCollider", "fields": {"Center": [0, 1, 0], "Radius": 0.3, "Height": 2}},
        {"type": "PlayerController", "fields": {"axe": "Hand/Axe", "scythe": "Hand/Scythe"}},
        {"type": "Inventory"}],
       "children": [{"name": "Hand", "transform": {"position": [0, 0.3, 0.4]}, "children": [
         {"name": "Axe", "transform": {"scale": [0, 0, 0]}},
         {"name": "Scythe", "tag": "Scythe", "transform": {"scale": [0, 0, 0]}, "components": [
           {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [1.2, 0.4, 1.2]}}]}]}]},
      {"name": "Main Camera", "tag": "MainCamera",
       "transform": {"position": [0, 6, -8], "rotation": [36.87, 0, 0]},
       "components": [{"type": "Camera"}]},
      {"name": "Camera Rig", "components": [{"type": "CameraController"}], "children": [
        {"name": "Follow Camera", "components": [{"type": "VirtualCamera"}]},
        {"name": "Focus Camera", "active": false, "components": [{"type": "VirtualCamera"}]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
       "children": [{"name": "Joystick", "components": [
          {"type": "RectTransform", "fields": {"AnchorMin": [0.5, 0], "AnchorMax": [0.5, 0],
                                               "AnchoredPosition": [0, 300],
                                               "SizeDelta": [300, 300]}},
          {"type": "Joystick"}],
        "children": [{"name": "Background", "components": [
            {"type": "RectTransform", "fields": {"SizeDelta": [300, 300]}}, {"type": "Image"}],
          "children": [{"name": "Handle", "components": [
            {"type": "RectTransform", "fields": {"SizeDelta": [120, 120]}},
            {"type": "Image"}]}]}]}]},
      {"name": "Pool", "components": [{"type": "ObjectPooler", "fields": {"pools": [)" +
               pool("Chocolate", "Pickups/Chocolate") + ", " + pool("Wood", "Pickups/Wood") + ", " +
               pool("Corn", "Pickups/Corn") + ", " + pool("DirtyEffect", "Effects/Dust") + ", " +
               pool("CornEffect", "Effects/Dust") + "]}}]}" + (extra.empty() ? "" : ", " + extra) +
               "]}";
    }

    // Starts a run of the game on `json`; an earlier run ends first.
    void Load(const std::string& json) {
        // Without this line the new scene would be built while the old one still lived, since an
        // assignment destroys the old value last. Two scenes would then overlap, though the player
        // and the game manager are each reached through a single Instance().
        scene.reset();
        const fs::path file = temp.Write("Farm.json", json);
        scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, file, folder / "assets");
    }

    void Run(float seconds) { crumb::test::RunSeconds(*scene, seconds); }
    void Frames(int n) { crumb::test::RunFrames(*scene, n); }
    float Now() const { return scene->GetTime().Now(); }
    // Frames of 1/60 s until `done` holds, at most `seconds`; how long after `from` it first held.
    template <class F>
    std::optional<float> When(float from, float seconds, F done) {
        // The number of frames counts from the call, while the result counts from `from`: 11
        // seconds allow 660 frames, however long ago `from` was. The condition is tested before
        // each frame, so one that comes true only after the last frame is not seen.
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            if (done()) return Now() - from;
            Frames(1);
        }
        return std::nullopt;
    }

    crumb::GameObject& Object(const std::string& path) const {
        return crumb::test::ObjectAt(*scene, path);
    }
    template <class T>
    T& Get(const std::string& path) const {
        return crumb::test::ComponentAt<T>(*scene, path);
    }
    // Usable only while a loaded farm is running, as there is no player to point to before Load.
    PlayerController& Player() const { return *PlayerController::Instance(); }
    crumb::Collider& PlayerCollider() const { return Get<crumb::CapsuleCollider>("Player"); }
    // Puts the player at `at` and lets the physics notice.
    void Put(crumb::Vector3 at) {
        // Sets the position directly, with no walk in between, so volumes on the way are not
        // crossed. The 0.05 s are three frames, which give the physics time to report what was
        // entered or left.
        Object("Player").GetTransform().SetPosition(at);
        Run(0.05f);
    }
    int Held(const std::string& item) const { return Player().Inventory()->FindItem(item).Amount; }
    bool Reported(const std::string& milestone) const {
        // Looks for the exact name among the events recorded so far; how often or in which order
        // they came is not told.
        for (const auto& event : GameManager::Instance()->Events().Events())
            if (event == milestone) return true;
        return false;
    }
    bool ToolOut(const char* tool) const {
        // Compares with exactly one, so a tool that is still growing or shrinking counts as put
        // away.
        return Object(std::string("Player/Hand/") + tool).GetTransform().LocalScale() ==
               crumb::Vector3::One();
    }
    crumb::Input& Input() const { return scene->Service<crumb::Input>(); }
    crumb::Joystick& Stick() const { return Get<crumb::Joystick>("Canvas/Joystick"); }

    // The order of these members matters: `folder` is made from `temp` and must follow it. The
    // scene comes last and is therefore destroyed first, while the registry and the folder still
    // exist, even if TearDown has not reset it.
    crumb::test::TempFolder temp{"crumb-gathering"};
    fs::path folder = temp.Path();
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
};

}  // namespace gathering_test
