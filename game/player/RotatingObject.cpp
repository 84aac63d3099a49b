/*
 * Picks a direction once at start and applies the same turn about it at every physics step, so an
 * axis changed later has no effect until FindDirection runs again.
 */
#include "game/player/RotatingObject.hpp"

#include <array>

#include "engine/scene/Transform.hpp"

void RotatingObject::OnStart() {
    FindDirection();
}

void RotatingObject::OnFixedUpdate() {
    GetTransform().Rotate(axisDirection, angle, crumb::Space::Self);
}

void RotatingObject::FindDirection() {
    static constexpr std::array<crumb::Vector3, 6> directions{{
        {-1, 0, 0},
        {1, 0, 0},
        {0, 1, 0},
        {0, -1, 0},
        {0, 0, 1},
        {0, 0, -1},
    }};
    // The enum's value is the table's row: FORWARD, 4, gives {0, 0, 1}.
    auto index = static_cast<size_t>(axis);
    // A value cast in from outside the enum's range turns about nothing.
    axisDirection = index < directions.size() ? directions[index] : crumb::Vector3{};
}
