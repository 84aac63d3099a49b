#include "game/items/UIController.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/ui/Canvas.hpp"

void UIController::OnCreate() {
    if (crumb::Transform* start = GetTransform().Find("StartUI")) {
        startUI = start->GetGameObject().GetComponent<crumb::Canvas>();
    }
}

void UIController::HideStartScreen() {
    if (startUI) startUI->GetGameObject().SetActive(false);
}
