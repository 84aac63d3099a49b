// Trigger and collision notices: when they come, how often, and to whom.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

using Notices = PhysicsFixture;

TEST_F(Notices, BoxFallsRestsOnGroundAndLeavesWhenLifted) {
    auto& ground = Ground().AddComponent<Recorder>();
    GameObject& box = Box("Crate", {0, 3, 0}, {1, 1, 1});
    Rigidbody& body = Body(box);
    auto& crate = box.AddComponent<Recorder>();

    RunPhysicsSteps(scene, 150);
    EXPECT_NEAR(box.GetTransform().Position().y, 0.5f, 0.02f);
    EXPECT_NEAR(body.Velocity().Magnitude(), 0.0f, 0.05f);
    EXPECT_EQ(crate.Events, std::vector<std::string>{"CollisionEnter Ground"});
    EXPECT_EQ(ground.Events, std::vector<std::string>{"CollisionEnter Crate"});
    ASSERT_FALSE(crate.Collisions.empty());
    const Collision& hit = crate.Collisions[0];
    EXPECT_EQ(hit.ThisCollider, box.GetComponent<Collider>());
    EXPECT_EQ(hit.OtherRigidbody, nullptr);
    ASSERT_FALSE(hit.Contacts.empty());
    EXPECT_TRUE(Vector3::Approximately(hit.Contacts[0].Normal, Vector3::Up(), 1e-3f));
    EXPECT_LT(hit.RelativeVelocity.y, -1.0f);  // it was falling onto the ground

    // Lifting the box is a teleport: it leaves the ground once, and lands again later.
    box.GetTransform().SetPosition({0, 2, 0});
    RunPhysicsSteps(scene, 5);
    EXPECT_EQ(crate.Count("CollisionExit Ground"), 1);
    EXPECT_EQ(ground.Count("CollisionExit Crate"), 1);
    EXPECT_GT(box.GetTransform().Position().y, 1.5f);
    RunPhysicsSteps(scene, 100);
    EXPECT_EQ(crate.Count("CollisionEnter Ground"), 2);
    EXPECT_EQ(crate.Count("CollisionExit Ground"), 1);
}

// A sphere flies through a static trigger; notices come once each, within a step of the
// crossing.
TEST_F(Notices, TriggerReportsEnterAndExitOnceAtTheCrossing) {
    auto& zone = Box("Zone", {0, 1, 0}, {2, 2, 2}, true).AddComponent<Recorder>();
    GameObject& ball = Sphere("Ball", {-4, 1, 0}, 0.25f);
    Body(ball, false).SetVelocity({5, 0, 0});
    auto& seen = ball.AddComponent<Recorder>();

    const float perStep = 5 * Step;
    RunUntil([&] { return zone.Count("TriggerEnter Ball") > 0; }, 100);
    EXPECT_NEAR(ball.GetTransform().Position().x, -1.25f, perStep + 1e-3f);
    RunUntil([&] { return zone.Count("TriggerExit Ball") > 0; }, 100);
    EXPECT_NEAR(ball.GetTransform().Position().x, 1.25f, perStep + 1e-3f);
    RunPhysicsSteps(scene, 20);
    EXPECT_EQ(zone.Events, (std::vector<std::string>{"TriggerEnter Ball", "TriggerExit Ball"}));
    EXPECT_EQ(seen.Events, (std::vector<std::string>{"TriggerEnter Zone", "TriggerExit Zone"}));
}

// A trigger pair where only one side moves, by code, in and out, resting in between: each
// crossing gives one notice, and resting or moving within gives none.
struct OneSideMoves {
    const char* Name;
    // Builds a zone and what crosses it; returns the transform that moves and the recorder of
    // the zone's notices.
    std::pair<Transform*, Recorder*> (*Build)(PhysicsFixture& fx);
    const char* Other;  // the collider the zone reports
};

class TriggerCases : public PhysicsFixture, public ::testing::WithParamInterface<OneSideMoves> {
public:
    using PhysicsFixture::Body;
    using PhysicsFixture::Box;
    using PhysicsFixture::Object;
};

