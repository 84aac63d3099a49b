#pragma once
// The player's pose, saved under "player".

#include <optional>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"

class PlayerData {
public:
    // The class a save file names this record by.
    static constexpr std::string_view SavedClassName = "PlayerData";

    // Three floats each when the game writes them; a file may hold null or other lengths.
    std::optional<std::vector<float>> Position;
    std::optional<std::vector<float>> Rotation;  // Euler angles x, y, z in degrees

    PlayerData() = default;
    PlayerData(crumb::Vector3 position, crumb::Quaternion rotation);
    PlayerData(std::optional<std::vector<float>> position,
               std::optional<std::vector<float>> rotation)
        : Position(std::move(position)), Rotation(std::move(rotation)) {}

    // Float by float on the bits, so -0.0 and NaN payloads count as they are stored.
    bool operator==(const PlayerData& other) const;
};
