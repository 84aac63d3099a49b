// Pickups and the object pool, driven through time on the small farm of ItemsTestSupport.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Rigidbody.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/items/Item.hpp"
#include "game/player/FlightSpin.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"
#include "tests/support/PlayedSounds.hpp"

namespace {

using crumb::Vector3;
using items_test::Frame;

class PickupTest : public items_test::ItemsTest {
protected:
    int Chocolates() { return Inv().FindItem("Chocolate").Amount; }
    int Played(crumb::Sound sound) { return crumb::test::Played(*scene, sound); }
    static Item& PickupOf(crumb::GameObject* object) { return *object->GetComponent<Item>(); }
};

TEST_F(PickupTest, AddsExactlyOneUnitWhenItReachesItsIcon) {
    Load(StandardFarm());
    crumb::GameObject* pickup = Spawn("Chocolate", {2, 1, 2});
    ASSERT_NE(pickup, nullptr);
    const SidePanel& panel = *Panel("ChocolatePanel");
    EXPECT_TRUE(panel.Showing());  // the panel comes into view at the hand-out
    EXPECT_EQ(Played(crumb::Sound::Pop), 1);

    // Released by its own timer call 1 to 1.6 s after the hand-out.
    Run(0.99f);
    EXPECT_FALSE(PickupOf(pickup).Flying());
    float releasedAt = -1, arrivedAt = -1, lastGap = 0;
    for (int frame = 0; frame < 120 && arrivedAt < 0; ++frame) {
        const Vector3 before = pickup->GetTransform().Position();
        scene->RunFrame(Frame);
        const float now = scene->GetTime().Now();
        if (releasedAt < 0 && PickupOf(pickup).Flying()) releasedAt = now;
        if (!pickup->ActiveSelf()) {
            arrivedAt = now;
            // It stands on its goal, which follows the camera, when it counts.
            EXPECT_LT(Vector3::Distance(pickup->GetTransform().Position(), GoalOf(panel)), 1e-3f);
        } else {
            EXPECT_EQ(Chocolates(), 0) << "counted before arriving, at " << now;
            EXPECT_EQ(Played(crumb::Sound::Tick), 0) << "ticked before arriving, at " << now;
            lastGap = Vector3::Distance(before, pickup->GetTransform().Position());
        }
    }
    ASSERT_GE(releasedAt, 1.0f);
    ASSERT_LE(releasedAt, 1.6f + 2 * Frame);
    ASSERT_GT(arrivedAt, releasedAt);
    EXPECT_EQ(Chocolates(), 1);
    // 20 units a second: a frame of 1/60 s holds at most one physics step of 0.02 s.
    EXPECT_LE(lastGap, 20 * 0.02f + 1e-4f);
    const float flown = Vector3::Distance({2, 1, 2}, GoalOf(panel));
    EXPECT_NEAR(arrivedAt - releasedAt, flown / 20, 0.05f);
    EXPECT_EQ(panel.GetGameObject().GetComponentInChildren<crumb::TextLabel>(true)->Text(), "1");

    Run(2.0f);
    EXPECT_EQ(Chocolates(), 1);  // once only
    EXPECT_EQ(Played(crumb::Sound::Tick), 1);
    EXPECT_EQ(Played(crumb::Sound::Pop), 1);
}

// A held pickup waits for its spawner; once released, the player's distance decides.
TEST_F(PickupTest, IsCountedAtOnceWhenThePlayerIsFifteenOrMoreAway) {
    struct Case {
        float PlayerX;
        bool CountedAtOnce;
    };
    for (const Case c : {Case{14.9f, false}, Case{15.0f, true}, Case{40.0f, true}}) {
        SCOPED_TRACE(c.PlayerX);
        Load(StandardFarm());
        PlayerTransform().SetPosition({c.PlayerX, 1, 0});
        crumb::GameObject* pickup = Spawn("HeldChocolate", {0, 1, 0});
        Run(5.0f);
        EXPECT_FALSE(PickupOf(pickup).Flying()) << "a held pickup lies still until released";
        EXPECT_EQ(Chocolates(), 0);

        PickupOf(pickup).Move();
        Run(0.04f);
        EXPECT_EQ(Chocolates(), c.CountedAtOnce ? 1 : 0);
        EXPECT_EQ(pickup->ActiveSelf(), !c.CountedAtOnce);
        EXPECT_EQ(pickup->GetTransform().Position() == Vector3(0, 1, 0), c.CountedAtOnce);
    }
}

TEST_F(PickupTest, PlayerWalkingOffMidFlightGetsTheUnitAtThatStep) {
    Load(StandardFarm());
    crumb::GameObject* pickup = Spawn("HeldChocolate", {0, 1, 0});
    PickupOf(pickup).Move();
    Run(0.1f);
    ASSERT_TRUE(pickup->ActiveSelf());
    PlayerTransform().SetPosition({30, 0, 0});
    Run(0.04f);
    EXPECT_FALSE(pickup->ActiveSelf());
    EXPECT_EQ(Chocolates(), 1);
}

TEST_F(PickupTest, FourthRequestOnAPoolOfThreeTakesOverTheFirstAndKeepsItsUnit) {
    Load(StandardFarm());
    std::vector<crumb::GameObject*> handed;
    handed.push_back(Spawn("FallingChocolate", {1, 1, 1}));
    Run(0.9f);  // the first is still falling: its release is due from 1 s on
    for (int i = 0; i < 3; ++i)
        handed.push_back(Spawn("FallingChocolate", {-1, 1, 1}));
    ASSERT_EQ(handed[3], handed[0]);
    EXPECT_EQ(Chocolates(), 1) << "the taken-over pickup's unit is counted at the take-over";
    EXPECT_TRUE(Vector3::Approximately(handed[3]->GetTransform().Position(), {-1, 1, 1}, 1e-4f));
    const auto* body = handed[3]->GetComponent<crumb::Rigidbody>();
    EXPECT_TRUE(body->UseGravity());
    EXPECT_FALSE(body->IsKinematic());

    // Its earlier life's release is withdrawn: the new life falls a full second at least.
    for (int frame = 0; frame < 59; ++frame) {
        scene->RunFrame(Frame);
        ASSERT_FALSE(PickupOf(handed[3]).Flying()) << "released early, at " << frame;
        ASSERT_TRUE(handed[3]->ActiveSelf()) << "released early, at " << frame;
    }
    Run(3.0f);
    EXPECT_EQ(Chocolates(), 4);
}

TEST_F(PickupTest, TakingOverAFlyingPickupCountsItOnce) {
    Load(StandardFarm());
    crumb::GameObject* first = Spawn("HeldChocolate", {0, 1, 0});
    PickupOf(first).Move();
    Run(0.1f);
    ASSERT_TRUE(PickupOf(first).Flying());
    Spawn("HeldChocolate", {0, 1, 0});
    ASSERT_EQ(Spawn("HeldChocolate", {3, 1, 0}), first);
    EXPECT_EQ(Chocolates(), 1);
    EXPECT_FALSE(PickupOf(first).Flying());
    Run(3.0f);
    EXPECT_EQ(Chocolates(), 1) << "held pickups wait for their spawner";
}

// A model turns while its parent's pickup flies, and goes by the parent it has now: moved under
// an object without a pickup it turns back to rest, moved back it turns again.
TEST_F(PickupTest, AModelSpinsWhileItsParentsPickupFlies) {
    Load(StandardFarm());
    crumb::GameObject* pickup = Spawn("HeldChocolate", {0, 1, 0});
    crumb::GameObject& model = scene->CreateObject("Model", &pickup->GetTransform());
    model.AddComponent<FlightSpin>();
    const crumb::Transform& spun = model.GetTransform();
    const crumb::Quaternion rest = spun.LocalRotation();
    Run(0.1f);
    EXPECT_EQ(spun.LocalRotation(), rest) << "held pickups lie still";
    PickupOf(pickup).Move();
    Run(0.1f);
    ASSERT_TRUE(PickupOf(pickup).Flying());
    EXPECT_NE(spun.LocalRotation(), rest);

    crumb::GameObject& stand = scene->CreateObject("Stand");
    model.GetTransform().SetParent(&stand.GetTransform());
    scene->RunFrame(Frame);
    EXPECT_EQ(spun.LocalRotation(), rest);
    model.GetTransform().SetParent(&pickup->GetTransform());
    scene->RunFrame(Frame);
    ASSERT_TRUE(PickupOf(pickup).Flying());
    EXPECT_NE(spun.LocalRotation(), rest);
}

TEST_F(PickupTest, GoodWithoutAPanelIsCountedWhenReleased) {
    // "Corn" has no panel at all; the chocolate panel is inactive when the HUD is made.
    const std::string panels = items_test::PanelJson("ChocolatePanel", R"("active": false,)");
    Load(FarmJson(panels, items_test::PoolJson("Corn", "Pickups/Corn", 2) + ", " +
                              items_test::PoolJson("Chocolate", "Pickups/Chocolate", 2)));
    EXPECT_EQ(Panel("ChocolatePanel"), nullptr);
    crumb::GameObject* corn = Spawn("Corn", {1, 1, 1});
    crumb::GameObject* chocolate = Spawn("Chocolate", {1, 1, 1});
    crumb::GameObject* released = Spawn("Corn", {2, 1, 1});
    PickupOf(released).Move();  // as a spawner does
    EXPECT_EQ(Inv().FindItem("Corn").Amount, 1);
    EXPECT_FALSE(released->ActiveSelf());

    // Left to themselves, they are released by their own timer call all the same.
    Run(0.99f);
    EXPECT_EQ(Inv().FindItem("Corn").Amount, 1);
    Run(0.7f);
    EXPECT_EQ(Inv().FindItem("Corn").Amount, 2);
    EXPECT_EQ(Chocolates(), 1);
    EXPECT_FALSE(corn->ActiveSelf());
    EXPECT_FALSE(chocolate->ActiveSelf());
}

TEST_F(PickupTest, PoolThatDoesNotExistOrIsEmptyHandsOutNothing) {
    Load(FarmJson("", items_test::PoolJson("Nothing", "Pickups/Chocolate", 0)));
    EXPECT_EQ(Spawn("Nothing", {}), nullptr);
    EXPECT_EQ(Spawn("Missing", {}), nullptr);
    EXPECT_EQ(Pooler().poolDictionary.size(), 1u);
    EXPECT_EQ(Object("Pool").GetTransform().ChildCount(), 0u);
}

// The physics world makes room for the largest heap of falling pickups: pickups without a body
// or with a kinematic one stay where they are put and heap up nowhere.
TEST_F(PickupTest, LargestFallingPoolCountsOnlyPickupsWithABodyThatFalls) {
    WriteTemplate("Pickups/PinnedChocolate",
                  R"({"objects": [{"name": "Chocolate", "components": [
                        {"type": "Rigidbody", "fields": {"IsKinematic": true}},
                        {"type": "SphereCollider", "fields": {"Radius": 0.2}},
                        {"type": "Item", "fields": {"itemName": "Chocolate"}}]}]})");
    Load(FarmJson("", items_test::PoolJson("Falling", "Pickups/FallingChocolate", 3) + ", " +
                          items_test::PoolJson("Pinned", "Pickups/PinnedChocolate", 5) + ", " +
                          items_test::PoolJson("Still", "Pickups/Chocolate", 6) + ", " +
                          items_test::PoolJson("MoreFalling", "Pickups/FallingChocolate", 4)));
    EXPECT_EQ(Pooler().LargestFallingPool(), 4u);
}

}  // namespace
