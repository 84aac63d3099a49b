/*
 * Plays an oven's upgrade from the button press to the larger oven standing in the same slot, and
 * checks what is paid, what is saved and what is refused on the way. SetUp writes two oven
 * templates, LoadSlots builds slots that name the small one, and the helpers press menu buttons
 * and look objects up by path. A press takes the coins and writes the slot's record at once, while
 * the exchange of the two ovens takes time that the tests step through with Run. Loading the farm
 * again then shows what the record brings back.
 */
#include <optional>
#include <string>

#include "engine/camera/VirtualCamera.hpp"
#include "engine/scene/Log.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "game/core/BuildData.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/production/Oven.hpp"
#include "tests/game/production/ProductionTestSupport.hpp"

namespace {

using production_test::ProductionTest;

const crumb::Vector3 AtSlot{-10, 0, 0};
constexpr int Price = 40;
const crumb::Color Free{0, 1, 0, 1};
const crumb::Color Locked{1, 0, 0, 1};

// An oven template of the test's own; `next` empty leaves "nextOven" unset. Each has the Loaf
// recipe and, when `price` > 0, the upgrade entry "Upgrade".
std::string OvenTemplate(const std::string& name, const std::string& next, const char* nextType,
                         int price) {
    // The leading slash makes the button targets name the template's own root, which carries
    // `name`; the two have to stay equal.
    const std::string root = "/" + name;
    // Begins with a comma because it is pasted after the Loaf entry in the menu's child list; left
    // empty, it leaves that list valid.
    const std::string upgrade =
        price <= 0 ? ""
                   : R"(, {"name": "Upgrade", "components": [
        {"type": "Button", "fields": {"OnClick": [
          {"target": ")" +
                         root +
                         R"(", "component": "Oven", "method": "Upgrade", "argument": "."}]}},
        {"type": "UpgradeItem", "fields": {"coin": )" +
                         std::to_string(price) +
                         R"(, "freeColor": [0, 1, 0, 1], "unlockColor": [1, 0, 0, 1]}}],
      "children": [{"name": "UpgradeBtn", "components": [{"type": "Image"}]}]})";
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Oven", "fields": {
        "cookingTime": 2, "nextOven": )" +
           (next.empty() ? "null" : "\"" + next + "\"") + R"(, "nextOvenType": ")" + nextType +
           R"("}}],
      "children": [
        {"name": "Zone", "components": [
          {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [4, 4, 4]}},
          {"type": "InteractionPoint"}]},
        {"name": "SpawnPoint", "transform": {"position": [0, 1, 2]}},
        {"name": "UI", "active": false, "children": [
          {"name": "MenuButton", "components": [{"type": "Button"}]},
          {"name": "Menu", "transform": {"scale": [0, 0, 0]}, "children": [
            {"name": "Loaf", "components": [
              {"type": "Button", "fields": {"OnClick": [
                {"target": ")" +
           root + R"(", "component": "Oven", "method": "Cook", "argument": "."}]}},
              {"type": "CookItem", "fields": {"breadName": "Bread", "amount": 1,
                "item1": {"name": "Wheat", "amount": 1}}}],
             "children": [{"name": "CookBtn", "components": [{"type": "Image"}]}]})" +
           upgrade + R"(]}]},
        {"name": "HUD", "active": false, "children": [{"name": "Time", "children": [
          {"name": "Fill", "components": [{"type": "Image"}]}]}]}]}]})";
}

// A build point of type OVEN_SMALL; `id` also names its save record, build_1 for id 1, so two
// slots need different ids.
std::string SlotJson(const std::string& name, int id, crumb::Vector3 at) {
    return R"({"name": ")" + name + R"(", "transform": {"position": [)" + std::to_string(at.x) +
           ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
           R"(]}, "components": [{"type": "BuildPoint", "fields": {"type": "OVEN_SMALL", "id": )" +
           std::to_string(id) + "}}]}";
}

