#include "game/core/EventData.hpp"

bool EventData::AddEvent(std::string_view key) {
    if (Contains(key)) return false;
    events.Add(std::string(key));
    return true;
}

// Asked at every cut: look without copying the name out.
bool EventData::Contains(std::string_view key) const {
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
