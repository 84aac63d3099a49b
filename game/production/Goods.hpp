#pragma once
// How the production buildings reach the goods: the player's inventory, and the pickups a
// building throws up and out, each in a fresh random direction, so that they scatter before
// flying to their panel.

#include <string_view>

#include "engine/math/Math.hpp"

namespace crumb {
class Random;
}
class Inventory;

namespace production {

// The player's inventory; null without a player.
Inventory* PlayerInventory();

inline constexpr float ThrowSpread = 1.6f;  // of the sideways push, either way along x and z
inline constexpr float ThrowUp = 4.0f;

// Throws `count` pickups of the pool `tag` from `from`; a missing pool throws none.
void ThrowPickups(std::string_view tag, int count, crumb::Vector3 from, crumb::Random& random);

}  // namespace production
