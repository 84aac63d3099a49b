#pragma once
// A coarse walkability grid over the ground plane (x, z), with A* paths between points. The
// bot fills it from the scene's solid colliders, grown by the player's girth, so a path that
// keeps to free cells keeps the character clear of blocks, walls, fences and trunks.

#include <cstdint>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {
class GameObject;
class Scene;
}  // namespace crumb

class NavGrid {
public:
    // Covers [min, max] on the ground (x, z as the vector's x, y) in square cells of `cellSize`.
    NavGrid(crumb::Vector2 min, crumb::Vector2 max, float cellSize);

    void Clear();
    // Marks every cell the rectangle [min, max] touches.
    void Block(crumb::Vector2 min, crumb::Vector2 max);
    // Marks the solid colliders of the scene's active objects that stand between the ankles
    // and the head (not triggers, not moving bodies), each grown by `clearance` on every side.
    void BlockColliders(const crumb::Scene& scene, float clearance);

    // The ground rectangle the solid colliders on `object` and below it cover, ungrown; false
    // when it has none.
    static bool Footprint(const crumb::GameObject& object, crumb::Vector2& min,
                          crumb::Vector2& max);

    bool Blocked(crumb::Vector2 point) const;
    // Points outside the grid count as blocked.
    bool Inside(crumb::Vector2 point) const;
    // A straight walk between the two points crosses no blocked cell.
    bool LineFree(crumb::Vector2 from, crumb::Vector2 to) const;
    // The free cell centre nearest to `point` within `radius`, or `point` itself when it is
    // free; false when there is none.
    bool NearestFree(crumb::Vector2 point, float radius, crumb::Vector2& found) const;

    // Waypoints from `from` (not included) to `to`, the last one `to` itself, or the free point
    // nearest to it when `to` is blocked. Straight stretches are merged. False, leaving `path`
    // empty, when no free path exists. Reuses its scratch space: no allocation once warm.
    bool FindPath(crumb::Vector2 from, crumb::Vector2 to, std::vector<crumb::Vector2>& path);

    float CellSize() const { return cellSize; }

private:
    int Cell(int x, int z) const { return z * width + x; }
    int CellOf(crumb::Vector2 point) const;
    crumb::Vector2 Centre(int cell) const;
    bool FreeCell(int x, int z) const;
    void Smooth(crumb::Vector2 from, std::vector<crumb::Vector2>& path) const;

    crumb::Vector2 origin;
    float cellSize;
    int width, depth;
    std::vector<uint8_t> blocked;
    // A* scratch, sized once.
    struct Open {
        float Score;
        int Cell;
        bool operator<(const Open& other) const { return Score > other.Score; }
    };
    std::vector<float> cost;
    std::vector<int> cameFrom;
    std::vector<uint32_t> visitStamp;
    std::vector<uint32_t> closedStamp;
    std::vector<Open> open;
    std::vector<int> cellPath;
    uint32_t stamp = 0;
};
