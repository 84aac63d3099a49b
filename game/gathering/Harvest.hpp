#pragma once
// What the ways of gathering share: goods thrown out of the ground or a tree as pooled pickups,
// a dust effect where they came from, milestones and delayed calls through the game manager.
// Every step is skipped when what it needs (the pool, the manager) is not there.

#include <functional>
#include <string>
#include <string_view>

#include "engine/math/Math.hpp"
#include "game/core/Timer.hpp"

namespace crumb {
class Random;
}

namespace Harvest {

// How long a dust effect plays before it goes back to its pool.
inline constexpr float EffectTime = 0.8f;

// A pickup of the pool `tag` at `at`, pushed up (4) and a random way sideways (up to 1.6 along
// the world's right, then forward).
void ThrowPickup(std::string_view tag, crumb::Vector3 at, crumb::Random& random);
// Plays the particle effect of the pool `tag` at `at` and puts it away after EffectTime.
void PlayEffect(std::string_view tag, crumb::Vector3 at);
void ReportMilestone(std::string_view name);
// Calls `method` once, `seconds` from now, on the game manager's timer.
void After(float seconds, Timer::Callback method);
// Narrates the end of a piece of work with what the player holds then, the goods still on
// their way to the HUD included: "a tree is felled; the player holds 12 Wood, 6 Chocolate".
// `what` makes the first part; it is called only while narration is on, so a run without it
// builds no text.
void NarrateDone(const std::function<std::string()>& what);

}  // namespace Harvest
