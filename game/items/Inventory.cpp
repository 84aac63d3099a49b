/*
 * Keeps the player's goods and mirrors each change on its HUD panel. AddItem() and RemoveItem()
 * change `data` at once, and a payment's flight is only for show, ending in UpdateText() on its
 * target. OnStart() loads the record and fills the panels; OnQuit() and OnPause() save it. What is
 * saved is a copy that also counts goods still on their way or owed, so the live amounts can be
 * lower than the saved ones.
 */
#include "game/items/Inventory.hpp"

#include "engine/audio/Audio.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/items/IPaymentTarget.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"

// The HUD hides its panels first; the held goods' panels then appear here.
static_assert(UIController::ExecutionOrder < Inventory::ExecutionOrder);
static_assert(GameManager::ExecutionOrder < Inventory::ExecutionOrder);

namespace {
const char* const k_SaveKey = "inventory";
}  // namespace

void Inventory::OnCreate() {
    GetScene().Service<crumb::StateReport>().Register(
        "inventory", crumb::StateReport::Section::Bind(this, &Inventory::ReportItems));
}

void Inventory::ReportItems(crumb::JsonWriter& out) {
    out.BeginArray();
    for (const auto& entry : data.Items()) {
        if (!entry) continue;
        out.BeginObject();
        out.Key("name").String(entry->Name.value_or(""));
        out.Key("amount").Number(entry->Amount);
        out.EndObject();
    }
    out.EndArray();
}

void Inventory::OnStart() {
    cam = crumb::Camera::Main(GetScene());
    LoadData();
    for (const auto& entry : data.Items()) {
        if (!entry || !entry->Name) continue;
        SidePanel* panel = FindPanel(*entry->Name);
        if (!panel) continue;
        panel->SetAmount(entry->Amount);
        // Goods with an amount of zero get their text set but stay hidden until AddItem() or
        // RemoveItem() shows them.
        if (entry->Amount > 0) panel->Show(true);
    }
}

SidePanel* Inventory::FindPanel(const std::string& name) const {
    GameManager* manager = GameManager::Instance();
    UIController* ui = manager ? manager->UIController() : nullptr;
    if (!ui) return nullptr;
    // Short names stay in the string's own buffer: a pickup's arrival allocates nothing.
    std::string panelName;
    // Five more for "Panel": "Wood" becomes "WoodPanel", nine characters.
    panelName.reserve(name.size() + 5);
    panelName.append(name).append("Panel");
    return ui->FindPanel(panelName);
}

void Inventory::AddItem(const std::string& name, int amount) {
    // A reference, so the change below acts on the item itself; a missing panel skips only the
    // display, not the count.
    InventoryData::Item& item = data.FindItem(name);
    SidePanel* panel = FindPanel(name);
    if (panel) panel->Show(true);
    item.Amount += amount;
    if (panel) panel->SetAmount(item.Amount);
    data.SetItem(item);
}

bool Inventory::RemoveItem(const std::string& name, int amount, float duration,
                           crumb::Transform* target) {
    InventoryData::Item& item = data.FindItem(name);
    SidePanel* panel = FindPanel(name);
    // Shown before the check, so a refused payment also brings up the panel with what the player
    // holds.
    if (panel) panel->Show(true);
    // All or nothing: with 5 held, asking for 6 returns false and takes none. Zero and negative
    // amounts are refused too, so a removal can never add goods.
    const bool removed = amount > 0 && item.Amount > 0 && item.Amount >= amount;
    if (removed) {
        item.Amount -= amount;
        if (name == "Coin") GetScene().Service<crumb::Audio>().Play(crumb::Sound::Coin);
        if (panel) panel->SetAmount(item.Amount);
        // The amount is already deducted here, so whatever becomes of the flight does not change
        // what was paid. One object flies, whatever the amount.
        if (target && panel) SendPayment(name, *panel, *target, duration);
    }
    data.SetItem(item);
    return removed;
}

void Inventory::SendPayment(const std::string& name, const SidePanel& panel,
                            crumb::Transform& target, float duration) {
    ObjectPooler* pooler = ObjectPooler::Instance();
    const crumb::Transform* icon = panel.Target();
    crumb::GameObject* paid = nullptr;
    if (pooler && icon && cam) {
        const crumb::Vector3 screen = icon->Position();
        // The icon's position serves as screen coordinates; IconDepth gives the third one, so the
        // good starts in the world where the icon is seen.
        const crumb::Vector3 start = cam->ScreenToWorldPoint({screen.x, screen.y, IconDepth});
        std::string tag;
        // Three more for "Pay": the pool for "Coin" is "CoinPay".
        tag.reserve(name.size() + 3);
        tag.append(name).append("Pay");
        paid = pooler->SpawnFromPool(tag, start, crumb::Quaternion::Identity());
    }
    if (!paid) {
        // Nothing can fly: the target shows the payment at once rather than never.
        if (auto* receiver = target.GetGameObject().GetComponent<IPaymentTarget>())
            receiver->UpdateText();
        return;
    }
    // The end point is taken now; the flight does not follow the target.
    const crumb::Vector3 end = target.Position() + crumb::Vector3::Up() * PayHeight;
    // Both ends are held as references that can run empty, since either object may be gone when
    // the flight ends. They are checked apart, so a vanished target still lets the good be put
    // away.
    auto arrived = crumb::Delegate<void()>::Bind(
        paid,
        [good = crumb::Ref<crumb::GameObject>(paid), place = crumb::Ref<crumb::Transform>(target)] {
            if (place) {
                if (auto* receiver = place->GetGameObject().GetComponent<IPaymentTarget>())
                    receiver->UpdateText();
            }
            if (good) good->SetActive(false);
        });
    crumb::Tween::Move(paid->GetTransform(), end, duration).OnComplete(arrived);
}

InventoryData Inventory::RecordToSave() const {
    // Works on a copy, so the added goods do not show up as held in the running game.
    InventoryData record = data.Copy();
    if (const ObjectPooler* pooler = ObjectPooler::Instance()) {
        // These units have not reached `data` yet: with 10 Wood held and 3 flying, the record says
        // 13, and quitting in mid-flight loses nothing.
        for (const auto& [name, count] : pooler->UnitsOnTheWay())
            record.FindItem(name).Amount += count;
    }
    std::string name;
    for (const OwedGoods& supplier : owed) {
        if (!supplier) continue;
        // The supplier writes the good's name into `name` and returns its count, so the call must
        // come before the lookup. A count of zero or less adds nothing.
        if (const int count = supplier(name); count > 0) record.FindItem(name).Amount += count;
    }
    return record;
}

void Inventory::AddOwedGoods(OwedGoods supplier) {
    // Suppliers that have become empty are cleared out whenever a new one is added, which keeps
    // the list from growing without end.
    std::erase_if(owed, [](const OwedGoods& s) { return !s; });
    owed.push_back(std::move(supplier));
}

void Inventory::OnQuit() {
    SaveData();
}

void Inventory::OnPause(bool paused) {
    // Saves on the way into a pause only; coming back has nothing new to store.
    if (paused) SaveData();
}

void Inventory::LoadData() {
    // With no saved record the game starts from an empty inventory.
    data = SaveManager::LoadData<InventoryData>(k_SaveKey).value_or(InventoryData());
    // More than the farm's kinds of goods: a good first picked up in play allocates nothing.
    data.ReserveEntries(32);
}

void Inventory::SaveData() const {
    SaveManager::SaveData(RecordToSave(), k_SaveKey);
}
