/*
 * Follows a planned path one waypoint at a time: each Steer call first checks for arrival, then
 * skips near waypoints, then watches progress, and any end of the walk goes through Stop.
 */
#include "game/bot/Navigator.hpp"

#include "game/bot/NavGrid.hpp"

Navigator::Navigator(NavGrid& grid) : grid(grid) {
    path.reserve(256);
}

bool Navigator::Go(crumb::Vector2 from, crumb::Vector2 to, float radius, double now) {
    destination = to;
    arriveRadius = radius;
    arrived = stuck = false;
    next = 0;
    walking = grid.FindPath(from, to, path);
    bestDistance = INFINITY;
    bestTime = now;
    return walking;
}

void Navigator::Stop() {
    walking = false;
    path.clear();
}

crumb::Vector2 Navigator::Steer(crumb::Vector2 position, double now) {
    if (!walking) return {};
    if ((destination - position).Magnitude() <= arriveRadius) {
        arrived = true;
        Stop();
        return {};
    }
    while (next + 1 < path.size() && (path[next] - position).Magnitude() <= WaypointRadius) {
        ++next;
        bestDistance = INFINITY;
        bestTime = now;
    }
    // Walking is true only after FindPath succeeded, which leaves at least one waypoint, so next
    // is in range.
    crumb::Vector2 toWaypoint = path[next] - position;
    float distance = toWaypoint.Magnitude();
    if (next + 1 == path.size() && distance <= WaypointRadius) {
        // The nearest free point to a blocked destination: as close as the path goes.
        arrived = true;
        Stop();
        return {};
    }
    // Small gains don't restart the clock: from a best of 3.0, 2.8 changes nothing and 2.7 does.
    if (distance < bestDistance - MinGain || bestDistance == INFINITY) {
        bestDistance = distance;
        bestTime = now;
    } else if (now - bestTime > StuckTime) {
        stuck = true;
        Stop();
        return {};
    }
    return toWaypoint.Normalized();
}
