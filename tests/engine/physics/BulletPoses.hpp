#pragma once
// Support for the tests that reach into the Bullet side.

#include "engine/physics/BulletInternal.hpp"

namespace crumb::test {

// A pose at `at`, turned by `angle` radians about `axis`.
inline btTransform Pose(btVector3 at, btVector3 axis = {0, 1, 0}, btScalar angle = 0) {
    return btTransform(btQuaternion(axis.normalized(), angle), at);
}

}  // namespace crumb::test
