/*
 * Marks the cells of a ground grid that solid colliders cover and finds walking paths through the
 * rest. Each collider becomes a world box, which is dropped when outside the walker's height band,
 * else grown by a clearance and marked. A search moves both ends onto free ground, runs A* over
 * eight neighbours, then drops waypoints a straight walk can skip. Marks add up until cleared, so
 * the grid is filled before searching. Searches share scratch arrays, so two must not run at once
 * on one grid.
 */
#include "game/bot/NavGrid.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Scene.hpp"

namespace {

// What the character bumps into: from just above the ground (a plot's soil, the ground box)
// to head height (a roof or a crown overhead is walked under).
constexpr float AnkleHeight = 0.3f;
constexpr float HeadHeight = 2.0f;

// Starts inside out, so the first point added sets both ends. With no points Min stays above Max,
// which Footprint reads as nothing found.
struct Bounds {
    crumb::Vector3 Min{INFINITY, INFINITY, INFINITY};
    crumb::Vector3 Max{-INFINITY, -INFINITY, -INFINITY};
    void Add(crumb::Vector3 p) {
        Min = {std::min(Min.x, p.x), std::min(Min.y, p.y), std::min(Min.z, p.z)};
        Max = {std::max(Max.x, p.x), std::max(Max.y, p.y), std::max(Max.z, p.z)};
    }
};

// Takes all eight corners through the transform, since a rotation can make any of them the
// outermost. The bits of the index pick the signs: corner 5 (binary 101) is +x, -y, +z.
void AddBox(const crumb::Transform& t, crumb::Vector3 centre, crumb::Vector3 half, Bounds& b) {
    for (int corner = 0; corner < 8; ++corner) {
        crumb::Vector3 local{centre.x + ((corner & 1) ? half.x : -half.x),
                             centre.y + ((corner & 2) ? half.y : -half.y),
                             centre.z + ((corner & 4) ? half.z : -half.z)};
        b.Add(t.TransformPoint(local));
    }
}

// The world box around a collider's shape.
Bounds WorldBounds(const crumb::Collider& collider) {
    const crumb::Transform& t = collider.GetTransform();
    Bounds b;
    switch (collider.Type()) {
        case crumb::ColliderType::Box: {
            auto& box = static_cast<const crumb::BoxCollider&>(collider);
            AddBox(t, box.Center(), box.Size() * 0.5f, b);
            break;
        }
        case crumb::ColliderType::Sphere: {
            float r = static_cast<const crumb::SphereCollider&>(collider).Radius();
            AddBox(t, collider.Center(), {r, r, r}, b);
            break;
        }
        case crumb::ColliderType::Capsule: {
            auto& capsule = static_cast<const crumb::CapsuleCollider&>(collider);
            float r = capsule.Radius(), h = std::max(capsule.Height() * 0.5f, r);
            crumb::Vector3 half{r, r, r};
            if (capsule.Direction() == crumb::Axis::X) half.x = h;
            if (capsule.Direction() == crumb::Axis::Y) half.y = h;
            if (capsule.Direction() == crumb::Axis::Z) half.z = h;
            AddBox(t, collider.Center(), half, b);
            break;
        }
        case crumb::ColliderType::Mesh:
            for (crumb::Vector3 v : static_cast<const crumb::MeshCollider&>(collider).Vertices())
                b.Add(t.TransformPoint(v));
            break;
    }
    // An unlisted type or a mesh without vertices returns the empty bounds, whose Max.y of
    // -INFINITY fails the height test in ForEachObstacle.
    return b;
}

// A body that physics moves would leave its marks behind, so only colliders without a body or on a
// kinematic one count.
bool Solid(const crumb::Collider& collider) {
    if (collider.IsTrigger() || !collider.Enabled()) return false;
    const crumb::Rigidbody* body = collider.AttachedRigidbody();
    return !body || body->IsKinematic();
}

}  // namespace

// Cell counts round up, so the grid may reach a little past max: 10.2 wide in cells of 0.5 gives
// 21 columns. cellSize must be above zero.
NavGrid::NavGrid(crumb::Vector2 min, crumb::Vector2 max, float cellSize)
    : origin(min),
      cellSize(cellSize),
      width(std::max(1, static_cast<int>(std::ceil((max.x - min.x) / cellSize)))),
      depth(std::max(1, static_cast<int>(std::ceil((max.y - min.y) / cellSize)))) {
    const auto cells = static_cast<size_t>(width * depth);
    blocked.assign(cells, 0);
    cost.assign(cells, 0);
    cameFrom.assign(cells, -1);
    visitStamp.assign(cells, 0);
    closedStamp.assign(cells, 0);
    open.reserve(cells);
    cellPath.reserve(cells);
}

