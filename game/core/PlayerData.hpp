#pragma once
// The player's pose, saved under "player".

#include <optional>
#include <string>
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

    // Why this pose can't place the player, or nothing when it can: a number that is not finite
    // or too large to be a place in the world ("Position[1] is nan"), or a position so far below
    // the ground that the player would fall for ever. Lists of other lengths are not judged:
    // their owner fills them in from the scene.
    std::optional<std::string> PoseFault() const;
    // The first number that is NaN or infinite, as "Rotation[2] is inf"; nothing when all are
    // finite.
    std::optional<std::string> NonFiniteNumber() const;

    // Float by float on the bits, so -0.0 and NaN payloads count as they are stored.
    bool operator==(const PlayerData& other) const;
};
