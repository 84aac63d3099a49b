// Rays, and bodies following the transforms that code moves (and the other way round).
#include <gmock/gmock.h>

#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

using Queries = PhysicsFixture;

std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> names;
    for (const RaycastHit& h : hits)
        names.push_back(h.HitCollider->Name());
    return names;
}

TEST_F(Queries, RaysFindTheFirstHitAndEveryHitInOrder) {
    // Made far to near so that the world's order is not the answer.
    Box("Far", {0, 0, 6}, {1, 1, 1});
    Box("Zone", {0, 0, 3.2f}, {1, 1, 0.6f}, true);
    Sphere("Middle", {0, 0, 4}, 0.5f);
    Box("Near", {0, 0, 2}, {1, 1, 1});
    Box("Aside", {3, 0, 4}, {1, 1, 1});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Near");
    EXPECT_NEAR(hit.Distance, 1.5f, 1e-3f);
    EXPECT_TRUE(Vector3::Approximately(hit.Point, {0, 0, 1.5f}, 1e-3f));
    EXPECT_TRUE(Vector3::Approximately(hit.Normal, Vector3::Back(), 1e-3f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 1.4f, hit)) << "beyond maxDistance";

    auto all = Physics::RaycastAll({0, 0, 0}, Vector3::Forward(), 100);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Near", "Middle", "Far"}));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](auto& a, auto& b) { return a.Distance < b.Distance; }));
    all = Physics::RaycastAll({0, 0, 0}, Vector3::Forward(), 100, {.IncludeTriggers = true});
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Near", "Zone", "Middle", "Far"}));
    ASSERT_TRUE(
        Physics::Raycast({0, 0, 2.7f}, Vector3::Forward(), 100, hit, {.IncludeTriggers = true}));
    EXPECT_EQ(hit.HitCollider->Name(), "Zone");
    EXPECT_NEAR(hit.Distance, 0.2f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 2.7f}, Vector3::Forward(), 100, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Middle");
}

// The character's ground ray starts inside its own capsule and must see only the ground.
TEST_F(Queries, RayStartingInsideAColliderSeesWhatLiesBeyond) {
    Ground();
    GameObject& player = Object("Player", {0, 0, 0});
    auto& capsule = player.AddComponent<CapsuleCollider>();
    capsule.SetCenter({0, 1, 0});
    Body(player).SetConstraints(FreezeRotation);
    RunPhysicsSteps(scene, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0.1f, 0}, Vector3::Down(), 0.2f, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Ground");
    EXPECT_NEAR(hit.Distance, 0.1f, 0.01f);
    EXPECT_EQ(hit.HitRigidbody(), nullptr);
}

TEST_F(Queries, RaysReportTheChildColliderOfABody) {
    GameObject& cart = Box("Cart", {0, 0, 5}, {1, 1, 1});
    Body(cart, false).SetIsKinematic(true);
    Object("Handle", {0, 0, 2}, &cart.GetTransform()).AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Handle");
    EXPECT_EQ(hit.HitRigidbody(), cart.GetComponent<Rigidbody>());
}

// A filtered ray sees past what it is told to skip, also a body's child in front of the one it
// wants, and the nearest hit it reports is the nearest that passes.
TEST_F(Queries, FilteredRaysSeeOnlyWhatPasses) {
    Box("Near", {0, 0, 2}, {1, 1, 1});
    GameObject& cart = Box("Cart Front", {0, 0, 4}, {1, 1, 1});
    Body(cart, false).SetIsKinematic(true);
    Object("Cart Back", {0, 0, 6}, &cart.GetTransform()).AddComponent<BoxCollider>();
    Sphere("Far", {0, 0, 9}, 0.5f);
    const RaycastOptions backs{
        .Only = [](const Collider& c) { return c.Name() == "Cart Back" || c.Name() == "Far"; }};
    EXPECT_EQ(Names(Physics::RaycastAll({0, 0, 0}, Vector3::Forward(), 100, backs)),
              (std::vector<std::string>{"Cart Back", "Far"}));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit, backs));
    EXPECT_EQ(hit.HitCollider->Name(), "Cart Back");
    EXPECT_NEAR(hit.Distance, 5.5f, 1e-3f);
    const RaycastOptions none{.Only = [](const Collider&) { return false; }};
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit, none));
}