class UpgradeTest : public ProductionTest {
protected:
    void SetUp() override {
        ProductionTest::SetUp();
        WriteTemplate("Builds/Oven Small",
                      OvenTemplate("Oven Small", "Builds/Oven Medium", "OVEN_MEDIUM", Price));
        // The medium oven ends the chain: no next template and price 0, hence no upgrade entry.
        WriteTemplate("Builds/Oven Medium", OvenTemplate("Oven Medium", "", "OVEN_BIG", 0));
    }
    // One slot holding the small oven, or two side by side.
    void LoadSlots(int slots = 1) {
        std::string json = SlotJson("Slot", 1, AtSlot);
        if (slots == 2) json += ", " + SlotJson("Slot 2", 2, {-20, 0, 0});
        Load(Farm(json));
        // First away, then at the slot, so the player enters the zone of the new oven. That zone
        // spans x -12 to -8, clear of Slot 2's at -22 to -18.
        Put({10, 0, 0});
        Put(AtSlot);
    }
    static std::string Small(const std::string& slot = "Slot") { return slot + "/Oven Small"; }
    Oven* OvenAt(const std::string& path) const {
        crumb::GameObject* found = scene->Find(path);
        return found ? found->GetComponent<Oven>() : nullptr;
    }
    // Raises the click event directly, with no touch involved, so the press reaches Oven::Upgrade
    // even at moments when the menu could not be tapped.
    void PressUpgrade(const std::string& slot = "Slot") {
        Get<crumb::Button>(Small(slot) + "/UI/Menu/Upgrade").OnClick.Raise();
    }
    // No value means that nothing was written for the slot, which is how the tests see a refused
    // upgrade.
    static std::optional<BuildData::BuildType> SavedKind(int id) {
        auto record = SaveManager::LoadData<BuildData>("build_" + std::to_string(id));
        if (!record) return std::nullopt;
        return record->Type;
    }
    bool Moving() const { return PlayerController::Instance()->Moving(); }
    bool FocusCameraOn() const { return Object("Camera Rig/Focus Camera").ActiveSelf(); }
    bool PanelShowing(const std::string& name) const {
        return scene->FindObjectOfType<UIController>()->FindPanel(name)->Showing();
    }
};

TEST_F(UpgradeTest, TheButtonIsEnabledFromExactlyThePrice) {
    struct Case {
        int coins;
        bool enabled;
        crumb::Color color;
    };
    // One fewer first: the second run starts from the first one's coins.
    for (const Case& c : {Case{Price - 1, false, Locked}, Case{Price, true, Free}}) {
        SCOPED_TRACE(c.coins);
        LoadSlots();
        // Tops up by the difference: 39 from nothing in the first run, then 1 more to reach 40.
        Give("Coin", c.coins - Held("Coin"));
        OvenAt(Small())->ShowMenu();
        EXPECT_EQ(Get<crumb::Button>(Small() + "/UI/Menu/Upgrade").Interactable, c.enabled);
        EXPECT_EQ(Get<crumb::Image>(Small() + "/UI/Menu/Upgrade/UpgradeBtn").GetColor(), c.color);
    }
}

TEST_F(UpgradeTest, TheSmallOvenTurnsIntoTheMediumOneAndTheSlotRemembersIt) {
    LoadSlots();
    Give("Coin", Price);
    // Valid only while the small oven exists; once it has been replaced, the checks go through the
    // scene by path.
    Oven& small = *OvenAt(Small());
    small.ShowMenu();
    PressUpgrade();
    EXPECT_TRUE(small.Upgrading());
    EXPECT_EQ(Held("Coin"), 0);
    EXPECT_EQ(SavedKind(1), BuildData::BuildType::OVEN_MEDIUM) << "written with the payment";

    // During the sequence nothing else starts: a second upgrade, a cooking, the menu again.
    Give("Coin", Price);
    Give("Wheat", 1);
    PressUpgrade();
    Get<crumb::Button>(Small() + "/UI/Menu/Loaf").OnClick.Raise();
    EXPECT_EQ(Held("Coin"), Price);
    Run(0.2f);
    EXPECT_FALSE(small.Cooking());
    EXPECT_EQ(Held("Wheat"), 1);
    EXPECT_FALSE(small.MenuShown()) << "closed 0.15 s after the press";
    EXPECT_FALSE(Active(Small() + "/UI"));
    EXPECT_TRUE(Moving());
    EXPECT_FALSE(FocusCameraOn());
    small.ShowMenu();
    EXPECT_FALSE(small.MenuShown());
    EXPECT_EQ(scene->Find("Slot/Oven Medium"), nullptr) << "the old oven is still shrinking";

    // 0.5 s in: the medium oven is there but still growing, so its scale is below 1 and the event
    // is not yet reported.
    Run(0.3f);
    ASSERT_NE(OvenAt("Slot/Oven Medium"), nullptr);
    EXPECT_LT(Object("Slot/Oven Medium").GetTransform().LocalScale().x, 1.0f);
    EXPECT_FALSE(Reported("oven_upgrading"));
    Run(0.4f);
    EXPECT_EQ(scene->Find(Small()), nullptr);
    EXPECT_EQ(Object("Slot/Oven Medium").GetTransform().LocalScale(), crumb::Vector3::One());
    EXPECT_EQ(Object("Slot/Oven Medium").GetTransform().LocalPosition(), crumb::Vector3::Zero());
    EXPECT_TRUE(Reported("oven_upgrading"));
    EXPECT_TRUE(Moving());
    EXPECT_FALSE(PanelShowing("WheatPanel"));
    EXPECT_EQ(Held("Coin"), Price) << "one upgrade, paid once";
    Run(0.1f);
    EXPECT_TRUE(Active("Slot/Oven Medium/UI")) << "the player stands in the new oven's zone";

    // The farm text still says OVEN_SMALL, so the medium oven can come only from the saved record.
    Load(Farm(SlotJson("Slot", 1, AtSlot)));
    EXPECT_NE(OvenAt("Slot/Oven Medium"), nullptr) << "the restart builds the medium oven";
    EXPECT_EQ(scene->Find(Small()), nullptr);
}

