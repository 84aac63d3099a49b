#pragma once
// Fits the UI rectangle on its object to the part of the screen that is safe to draw on, clear
// of notches, rounded corners and system bars. The fit is made once, at creation; the
// rectangle's offsets from its anchors stay as the scene set them.

#include <string>

#include "engine/scene/Component.hpp"

class SafeAreaFilter : public crumb::Component {
public:
    std::string CheckSetUp() const;
    void OnCreate() override;
};
