/*
 * Plays a farm with a single oven through menu, payment, cooking and bread, and checks what is
 * shown and held at chosen moments. Recipes become scene JSON, the base fixture loads it as a run
 * of the game, and the tests then move the player in and out of the oven's zone, raise the
 * entries' buttons and let game time pass. The waits follow from that timing: payment starts 0.1 s
 * after a press and is over by 0.3 s, cooking then takes CookingTime, and the breads get 3 s more
 * to reach the player. Held items can carry over when one test loads several times.
 */
#include "game/production/Oven.hpp"

#include <algorithm>
#include <vector>

#include "engine/camera/VirtualCamera.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/production/CookItem.hpp"
#include "tests/game/production/ProductionTestSupport.hpp"
#include "tests/support/PlayedSounds.hpp"

namespace {

using production_test::ProductionTest;

// 20 units from the oven, well outside its zone, which is 4 units wide.
const crumb::Vector3 Away{10, 0, 0};
const crumb::Vector3 AtOven{-10, 0, 0};
// Used both in the oven's JSON and in the waits, so the two change together.
constexpr float CookingTime = 2.0f;

// An aggregate filled by position, so the order of the fields matters to the tests. {"Loaf"} alone
// means 2 Bread from 2 Wheat and 3 Corn; an unused ingredient is written as an empty name with
// amount 0.
struct Recipe {
    std::string name;  // of the entry's object
    std::string bread = "Bread";
    int amount = 2;
    std::string item1 = "Wheat";
    int amount1 = 2;
    std::string item2 = "Corn";
    int amount2 = 3;
};

// The button calls Cook on the fixed path /Slot/Oven, so an entry works only in a scene with the
// oven there. Names go into the text unescaped and must not contain quotes.
std::string RecipeJson(const Recipe& r) {
    return R"({"name": ")" + r.name + R"(", "components": [
        {"type": "Button", "fields": {"OnClick": [
          {"target": "/Slot/Oven", "component": "Oven", "method": "Cook", "argument": "."}]}},
        {"type": "CookItem", "fields": {"breadName": ")" +
           r.bread + R"(", "amount": )" + std::to_string(r.amount) +
           R"(, "freeColor": [0, 1, 0, 1], "unlockColor": [1, 0, 0, 1],
          "item1": {"name": ")" +
           r.item1 + R"(", "amount": )" + std::to_string(r.amount1) + R"(},
          "item2": {"name": ")" +
           r.item2 + R"(", "amount": )" + std::to_string(r.amount2) + R"(}}}],
      "children": [{"name": "CookBtn", "components": [{"type": "Image"}]}]})";
}

// The UI and HUD start inactive, the menu at scale 0 and the fire silent, so a test that finds
// them on knows that play turned them on. The recipes become the menu's children in the order
// given.
std::string OvenJson(const std::vector<Recipe>& recipes) {
    std::string entries;
    for (const Recipe& r : recipes)
        entries += (entries.empty() ? "" : ", ") + RecipeJson(r);
    return R"({"name": "Slot", "children": [{"name": "Oven", "transform": {"position": [-10, 0, 0]},
      "components": [{"type": "Oven", "fields": {"cookingTime": )" +
           std::to_string(CookingTime) + R"(, "particles": ["Fire"]}}],
      "children": [
        {"name": "Zone", "components": [
          {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [4, 4, 4]}},
          {"type": "InteractionPoint"}]},
        {"name": "SpawnPoint", "transform": {"position": [0, 1, 2]}},
        {"name": "Fire", "components": [{"type": "ParticleSystem", "fields": {"PlayOnAwake": false}}]},
        {"name": "UI", "active": false, "children": [
          {"name": "MenuButton", "components": [{"type": "Button"}]},
          {"name": "Menu", "transform": {"scale": [0, 0, 0]}, "children": [)" +
           entries + R"(]}]},
        {"name": "HUD", "active": false, "transform": {"scale": [0.01, 0.01, 0.01]},
         "children": [{"name": "Time", "children": [
          {"name": "Fill", "components": [{"type": "Image"}]}]}]}]}]})";
}