void PrintTo(const OneSideMoves& c, std::ostream* out) {
    *out << c.Name;
}

Recorder& StaticZone(PhysicsFixture& fx) {
    return static_cast<TriggerCases&>(fx)
        .Box("Zone", {0, 0, 0}, {2, 2, 2}, true)
        .AddComponent<Recorder>();
}

// A kinematic cart at (5, 0, 0) with a wheel on a child at `wheel`.
Transform& CartWithWheel(TriggerCases& fx, Vector3 wheel) {
    GameObject& cart = fx.Box("Cart", {5, 0, 0}, {1, 1, 1});
    fx.Body(cart, false).SetIsKinematic(true);
    Transform& t = fx.Object("Wheel", wheel, &cart.GetTransform()).GetTransform();
    t.GetGameObject().AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
    return t;
}

TEST_P(TriggerCases, EachCrossingNoticesOnceWhenOnlyOneSideMoves) {
    auto [moving, zone] = GetParam().Build(*this);
    const std::string other = GetParam().Other;
    const Vector3 outside = moving->Position();
    RunPhysicsSteps(scene, 3);
    for (int round = 1; round <= 2; ++round) {
        moving->SetPosition({0, 0, 0});
        RunPhysicsSteps(scene, 3);
        moving->SetPosition({0.3f, 0, 0});  // still inside
        RunPhysicsSteps(scene, 3);
        EXPECT_EQ(zone->Count("TriggerEnter " + other), round) << "round " << round;
        EXPECT_EQ(zone->Count("TriggerExit " + other), round - 1) << "round " << round;
        moving->SetPosition(outside);
        RunPhysicsSteps(scene, 3);
        EXPECT_EQ(zone->Count("TriggerExit " + other), round) << "round " << round;
    }
    EXPECT_EQ(zone->Events.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerCases,
    ::testing::Values(
        OneSideMoves{"AKinematicBodyThroughAStaticZone",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<TriggerCases&>(fx);
                         Recorder& zone = StaticZone(f);
                         GameObject& crate = f.Box("Crate", {0, 0, 5}, {1, 1, 1});
                         f.Body(crate, false).SetIsKinematic(true);
                         return std::pair{&crate.GetTransform(), &zone};
                     },
                     "Crate"},
        OneSideMoves{"AZoneOnABodyOverAStaticBox",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<TriggerCases&>(fx);
                         f.Box("Crate", {0, 0, 0}, {1, 1, 1});
                         GameObject& zone = f.Box("Zone", {0, 0, 5}, {2, 2, 2}, true);
                         f.Body(zone, false).SetIsKinematic(true);
                         return std::pair{&zone.GetTransform(), &zone.AddComponent<Recorder>()};
                     },
                     "Crate"},
        // The cart stands; only its wheel, a child collider of the cart's body, goes in and out.
        OneSideMoves{"AChildColliderOfAStandingBody",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<TriggerCases&>(fx);
                         Recorder& zone = StaticZone(f);
                         return std::pair{&CartWithWheel(f, {0, 0, 5}), &zone};
                     },
                     "Wheel"},
        // The body sleeps throughout: only the box's move says anything is awake.
        OneSideMoves{"AStaticBoxMovedThroughASleepingBodysZone",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<TriggerCases&>(fx);
                         GameObject& crate = f.Box("Crate", {0, 0, 5}, {1, 1, 1});
                         GameObject& zone = f.Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
                         f.Body(zone, false).Sleep();
                         return std::pair{&crate.GetTransform(), &zone.AddComponent<Recorder>()};
                     },
                     "Crate"},
        OneSideMoves{"ABodyThatCarriesAChildCollider",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<TriggerCases&>(fx);
                         Recorder& zone = StaticZone(f);
                         Transform& wheel = CartWithWheel(f, {5, 0, 3});
                         return std::pair{wheel.Parent(), &zone};
                     },
                     "Cart"}),
    [](const ::testing::TestParamInfo<OneSideMoves>& info) { return info.param.Name; });

