#pragma once
// The stored form of the save records: each is one MS-NRBF stream whose root is the record,
// laid out as the .NET serializer lays out the same classes. A record's class name in the
// stream is its SavedClassName.

#include <optional>
#include <string>
#include <string_view>

#include "engine/storage/Nrbf.hpp"
#include "game/core/BuildData.hpp"
#include "game/core/ConstractionData.hpp"
#include "game/core/EventData.hpp"
#include "game/core/InventoryData.hpp"
#include "game/core/LandData.hpp"
#include "game/core/PlayerData.hpp"

// The assembly name our files give the game's classes; reading accepts any.
inline constexpr std::string_view SaveModuleName =
    "Crumbfield, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Appends the stream of `record` to `out`.
template <typename T>
void EncodeSaveRecord(const T& record, std::string& out);

template <typename T>
std::string EncodeSaveRecord(const T& record) {
    std::string out;
    EncodeSaveRecord(record, out);
    return out;
}

// The record in `bytes`, or nothing with `error` set: the stream is damaged (the error gives
// the offset), or its root is not a T. A save file is read with `trailing` Refused: bytes after
// its stream mean it was not written whole by us.
template <typename T>
std::optional<T> DecodeSaveRecord(
    std::string_view bytes, std::string* error,
    crumb::nrbf::TrailingBytes trailing = crumb::nrbf::TrailingBytes::Ignored);

// The class name of the root object of a readable stream ("LandData", "System.String", ...).
std::optional<std::string> SaveRecordTypeOf(std::string_view bytes, std::string* error);
