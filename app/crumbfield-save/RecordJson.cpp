/*
 * Translates save records between their binary stream and JSON, with one path for each direction.
 * Reading asks for the stream's record type first, decodes the bytes as that type and hands the
 * record to the matching ToJson overload; writing picks a branch by type name, pulls the fields
 * through checking readers and encodes the result. The two sides share their key names and their
 * forms for null and non-finite numbers, so a change to one needs the same change in the other.
 * Reading reports failure through an empty result and an error string, while writing throws
 * RecordJsonError.
 */
#include "app/crumbfield-save/RecordJson.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/core/SaveRecords.hpp"

using nlohmann::json;

namespace {

// The shortest decimal that reads back to the same float, held as the double it denotes, so
// that the JSON writer prints those same digits.
json FloatToJson(float f) {
    // JSON has no NaN or infinity, and the library would print them as null, which FloatOf
    // refuses; it accepts these strings instead.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, f).ptr;
    *end = '\0';
    // For 0.1f the text is "0.1" and the result the double 0.1; widening the float directly would
    // print 0.10000000149011612.
    return std::strtod(text, nullptr);
}

json FloatsToJson(const std::optional<std::vector<float>>& floats) {
    // A null list stays distinct from an empty one, which comes out as [].
    if (!floats) return nullptr;
    json out = json::array();
    for (float f : *floats)
        out.push_back(FloatToJson(f));
    return out;
}

json StringToJson(const std::optional<std::string>& s) {
    return s ? json(*s) : json(nullptr);
}

json ToJson(const PlayerData& p) {
    return {{"Position", FloatsToJson(p.Position)}, {"Rotation", FloatsToJson(p.Rotation)}};
}

json ToJson(const InventoryData& inventory) {
    if (inventory.Items().IsNull()) return {{"items", nullptr}};
    json items = json::array();
    for (const auto& item : inventory.Items()) {
        // Null entries keep their place, so the indices of later items do not shift and FromJson
        // can add them back as null.
        if (!item) {
            items.push_back(nullptr);
        } else {
            items.push_back({{"Name", StringToJson(item->Name)}, {"Amount", item->Amount}});
        }
    }
    return {{"items", items}};
}

json ToJson(const EventData& events) {
    if (events.Events().IsNull()) return {{"events", nullptr}};
    json names = json::array();
    for (const auto& name : events.Events())
        names.push_back(StringToJson(name));
    return {{"events", names}};
}

json ToJson(const LandData& land) {
    return {{"IsOpen", land.IsOpen}, {"Amount", land.Amount}};
}
json ToJson(const ConstractionData& site) {
    return {{"Amount", site.Amount}};
}
json ToJson(const BuildData& build) {
    // The enum goes out as its number, not as a name; FromJson reads that number back through
    // Int32Of.
    return {{"Type", static_cast<int32_t>(build.Type)}};
}

// T selects both the decoder and the ToJson overload, so a new record type needs its own overload,
// as well as a branch in RecordStreamToJson and one in FromJson.
template <typename T>
std::optional<json> Dump(std::string_view bytes, std::string* error,
                         crumb::nrbf::TrailingBytes trailing) {
    auto record = DecodeSaveRecord<T>(bytes, error, trailing);
    if (!record) return std::nullopt;
    return json{{"type", T::SavedClassName}, {"value", ToJson(*record)}};
}

// ---- from JSON ----

[[noreturn]] void Fail(const std::string& place, const std::string& what) {
    throw RecordJsonError(place + ": " + what);
}

// Returns a reference into `object`, so the caller must keep that value alive. A missing key is an
// error even where null is allowed: {"items": null} describes a null list, while {} is refused.
const json& Field(const json& object, const std::string& place, const char* name) {
    if (!object.is_object()) Fail(place, "expected an object");
    auto it = object.find(name);
    if (it == object.end()) Fail(place, std::string("missing \"") + name + "\"");
    return *it;
}

int32_t Int32Of(const json& v, const std::string& place) {
    // 1.0 is refused, since the parser stores it as a floating-point number; 2147483648 passes
    // this test but is one past INT32_MAX and fails the next.
    if (v.is_number_integer()) {
        const auto n = v.get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
    }
    Fail(place, "expected a 32-bit integer, got " + v.dump());
}

float FloatOf(const json& v, const std::string& place) {
    if (v.is_number()) return static_cast<float>(v.get<double>());
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<float>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
        uint32_t bits = 0;
        // Takes the strings Hex makes, so the output of FloatBitsOf can serve as a PlayerData
        // value and name one particular NaN. The digits must run to the end of the string and fit
        // 32 bits: "0x3f800000" gives 1.0, while "0x3f80zz" or "0x123456789" falls through to
        // Fail.
        if (s.size() > 2 && s.starts_with("0x")) {
            auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16);
            if (ec == std::errc() && end == s.data() + s.size()) return std::bit_cast<float>(bits);
        }
    }
    Fail(place,
         "expected a float, \"NaN\", \"Infinity\", \"-Infinity\" or \"0x\" bits, got " + v.dump());
}

std::optional<std::string> StringOf(const json& v, const std::string& place) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) Fail(place, "expected a string or null, got " + v.dump());
    return v.get<std::string>();
}

std::optional<std::vector<float>> FloatsOf(const json& v, const std::string& place) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_array()) Fail(place, "expected an array of floats or null");
    std::vector<float> out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The index goes into the place, so a bad second element of Position is reported as
        // "Position[1]".
        out.push_back(FloatOf(v[i], place + "[" + std::to_string(i) + "]"));
    }
    return out;
}