// A trigger on a child of an awake cart crosses static zones, which sleep. Two triggers are
// tested from one side only, whichever the addresses of their records pick: with zones made
// before the cart and after it, some of them are the side tested. The cart's own box stays far
// from the zones: only its trigger says it is near.
TEST_F(Notices, StaticZonesSeeATriggerOnAnAwakeBody) {
    std::vector<Recorder*> zones;
    const auto zone = [&] {
        zones.push_back(&Box("Zone", {0, 0, 0}, {2, 2, 2}, true).AddComponent<Recorder>());
    };
    for (int i = 0; i < 3; ++i)
        zone();
    GameObject& cart = Box("Cart", {5, 0, 5}, {0.2f, 0.2f, 0.2f});
    Body(cart, false).SetIsKinematic(true);
    Transform& visitor = Object("Visitor", {5, 0, 3}, &cart.GetTransform()).GetTransform();
    visitor.GetGameObject().AddComponent<BoxCollider>().SetIsTrigger(true);
    for (int i = 0; i < 3; ++i)
        zone();
    RunPhysicsSteps(scene, 3);
    for (int round = 0; round < 2; ++round) {
        visitor.SetPosition({0.5f, 0, 0});
        RunPhysicsSteps(scene, 3);
        visitor.SetPosition({5, 0, 3});
        RunPhysicsSteps(scene, 3);
    }
    const std::vector<std::string> crossings{"TriggerEnter Visitor", "TriggerExit Visitor",
                                             "TriggerEnter Visitor", "TriggerExit Visitor"};
    for (size_t i = 0; i < zones.size(); ++i)
        EXPECT_EQ(zones[i]->Events, crossings) << "zone " << i;
}

TEST_F(Notices, DeactivatingATriggerEndsItsContactsAndReactivatingStartsThem) {
    GameObject& zone = Box("Zone", {0, 1, 0}, {2, 2, 2}, true);
    GameObject& ball = Sphere("Ball", {0, 1, 0}, 0.25f);
    Body(ball, false);
    auto& seen = ball.AddComponent<Recorder>();
    RunPhysicsSteps(scene, 3);
    ASSERT_EQ(seen.Events, std::vector<std::string>{"TriggerEnter Zone"});

    zone.SetActive(false);
    RunPhysicsSteps(scene, 3);
    EXPECT_EQ(seen.Count("TriggerExit Zone"), 1);
    // The body sleeps meanwhile; the trigger coming back still finds it.
    RunPhysicsSteps(scene, 150);
    zone.SetActive(true);
    RunPhysicsSteps(scene, 3);
    EXPECT_EQ(seen.Events, (std::vector<std::string>{"TriggerEnter Zone", "TriggerExit Zone",
                                                     "TriggerEnter Zone"}));
}

// A contact whose sides both sleep is kept without being looked at; it must end in the step one
// side wakes or is moved. Each case rests until its bodies sleep, then takes one side away.
struct RestingTouch {
    const char* Name;
    // Builds the scene; returns who hears the end, the bodies that must sleep first, and the
    // change that ends the touch.
    struct Built {
        Recorder* Hears;
        std::vector<Rigidbody*> Sleepers;
        std::function<void()> TakeAway;
    };
    Built (*Build)(PhysicsFixture& fx);
    const char* Enter;
    const char* Exit;
};

class RestingCases : public PhysicsFixture, public ::testing::WithParamInterface<RestingTouch> {
public:
    using PhysicsFixture::Body;
    using PhysicsFixture::Box;
    using PhysicsFixture::Ground;
    using PhysicsFixture::Object;
};

void PrintTo(const RestingTouch& c, std::ostream* out) {
    *out << c.Name;
}