// Looks objects up by path at each use instead of keeping references, because each load replaces
// the scene and everything in it.
class OvenTest : public ProductionTest {
protected:
    // The standard oven, with the Loaf's ingredients held, its menu open and the Loaf pressed.
    void StartLoaf() {
        LoadOven();
        Give("Wheat", 2);
        Give("Corn", 3);
        Put(AtOven);
        TheOven().ShowMenu();
        // No frame runs after the press, so callers start with the oven cooking and nothing paid
        // yet.
        Press("Loaf");
    }
    void LoadOven(const std::vector<Recipe>& recipes = {{"Loaf"},
                                                        {"Buns", "Bun", 1, "Wheat", 1, "", 0}},
                  const std::string& pools = StandardPools()) {
        Load(Farm(OvenJson(recipes), pools));
        // Starts the player outside the zone, so that a later Put(AtOven) counts as an entry.
        Put(Away);
    }
    Oven& TheOven() const { return Get<Oven>("Slot/Oven"); }
    CookItem& Entry(const std::string& name) const {
        return Get<CookItem>("Slot/Oven/UI/Menu/" + name);
    }
    // Raises the button's event directly, with no pointer involved.
    void Press(const std::string& entry) {
        Get<crumb::Button>("Slot/Oven/UI/Menu/" + entry).OnClick.Raise();
    }
    // The name must be one of the panels that Farm declares, as the result is used without a
    // check.
    bool PanelShowing(const std::string& name) const {
        return scene->FindObjectOfType<UIController>()->FindPanel(name)->Showing();
    }
    bool Moving() const { return PlayerController::Instance()->Moving(); }
    // Opens the menu and cooks `entry`, then waits past the payment and the whole cooking.
    void CookThrough(const std::string& entry) {
        TheOven().ShowMenu();
        Press(entry);
        // 3 s in all: half a second for the payment, 2 s of cooking and half a second to spare.
        // The breads may still be on their way afterwards, so callers wait again before counting
        // them.
        Run(0.5f + CookingTime + 0.5f);
    }
};

TEST_F(OvenTest, MenuOpensOnceAndClosesOnce) {
    LoadOven();
    // One wheat covers the Buns, which need 1, but not the Loaf, which needs 2 wheat and 3 corn.
    Give("Wheat", 1);
    Put(AtOven);
    EXPECT_TRUE(Active("Slot/Oven/UI"));

    TheOven().ShowMenu();
    // A repeated call must leave the same state as a single one; HideMenu is tested the same way
    // below.
    TheOven().ShowMenu();
    // Gives the menu time to reach its full scale before it is compared with exactly 1.
    Run(0.3f);
    EXPECT_TRUE(TheOven().MenuShown());
    EXPECT_FALSE(Moving());
    EXPECT_TRUE(Get<crumb::VirtualCamera>("Camera Rig/Focus Camera").GetGameObject().ActiveSelf());
    EXPECT_FALSE(Active("Slot/Oven/UI/MenuButton"));
    EXPECT_EQ(Object("Slot/Oven/UI/Menu").GetTransform().LocalScale(), crumb::Vector3::One());
    // Two recipes show the corn and wheat panels; only the bun is affordable.
    EXPECT_TRUE(PanelShowing("CornPanel"));
    EXPECT_TRUE(PanelShowing("WheatPanel"));
    EXPECT_FALSE(PanelShowing("RyePanel"));
    EXPECT_FALSE(Get<crumb::Button>("Slot/Oven/UI/Menu/Loaf").Interactable);
    EXPECT_TRUE(Get<crumb::Button>("Slot/Oven/UI/Menu/Buns").Interactable);
    // Green is the freeColor that RecipeJson sets, as opposed to the red unlockColor.
    EXPECT_EQ(Get<crumb::Image>("Slot/Oven/UI/Menu/Buns/CookBtn").GetColor(),
              (crumb::Color{0, 1, 0, 1}));

    TheOven().HideMenu();
    TheOven().HideMenu();
    // No time passes between HideMenu and these checks: closing must take effect at once, while
    // opening was given 0.3 s.
    EXPECT_FALSE(TheOven().MenuShown());
    EXPECT_TRUE(Moving());
    EXPECT_TRUE(Active("Slot/Oven/UI/MenuButton"));
    EXPECT_EQ(Object("Slot/Oven/UI/Menu").GetTransform().LocalScale(), crumb::Vector3::Zero());
    // Shorter than the 1 s that panels stay after a payment, so panels wrongly kept that long
    // would still be showing here.
    Run(0.6f);
    EXPECT_FALSE(PanelShowing("WheatPanel")) << "closed without cooking: folded at once";

    Put(Away);
    EXPECT_FALSE(Active("Slot/Oven/UI"));
}

