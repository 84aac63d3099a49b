#include "game/core/InventoryData.hpp"

InventoryData::Item& InventoryData::FindItem(const std::string& name) {
    for (const auto& entry : items) {
        if (entry && entry->Name == name) return *entry;
    }
    items.Add(std::make_shared<Item>(name));
    return *items[items.Count() - 1];
}

std::optional<size_t> InventoryData::IndexOf(const Item& item) const {
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (items[i].get() == &item) return i;
    }
    return std::nullopt;
}

void InventoryData::SetItem(Item& item) {
    if (auto index = IndexOf(item)) {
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

bool InventoryData::operator==(const InventoryData& other) const {
    if (items.IsNull() != other.items.IsNull() || items.Count() != other.items.Count() ||
        items.Capacity() != other.items.Capacity() || items.Version() != other.items.Version()) {
        return false;
    }
    for (int32_t i = 0; i < items.Count(); ++i) {
        const auto &a = items[i], &b = other.items[i];
        if (a == nullptr || b == nullptr ? a != b : *a != *b) return false;
    }
    return true;
}
