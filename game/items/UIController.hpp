#pragma once
// The HUD controller: owner of the start screen and of the side panels that count the player's
// goods. The game manager hands it out.

#include "engine/scene/Component.hpp"

namespace crumb {
class Canvas;
}

class UIController : public crumb::Component {
public:
    // It hides its panels before the inventory shows the panels of the goods it holds.
    static constexpr int ExecutionOrder = -900;

    // Takes the start screen away; the player's first joystick push calls it.
    void HideStartScreen();

    void OnCreate() override;

private:
    crumb::Ref<crumb::Canvas> startUI;
};
