#pragma once
// Switches for the tests of the ray queries, without Bullet's headers.

namespace crumb::detail {

// Whether a ray for the nearest hit may pass over the broadphase's fixed objects away from it
// (the default) or walks all of Bullet's broadphase. Both must answer alike to the bit, which the
// ray tests check by casting both ways.
extern bool NearbyFixedRays;
// Whether a ray's collector tests convex shapes itself (the default) or leaves them to Bullet's
// own test, alike to the bit too.
extern bool ConvexRaysInCollector;

}  // namespace crumb::detail
