#include "game/core/EventData.hpp"

bool EventData::AddEvent(const std::string& key) {
    // Asked at every cut: look without copying the name out.
    for (const auto& name : events) {
        if (name == key) return false;
    }
    events.Add(key);
    return true;
}

std::optional<std::string> EventData::FindEvent(const std::string& key) const {
    for (const auto& name : events) {
        if (name == key) return name;
    }
    return std::nullopt;
}
