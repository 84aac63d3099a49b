/*
 * Takes a site from its record through payment to the finished building. LoadData sets what is
 * owed, and the player's touch starts the repeating Paying, which takes one log per call until the
 * debt, the wood or the touch ends. At zero, Finish starts a chain driven by tween completions:
 * the look shrinks, GrowBuilding makes the copy, and Built updates the slot, removes the record
 * and destroys the site. The members amount and data.Amount have to change together, since the
 * counter shows one and the save writes the other.
 */
#include "game/expansion/Constraction.hpp"

#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/core/Extensions.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/items/Inventory.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/Goods.hpp"
#include "game/production/SellPoint.hpp"

std::string Constraction::CheckSetUp() const {
    if (!GetComponentInChildren<crumb::TextLabel>(true))
        return "has no TextLabel on it or below it (the counter of the wood still needed)";
    if (!GetGameObject().GetComponent<crumb::Collider>())
        return "has no collider (the block the player pushes against to pay)";
    return "";
}

const BuildPoint* Constraction::Point() const {
    return point.Get();
}

// Reads the slot's number at each call, so the slot has to be numbered before the record is
// loaded. Without a slot the number is 0.
std::string Constraction::Key() const {
    return "constraction_" + std::to_string(point ? point->id : 0);
}

void Constraction::OnCreate() {
    // InvokeRepeating, IsInvoking and CancelInvoke refer to the method by this string, so it has
    // to match in all of them.
    RegisterMethod("Paying", &Constraction::Paying);
    amountText = GetComponentInChildren<crumb::TextLabel>(true);
    if (crumb::Transform* parent = GetTransform().Parent())
        point = parent->GetGameObject().GetComponent<BuildPoint>();
}

void Constraction::OnStart() {
    LoadData();
}

void Constraction::LoadData() {
    // A stored record wins over the configured amount, which is the full price and counts only
    // where no record is found.
    data = SaveManager::LoadData<ConstractionData>(Key()).value_or(ConstractionData{amount});
    amount = data.Amount;
    UpdateText();
    // Nothing left to pay: the app went away while the site was finishing, or it is free. No
    // log could finish it any more, so it finishes now.
    if (amount <= 0) {
        amount = data.Amount = 0;
        Finish();
    }
}

void Constraction::SaveData() {
    SaveManager::SaveData(data, Key());
}

void Constraction::OnQuit() {
    SaveData();
}

void Constraction::OnPause(bool paused) {
    if (paused) SaveData();
}

void Constraction::UpdateText() {
    if (amountText) amountText->SetText(Extensions::FormatNumber(amount));
}

void Constraction::OnCollisionEnter(crumb::Collision& collision) {
    // While a touch is going on, a second contact must not reset the count or start another
    // repeat.
    if (paying || !collision.CompareTag("Player")) return;
    paying = true;
    paidThisTouch = 0;
    InvokeRepeating("Paying", 0.0f, PayInterval);
}

void Constraction::OnCollisionExit(crumb::Collision& collision) {
    if (!collision.CompareTag("Player")) return;
    paying = false;
    StopPaying();
}

void Constraction::Paying() {
    Inventory* inventory = production::PlayerInventory();
    // RemoveItem stands last because it takes the log: it is reached only when something is owed
    // and there is wood.
    if (amount <= 0 || !inventory || inventory->Wood() <= 0 ||
        !inventory->RemoveItem("Wood", 1, LogDuration, &GetTransform())) {
        // `paying` stays true here, so the player has to break contact and touch again before more
        // is taken.
        StopPaying();
        return;
    }
    // The debt falls as the log leaves the inventory, not as it lands, so a save made during the
    // flight already counts it.
    data.Amount = --amount;
    ++paidThisTouch;
    // Reached once: the next repeat finds nothing owed and stops.
    if (amount == 0) Finish();
}

void Constraction::StopPaying() {
    // Both the end of the wood and the end of the touch lead here; the check lets only the first
    // of them narrate the payment.
    if (!IsInvoking("Paying")) return;
    CancelInvoke("Paying");
    NarratePayment();
}

void Constraction::Finish() {
    // Only the site's look shrinks: its block stands until the building has grown, so that a
    // player pushing against it is not walled in by the building growing in its place.
    crumb::Transform* look = GetTransform().Find("Model");
    crumb::Tween::Scale(look ? *look : GetTransform(), crumb::Vector3::Zero(), ShrinkTime)
        .SetEase(crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Constraction::GrowBuilding));
}

void Constraction::GrowBuilding() {
    crumb::Transform* slot = GetTransform().Parent();
    if (!prefab) {
        crumb::Warn("the construction site " + Name() +
                    " is paid for but has no building to produce; give its slot a \"prefab\"");
        return;
    }
    crumb::GameObject& copy = GetScene().Instantiate(*prefab, slot);
    building = &copy;
    crumb::Transform& at = copy.GetTransform();
    // The local pose can be copied as it is because the building and the site have the same
    // parent.
    at.SetLocalPosition(GetTransform().LocalPosition());
    at.SetLocalRotation(GetTransform().LocalRotation());
    at.SetLocalScale(crumb::Vector3::Zero());
    crumb::Tween::LocalJump(at, at.LocalPosition(), 1.0f, 1, GrowTime);
    crumb::Tween::Scale(at, crumb::Vector3::One(), GrowTime)
        .SetEase(crumb::Ease::OutBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Constraction::Built));
}

void Constraction::Built() {
    // The stall may sit on a child of the building, as in a house with a yard.
    const bool house = building && building->GetComponentInChildren<SellPoint>(true);
    if (point)
        point->Change(house ? BuildPoint::BuildType::HOUSE : BuildPoint::BuildType::OVEN_SMALL);
    if (GameManager* manager = GameManager::Instance())
        manager->SendEvent(house ? "house_building" : "oven_building", "completed_first_time");
    SaveManager::RemoveData(Key());
    if (crumb::NarrationEnabled())
        crumb::Narrate("the construction site " + Name() +
                       " is built: " + (house ? "a house with a market stall" : "a small oven"));
    GetScene().Destroy(GetGameObject());
}

void Constraction::NarratePayment() const {
    if (!crumb::NarrationEnabled() || paidThisTouch == 0) return;
    crumb::Narrate("paid " + std::to_string(paidThisTouch) + " logs to the construction site " +
                   Name() + ", " + std::to_string(amount) + " still to pay");
}
