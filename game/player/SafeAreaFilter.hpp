#pragma once
// Fits the UI rectangle on its object to the part of the screen that is safe to draw on, clear
// of notches, rounded corners and system bars. The fit is made at creation and again whenever
// the screen's size or safe area changes (a phone turned, a window resized); the rectangle's
// offsets from its anchors stay as the scene set them.

#include <string>

#include "engine/scene/Component.hpp"

class SafeAreaFilter : public crumb::Component {
public:
    std::string CheckSetUp() const;
    void OnCreate() override;
    void OnDestroy() override;

private:
    void Fit();
};
