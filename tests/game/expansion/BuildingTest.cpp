// Building slots and construction sites: the slot builds the kind in its record from the
// "Builds/" templates, a site is paid log by log and turns into the slot's building, and every
// record survives a restart.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/Log.hpp"
#include "engine/scene/StateReport.hpp"
#include "game/core/BuildData.hpp"
#include "game/core/ConstractionData.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/production/BuildPoint.hpp"
#include "tests/game/expansion/ExpansionTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using BuildType = BuildData::BuildType;

// A slot "Map/Slot" holding `kind` until it has a record; its site produces `prefab`.
std::string SlotJson(const std::string& name, const std::string& kind,
                     const std::string& prefab = "Builds/House", int amount = 30) {
    // The kind and prefab are spliced in unescaped, so neither may hold a quote. No "id" is
    // written: the slot takes its number from the registry around it, and a lone slot gets 0,
    // hence "build_0" and "constraction_0" in the tests.
    return R"({"name": ")" + name + R"(", "transform": {"position": [5, 0, 0]}, "components": [
        {"type": "BuildPoint", "fields": {"type": ")" +
           kind + R"(", "prefab": ")" + prefab + R"(", "amount": )" + std::to_string(amount) +
           "}}]}";
}

// The data folder lasts for a whole test while each load builds a new scene, so loading twice in
// one test stands for a restart of the game.
class BuildingTest : public expansion_test::ExpansionTest {
protected:
    // The base set-up goes first, since it makes the assets folder and registers the components
    // that the templates name. Templates must be written before a load that uses them.
    void SetUp() override {
        ExpansionTest::SetUp();
        // The site stands one unit off the slot, which lets a test check that the building takes
        // over its place. The block is on the root and the look below "Model", so one can shrink
        // without the other. The label starts as "?", so a number in it was put there by the site.
        WriteTemplate("Builds/Constraction", R"({"objects": [{"name": "Constraction",
            "transform": {"position": [0, 0, 1]}, "components": [
              {"type": "BoxCollider", "fields": {"Size": [3, 1, 3]}}, {"type": "Constraction"}],
            "children": [{"name": "Model", "children": [{"name": "HUD", "children": [
              {"name": "Amount", "components": [{"type": "TextLabel", "fields": {"Text": "?"}}]}]}]}]}]})");
        // The stall stands in the house's yard, not on the house itself.
        WriteTemplate("Builds/House", R"({"objects": [{"name": "House", "children": [
            {"name": "Yard", "children": [{"name": "Stall", "components": [{"type": "SellPoint"}],
              "children": [{"name": "SpawnPoint"}, {"name": "HUD"}]}]}]}]})");
        for (const char* oven : {"Oven Small", "Oven Medium", "Oven Big", "Factory"})
            WriteTemplate(std::string("Builds/") + oven,
                          R"({"objects": [{"name": ")" + std::string(oven) + R"("}]})");
    }

    void LoadSlot(const std::string& kind, const std::string& prefab = "Builds/House") {
        Load(GroundJson(SlotJson("Slot", kind, prefab)));
    }
    // With a pool of flying logs, so that a paid log lands 0.15 s after it left.
    void LoadSlotWithLogs() {
        // The map is put together by hand here because GroundJson leaves the farm's pool argument
        // empty, and the flying logs need a pool.
        WriteTemplate("Pickups/WoodPay", R"({"objects": [{"name": "WoodPay"}]})");
        const std::string map = R"({"name": "Map", "components": [{"type": "GroundController"}],
                                    "children": [)" +
                                SlotJson("Slot", "CONSTRACTION") + "]}";
        Load(crumb::test::FarmJson(crumb::test::PanelJson("WoodPanel"),
                                   crumb::test::PoolJson("WoodPay", "Pickups/WoodPay", 16), map));
    }
    // Logs paid since `start`: one at once, then one every 0.01 s.
    int LogsDueSince(float start) const {
        // The small addend guards against truncation: 0.03 s may divide to 2.9999998, which would
        // count 2 intervals instead of 3; with it the result is 1 + 3 = 4 logs. There is no upper
        // limit, so use it only while the player has wood and the site still wants some.
        return 1 + static_cast<int>((Now() - start) / Constraction::PayInterval + 1e-3f);
    }
    // The reference belongs to the current scene and is dead after the next load or quit.
    BuildPoint& Slot() const { return *Object("Map/Slot").GetComponent<BuildPoint>(); }
    // The names of the slot's children: the building it holds.
    std::vector<std::string> Buildings() const {
        // Names come in sibling order. While a finished site gives way to its building, both are
        // listed.
        std::vector<std::string> names;
        for (const crumb::Transform* child : Object("Map/Slot").GetTransform().Children())
            names.push_back(child->GetGameObject().Name());
        return names;
    }
    // Works only while the slot holds a site; once the building has replaced it, nothing is left
    // at this path.
    Constraction& Site() const {
        return *Object("Map/Slot/Constraction").GetComponent<Constraction>();
    }
    // This is the text the player sees. It trails Amount(), which drops when a log leaves, not
    // when it lands.
    std::string Counter() const {
        return std::string(Object("Map/Slot/Constraction/Model/HUD/Amount")
                               .GetComponent<crumb::TextLabel>()
                               ->Text());
    }
    int Wood() const { return Held().Wood(); }
    // Touch looks for a Land unless told otherwise, so the site's type is named here. The handler
    // is called directly, without a physics step.
    void PushSite(bool touching) { Touch<Constraction>("Map/Slot/Constraction", touching); }
};

