/*
 * Appends event names that aren't in the list yet, drawing their strings from spares reserved
 * beforehand.
 */
#include "game/core/EventData.hpp"

bool EventData::AddEvent(std::string_view key) {
    if (Contains(key)) return false;
    std::string name;
    if (!spareNames.empty()) {
        name = std::move(spareNames.back());
        spareNames.pop_back();
    }
    // Assigning into the spare reuses its buffer when the key fits; with no spare left, a plain
    // string is used.
    name.assign(key);
    events.Add(std::move(name));
    return true;
}

void EventData::Reserve(size_t count) {
    events.Reserve(static_cast<size_t>(events.Count()) + count);
    spareNames.reserve(spareNames.size() + count);
    for (size_t i = 0; i < count; ++i)
        spareNames.emplace_back().reserve(NameRoom);
}

// Asked at every cut: look without copying the name out.
bool EventData::Contains(std::string_view key) const {
    for (const auto& name : events) {
        // A null entry equals no key, so it is passed over.
        if (name == key) return true;
    }
    return false;
}

std::optional<std::string> EventData::FindEvent(const std::string& key) const {
    for (const auto& name : events) {
        if (name == key) return name;
    }
    return std::nullopt;
}
