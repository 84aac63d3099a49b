/*
 * Runs a game manager in a small scene and checks which milestones reach analytics, and that a
 * second manager and delayed hiding behave. A milestone goes from SendEvent to the analytics
 * client, which keeps it in a queue file, and is then recorded in the "events" save so that it is
 * not sent twice. Both files live in one temporary folder, so a test can prepare or damage them
 * before Start. What was delivered can be read only after the scene quits, through a list shared
 * with the sink.
 */
#include "game/core/GameManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/analytics/AnalyticsService.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/core/Extensions.hpp"
#include "game/core/SaveManager.hpp"
#include "game/core/Timer.hpp"
#include "game/items/UIController.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::test::RunFrames;

// Held by both the test and the sink, because the client owns the sink and a restart replaces the
// scene while the test still needs the list.
struct Delivered {
    std::vector<crumb::AnalyticsEvent> Events;
};

class RecordingSink : public crumb::AnalyticsSink {
public:
    explicit RecordingSink(std::shared_ptr<Delivered> into) : into(std::move(into)) {}
    crumb::DeliveryResult Deliver(const std::vector<crumb::AnalyticsEvent>& batch) override {
        into->Events.insert(into->Events.end(), batch.begin(), batch.end());
        return {};
    }

private:
    std::shared_ptr<Delivered> into;
};

// A game manager with its timer and HUD controller on children, as the scene sets it up.
class GameManagerTest : public testing::Test {
protected:
    void SetUp() override { crumb::SetDataFolderOverride(folder); }
    void TearDown() override {
        // The scene goes first, so that it never outlives the folder override it was started
        // under.
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    // May be called again in one test to act as a restart: the scene is new, but the folder and
    // the delivered list carry over. The manager is added before its children exist, so all three
    // objects are made in one batch, and the client is installed before the scene starts.
    GameManager& Start(crumb::AnalyticsSettings settings = {}) {
        scene = std::make_unique<crumb::Scene>();
        scene->Service<crumb::AnalyticsService>().Install(std::make_unique<crumb::AnalyticsClient>(
            folder, std::move(settings), std::make_unique<RecordingSink>(delivered)));
        scene->BeginBatch();
        crumb::GameObject& root = scene->CreateObject("GameManager");
        GameManager& manager = root.AddComponent<GameManager>();
        scene->CreateObject("Timer", &root.GetTransform()).AddComponent<Timer>();
        scene->CreateObject("UI", &root.GetTransform()).AddComponent<UIController>();
        scene->EndBatch();
        scene->Start();
        return manager;
    }
    // Quitting flushes the buffer, which is how the tests see what was reported.
    std::vector<std::string> ReportedMilestones() {
        scene->Quit();
        std::vector<std::string> names;
        // Covers everything delivered since the list was last cleared, in order of delivery. Quit
        // comes first, so call this once, at the end of a run.
        for (const auto& event : delivered->Events) {
            EXPECT_EQ(event.Name, "actions");
            EXPECT_EQ(event.Params.size(), 1u);
            for (const auto& [name, value] : event.Params) {
                EXPECT_EQ(value, crumb::AnalyticsValue("completed_first_time"));
                names.push_back(name);
            }
        }
        return names;
    }

    const crumb::test::TempFolder temp{"crumbfield-gm"};
    // Initialised from temp, so it has to stay declared after it.
    const fs::path folder = temp.Path();
    std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
    std::unique_ptr<crumb::Scene> scene;
};

TEST_F(GameManagerTest, StartSetsFrameRateTweenCapacityAndFindsTimerAndHud) {
    GameManager& manager = Start();
    EXPECT_EQ(GameManager::Instance(), &manager);
    EXPECT_NE(manager.Timer(), nullptr);
    EXPECT_NE(manager.UIController(), nullptr);
    EXPECT_EQ(scene->GetTime().TargetFrameRate(), 60);
    EXPECT_GE(scene->Service<crumb::TweenManager>().TweenCapacity(), 500u);
    EXPECT_GE(scene->Service<crumb::TweenManager>().SequenceCapacity(), 50u);
}

TEST_F(GameManagerTest, EachMilestoneIsReportedOnceAndNamesAreCaseSensitive) {
    GameManager& manager = Start();
    manager.SendEvent("tree_shaking", "completed_first_time");
    EXPECT_TRUE(fs::exists(folder / "events.data"));
    // With the file deleted, its absence further down proves that the two repeated calls wrote
    // nothing. The second of them carries another value, which shows that the name alone decides
    // whether a milestone is new.
    fs::remove(folder / "events.data");
    manager.SendEvent("tree_shaking", "completed_first_time");
    manager.SendEvent("tree_shaking", "something else");
    EXPECT_FALSE(fs::exists(folder / "events.data"));  // nothing new: nothing written
    manager.SendEvent("wheat_chopping", "completed_first_time");
    manager.SendEvent("corn_chopping", "completed_first_time");
    manager.SendEvent("Tree_Shaking", "completed_first_time");
    EXPECT_EQ(ReportedMilestones(), (std::vector<std::string>{"tree_shaking", "wheat_chopping",
                                                              "corn_chopping", "Tree_Shaking"}));
}

TEST_F(GameManagerTest, MilestoneInTheStoredRecordIsNeverReportedAgain) {
    EventData stored;
    stored.AddEvent("bread_cooking");
    // Saved before Start, so the manager finds this milestone already on record, as after an
    // earlier run.
    SaveManager::SaveData(stored, "events");
    GameManager& manager = Start();
    manager.SendEvent("bread_cooking", "completed_first_time");
    manager.SendEvent("land_building", "completed_first_time");
    EXPECT_EQ(ReportedMilestones(), std::vector<std::string>{"land_building"});
    auto reloaded = SaveManager::LoadData<EventData>("events");
    ASSERT_TRUE(reloaded);
    // AddEvent returns false for a name already in the list, so this shows that the new milestone
    // was written to disk. It works on a copy because it may change the record.
    EXPECT_FALSE(EventData(*reloaded).AddEvent("land_building"));
}

// The queue's place taken by a folder: the client cannot store the event, so the milestone is
// not recorded and goes out when it is reached again, later in the same run or after a restart;
// once stored it is never sent again.
TEST_F(GameManagerTest, AMilestoneTheClientCouldNotStoreIsSentWhenReachedAgain) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "in the same run");
        // The second pass must not find the queue or the record that the first one left behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
        delivered->Events.clear();
        const fs::path queue = folder / crumb::AnalyticsClient::QueueFileName;
        fs::create_directory(queue);
        crumb::MessageCapture capture;
        GameManager* manager = &Start();
        manager->SendEvent("tree_shaking", "completed_first_time");
        EXPECT_TRUE(capture.Warned("event 'actions' not stored"));
        EXPECT_FALSE(manager->Events().Contains("tree_shaking"));
        EXPECT_FALSE(fs::exists(folder / "events.data"));
        // The folder is still empty, so a plain remove is enough, and from here on the client can
        // create its queue file.
        fs::remove(queue);
        if (restart) {
            scene->Quit();
            manager = &Start();
        }
        // Sent twice on purpose: the first call stores and records the milestone, the second must
        // add nothing to the single delivery expected below.
        manager->SendEvent("tree_shaking", "completed_first_time");
        manager->SendEvent("tree_shaking", "completed_first_time");
        EXPECT_TRUE(manager->Events().Contains("tree_shaking"));
        EXPECT_EQ(ReportedMilestones(), std::vector<std::string>{"tree_shaking"});
        auto saved = SaveManager::LoadData<EventData>("events");
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->Contains("tree_shaking"));
    }
}

