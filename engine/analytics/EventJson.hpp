#pragma once
// The text form of events: one JSON object per queue line, and the HTTP batch body.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analytics/Analytics.hpp"

namespace crumb {

// One line of JSON, without the newline. Throws std::invalid_argument for a number that JSON
// cannot hold (NaN, infinity).
std::string EncodeEvent(const AnalyticsEvent& event);

// EncodeEvent's line for these fields, appended to `out`: without an allocation when `out` has
// room and the fields hold no real number and only well-formed UTF-8, the events the game sends.
void AppendEvent(std::string_view name, std::span<const AnalyticsField> fields,
                 std::string_view time, std::string_view installationId, std::string& out);

// Nothing, with `error` set, when the line is not a well-formed event.
std::optional<AnalyticsEvent> DecodeEvent(std::string_view line, std::string* error);

// {"events":[...]}
std::string EncodeBatch(const std::vector<AnalyticsEvent>& batch);

// The current UTC time as 2024-05-01T12:34:56.789Z.
std::string UtcTimestampNow();
// The same into `text`, ended by a NUL; its length.
constexpr std::size_t TimestampSize = 32;
std::size_t UtcTimestampNow(char (&text)[TimestampSize]);

}  // namespace crumb
