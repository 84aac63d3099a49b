// Land plots: paying coin by coin while the player pushes against the block, the opening that
// follows the last coin, the cascade of price labels, and what a restart brings back.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game/gathering/FarmlandController.hpp"
#include "tests/game/expansion/ExpansionTestSupport.hpp"
#include "tests/support/PlayedSounds.hpp"

namespace {

using crumb::Vector3;
using expansion_test::PlotJson;
using expansion_test::PlotSettings;

constexpr float Frame = crumb::test::FrameTime;

// A rock and a crop field as props, the labels of "Next" (hidden) and "Shown" revealed on opening.
PlotSettings FarmPlot(int amount) {
    PlotSettings s;
    s.Amount = amount;
    // Both props start at scale zero, so FullSize on either of them turns true only once the
    // opening, or the load of an open plot, has brought it to full size.
    s.Props = R"({"name": "Rock", "transform": {"position": [1, 0, 0], "scale": [0, 0, 0]}},
        {"name": "Field", "transform": {"scale": [0, 0, 0]}, "components": [
          {"type": "FarmlandController", "fields": {"plant": "Plants/Corn", "size": [2, 1, 2],
                                                    "step": 1, "randomFactor": 1}}],
         "children": [{"name": "Plants"}]})";
    s.PropPaths = R"("Props/Rock", "Props/Field")";
    s.NextLands = R"("../Next", "../Shown")";
    return s;
}

// Sets only the price and whether the label shows; the rest keeps the defaults of PlotSettings. It
// serves for neighbours and for plots that open without props.
PlotSettings Priced(int amount, bool labelShown = true) {
    PlotSettings s;
    s.Amount = amount;
    s.LabelShown = labelShown;
    return s;
}

class LandTest : public expansion_test::ExpansionTest {
protected:
    // The corn template has to be written before a farm loads, because the Field prop names it as
    // the plant it grows.
    void SetUp() override {
        ExpansionTest::SetUp();
        WriteTemplate("Plants/Corn", R"({"objects": [{"name": "Corn", "components": [
            {"type": "Plant", "fields": {"itemName": "Corn", "effectName": "CornEffect"}}]}]})");
    }
    // "Farm" with `farm`, followed by a hidden "Next" and a shown "Shown".
    void LoadFarm(const PlotSettings& farm) {
        // The order matters: a plot's record is numbered by its place in the map, so "Farm" must
        // come first for the tests that read and write "land_0".
        Load(GroundJson(PlotJson("Farm", farm) + ", " + PlotJson("Next", Priced(20, false)) + ", " +
                        PlotJson("Shown", Priced(30))));
    }
    int Coins() const { return Held().Coin(); }
    // Opened plots are counted as an inventory item named "Land", which tells a plot that opened
    // once from one that opened again.
    int Lands() const { return Held().FindItem("Land").Amount; }
    int Played(crumb::Sound sound) const { return crumb::test::Played(*scene, sound); }
    // Compares exactly with one on every axis, so a growth that ends slightly short of full size
    // never counts as finished.
    bool FullSize(const std::string& path) const {
        return Object(path).GetTransform().LocalScale() == Vector3::One();
    }
    // Works only for a farm made by FarmPlot, since the path leads to that plot's Field prop.
    int Planted() const {
        return Object("Map/Farm/Props/Field").GetComponent<FarmlandController>()->PlantCount();
    }
    // The player gets `coins` and pushes against "Farm" for a frame; returns the time after it.
    float PayWith(int coins) {
        // The coins go in before the touch, so that the first frame of pushing can already spend
        // them. The returned time is that of the frame's end, a little after the last coin itself,
        // which is one reason for the tolerances in the timing checks.
        Held().AddItem("Coin", coins);
        Touch("Map/Farm", true);
        Frames(1);
        return Now();
    }
    // Game time from `origin` until `done` first holds, checked after every frame.
    std::optional<float> When(float origin, float limit, const std::function<bool()>& done) {
        // The limit counts from `origin`, not from the call, so several waits can share one origin
        // and use up the same span. The condition is tested before the first frame runs, so one
        // that already holds is not charged an extra frame.
        while (Now() - origin < limit) {
            if (done()) return Now() - origin;
            Frames(1);
        }
        return std::nullopt;
    }
};

