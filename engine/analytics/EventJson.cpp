/*
 * Turns events into JSON text and back, and makes their timestamps. Encoding has two routes that
 * must give the same line: EncodeEvent and EncodeBatch build a document and let the JSON library
 * write it, while AppendEvent writes straight into the caller's buffer when WrittenDirectly allows
 * it and otherwise falls back to EncodeEvent. DecodeEvent checks the shape of a line and passes
 * the first fault it meets back as text.
 */
#include "engine/analytics/EventJson.hpp"

#include "engine/scene/JsonWriter.hpp"

#include <charconv>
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
            // The library would write NaN or infinity as null without a word, so they are stopped
            // here, where the key is still known for the message.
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

// Integers are tested before reals so that 5 comes back as an integer and 5.0 as a double. Null,
// arrays and objects give nothing.
std::optional<AnalyticsValue> ValueFromJson(const json& value) {
    if (value.is_string()) return AnalyticsValue(value.get<std::string>());
    if (value.is_boolean()) return AnalyticsValue(value.get<bool>());
    if (value.is_number_integer()) return AnalyticsValue(value.get<std::int64_t>());
    if (value.is_number_float()) return AnalyticsValue(value.get<double>());
    return std::nullopt;
}

// On failure `out` keeps its old value; `error` may be null.
bool ReadString(const json& object, const char* key, std::string& out, std::string* error) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        if (error) *error = std::string("'") + key + "' is missing or not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Well-formed UTF-8 as the JSON library reads it: no overlong forms, surrogates or code points
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        // The range allowed for the first byte after the lead byte; some leads narrow it. Later
        // bytes may be anything from 80 to BF.
        unsigned low = 0x80, high = 0xBF;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (byte >= 0xC2 && byte <= 0xDF) {
            more = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            more = 2;
            // E0 followed by less than A0 would be an overlong form, and ED followed by more than
            // 9F a surrogate.
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            more = 3;
            // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
            // pass U+10FFFF.
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Catches a character cut off at the end: with two bytes left of a three-byte one, 0 + 2
        // >= 2 fails before the loop could read past the text.
        if (i + more >= text.size()) return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += more + 1;
    }
    return true;
}

void AppendString(std::string_view text, std::string& out) {
    AppendJsonString(out, text);
}

// Real numbers go to the library, whose formatting is not copied here and whose route refuses NaN;
// bad UTF-8 goes there to be replaced.
bool WrittenDirectly(std::span<const AnalyticsField> fields,
                     std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        if (!IsUtf8(text)) return false;
    }
    for (const AnalyticsField& field : fields) {
        if (!IsUtf8(field.Key) || std::holds_alternative<double>(field.Value)) return false;
        if (auto* text = std::get_if<std::string_view>(&field.Value); text && !IsUtf8(*text)) {
            return false;
        }
    }
    return true;
}

void AppendValue(const decltype(AnalyticsField::Value)& value, std::string& out) {
    if (auto* text = std::get_if<std::string_view>(&value)) {
        AppendString(*text, out);
    } else if (auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    } else {
        // The longest value, the smallest int64, takes 20 characters, so to_chars cannot run out
        // of room.
        char digits[24];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, std::get<std::int64_t>(value));
        out.append(digits, end.ptr);
    }
}

// The first of the fields with the smallest key above `after` (none: the first overall).
const AnalyticsField* NextField(std::span<const AnalyticsField> fields,
                                const AnalyticsField* after) {
    // Picks fields in key order without sorting or allocating, at the price of one full scan per
    // field. With keys b, a, b the calls give a, then the first b, then null: the strict
    // comparisons drop the later duplicate.
    const AnalyticsField* next = nullptr;
    for (const AnalyticsField& field : fields) {
        if (after && field.Key <= after->Key) continue;
        if (!next || field.Key < next->Key) next = &field;
    }
    return next;
}

AnalyticsParams ParamsOf(std::span<const AnalyticsField> fields) {
    AnalyticsParams params;
    for (const AnalyticsField& field : fields) {
        std::visit(
            [&](const auto& value) {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string_view>) {
                    params.emplace(std::string(field.Key), AnalyticsValue(std::string(value)));
                } else {
                    params.emplace(std::string(field.Key), AnalyticsValue(value));
                }
            },
            field.Value);
    }
    return params;
}

}  // namespace

void AppendEvent(std::string_view name, std::span<const AnalyticsField> fields,
                 std::string_view time, std::string_view installationId, std::string& out) {
    if (!WrittenDirectly(fields, {name, time, installationId})) {
        // EncodeEvent may throw for a number that is not finite; it runs before the append, so
        // `out` is then unchanged.
        out += EncodeEvent(
            {std::string(name), ParamsOf(fields), std::string(time), std::string(installationId)});
        return;
    }
    // The library writes an object's members in the order of their keys.
    out += "{\"installation_id\":";
    AppendString(installationId, out);
    out += ",\"name\":";
    AppendString(name, out);
    out += ",\"params\":{";
    for (const AnalyticsField* field = NextField(fields, nullptr); field;
         field = NextField(fields, field)) {
        // Only before the first field is the last character the brace; after that it is the end of
        // a value: a quote, a digit or a letter.
        if (out.back() != '{') out += ',';
        AppendString(field->Key, out);
        out += ':';
        AppendValue(field->Value, out);
    }
    out += "},\"time\":";
    AppendString(time, out);
    out += '}';
}

std::string EncodeEvent(const AnalyticsEvent& event) {
    return Dump(EventToJson(event));
}

std::string EncodeBatch(const std::vector<AnalyticsEvent>& batch) {
    json events = json::array();
    for (const auto& event : batch)
        events.push_back(EventToJson(event));
    // The doubled braces make an object with one member, not an array.
    return Dump(json{{"events", std::move(events)}});
}

std::optional<AnalyticsEvent> DecodeEvent(std::string_view line, std::string* error) {
    // With `false` a syntax error gives a discarded value instead of an exception.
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
    // An event without parameters must still carry "params":{}.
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
    char text[TimestampSize];
    UtcTimestampNow(text);
    return text;
}

std::size_t UtcTimestampNow(char (&text)[TimestampSize]) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Taken from the same `now` as the seconds, so the two parts cannot come from different
    // seconds: 1714566896789 ms gives 789.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    // Fills this call's own tm, where gmtime would share one between threads.
    gmtime_r(&seconds, &utc);
    // Writes 19 characters; ".789Z" adds 5, so with the NUL 25 of the 32 are used.
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    const int more =
        std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return length + static_cast<std::size_t>(more);
}

}  // namespace crumb
