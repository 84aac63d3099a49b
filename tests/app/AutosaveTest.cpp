// The game saves itself every interval of game time, so that a crash costs at most that much
// play: runs that end without a quit (a crash, a killed process) leave what the last autosave
// wrote.

#include "engine/platform/app/Autosave.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "tests/game/player/SceneTestSupport.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

TEST(AutosaveTest, EveryIntervalWritesTheRecordsAPauseWritesAndNothingBefore) {
    struct Case {
        const char* Name;
        double Interval;
        double Seconds;
        bool Saved;
    };
    const Case cases[] = {
        {"a minute and a second, saving every minute", 60, 61, true},
        {"just short of the minute", 60, 59, false},
        {"saving off", 0, 61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const crumb::test::TempFolder temp{"autosave-test"};
        crumb::SetDataFolderOverride(temp.Path() / "data");
        crumb::MessageCapture messages;
        int saves = 0;
        {
            crumb::Scene scene;
            player_test::LoadSceneText(scene, R"({"objects": [{"name": "Player",
                "components": [{"type": "Inventory"}]}]})");
            scene.Start();
            crumb::Autosave autosave(c.Interval);
            while (scene.GetTime().NowPrecise() + 1e-6 < c.Seconds) {
                scene.RunFrame(1.0f / 60);
                saves += autosave.AfterFrame(scene);
            }
            // The scene goes without a quit, as in a crash.
        }
        crumb::ClearDataFolderOverride();
        EXPECT_EQ(saves, c.Saved ? 1 : 0);
        EXPECT_EQ(fs::exists(temp.Path() / "data" / "inventory.data"), c.Saved);
    }
}

}  // namespace
