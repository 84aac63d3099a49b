#pragma once
// A land plot, saved under "land_" + its number.

#include <cstdint>
#include <string_view>

class LandData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "LandData";

    bool IsOpen = false;
    int32_t Amount = 0;  // coins still to pay

    bool operator==(const LandData&) const = default;
};
