#include "game/player/SafeAreaFilter.hpp"

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/RectTransform.hpp"

void SafeAreaFilter::OnCreate() {
    auto* rect = GetComponent<crumb::RectTransform>();
    if (!rect) return;
    const crumb::Input& input = GetScene().Service<crumb::Input>();
    crumb::ScreenRect safe = input.SafeArea();
    crumb::Vector2 screen = input.ScreenSize();
    rect->AnchorMin = {safe.X / screen.x, safe.Y / screen.y};
    rect->AnchorMax = {(safe.X + safe.Width) / screen.x, (safe.Y + safe.Height) / screen.y};
}
