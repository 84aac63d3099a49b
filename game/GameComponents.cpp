#include "game/GameComponents.hpp"

#include "engine/assets/ComponentRegistry.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"
#include "game/items/UIController.hpp"

void RegisterGameComponents(crumb::ComponentRegistry& registry) {
    registry.Register<GameManager>("GameManager");
    registry.Register<Timer>("Timer");
    registry.Register<UIController>("UIController");
}
