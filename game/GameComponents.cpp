/*
 * Fills a registry with the game's component types, the enumerations their fields use and the
 * methods that can be called by name. The text given in each call is the key, and the template
 * argument or member pointer beside it is what the key stands for. The compiler checks the C++
 * side but not the text, so a misspelt key still builds. Nothing is kept here between calls: the
 * registry belongs to the caller, who fills it before loading scenes or templates with it, as the
 * scene fuzzer does after adding the engine's components to the same one.
 */
#include "game/GameComponents.hpp"

#include "engine/assets/ComponentRegistry.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/GroundController.hpp"
#include "game/expansion/Land.hpp"
#include "game/gathering/Chocolate.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Plant.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/gathering/SpawnPoint.hpp"
#include "game/gathering/Tree.hpp"
#include "game/gathering/TreeController.hpp"
#include "game/gathering/Wood.hpp"
#include "game/items/HUDTrigger.hpp"
#include "game/items/InteractionPoint.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/Item.hpp"
#include "game/items/LookAtCamera.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/Popup.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/CameraController.hpp"
#include "game/player/CheckTransparentLayers.hpp"
#include "game/player/FlightSpin.hpp"
#include "game/player/PlayerController.hpp"
#include "game/player/RotatingObject.hpp"
#include "game/player/SafeAreaFilter.hpp"
#include "game/player/ThirdPersonCharacter.hpp"
#include "game/player/TransparentLayer.hpp"
#include "game/player/UpdateInteractiveObjects.hpp"
#include "game/player/WalkCycle.hpp"
#include "game/player/demo/CameraController.hpp"
#include "game/player/demo/PlayerController.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/CookItem.hpp"
#include "game/production/Oven.hpp"
#include "game/production/SellPoint.hpp"
#include "game/production/UpgradeItem.hpp"
#include "game/settings/SettingsPanel.hpp"

