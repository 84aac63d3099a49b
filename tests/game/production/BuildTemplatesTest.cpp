// The game's own building templates (assets/Builds), copied into the test's assets folder.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Templates.hpp"
#include "engine/scene/Log.hpp"
#include "engine/ui/Button.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/Oven.hpp"
#include "game/production/UpgradeItem.hpp"
#include "tests/game/production/ProductionTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using production_test::ProductionTest;

const fs::path GameAssets = fs::path(CRUMB_SOURCE_DIR) / "assets";

// Ties templates to slots by index: names[i] is built on "Slot i" with id i + 1. The folder is
// listed in no particular order, so a test must look a template up through names and not expect it
// at a fixed slot.
class BuildTemplatesTest : public ProductionTest {
protected:
    void SetUp() override {
        // Runs first because it prepares the data folder, the registry and the pickup templates
        // that loading the farm relies on.
        ProductionTest::SetUp();
        fs::create_directories(folder / "assets" / "Builds");
        for (const auto& entry : fs::directory_iterator(GameAssets / "Builds")) {
            // Copying throws if the target exists, so two files cannot silently replace one
            // another.
            fs::copy_file(entry.path(), folder / "assets" / "Builds" / entry.path().filename());
            // A construction site stands only on a slot that names what it builds.
            const std::string name = entry.path().stem().string();
            if (name != BuildPoint::TemplateName(BuildData::BuildType::CONSTRACTION))
                names.push_back(name);
        }
    }
    // One slot per template, side by side, each starting with its building.
    std::string Slots() const {
        // Places slot i at x = -10 - 10 * i, so slot 0 is at -10 and slot 2 at -30, ten units
        // apart and away from the origin.
        std::string slots;
        for (size_t i = 0; i < names.size(); ++i) {
            slots += std::string(slots.empty() ? "" : ", ") + R"({"name": "Slot )" +
                     std::to_string(i) + R"(", "transform": {"position": [)" +
                     std::to_string(-10.0 - 10.0 * i) +
                     R"(, 0, 0]}, "components": [{"type": "BuildPoint", "fields": {"type": ")" +
                     std::string(BuildPoint::KindName(KindOf(names[i]))) + R"(", "id": )" +
                     std::to_string(i + 1) + "}}]}";
        }
        return slots;
    }
    // Reverses TemplateName by trying kinds 1 to 5 in turn. An unmatched name marks the test as
    // failed without stopping it; the HOUSE returned then merely lets the slot text be completed.
    static BuildData::BuildType KindOf(const std::string& name) {
        for (int kind = 1; kind <= 5; ++kind) {
            const auto type = static_cast<BuildData::BuildType>(kind);
            if (BuildPoint::TemplateName(type) == name) return type;
        }
        ADD_FAILURE() << "Builds/" << name << " is the building of no slot kind";
        return BuildData::BuildType::HOUSE;
    }

    std::vector<std::string> names;
    crumb::MessageCapture messages;  // the test farm declares none of the templates' materials
};

// Finds the next oven in two ways, through the reference the oven holds and through the template
// name of its next kind, and expects both to lead to the same template.
TEST_F(BuildTemplatesTest, EveryOvenUpgradesToTheTemplateItsNextKindNames) {
    Load(Farm(Slots()));
    int ovens = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string path = "Slot " + std::to_string(i) + "/" + names[i];
        ASSERT_NE(scene->Find(path), nullptr) << "the template's root is named after it";
        const Oven* oven = Object(path).GetComponent<Oven>();
        // Templates without an oven are done here, having had their root's name checked.
        if (!oven) continue;
        ++ovens;
        // The true argument is there because the entry sits in a menu that may be inactive at this
        // point.
        const bool upgradable = Object(path).GetComponentInChildren<UpgradeItem>(true) != nullptr;
        EXPECT_EQ(static_cast<bool>(oven->NextOven()), upgradable)
            << "an upgrade entry and a next oven come together; the last size has neither";
        if (!upgradable) continue;
        const crumb::TemplateRef named = scene->Service<crumb::Templates>().Load(
            "Builds/" + std::string(BuildPoint::TemplateName(oven->NextOvenType())));
        EXPECT_EQ(oven->NextOven().Get(), named.Get())
            << "the oven grown in play and the one a restart builds must be the same";
    }
    // Keeps the loop from passing without having compared anything, should the ovens not be found.
    EXPECT_EQ(ovens, 3);
}

TEST_F(BuildTemplatesTest, TheSmallOvenUpgradesThroughItsOwnMenu) {
    Load(Farm(R"({"name": "Slot", "transform": {"position": [-10, 0, 0]},
        "components": [{"type": "BuildPoint", "fields": {"type": "OVEN_SMALL", "id": 1}}]})"));
    Oven& small = Get<Oven>("Slot/Oven Small");
    const std::string entry = "Slot/Oven Small/UI/Menu/Upgrade";
    // Gives exactly the price read from the template, so the check for 0 coins left holds whatever
    // the price is.
    Give("Coin", Get<UpgradeItem>(entry).Coin());
    small.ShowMenu();
    ASSERT_TRUE(Get<crumb::Button>(entry).Interactable);
    Get<crumb::Button>(entry).OnClick.Raise();
    // Time for the payment and the swap of buildings. The reference small must not be used after
    // this, as its oven is expected to be gone.
    Run(1.0f);
    EXPECT_EQ(Held("Coin"), 0);
    EXPECT_EQ(scene->Find("Slot/Oven Small"), nullptr);
    EXPECT_NE(scene->Find("Slot/Oven Medium"), nullptr);
    EXPECT_TRUE(Reported("oven_upgrading"));
}

}  // namespace
