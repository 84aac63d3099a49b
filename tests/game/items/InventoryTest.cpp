// The inventory: counts, panels, payments that fly out, and the record at quit and pause.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/scene/StateReport.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/core/SaveManager.hpp"
#include "game/items/IPaymentTarget.hpp"
#include "game/items/Item.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"

namespace {

using crumb::Vector3;

// A construction site's counter, as far as payments are concerned.
class Counter : public crumb::Component, public IPaymentTarget {
public:
    // Keeps the clock time of each call, so a test can check how often the target was told and
    // also when.
    void UpdateText() override { Updates.push_back(GetTime().Now()); }
    std::vector<float> Updates;
};

// Gives the names in the order of the entries, which the tests compare as a whole. An entry
// without a name comes out as "<null>" instead of ending the test.
std::vector<std::string> Names(const InventoryData& data) {
    std::vector<std::string> names;
    for (const auto& entry : data.Items())
        names.push_back(entry->Name.value_or("<null>"));
    return names;
}

// The `true` lets the label be found while its panel is inactive:
// StartShowsThePanelsOfHeldGoodsOnly reads the hidden wood panel this way.
std::string CountText(const SidePanel& panel) {
    return std::string(
        panel.GetGameObject().GetComponentInChildren<crumb::TextLabel>(true)->Text());
}

// Reads the stored record, not the counts in memory, so a test can tell the two apart. With no
// record to load it falls back to a default InventoryData.
InventoryData Saved() {
    return SaveManager::LoadData<InventoryData>("inventory").value_or(InventoryData());
}

// Writes a record for the next Load to start from, so it has to be called first. The goods become
// entries in the order given here.
void Store(std::initializer_list<std::pair<const char*, int>> counts) {
    InventoryData data;
    for (const auto& [name, amount] : counts) {
        // Has to be a reference: the amount set below must land in the entry inside `data`, which
        // FindItem makes if the name is new.
        auto& item = data.FindItem(name);
        item.Amount = amount;
    }
    SaveManager::SaveData(data, "inventory");
}

class InventoryTest : public items_test::ItemsTest {
protected:
    // The objects of the pool `tag` that are out now.
    int ActiveOf(const std::string& tag) {
        // The tag must belong to a pool of the loaded farm, as at() throws on an unknown one.
        int active = 0;
        for (const auto& entry : Pooler().poolDictionary.at(tag).Entries)
            active += entry.Object->ActiveSelf() ? 1 : 0;
        return active;
    }
};

TEST_F(InventoryTest, CountsCreateEntriesAndKeepTheLastChangedLast) {
    Load(StandardFarm());
    EXPECT_EQ(Inv().Coin(), 0);
    // Coin is listed although nothing was added: a count of 0 has an entry too.
    EXPECT_EQ(Names(Inv().Data()), std::vector<std::string>{"Coin"});

    Inv().AddItem("Wood", 3);
    Inv().AddItem("Chocolate", 1);
    // The second wood adds to the 3 already there and moves Wood behind Chocolate, hence 6 and the
    // order Coin, Chocolate, Wood.
    Inv().AddItem("Wood", 3);
    EXPECT_EQ(Inv().Wood(), 6);
    EXPECT_EQ(Names(Inv().Data()), (std::vector<std::string>{"Coin", "Chocolate", "Wood"}));
    EXPECT_EQ(CountText(*Panel("WoodPanel")), "6");

    // Names are exact: another case is another good.
    EXPECT_EQ(Inv().FindItem("wood").Amount, 0);
}

TEST_F(InventoryTest, RemoveRefusesWhatIsNotThereButShowsThePanel) {
    struct Case {
        const char* Name;
        int Held;
        int Amount;
        bool Removed;
        int Left;
    };
    // A removal goes through when the amount is above 0 and fully covered by the count. A refused
    // one leaves the count as it was: 2 held and 3 asked for stays 2, it does not drop to 0.
    const Case cases[] = {
        {"at zero", 0, 1, false, 0},          {"below the amount", 2, 3, false, 2},
        {"negative count", -2, 1, false, -2}, {"enough", 3, 3, true, 0},
        {"no amount", 3, 0, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Coin is stored ahead of Wood, so finding it last at the end proves that the call moved
        // it.
        Store({{"Coin", c.Held}, {"Wood", 1}});
        Load(StandardFarm());
        // Held goods show for 3 s and fold away in 0.3 s. After 3.5 s a panel in view can be put
        // down to RemoveItem.
        Run(3.5f);  // the start-up showing of held goods is over
        crumb::Transform& site = Object("Player").GetTransform();
        EXPECT_EQ(Inv().RemoveItem("Coin", c.Amount, 0.1f, &site), c.Removed);
        EXPECT_EQ(Inv().Coin(), c.Left);
        EXPECT_TRUE(Panel("CoinPanel")->Showing());
        // One object flies per payment, whatever the amount: the 3 coins of the "enough" case send
        // out a single CoinPay.
        EXPECT_EQ(ActiveOf("CoinPay"), c.Removed ? 1 : 0);
        EXPECT_EQ(Names(Inv().Data()).back(), "Coin") << "the entry moves last either way";
    }
}

TEST_F(InventoryTest, PaymentFliesFromTheIconAndTellsTheTargetOnArrival) {
    Load(StandardFarm(R"({"name": "Site", "transform": {"position": [4, 0, 6]}})"));
    Inv().AddItem("Wood", 2);
    auto& site = Object("Site");
    Counter& counter = site.AddComponent<Counter>();

    // Without a target only the count and the panel change.
    EXPECT_TRUE(Inv().RemoveItem("Wood", 1, 0.15f));
    EXPECT_EQ(ActiveOf("WoodPay"), 0);
    EXPECT_EQ(CountText(*Panel("WoodPanel")), "1");

    const float start = scene->GetTime().Now();
    EXPECT_TRUE(Inv().RemoveItem("Wood", 1, 0.15f, &site.GetTransform()));
    // WoodPay is a pool of one, so its first entry must be the object just sent.
    crumb::GameObject& paid = *Pooler().poolDictionary.at("WoodPay").Entries[0].Object;
    EXPECT_TRUE(paid.ActiveSelf());
    // The flight begins at the world point 10 in front of the camera that lies behind the panel's
    // icon, the same point that pickups fly to.
    EXPECT_TRUE(
        Vector3::Approximately(paid.GetTransform().Position(), GoalOf(*Panel("WoodPanel")), 1e-3f));
    // Paying takes effect on the count at once, but the target hears of it when the object
    // arrives.
    EXPECT_TRUE(counter.Updates.empty());
    Run(0.3f);
    EXPECT_FALSE(paid.ActiveSelf());
    // The object ends 1.75 above the site's own position of (4, 0, 6), and keeps that place after
    // it is put away.
    EXPECT_TRUE(Vector3::Approximately(paid.GetTransform().Position(), {4, 1.75f, 6}, 1e-4f));
    ASSERT_EQ(counter.Updates.size(), 1u);
    // The tolerance of 0.02 s leaves room for one frame of 1/60 s, as arrival can be noticed no
    // finer than that.
    EXPECT_NEAR(counter.Updates[0] - start, 0.15f, 0.02f);
}

TEST_F(InventoryTest, APaymentTakenOverMidFlightIsNotPutAwayByItsEarlierFlight) {
    Load(StandardFarm());
    Inv().AddItem("Wood", 2);
    crumb::Transform& target = Object("Ground").GetTransform();
    // The first flight would end at 0.5 s. The second starts at 0.25 s and ends at 0.75 s, so the
    // checks at 0.6 s and 0.8 s lie on either side of its end, the first of them after the earlier
    // flight's.
    Inv().RemoveItem("Wood", 1, 0.5f, &target);
    Run(0.25f);
    Inv().RemoveItem("Wood", 1, 0.5f, &target);  // a pool of one: the same object again
    crumb::GameObject& paid = *Pooler().poolDictionary.at("WoodPay").Entries[0].Object;
    Run(0.35f);  // past the first flight's end
    EXPECT_TRUE(paid.ActiveSelf());
    Run(0.2f);
    EXPECT_FALSE(paid.ActiveSelf());
}

TEST_F(InventoryTest, MissingPayPoolIsSkipped) {
    // This farm has no pools at all, so there is no CoinPay object to send, yet the coin is still
    // taken.
    Load(FarmJson(items_test::PanelJson("CoinPanel"), ""));
    Inv().AddItem("Coin", 1);
    EXPECT_TRUE(Inv().RemoveItem("Coin", 1, 0.1f, &Object("Ground").GetTransform()));
    Run(0.2f);
    EXPECT_EQ(Inv().Coin(), 0);
}

TEST_F(InventoryTest, StartShowsThePanelsOfHeldGoodsOnly) {
    // One count above zero, one at zero and one below: of the two panels checked, the one with the
    // positive count comes into view.
    Store({{"Coin", 5}, {"Wood", 0}, {"Chocolate", -3}});
    Load(StandardFarm());
    Run(0.1f);
    EXPECT_EQ(Inv().Coin(), 5);
    EXPECT_EQ(Inv().FindItem("Chocolate").Amount, -3) << "stored negative counts load unchanged";
    const SidePanel& coin = *Panel("CoinPanel");
    const SidePanel& wood = *Panel("WoodPanel");
    EXPECT_TRUE(coin.GetGameObject().ActiveSelf());
    EXPECT_FALSE(wood.GetGameObject().ActiveSelf());
    EXPECT_EQ(CountText(coin), "5");
    // The text is set at start for a hidden panel as well, so it is right whenever the panel
    // opens.
    EXPECT_EQ(CountText(wood), "0");
    Run(3.5f);
    EXPECT_FALSE(coin.GetGameObject().ActiveSelf());
}

TEST_F(InventoryTest, SavedRecordCountsGoodsStillOnTheirWay) {
    Store({{"Chocolate", 1}});
    Load(StandardFarm());
    crumb::GameObject* flying = Spawn("HeldChocolate", {2, 1, 2});
    // A held pickup is not released by itself, so the test does what its spawner would do.
    flying->GetComponent<Item>()->Move();
    Run(0.1f);
    ASSERT_TRUE(flying->GetComponent<Item>()->Flying());
    Spawn("FallingChocolate", {1, 1, 1});  // handed out, falling
    Spawn("HeldChocolate", {0, 1, 0});     // waiting for its spawner
    Spawn("Corn", {1, 1, 1});              // a good the inventory has no entry of yet

    scene->Pause(true);
    InventoryData saved = Saved();
    // 1 in the inventory, 1 flying, 1 falling and 1 held make 4. The goods on their way are added
    // to the record alone, so memory still says 1 and has no Corn entry.
    EXPECT_EQ(saved.FindItem("Chocolate").Amount, 4);
    EXPECT_EQ(saved.FindItem("Corn").Amount, 1);
    EXPECT_EQ(Inv().FindItem("Chocolate").Amount, 1) << "the counts in memory stay";
    EXPECT_EQ(Names(Inv().Data()), std::vector<std::string>{"Chocolate"});

    // Once every free pickup has arrived, memory and file agree.
    Run(3.0f);
    // The flying and the falling chocolate have arrived, 1 + 2 = 3. The held one still waits, and
    // the record at quit adds it for 4.
    EXPECT_EQ(Inv().FindItem("Chocolate").Amount, 3);
    scene->Quit();
    EXPECT_EQ(Saved().FindItem("Chocolate").Amount, 4);

    // And the next run starts from the file.
    Load(StandardFarm());
    EXPECT_EQ(Inv().FindItem("Chocolate").Amount, 4);
    EXPECT_EQ(Inv().FindItem("Corn").Amount, 1);
}

}  // namespace

namespace {

TEST_F(InventoryTest, TheStateReportListsTheEntriesInOrderAndEachPoolsObjectsInUse) {
    Load(StandardFarm());
    Inv().AddItem("Wood", 3);
    Inv().AddItem("Coin", 2);
    Spawn("Chocolate", {0, 1, 0});
    Spawn("Chocolate", {1, 1, 0});
    nlohmann::json state = nlohmann::json::parse(scene->Service<crumb::StateReport>().Write());

    EXPECT_EQ(
        state["inventory"],
        nlohmann::json::parse(R"([{"name": "Wood", "amount": 3}, {"name": "Coin", "amount": 2}])"));
    const nlohmann::json& pools = state["pools"];
    ASSERT_EQ(pools.size(), Pooler().pools.size());
    // The report lists pools in the pooler's own order, so index i means the same pool on both
    // sides.
    for (size_t i = 0; i < pools.size(); ++i) {
        const std::string tag = Pooler().pools[i].tag;
        SCOPED_TRACE(tag);
        EXPECT_EQ(pools[i]["tag"], tag);
        EXPECT_EQ(pools[i]["size"], Pooler().pools[i].size);
        EXPECT_EQ(pools[i]["inUse"], ActiveOf(tag));
    }
    // Makes sure that the loop above compared at least one count other than zero.
    EXPECT_EQ(ActiveOf("Chocolate"), 2);
}

}  // namespace
