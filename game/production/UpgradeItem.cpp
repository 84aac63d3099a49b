/*
 * Matches an upgrade entry's button and colour to the player's coins. The result holds only for
 * the moment of the call, so Oven::ShowMenu asks for it at each opening.
 */
#include "game/production/UpgradeItem.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "game/items/Inventory.hpp"
#include "game/production/Goods.hpp"

void UpgradeItem::OnCreate() {
    panel = GetComponent<crumb::Button>();
    if (crumb::Transform* button = GetTransform().Find("UpgradeBtn"))
        upgradeBtn = button->GetGameObject().GetComponent<crumb::Image>();
}

void UpgradeItem::CheckUpgrade() {
    Inventory* inventory = production::PlayerInventory();
    // The exact price is enough: at 300, 299 coins disable the button and 300 enable it.
    const bool affordable = inventory && inventory->Coin() >= coin;
    if (panel) panel->Interactable = affordable;
    if (upgradeBtn) upgradeBtn->SetColor(affordable ? freeColor : unlockColor);
}
