// Pooled objects leaving the physics world and coming back allocate nothing once warm: their
// shapes, Bullet objects and bodies are kept while they are out. Objects made anew and destroyed
// again allocate nothing either once warm: their states, shapes and Bullet's records take the
// memory the last ones gave back. It counts through tests/support/CountingNew.cpp, so it stands
// alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/scene/SmallBlocks.hpp"
#include "tests/engine/physics/PhysicsFixture.hpp"
#include "tests/support/CountingNew.hpp"

namespace crumb::test {
namespace {

using PoolAllocation = PhysicsFixture;

TEST_F(PoolAllocation, HandingOutPooledObjectsAgainAllocatesNothingOnceWarm) {
    Ground();
    // A crate with a lid: one body, a box on its own object and a sphere on a child.
    GameObject& crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Body(crate);
    Sphere("Lid", {0, 1.2f, 0}, 0.3f).GetTransform().SetParent(&crate.GetTransform());
    GameObject& zone = Box("Zone", {0, 1, 0}, {3, 2, 3}, true);
    GameObject& coin = Sphere("Coin", {2, 0.25f, 0}, 0.25f, true);
    Body(coin, false).SetIsKinematic(true);
    GameObject* pooled[] = {&crate, &zone, &coin};

    auto cycle = [&](int times) {
        for (int i = 0; i < times; ++i) {
            for (GameObject* object : pooled)
                object->SetActive(false);
            RunPhysicsSteps(scene, 1);
            for (GameObject* object : pooled)
                object->SetActive(true);
            RunPhysicsSteps(scene, 2);
        }
    };
    RunPhysicsSteps(scene, 5);
    cycle(5);

    const size_t before = HeapAllocations();
    cycle(20);
    EXPECT_EQ(HeapAllocations() - before, 0u);

    // Still where it was, and still standing on the ground.
    RunPhysicsSteps(scene, 30);
    EXPECT_NEAR(crate.GetTransform().Position().y, 0.5f, 0.05f);
}

TEST_F(PoolAllocation, CollidersMadeAnewAndDestroyedAllocateNothingOnceWarm) {
    Ground();
    auto cycle = [&] {
        // Falling crates that land and touch, a trigger among them, a ray through them.
        GameObject& stack = Object("Stack", {0, 0, 0});
        for (int k = 0; k < 4; ++k) {
            GameObject& crate = Box("Crate", {0.3f * k, 0.6f + 1.1f * k, 0}, {1, 1, 1}, false);
            crate.GetTransform().SetParent(&stack.GetTransform());
            Body(crate);
        }
        Sphere("Zone", {0, 1, 0}, 2, true).GetTransform().SetParent(&stack.GetTransform());
        RunPhysicsSteps(scene, 10);
        RaycastHit hit;
        EXPECT_TRUE(World().Raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
        scene.Destroy(stack);
        RunPhysicsSteps(scene, 1);
    };
    EXPECT_EQ(AllocationsOnceWarm(cycle, 3, 10), 0u);
}

// Colliders that come in play beyond the start's (a building, a plot opening) grow the world's
// lists of colliders, bodies, triggers, contacts and notices, and Bullet's pair and island
// records, into the next sizes made ahead at the end of start-up, not into new heap memory.
TEST_F(PoolAllocation, ListsThatGrowInPlayFindTheirNextSizesMadeAhead) {
    Ground();
    auto stack = [&](float x) {
        for (int k = 0; k < 6; ++k) {
            GameObject& crate = Box("Crate", {x + 0.2f * k, 0.6f + 1.1f * k, 0}, {1, 1, 1});
            Body(crate);
        }
        Box("Zone", {x, 2, 0}, {3, 4, 3}, true);
    };
    stack(0);
    RunPhysicsSteps(scene, 60);
    SmallBlocks::GrowAhead();

    const size_t before = HeapAllocations();
    stack(10);  // twice what the start had
    RunPhysicsSteps(scene, 60);
    EXPECT_EQ(HeapAllocations() - before, 0u);
    RaycastHit hit;
    EXPECT_TRUE(World().Raycast({10, 10, 0}, {0, -1, 0}, 20, hit));
}

// Pooled objects wait inactive, without Bullet bodies, until their first hand-out, which comes in
// play; the world sets their bodies' blocks aside when memory grows ahead at the end of
// start-up, more of them than growing ahead alone keeps.
TEST_F(PoolAllocation, TheFirstHandOutOfPooledBodiesTakesTheRoomSetAsideForThem) {
    // As many bodies in play from the start, so that the world's own lists only double; all
    // apart, falling, so that no pair of them touches.
    constexpr int Pooled = 80;  // more bodies than two chunks hold
    std::vector<GameObject*> pool;
    for (int i = 0; i < 2 * Pooled; ++i) {
        GameObject& crate = Box("Crate", {2.0f * (i % 10), 50, 2.0f * (i / 10)}, {1, 1, 1});
        Body(crate);
        if (i < Pooled) continue;
        crate.SetActive(false);
        pool.push_back(&crate);
    }
    RunPhysicsSteps(scene, 5);
    World().GrowAhead();
    SmallBlocks::GrowAhead();

    const size_t before = HeapAllocations();
    for (GameObject* crate : pool)
        crate->SetActive(true);
    RunPhysicsSteps(scene, 2);
    EXPECT_EQ(HeapAllocations() - before, 0u);
    RunPhysicsSteps(scene, 60);
    EXPECT_LT(pool.back()->GetTransform().Position().y, 49.0f);  // they fall as bodies
}

// A sale throws out its coins at once, long into play: a pooled pile of bodies lands together,
// each touching the ground and its neighbours. Bullet's pair cache, manifolds, solver and island
// lists and the world's contacts and notices grow many sizes past what the start had, into
// room the world made for pairs of all its colliders.
TEST_F(PoolAllocation, APooledPileLandingAtOnceTakesTheRoomMadeForAllColliders) {
    Ground();
    constexpr int Side = 20;
    std::vector<GameObject*> coins;
    for (int i = 0; i < Side * Side; ++i) {
        GameObject& coin = Sphere("Coin", {0.49f * (i % Side), 0.3f, 0.49f * (i / Side)}, 0.25f);
        Body(coin);
        coin.SetActive(false);
        coins.push_back(&coin);
    }
    Box("Stall", {-3, 0.5f, 0}, {1, 1, 1});
    RunPhysicsSteps(scene, 5);
    World().GrowAhead();
    SmallBlocks::GrowAhead();

    const size_t before = HeapAllocations();
    for (GameObject* coin : coins)
        coin->SetActive(true);
    RunPhysicsSteps(scene, 30);
    EXPECT_EQ(HeapAllocations() - before, 0u);
    // They landed and lie side by side on the ground.
    for (GameObject* coin : coins)
        EXPECT_NEAR(coin->GetTransform().Position().y, 0.25f, 0.05f);
}

// Copies of templates made in play (a field's crops, planted when its plot opens) bring colliders
// the scene did not hold at the end of start-up; triggers among them, which no object of the
// start was. Their records take blocks set aside for them.
TEST_F(PoolAllocation, CollidersOfCopiesMadeInPlayTakeBlocksSetAsideForThem) {
    Ground();
    for (int i = 0; i < 100; ++i)
        Box("Fence", {1.5f * (i % 10), 0.5f, 1.5f * (i / 10)}, {1, 1, 0.2f});
    RunPhysicsSteps(scene, 5);
    World().GrowAhead();
    SmallBlocks::GrowAhead();

    std::vector<GameObject*> crops;
    crops.reserve(90);
    const size_t before = HeapAllocations();
    for (int i = 0; i < 90; ++i)
        crops.push_back(&Sphere("Crop", {1.5f * (i % 10), 3, 1.5f * (i / 10)}, 0.4f, true));
    RunPhysicsSteps(scene, 2);
    EXPECT_EQ(HeapAllocations() - before, 0u);
    RaycastHit hit;
    EXPECT_TRUE(World().Raycast({0, 10, 0}, {0, -1, 0}, 20, hit, {.IncludeTriggers = true}));
    EXPECT_EQ(hit.HitCollider, crops.front()->GetComponent<Collider>());
}

// Room made ahead while pairs exist (a pile in the middle of its fall) leaves the world doing
// exactly what it did without it.
TEST(PairRoom, GrowingAheadMidPlayChangesNothingTheWorldDoes) {
    auto fall = [](bool growMidway) {
        Scene scene;
        GameObject& ground = scene.CreateObject("Ground");
        ground.GetTransform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize({40, 1, 40});
        std::vector<Transform*> coins;
        for (int i = 0; i < 60; ++i) {
            GameObject& coin = scene.CreateObject("Coin");
            coin.GetTransform().SetPosition({0.3f * (i % 6), 1 + 0.4f * (i / 6), 0.1f * (i % 3)});
            coin.AddComponent<SphereCollider>().SetRadius(0.25f);
            coin.AddComponent<Rigidbody>();
            coins.push_back(&coin.GetTransform());
        }
        RunPhysicsSteps(scene, 40);
        if (growMidway) scene.Service<PhysicsWorld>().GrowAhead();
        RunPhysicsSteps(scene, 120);
        std::vector<Vector3> where;
        for (Transform* coin : coins)
            where.push_back(coin->Position());
        return where;
    };
    const std::vector<Vector3> plain = fall(false);
    const std::vector<Vector3> grown = fall(true);
    ASSERT_EQ(plain.size(), grown.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].x, grown[i].x) << i;
        EXPECT_EQ(plain[i].y, grown[i].y) << i;
        EXPECT_EQ(plain[i].z, grown[i].z) << i;
    }
}

// A whole pool of pickups thrown out at one spot in one step: every pair of them touches, far
// past the contacts, touches and notices any step before had. The room made for such a heap at
// the end of start-up holds the solver's rows and the step's lists for it; without it they grow
// by doubling, in play.
TEST_F(PoolAllocation, AHeapOfBodiesThrownAtOneSpotTakesTheRoomMadeForIt) {
    Ground();
    constexpr int Heap = 48;
    constexpr size_t Pairs = Heap * (Heap - 1) / 2;  // 1,128: past the solver's first 512
    std::vector<GameObject*> pool;
    for (int i = 0; i < Heap; ++i) {
        GameObject& coin = Sphere("Coin", {0, 2, 0}, 0.12f);
        Body(coin);
        coin.SetActive(false);
        pool.push_back(&coin);
    }
    // Play before the heap: the pool thrown a few at a time, far apart, so that its bodies have
    // been in the world and the lists only hold a touch each.
    for (size_t i = 0; i < pool.size(); ++i) {
        pool[i]->GetTransform().SetPosition({float(i % 8) * 3 - 12, 0.2f, float(i / 8) * 3 - 12});
        pool[i]->SetActive(true);
    }
    RunPhysicsSteps(scene, 20);
    for (GameObject* coin : pool)
        coin->SetActive(false);
    RunPhysicsSteps(scene, 1);
    World().GrowAhead();
    SmallBlocks::GrowAhead();
    World().MakeRoomForHeap(Heap);

    const size_t before = HeapBytes();
    for (GameObject* coin : pool) {
        coin->GetTransform().SetPosition({0, 0.5f, 0});
        coin->SetActive(true);
    }
    RunPhysicsSteps(scene, 30);
    // What is left is Bullet's own records of the pairs and its lists of manifolds per island,
    // which it gives no way to size ahead: far less than the two solver rows of 160 bytes
    // (contact and friction) each pair's contact takes, which without the room come out of the
    // heap too, with the touches and notices (1.7 MB here).
    EXPECT_LT(HeapBytes() - before, Pairs * 2 * 160);
    // They did meet: pushed apart from the one spot, they lie around it.
    float farthest = 0;
    for (GameObject* coin : pool)
        farthest =
            std::max(farthest, Vector3::Distance(coin->GetTransform().Position(), {0, 0.5f, 0}));
    EXPECT_GT(farthest, 0.24f);  // more than one coin's width
}

// Bullet's own memory (its pools, dispatch tables, proxies, pair records) is recycled with the
// rest, and all of it is given back when the world goes.
TEST(BulletMemory, TheWorldTakesItsMemoryFromTheSmallBlocksAndGivesItBack) {
    auto blocksWhileAWorldRuns = [] {
        Scene scene;
        scene.CreateObject("Crate").AddComponent<BoxCollider>();
        RunPhysicsSteps(scene, 2);
        return SmallBlocks::BlocksInUse();
    };
    blocksWhileAWorldRuns();  // whatever the process keeps after its first world
    const size_t before = SmallBlocks::BlocksInUse();
    // The collider's and the scene's own records are under ten blocks; Bullet's world, with its
    // dispatch tables and pools, adds more than thirty.
    EXPECT_GT(blocksWhileAWorldRuns(), before + 30);
    EXPECT_EQ(SmallBlocks::BlocksInUse(), before);
}

}  // namespace
}  // namespace crumb::test
