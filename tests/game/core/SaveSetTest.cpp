// Sets of saves: the records of one pause, quit or autosave reach the disk together or not at
// all, whatever moment a kill picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/core/SaveManager.hpp"
#include "game/core/SaveManagerSet.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

// The records a payment touches (the coins and the plot still owing them), a site and a record
// saved for the first time in the newer set.
struct Farm {
    std::optional<InventoryData> Inventory;
    std::optional<LandData> Plot;
    std::optional<ConstractionData> Site;
    std::optional<EventData> Events;

    bool operator==(const Farm&) const = default;

    static Farm Loaded() {
        return {SaveManager::LoadData<InventoryData>("inventory"),
                SaveManager::LoadData<LandData>("land_3"),
                SaveManager::LoadData<ConstractionData>("constraction_2"),
                SaveManager::LoadData<EventData>("events")};
    }
    void Save() const {
        if (Inventory) SaveManager::SaveData(*Inventory, "inventory");
        if (Plot) SaveManager::SaveData(*Plot, "land_3");
        if (Site) SaveManager::SaveData(*Site, "constraction_2");
        if (Events) SaveManager::SaveData(*Events, "events");
    }
};

InventoryData Coins(int amount) {
    InventoryData inventory;
    inventory.FindItem("Coin").Amount = amount;
    inventory.SetItem(inventory.FindItem("Coin"));
    return inventory;
}

Farm Before() {
    return {Coins(100), LandData{false, 50}, ConstractionData{-4}, std::nullopt};
}

// 30 coins paid to the plot, a log to the site, and the payment's milestone.
Farm After() {
    EventData events;
    events.AddEvent("land_payment");
    return {Coins(70), LandData{false, 20}, ConstractionData{-3}, events};
}

// The steps of saving After() as a set: four records written, the list, four moves, the list
// deleted.
constexpr int StepsOfTheSet = 10;

class SaveSetTest : public ::testing::Test {
protected:
    const crumb::test::TempFolder temp{"crumb-save-sets"};
    const fs::path folder = temp.Path();

    void SetUp() override {
        crumb::SetDataFolderOverride(folder);
        SaveManager::SyncWrites = false;
        Before().Save();
    }
    void TearDown() override {
        SaveManager::SetStepsLeft = -1;
        SaveManager::CommitSet();
        crumb::ClearDataFolderOverride();
        SaveManager::SyncWrites = true;
    }