TEST_F(LandTest, PaysEveryCoinThePlayerHasAndKeepsTheRestAcrossARestart) {
    LoadFarm(FarmPlot(10));
    Held().AddItem("Coin", 4);
    EXPECT_EQ(Label("Map/Farm"), "10");
    Touch("Map/Farm", true);
    // One frame is long enough for all four coins, and 10 - 4 leaves 6 on the label, in the plot
    // and in its record.
    Frames(1);
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(Plot("Map/Farm").Amount(), 6);
    EXPECT_EQ(Plot("Map/Farm").Data(), (LandData{false, 6}));
    EXPECT_EQ(Label("Map/Farm"), "6");
    EXPECT_FALSE(Plot("Map/Farm").IsInvoking("Paying"));  // ran out, so it stopped

    scene->Pause(true);
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_0"), (LandData{false, 6}));
    // The scene still asks for 10, so a remaining price of 6 can only come from the record of the
    // first run.
    LoadFarm(FarmPlot(10));
    EXPECT_EQ(Plot("Map/Farm").Amount(), 6);
    EXPECT_EQ(Label("Map/Farm"), "6");
    EXPECT_TRUE(Blocked("Map/Farm"));
}

TEST_F(LandTest, ABodyOfThePlayerLandingOnTheBlockPays) {
    // A body that falls onto the block, as the player's does when it walks against it.
    Load(GroundJson(PlotJson("Farm", Priced(3)), R"({"name": "Pusher", "tag": "Player",
        "transform": {"position": [0, 1.5, 0]}, "components": [
          {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"Radius": 0.3}}]})"));
    // The player has more than the price of 3, so the payment must stop at zero by itself and
    // leave 10 - 3 = 7 coins.
    Held().AddItem("Coin", 10);
    Run(1);
    EXPECT_EQ(Plot("Map/Farm").Amount(), 0);
    EXPECT_EQ(Coins(), 7);
}

TEST_F(LandTest, APlayerWithoutCoinsPaysNothing) {
    // A count below zero must be treated like an empty purse: neither paid from nor set right by
    // the plot.
    for (const int coins : {0, -2}) {
        SCOPED_TRACE(coins);
        LoadFarm(FarmPlot(10));
        // Written straight into the item, so the plot meets exactly this amount, the negative one
        // included.
        Held().FindItem("Coin").Amount = coins;
        Touch("Map/Farm", true);
        Frames(2);
        EXPECT_EQ(Coins(), coins);
        EXPECT_EQ(Plot("Map/Farm").Amount(), 10);
        EXPECT_EQ(Label("Map/Farm"), "10");
        EXPECT_FALSE(Plot("Map/Farm").IsInvoking("Paying"));
    }
}

TEST_F(LandTest, SteppingOffStopsThePaymentAndTouchingAgainContinuesIt) {
    // Price and purse are both 100, far more than one frame can take, so the payment is still
    // under way when the player steps off.
    LoadFarm(FarmPlot(100));
    Held().AddItem("Coin", 100);
    Touch("Map/Farm", true);
    Frames(1);
    // With a frame of 1/60 s this is about 16 coins. The check below allows one more or less,
    // because the frame need not start on a coin's beat.
    const int paid = 100 - Coins();
    // A coin each thousandth of a second: one frame's worth, give or take the frame's edges.
    EXPECT_NEAR(paid, static_cast<int>(Frame / Land::PayInterval), 1);
    EXPECT_EQ(Played(crumb::Sound::Coin), 1) << "one clink for the frame's many coins";
    Touch("Map/Farm", false);
    Frames(3);
    EXPECT_EQ(Coins(), 100 - paid);
    EXPECT_EQ(Plot("Map/Farm").Amount(), 100 - paid);
    Touch("Map/Farm", true);
    Frames(1);
    EXPECT_GT(100 - Coins(), paid);
    // Both began at 100, so they stay equal only if every coin taken from the player has lowered
    // the price by one, across the break as well.
    EXPECT_EQ(Plot("Map/Farm").Amount(), Coins());
}