TEST_F(OvenTest, CookingTakesTheIngredientsFillsTheBarAndThrowsTheBreads) {
    StartLoaf();
    EXPECT_TRUE(TheOven().Cooking());
    EXPECT_EQ(Held("Wheat"), 2) << "the payment starts 0.1 s after the press";
    // Gets past the 0.1 s delay and the whole payment. Exactly the Loaf's ingredients were given,
    // so both counts must reach 0.
    Run(0.3f);
    EXPECT_EQ(Held("Wheat"), 0);
    EXPECT_EQ(Held("Corn"), 0);
    EXPECT_FALSE(TheOven().MenuShown());
    EXPECT_FALSE(Active("Slot/Oven/UI"));
    EXPECT_TRUE(PanelShowing("WheatPanel")) << "the panels stay 1 s for the flying units";
    EXPECT_TRUE(Active("Slot/Oven/HUD"));
    EXPECT_TRUE(Get<crumb::ParticleSystem>("Slot/Oven/Fire").IsPlaying());

    // Nothing else starts while it cooks: another recipe, the menu, the zone.
    Give("Wheat", 5);
    Press("Buns");
    TheOven().ShowMenu();
    Put(Away);
    Put(AtOven);
    EXPECT_FALSE(TheOven().MenuShown());
    EXPECT_FALSE(Active("Slot/Oven/UI"));
    // About 1.4 s since the press, counting the two short runs inside Put: past the 1 s the panels
    // stay, yet before the end of the 2 s cooking, so the bar is partly filled.
    Run(1.0f);
    EXPECT_FALSE(PanelShowing("WheatPanel"));
    EXPECT_GT(Get<crumb::Image>("Slot/Oven/HUD/Time/Fill").FillAmount(), 0.2f);
    // At the size the scene gives the world canvas, not at 1, which would cover the map.
    EXPECT_EQ(Object("Slot/Oven/HUD").GetTransform().LocalScale(),
              (crumb::Vector3{0.01f, 0.01f, 0.01f}));
    EXPECT_EQ(Held("Wheat"), 5);

    EXPECT_EQ(crumb::test::Played(*scene, crumb::Sound::Ding), 0);
    // Brings the total to about 3.4 s, beyond the payment and the cooking together.
    Run(CookingTime);
    EXPECT_FALSE(TheOven().Cooking());
    EXPECT_EQ(crumb::test::Played(*scene, crumb::Sound::Ding), 1);
    EXPECT_FALSE(Active("Slot/Oven/HUD"));
    EXPECT_FALSE(Get<crumb::ParticleSystem>("Slot/Oven/Fire").IsPlaying());
    EXPECT_TRUE(Reported("bread_cooking"));
    EXPECT_FALSE(Active("Slot/Oven/UI")) << "shown again only on the next entry";
    // Time for the thrown breads to fly to the player and be counted as held.
    Run(3.0f);
    EXPECT_EQ(Held("Bread"), 2);
    EXPECT_EQ(Held("Bun"), 0);
    // The player has stood in the zone all along, so leaving and coming back is needed to make an
    // entry.
    Put(Away);
    Put(AtOven);
    EXPECT_TRUE(Active("Slot/Oven/UI"));
}

