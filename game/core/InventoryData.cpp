/*
 * Finds, reorders, removes and copies inventory entries, which are shared objects told apart by
 * address once found by name. A caller gets a reference from FindItem, changes it and passes the
 * same object to SetItem or RemoveItem. Entries made ahead wait in a separate pool, which copying
 * and comparing leave out.
 */
#include "game/core/InventoryData.hpp"

#include <unordered_map>
#include <vector>

InventoryData::Item& InventoryData::FindItem(const std::string& name) {
    for (const auto& entry : items) {
        if (entry && entry->Name == name) return *entry;
    }
    // On an empty default list the first entry brings capacity to 4 and version to 1.
    items.Add(NewEntry(name));
    return *items[items.Count() - 1];
}

std::shared_ptr<InventoryData::Item> InventoryData::NewEntry(const std::string& name) {
    if (spares.empty()) return std::make_shared<Item>(name);
    std::shared_ptr<Item> entry = std::move(spares.back());
    spares.pop_back();
    // Assigning into the existing string reuses its reserved room; Amount is still 0 because a
    // spare is never handed out before this.
    entry->Name->assign(name);
    return entry;
}

void InventoryData::ReserveEntries(size_t count) {
    // Names of goods are short; a longer one allocates only its own text.
    constexpr size_t NameRoom = 32;
    items.Reserve(static_cast<size_t>(items.Count()) + count);
    spares.reserve(spares.size() + count);
    for (size_t i = 0; i < count; ++i) {
        auto entry = std::make_shared<Item>(std::string());
        entry->Name->reserve(NameRoom);
        spares.push_back(std::move(entry));
    }
}

std::optional<size_t> InventoryData::IndexOf(const Item& item) const {
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (items[i].get() == &item) return i;
    }
    return std::nullopt;
}

void InventoryData::SetItem(Item& item) {
    if (auto index = IndexOf(item)) {
        // This second owner keeps the entry, and the caller's reference, alive through the
        // removal. Removing before adding also keeps the capacity: 4 entries of 4 become 3, then 4
        // again, while version rises by 2.
        auto entry = items[*index];
        items.RemoveAt(*index);
        items.Add(std::move(entry));
    } else {
        items.Add(std::make_shared<Item>(item));
    }
}

void InventoryData::RemoveItem(Item& item) {
    if (auto index = IndexOf(item)) items.RemoveAt(*index);
}

InventoryData InventoryData::Copy() const {
    if (items.IsNull()) return InventoryData(ItemList::Null());
    std::unordered_map<const Item*, std::shared_ptr<Item>> copies;
    std::vector<std::shared_ptr<Item>> entries;
    for (const auto& entry : items) {
        if (!entry) {
            entries.push_back(nullptr);
            continue;
        }
        // Keyed by address, so a repeated entry finds the copy made at its first place.
        auto& copy = copies[entry.get()];
        if (!copy) copy = std::make_shared<Item>(*entry);
        entries.push_back(copy);
    }
    return InventoryData(ItemList(std::move(entries), items.Capacity(), items.Version()));
}

bool InventoryData::operator==(const InventoryData& other) const {
    if (items.IsNull() != other.items.IsNull() || items.Count() != other.items.Count() ||
        items.Capacity() != other.items.Capacity() || items.Version() != other.items.Version()) {
        return false;
    }
    for (int32_t i = 0; i < items.Count(); ++i) {
        const auto &a = items[i], &b = other.items[i];
        // Two nulls match, a null and an entry do not; only two real entries are dereferenced.
        if (a == nullptr || b == nullptr ? a != b : *a != *b) return false;
    }
    return true;
}
