#pragma once
// The text form of events: one JSON object per queue line, and the HTTP batch body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analytics/Analytics.hpp"

namespace crumb {

// One line of JSON, without the newline. Throws std::invalid_argument for a number that JSON
// cannot hold (NaN, infinity).
std::string EncodeEvent(const AnalyticsEvent& event);

// Nothing, with `error` set, when the line is not a well-formed event.
std::optional<AnalyticsEvent> DecodeEvent(std::string_view line, std::string* error);

// {"events":[...]}
std::string EncodeBatch(const std::vector<AnalyticsEvent>& batch);

// The current UTC time as 2024-05-01T12:34:56.789Z.
std::string UtcTimestampNow();

}  // namespace crumb
