// The bot's walkability grid: paths around what blocks the way, and what of a scene blocks.

#include "game/bot/NavGrid.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Scene.hpp"

namespace {

using crumb::Vector2;

// Every leg of the walk stays on free cells and the walk ends where it was sent.
void ExpectWalkable(const NavGrid& grid, Vector2 from, const std::vector<Vector2>& path,
                    Vector2 end) {
    ASSERT_FALSE(path.empty());
    Vector2 at = from;
    for (Vector2 waypoint : path) {
        EXPECT_TRUE(grid.LineFree(at, waypoint))
            << "(" << at.x << ", " << at.y << ") to (" << waypoint.x << ", " << waypoint.y << ")";
        at = waypoint;
    }
    EXPECT_NEAR(path.back().x, end.x, 1e-4);
    EXPECT_NEAR(path.back().y, end.y, 1e-4);
}

TEST(NavGridTest, APathGoesAroundAWallAcrossTheStraightLine) {
    NavGrid grid({-10, -10}, {10, 10}, 0.5f);
    grid.Block({-6, -0.5f}, {6, 0.5f});  // a wall between the two points, open at both ends
    std::vector<Vector2> path;
    ASSERT_TRUE(grid.FindPath({0, -5}, {0, 5}, path));
    ExpectWalkable(grid, {0, -5}, path, {0, 5});
    EXPECT_GE(path.size(), 2u) << "a straight walk would cross the wall";
    float length = 0;
    Vector2 at{0, -5};
    for (Vector2 p : path)
        length += (p - std::exchange(at, p)).Magnitude();
    EXPECT_LT(length, 18.0f) << "round one end of the wall, not further";
}

TEST(NavGridTest, AnOpenLineIsOneLegAndAClosedRingHasNoPath) {
    NavGrid grid({-10, -10}, {10, 10}, 0.5f);
    std::vector<Vector2> path;
    ASSERT_TRUE(grid.FindPath({-8, -8}, {7, 6}, path));
    EXPECT_EQ(path.size(), 1u);
    // A ring around the goal.
    grid.Block({2, 2}, {8, 2.5f});
    grid.Block({2, 7.5f}, {8, 8});
    grid.Block({2, 2}, {2.5f, 8});
    grid.Block({7.5f, 2}, {8, 8});
    EXPECT_FALSE(grid.FindPath({-8, -8}, {5, 5}, path));
    EXPECT_TRUE(path.empty());
}

// A goal inside a block (a plot to push against, a tree to stand by) is reached as near as
// the free cells go.
TEST(NavGridTest, ABlockedGoalEndsAtTheNearestFreePoint) {
    NavGrid grid({-10, -10}, {10, 10}, 0.5f);
    grid.Block({-2, -2}, {2, 2});
    std::vector<Vector2> path;
    ASSERT_TRUE(grid.FindPath({-8, 0}, {0, 0}, path));
    Vector2 end = path.back();
    EXPECT_FALSE(grid.Blocked(end));
    EXPECT_LT((end - Vector2{0, 0}).Magnitude(), 3.0f);
    ExpectWalkable(grid, {-8, 0}, path, end);
}

TEST(NavGridTest, SolidCollidersBlockButTriggersBodiesAndTheGroundDoNot) {
    crumb::Scene scene;
    auto box = [&](const char* name, crumb::Vector3 at, crumb::Vector3 size) -> auto& {
        auto& object = scene.CreateObject(name);
        object.GetTransform().SetPosition(at);
        auto& collider = object.AddComponent<crumb::BoxCollider>();
        collider.SetSize(size);
        return object;
    };
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    box("Wall", {0, 1, 0}, {8, 2, 1});
    box("Zone", {5, 1, 5}, {2, 2, 2}).GetComponent<crumb::BoxCollider>()->SetIsTrigger(true);
    box("Crate", {-5, 0.5f, 5}, {1, 1, 1}).AddComponent<crumb::Rigidbody>();
    box("Roof", {5, 4, -5}, {3, 0.5f, 3});
    auto& turned = box("Turned", {-6, 1, -6}, {6, 2, 0.4f});
    turned.GetTransform().SetEulerAngles({0, 90, 0});

    NavGrid grid({-10, -10}, {10, 10}, 0.5f);
    grid.BlockColliders(scene, 0.5f);
    const struct {
        Vector2 Point;
        bool Blocked;
    } cases[] = {
        {{0, 0}, true},                         // the wall
        {{4.2f, 0}, true},                      // its end, grown by the clearance
        {{0, 1.8f}, false},                     // beside it, past the clearance
        {{5, 5}, false},                        // a trigger zone
        {{-5, 5}, false},                       // a body that moves
        {{5, -5}, false},                       // overhead
        {{-6, -8.5f}, true},                    // a turned wall runs along z
        {{-8.5f, -6}, false}, {{8, 8}, false},  // the ground
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.Blocked(c.Point), c.Blocked) << c.Point.x << ", " << c.Point.y;
}

}  // namespace
