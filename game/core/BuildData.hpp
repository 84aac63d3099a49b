#pragma once
// The kind of building on a building slot, saved under "build_" + the slot's number.

#include <cstdint>
#include <string_view>

class BuildData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "BuildData";

    // A file may hold any 32-bit value; values outside the list load and save unchanged.
    enum class BuildType : int32_t {
        CONSTRACTION = 0,
        HOUSE = 1,
        OVEN_SMALL = 2,
        OVEN_MEDIUM = 3,
        OVEN_BIG = 4,
        FACTORY = 5,
    };

    BuildType Type = BuildType::CONSTRACTION;

    bool operator==(const BuildData&) const = default;
};
