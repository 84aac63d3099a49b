// The whole shipped game played by the bot from a new save to the end, and what the next start
// finds: everything the state report says of the farm comes back as it was, and a quit at any
// busy moment on the way (a cooking, a payment, a plot opening, a sale) loses nothing the player
// owned.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/scene/StateReport.hpp"
#include "game/bot/Autoplayer.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/Land.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/production/Oven.hpp"
#include "game/production/SellPoint.hpp"
#include "tests/e2e/FarmRun.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class WholeGameTest : public e2e::FarmRun {
protected:
    static Json State(crumb::Scene& scene) {
        return Json::parse(scene.Service<crumb::StateReport>().Write());
    }
    // Plays until the bot is done or `stop` holds; returns whether `stop` ended it.
    static bool PlayUntil(crumb::Scene& scene, Autoplayer& bot, const std::function<bool()>& stop,
                          double limit = 4000) {
        const crumb::Time& time = scene.GetTime();
        while (!bot.Done() && time.NowPrecise() < limit) {
            scene.RunFrame(crumb::test::FrameTime);
            if (stop && stop()) return true;
        }
        return false;
    }
    // The counts a state report gives, by good.
    static std::map<std::string, int> Goods(const Json& state) {
        std::map<std::string, int> goods;
        for (const auto& item : state["inventory"])
            goods[item["name"]] = item["amount"];
        return goods;
    }
    static int Breads(const std::map<std::string, int>& goods) {
        int breads = 0;
        for (const char* bread : {"Bread", "Bun", "Croissant", "Pie"})
            if (auto it = goods.find(bread); it != goods.end()) breads += it->second;
        return breads;
    }
};

TEST_F(WholeGameTest, TheBotFinishesTheFarmAndTheNextStartFindsItAllAsItWas) {
    Json before;
    {
        auto scene = Load();
        Autoplayer bot(*scene);
        PlayUntil(*scene, bot, {});
        ASSERT_TRUE(bot.Done());
        ASSERT_TRUE(bot.Finished()) << "stuck at goal " << bot.CurrentGoal();
        scene->Quit();
        before = State(*scene);
    }
    for (const auto& plot : before["plots"])
        EXPECT_TRUE(plot["open"]) << plot["path"];
    for (const auto& slot : before["slots"])
        EXPECT_NE(slot["kind"], "CONSTRACTION") << slot["path"];
    for (const auto& oven : before["ovens"])
        EXPECT_EQ(oven["kind"], "OVEN_BIG") << oven["path"];

    auto again = Load();
    crumb::test::RunFrames(*again, 2);
    const Json after = State(*again);
    for (const char* key : {"plots", "slots", "sites", "milestones"})
        EXPECT_EQ(after[key], before[key]) << key;
    // What was still on its way to the HUD at the quit was saved as held.
    for (const auto& [good, amount] : Goods(before))
        EXPECT_GE(Goods(after)[good], amount) << good;
    EXPECT_EQ(after["ovens"].size(), before["ovens"].size());
}

// Quit (or pause, then die in the background) the moment the bot's game is busy, and start
// again: the next start holds at least what the player held, every plot and slot as far as it
// had come, and the breads of a cooking that had taken its ingredients.
struct BusyMoment {
    const char* Name;
    std::function<bool(crumb::Scene&)> Busy;
};

