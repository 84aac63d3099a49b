// The save store: files by key in the data folder, replaced whole, and damaged files set aside.

#include <gtest/gtest.h>

#include <regex>

#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/core/SaveManager.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

class SaveManagerTest : public ::testing::Test {
protected:
    const crumb::test::TempFolder temp{"crumb-saves"};
    const fs::path folder = temp.Path();

    void SetUp() override {
        crumb::SetDataFolderOverride(folder);
        SaveManager::SyncWrites = false;
    }
    void TearDown() override {
        crumb::ClearDataFolderOverride();
        SaveManager::SyncWrites = true;
    }

    void WriteRaw(const std::string& name, const std::string& bytes) { temp.Write(name, bytes); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

template <typename T>
void ExpectRoundTrip(const T& record, const std::string& key) {
    EXPECT_FALSE(SaveManager::LoadData<T>(key)) << key;
    SaveManager::SaveData(record, key);
    auto loaded = SaveManager::LoadData<T>(key);
    ASSERT_TRUE(loaded) << key;
    EXPECT_EQ(*loaded, record) << key;
}

InventoryData SampleInventory() {
    InventoryData inventory;
    inventory.FindItem("Coin").Amount = 12;
    inventory.FindItem("Wood").Amount = 3;
    inventory.SetItem(inventory.FindItem("Coin"));
    return inventory;
}

TEST_F(SaveManagerTest, EveryRecordReadsBackEqual) {
    ExpectRoundTrip(PlayerData(std::vector<float>{1, 2, 3}, std::vector<float>{0, 90, 0}),
                    "player");
    ExpectRoundTrip(PlayerData(std::nullopt, std::nullopt), "player_null");
    ExpectRoundTrip(SampleInventory(), "inventory");
    EventData events;
    events.AddEvent("tree_shaking");
    ExpectRoundTrip(events, "events");
    ExpectRoundTrip(LandData{true, 17}, "land_3");
    ExpectRoundTrip(ConstractionData{-4}, "constraction_2");
    ExpectRoundTrip(BuildData{static_cast<BuildData::BuildType>(-1)}, "build_9");
    EXPECT_EQ(Files().size(), 7u);
}

TEST_F(SaveManagerTest, SavingAgainReplacesTheFileWithTheLatestState) {
    LandData land{false, 100};
    SaveManager::SaveData(land, "land_0");
    land.Amount = 40;
    EXPECT_EQ(&SaveManager::SaveData(land, "land_0"), &land);
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_0")->Amount, 40);
    // Nothing else is left behind but the previous version.
    EXPECT_EQ(Files(), (std::vector<std::string>{"land_0.data", "land_0.data.previous"}));
    std::string previous;
    ASSERT_TRUE(crumb::ReadWholeFile(folder / "land_0.data.previous", previous, nullptr));
    EXPECT_EQ(DecodeSaveRecord<LandData>(previous, nullptr).value_or(LandData{}).Amount, 100);
}

TEST_F(SaveManagerTest, KeysWithTheSameNumberAreDifferentFiles) {
    SaveManager::SaveData(LandData{true, 1}, "land_0");
    SaveManager::SaveData(BuildData{BuildData::BuildType::HOUSE}, "build_0");
    EXPECT_EQ(Files(), (std::vector<std::string>{"build_0.data", "land_0.data"}));
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_0")->Amount, 1);
    EXPECT_EQ(SaveManager::LoadData<BuildData>("build_0")->Type, BuildData::BuildType::HOUSE);
}

TEST_F(SaveManagerTest, RemoveDataDeletesTheRecordAndIgnoresAMissingOne) {
    SaveManager::SaveData(ConstractionData{5}, "constraction_1");
    SaveManager::SaveData(ConstractionData{6}, "constraction_1");
    SaveManager::RemoveData("constraction_1");
    EXPECT_FALSE(SaveManager::LoadData<ConstractionData>("constraction_1"));
    SaveManager::RemoveData("constraction_1");
    EXPECT_TRUE(Files().empty());
}

TEST_F(SaveManagerTest, AListShorterThanItsCapacityReadsBackWithItsEntriesOnly) {
    EventData events({{std::string("a"), std::string("b"), std::string("c")}, 8, 3});
    SaveManager::SaveData(events, "events");
    const auto loaded = SaveManager::LoadData<EventData>("events");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Events().Count(), 3);
    EXPECT_EQ(loaded->Events().Capacity(), 8);
    EXPECT_EQ(loaded->Events()[2], "c");
}

// The next save would overwrite a file we could not read; it is kept under another name.
TEST_F(SaveManagerTest, AnUnreadableFileIsMovedAsideWithOneWarning) {
    // A header, then a record type that does not exist.
    const std::string garbage(
        "\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00\x1f", 18);
    WriteRaw("inventory.data", garbage);
    {
        crumb::MessageCapture capture;
        EXPECT_FALSE(SaveManager::LoadData<InventoryData>("inventory"));
        ASSERT_EQ(capture.Warnings().size(), 1u);
        const std::string warning = capture.Warnings()[0];
        EXPECT_NE(warning.find((folder / "inventory.data").string()), std::string::npos) << warning;
        EXPECT_NE(warning.find("offset 0x11: unknown record type 31"), std::string::npos)
            << warning;
    }
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(inventory\.data\.corrupt-\d{8}-\d{6})")))
        << files[0];
    EXPECT_EQ(fs::file_size(folder / files[0]), 18u);  // kept as it was

    // A second damaged file within the same second gets a name of its own.
    WriteRaw("inventory.data", "junk");
    crumb::MessageCapture quiet;
    EXPECT_FALSE(SaveManager::LoadData<InventoryData>("inventory"));
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(SaveManagerTest, ARecordOfAnotherTypeUnderAKeyReadsAsNothingAndIsKept) {
    SaveManager::SaveData(LandData{true, 250}, "player");
    crumb::MessageCapture capture;
    EXPECT_FALSE(SaveManager::LoadData<PlayerData>("player"));
    EXPECT_TRUE(capture.Warned("the root object is a LandData, not a PlayerData"))
        << testing::PrintToString(capture.Warnings());
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(Files()[0].starts_with("player.data.corrupt-"));
}

TEST_F(SaveManagerTest, AnEntryListedTwiceStaysOneSharedEntry) {
    auto coin = std::make_shared<InventoryData::Item>("Coin");
    auto wood = std::make_shared<InventoryData::Item>("Wood");
    const InventoryData inventory({{coin, nullptr, wood, coin, wood}, 8, 5});
    SaveManager::SaveData(inventory, "inventory");
    const auto loaded = SaveManager::LoadData<InventoryData>("inventory");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, inventory);
    const auto& items = loaded->Items();
    ASSERT_EQ(items.Count(), 5);
    EXPECT_EQ(items[0], items[3]);
    EXPECT_EQ(items[2], items[4]);
    EXPECT_NE(items[0], items[2]);
    EXPECT_FALSE(items[1]);
}

TEST_F(SaveManagerTest, ASaveMakesAMissingDataFolderAgainPrivate) {
    const fs::path nested = folder / "deeper" / "saves";
    crumb::SetDataFolderOverride(nested);
    SaveManager::SaveData(LandData{true, 5}, "land_1");
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_1").value_or(LandData{}).Amount, 5);
    fs::remove_all(folder);  // gone while the game runs
    SaveManager::SaveData(LandData{false, 6}, "land_1");
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_1").value_or(LandData{}).Amount, 6);
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "deeper").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SaveManagerTest, ADataFolderThatCannotBeMadeIsAWarningNamingIt) {
    WriteRaw("plain", "not a folder");
    crumb::SetDataFolderOverride(folder / "plain" / "saves");
    crumb::MessageCapture capture;
    SaveManager::SaveData(LandData{true, 5}, "land_1");
    EXPECT_TRUE(capture.Warned("save 'land_1' not written"))
        << testing::PrintToString(capture.Warnings());
    EXPECT_TRUE(capture.Warned((folder / "plain").string()))
        << testing::PrintToString(capture.Warnings());
    EXPECT_EQ(Files(), std::vector<std::string>{"plain"});
}

