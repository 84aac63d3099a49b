#pragma once
// Save records as JSON, in the shape {"type": "LandData", "value": {"IsOpen": true, ...}}:
// floats in their shortest exact form (NaN and infinities as "NaN", "Infinity", "-Infinity"),
// null lists, entries and strings as null, a list as its first _size entries.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A JSON value that does not describe a record; `what()` names the place ("items[2].Amount").
class RecordJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"type":..., "value":...} of the record in a stream; nothing with `error` set when the stream
// can't be read or its root is not a save record.
std::optional<nlohmann::json> RecordStreamToJson(std::string_view bytes, std::string* error);

// The stream of the record of type `type` ("PlayerData", ...) described by `value`.
// Throws RecordJsonError.
std::string RecordStreamFromJson(const std::string& type, const nlohmann::json& value);

// Exact bit patterns of PlayerData's floats as "0x7fc00000" strings, in the value's shape.
nlohmann::json FloatBitsOf(std::string_view playerStream);