TEST_P(RestingCases, ASleepingContactEndsWhenOneSideWakesOrMoves) {
    auto [hears, sleepers, takeAway] = GetParam().Build(*this);
    const auto asleep = [&] {
        return std::all_of(sleepers.begin(), sleepers.end(),
                           [](const Rigidbody* b) { return b->IsSleeping(); });
    };
    RunUntil(asleep, 400);
    ASSERT_TRUE(asleep());
    RunPhysicsSteps(scene, 20);  // asleep, nothing is looked at, and the touch stays
    EXPECT_EQ(hears->Count(GetParam().Enter), 1);
    EXPECT_EQ(hears->Count(GetParam().Exit), 0);

    takeAway();
    RunPhysicsSteps(scene, 1);
    EXPECT_EQ(hears->Count(GetParam().Exit), 1);
    RunPhysicsSteps(scene, 5);
    EXPECT_EQ(hears->Count(GetParam().Enter), 1);
    EXPECT_EQ(hears->Count(GetParam().Exit), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Resting, RestingCases,
    ::testing::Values(
        RestingTouch{"ATopCrateLiftedOffAnother",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<RestingCases&>(fx);
                         f.Ground();
                         GameObject& bottom = f.Box("Bottom", {0, 0.5f, 0}, {1, 1, 1});
                         GameObject& top = f.Box("Top", {0, 1.5f, 0}, {1, 1, 1});
                         Rigidbody& lower = f.Body(bottom);
                         Rigidbody& upper = f.Body(top);
                         Transform* lifted = &top.GetTransform();
                         return RestingTouch::Built{
                             &bottom.AddComponent<Recorder>(), {&lower, &upper}, [lifted] {
                                 lifted->SetPosition({6, 3, 0});
                             }};
                     },
                     "CollisionEnter Top", "CollisionExit Top"},
        // The zone stands on its own: only its move says it is awake.
        RestingTouch{"AZoneMovedOffASleepingCrate",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<RestingCases&>(fx);
                         f.Ground();
                         GameObject& zone = f.Box("Zone", {0, 0.5f, 0}, {2, 2, 2}, true);
                         GameObject& crate = f.Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
                         Rigidbody& body = f.Body(crate);
                         Transform* moved = &zone.GetTransform();
                         return RestingTouch::Built{
                             &crate.AddComponent<Recorder>(), {&body}, [moved] {
                                 moved->SetPosition({8, 0.5f, 0});
                             }};
                     },
                     "TriggerEnter Zone", "TriggerExit Zone"},
        // A zone on a child of the crate reaches a post: it is as awake as the crate.
        RestingTouch{"ACrateCarryingItsZoneOffAPost",
                     [](PhysicsFixture& fx) {
                         auto& f = static_cast<RestingCases&>(fx);
                         f.Ground();
                         GameObject& post = f.Box("Post", {1.2f, 0.5f, 0}, {0.5f, 1, 0.5f});
                         GameObject& crate = f.Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
                         Rigidbody& body = f.Body(crate);
                         GameObject& reach = f.Object("Reach", {0, 0.5f, 0}, &crate.GetTransform());
                         auto& zone = reach.AddComponent<BoxCollider>();
                         zone.SetSize({3, 0.5f, 0.5f});
                         zone.SetIsTrigger(true);
                         Transform* carried = &crate.GetTransform();
                         return RestingTouch::Built{
                             &post.AddComponent<Recorder>(), {&body}, [carried] {
                                 carried->SetPosition({-6, 0.5f, 0});
                             }};
                     },
                     "TriggerEnter Reach", "TriggerExit Reach"}),
    [](const ::testing::TestParamInfo<RestingTouch>& info) { return info.param.Name; });

// A zone destroyed while an awake body is paired with it leaves nothing behind that the next
// steps could reach (the sanitizer build reports a use after destruction), and a zone put in its
// place is found.
TEST_F(Notices, AZoneDestroyedBesideAnAwakeBodyIsForgotten) {
    GameObject& zone = Box("Zone", {0, 1, 0}, {2, 2, 2}, true);
    GameObject& ball = Sphere("Ball", {0, 1, 0}, 0.25f);
    Body(ball, false).SetVelocity({0.01f, 0, 0});
    auto& seen = ball.AddComponent<Recorder>();
    RunPhysicsSteps(scene, 3);
    ASSERT_EQ(seen.Events, std::vector<std::string>{"TriggerEnter Zone"});

    scene.Destroy(zone);
    RunPhysicsSteps(scene, 5);
    Box("Second", {0, 1, 0}, {2, 2, 2}, true);
    RunPhysicsSteps(scene, 3);
    EXPECT_EQ(seen.Events, (std::vector<std::string>{"TriggerEnter Zone", "TriggerEnter Second"}));
}