// A new component needs both its include above and a line here. The keys are separate from the C++
// names: renaming a class leaves its key as it was, and changing a key leaves files that hold the
// old text without a match. Keep keys distinct from the engine's too, since both sets can share
// one registry.
void RegisterGameComponents(crumb::ComponentRegistry& registry) {
    registry.Register<GameManager>("GameManager");
    registry.Register<Timer>("Timer");
    registry.Register<UIController>("UIController");
    registry.Register<SidePanel>("SidePanel");
    // Each name is paired with its enumerator explicitly, so reordering the enumeration does not
    // disturb the pairs. A newly added value has no name until it gets a row here.
    registry.RegisterEnum<crumb::JoystickPlacement>(
        "JoystickPlacement", {{"Centre", crumb::JoystickPlacement::Centre},
                              {"Left", crumb::JoystickPlacement::Left},
                              {"Right", crumb::JoystickPlacement::Right},
                              {"UnderThumb", crumb::JoystickPlacement::UnderThumb}});
    registry.RegisterEnum<JoystickSize>("JoystickSize", {{"Small", JoystickSize::Small},
                                                         {"Medium", JoystickSize::Medium},
                                                         {"Large", JoystickSize::Large}});
    // The Method calls are chained on what Register returns, so they belong to this panel and must
    // come before the semicolon. A panel method left out of the chain gets no name from this
    // function.
    registry.Register<SettingsPanel>("SettingsPanel")
        .Method("Open", &SettingsPanel::Open)
        .Method("Close", &SettingsPanel::Close)
        .Method("Toggle", &SettingsPanel::Toggle)
        .Method("SetPlacement", &SettingsPanel::SetPlacement)
        .Method("SetJoystickSize", &SettingsPanel::SetJoystickSize)
        .Method("ToggleSound", &SettingsPanel::ToggleSound)
        .Method("ToggleReducedMotion", &SettingsPanel::ToggleReducedMotion);
    registry.Register<Inventory>("Inventory");
    registry.Register<ObjectPooler>("ObjectPooler");
    registry.Register<Item>("Item");
    registry.Register<InteractionPoint>("InteractionPoint");
    registry.Register<HUDTrigger>("HUDTrigger");
    registry.Register<Popup>("Popup");
    registry.Register<LookAtCamera>("LookAtCamera");
    registry.Register<ShakeTree>("ShakeTree").Method("Shake", &ShakeTree::Shake);
    registry.Register<Chocolate>("Chocolate");
    registry.Register<Tree>("Tree");
    registry.Register<Wood>("Wood");
    registry.Register<TreeController>("TreeController");
    registry.Register<SpawnPoint>("SpawnPoint");
    registry.Register<FarmlandController>("FarmlandController")
        .Method("Cut", &FarmlandController::Cut)
        .Method("SpawnPlants", &FarmlandController::SpawnPlants);
    registry.Register<Plant>("Plant");
    registry.Register<GroundController>("GroundController");
    registry.Register<Land>("Land");
    // The key repeats the class's own spelling, and so does CONSTRACTION below. Files must use the
    // same spelling, so correcting it here alone would break the match.
    registry.Register<Constraction>("Constraction");
    registry.Register<BuildPoint>("BuildPoint");
    // The dot in the key stands for the C++ nesting, BuildType inside BuildData. It is plain text,
    // written out by hand as in RotatingObject.Axis.
    registry.RegisterEnum<BuildData::BuildType>(
        "BuildData.BuildType", {{"CONSTRACTION", BuildData::BuildType::CONSTRACTION},
                                {"HOUSE", BuildData::BuildType::HOUSE},
                                {"OVEN_SMALL", BuildData::BuildType::OVEN_SMALL},
                                {"OVEN_MEDIUM", BuildData::BuildType::OVEN_MEDIUM},
                                {"OVEN_BIG", BuildData::BuildType::OVEN_BIG},
                                {"FACTORY", BuildData::BuildType::FACTORY}});
    registry.Register<Oven>("Oven")
        .Method("ShowMenu", &Oven::ShowMenu)
        .Method("HideMenu", &Oven::HideMenu)
        .Method("Cook", &Oven::Cook)
        .Method("Upgrade", &Oven::Upgrade);
    registry.Register<CookItem>("CookItem");
    registry.Register<UpgradeItem>("UpgradeItem");
    registry.Register<SellPoint>("SellPoint");
    registry.Register<CameraController>("CameraController");
    registry.Register<PlayerController>("PlayerController");
    registry.Register<ThirdPersonCharacter>("ThirdPersonCharacter");
    registry.Register<CheckTransparentLayers>("CheckTransparentLayers");
    registry.Register<TransparentLayer>("TransparentLayer");
    registry.Register<WalkCycle>("WalkCycle");
    registry.Register<FlightSpin>("FlightSpin");
    registry.Register<RotatingObject>("RotatingObject");
    registry.RegisterEnum<RotatingObject::Axis>("RotatingObject.Axis",
                                                {{"LEFT", RotatingObject::Axis::LEFT},
                                                 {"RIGHT", RotatingObject::Axis::RIGHT},
                                                 {"UP", RotatingObject::Axis::UP},
                                                 {"DOWN", RotatingObject::Axis::DOWN},
                                                 {"FORWARD", RotatingObject::Axis::FORWARD},
                                                 {"BACK", RotatingObject::Axis::BACK}});
    registry.Register<SafeAreaFilter>("SafeAreaFilter");
    registry.Register<UpdateInteractiveObjects>("UpdateInteractiveObjects");
    // The prefix keeps these two apart from the global classes of the same names:
    // "CameraController" leads to ::CameraController, "Verdure.CameraController" to the one in the
    // Verdure namespace. Dropping it would give two types one key.
    registry.Register<Verdure::CameraController>("Verdure.CameraController");
    registry.Register<Verdure::PlayerController>("Verdure.PlayerController");
}
