/*
 * Builds the player's saved pose from engine values, checks a stored one for numbers that can't be
 * used, and compares poses. Both checks run FirstBad over Position, then Rotation, with different
 * predicates, and return the first fault as text. A null list passes every check.
 */
#include "game/core/PlayerData.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

PlayerData::PlayerData(crumb::Vector3 position, crumb::Quaternion rotation) {
    const crumb::Vector3 euler = rotation.EulerAngles();
    Position = std::vector<float>{position.x, position.y, position.z};
    Rotation = std::vector<float>{euler.x, euler.y, euler.z};
}

namespace {

bool SameBits(const std::optional<std::vector<float>>& a,
              const std::optional<std::vector<float>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    // Given both ends of each list, std::equal also returns false for different lengths. Comparing
    // bits makes a NaN equal to an identical NaN, which == on floats would deny.
    return std::equal(a->begin(), a->end(), b->begin(), b->end(), [](float x, float y) {
        return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
    });
}

// Far beyond any map, yet short of where a float's steps grow coarser than a footstep.
constexpr float Farthest = 1e6f;
// The ground of the farm is at height 0; a player this far under it has fallen through.
constexpr float Lowest = -50.0f;

std::string Describe(const char* list, size_t i, float value, const char* problem) {
    // snprintf cuts a longer text to fit and still ends it with a NUL.
    char text[96];
    std::snprintf(text, sizeof text, "%s[%zu] is %g%s", list, i, static_cast<double>(value),
                  problem);
    return text;
}

// The first value of `values` that `bad` refuses, described with `problem`.
template <typename Bad>
std::optional<std::string> FirstBad(const char* list,
                                    const std::optional<std::vector<float>>& values, Bad bad,
                                    const char* problem) {
    if (!values) return std::nullopt;
    for (size_t i = 0; i < values->size(); ++i) {
        if (bad((*values)[i])) return Describe(list, i, (*values)[i], problem);
    }
    return std::nullopt;
}

bool NotFinite(float f) {
    return !std::isfinite(f);
}

bool OutOfTheWorld(float f) {
    // The finite test is needed for NaN, which compares false with any limit. Exactly 1e6 or -1e6
    // is still accepted.
    return !std::isfinite(f) || std::fabs(f) > Farthest;
}

}  // namespace

// Looser than PoseFault: a Position value of 2e6 passes here and is refused there.
std::optional<std::string> PlayerData::NonFiniteNumber() const {
    if (auto fault = FirstBad("Position", Position, NotFinite, "")) return fault;
    return FirstBad("Rotation", Rotation, NotFinite, "");
}

std::optional<std::string> PlayerData::PoseFault() const {
    if (auto fault = FirstBad("Position", Position, OutOfTheWorld, ", not a place in the world"))
        return fault;
    if (auto fault = FirstBad("Rotation", Rotation, OutOfTheWorld, ", not an angle")) return fault;
    // The size test comes before index 1, the height, is read. A height of -50 passes; -80 gives
    // "Position[1] is -80, far below the ground".
    if (Position && Position->size() == 3 && (*Position)[1] < Lowest) {
        return Describe("Position", 1, (*Position)[1], ", far below the ground");
    }
    return std::nullopt;
}

bool PlayerData::operator==(const PlayerData& other) const {
    return SameBits(Position, other.Position) && SameBits(Rotation, other.Rotation);
}
