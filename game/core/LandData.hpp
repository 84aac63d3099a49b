#pragma once
// A land plot, saved under "land_" + its number.

#include <cstdint>

class LandData {
public:
    bool IsOpen = false;
    int32_t Amount = 0;  // coins still to pay

    bool operator==(const LandData&) const = default;
};
