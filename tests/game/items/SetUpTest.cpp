// Scenes that lack what an items component needs are refused at load, naming the place.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "engine/assets/AssetError.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"
#include "tests/support/SceneQueries.hpp"

namespace {

namespace fs = std::filesystem;

class SetUpTest : public items_test::ItemsTest {
protected:
    // The error the farm `json` is refused with.
    crumb::AssetError Refusal(const std::string& json) {
        // Load runs inside the callback, so the error it raises is caught there and handed back
        // for the checks.
        return crumb::test::RefusalOf([&] { Load(json); });
    }
};

// Layout is present and just its Icon child is left out, so the refusal can be pinned on the icon.
const std::string IconlessPanel = R"({"name": "CornPanel",
    "components": [{"type": "SidePanel"}], "children": [{"name": "Layout"}]})";

TEST_F(SetUpTest, RefusesWhatAComponentCannotWorkWithout) {
    struct Case {
        const char* Name;
        std::string Json;
        std::string Place;
        std::string Problem;
    };
    // A place is a path of indexes from 0 into the scene's JSON. For the panel it goes through
    // object 0 (GameManager), its child 1 (UI) and that one's child 1 (CornPanel) to component 0.
    // For both pool cases it stops at the ObjectPooler, and the message names the tag. The two
    // Coin pools differ in size, so sharing a tag is enough to be refused.
    const Case cases[] = {
        {"panel without its icon", FarmJson(IconlessPanel, ""),
         "/objects/0/children/1/children/1/components/0",
         "the SidePanel of /GameManager/UI/CornPanel has no child \"Layout/Icon\" (its icon)"},
        {"pool without a template", FarmJson("", R"({"tag": "Coin", "size": 3})"),
         "/objects/4/components/0",
         "the ObjectPooler of /Pool has no template (\"prefab\") for its pool \"Coin\""},
        {"two pools of one tag",
         FarmJson("", items_test::PoolJson("Coin", "Pickups/Plain", 1) + ", " +
                          items_test::PoolJson("Coin", "Pickups/Plain", 2)),
         "/objects/4/components/0", "the ObjectPooler of /Pool has two pools tagged \"Coin\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const crumb::AssetError error = Refusal(c.Json);
        // The file named is the scene that Load wrote, not a template from the assets folder.
        EXPECT_EQ(error.File(), (folder / "Farm.json").string());
        EXPECT_EQ(error.Place(), c.Place);
        EXPECT_EQ(error.Problem(), c.Problem);
        // Nothing of the refused scene ran.
        EXPECT_EQ(ObjectPooler::Instance(), nullptr);
    }
}

TEST_F(SetUpTest, GameExitsWithTwoAndSaysWhereOnARefusedScene) {
    const fs::path bad = folder / "Bad.json";
    // The unnamed stream closes at the end of this statement, so the whole scene is on disk before
    // the game starts.
    std::ofstream(bad) << FarmJson(IconlessPanel, "");
    // popen reads standard output alone, so 2>&1 is needed to catch what the game writes to
    // standard error.
    const std::string command = std::string(CRUMBFIELD_EXE) + " --headless --frames 1 --scene " +
                                bad.string() + " --assets " + (folder / "assets").string() +
                                " --data-dir " + (folder / "data").string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    // The buffer has no terminating zero, hence the append by length. Reading goes on until the
    // game closes its end, so it cannot stall on a full pipe.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // pclose gives a wait status, not the exit code. A game ended by a signal has no exit code and
    // stops the test at the next line.
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Searched for within the output, so other lines around the message do no harm.
    EXPECT_NE(output.find(bad.string() + ": /objects/0/children/1/children/1/components/0: "
                                         "the SidePanel of /GameManager/UI/CornPanel"),
              std::string::npos)
        << output;
}

}  // namespace
