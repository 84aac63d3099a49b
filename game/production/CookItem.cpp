#include "game/production/CookItem.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/Goods.hpp"

std::string CookItem::CheckSetUp() const {
    if (item1.name.empty() && item2.name.empty())
        return "names no ingredient (\"item1\" or \"item2\"): its payment would take nothing";
    return "";
}

void CookItem::OnCreate() {
    RegisterMethod("Paying1", &CookItem::Paying1);
    RegisterMethod("Paying2", &CookItem::Paying2);
    panel = GetComponent<crumb::Button>();
    if (crumb::Transform* button = GetTransform().Find("CookBtn"))
        cookBtn = button->GetGameObject().GetComponent<crumb::Image>();
}

void CookItem::Pay(crumb::Transform& payTarget) {
    target = &payTarget;
    taken = 0;
    amount1 = item1.amount;
    amount2 = item2.amount;
    streams = (item1.name.empty() ? 0 : 1) + (item2.name.empty() ? 0 : 1);
    if (streams == 0) {  // nothing to take: the oven must not wait forever
        Paying.Raise(*this);
        return;
    }
    // Counted before either starts: a stream that ends at its first unit must not end the
    // payment alone.
    if (!item1.name.empty()) StartStream(item1, amount1, "Paying1");
    if (!item2.name.empty()) StartStream(item2, amount2, "Paying2");
}

// The first unit goes at once, in this call; the rest every PayInterval.
void CookItem::StartStream(const ItemEvent& item, int& left, const char* stream) {
    PayOne(item, left, stream);
    if (left > 0) InvokeRepeating(stream, PayInterval, PayInterval);
}

void CookItem::Paying1() {
    PayOne(item1, amount1, "Paying1");
}

void CookItem::Paying2() {
    PayOne(item2, amount2, "Paying2");
}

// A stream ends at zero or below, so an amount set to zero or less takes nothing and still ends.
void CookItem::PayOne(const ItemEvent& item, int& left, const char* stream) {
    if (left > 0) {
        --left;
        Inventory* inventory = production::PlayerInventory();
        if (inventory && inventory->RemoveItem(item.name, 1, PayTime, target.Get())) ++taken;
    }
    if (left > 0) return;
    CancelInvoke(stream);
    StreamDone();
}

// The recipe is paid when both streams are done, whichever ends last.
void CookItem::StreamDone() {
    if (--streams == 0) Paying.Raise(*this);
}

void CookItem::CheckCook() {
    Inventory* inventory = production::PlayerInventory();
    bool affordable = inventory != nullptr;
    for (const ItemEvent* item : {&item1, &item2}) {
        if (!affordable) break;
        if (!item->name.empty() && inventory->FindItem(item->name).Amount < item->amount)
            affordable = false;
    }
    if (panel) panel->Interactable = affordable;
    if (cookBtn) cookBtn->SetColor(affordable ? freeColor : unlockColor);
}
