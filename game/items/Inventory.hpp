#pragma once
// The goods the player carries, by item name, on the player's object. Adding and removing show
// the good's HUD panel with the new count; a payment can send a good flying from its panel to a
// place in the world. The counts are kept under "inventory", written at quit and pause.

#include <string>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"
#include "game/core/InventoryData.hpp"

namespace crumb {
class Camera;
class JsonWriter;
class Transform;
}  // namespace crumb

class SidePanel;

class Inventory : public crumb::Component {
public:
    static constexpr float PayHeight = 1.75f;  // a paid good flies to this far above its target
    static constexpr float IconDepth = 10.0f;  // where it starts, in front of the camera

    int Coin() { return FindItem("Coin").Amount; }
    int Wood() { return FindItem("Wood").Amount; }
    // The entry of `name`; a missing one is made with 0.
    InventoryData::Item& FindItem(const std::string& name) { return data.FindItem(name); }

    void AddItem(const std::string& name, int amount);
    // Takes `amount` away and, with a `target`, sends one of the good from its panel's icon to
    // 1.75 above the target in `duration` seconds. Refuses (false, nothing changes or flies)
    // when the count is below `amount`; the panel is shown either way.
    bool RemoveItem(const std::string& name, int amount, float duration,
                    crumb::Transform* target = nullptr);

    const InventoryData& Data() const { return data; }
    // What a save writes: the counts plus every unit still on its way to the player, so that
    // goods in flight at quit or pause are not lost. The counts themselves are left alone.
    InventoryData RecordToSave() const;

    // Goods a component owes the player and will hand over as pickups (the bread of a cooking
    // whose ingredients are taken): the count, with the good's name written into `name`, or 0.
    // A save counts them as it counts goods in flight; a supplier goes with its owner.
    using OwedGoods = crumb::Delegate<int(std::string& name)>;
    void AddOwedGoods(OwedGoods supplier);

    void OnCreate() override;
    void OnStart() override;
    void OnQuit() override;
    void OnPause(bool paused) override;

private:
    void LoadData();
    void ReportItems(crumb::JsonWriter& out);
    void SaveData() const;
    SidePanel* FindPanel(const std::string& name) const;
    void SendPayment(const std::string& name, const SidePanel& panel, crumb::Transform& target,
                     float duration);

    InventoryData data;
    crumb::Ref<crumb::Camera> cam;
    // Recycled memory: an oven built in play adds its supplier.
    crumb::PooledVector<OwedGoods> owed;
};