TEST_F(UpgradeTest, AQuitBeforeTheNewOvenStandsKeepsWhatWasPaidFor) {
    LoadSlots();
    Give("Coin", Price);
    OvenAt(Small())->ShowMenu();
    PressUpgrade();
    Run(0.2f);  // the old oven is shrinking
    scene->Quit();
    // The coins are gone and the record names the medium oven, so payment and purchase survive
    // together even though the new oven had not appeared.
    EXPECT_EQ(Saved("Coin"), 0);
    Load(Farm(SlotJson("Slot", 1, AtSlot)));
    EXPECT_NE(OvenAt("Slot/Oven Medium"), nullptr);
    EXPECT_EQ(Held("Coin"), 0);
}

TEST_F(UpgradeTest, ABusyOvenRefusesTheUpgrade) {
    LoadSlots();
    Give("Coin", Price);
    Give("Wheat", 1);
    Oven& small = *OvenAt(Small());
    small.ShowMenu();
    // Cooking starts first, with enough coins left for the upgrade, so being busy is the one
    // reason to refuse.
    Get<crumb::Button>(Small() + "/UI/Menu/Loaf").OnClick.Raise();
    PressUpgrade();
    EXPECT_FALSE(small.Upgrading());
    EXPECT_EQ(Held("Coin"), Price);
    EXPECT_EQ(SavedKind(1), std::nullopt);
}

TEST_F(UpgradeTest, CoinsSpentWhileTheMenuWasOpenAreLookedAtAgainOnThePress) {
    LoadSlots(2);
    // Enough for one oven of the two; both menus open while the 40 are still there.
    Give("Coin", Price);
    OvenAt(Small())->ShowMenu();
    OvenAt(Small("Slot 2"))->ShowMenu();
    ASSERT_TRUE(Get<crumb::Button>(Small("Slot 2") + "/UI/Menu/Upgrade").Interactable);
    PressUpgrade("Slot");
    // Its button was enabled at 40 coins and 0 are left, so the refusal has to come from the
    // press.
    PressUpgrade("Slot 2");
    EXPECT_TRUE(OvenAt(Small())->Upgrading());
    EXPECT_FALSE(OvenAt(Small("Slot 2"))->Upgrading());
    EXPECT_EQ(Held("Coin"), 0);
    EXPECT_EQ(SavedKind(2), std::nullopt);
    Run(1.0f);
    EXPECT_NE(OvenAt("Slot/Oven Medium"), nullptr);
    EXPECT_NE(OvenAt(Small("Slot 2")), nullptr);
}

TEST_F(UpgradeTest, AnOvenGoneWithItsMenuOpenLeavesNothingBehind) {
    LoadSlots();
    Give("Wheat", 1);
    OvenAt(Small())->ShowMenu();
    ASSERT_FALSE(Moving());
    ASSERT_TRUE(PanelShowing("WheatPanel"));
    // Removed without closing the menu first, so the oven's going has to free the player and drop
    // the focus camera itself.
    scene->Destroy(Object(Small()));
    Frames(1);
    EXPECT_TRUE(Moving());
    EXPECT_FALSE(FocusCameraOn());
    Run(0.6f);
    EXPECT_FALSE(PanelShowing("WheatPanel"));
}

TEST_F(UpgradeTest, AnOvenWithoutItsNextSizeSaysSoOnceAndKeepsTheCoins) {
    // Replaces the template from SetUp, before the load that uses it; the upgrade entry stays,
    // with nothing to turn into.
    WriteTemplate("Builds/Oven Small", OvenTemplate("Oven Small", "", "OVEN_MEDIUM", Price));
    crumb::MessageCapture messages;
    LoadSlots();
    Give("Coin", Price);
    OvenAt(Small())->ShowMenu();
    PressUpgrade();
    PressUpgrade();
    // Longer than the 0.9 s in which a started upgrade would have finished.
    Run(1.0f);
    int said = 0;
    for (const std::string& warning : messages.Warnings())
        said += warning.find("has no \"nextOven\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(Held("Coin"), Price);
    EXPECT_NE(OvenAt(Small()), nullptr);
    EXPECT_FALSE(OvenAt(Small())->Upgrading());
}

}  // namespace
