// The economy of the shipped farm, played by script on from the tour: selling, buying land and
// building, and a quit in the middle of any payment that loses nothing the player owned.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/core/SaveManager.hpp"
#include "game/expansion/Land.hpp"
#include "game/production/SellPoint.hpp"
#include "tests/e2e/FarmRun.hpp"

namespace {

namespace fs = std::filesystem;

class EconomyTest : public e2e::FarmRun {
protected:
    // A new save, and the tour played on it: the player holds what it gathered.
    void Tour() {
        auto scene = Load();
        Play(*scene, "demo.script");
        scene->Quit();
    }
    static Land& Plot(crumb::Scene& scene, const std::string& name) {
        return *scene.Find("Map/" + name)->GetComponent<Land>();
    }
};

TEST_F(EconomyTest, TheToursGoodsAreSoldTheMeadowBoughtAndItsWheatCut) {
    Tour();
    auto scene = Load();
    const int wheat = Held("Wheat"), chocolate = Held("Chocolate");
    ASSERT_GT(wheat, 0);
    Play(*scene, "economy.script");
    EXPECT_TRUE(Plot(*scene, "Meadow").Data().IsOpen);
    EXPECT_EQ(Held("Land"), 1);
    EXPECT_EQ(Held("Chocolate"), 0);
    EXPECT_EQ(Held("Coin"), wheat * 1 + chocolate * 3 - 20);
    EXPECT_GT(Held("Wheat"), 0) << "the meadow's wheat";
    scene->Quit();
}

// Quit at a moment in the middle of a payment; the next start holds every coin and unit, either
// still with the player or paid for.
TEST_F(EconomyTest, AQuitInTheMiddleOfAPaymentLosesNothing) {
    struct Case {
        const char* Name;
        std::function<bool(crumb::Scene&)> Now;
        // What was owned at the quit, counted at the next start: it must add up to `Owned`.
        std::function<int(crumb::Scene&)> Count;
        int Owned;
    };
    const int wheat = 16, chocolate = 6;  // the tour's
    const Case cases[] = {
        {"selling, coins in the air",
         [](crumb::Scene& scene) {
             return scene.FindObjectOfType<SellPoint>()->IsSelling() && Held("Wheat") < 12;
         },
         [](crumb::Scene&) { return Held("Coin") + Held("Wheat") + 3 * Held("Chocolate"); },
         wheat + 3 * chocolate},
        {"paying the meadow",
         [](crumb::Scene& scene) {
             const int left = Plot(scene, "Meadow").Amount();
             return left > 0 && left < 20;
         },
         [](crumb::Scene& scene) { return Held("Coin") + 20 - Plot(scene, "Meadow").Amount(); },
         wheat + 3 * chocolate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        Tour();
        auto scene = Load();
        ASSERT_EQ(Held("Wheat"), wheat);
        ASSERT_EQ(Held("Chocolate"), chocolate);
        ASSERT_FALSE(Play(*scene, "economy.script", [&] { return c.Now(*scene); }))
            << "the moment never came";
        scene->Quit();
        scene.reset();
        auto again = Load();
        crumb::test::RunFrames(*again, 1);
        EXPECT_EQ(c.Count(*again), c.Owned);
        again->Quit();
    }
}

}  // namespace
