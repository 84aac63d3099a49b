/*
 * Places a player holding goods around a market stall and checks which units leave the inventory,
 * when the coins come in, and when the stall's HUD shows. LoadStall builds the farm from a price
 * table and a pool list and parks the player away from the stall; a test then gives goods and
 * moves the player, and the moves start and stop the selling. Units leave as they are sold, while
 * coins arrive after a fall, so a coin total is read after 3 more seconds or from the save.
 */
#include "game/production/SellPoint.hpp"

#include <algorithm>

#include "tests/game/production/ProductionTestSupport.hpp"

namespace {

using production_test::ProductionTest;
using production_test::StallJson;

// The stall's volume spans x 5 to 15; its selling spot, x 12 to 16, reaches beyond it.
const crumb::Vector3 Away{-10, 0, 0};
const crumb::Vector3 Near{7, 0, 0};
const crumb::Vector3 OnSpot{13, 0, 0};
// Centred past the stall's edge at 15 but short of the spot's edge at 16, which tells the two
// triggers apart.
const crumb::Vector3 SpotOnly{15.8f, 0, 0};

class SellPointTest : public ProductionTest {
protected:
    void LoadStall(const std::string& prices = R"({"Name": "Chocolate", "Coin": 2})",
                   const std::string& pools = StandardPools()) {
        Load(Farm(StallJson(prices), pools));
        // Starts outside both triggers, so that a test's next Put is an entry.
        Put(Away);
    }
    SellPoint& Stall() const { return Get<SellPoint>("Stall"); }
    bool HudShown() const { return Active("Stall/HUD"); }
};

TEST_F(SellPointTest, SellsEveryUnitAndEveryCoinArrives) {
    struct Case {
        const char* what;
        int coinPool;
    };
    // A pool smaller than the coins of one sale takes its oldest coins over in flight.
    for (const Case& c : {Case{"roomy pool", 12}, Case{"two-coin pool", 2}}) {
        SCOPED_TRACE(c.what);
        LoadStall(R"({"Name": "Chocolate", "Coin": 2})", StandardPools(c.coinPool));
        Give("Chocolate", 3);
        Put(Near);
        EXPECT_TRUE(Stall().SellReady());
        EXPECT_FALSE(HudShown());
        EXPECT_EQ(Held("Chocolate"), 3) << "the stall's volume alone sells nothing";

        Put(OnSpot);
        EXPECT_EQ(Held("Chocolate"), 0);
        EXPECT_FALSE(Stall().IsSelling()) << "the check after the last unit stops selling";
        EXPECT_FALSE(Stall().SellReady());
        EXPECT_TRUE(HudShown());
        Run(3.0f);
        EXPECT_EQ(Held("Coin"), 6);
    }
}

TEST_F(SellPointTest, EachRepeatSellsOneOfEveryGoodAndFreeGoodsBringNoCoin) {
    LoadStall(R"({"Name": "Chocolate", "Coin": 3}, {"Name": "Wood", "Coin": 0})");
    Give("Chocolate", 2);
    Give("Wood", 3);
    Give("Corn", 5);  // not in the table: never sold
    Put(Near);
    // Moves the player without Put, so that a single frame passes and the check below can catch
    // the sale part way.
    Object("Player").GetTransform().SetPosition(OnSpot);
    Frames(1);
    // Same repeats for both rows, so neither runs ahead of the other.
    EXPECT_EQ(2 - Held("Chocolate"), std::min(3 - Held("Wood"), 2));
    Run(0.2f);
    EXPECT_EQ(Held("Chocolate"), 0);
    EXPECT_EQ(Held("Wood"), 0);
    EXPECT_EQ(Held("Corn"), 5);
    Run(3.0f);
    EXPECT_EQ(Held("Coin"), 6);
}

TEST_F(SellPointTest, LeavingTheSpotStopsAtOnceAndLeavingTheStallOnlyHidesTheHud) {
    LoadStall();
    // Enough stock to last past both checks; if it ran out, selling would stop by itself and prove
    // nothing about leaving.
    Give("Chocolate", 500);
    Put(Near);
    Put(OnSpot);
    Put(SpotOnly);  // out of the stall's volume, still on the spot
    EXPECT_TRUE(Stall().IsSelling());
    EXPECT_FALSE(HudShown());
    const int before = Held("Chocolate");
    Run(0.1f);
    EXPECT_LT(Held("Chocolate"), before) << "still selling off the stall's volume";

    Put(Away);
    const int left = Held("Chocolate");
    ASSERT_GT(left, 0);
    EXPECT_FALSE(Stall().IsSelling());
    Run(3.0f);
    EXPECT_EQ(Held("Chocolate"), left);
    EXPECT_EQ(Held("Coin"), 2 * (500 - left)) << "coins on their way when it stopped arrive";
}

TEST_F(SellPointTest, HudShowsOnlyWhileNearWithNothingToSell) {
    LoadStall();
    Give("Wood", 4);  // held, but not bought here
    Put(Near);
    EXPECT_TRUE(HudShown());
    EXPECT_FALSE(Stall().SellReady());
    Put(Away);
    EXPECT_FALSE(HudShown());
    EXPECT_EQ(Held("Wood"), 4);
}

TEST_F(SellPointTest, SteppingOntoTheSpotLooksAtTheInventoryAgain) {
    LoadStall();
    Put(Near);
    ASSERT_FALSE(Stall().SellReady());
    Give("Chocolate", 2);  // gathered without leaving the stall's volume
    Put(OnSpot);
    EXPECT_EQ(Held("Chocolate"), 0);
    Run(3.0f);
    EXPECT_EQ(Held("Coin"), 4);
}

TEST_F(SellPointTest, WithoutACoinPoolTheUnitsStillLeaveAndNothingBreaks) {
    // The pool list holds ChocolatePay alone, so a sale finds no coin pool to draw from.
    LoadStall(R"({"Name": "Chocolate", "Coin": 2})",
              production_test::PoolJson("ChocolatePay", "Pickups/Paid", 2));
    Give("Chocolate", 2);
    Put(Near);
    Put(OnSpot);
    Run(3.0f);
    EXPECT_EQ(Held("Chocolate"), 0);
    EXPECT_EQ(Held("Coin"), 0);
}

TEST_F(SellPointTest, CoinsStillInTheAirAreInTheSavedInventory) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "pause");
        LoadStall();
        const int before = Held("Coin");  // the second run starts from the first one's save
        Give("Chocolate", 3);
        Put(Near);
        Put(OnSpot);
        // Three units at 2 coins make 6, none landed yet; once they had landed, the save would
        // hold them anyway.
        ASSERT_EQ(Held("Coin"), before) << "the coins are still falling";
        if (quit)
            scene->Quit();
        else
            scene->Pause(true);
        EXPECT_EQ(Saved("Coin"), before + 6);
        EXPECT_EQ(Saved("Chocolate"), 0);
    }
}

}  // namespace