// Nothing is ever sent with analytics off, so there is nothing to try again.
TEST_F(GameManagerTest, WithAnalyticsOffAMilestoneCountsAsReported) {
    crumb::AnalyticsSettings off;
    off.Enabled = false;
    GameManager& manager = Start(off);
    manager.SendEvent("tree_shaking", "completed_first_time");
    EXPECT_TRUE(manager.Events().Contains("tree_shaking"));
    EXPECT_TRUE(fs::exists(folder / "events.data"));
    EXPECT_FALSE(fs::exists(folder / crumb::AnalyticsClient::QueueFileName));
}

TEST_F(GameManagerTest, QuitFlushesEvenWithoutANewMilestone) {
    // An event left in the queue by an earlier run goes out at this run's quit.
    {
        // This client gets a delivered list of its own, so only what the later run sends can reach
        // the list under test. The inner block ends its life before Start opens the same folder.
        crumb::AnalyticsClient earlier(
            folder, crumb::AnalyticsSettings{},
            std::make_unique<RecordingSink>(std::make_shared<Delivered>()));
        earlier.Report("actions", {{"oven_upgrading", "completed_first_time"}});
    }
    Start();
    EXPECT_EQ(ReportedMilestones(), std::vector<std::string>{"oven_upgrading"});
}

TEST_F(GameManagerTest, SecondManagerDestroysItsOwnObject) {
    GameManager& first = Start();
    crumb::GameObject& second = scene->CreateObject("Second Manager");
    second.AddComponent<GameManager>();
    // Taken before the frame, since the plain reference dangles once the object is destroyed,
    // while this one turns false.
    crumb::Ref<crumb::GameObject> secondRef(second);
    scene->RunFrame(1.0f / 60);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(GameManager::Instance(), &first);
}

TEST_F(GameManagerTest, DeactiveHidesTheObjectAtTheTimersCheckNotAtOnce) {
    Start();
    crumb::GameObject& effect = scene->CreateObject("Effect");
    Extensions::Deactive(effect, 0.0f);
    EXPECT_TRUE(effect.ActiveSelf());
    scene->RunFrame(1.0f / 60);
    EXPECT_FALSE(effect.ActiveSelf());

    crumb::GameObject& pooled = scene->CreateObject("Pooled");
    // The delay of 0.8 runs out between the 30th and the 60th frame, so the object is switched on
    // again while the call is still pending. Activating it does not cancel that call.
    Extensions::Deactive(pooled, 0.8f);
    RunFrames(*scene, 30);
    pooled.SetActive(true);  // handed out again before the call: still hidden when it runs
    RunFrames(*scene, 30);
    EXPECT_FALSE(pooled.ActiveSelf());
}

}  // namespace