// The scythe in the player's hand: a collider on a child of a body moves with the body,
// reports as itself, and its notices also reach the body's object. At zero scale it touches
// nothing.
TEST_F(Notices, ChildColliderMovesWithItsBodyAndReportsAsItself) {
    GameObject& plant = Box("Plant", {3, 1, 0}, {0.5f, 0.5f, 0.5f}, true);
    auto& plantSeen = plant.AddComponent<Recorder>();
    GameObject& player = Object("Player", {0, 1, 0});
    player.SetTag("Player");
    player.AddComponent<CapsuleCollider>().SetRadius(0.3f);
    Body(player, false).SetIsKinematic(true);
    auto& playerSeen = player.AddComponent<Recorder>();
    GameObject& scythe = Object("Scythe", {1, 1, 0}, &player.GetTransform());
    scythe.SetTag("Scythe");
    scythe.AddComponent<BoxCollider>().SetSize({0.4f, 0.1f, 0.4f});
    auto& scytheSeen = scythe.AddComponent<Recorder>();
    scythe.GetTransform().SetLocalScale(Vector3::Zero());
    RunPhysicsSteps(scene, 2);

    player.GetTransform().SetPosition({2, 1, 0});  // the scythe, held out at x + 1, is in
    RunPhysicsSteps(scene, 2);
    EXPECT_TRUE(plantSeen.Events.empty()) << "a zero-scale scythe touches nothing";

    scythe.GetTransform().SetLocalScale(Vector3::One());
    RunPhysicsSteps(scene, 2);
    EXPECT_EQ(plantSeen.Events, std::vector<std::string>{"TriggerEnter Scythe"});
    EXPECT_EQ(scytheSeen.Events, std::vector<std::string>{"TriggerEnter Plant"});
    EXPECT_EQ(playerSeen.Events, std::vector<std::string>{"TriggerEnter Plant"});
    EXPECT_EQ(scythe.GetComponent<Collider>()->AttachedRigidbody(),
              player.GetComponent<Rigidbody>());

    player.GetTransform().SetPosition({0, 1, 0});
    RunPhysicsSteps(scene, 2);
    EXPECT_EQ(plantSeen.Count("TriggerExit Scythe"), 1);
    EXPECT_EQ(playerSeen.Count("TriggerExit Plant"), 1);
}

// Two colliders on one dynamic body (one on a child) land together: each pair is its own
// contact, and both notices reach the body's object naming the collider that touched.
TEST_F(Notices, CompoundBodyReportsEachColliderThatTouches) {
    Ground();
    GameObject& cart = Box("Cart", {0, 2, 0}, {1, 0.5f, 1});
    Body(cart);
    auto& cartSeen = cart.AddComponent<Recorder>();
    GameObject& wheel = Object("Wheel", {2, 2, 0}, &cart.GetTransform());
    wheel.AddComponent<BoxCollider>().SetSize({1, 0.5f, 1});
    RunPhysicsSteps(scene, 120);
    EXPECT_NEAR(wheel.GetTransform().Position().y, 0.25f, 0.03f);
    ASSERT_EQ(cartSeen.Count("CollisionEnter Ground"), 2);
    std::vector<Collider*> touched;
    for (const Collision& c : cartSeen.Collisions)
        touched.push_back(c.ThisCollider);
    EXPECT_THAT(touched, ::testing::UnorderedElementsAre(cart.GetComponent<Collider>(),
                                                         wheel.GetComponent<Collider>()));
}

