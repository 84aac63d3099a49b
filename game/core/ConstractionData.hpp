#pragma once
// A construction site, saved under "constraction_" + its slot's number.

#include <cstdint>

class ConstractionData {
public:
    int32_t Amount = 0;  // wood still to pay

    bool operator==(const ConstractionData&) const = default;
};