TEST_F(SaveManagerTest, KeysThatCouldLeaveTheDataFolderAreRefused) {
    for (const std::string& key : std::vector<std::string>{"", "../player", "a/b", "..",
                                                           "/etc/passwd", std::string("a\0b", 3)}) {
        EXPECT_FALSE(SaveManager::IsValidKey(key)) << key;
        EXPECT_THROW(SaveManager::SaveData(LandData{}, key), std::invalid_argument) << key;
        EXPECT_THROW(SaveManager::LoadData<LandData>(key), std::invalid_argument) << key;
    }
    EXPECT_TRUE(SaveManager::IsValidKey("land_12"));
}

TEST(SaveRecordsTest, PlayerDataFromAPoseHoldsItsEulerAnglesInDegrees) {
    const auto rotation = crumb::Quaternion::Euler(10.0f, 200.0f, 30.0f);
    const PlayerData player({1.0f, 2.0f, 3.0f}, rotation);
    ASSERT_TRUE(player.Position && player.Rotation);
    EXPECT_EQ(*player.Position, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    ASSERT_EQ(player.Rotation->size(), 3u);
    EXPECT_NEAR((*player.Rotation)[0], 10.0f, 1e-3f);
    EXPECT_NEAR((*player.Rotation)[1], 200.0f, 1e-3f);
    EXPECT_NEAR((*player.Rotation)[2], 30.0f, 1e-3f);
}

// Capacity and version follow the runtime's list, so our files match the ones it writes.
TEST(SaveRecordsTest, InventoryListGrowsAndCountsChangesLikeTheRuntimeList) {
    InventoryData inventory;
    for (const char* name : {"Coin", "Wood", "Wheat", "Corn", "Rye"})
        inventory.FindItem(name);
    EXPECT_EQ(inventory.Items().Capacity(), 8);
    EXPECT_EQ(inventory.Items().Version(), 5);
    auto& coin = inventory.FindItem("Coin");
    coin.Amount = 9;
    inventory.SetItem(coin);  // a remove and an add
    EXPECT_EQ(inventory.Items().Version(), 7);
    EXPECT_EQ(inventory.Items()[4]->Name, "Coin");
    EXPECT_EQ(&inventory.FindItem("Coin"), &coin);  // the entry the caller holds stays valid
    inventory.RemoveItem(coin);
    EXPECT_EQ(inventory.Items().Count(), 4);
    EXPECT_EQ(inventory.FindItem("Coin").Amount, 0);
}

}  // namespace
