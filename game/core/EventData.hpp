#pragma once
// The milestones already reported, saved under "events", in the order they were first sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/RecordList.hpp"

class EventData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "EventData";

    using EventList = RecordList<std::optional<std::string>>;  // null entries only from a file

    EventData() = default;
    explicit EventData(EventList events) : events(std::move(events)) {}

    // Appends `key` unless it is there already; true when it was appended.
    bool AddEvent(std::string_view key);
    bool Contains(std::string_view key) const;
    const EventList& Events() const { return events; }
    // Room for `count` more milestones, made at load, names of up to NameRoom characters
    // included: the first report of one then allocates nothing. The saved record does not
    // change.
    void Reserve(size_t count);
    static constexpr size_t NameRoom = 48;

    // The milestones alone: the room made for more is no part of the record.
    bool operator==(const EventData& other) const { return events == other.events; }

private:
    EventList events;
    std::vector<std::string> spareNames;  // each with room for NameRoom characters

    std::optional<std::string> FindEvent(const std::string& key) const;
};
