#pragma once
// A market stall that turns the player's goods into coins. Walking into its volume looks at what
// the player holds; standing on its selling spot (an InteractionPoint below it) takes one unit
// of every good of its price table every 0.01 s, and each unit sold throws out its price in coin
// pickups from the child "SpawnPoint". With nothing left to sell the child "HUD" is shown.

#include <string>

#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {
class Collider;
}

class InteractionPoint;

class SellPoint : public crumb::Component {
public:
    static constexpr float SellInterval = 0.01f;
    static constexpr float PayTime = 0.15f;  // a sold unit's flight from its panel to the stall

    // One row of the price table.
    struct ItemEvent {
        std::string Name;
        int Coin = 0;

        template <class V>
        void Reflect(V& v) {
            v("Name", Name);
            v("Coin", Coin);
        }
    };

    template <class V>
    void Reflect(V& v) {
        v("items", items);
    }
    std::string CheckSetUp() const;

    bool SellReady() const { return sellReady; }
    bool IsSelling() const { return IsInvoking("Selling"); }

    void OnCreate() override;
    void OnStart() override;
    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;

private:
    void TriggerPoint(bool enter);
    void CheckPlayerInventory();
    void Selling();
    void StopSelling();
    void ShowHud(bool shown);

    crumb::PooledVector<ItemEvent> items;  // copied with each stall a plot opens in play
    crumb::Ref<InteractionPoint> point;
    crumb::Ref<crumb::Transform> spawnPoint;
    crumb::Ref<crumb::Transform> hud;
    bool sellReady = false;
    int unitsSold = 0;  // since selling last stopped, for the narration
    int coinsEarned = 0;
};
