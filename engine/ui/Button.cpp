/*
 * Keeps a button registered with its scene's UiSystem from creation to destruction, and raises its
 * click event only while it can respond.
 */
#include "engine/ui/Button.hpp"

#include "engine/scene/Scene.hpp"
#include "engine/ui/UiSystem.hpp"

namespace crumb {

void Button::OnCreate() {
    GetScene().Service<UiSystem>().Add(*this);
}

void Button::OnDestroy() {
    GetScene().Service<UiSystem>().Remove(*this);
}

bool Button::Click() {
    if (!Interactable || !IsActiveAndEnabled()) return false;
    OnClick.Raise();
    return true;
}

}  // namespace crumb
