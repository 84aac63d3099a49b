#include "game/core/EventData.hpp"

bool EventData::AddEvent(const std::string& key) {
    if (FindEvent(key)) return false;
    events.Add(key);
    return true;
}

std::optional<std::string> EventData::FindEvent(const std::string& key) const {
    for (const auto& name : events) {
        if (name == key) return name;
    }
    return std::nullopt;
}