TEST_F(Notices, IgnoredPairsNeitherTouchNorNotify) {
    struct Case {
        const char* Name;
        bool Trigger;
    };
    for (Case c : {Case{"solid ground", false}, Case{"trigger floor", true}}) {
        SCOPED_TRACE(c.Name);
        Scene fresh;
        GameObject& floor = fresh.CreateObject("Floor");
        floor.GetTransform().SetPosition({0, -0.5f, 0});
        auto& floorBox = floor.AddComponent<BoxCollider>();
        floorBox.SetSize({10, 1, 10});
        floorBox.SetIsTrigger(c.Trigger);
        auto& floorSeen = floor.AddComponent<Recorder>();
        GameObject& crate = fresh.CreateObject("Crate");
        crate.GetTransform().SetPosition({0, 2, 0});
        auto& crateBox = crate.AddComponent<BoxCollider>();
        crate.AddComponent<Rigidbody>();
        auto& crateSeen = crate.AddComponent<Recorder>();
        Physics::IgnoreCollision(crateBox, floorBox);
        EXPECT_TRUE(fresh.Service<PhysicsWorld>().IsIgnoringCollision(floorBox, crateBox));
        RunPhysicsSteps(fresh, 100);
        EXPECT_LT(crate.GetTransform().Position().y, -2.0f) << "fell through";
        EXPECT_TRUE(floorSeen.Events.empty());
        EXPECT_TRUE(crateSeen.Events.empty());
    }
}

TEST_F(Notices, IgnoringATouchingPairEndsItAndUnignoringRestoresIt) {
    GameObject& ground = Ground();
    GameObject& box = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Body(box);
    auto& seen = box.AddComponent<Recorder>();
    RunPhysicsSteps(scene, 20);
    ASSERT_EQ(seen.Events, std::vector<std::string>{"CollisionEnter Ground"});
    Physics::IgnoreCollision(*box.GetComponent<Collider>(), *ground.GetComponent<Collider>());
    RunPhysicsSteps(scene, 10);
    EXPECT_EQ(seen.Count("CollisionExit Ground"), 1);
    EXPECT_LT(box.GetTransform().Position().y, 0.4f);
    Physics::IgnoreCollision(*box.GetComponent<Collider>(), *ground.GetComponent<Collider>(),
                             false);
    RunPhysicsSteps(scene, 30);
    EXPECT_EQ(seen.Count("CollisionEnter Ground"), 2);
}

// A handler that destroys another object: that object's notice of the same step is not
// delivered, and its partner gets nothing about it afterwards.
TEST_F(Notices, NoticesOfADestroyedObjectAreDropped) {
    struct Destroyer : Component {
        GameObject* Victim = nullptr;
        std::vector<std::string>* Told = nullptr;
        void OnTriggerEnter(Collider&) override {
            Told->push_back(Name());
            GetScene().Destroy(*Victim);
        }
    };
    GameObject& zone = Box("Zone", {0, 1, 0}, {4, 2, 4}, true);
    auto& zoneSeen = zone.AddComponent<Recorder>();
    GameObject& first = Sphere("A", {-0.5f, 1, 0}, 0.25f);
    GameObject& second = Sphere("B", {0.5f, 1, 0}, 0.25f);
    Body(first, false);
    Body(second, false);
    std::vector<std::string> told;
    // Whichever is told first destroys the other.
    first.AddComponent<Destroyer>();
    first.GetComponent<Destroyer>()->Victim = &second;
    first.GetComponent<Destroyer>()->Told = &told;
    second.AddComponent<Destroyer>();
    second.GetComponent<Destroyer>()->Victim = &first;
    second.GetComponent<Destroyer>()->Told = &told;
    RunPhysicsSteps(scene, 1);
    ASSERT_EQ(told.size(), 1u);
    RunPhysicsSteps(scene, 5);
    EXPECT_EQ(zoneSeen.Events, std::vector<std::string>{"TriggerEnter " + told[0]});
    EXPECT_EQ(scene.ObjectCount(), 2u);
}

}  // namespace
}  // namespace crumb::test
