#pragma once
// The goods the player holds, saved under "inventory": one entry per item name ever touched,
// the most recently changed last.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/RecordList.hpp"

class InventoryData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "InventoryData";

    struct Item {
        std::optional<std::string> Name;  // null only when a file says so
        int32_t Amount = 0;

        Item() = default;
        explicit Item(std::string name) : Name(std::move(name)) {}
        bool operator==(const Item&) const = default;
    };
    // Entries are shared objects, as in the runtime: a caller changes the entry it found and
    // hands the same entry back. A file may hold null entries and the same entry twice.
    using ItemList = RecordList<std::shared_ptr<Item>>;

    InventoryData() = default;
    explicit InventoryData(ItemList items) : items(std::move(items)) {}

    // The entry named `name`; a new one with Amount 0 is appended when there is none.
    Item& FindItem(const std::string& name);
    // Moves `item` to the end of the list (appends it when it is not in the list).
    void SetItem(Item& item);
    void RemoveItem(Item& item);
    // Room for `count` more entries, made ahead (at load) so that a good reaching the inventory
    // for the first time in play allocates nothing. The room lies outside the list: the saved
    // record is the same with it or without.
    void ReserveEntries(size_t count);
    const ItemList& Items() const { return items; }
    // The same record with entries of its own, so that changing the copy leaves this one alone.
    // An entry that the list holds twice is one entry in the copy too.
    InventoryData Copy() const;

    // Entry by entry on the values; capacity and version count too.
    bool operator==(const InventoryData& other) const;

private:
    ItemList items;
    std::vector<std::shared_ptr<Item>> spares;  // entries made ahead, not in the list

    std::shared_ptr<Item> NewEntry(const std::string& name);
    std::optional<size_t> IndexOf(const Item& item) const;
};
