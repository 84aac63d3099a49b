#include "game/core/EventData.hpp"

bool EventData::AddEvent(const std::string& key) {
    if (Contains(key)) return false;
    events.Add(key);
    return true;
}

// Asked at every cut: look without copying the name out.
bool EventData::Contains(const std::string& key) const {
    for (const auto& name : events) {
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
