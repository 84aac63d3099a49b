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
#include "game/production/Oven.hpp"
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
    // The shipped farm with an oven slot south of the start, and pools for the breads' pickups
    // (the map ships with neither yet).
    std::unique_ptr<crumb::Scene> LoadWithBakery() {
        std::string text = crumb::test::ReadFile(crumb::DefaultAssetsRoot() / "scenes/Main.json");
        const size_t windmill = text.rfind('{', text.find(R"("name": "Windmill")"));
        text.insert(windmill, R"({"name": "Bakery", "transform": {"position": [2, 0, -10]},
            "components": [{"type": "BuildPoint", "fields": {"type": "OVEN_SMALL"}}]}, )");
        const std::string pools = R"("pools": [)";
        text.insert(text.find(pools) + pools.size(), R"(
            {"tag": "Bread", "prefab": "Pickups/Bread", "size": 8},
            {"tag": "Bun", "prefab": "Pickups/Bun", "size": 8},
            {"tag": "Pie", "prefab": "Pickups/Pie", "size": 8}, )");
        auto scene = std::make_unique<crumb::Scene>();
        crumb::LoadScene(*scene, registry, scenes.Write("Bakery.json", text));
        return scene;
    }
    static std::vector<std::string> Names(const Autoplayer& bot) {
        std::vector<std::string> names;
        for (const auto& m : bot.Milestones())
            names.push_back(m.Name);
        return names;
    }

    const crumb::test::TempFolder scenes{"crumbfield-bot"};
    static bool Narrated(const crumb::MessageCapture& capture, const std::string& part) {
        for (const auto& m : capture.Messages())
            if (m.Kind == crumb::MessageKind::Narration && m.Text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(AutoplayTest, FromANewSaveItBuysEveryPlotAndFinishes) {
    auto scene = Load();
    Narration narration(*scene);
    const crumb::MessageCapture& capture = narration.capture;
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 400);
    ASSERT_TRUE(bot.Finished()) << "at " << end << " s, goal: " << bot.CurrentGoal();
    EXPECT_FALSE(bot.Stuck());
    for (const Land* land : scene->FindObjectsOfType<Land>())
        EXPECT_TRUE(land->Data().IsOpen) << land->GetGameObject().Name();
    EXPECT_EQ(Names(bot),
              (std::vector<std::string>{"opened Meadow", "opened Corn Plot", "opened Orchard"}));
    double previous = 0;
    for (const auto& m : bot.Milestones()) {
        EXPECT_GT(m.Time, previous) << m.Name;
        previous = m.Time;
    }
    EXPECT_EQ(Held("Land"), 3);
    EXPECT_TRUE(Narrated(capture, "autoplay: opened Corn Plot"));
    EXPECT_TRUE(Narrated(capture, "autoplay: finished after"));
    EXPECT_TRUE(Narrated(capture, "opened Orchard at "));
    scene->Quit();
}

// With an oven on the map the bot bakes, upgrades the oven to its biggest size and sells bread
// of every recipe; every upgrade and first sale is a milestone.
TEST_F(AutoplayTest, WithAnOvenItBakesUpgradesAndSellsEveryBread) {
    auto scene = LoadWithBakery();
    Narration narration(*scene);
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 2000);
    ASSERT_TRUE(bot.Finished()) << "at " << end << " s, goal: " << bot.CurrentGoal();
    auto names = Names(bot);
    for (const char* expected :
         {"opened Meadow", "opened Corn Plot", "opened Orchard",
          "upgraded to OVEN_MEDIUM on Bakery", "upgraded to OVEN_BIG on Bakery", "sold Bread",
          "sold Bun", "sold Pie"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(names.size(), 8u);
    const auto* oven = scene->FindObjectOfType<Oven>();
    ASSERT_NE(oven, nullptr);
    EXPECT_EQ(oven->GetGameObject().Name(), "Oven Big");
    EXPECT_TRUE(narration.capture.Messages().back().Text.find("autoplay: finished") == 0);
    scene->Quit();
}

// The first run stops once the meadow is open; the next start plays on from its save and
// reports only what it adds.
TEST_F(AutoplayTest, FromASavedStateItPlaysOnToTheEnd) {
    {
        auto scene = Load();
        Autoplayer bot(*scene);
        RunBot(*scene, bot, 300, [&] { return !bot.Milestones().empty(); });
        ASSERT_EQ(Names(bot), std::vector<std::string>{"opened Meadow"});
        scene->Quit();
    }
    auto scene = Load();
    Autoplayer bot(*scene);
    const double end = RunBot(*scene, bot, 400);
    ASSERT_TRUE(bot.Finished()) << "at " << end << " s, goal: " << bot.CurrentGoal();
    EXPECT_EQ(Names(bot), (std::vector<std::string>{"opened Corn Plot", "opened Orchard"}));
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

// The bot's own share of a frame, between two input sources that bracket its own: no heap
// allocation but for the narration of a milestone or a goal given up, and what the game's own
// handler of a pressed button does.
TEST_F(AutoplayTest, ItsFramesAllocateNothingOnceRunning) {
    auto scene = Load();
    Narration narration(*scene);
    const crumb::MessageCapture& capture = narration.capture;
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
        messages = capture.Messages().size();
        presses = bot->ButtonsPressed();
        began = std::chrono::steady_clock::now();
    });
    bot.emplace(*scene);
    input.AddSource([&] {
        spent += std::chrono::steady_clock::now() - began;
        ++frames;
        if (scene->GetTime().NowPrecise() < warm) return;
        if (crumb::test::HeapAllocations() != allocations &&
            capture.Messages().size() == messages && bot->ButtonsPressed() == presses)
            ++framesAllocating;
    });
    RunBot(*scene, *bot, 400);
    EXPECT_TRUE(bot->Finished());
    EXPECT_EQ(framesAllocating, 0);
    std::printf("the bot's frame: %.2f us on average over %d frames\n",
                std::chrono::duration<double, std::micro>(spent).count() / frames, frames);
    scene->Quit();
}

}  // namespace
