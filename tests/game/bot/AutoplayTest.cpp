// The bot playing the shipped farm headless, in process: from a new save to the end, on from a
// save it left half-way, giving up when walled in, and what its frames cost.

#include "game/bot/Autoplayer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics/Collider.hpp"
#include "engine/scene/Log.hpp"
#include "game/expansion/Land.hpp"
#include "tests/e2e/FarmRun.hpp"
#include "tests/support/CountingNew.hpp"

namespace {

// Narration on, as in a headless run, and caught.
struct Narration {
    explicit Narration(const crumb::Scene& scene) { crumb::EnableNarration(scene.GetTime(), &out); }
    ~Narration() { crumb::DisableNarration(); }
    std::ostringstream out;
    crumb::MessageCapture capture;
};

class AutoplayTest : public e2e::FarmRun {
protected:
    // Runs frames until the bot is done, `stop` says so or `limit` seconds of game time pass;
    // returns the game time at the end.
    static double RunBot(crumb::Scene& scene, const Autoplayer& bot, double limit,
                         const std::function<bool()>& stop = {}) {
        const crumb::Time& time = scene.GetTime();
        while (!bot.Done() && time.NowPrecise() < limit && !(stop && stop()))
            scene.RunFrame(crumb::test::FrameTime);
        return time.NowPrecise();
    }
    static bool Reached(const Autoplayer& bot, std::string_view milestone) {
        return std::any_of(bot.Milestones().begin(), bot.Milestones().end(),
                           [&](const Autoplayer::Milestone& m) { return m.Name == milestone; });
    }
    static bool Narrated(const crumb::MessageCapture& capture, const std::string& part) {
        for (const auto& m : capture.Messages())
            if (m.Kind == crumb::MessageKind::Narration && m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Once running, frames in which the bot's own share allocated, but for those that narrated
    // (with `narrated`) or pressed a button; at least three milestones are reached meanwhile.
    int BotFramesAllocating(bool narrated) {
        auto scene = Load();
        std::optional<Narration> narration;
        if (narrated) narration.emplace(*scene);
        auto said = [&] { return narration ? narration->capture.Messages().size() : size_t{0}; };
        auto& input = scene->Service<crumb::Input>();
        size_t allocations = 0, messages = 0;
        int presses = 0;
        int framesAllocating = 0, frames = 0;
        std::chrono::steady_clock::duration spent{};
        std::chrono::steady_clock::time_point began;
        const double warm = 20;
        std::optional<Autoplayer> bot;
        input.AddSource([&] {
            allocations = crumb::test::HeapAllocations();
            messages = said();
            presses = bot->ButtonsPressed();
            began = std::chrono::steady_clock::now();
        });
        bot.emplace(*scene);
        input.AddSource([&] {
            spent += std::chrono::steady_clock::now() - began;
            ++frames;
            if (scene->GetTime().NowPrecise() < warm) return;
            if (crumb::test::HeapAllocations() != allocations && said() == messages &&
                bot->ButtonsPressed() == presses)
                ++framesAllocating;
        });
        RunBot(*scene, *bot, 300);
        EXPECT_FALSE(bot->Done());
        EXPECT_GE(bot->Milestones().size(), 3u);
        std::printf("the bot's frame: %.2f us on average over %d frames\n",
                    std::chrono::duration<double, std::micro>(spent).count() / frames, frames);
        scene->Quit();
        return framesAllocating;
    }
};

// From a new save: the bakery's site built, bread baked and sold, and the plots of the first
// ring bought, each a milestone in its turn.
TEST_F(AutoplayTest, FromANewSaveItBuildsBakesAndBuysTheFirstPlots) {
    auto scene = Load();
    Narration narration(*scene);
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 400, [&] { return Reached(bot, "opened Orchard"); });
    ASSERT_TRUE(Reached(bot, "opened Orchard"))
        << "at " << end << " s, goal: " << bot.CurrentGoal();
    EXPECT_FALSE(bot.Done());
    for (const char* expected :
         {"built OVEN_SMALL on Bakery", "sold Bread", "opened Meadow", "opened Corn Plot"})
        EXPECT_TRUE(Reached(bot, expected)) << expected;
    double previous = 0;
    for (const auto& m : bot.Milestones()) {
        EXPECT_GT(m.Time, previous) << m.Name;
        previous = m.Time;
    }
    for (const char* plot : {"Map/Meadow", "Map/Corn Plot", "Map/Orchard"})
        EXPECT_TRUE(scene->Find(plot)->GetComponent<Land>()->Data().IsOpen) << plot;
    EXPECT_EQ(Held("Land"), 3);
    EXPECT_TRUE(Narrated(narration.capture, "autoplay: opened Corn Plot"));
    scene->Quit();
}

// The oven is upgraded once the coins cover it, and the bigger oven's new recipe is baked and
// sold.
TEST_F(AutoplayTest, ItUpgradesTheOvenAndSellsTheBiggerOvensBread) {
    auto scene = Load();
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 2000, [&] { return Reached(bot, "sold Bun"); });
    ASSERT_TRUE(Reached(bot, "sold Bun")) << "at " << end << " s, goal: " << bot.CurrentGoal();
    EXPECT_TRUE(Reached(bot, "upgraded to OVEN_MEDIUM on Bakery"));
    // Spending comes before cooking, so the bakery may be at its biggest before the bun sells.
    EXPECT_TRUE(scene->Find("Map/Bakery/Oven Medium") || scene->Find("Map/Bakery/Oven Big"));
    scene->Quit();
}

// The first run stops once the meadow is open; the next start plays on from its save and
// reports only what it adds.
TEST_F(AutoplayTest, FromASavedStateItPlaysOn) {
    {
        auto scene = Load();
        Autoplayer bot(*scene);
        RunBot(*scene, bot, 300, [&] { return Reached(bot, "opened Meadow"); });
        ASSERT_TRUE(Reached(bot, "opened Meadow"));
        scene->Quit();
    }
    auto scene = Load();
    Autoplayer bot(*scene);
    auto bothOpen = [&] {
        return Reached(bot, "opened Corn Plot") && Reached(bot, "opened Orchard");
    };
    const double end = RunBot(*scene, bot, 400, bothOpen);
    ASSERT_TRUE(bothOpen()) << "at " << end << " s, goal: " << bot.CurrentGoal();
    EXPECT_FALSE(Reached(bot, "opened Meadow")) << "the save had it";
    EXPECT_FALSE(Reached(bot, "built OVEN_SMALL on Bakery")) << "the save had it";
    scene->Quit();
}

TEST_F(AutoplayTest, WalledInItGivesUpAfter120SecondsWithoutProgress) {
    auto scene = Load();
    Narration narration(*scene);
    const crumb::MessageCapture& capture = narration.capture;
    // A pen around the player's start, too high to climb.
    auto& pen = scene->CreateObject("Pen");
    const struct {
        crumb::Vector3 At, Size;
    } walls[] = {{{0, 1.5f, 2}, {4.4f, 3, 0.4f}},
                 {{0, 1.5f, -2}, {4.4f, 3, 0.4f}},
                 {{2, 1.5f, 0}, {0.4f, 3, 4.4f}},
                 {{-2, 1.5f, 0}, {0.4f, 3, 4.4f}}};
    for (const auto& wall : walls) {
        auto& object = scene->CreateObject("Wall", &pen.GetTransform());
        object.GetTransform().SetPosition(wall.At);
        object.AddComponent<crumb::BoxCollider>().SetSize(wall.Size);
    }
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 200);
    EXPECT_TRUE(bot.Stuck());
    EXPECT_FALSE(bot.Finished());
    EXPECT_NEAR(end, 120.0, 2 * Autoplayer::PlanInterval);
    EXPECT_TRUE(Narrated(capture, "autoplay: stuck, no progress for 120 s"));
    scene->Quit();
}