void NavGrid::Clear() {
    std::fill(blocked.begin(), blocked.end(), 0);
}

// Both ends round down: with origin 0 and cells of 0.5, x from 0.6 to 1.0 marks columns 1 and 2. A
// rectangle wholly off the grid leaves the first index above the last and marks nothing.
void NavGrid::Block(crumb::Vector2 min, crumb::Vector2 max) {
    int x0 = std::max(0, static_cast<int>(std::floor((min.x - origin.x) / cellSize)));
    int z0 = std::max(0, static_cast<int>(std::floor((min.y - origin.y) / cellSize)));
    int x1 = std::min(width - 1, static_cast<int>(std::floor((max.x - origin.x) / cellSize)));
    int z1 = std::min(depth - 1, static_cast<int>(std::floor((max.y - origin.y) / cellSize)));
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            blocked[static_cast<size_t>(Cell(x, z))] = 1;
}

// Calls `visit` with the ground-level bounds of every solid collider below `object`.
template <class Visit>
void ForEachObstacle(const crumb::GameObject& object, Visit visit) {
    object.ForEachComponentInChildren<crumb::Collider>([&](crumb::Collider& collider) {
        if (!Solid(collider)) return;
        Bounds b = WorldBounds(collider);
        // Heights are world y, so the ground is taken to lie at 0. A slab up to 0.2 or a roof from
        // 2.5 is passed over; a box reaching exactly 0.3 counts.
        if (b.Max.y < AnkleHeight || b.Min.y > HeadHeight) return;
        visit(b);
    });
}

// Adds to the marks already there; call Clear first to drop those of colliders that have moved or
// gone.
void NavGrid::BlockColliders(const crumb::Scene& scene, float clearance) {
    for (crumb::Transform* root : scene.Roots())
        ForEachObstacle(root->GetGameObject(), [&](const Bounds& b) {
            Block({b.Min.x - clearance, b.Min.z - clearance},
                  {b.Max.x + clearance, b.Max.z + clearance});
        });
}

bool NavGrid::Footprint(const crumb::GameObject& object, crumb::Vector2& min, crumb::Vector2& max) {
    Bounds all;
    ForEachObstacle(object, [&](const Bounds& b) {
        all.Add(b.Min);
        all.Add(b.Max);
    });
    if (all.Min.x > all.Max.x) return false;
    min = {all.Min.x, all.Min.z};
    max = {all.Max.x, all.Max.z};
    return true;
}

int NavGrid::CellOf(crumb::Vector2 point) const {
    if (!Inside(point)) return -1;
    // Inside accepts the far edge, where the division gives width itself: 5.0 in ten cells of 0.5
    // is column 10, clamped to 9.
    int x = std::min(width - 1, static_cast<int>((point.x - origin.x) / cellSize));
    int z = std::min(depth - 1, static_cast<int>((point.y - origin.y) / cellSize));
    return Cell(x, z);
}

crumb::Vector2 NavGrid::Centre(int cell) const {
    return {origin.x + (static_cast<float>(cell % width) + 0.5f) * cellSize,
            origin.y + (static_cast<float>(cell / width) + 0.5f) * cellSize};
}

bool NavGrid::Inside(crumb::Vector2 p) const {
    return p.x >= origin.x && p.y >= origin.y &&
           p.x <= origin.x + static_cast<float>(width) * cellSize &&
           p.y <= origin.y + static_cast<float>(depth) * cellSize;
}

bool NavGrid::FreeCell(int x, int z) const {
    return x >= 0 && z >= 0 && x < width && z < depth && !blocked[static_cast<size_t>(Cell(x, z))];
}

bool NavGrid::Blocked(crumb::Vector2 point) const {
    int cell = CellOf(point);
    return cell < 0 || blocked[static_cast<size_t>(cell)];
}

bool NavGrid::LineFree(crumb::Vector2 from, crumb::Vector2 to) const {
    crumb::Vector2 step = to - from;
    int samples = static_cast<int>(std::ceil(step.Magnitude() / (cellSize * 0.25f)));
    for (int i = 0; i <= samples; ++i) {
        float t = samples ? static_cast<float>(i) / static_cast<float>(samples) : 0.0f;
        if (Blocked(from + step * t)) return false;
    }
    return true;
}

