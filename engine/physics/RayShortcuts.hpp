#pragma once
// A switch for the tests of the ray queries, without Bullet's headers.

namespace crumb::detail {

// Whether a ray for the nearest hit may pass over the broadphase's fixed objects away from it
// (the default) or walks all of Bullet's broadphase. Both must answer alike to the bit, which the
// ray tests check by casting both ways.
extern bool NearbyFixedRays;

}  // namespace crumb::detail