const BusyMoment BusyMoments[] = {
    {"mid-cooking",
     [](crumb::Scene& scene) {
         const Oven* oven = scene.FindObjectOfType<Oven>();
         return oven && oven->Cooking() && oven->Progress() > 0.3f;
     }},
    {"mid-payment of a plot",
     [](crumb::Scene& scene) {
         for (const Land* plot : scene.FindObjectsOfType<Land>())
             if (plot->IsInvoking("Paying") && plot->Amount() > 0) return true;
         return false;
     }},
    {"mid-opening of a plot",
     [](crumb::Scene& scene) {
         for (const Land* plot : scene.FindObjectsOfType<Land>())
             if (plot->Amount() == 0 && !plot->Data().IsOpen) return true;
         return false;
     }},
    {"mid-payment of a site",
     [](crumb::Scene& scene) {
         const Constraction* site = scene.FindObjectOfType<Constraction>();
         return site && site->IsInvoking("Paying") && site->Amount() > 0;
     }},
    {"mid-sale",
     [](crumb::Scene& scene) {
         for (const SellPoint* stall : scene.FindObjectsOfType<SellPoint>())
             if (stall->IsSelling()) return true;
         return false;
     }},
    {"mid-shaking",
     [](crumb::Scene& scene) {
         for (const ShakeTree* tree : scene.FindObjectsOfType<ShakeTree>())
             if (tree->Shaker() && tree->ShakeCount() > 0) return true;
         return false;
     }},
    {"mid-finishing of a site",
     [](crumb::Scene& scene) {
         const Constraction* site = scene.FindObjectOfType<Constraction>();
         return site && site->Amount() == 0;
     }},
    {"mid-upgrade",
     [](crumb::Scene& scene) {
         for (const Oven* oven : scene.FindObjectsOfType<Oven>())
             if (oven->Upgrading()) return true;
         return false;
     }},
    {"pickups in flight",
     [](crumb::Scene&) {
         const ObjectPooler* pooler = ObjectPooler::Instance();
         return pooler && pooler->UnitsOnTheWay().size() >= 2;
     }},
};
// The app quits with its saves, or it is sent to the background (which saves) and then killed
// there.
enum class Ending { Quit, PauseThenKill };

class BusyQuitTest : public WholeGameTest,
                     public testing::WithParamInterface<std::tuple<size_t, Ending>> {};

TEST_P(BusyQuitTest, AQuitAtABusyMomentLosesNothingThePlayerOwned) {
    const BusyMoment& c = BusyMoments[std::get<0>(GetParam())];
    const Ending ending = std::get<1>(GetParam());
    SCOPED_TRACE(std::string(c.Name) + (ending == Ending::Quit ? ", quit" : ", paused, killed"));
    Json before;
    bool cooking = false;
    {
        auto scene = Load();
        Autoplayer bot(*scene);
        ASSERT_TRUE(PlayUntil(*scene, bot, [&] { return c.Busy(*scene); }))
            << "the moment never came";
        const Oven* oven = scene->FindObjectOfType<Oven>();
        cooking = oven && oven->Cooking() && oven->Progress() > 0;
        if (ending == Ending::Quit)
            scene->Quit();
        else
            scene->Pause(true);
        before = State(*scene);
    }
    // Read before the first frame: the player may stand where a payment goes on.
    auto again = Load();
    const Json after = State(*again);
    const auto held = Goods(before), kept = Goods(after);
    for (const auto& [good, amount] : held)
        EXPECT_GE(kept.at(good), amount) << good;
    if (cooking) {
        EXPECT_GT(Breads(kept), Breads(held)) << "the breads owed for the cooking";
    }
    for (size_t i = 0; i < before["plots"].size(); ++i) {
        const auto &was = before["plots"][i], is = after["plots"][i];
        EXPECT_GE(is["open"].get<bool>(), was["open"].get<bool>()) << was["path"];
        EXPECT_LE(is["amount"].get<int>(), was["amount"].get<int>()) << was["path"];
    }
    EXPECT_EQ(after["slots"], before["slots"]);
    EXPECT_EQ(after["milestones"], before["milestones"]);
    again->Quit();
}

INSTANTIATE_TEST_SUITE_P(
    EveryBusyMoment, BusyQuitTest,
    testing::Combine(testing::Range<size_t>(0, std::size(BusyMoments)),
                     testing::Values(Ending::Quit, Ending::PauseThenKill)),
    [](const testing::TestParamInfo<BusyQuitTest::ParamType>& info) {
        std::string name;
        for (const char* at = BusyMoments[std::get<0>(info.param)].Name; *at; ++at)
            if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
        return name + (std::get<1>(info.param) == Ending::Quit ? "_Quit" : "_PauseThenKill");
    });

}  // namespace