    // A set killed after `steps` file steps; the process is gone, so its set is never closed.
    static void SaveAsSetKilledAfter(int steps, const Farm& farm = After()) {
        SaveManager::SetStepsLeft = steps;
        SaveManager::BeginSet();
        farm.Save();
        SaveManager::CommitSet();
        SaveManager::SetStepsLeft = -1;
    }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (!name.ends_with(".data") && !name.ends_with(".data.previous"))
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(SaveSetTest, AKillAtAnyStepLeavesTheWholeOldSetOrTheWholeNewOne) {
    for (int steps = 0; steps <= StepsOfTheSet; ++steps) {
        SCOPED_TRACE("killed after " + std::to_string(steps) + " steps");
        SaveAsSetKilledAfter(steps);
        crumb::MessageCapture capture;
        const Farm loaded = Farm::Loaded();
        // The list written is the moment the set counts.
        EXPECT_EQ(loaded, steps < 5 ? Before() : After());
        EXPECT_TRUE(capture.Warnings().empty()) << testing::PrintToString(capture.Warnings());
        EXPECT_TRUE(Leftovers().empty()) << testing::PrintToString(Leftovers());
        if (steps >= 5) {
            // As after single saves, each file's previous version is the one before the set.
            const std::string spare = crumb::test::ReadFile(folder / "land_3.data.previous");
            EXPECT_EQ(DecodeSaveRecord<LandData>(spare, nullptr), Before().Plot);
        }
        Before().Save();
        SaveManager::RemoveData("events");
    }
}

// Start-up killed in turn while it finishes a set that counted: the start after it finishes it.
TEST_F(SaveSetTest, FinishingASetCanItselfBeKilledAndFinishedLater) {
    for (int steps = 5; steps < StepsOfTheSet; ++steps) {
        for (int finishing = 0; finishing <= StepsOfTheSet - steps; ++finishing) {
            SCOPED_TRACE(std::to_string(steps) + " steps, then " + std::to_string(finishing));
            SaveAsSetKilledAfter(steps);
            SaveManager::SetStepsLeft = finishing;
            Farm::Loaded();
            SaveManager::SetStepsLeft = -1;
            crumb::MessageCapture capture;
            EXPECT_EQ(Farm::Loaded(), After());
            EXPECT_TRUE(capture.Warnings().empty()) << testing::PrintToString(capture.Warnings());
            EXPECT_TRUE(Leftovers().empty()) << testing::PrintToString(Leftovers());
            Before().Save();
            SaveManager::RemoveData("events");
        }
    }
}

TEST_F(SaveSetTest, ADamagedListIsSetAsideAndItsRecordsKeepTheirLastSaves) {
    for (const std::string& list : {std::string("records set\n9 inventory\n6 land_3\nend 3\n"),
                                    std::string("records set\n9 inventory\n6 lan"),
                                    std::string("a list of something else\n")}) {
        SCOPED_TRACE(list);
        SaveAsSetKilledAfter(4);
        temp.Write(std::string(SaveManager::SetFileName), list);
        crumb::MessageCapture capture;
        EXPECT_EQ(Farm::Loaded(), Before());
        ASSERT_EQ(capture.Warnings().size(), 1u) << testing::PrintToString(capture.Warnings());
        EXPECT_TRUE(capture.Warned("records.set' is unreadable (line "));
        EXPECT_TRUE(capture.Warned("moved it to"));
        const std::vector<std::string> left = Leftovers();
        ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
        EXPECT_TRUE(left[0].starts_with("records.set.corrupt-")) << left[0];
        fs::remove(folder / left[0]);
    }
}

TEST_F(SaveSetTest, ARecordSavedTwiceOrRemovedInASetEndsAsItsLastCall) {
    SaveManager::BeginSet();
    SaveManager::SaveData(LandData{false, 40}, "land_3");
    SaveManager::SaveData(LandData{true, 0}, "land_3");
    SaveManager::SaveData(ConstractionData{-1}, "constraction_2");
    SaveManager::RemoveData("constraction_2");
    // Still the last save until the set is committed.
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_3"), Before().Plot);
    SaveManager::CommitSet();
    crumb::MessageCapture capture;
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_3"), (LandData{true, 0}));
    EXPECT_FALSE(SaveManager::LoadData<ConstractionData>("constraction_2"));
    EXPECT_TRUE(capture.Warnings().empty()) << testing::PrintToString(capture.Warnings());
    EXPECT_TRUE(Leftovers().empty()) << testing::PrintToString(Leftovers());
}

TEST_F(SaveSetTest, ARecordBehindALinkIsMovedInWhereTheLinkPoints) {
    const fs::path synced = folder / "synced";
    fs::create_directory(synced);
    fs::remove(folder / "land_3.data");
    fs::create_symlink(synced / "land_3.data", folder / "land_3.data");
    SaveAsSetKilledAfter(6);  // killed between the two moves
    EXPECT_TRUE(fs::exists(synced / "land_3.data.pending"));
    EXPECT_EQ(Farm::Loaded(), After());
    EXPECT_TRUE(fs::is_symlink(folder / "land_3.data"));
    EXPECT_FALSE(fs::exists(synced / "land_3.data.pending"));
    EXPECT_EQ(DecodeSaveRecord<LandData>(crumb::test::ReadFile(synced / "land_3.data"), nullptr),
              After().Plot);
}

// Saves a record on the way to the background and when the app quits, as the game's savers do.
class PlotSaver : public crumb::Component {
public:
    void OnPause(bool paused) override {
        if (paused) Save();
    }
    void OnQuit() override { Save(); }
    std::vector<bool> InSet;

private:
    void Save() {
        InSet.push_back(SaveManager::InSet());
        SaveManager::SaveData(LandData{true, 0}, "land_3");
    }
};

TEST_F(SaveSetTest, APauseAndAQuitSaveAsOneSetBetweenTheFirstAndTheLastComponent) {
    crumb::Scene scene;
    scene.BeginBatch();
    crumb::GameObject& object = scene.CreateObject("Saves");
    // Their order on the object is the wrong one: their steps' order puts them right.
    object.AddComponent<SaveSetClosing>();
    PlotSaver& saver = object.AddComponent<PlotSaver>();
    object.AddComponent<SaveSetOpening>();
    scene.EndBatch();
    scene.Start();
    scene.Pause(true);
    EXPECT_FALSE(SaveManager::InSet());
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_3"), (LandData{true, 0}));
    scene.Pause(false);
    scene.Quit();
    EXPECT_FALSE(SaveManager::InSet());
    EXPECT_EQ(saver.InSet, (std::vector<bool>{true, true}));
    EXPECT_TRUE(Leftovers().empty()) << testing::PrintToString(Leftovers());
}

}  // namespace