// A null pointer means that the list itself is JSON null; a missing key or a value of another kind
// throws. The pointer leads into `value` and is valid only as long as that is.
const json* ListOf(const json& value, const char* name) {
    const json& list = Field(value, "value", name);
    if (list.is_null()) return nullptr;
    if (!list.is_array()) Fail(std::string(name), "expected an array or null");
    return &list;
}

// Each branch fills a whole record before encoding it, so a bad field throws before there is a
// stream to return. Keys that a branch does not ask for are ignored.
std::string FromJson(const std::string& type, const json& value) {
    if (type == "PlayerData") {
        return EncodeSaveRecord(
            PlayerData(FloatsOf(Field(value, "value", "Position"), "Position"),
                       FloatsOf(Field(value, "value", "Rotation"), "Rotation")));
    }
    if (type == "InventoryData") {
        const json* list = ListOf(value, "items");
        InventoryData::ItemList items =
            list ? InventoryData::ItemList() : InventoryData::ItemList::Null();
        // Without a list the loop does not run, and `items` stays the null list chosen above.
        for (size_t i = 0; list && i < list->size(); ++i) {
            const std::string place = "items[" + std::to_string(i) + "]";
            const json& entry = (*list)[i];
            if (entry.is_null()) {
                items.Add(nullptr);
                continue;
            }
            auto item = std::make_shared<InventoryData::Item>();
            item->Name = StringOf(Field(entry, place, "Name"), place + ".Name");
            item->Amount = Int32Of(Field(entry, place, "Amount"), place + ".Amount");
            items.Add(std::move(item));
        }
        return EncodeSaveRecord(InventoryData(std::move(items)));
    }
    if (type == "EventData") {
        const json* list = ListOf(value, "events");
        EventData::EventList events = list ? EventData::EventList() : EventData::EventList::Null();
        for (size_t i = 0; list && i < list->size(); ++i) {
            events.Add(StringOf((*list)[i], "events[" + std::to_string(i) + "]"));
        }
        return EncodeSaveRecord(EventData(std::move(events)));
    }
    if (type == "LandData") {
        LandData land;
        const json& open = Field(value, "value", "IsOpen");
        if (!open.is_boolean()) Fail("IsOpen", "expected true or false, got " + open.dump());
        land.IsOpen = open.get<bool>();
        land.Amount = Int32Of(Field(value, "value", "Amount"), "Amount");
        return EncodeSaveRecord(land);
    }
    if (type == "ConstractionData") {
        ConstractionData site;
        site.Amount = Int32Of(Field(value, "value", "Amount"), "Amount");
        return EncodeSaveRecord(site);
    }
    if (type == "BuildData") {
        BuildData build;
        build.Type =
            static_cast<BuildData::BuildType>(Int32Of(Field(value, "value", "Type"), "Type"));
        return EncodeSaveRecord(build);
    }
    Fail("type",
         "unknown record type '" + type +
             "' (PlayerData, InventoryData, EventData, LandData, ConstractionData, BuildData)");
}

// Padding to eight digits makes 1.0f come out as "0x3f800000"; with the closing zero byte that
// takes 11 of the 16 bytes.
std::string Hex(float f) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", std::bit_cast<uint32_t>(f));
    return text;
}

// Shows differences that FloatToJson hides, as it writes every NaN alike whatever its bits.
json BitsOf(const std::optional<std::vector<float>>& floats) {
    if (!floats) return nullptr;
    json out = json::array();
    for (float f : *floats)
        out.push_back(Hex(f));
    return out;
}

}  // namespace

std::optional<json> RecordStreamToJson(std::string_view bytes, std::string* error,
                                       crumb::nrbf::TrailingBytes trailing) {
    // Only the type's name is taken from this call; Dump then gets the same bytes again and
    // decodes them as that type.
    auto type = SaveRecordTypeOf(bytes, error);
    if (!type) return std::nullopt;
    if (*type == "PlayerData") return Dump<PlayerData>(bytes, error, trailing);
    if (*type == "InventoryData") return Dump<InventoryData>(bytes, error, trailing);
    if (*type == "EventData") return Dump<EventData>(bytes, error, trailing);
    if (*type == "LandData") return Dump<LandData>(bytes, error, trailing);
    if (*type == "ConstractionData") return Dump<ConstractionData>(bytes, error, trailing);
    if (*type == "BuildData") return Dump<BuildData>(bytes, error, trailing);
    if (error) *error = "the root object is a " + *type + ", not a save record";
    return std::nullopt;
}

std::string RecordStreamFromJson(const std::string& type, const json& value) {
    return FromJson(type, value);
}

// An empty result can mean finite floats, another record type or a stream that does not decode, so
// a caller who must tell these apart has to decode the stream first.
std::optional<std::string> NonFiniteNumberOf(std::string_view bytes) {
    const auto player = DecodeSaveRecord<PlayerData>(bytes, nullptr);
    return player ? player->NonFiniteNumber() : std::nullopt;
}

json FloatBitsOf(std::string_view playerStream) {
    auto player = DecodeSaveRecord<PlayerData>(playerStream, nullptr);
    // A bare null stands for a stream that does not decode as PlayerData; a null Position in a
    // good one appears inside the object.
    if (!player) return nullptr;
    return {{"Position", BitsOf(player->Position)}, {"Rotation", BitsOf(player->Rotation)}};
}
