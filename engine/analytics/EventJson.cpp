#include "engine/analytics/EventJson.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace crumb {
namespace {

using nlohmann::json;

json ValueToJson(const std::string& key, const AnalyticsValue& value) {
    return std::visit(
        [&](const auto& v) -> json {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) {
                if (!std::isfinite(v)) {
                    throw std::invalid_argument("parameter '" + key + "' is not a finite number");
                }
            }
            return v;
        },
        value.Get());
}

json EventToJson(const AnalyticsEvent& event) {
    json params = json::object();
    for (const auto& [key, value] : event.Params)
        params[key] = ValueToJson(key, value);
    return {{"name", event.Name},
            {"params", std::move(params)},
            {"time", event.Time},
            {"installation_id", event.InstallationId}};
}

std::string Dump(const json& document) {
    // Bad UTF-8 in a name is replaced rather than failing the whole event.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<AnalyticsValue> ValueFromJson(const json& value) {
    if (value.is_string()) return AnalyticsValue(value.get<std::string>());
    if (value.is_boolean()) return AnalyticsValue(value.get<bool>());
    if (value.is_number_integer()) return AnalyticsValue(value.get<std::int64_t>());
    if (value.is_number_float()) return AnalyticsValue(value.get<double>());
    return std::nullopt;
}

bool ReadString(const json& object, const char* key, std::string& out, std::string* error) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        if (error) *error = std::string("'") + key + "' is missing or not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::string EncodeEvent(const AnalyticsEvent& event) {
    return Dump(EventToJson(event));
}

std::string EncodeBatch(const std::vector<AnalyticsEvent>& batch) {
    json events = json::array();
    for (const auto& event : batch)
        events.push_back(EventToJson(event));
    return Dump(json{{"events", std::move(events)}});
}

std::optional<AnalyticsEvent> DecodeEvent(std::string_view line, std::string* error) {
    json document = json::parse(line, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    AnalyticsEvent event;
    if (!ReadString(document, "name", event.Name, error) ||
        !ReadString(document, "time", event.Time, error) ||
        !ReadString(document, "installation_id", event.InstallationId, error)) {
        return std::nullopt;
    }
    auto params = document.find("params");
    if (params == document.end() || !params->is_object()) {
        if (error) *error = "'params' is missing or not an object";
        return std::nullopt;
    }
    for (const auto& [key, value] : params->items()) {
        auto converted = ValueFromJson(value);
        if (!converted) {
            if (error) *error = "parameter '" + key + "' is not a string, number or bool";
            return std::nullopt;
        }
        event.Params.emplace(key, std::move(*converted));
    }
    return event;
}

std::string UtcTimestampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

}  // namespace crumb