TEST_F(LandTest, TheLastCoinOpensThePlotStepByStep) {
    LoadFarm(FarmPlot(3));
    // Five coins for a price of three: the two left over show, here and again at the end, that
    // nothing is taken beyond the price.
    const float paid = PayWith(5);
    ASSERT_EQ(Plot("Map/Farm").Amount(), 0);
    EXPECT_EQ(Coins(), 2);
    EXPECT_EQ(Label("Map/Farm"), "0");

    // Two frames: the start is known only to the end of a frame, and each condition is looked at
    // once a frame.
    const float tolerance = 2 * Frame;
    const auto hudGone = When(paid, 3, [&] { return !LabelShown("Map/Farm"); });
    ASSERT_TRUE(hudGone);
    EXPECT_NEAR(*hudGone, Land::HudTime, tolerance);
    EXPECT_TRUE(Object("Map/Farm/Ground").ActiveSelf());
    EXPECT_TRUE(Object("Map/Farm/Locked").ActiveSelf()) << "the locked look stays until covered";
    // Every wait below measures from `paid`, so the expected times add up the earlier stages:
    // first the label's time, then the ground's.
    const auto grown = When(paid, 3, [&] { return FullSize("Map/Farm/Ground"); });
    ASSERT_TRUE(grown);
    EXPECT_NEAR(*grown, Land::HudTime + Land::GroundTime, tolerance);
    EXPECT_FALSE(Object("Map/Farm/Locked").ActiveSelf());
    // With the ground just grown, the plot is not yet open: no fanfare, no counted land and no
    // price on the neighbour. These checks must run before the next wait moves time on.
    EXPECT_EQ(Played(crumb::Sound::Fanfare), 0);
    EXPECT_TRUE(Object("Map/Farm/Props").ActiveSelf());
    EXPECT_EQ(Lands(), 0);
    EXPECT_FALSE(LabelShown("Map/Next"));

    // Each prop jumps in 0.2 s after the one before; the plot opens 0.2 s after the last start.
    const auto rock = When(paid, 3, [&] { return FullSize("Map/Farm/Props/Rock"); });
    ASSERT_TRUE(rock);
    EXPECT_NEAR(*rock, *grown + Land::PropTime, tolerance);
    const auto opened = When(paid, 3, [&] { return Lands() > 0; });
    ASSERT_TRUE(opened);
    // The farm has two props, so the opening comes two spacings after the ground, whether or not
    // the last prop has finished growing.
    EXPECT_NEAR(*opened, *grown + 2 * Land::PropSpacing, tolerance);
    EXPECT_TRUE(Plot("Map/Farm").Data().IsOpen);
    EXPECT_TRUE(Reported("land_building"));
    EXPECT_EQ(Played(crumb::Sound::Fanfare), 1);
    EXPECT_TRUE(LabelShown("Map/Next"));
    EXPECT_EQ(Label("Map/Next"), "20");
    EXPECT_EQ(Planted(), 0);  // the field is still growing in
    const auto planted = When(paid, 3, [&] { return Planted() > 0; });
    ASSERT_TRUE(planted);
    // The field is the second prop: it starts one spacing after the ground and plants only when
    // its own growth is over, which falls after the plot has opened.
    EXPECT_NEAR(*planted, *grown + Land::PropSpacing + Land::PropTime, tolerance);
    EXPECT_FALSE(Blocked("Map/Farm"));

    // Pushing against the open plot with two coins in hand must neither take them nor run the
    // opening a second time.
    Touch("Map/Farm", true);
    Run(1);
    EXPECT_EQ(Lands(), 1);
    EXPECT_EQ(Coins(), 2);
    EXPECT_EQ(Played(crumb::Sound::Fanfare), 1);
}

