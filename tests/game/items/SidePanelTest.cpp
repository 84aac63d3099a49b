// HUD side panels: when they show, when they fold away, and the locked ones that never do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/Animation.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/core/SaveManager.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"

namespace {

using crumb::Vector3;

class SidePanelTest : public items_test::ItemsTest {
protected:
    // Looked up on each call because every Load builds a new scene, and a reference kept from the
    // one before would dangle.
    SidePanel& Coin() { return *Panel("CoinPanel"); }
    // The object stays active while the panel folds, so this turns false when the fold ends, not
    // when it begins.
    bool Shown(SidePanel& panel) { return panel.GetGameObject().ActiveSelf(); }
    // Runs up to `time` on the game clock.
    void RunTo(float time) { Run(time - scene->GetTime().Now()); }
};

TEST_F(SidePanelTest, FoldsAwayThreeSecondsAfterTheLastChange) {
    struct Case {
        const char* Name;
        std::vector<float> Changes;
        float LastChange;
    };
    // As a payment changes it: a count every frame, here for 2 s.
    std::vector<float> everyFrame;
    // Frames 30 to 150 at 60 a second run from 0.5 s to 2.5 s.
    for (int frame = 30; frame <= 150; ++frame)
        everyFrame.push_back(frame / 60.0f);
    // Each change starts the 3 s anew. With counts at 0.5 s and 2.5 s the panel stays past 3.5 s
    // and begins to fold at 5.5 s.
    const Case cases[] = {{"one count", {0.5f}, 0.5f},
                          {"two counts 2 s apart", {0.5f, 2.5f}, 2.5f},
                          {"a count every frame", everyFrame, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(StandardFarm());
        EXPECT_FALSE(Shown(Coin())) << "the HUD hides its panels at start";
        for (float at : c.Changes) {
            RunTo(at);
            Inv().AddItem("Coin", 1);
        }
        // Just short of the 3 s, the panel must still be at full size, so the fold cannot have
        // begun early.
        RunTo(c.LastChange + 2.95f);
        EXPECT_TRUE(Shown(Coin()));
        EXPECT_TRUE(Vector3::Approximately(Coin().GetTransform().LocalScale(), Vector3::One()));
        RunTo(c.LastChange + 3.0f + 0.35f);  // the fold takes 0.3 s
        EXPECT_FALSE(Shown(Coin()));
        EXPECT_FALSE(Coin().Showing());
        // The fold narrows the panel in x alone; its height stays.
        EXPECT_TRUE(Vector3::Approximately(Coin().GetTransform().LocalScale(), {0, 1, 1}));
    }
}

TEST_F(SidePanelTest, ShowStopsARunningFoldAndOldHides) {
    Load(StandardFarm());
    Inv().AddItem("Coin", 1);
    // The fold began at 3 s and would end at 3.3 s, so this is the middle of it.
    Run(3.1f);  // folding
    ASSERT_TRUE(Shown(Coin()));
    Coin().Show(true);
    // Long enough to pass the moment when the old fold would have ended.
    Run(0.5f);
    EXPECT_TRUE(Shown(Coin())) << "the old fold's end must not hide the panel just shown";
    EXPECT_TRUE(Vector3::Approximately(Coin().GetTransform().LocalScale(), Vector3::One(), 1e-4f));
    // 0.5 + 2.8 = 3.3 s after the new show: 3 s of waiting and 0.3 s of folding.
    Run(2.8f);
    EXPECT_FALSE(Shown(Coin())) << "folded 3 s after the new show";

    // Shown without a timed hide (an oven's open menu), it stays until told.
    Inv().AddItem("Coin", 1);
    Run(1.0f);
    // The count 1 s ago set a hide that is still due; showing without a timed hide must cancel it,
    // or the panel would be gone well within the next 10 s.
    Coin().Show(false);
    Run(10.0f);
    EXPECT_TRUE(Shown(Coin()));
    Coin().Hide();
    Run(0.35f);
    EXPECT_FALSE(Shown(Coin()));
}

TEST_F(SidePanelTest, ShowOnAHiddenPanelCancelsTheHideOfTheStartCount) {
    InventoryData held;
    held.FindItem("Wood");  // a count of 0: set at start, not shown
    SaveManager::SaveData(held, "inventory");
    Load(StandardFarm());
    SidePanel& wood = *Panel("WoodPanel");
    // The hide set by the start count is still pending at 2 s. The run to 5 s goes past it and its
    // fold.
    Run(2.0f);
    wood.Show(false);
    Run(3.0f);
    EXPECT_TRUE(Shown(wood));
}

TEST_F(SidePanelTest, LockedPanelStaysAsTheSceneShowsItAndOnlyItsCountChanges) {
    Load(FarmJson(items_test::PanelJson("CoinPanel", "", true), ""));
    SidePanel& coin = Coin();
    Run(0.1f);
    EXPECT_TRUE(Shown(coin));
    // Neither this call nor the timed hide after a count may fold a locked panel.
    coin.Hide();
    Inv().AddItem("Coin", 12345);
    Run(5.0f);
    EXPECT_TRUE(Shown(coin));
    EXPECT_TRUE(Vector3::Approximately(coin.GetTransform().LocalScale(), Vector3::One()));
    const auto* label = coin.GetGameObject().GetComponentInChildren<crumb::TextLabel>(true);
    EXPECT_EQ(label->Text(), "12.3k");
    // The label shortens 12345 to 12.3k, but the count behind it stays exact: taking 12344 leaves
    // 1.
    EXPECT_TRUE(Inv().RemoveItem("Coin", 12344, 0.1f));
    EXPECT_EQ(label->Text(), "1");
}

TEST_F(SidePanelTest, CountChangePlaysTheChangeAnimation) {
    Load(StandardFarm());
    auto* anim = Coin().GetComponent<crumb::Animation>();
    // The clip must be in place before the count changes. No frame runs afterwards, so AddItem
    // itself has to start it.
    anim->Clips.push_back({"ChangeTextAnim", 0.3f, false, "Count", {}, {}});
    Inv().AddItem("Coin", 1);
    EXPECT_TRUE(anim->IsPlaying("ChangeTextAnim"));
}

}  // namespace
