#pragma once
// The HUD controller: owner of the side panels that count the player's goods. The game manager
// hands it out; the panels themselves arrive with the HUD.

#include "engine/scene/Component.hpp"

class UIController : public crumb::Component {
public:
    // It hides its panels before the inventory shows the panels of the goods it holds.
    static constexpr int ExecutionOrder = -900;
};
