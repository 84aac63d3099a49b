#pragma once
// Save records as JSON, in the shape {"type": "LandData", "value": {"IsOpen": true, ...}}:
// floats in their shortest exact form (NaN and infinities as "NaN", "Infinity", "-Infinity"),
// null lists, entries and strings as null, a list as its first _size entries.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/storage/Nrbf.hpp"

// A JSON value that does not describe a record; `what()` names the place ("items[2].Amount").
class RecordJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"type":..., "value":...} of the record in a stream; nothing with `error` set when the stream
// can't be read or its root is not a save record. `trailing` Refused judges the bytes as the game
// judges a save file.
std::optional<nlohmann::json> RecordStreamToJson(
    std::string_view bytes, std::string* error,
    crumb::nrbf::TrailingBytes trailing = crumb::nrbf::TrailingBytes::Ignored);

// The first float of a PlayerData stream that is NaN or infinite ("Position[1] is nan"), which
// the game would refuse to place the player by; nothing for other streams.
std::optional<std::string> NonFiniteNumberOf(std::string_view bytes);

// The stream of the record of type `type` ("PlayerData", ...) described by `value`.
// Throws RecordJsonError.
std::string RecordStreamFromJson(const std::string& type, const nlohmann::json& value);

// Exact bit patterns of PlayerData's floats as "0x7fc00000" strings, in the value's shape.
nlohmann::json FloatBitsOf(std::string_view playerStream);
