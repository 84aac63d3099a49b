/*
 * Sells the player's goods for coin pickups, a unit of each listed good per tick. Entering the
 * stall's volume only refreshes sellReady and the HUD; TriggerPoint starts and stops the repeating
 * Selling call. Each tick ends in CheckPlayerInventory, which stops the repeat once no listed good
 * is left, and StopSelling reports and clears the running totals.
 */
#include "game/production/SellPoint.hpp"

#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "game/items/InteractionPoint.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/Goods.hpp"

std::string SellPoint::CheckSetUp() const {
    if (!GetTransform().Find("SpawnPoint"))
        return "has no child \"SpawnPoint\" (where coins come out)";
    if (!GetTransform().Find("HUD"))
        return "has no child \"HUD\" (shown when nothing is left to sell)";
    return "";
}

void SellPoint::OnCreate() {
    // The name must match the strings given to InvokeRepeating, CancelInvoke and IsInvoking.
    RegisterMethod("Selling", &SellPoint::Selling);
}

void SellPoint::OnStart() {
    point = GetComponentInChildren<InteractionPoint>();
    hud = GetTransform().Find("HUD");
    spawnPoint = GetTransform().Find("SpawnPoint");
    if (point) point->Trigger += crumb::Event<bool>::Handler::Bind(this, &SellPoint::TriggerPoint);
}

void SellPoint::OnTriggerEnter(crumb::Collider& other) {
    if (other.CompareTag("Player")) CheckPlayerInventory();
}

// Selling goes on: the spot may reach beyond the stall's own volume.
void SellPoint::OnTriggerExit(crumb::Collider& other) {
    if (other.CompareTag("Player")) ShowHud(false);
}

void SellPoint::TriggerPoint(bool enter) {
    if (!enter) {
        StopSelling();
        return;
    }
    // Goods gathered inside the stall's volume since the player walked in count as well.
    CheckPlayerInventory();
    // The IsSelling test keeps a repeated enter from starting the sale again.
    if (sellReady && !IsSelling()) InvokeRepeating("Selling", 0.0f, SellInterval);
}

// One unit of any listed good is enough. A missing inventory or an empty table counts as nothing
// to sell.
void SellPoint::CheckPlayerInventory() {
    Inventory* inventory = production::PlayerInventory();
    for (const ItemEvent& row : items) {
        if (inventory && inventory->FindItem(row.Name).Amount >= 1) {
            sellReady = true;
            ShowHud(false);
            return;
        }
    }
    sellReady = false;
    StopSelling();
    ShowHud(true);
}

void SellPoint::Selling() {
    Inventory* inventory = production::PlayerInventory();
    if (!inventory) return;
    const crumb::Vector3 from = spawnPoint ? spawnPoint->Position() : GetTransform().Position();
    for (const ItemEvent& row : items) {
        // A good that has run out is skipped while the others go on. Holding 2 of one and 5 of
        // another, ticks 1 and 2 sell both, ticks 3 to 5 only the second, and the check after tick
        // 5 stops with 7 sold.
        if (!inventory->RemoveItem(row.Name, 1, PayTime, &GetTransform())) continue;
        production::ThrowPickups("Coin", row.Coin, from, GetRandom());
        ++unitsSold;
        coinsEarned += row.Coin;
    }
    CheckPlayerInventory();
}

void SellPoint::StopSelling() {
    CancelInvoke("Selling");
    // Also reached when no sale was running; the test avoids narrating an empty one.
    if (unitsSold == 0) return;
    if (crumb::NarrationEnabled())
        crumb::Narrate("sold " + std::to_string(unitsSold) + " goods for " +
                       std::to_string(coinsEarned) + " coins at " + Name());
    unitsSold = coinsEarned = 0;
}

void SellPoint::ShowHud(bool shown) {
    if (hud) hud->GetGameObject().SetActive(shown);
}