// Runs the same cycle with the two ingredients paid in different proportions. A stream that is
// empty or ends early must neither hold the cooking up nor start it twice, which would show as a
// wrong count of breads.
TEST_F(OvenTest, EveryShapeOfRecipeCooksOnceWhenBothStreamsAreDone) {
    struct Case {
        const char* what;
        Recipe recipe;
        int wheatTaken, cornTaken;
    };
    // The last two numbers of a row are the wheat and corn that must be gone. In "the first
    // larger" 4 wheat and 1 corn are taken; "no bread" still pays 1 of each and reports the
    // cooking, but adds nothing.
    const std::vector<Case> cases = {
        {"one unit of the first only", {"R", "Bread", 2, "Wheat", 1, "", 0}, 1, 0},
        {"the second only", {"R", "Bread", 2, "", 0, "Corn", 2}, 0, 2},
        {"equal amounts", {"R", "Bread", 2, "Wheat", 3, "Corn", 3}, 3, 3},
        {"the first larger", {"R", "Bread", 2, "Wheat", 4, "Corn", 1}, 4, 1},
        {"the second larger", {"R", "Bread", 2, "Wheat", 1, "Corn", 4}, 1, 4},
        {"a named ingredient of amount 0", {"R", "Bread", 2, "Wheat", 0, "Corn", 2}, 0, 2},
        {"no bread", {"R", "Bread", 0, "Wheat", 1, "Corn", 1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadOven({c.recipe});
        const int bread = Held("Bread");  // each run starts from the previous run's save
        // 5 of each covers the largest amount in the table, 4.
        Give("Wheat", 5);
        Give("Corn", 5);
        // Read after the gift, so that the differences below show just what the oven took,
        // whatever an earlier case left over.
        const int wheat = Held("Wheat"), corn = Held("Corn");
        Put(AtOven);
        CookThrough("R");
        EXPECT_FALSE(TheOven().Cooking());
        EXPECT_TRUE(Reported("bread_cooking"));
        Run(3.0f);
        EXPECT_EQ(wheat - Held("Wheat"), c.wheatTaken);
        EXPECT_EQ(corn - Held("Corn"), c.cornTaken);
        EXPECT_EQ(Held("Bread") - bread, c.recipe.amount);
    }
}

TEST_F(OvenTest, TheSameRecipeCookedAgainBakesItsBreadsEachTime) {
    LoadOven();
    // Pays for exactly three rounds of Buns at 1 wheat each.
    Give("Wheat", 3);
    Put(AtOven);
    for (int round = 1; round <= 3; ++round) {
        // Finished cooking does not bring the UI back by itself, so each round begins with a new
        // entry into the zone.
        Put(Away);
        Put(AtOven);
        CookThrough("Buns");
        Run(3.0f);
        // The count must go 1, 2, 3: a round that bakes nothing or bakes twice breaks the
        // sequence.
        EXPECT_EQ(Held("Bun"), round);
    }
}

// The generated recipes all keep the default wheat and corn, so the panels shown depend on the
// number of recipes alone: one recipe shows wheat but not corn, and five show none.
TEST_F(OvenTest, IngredientPanelsFollowTheNumberOfRecipes) {
    struct Case {
        int recipes;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> all = {"ChocolatePanel", "SunFlowerPanel", "RyePanel",
                                          "CornPanel", "WheatPanel"};
    for (const Case& c : {Case{1, {"WheatPanel"}},
                          Case{3, {"SunFlowerPanel", "RyePanel", "CornPanel", "WheatPanel"}},
                          Case{4, all}, Case{5, {}}}) {
        SCOPED_TRACE(c.recipes);
        std::vector<Recipe> recipes;
        for (int i = 0; i < c.recipes; ++i)
            recipes.push_back({"R" + std::to_string(i)});
        LoadOven(recipes);
        Put(AtOven);
        TheOven().ShowMenu();
        // Goes through the full list, so a panel showing without being expected fails as well as a
        // missing one.
        for (const std::string& panel : all) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), panel) != c.shown.end();
            EXPECT_EQ(PanelShowing(panel), expected) << panel;
        }
    }
}

TEST_F(OvenTest, AMissingBreadPoolEndsTheCookingWithoutBreads) {
    // Replaces the standard pools with WheatPay alone, leaving neither Bread nor CornPay. The
    // cooking must still end and be reported, with the ingredients spent and no bread gained.
    LoadOven({{"Loaf"}}, production_test::PoolJson("WheatPay", "Pickups/Paid", 2));
    Give("Wheat", 2);
    Give("Corn", 3);
    Put(AtOven);
    CookThrough("Loaf");
    EXPECT_FALSE(TheOven().Cooking());
    EXPECT_TRUE(Reported("bread_cooking"));
    Run(3.0f);
    EXPECT_EQ(Held("Bread"), 0);
    EXPECT_EQ(Held("Wheat"), 0);
}

TEST_F(OvenTest, BreadIsOwedFromTheFirstUnitTakenUntilTheBreadsAreOut) {
    StartLoaf();
    // Filled in by BreadOwed with the name of the bread; the return value is the number owed.
    std::string bread;
    EXPECT_EQ(TheOven().BreadOwed(bread), 0) << "nothing taken yet";
    Run(0.3f);
    EXPECT_EQ(TheOven().BreadOwed(bread), 2);
    EXPECT_EQ(bread, "Bread");
    // Together with the 0.3 s above this is 2.8 s after the press, past the payment and the 2 s of
    // cooking.
    Run(CookingTime + 0.5f);
    EXPECT_EQ(TheOven().BreadOwed(bread), 0) << "out, and counted as pickups on their way";
}

// Follows the 2 breads as they pass from owed by the oven to pickups and then to held. The record
// must stay at 2 throughout: 0 would lose them on a restart, and 4 would count them in two places.
TEST_F(OvenTest, ASaveMidCookingKeepsTheBreadOwedAndNeverCountsItTwice) {
    StartLoaf();
    // Takes a new record from the inventory at each call, so each check sees the state of that
    // moment.
    auto saved = [] {
        return PlayerController::Instance()->Inventory()->RecordToSave().FindItem("Bread").Amount;
    };
    EXPECT_EQ(saved(), 0);
    Run(0.3f);
    EXPECT_EQ(saved(), 2) << "the ingredients are going in: the bread is owed";
    Run(CookingTime + 0.5f);
    EXPECT_EQ(saved(), 2) << "the breads are out, counted once as pickups or as held";
    Run(3.0f);
    EXPECT_EQ(saved(), 2);
    EXPECT_EQ(Held("Bread"), 2);
}

}  // namespace