TEST_F(LandTest, APlotWithoutPropsOpensAsSoonAsItsGroundHasGrown) {
    LoadFarm(Priced(1));
    const float paid = PayWith(1);
    const auto opened = When(paid, 3, [&] { return Lands() > 0; });
    ASSERT_TRUE(opened);
    // Without props no spacing is added, so the opening falls together with the end of the
    // ground's growth.
    EXPECT_NEAR(*opened, Land::HudTime + Land::GroundTime, 2 * Frame);
    EXPECT_TRUE(FullSize("Map/Farm/Ground"));
}

TEST_F(LandTest, AnOpenPlotComesBackAtFullSizeAndRevealsItsNeighboursAfterATenthOfASecond) {
    // The record has to be there before the load, which is when the plot takes its state from it.
    SaveManager::SaveData(LandData{true, 0}, "land_0");
    LoadFarm(FarmPlot(10));
    EXPECT_FALSE(LabelShown("Map/Farm"));
    for (const char* part : {"Map/Farm/Ground", "Map/Farm/Props/Rock", "Map/Farm/Props/Field"})
        EXPECT_TRUE(FullSize(part)) << part;
    EXPECT_TRUE(Object("Map/Farm/Props").ActiveSelf());
    EXPECT_FALSE(Object("Map/Farm/Locked").ActiveSelf());
    // Half the tenth of a second: the block is gone already, but planting and the neighbour's
    // label still wait. The next 0.07 s bring the total to 0.12 s, just past the delay.
    Run(0.05f);
    EXPECT_FALSE(Blocked("Map/Farm"));
    EXPECT_EQ(Planted(), 0);
    EXPECT_FALSE(LabelShown("Map/Next"));
    Run(0.07f);
    EXPECT_GT(Planted(), 0);
    EXPECT_TRUE(LabelShown("Map/Next"));
    EXPECT_EQ(Lands(), 0);  // counted when it opened, not again
    EXPECT_EQ(Played(crumb::Sound::Fanfare), 0) << "no fanfare for a plot opened in an earlier run";
}

