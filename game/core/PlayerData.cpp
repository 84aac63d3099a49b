#include "game/core/PlayerData.hpp"

#include <algorithm>
#include <bit>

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
    return std::equal(a->begin(), a->end(), b->begin(), b->end(), [](float x, float y) {
        return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
    });
}

}  // namespace

bool PlayerData::operator==(const PlayerData& other) const {
    return SameBits(Position, other.Position) && SameBits(Rotation, other.Rotation);
}