// Given a time to play until, the finished farm is played on as a player would: said once,
// then a round in which every recipe's bread is baked and sold again, and the next round
// begins, until the time is up.
TEST_F(AutoplayTest, OnceFinishedItPlaysOnRoundAfterRoundUntilTheTimeGiven) {
    auto scene = Load();
    Narration narration(*scene);
    Autoplayer bot(*scene);
    bot.SetPlayOnUntil(6000);
    RunBot(*scene, bot, 6000, [&] { return bot.Finished(); });
    ASSERT_TRUE(bot.Finished()) << "goal: " << bot.CurrentGoal();
    ASSERT_TRUE(bot.PlayingOn());
    EXPECT_FALSE(bot.Done());
    const size_t milestones = bot.Milestones().size();
    const int coinsAtTheEnd = Held("Coin");
    // Each bread as the player holds it: its first pieces land (baked), it is all gone (sold).
    struct Watched {
        const char* Name;
        int Held = 0, Baked = 0, Sold = 0;
    };
    Watched breads[] = {{"Bread"}, {"Bun"}, {"Croissant"}, {"Pie"}};
    for (Watched& bread : breads)
        bread.Held = Held(bread.Name);
    int bakedInTheNextRound = 0;
    auto watch = [&] {
        for (Watched& bread : breads) {
            const int now = Held(bread.Name);
            if (bread.Held == 0 && now > 0) {
                ++bread.Baked;
                bakedInTheNextRound += bot.RoundsPlayedOn() == 1;
            }
            bread.Sold += bread.Held > 0 && now == 0;
            bread.Held = now;
        }
        return bakedInTheNextRound > 0;
    };
    const double end = RunBot(*scene, bot, 6000, watch);
    ASSERT_EQ(bot.RoundsPlayedOn(), 1) << "at " << end << " s, goal: " << bot.CurrentGoal();
    ASSERT_GT(bakedInTheNextRound, 0) << "at " << end << " s, goal: " << bot.CurrentGoal();
    for (const Watched& bread : breads) {
        EXPECT_GE(bread.Baked, 1) << bread.Name;
        EXPECT_GE(bread.Sold, 1) << bread.Name;
    }
    EXPECT_GT(Held("Coin"), coinsAtTheEnd);
    EXPECT_EQ(bot.Milestones().size(), milestones) << "a round played on is no milestone";
    int said = 0;
    for (const auto& m : narration.capture.Messages())
        said += m.Text.find("autoplay: playing on until 6000 s") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(Narrated(narration.capture, "autoplay: round 1 played on"));

    bot.SetPlayOnUntil(end + 1);
    RunBot(*scene, bot, end + 5);
    EXPECT_TRUE(bot.Done());
    EXPECT_FALSE(bot.Stuck());
    EXPECT_TRUE(Narrated(narration.capture, "autoplay: played on to the end of the run: 1 round"));
    scene->Quit();
}

// The bot's own share of a frame, between two input sources that bracket its own: no heap
// allocation but for the narration of a milestone or a goal given up, and what the game's own
// handler of a pressed button does.
TEST_F(AutoplayTest, ItsFramesAllocateNothingOnceRunning) {
    EXPECT_EQ(BotFramesAllocating(true), 0);
}

// Nobody listening, nothing excused: the frames that note a milestone take no memory either.
TEST_F(AutoplayTest, ItsMilestoneNotesAllocateNothingWhenNobodyListens) {
    EXPECT_EQ(BotFramesAllocating(false), 0);
}

}  // namespace
