// The ground registry: plots numbered in hierarchy order at start, the hidden ones after the
// shown ones, and scenes whose plots would share a record refused at load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/StateReport.hpp"
#include "game/expansion/GroundController.hpp"
#include "game/production/BuildPoint.hpp"
#include "tests/game/expansion/ExpansionTestSupport.hpp"

namespace {

using expansion_test::PlotJson;
using expansion_test::PlotSettings;

// A plot set up with its own number.
PlotSettings Numbered(int id) {
    // PlotJson pastes this text straight after the "nextLands" list, so it must begin with a
    // comma: 7 gives , "id": 7 there.
    PlotSettings settings;
    settings.Extra = ", \"id\": " + std::to_string(id);
    return settings;
}

// Adds only a way to read plot numbers; the scene and the records come from the base fixture.
class GroundControllerTest : public expansion_test::ExpansionTest {
protected:
    std::vector<int> Ids(const std::vector<std::string>& plots) const {
        std::vector<int> ids;
        // Numbers come back in the order the caller lists the plots, so an expected 0, 1, 2 spells
        // out the numbering order itself.
        for (const auto& plot : plots)
            ids.push_back(Plot(plot).id);
        return ids;
    }
};

// Active plots depth first (an object before its children, subtrees in sibling order), then the
// inactive ones in the same order.
const std::string Hierarchy = R"(
    {"name": "A", "active": false, "children": [)" +
                              PlotJson("A1") + R"(]},
    )" + PlotJson("B") + R"(,
    {"name": "Group", "children": [)" +
                              PlotJson("C") + R"(,
        {"name": "Hidden", "active": false, "children": [)" +
                              PlotJson("D") + R"(]},
        )" + PlotJson("E") + R"(]},
    )" + PlotJson("F");

TEST_F(GroundControllerTest, NumbersActivePlotsInHierarchyOrderThenInactiveOnes) {
    Load(GroundJson(Hierarchy));
    // A is inactive, so A1 waits. B, C, E and F are shown and take 0 to 3, with D skipped inside
    // Hidden. The second pass gives A1 4 and D 5.
    EXPECT_EQ(
        Ids({"Map/B", "Map/Group/C", "Map/Group/E", "Map/F", "Map/A/A1", "Map/Group/Hidden/D"}),
        (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The registry's list follows the same order, so a plot's index in it equals its number.
    const auto& lands = Object("Map").GetComponent<GroundController>()->Lands();
    ASSERT_EQ(lands.size(), 6u);
    EXPECT_EQ(lands[1].Get(), &Plot("Map/Group/C"));
    EXPECT_EQ(lands[4].Get(), &Plot("Map/A/A1"));
}

TEST_F(GroundControllerTest, NumbersPlotsAndSlotsApartInHierarchyOrder) {
    // The second slot lies among a closed plot's hidden props: it comes after the shown one.
    const std::string slot = R"({"name": "Slot", "components": [{"type": "BuildPoint"}]})";
    PlotSettings withSlot;
    // PlotJson makes "Props" inactive, so a slot placed there counts as hidden even though its
    // plot is shown.
    withSlot.Props = slot;
    Load(GroundJson(PlotJson("P0") + ", " + PlotJson("P1", withSlot) + R"(,
        {"name": "Yard", "children": [)" +
                    slot + "]}, " + PlotJson("P2")));
    // Plots and slots are counted separately, each from 0. P1 comes before Yard in the map, yet
    // its hidden slot gets 1 and the one in Yard gets 0.
    EXPECT_EQ(Ids({"Map/P0", "Map/P1", "Map/P2"}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Object("Map/Yard/Slot").GetComponent<BuildPoint>()->id, 0);
    EXPECT_EQ(Object("Map/P1/Props/Slot").GetComponent<BuildPoint>()->id, 1);
    const auto& slots = Object("Map").GetComponent<GroundController>()->BuildPoints();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->Name(), "Slot");
}

TEST_F(GroundControllerTest, AnInactivePlotLoadsItsOwnRecordWhenItAppears) {
    // In this hierarchy 4 is A1, still hidden at load, and 0 is B. Both amounts differ from the
    // default price of 10, so seeing them proves which record was read.
    SaveManager::SaveData(LandData{false, 3}, "land_4");
    SaveManager::SaveData(LandData{false, 7}, "land_0");
    Load(GroundJson(Hierarchy));
    Frames(1);
    EXPECT_EQ(Plot("Map/B").Amount(), 7);
    // Showing the parent makes A1 active; after a frame it must have its own 3, not B's 7 or the
    // default 10.
    Object("Map/A").SetActive(true);
    Frames(1);
    EXPECT_EQ(Plot("Map/A/A1").Amount(), 3);
    EXPECT_EQ(Label("Map/A/A1"), "3");
}

TEST_F(GroundControllerTest, TheStateReportListsThePlotsInNumberOrder) {
    // Saved in reverse, so the order of the report cannot come from the order in which records
    // were written.
    SaveManager::SaveData(LandData{true, 0}, "land_1");
    SaveManager::SaveData(LandData{false, 4}, "land_0");
    Load(GroundJson(PlotJson("First") + ", " + PlotJson("Second")));
    const auto state = nlohmann::json::parse(scene->Service<crumb::StateReport>().Write());
    EXPECT_EQ(state["lands"], nlohmann::json::parse(R"([
        {"id": 0, "name": "First", "amount": 4, "open": false},
        {"id": 1, "name": "Second", "amount": 0, "open": true}])"));
}

TEST_F(GroundControllerTest, AddingAPlotBeforeOthersMovesTheirRecords) {
    // Records are keyed by number and know nothing of names, so this one belongs to whichever plot
    // is number 1.
    SaveManager::SaveData(LandData{false, 4}, "land_1");
    Load(GroundJson(PlotJson("First") + ", " + PlotJson("Second")));
    Frames(1);
    EXPECT_EQ(Plot("Map/Second").Amount(), 4);
    // New takes 0 and pushes the others up by one. First is now 1 and inherits the 4, while Second
    // becomes 2, has no record and starts at its full price of 10. Adding a plot to the end avoids
    // this shift among shown plots.
    Load(GroundJson(PlotJson("New") + ", " + PlotJson("First") + ", " + PlotJson("Second")));
    Frames(1);
    EXPECT_EQ(Plot("Map/First").Amount(), 4);
    EXPECT_EQ(Plot("Map/Second").Amount(), 10);
}

TEST_F(GroundControllerTest, PlotsOutsideARegistryKeepTheirNumber) {
    // Free lies outside the registry, so it keeps 7 and uses up no number: the plot inside still
    // starts at 0.
    Load(MapJson(PlotJson("Free", Numbered(7)) + R"(,
        {"name": "Map", "components": [{"type": "GroundController"}],
         "children": [)" +
                 PlotJson("Numbered") + "]}"));
    EXPECT_EQ(Plot("Free").id, 7);
    EXPECT_EQ(Plot("Map/Numbered").id, 0);
}

TEST_F(GroundControllerTest, RefusesPlotsThatWouldShareARecord) {
    // This local JSON text hides the fixture's component registry of the same name within the
    // test.
    const std::string registry = R"({"name": "Map", "components": [{"type": "GroundController"}],
                                     "children": [)" +
                                 PlotJson("Numbered") + "]}";
    struct Case {
        const char* Name;
        std::string Objects;
    };
    // Each case gives two plots one number. For instance, Free is set up with 0, which the
    // registry also gives to Numbered; and two registries side by side both start from 0, so
    // Numbered and Far collide.
    const Case cases[] = {
        {"a plot outside with the number a registry gives",
         PlotJson("Free", Numbered(0)) + ", " + registry},
        {"two plots outside with one number",
         PlotJson("Free", Numbered(3)) + ", " + PlotJson("Other", Numbered(3))},
        {"two registries", registry + R"(, {"name": "East", "components": [
            {"type": "GroundController"}], "children": [)" +
                               PlotJson("Far") + "]}"},
        {"a registry inside another", R"({"name": "Map", "components": [
            {"type": "GroundController"}], "children": [)" +
                                          PlotJson("Near") + ", " +
                                          R"({"name": "Inner", "components": [
            {"type": "GroundController"}], "children": [)" +
                                          PlotJson("Deep") + "]}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const crumb::AssetError error = Refusal(MapJson(c.Objects));
        // The text searched for stops before the number, since the shared one differs by case: 0
        // in the first, 3 in the second.
        EXPECT_NE(error.Problem().find("would share its record \"land_"), std::string::npos)
            << error.what();
    }
}

}  // namespace
