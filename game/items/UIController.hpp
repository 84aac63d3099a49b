#pragma once
// The HUD controller: owner of the start screen and of the side panels that count the player's
// goods. The game manager hands it out.

#include <string_view>
#include <vector>

#include "engine/scene/Component.hpp"

namespace crumb {
class Canvas;
}

class SidePanel;

class UIController : public crumb::Component {
public:
    // It hides its panels before the inventory shows the panels of the goods it holds.
    static constexpr int ExecutionOrder = -900;

    // The first panel whose object is named `name`, among those active when the HUD was made;
    // null when there is none.
    SidePanel* FindPanel(std::string_view name) const;
    // Takes the start screen away; the player's first joystick push calls it.
    void HideStartScreen();

    void OnCreate() override;
    void OnStart() override;

private:
    std::vector<crumb::Ref<SidePanel>> panels;
    crumb::Ref<crumb::Canvas> startUI;
};
