/*
 * Gathers the HUD's side panels once at creation, then hides the unlocked ones at start and looks
 * them up by object name.
 */
#include "game/items/UIController.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/ui/Canvas.hpp"
#include "game/items/SidePanel.hpp"

void UIController::OnCreate() {
    // Fixed now: a panel that is inactive when the HUD is made is never found.
    for (SidePanel* panel : GetGameObject().GetComponentsInChildren<SidePanel>())
        panels.emplace_back(panel);
    if (crumb::Transform* start = GetTransform().Find("StartUI")) {
        startUI = start->GetGameObject().GetComponent<crumb::Canvas>();
    }
}

void UIController::OnStart() {
    // Locked panels are skipped because their Show returns early and could not bring them back.
    for (const auto& panel : panels) {
        if (panel && !panel->Locked()) panel->GetGameObject().SetActive(false);
    }
}

// The first panel with the name wins; null means none matches.
SidePanel* UIController::FindPanel(std::string_view name) const {
    for (const auto& panel : panels) {
        if (panel && panel->GetGameObject().Name() == name) return panel.Get();
    }
    return nullptr;
}

void UIController::HideStartScreen() {
    if (startUI) startUI->GetGameObject().SetActive(false);
}
