#pragma once
// A construction site on a building slot: a solid block with a counter of the wood still
// needed. While the player pushes against it, logs leave the inventory one at a time and fly
// from the wood panel to the site, the counter following as each lands. With the last log the
// site's look (its child "Model") shrinks away while its block stands, the slot's building grows
// in its place, the slot learns its new kind (HOUSE
// for a building with a sell point, OVEN_SMALL for any other) and the site goes with its record,
// "constraction_" + the slot's number, which keeps a partial payment at quit and pause.

#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
#include "game/core/ConstractionData.hpp"
#include "game/items/IPaymentTarget.hpp"

namespace crumb {
class GameObject;
class TextLabel;
struct Collision;
}  // namespace crumb

class BuildPoint;

class Constraction : public crumb::Component, public IPaymentTarget {
public:
    static constexpr float PayInterval = 0.01f;  // a log
    static constexpr float LogDuration = 0.15f;
    static constexpr float ShrinkTime = 0.3f;
    static constexpr float GrowTime = 0.3f;

    template <class V>
    void Reflect(V& v) {
        v("prefab", prefab);
        v("amount", amount);
    }
    std::string CheckSetUp() const;

    // Shows what is still to pay; the inventory calls it as each paid log lands.
    void UpdateText() override;

    int Amount() const { return amount; }
    const ConstractionData& Data() const { return data; }
    bool IsPaying() const { return paying; }
    const BuildPoint* Point() const;
    std::string Key() const;

    void OnCreate() override;
    void OnStart() override;
    void OnQuit() override;
    void OnPause(bool paused) override;
    void OnCollisionEnter(crumb::Collision& collision) override;
    void OnCollisionExit(crumb::Collision& collision) override;

    // Set by the slot when it creates the site, before the site loads its record.
    crumb::TemplateRef prefab;
    int amount = 50;

private:
    void LoadData();
    void SaveData();
    void Paying();
    void StopPaying();
    void Finish();
    void GrowBuilding();
    void Built();
    void NarratePayment() const;

    crumb::Ref<crumb::TextLabel> amountText;
    crumb::Ref<BuildPoint> point;
    crumb::Ref<crumb::GameObject> building;  // growing in the site's place
    ConstractionData data;
    bool paying = false;
    int paidThisTouch = 0;
};