TEST_F(LandTest, AClosedPlotWithNothingLeftToPayFinishesItsOpeningAtLoad) {
    struct Case {
        const char* Name;
        // Empty means that no record is written and the plot starts from its price in the scene.
        std::optional<LandData> Record;
        int Price;
    };
    const Case cases[] = {
        {"closed during the opening", LandData{false, 0}, 10},
        {"a record below zero", LandData{false, -3}, 10},
        {"a free plot", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The earlier run ends before its records are removed, so that it cannot write them again
        // afterwards. Removing the events too makes sure that the milestone found below was
        // reported in this case.
        Quit();
        SaveManager::RemoveData("land_0");
        SaveManager::RemoveData("events");
        if (c.Record) SaveManager::SaveData(*c.Record, "land_0");
        LoadFarm(FarmPlot(c.Price));
        // Long enough for the whole opening, label, ground, props and planting, to run without any
        // touch or coin.
        Run(2);
        // A record of -3 must also end at exactly zero, not keep its negative price.
        EXPECT_EQ(Plot("Map/Farm").Data(), (LandData{true, 0}));
        EXPECT_EQ(Lands(), 1);
        EXPECT_TRUE(Reported("land_building"));
        EXPECT_FALSE(Blocked("Map/Farm"));
        EXPECT_TRUE(LabelShown("Map/Next"));
        EXPECT_GT(Planted(), 0);
        Quit();
        // Without this the lands counted in one case would carry over to the next, and the check
        // for exactly one would fail.
        SaveManager::RemoveData("inventory");
    }
}

TEST_F(LandTest, ShowCanvasRevealsOnlyAClosedPlotWithAHiddenLabelAndSomethingToPay) {
    // "Open" is the second plot below, so its record is "land_1"; the other three have none and
    // stay closed at load.
    SaveManager::SaveData(LandData{true, 0}, "land_1");
    PlotSettings hidden = Priced(12, false);
    hidden.HudScale = 0.01f;
    Load(GroundJson(PlotJson("Hidden", hidden) + ", " + PlotJson("Open", Priced(5, false)) + ", " +
                    PlotJson("Shown", Priced(8)) + ", " + PlotJson("Free", Priced(0))));
    Run(0.4f);  // the free plot's label has shrunk away and its ground grows
    // A label left alone keeps what it shows.
    for (const char* plot : {"Map/Open", "Map/Shown"})
        Object(std::string(plot) + "/HUD/Price").GetComponent<crumb::TextLabel>()->SetText("kept");
    // Only "Hidden" meets all the conditions: "Open" is open already, "Shown" has its label in
    // view and "Free" has nothing left to pay.
    for (const char* plot : {"Map/Hidden", "Map/Open", "Map/Shown", "Map/Free"})
        Plot(plot).ShowCanvas();
    Run(0.5f);

    EXPECT_TRUE(LabelShown("Map/Hidden"));
    // Back at the size the scene gives it, not at 1: a world canvas 100 times too big would
    // cover the map.
    EXPECT_EQ(Object("Map/Hidden/HUD").GetTransform().LocalScale(), (Vector3{0.01f, 0.01f, 0.01f}));
    // Its label was hidden at start and still shows the price once revealed.
    EXPECT_EQ(Label("Map/Hidden"), "12");
    EXPECT_FALSE(LabelShown("Map/Open"));
    EXPECT_EQ(Label("Map/Open"), "kept");
    EXPECT_EQ(Label("Map/Shown"), "kept");
    EXPECT_FALSE(LabelShown("Map/Free"));
}

TEST_F(LandTest, RefusesAPlotWithoutTheParts) {
    struct Case {
        const char* Name;
        std::string Plot;
        std::string Problem;
    };
    const std::string land = R"({"type": "Land"})";
    const std::string block = R"({"type": "BoxCollider"})";
    const std::string hud = R"({"name": "HUD", "components": [{"type": "Canvas"}]})";
    // Joins the two JSON lists into an object named "Plot". That name is what the last check looks
    // for in the message.
    const auto plot = [](const std::string& components, const std::string& children) {
        return R"({"name": "Plot", "components": [)" + components + R"(], "children": [)" +
               children + "]}";
    };
    // Each case spoils one part and keeps the others, so that the refusal can only be about that
    // part. A HUD without a canvas counts as no HUD and gets the same message.
    const Case cases[] = {
        {"no display", plot(block + ", " + land, R"({"name": "Ground"}, {"name": "Props"})"),
         "child \"HUD\""},
        {"a display without a canvas",
         plot(block + ", " + land, R"({"name": "HUD"}, {"name": "Ground"}, {"name": "Props"})"),
         "child \"HUD\""},
        {"no ground", plot(block + ", " + land, hud + R"(, {"name": "Props"})"),
         "child \"Ground\""},
        {"no props", plot(block + ", " + land, hud + R"(, {"name": "Ground"})"), "child \"Props\""},
        {"no block", plot(land, hud + R"(, {"name": "Ground"}, {"name": "Props"})"),
         "no BoxCollider"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const crumb::AssetError error = Refusal(MapJson(c.Plot));
        EXPECT_NE(error.Problem().find(c.Problem), std::string::npos) << error.what();
        // The message must also say which object is at fault, not just what it lacks.
        EXPECT_NE(error.Problem().find("/Plot"), std::string::npos) << error.what();
    }
}

}  // namespace