TEST_F(BuildingTest, ASlotBuildsTheKindOfItsRecordOrElseItsSceneKind) {
    struct Case {
        const char* Name;
        std::optional<BuildType> Record;
        std::string Built;
    };
    const Case cases[] = {
        {"no record: the scene kind", std::nullopt, "House"},
        {"a house", BuildType::HOUSE, "House"},
        {"a medium oven", BuildType::OVEN_MEDIUM, "Oven Medium"},
        {"the factory", BuildType::FACTORY, "Factory"},
        {"a site", BuildType::CONSTRACTION, "Constraction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Records outlive a case, and a case without one must find none, or the slot would not
        // fall back to its scene kind.
        SaveManager::RemoveData("build_0");
        if (c.Record) SaveManager::SaveData(BuildData{*c.Record}, "build_0");
        LoadSlot("HOUSE");
        EXPECT_EQ(Buildings(), std::vector<std::string>{c.Built});
        EXPECT_EQ(Slot().Type(), c.Record.value_or(BuildType::HOUSE));
    }
}

TEST_F(BuildingTest, AKindFromAnotherToolKeepsTheSceneKindAndItsRecordUntilTheSlotChanges) {
    // The cast writes a number that the slot does not know as a kind.
    SaveManager::SaveData(BuildData{static_cast<BuildType>(9)}, "build_0");
    // The capture has to exist before the load, because the warning is given while the slot is
    // being set up.
    crumb::MessageCapture messages;
    LoadSlot("OVEN_SMALL");
    EXPECT_EQ(Buildings(), std::vector<std::string>{"Oven Small"});
    EXPECT_EQ(messages.Warnings().size(), 1u);
    EXPECT_TRUE(messages.Warned("the kind 9 in its record \"build_0\"")) << messages.Warnings()[0];
    Run(1);
    Quit();
    // Still 9 after a second of play and a quit: falling back to the small oven must not overwrite
    // what the other tool wrote.
    EXPECT_EQ(SaveManager::LoadData<BuildData>("build_0")->Type, static_cast<BuildType>(9));

    LoadSlot("OVEN_SMALL");
    // A real change does replace the unknown kind, and at once: the record is read back with no
    // pause or quit between.
    Slot().Change(BuildType::OVEN_MEDIUM);
    EXPECT_EQ(SaveManager::LoadData<BuildData>("build_0")->Type, BuildType::OVEN_MEDIUM);
}

TEST_F(BuildingTest, ASlotWhoseTemplateIsMissingWarnsWithThePathAndStaysEmpty) {
    // Removes the template that SetUp wrote, leaving the slot with a valid kind but nothing to
    // build.
    fs::remove(folder / "assets/Builds/Factory.json");
    crumb::MessageCapture messages;
    LoadSlot("FACTORY");
    Run(0.5f);
    EXPECT_TRUE(Buildings().empty());
    EXPECT_TRUE(messages.Warned("Builds/Factory")) << testing::PrintToString(messages.Warnings());
}

TEST_F(BuildingTest, ANewSiteTakesTheSlotsPriceAndThePlayerPaysEveryLogHeHas) {
    LoadSlotWithLogs();
    Frames(1);
    // With no record yet, the price is the default amount of SlotJson.
    EXPECT_EQ(Site().Amount(), 30);
    EXPECT_EQ(Counter(), "30");
    Held().AddItem("Wood", 12);
    // Taken before the push, since the first log leaves as soon as the touch begins.
    const float start = Now();
    PushSite(true);
    PushSite(true);  // a second body of the player starts no second payment
    Frames(3);
    EXPECT_EQ(Site().Amount(), 30 - LogsDueSince(start));
    EXPECT_EQ(Counter(), "30");  // the first log is still in the air
    // The twelfth log leaves 0.11 s after the first and flies for 0.15 s, so all have landed by
    // about 0.26 s. That leaves 30 - 12 = 18 to pay.
    Run(0.3f);
    EXPECT_EQ(Wood(), 0);
    EXPECT_EQ(Site().Amount(), 18);
    EXPECT_EQ(Counter(), "18");                 // every log has landed
    EXPECT_FALSE(Site().IsInvoking("Paying"));  // ran out, so it stopped

    // More wood: the player steps off and on again.
    Held().AddItem("Wood", 3);
    Run(0.1f);
    // Wood that arrives during a touch stays unpaid: payment starts when a touch begins, so the
    // player must step off first.
    EXPECT_EQ(Wood(), 3);
    PushSite(false);
    PushSite(true);
    Run(0.1f);
    // Three logs leave within 0.02 s, so 18 - 3 = 15 holds although 0.1 s is too short for them to
    // land.
    EXPECT_EQ(Site().Amount(), 15);
    PushSite(false);
    // Pausing writes the record, so it can be checked while the scene is still alive.
    scene->Pause(true);
    EXPECT_EQ(SaveManager::LoadData<ConstractionData>("constraction_0"), ConstractionData{15});

    LoadSlotWithLogs();
    Frames(1);
    // The amount saved wins over the slot's price of 30.
    EXPECT_EQ(Site().Amount(), 15);
    EXPECT_EQ(Counter(), "15");
}

TEST_F(BuildingTest, AFinishedSiteBecomesTheSlotsBuildingAndLeavesNoRecord) {
    struct Case {
        std::string Prefab;
        BuildType Kind;
        const char* Milestone;
        std::string NextStart;
    };
    const Case cases[] = {
        {"Builds/House", BuildType::HOUSE, "house_building", "House"},
        {"Builds/Oven Small", BuildType::OVEN_SMALL, "oven_building", "Oven Small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Prefab);
        // Without this the second case would find the house recorded by the first and never put up
        // a site.
        SaveManager::RemoveData("build_0");
        // Two logs left instead of 30 keep the payment short, so the times below are nearly all
        // shrinking and growing.
        SaveManager::SaveData(ConstractionData{2}, "constraction_0");
        LoadSlot("CONSTRACTION", c.Prefab);
        Held().AddItem("Wood", 5);
        // Read rather than taken to be 5, because wood left from the case before may have been
        // saved and loaded again.
        const int held = Wood();
        Frames(1);
        PushSite(true);
        Run(0.4f);  // the site has shrunk (0.3 s), the building is growing (0.3 s)
        ASSERT_EQ(Buildings().size(), 2u);
        // Only the site's look has shrunk: its block still stands round the growing building.
        EXPECT_EQ(Object("Map/Slot/Constraction").GetTransform().LocalScale(),
                  crumb::Vector3::One());
        EXPECT_EQ(Object("Map/Slot/Constraction/Model").GetTransform().LocalScale(),
                  crumb::Vector3::Zero());
        const crumb::Transform& building = Object("Map/Slot/" + c.NextStart).GetTransform();
        EXPECT_LT(building.LocalScale().x, 1.0f);
        EXPECT_FALSE(Reported(c.Milestone));
        Run(0.5f);
        // Only the two logs owed are taken, though the player brought at least five.
        EXPECT_EQ(Wood(), held - 2);
        EXPECT_EQ(Buildings(), std::vector<std::string>{c.NextStart});
        EXPECT_EQ(building.LocalScale(), crumb::Vector3::One());
        EXPECT_EQ(building.LocalPosition(), (crumb::Vector3{0, 0, 1}));  // where the site stood
        EXPECT_TRUE(Reported(c.Milestone));
        EXPECT_EQ(SaveManager::LoadData<BuildData>("build_0")->Type, c.Kind);
        // Quit saves what the run keeps, so checking afterwards also shows that the finished site
        // does not write its record back.
        Quit();
        EXPECT_FALSE(SaveManager::LoadData<ConstractionData>("constraction_0"));

        LoadSlot("CONSTRACTION", c.Prefab);
        // The scene still says CONSTRACTION; the slot's own record now decides.
        EXPECT_EQ(Buildings(), std::vector<std::string>{c.NextStart});
    }
}

TEST_F(BuildingTest, ASiteWithNothingLeftToPayFinishesAtLoad) {
    // The app went away while the site was finishing, after a save.
    SaveManager::SaveData(ConstractionData{0}, "constraction_0");
    // Nobody pushes the site here: with 0 left to pay it must finish by itself, and one second
    // covers the shrinking and the growing.
    LoadSlot("CONSTRACTION");
    Run(1);
    EXPECT_EQ(Buildings(), std::vector<std::string>{"House"});
    EXPECT_TRUE(Reported("house_building"));
    EXPECT_EQ(SaveManager::LoadData<BuildData>("build_0")->Type, BuildType::HOUSE);
}

TEST_F(BuildingTest, TwoSlotsThatWouldShareARecordAreASceneError) {
    // Outside any registry, each keeps the number it was set up with.
    const std::string slot = R"({"type": "BuildPoint", "fields": {"type": "HOUSE", "id": 2}})";
    // MapJson adds no registry, so both slots keep id 2 and the load is refused.
    const crumb::AssetError error =
        Refusal(MapJson(R"({"name": "A", "components": [)" + slot + R"(]},
                           {"name": "B", "components": [)" +
                        slot + "]}"));
    EXPECT_NE(error.Problem().find("would share its record \"build_2\""), std::string::npos)
        << error.what();
}

TEST_F(BuildingTest, ASiteSlotWithoutAPrefabIsASceneError) {
    // Written out by hand because SlotJson always gives a prefab.
    const crumb::AssetError error = Refusal(GroundJson(R"({"name": "Slot", "components": [
        {"type": "BuildPoint", "fields": {"type": "CONSTRACTION"}}]})"));
    EXPECT_NE(error.Problem().find("has no \"prefab\""), std::string::npos) << error.what();
}

TEST_F(BuildingTest, TheStateReportListsSlotsAndSites) {
    // The site is the second slot, number 1, so its record is "constraction_1"; 7 differs from the
    // price of 30 and so must come from there.
    SaveManager::SaveData(ConstractionData{7}, "constraction_1");
    Load(GroundJson(SlotJson("Home", "HOUSE") + ", " + SlotJson("Site", "CONSTRACTION")));
    Frames(1);
    const auto state = nlohmann::json::parse(scene->Service<crumb::StateReport>().Write());
    // Both sides are parsed, so spacing and the order of keys do not matter, but the order of the
    // slots does.
    EXPECT_EQ(state["slots"], nlohmann::json::parse(R"([
        {"id": 0, "path": "Map/Home", "kind": "HOUSE"},
        {"id": 1, "path": "Map/Site", "kind": "CONSTRACTION"}])"));
    EXPECT_EQ(state["sites"], nlohmann::json::parse(R"([{"slot": 1, "amount": 7}])"));
    // The stall is listed although it lies two levels below the house, inside a building made from
    // a template.
    EXPECT_EQ(
        state["sellPoints"],
        nlohmann::json::parse(R"([{"path": "Map/Home/House/Yard/Stall", "selling": false}])"));
}

}  // namespace
