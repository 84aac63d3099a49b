#include "game/core/EventData.hpp"

bool EventData::AddEvent(std::string_view key) {
    // Asked at every cut: look without copying the name out.
    for (const auto& name : events) {
        if (name == key) return false;
    }
    events.Add(std::string(key));
    return true;
}

std::optional<std::string> EventData::FindEvent(const std::string& key) const {
    for (const auto& name : events) {
        if (name == key) return name;
    }
    return std::nullopt;
}