// A pooled object keeps its shapes while it is out of the world: one handed out again collides
// as before, and one resized meanwhile has its new size.
TEST_F(Queries, CollidersComingBackCollideAtTheirCurrentSize) {
    Ground();
    GameObject& shelf = Box("Shelf", {0, 1, 0}, {2, 0.2f, 2});
    GameObject& cart = Box("Cart", {0, 0, 5}, {1, 1, 1});
    Body(cart, false).SetIsKinematic(true);
    GameObject& wheel = Sphere("Wheel", {0, 0, 2}, 0.5f);
    wheel.GetTransform().SetParent(&cart.GetTransform());
    RunPhysicsSteps(scene, 1);
    RaycastHit hit;
    auto distanceDown = [&] {
        return Physics::Raycast({0, 5, 0}, Vector3::Down(), 10, hit) ? hit.Distance : -1.0f;
    };
    auto distanceToWheel = [&] {
        return Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit) ? hit.Distance : -1.0f;
    };

    shelf.SetActive(false);
    cart.SetActive(false);
    RunPhysicsSteps(scene, 1);
    EXPECT_NEAR(distanceDown(), 5, 1e-3f) << "only the ground while the shelf is out";
    shelf.SetActive(true);
    cart.SetActive(true);
    RunPhysicsSteps(scene, 1);
    EXPECT_NEAR(distanceDown(), 3.9f, 1e-3f);
    EXPECT_NEAR(distanceToWheel(), 1.5f, 1e-3f);

    shelf.SetActive(false);
    cart.SetActive(false);
    shelf.GetComponent<BoxCollider>()->SetSize({2, 1, 2});
    wheel.GetComponent<SphereCollider>()->SetRadius(1);
    RunPhysicsSteps(scene, 1);
    shelf.SetActive(true);
    cart.SetActive(true);
    RunPhysicsSteps(scene, 1);
    EXPECT_NEAR(distanceDown(), 3.5f, 1e-3f);
    EXPECT_NEAR(distanceToWheel(), 1, 1e-3f);
    EXPECT_EQ(hit.HitRigidbody(), cart.GetComponent<Rigidbody>());

    // Handed out again, a ball dropped on the shelf comes to rest on it.
    GameObject& ball = Sphere("Ball", {0, 3, 0}, 0.25f);
    Body(ball);
    RunPhysicsSteps(scene, 150);
    EXPECT_NEAR(ball.GetTransform().Position().y, 1.75f, 0.05f);

    // Made a trigger while out, it comes back as one.
    ball.SetActive(false);
    shelf.SetActive(false);
    shelf.GetComponent<BoxCollider>()->SetIsTrigger(true);
    shelf.SetActive(true);
    RunPhysicsSteps(scene, 1);
    EXPECT_NEAR(distanceDown(), 5, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vector3::Down(), 10, hit, {.IncludeTriggers = true}));
    EXPECT_EQ(hit.HitCollider->Name(), "Shelf");
}

TEST_F(Queries, CodeMovesBodiesAndCollidersThroughTheirTransforms) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {1, 1, 1});
    GameObject& door = Box("Door", {0, 0, 8}, {1, 1, 1});
    Body(door, false).SetIsKinematic(true);
    RunPhysicsSteps(scene, 1);
    wall.GetTransform().SetPosition({0, 0, 20});  // a static collider
    door.GetTransform().SetPosition({0, 0, 3});   // a kinematic body
    RunPhysicsSteps(scene, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::Forward(), 100, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Door");
    EXPECT_NEAR(hit.Distance, 2.5f, 1e-3f);
    EXPECT_TRUE(Vector3::Approximately(door.GetTransform().Position(), {0, 0, 3}));
    ASSERT_TRUE(Physics::Raycast({0, 0, 10}, Vector3::Forward(), 100, hit));
    EXPECT_EQ(hit.HitCollider->Name(), "Wall");
}

// A kinematic paddle moved by its transform carries velocity, so it pushes a resting ball: made
// kinematic before it enters the world, or switched to it after some steps as a dynamic body.
class KinematicPaddle : public PhysicsFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(KinematicPaddle, MovedByItsTransformItPushesDynamicBodies) {
    Ground();
    GameObject& ball = Sphere("Ball", {0, 0.5f, 0}, 0.5f);
    Body(ball);
    GameObject& paddle = Box("Paddle", {-1.5f, 0.5f, 0}, {1, 1, 1});
    Rigidbody& paddleBody = Body(paddle, false);
    const bool switchedInTheWorld = GetParam();
    if (switchedInTheWorld) RunPhysicsSteps(scene, 5);
    paddleBody.SetIsKinematic(true);
    RunPhysicsSteps(scene, 30);
    ASSERT_NEAR(ball.GetTransform().Position().x, 0.0f, 1e-3f);
    for (int i = 0; i < 40; ++i) {
        paddle.GetTransform().Translate({0.05f, 0, 0}, Space::World);
        RunPhysicsSteps(scene, 1);
    }
    EXPECT_GT(ball.GetTransform().Position().x, 1.0f);
    EXPECT_GT(ball.GetComponent<Rigidbody>()->Velocity().x, 0.5f);
    EXPECT_NEAR(paddle.GetTransform().Position().x, 0.5f, 1e-3f) << "physics never moves it";
}

INSTANTIATE_TEST_SUITE_P(Queries, KinematicPaddle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SwitchedInTheWorld" : "KinematicFromTheStart";
                         });

