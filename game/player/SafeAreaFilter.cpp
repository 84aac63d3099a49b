/*
 * Turns the safe area into anchors given as fractions of the screen. Fit runs once at creation and
 * then on each ScreenChanged event, reading the current sizes from the input service every time.
 * OnDestroy ends the subscription that OnCreate made.
 */
#include "game/player/SafeAreaFilter.hpp"

#include <cmath>
#include <cstdio>

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/UiSystem.hpp"

namespace {

// The anchors are fractions of the screen: a screen without area has none to give.
bool HasArea(crumb::Vector2 screen) {
    // NaN fails the comparisons, while infinity passes them and is caught by isfinite.
    return screen.x >= 1 && screen.y >= 1 && std::isfinite(screen.x) && std::isfinite(screen.y);
}

}  // namespace

std::string SafeAreaFilter::CheckSetUp() const {
    if (!GetComponent<crumb::RectTransform>()) return "has no RectTransform on its object to fit";
    const crumb::Vector2 screen = GetScene().Service<crumb::Input>().ScreenSize();
    if (HasArea(screen)) return "";
    char problem[96];
    std::snprintf(problem, sizeof problem, "cannot fit to a screen of %g x %g pixels", screen.x,
                  screen.y);
    return problem;
}

void SafeAreaFilter::OnCreate() {
    Fit();
    GetScene().Service<crumb::UiSystem>().ScreenChanged +=
        crumb::Event<>::Handler::Bind(this, &SafeAreaFilter::Fit);
}

void SafeAreaFilter::OnDestroy() {
    // Bound to the same object and method as in OnCreate, so that it matches the handler added
    // there.
    GetScene().Service<crumb::UiSystem>().ScreenChanged -=
        crumb::Event<>::Handler::Bind(this, &SafeAreaFilter::Fit);
}

void SafeAreaFilter::Fit() {
    auto* rect = GetComponent<crumb::RectTransform>();
    const crumb::Input& input = GetScene().Service<crumb::Input>();
    crumb::ScreenRect safe = input.SafeArea();
    crumb::Vector2 screen = input.ScreenSize();
    // Added by code, it had no load to check it.
    if (!rect || !HasArea(screen)) return;
    // On a 1000 x 2000 screen, a safe area 1800 high starting at Y 100 gives vertical anchors 0.05
    // and 0.95.
    rect->SetAnchorMin({safe.X / screen.x, safe.Y / screen.y});
    rect->SetAnchorMax({(safe.X + safe.Width) / screen.x, (safe.Y + safe.Height) / screen.y});
}