bool NavGrid::NearestFree(crumb::Vector2 point, float radius, crumb::Vector2& found) const {
    if (!Blocked(point)) {
        found = point;
        return true;
    }
    const int rings = static_cast<int>(std::ceil(radius / cellSize));
    // Rounded down and not clamped, so a point off the grid still searches around its true place;
    // FreeCell turns down the cells outside.
    const int cx = static_cast<int>(std::floor((point.x - origin.x) / cellSize));
    const int cz = static_cast<int>(std::floor((point.y - origin.y) / cellSize));
    float best = INFINITY;
    for (int z = cz - rings; z <= cz + rings; ++z) {
        for (int x = cx - rings; x <= cx + rings; ++x) {
            if (!FreeCell(x, z)) continue;
            crumb::Vector2 centre = Centre(Cell(x, z));
            float distance = (centre - point).Magnitude();
            if (distance <= radius && distance < best) {
                best = distance;
                found = centre;
            }
        }
    }
    return best < INFINITY;
}

bool NavGrid::FindPath(crumb::Vector2 from, crumb::Vector2 to, std::vector<crumb::Vector2>& path) {
    path.clear();
    crumb::Vector2 goalPoint;
    // A start in a blocked cell (pushed against a block, say) walks out to the nearest free one.
    crumb::Vector2 startPoint;
    if (!NearestFree(to, 6.0f, goalPoint) || !NearestFree(from, 3.0f, startPoint)) return false;
    const int start = CellOf(startPoint), goal = CellOf(goalPoint);
    if (start < 0 || goal < 0) return false;
    // A scratch entry counts only when its stamp equals this search's, which saves clearing the
    // arrays each time. Zero means untouched, so when the counter wraps the stamps are wiped and
    // it restarts at 1.
    if (++stamp == 0) {
        std::fill(visitStamp.begin(), visitStamp.end(), 0);
        std::fill(closedStamp.begin(), closedStamp.end(), 0);
        stamp = 1;
    }
    // Straight distance to a fixed point falls by at most the length of a step, so the estimate is
    // consistent and a closed cell needs no second look.
    auto heuristic = [&](int cell) { return (Centre(cell) - goalPoint).Magnitude(); };
    open.clear();
    const auto s = static_cast<size_t>(start);
    cost[s] = 0;
    cameFrom[s] = -1;
    visitStamp[s] = stamp;
    open.push_back({heuristic(start), start});
    bool reached = false;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end());
        const int cell = open.back().Cell;
        open.pop_back();
        const auto c = static_cast<size_t>(cell);
        // A cell is pushed again when a cheaper way to it turns up, and the older entry stays in
        // the heap. The cheapest comes out first and closes the cell; later ones are skipped here.
        if (closedStamp[c] == stamp) continue;
        closedStamp[c] = stamp;
        if (cell == goal) {
            reached = true;
            break;
        }
        const int x = cell % width, z = cell / width;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dz == 0) || !FreeCell(x + dx, z + dz)) continue;
                // No cutting across the corner of a blocked cell.
                if (dx && dz && (!FreeCell(x + dx, z) || !FreeCell(x, z + dz))) continue;
                const int next = Cell(x + dx, z + dz);
                const auto n = static_cast<size_t>(next);
                const float step = (dx && dz) ? 1.41421356f : 1.0f;
                const float nextCost = cost[c] + step * cellSize;
                if (visitStamp[n] == stamp && nextCost >= cost[n]) continue;
                visitStamp[n] = stamp;
                cost[n] = nextCost;
                cameFrom[n] = cell;
                open.push_back({nextCost + heuristic(next), next});
                std::push_heap(open.begin(), open.end());
            }
        }
    }
    if (!reached) return false;
    // Followed backwards from the goal, leaving out the start. When start and goal share a cell
    // the list is empty and the goal point becomes the only waypoint, so a successful path is
    // never empty.
    cellPath.clear();
    for (int cell = goal; cell != start; cell = cameFrom[static_cast<size_t>(cell)])
        cellPath.push_back(cell);
    for (auto it = cellPath.rbegin(); it != cellPath.rend(); ++it)
        path.push_back(Centre(*it));
    if (path.empty())
        path.push_back(goalPoint);
    else
        path.back() = goalPoint;
    Smooth(startPoint, path);
    return true;
}

// Drops every waypoint that the one before it can see past.
void NavGrid::Smooth(crumb::Vector2 from, std::vector<crumb::Vector2>& path) const {
    // Works in place, as kept never passes i. On a path A, B, C, D where the anchor sees as far as
    // C but not D, A and B are dropped, C is kept and becomes the anchor, and D stays as the last.
    size_t kept = 0;
    crumb::Vector2 anchor = from;
    for (size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        if (last || !LineFree(anchor, path[i + 1])) {
            path[kept++] = path[i];
            anchor = path[i];
        }
    }
    path.resize(kept);
}
