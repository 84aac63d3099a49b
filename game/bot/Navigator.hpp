#pragma once
// Walks the player along a grid path with the joystick: aims the stick at the next waypoint,
// moves on when it is near, and notices when the character stops getting closer (caught on a
// corner, pushed by something), so that its owner can plan the path again.

#include <vector>

#include "engine/math/Math.hpp"

class NavGrid;

class Navigator {
public:
    static constexpr float WaypointRadius = 0.45f;
    // No step of at least MinGain towards the waypoint within StuckTime seconds: stuck.
    static constexpr float StuckTime = 1.5f;
    static constexpr float MinGain = 0.25f;

    explicit Navigator(NavGrid& grid);

    // Plans a walk from `from` to within `arriveRadius` of `to`; false when no path exists.
    bool Go(crumb::Vector2 from, crumb::Vector2 to, float arriveRadius, double now);
    void Stop();

    // The stick for this frame at `position`: towards the waypoint, or zero once arrived.
    crumb::Vector2 Steer(crumb::Vector2 position, double now);

    bool Walking() const { return walking; }
    bool Arrived() const { return arrived; }
    bool Stuck() const { return stuck; }
    crumb::Vector2 Destination() const { return destination; }

private:
    NavGrid& grid;
    std::vector<crumb::Vector2> path;
    size_t next = 0;
    crumb::Vector2 destination;
    float arriveRadius = 0.5f;
    bool walking = false;
    bool arrived = false;
    bool stuck = false;
    float bestDistance = 0;
    double bestTime = 0;
};
