#pragma once
// A construction site, saved under "constraction_" + its slot's number.

#include <cstdint>
#include <string_view>

class ConstractionData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "ConstractionData";

    int32_t Amount = 0;  // wood still to pay

    bool operator==(const ConstractionData&) const = default;
};
