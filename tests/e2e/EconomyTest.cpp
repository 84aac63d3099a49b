// The economy of the shipped farm, played by script on from the tour: selling, buying land,
// building the first oven and baking, and a quit in the middle of any payment or of the baking
// that loses nothing the player owned.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/StateReport.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/Land.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/Oven.hpp"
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
    static BuildPoint& Slot(crumb::Scene& scene, const std::string& name) {
        return *scene.Find("Map/" + name)->GetComponent<BuildPoint>();
    }
    static bool Reported(const std::string& milestone) {
        for (const auto& event : GameManager::Instance()->Events().Events())
            if (event == milestone) return true;
        return false;
    }
};

// The tour's 16 wheat and 6 chocolates sell for 34 coins; the meadow costs 20 and its field
// gives 16 wheat; the bakery's site takes 10 of the tour's 12 logs; a bread takes 3 wheat and
// 2 logs for 2 loaves at 15 coins; the other 13 wheat sell at 1.
TEST_F(EconomyTest, FromTheTourToTheFirstOvenAndTheFirstBreadSold) {
    Tour();
    auto scene = Load();
    Play(*scene, "economy.script");
    EXPECT_TRUE(Plot(*scene, "Meadow").Data().IsOpen);
    EXPECT_EQ(Slot(*scene, "Bakery").Kind(), BuildData::BuildType::OVEN_SMALL);
    EXPECT_EQ(Held("Land"), 1);
    EXPECT_EQ(Held("Bread"), 0);
    EXPECT_EQ(Held("Wood"), 0);
    EXPECT_EQ(Held("Coin"), 34 - 20 + 2 * 15 + 13);
    for (const char* milestone : {"land_building", "oven_building", "bread_cooking"})
        EXPECT_TRUE(Reported(milestone)) << milestone;
    const auto state = nlohmann::json::parse(scene->Service<crumb::StateReport>().Write());
    EXPECT_EQ(state["ovens"], nlohmann::json::parse(R"([{"path": "Map/Bakery/Oven Small",
        "kind": "OVEN_SMALL", "cooking": false, "progress": 0}])"));
    EXPECT_EQ(state["sites"], nlohmann::json::array());
    scene->Quit();
    scene.reset();

    auto again = Load();
    EXPECT_NE(again->Find("Map/Bakery/Oven Small"), nullptr);
    EXPECT_TRUE(Plot(*again, "Meadow").Data().IsOpen);
    EXPECT_EQ(Held("Coin"), 34 - 20 + 2 * 15 + 13);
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
        {"paying the bakery's site, logs in the air",
         [](crumb::Scene& scene) {
             const Constraction* site = scene.FindObjectOfType<Constraction>();
             return site && site->Amount() > 0 && site->Amount() < 10;
         },
         [](crumb::Scene& scene) {
             const Constraction* site = scene.FindObjectOfType<Constraction>();
             return Held("Wood") + 10 - (site ? site->Amount() : 0);
         },
         12},
        {"baking the bread",
         [](crumb::Scene& scene) {
             const Oven* oven = scene.FindObjectOfType<Oven>();
             return oven && oven->Cooking() && oven->Progress() > 0.3f;
         },
         [](crumb::Scene&) { return Held("Bread"); }, 2},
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