TEST_F(Queries, ForcesImpulsesAndConstraints) {
    struct Case {
        const char* Name;
        ForceMode Mode;
        Vector3 Expected;  // velocity after one step, mass 2, no gravity
    };
    const Case cases[] = {
        {"force", ForceMode::Force, {10 * Step / 2, 0, 0}},
        {"acceleration", ForceMode::Acceleration, {10 * Step, 0, 0}},
        {"impulse", ForceMode::Impulse, {5, 0, 0}},
        {"velocity change", ForceMode::VelocityChange, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameObject& ball = Sphere(c.Name, {3.0f * static_cast<float>(&c - cases), 10, 0}, 0.5f);
        Rigidbody& body = Body(ball, false);
        body.SetMass(2);
        body.AddForce({10, 0, 0}, c.Mode);
        RunPhysicsSteps(scene, 1);
        EXPECT_TRUE(Vector3::Approximately(body.Velocity(), c.Expected, 1e-3f))
            << body.Velocity().x;
        scene.Destroy(ball);
    }

    // A pickup pushed before it ever stepped keeps the push, and frozen axes stay put.
    GameObject& pickup = Sphere("Pickup", {0, 5, 0}, 0.2f);
    Rigidbody& body = Body(pickup);
    body.SetConstraints(FreezePositionX | FreezeRotation);
    body.AddForce({3, 4, 1}, ForceMode::Impulse);
    RunPhysicsSteps(scene, 10);
    EXPECT_NEAR(pickup.GetTransform().Position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(pickup.GetTransform().Position().z, 10 * Step, 1e-3f);
    EXPECT_NEAR(body.Velocity().y, 4 - 9.81f * 10 * Step, 0.05f);
    EXPECT_TRUE(
        Quaternion::Approximately(pickup.GetTransform().Rotation(), Quaternion::Identity()));
}

TEST_F(Queries, KinematicAndGravitySwitchesLikeAPooledPickup) {
    Ground();
    GameObject& pickup = Sphere("Pickup", {0, 3, 0}, 0.2f);
    Rigidbody& body = Body(pickup);
    RunPhysicsSteps(scene, 10);
    const float falling = pickup.GetTransform().Position().y;
    EXPECT_LT(falling, 3.0f);
    body.SetUseGravity(false);
    body.SetIsKinematic(true);  // flying to the panel: moved by code only
    RunPhysicsSteps(scene, 10);
    EXPECT_NEAR(pickup.GetTransform().Position().y, falling, 1e-4f);
    body.MovePosition({1, 2, 0});
    RunPhysicsSteps(scene, 1);
    EXPECT_TRUE(Vector3::Approximately(pickup.GetTransform().Position(), {1, 2, 0}));
    // Put away, handed out again, falling.
    pickup.SetActive(false);
    pickup.GetTransform().SetPosition({0, 1, 0});
    pickup.SetActive(true);
    body.SetIsKinematic(false);
    body.SetUseGravity(true);
    RunPhysicsSteps(scene, 60);
    EXPECT_NEAR(pickup.GetTransform().Position().y, 0.2f, 0.02f);
}

TEST_F(Queries, StaticMeshAndMovingHull) {
    // A ramp of two triangles: a plane at y = 0 over [-5, 5] x [-5, 5].
    std::vector<Vector3> quad{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    GameObject& floor = Object("Floor", {0, 0, 0});
    auto& mesh = floor.AddComponent<MeshCollider>();
    ASSERT_TRUE(mesh.SetMesh(quad, {0, 2, 1, 0, 3, 2}));
    EXPECT_FALSE(mesh.SetMesh(quad, {0, 2, 9})) << "index past the vertices";
    EXPECT_EQ(mesh.Indices().size(), 6u);

    GameObject& rock = Object("Rock", {0, 2, 0});
    rock.GetTransform().SetLocalScale({2, 2, 2});
    std::vector<Vector3> cube;
    for (float x : {-0.25f, 0.25f})
        for (float y : {-0.25f, 0.25f})
            for (float z : {-0.25f, 0.25f})
                cube.push_back({x, y, z});
    rock.AddComponent<MeshCollider>().SetMesh(cube, {});
    Body(rock);
    RunPhysicsSteps(scene, 100);
    EXPECT_NEAR(rock.GetTransform().Position().y, 0.5f, 0.03f) << "scaled hull rests on the mesh";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 5, 3}, Vector3::Down(), 10, hit));
    EXPECT_EQ(hit.HitCollider, &mesh);
}

// A step reads the clock only for whoever asked for its figures: they are zero until then, kept
// from the next step on, and zero again once switched off.
TEST_F(Queries, StepsAreTimedOnlyWhenAsked) {
    Ground();
    Body(Box("Crate", {0, 2, 0}, {1, 1, 1}));
    auto stats = [&] {
        RunPhysicsSteps(scene, 1);
        return World().LastStepStats();
    };
    EXPECT_EQ(stats().StepSeconds, 0);
    World().TimeSteps(true);
    const PhysicsWorld::StepStats timed = stats();
    EXPECT_GT(timed.SimulationSeconds, 0);
    EXPECT_GT(timed.StepSeconds, timed.SimulationSeconds);
    World().TimeSteps(false);
    EXPECT_EQ(stats().StepSeconds, 0);
    EXPECT_EQ(World().LastStepStats().SimulationSeconds, 0);
}

}  // namespace
}  // namespace crumb::test
