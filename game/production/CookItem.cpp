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
    streams = 0;
    if (!item1.name.empty()) {
        amount1 = item1.amount;
        ++streams;
        InvokeRepeating("Paying1", 0.0f, PayInterval);
    }
    if (!item2.name.empty()) {
        amount2 = item2.amount;
        ++streams;
        InvokeRepeating("Paying2", 0.0f, PayInterval);
    }
    if (streams == 0) Paying.Raise(*this);  // nothing to take: the oven must not wait forever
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
