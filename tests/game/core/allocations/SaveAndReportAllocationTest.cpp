// The first milestone report and the first save of each record in play allocate nothing once
// start-up has made their buffers ready, and write what they wrote before.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/analytics/Analytics.hpp"
#include "engine/analytics/EventJson.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/core/BuildData.hpp"
#include "game/core/ConstractionData.hpp"
#include "game/core/EventData.hpp"
#include "game/core/InventoryData.hpp"
#include "game/core/SaveManager.hpp"
#include "game/core/Timer.hpp"
#include "tests/support/CountingNew.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::test::HeapAllocations;

template <class F>
size_t AllocationsOf(F&& call) {
    const size_t before = HeapAllocations();
    call();
    return HeapAllocations() - before;
}

TEST(SaveAndReportAllocationTest, APreparedClientsFirstReportAllocatesNothingAndStoresTheId) {
    const crumb::test::TempFolder temp("crumb-report");
    crumb::AnalyticsClient client(temp.Path(), crumb::AnalyticsSettings{}, nullptr);
    client.Prepare();
    // A new installation's id is stored with its first report, as before: start-up writes nothing.
    EXPECT_TRUE(temp.FileNames().empty());
    const std::string milestone = "a_milestone_name_longer_than_short_strings";
    const crumb::AnalyticsField field{milestone, std::string_view("x")};
    for (int report = 1; report <= 2; ++report) {
        EXPECT_EQ(AllocationsOf([&] {
                      ASSERT_TRUE(client.ReportFields("actions", {&field, 1}));
                  }),
                  0u)
            << "report " << report;
    }
    const std::string id = crumb::test::ReadFile(client.InstallationIdPath());
    ASSERT_EQ(id.size(), 33u);
    const auto lines = crumb::test::Lines(crumb::test::ReadFile(client.QueuePath()));
    ASSERT_EQ(lines.size(), 2u);
    const auto event = crumb::DecodeEvent(lines[0], nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->InstallationId + '\n', id);
    EXPECT_EQ(event->Params, (crumb::AnalyticsParams{{milestone, "x"}}));

    // The next run reads the stored id at start and reports under it.
    crumb::AnalyticsClient next(temp.Path(), crumb::AnalyticsSettings{}, nullptr);
    next.Prepare();
    EXPECT_EQ(AllocationsOf([&] { next.ReportFields("actions", {&field, 1}); }), 0u);
    const auto all = crumb::test::Lines(crumb::test::ReadFile(client.QueuePath()));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(crumb::DecodeEvent(all[2], nullptr)->InstallationId, event->InstallationId);
}

TEST(SaveAndReportAllocationTest, FileWritesThroughAKeptNameAllocateNothing) {
    const crumb::test::TempFolder temp("crumb-writes");
    const fs::path file = temp.Path() / "saves" / "record.data";
    fs::create_directories(file.parent_path());
    const fs::path link = temp.Path() / "link.data";
    fs::create_symlink("saves/record.data", link);
    const std::string linkName = link.native();
    const std::string appended = (temp.Path() / "queue").native();
    for (const char* text : {"first", "second"}) {
        EXPECT_EQ(AllocationsOf([&] {
                      EXPECT_TRUE(crumb::WriteFileAtomically(linkName.c_str(), text, false));
                      EXPECT_TRUE(crumb::AppendToFile(appended.c_str(), text, false));
                  }),
                  0u)
            << text;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(crumb::test::ReadFile(file), "second");
    EXPECT_EQ(crumb::test::ReadFile(crumb::SpareFileOf(file)), "first");
    EXPECT_EQ(crumb::test::ReadFile(appended), "firstsecond");
}

class SaveAllocationTest : public ::testing::Test {
protected:
    const crumb::test::TempFolder temp{"crumb-saves"};
    void SetUp() override { crumb::SetDataFolderOverride(temp.Path()); }
    void TearDown() override { crumb::ClearDataFolderOverride(); }
};

// Each record is loaded at start (no file yet: a new player) and first saved in play, grown
// past what the load saw.
TEST_F(SaveAllocationTest, TheFirstSaveOfARecordLoadedAtStartAllocatesNothing) {
    EXPECT_FALSE(SaveManager::LoadData<EventData>("events"));
    EXPECT_FALSE(SaveManager::LoadData<InventoryData>("inventory"));
    EventData events;
    for (const char* name : {"tree_shaking", "tree_chopping", "wheat_chopping", "bread_cooking",
                             "land_opening", "selling", "a_much_longer_milestone_name_here"})
        events.AddEvent(name);
    InventoryData inventory;
    for (const char* good : {"Coin", "Wood", "Wheat", "Chocolate", "Bread", "Cake"})
        inventory.FindItem(good).Amount = 7;
    EXPECT_EQ(AllocationsOf([&] {
                  EXPECT_TRUE(SaveManager::TrySave(events, "events"));
                  EXPECT_TRUE(SaveManager::TrySave(inventory, "inventory"));
              }),
              0u);
    EXPECT_EQ(SaveManager::LoadData<EventData>("events"), events);
    EXPECT_EQ(SaveManager::LoadData<InventoryData>("inventory"), inventory);

    // A building site's record goes when it is built: in play too.
    ASSERT_TRUE(SaveManager::TrySave(events, "events"));
    EXPECT_EQ(AllocationsOf([&] { SaveManager::RemoveData("events"); }), 0u);
    EXPECT_FALSE(fs::exists(temp.Path() / "events.data"));
    EXPECT_FALSE(fs::exists(temp.Path() / "events.data.previous"));
}

// A slot or a site made in play looks for its record then: a new player's is nowhere yet, or
// behind a link to a synced folder that has no file yet; its key is longer than any before.
// (Reading a record that is there decodes it, which takes the heap, as at start.)
TEST_F(SaveAllocationTest, LookingForARecordInPlayAllocatesNothing) {
    // The loads of start-up: a record of each kind.
    EXPECT_FALSE(SaveManager::LoadData<BuildData>("build_1"));
    EXPECT_FALSE(SaveManager::LoadData<ConstractionData>("constraction_1"));
    const std::string missing = "build_13_a_longer_key_than_any_before";
    const std::string linked = "constraction_7_a_longer_key_than_any_before_too";
    fs::create_directories(temp.Path() / "synced");
    fs::create_symlink("synced/a_site_record_not_written_yet.data",
                       temp.Path() / (linked + ".data"));

    std::optional<BuildData> building;
    std::optional<ConstractionData> site;
    EXPECT_EQ(AllocationsOf([&] {
                  building = SaveManager::LoadData<BuildData>(missing);
                  site = SaveManager::LoadData<ConstractionData>(linked);
              }),
              0u);
    EXPECT_FALSE(building);
    EXPECT_FALSE(site);
    // The record is then saved where the link points, as before.
    ASSERT_TRUE(SaveManager::TrySave(ConstractionData{42}, linked));
    EXPECT_TRUE(fs::is_symlink(temp.Path() / (linked + ".data")));
    EXPECT_EQ(SaveManager::LoadData<ConstractionData>(linked), ConstractionData{42});
}

// Entries made ahead take a good's first arrival, and the record saved is the one a list
// without them gives.
TEST(InventoryAllocationTest, GoodsFirstAddedAfterTheReserveAllocateNothing) {
    InventoryData reserved;
    InventoryData plain;
    reserved.FindItem("Coin").Amount = 3;
    plain.FindItem("Coin").Amount = 3;
    reserved.ReserveEntries(8);
    const char* goods[] = {"Wood", "Wheat", "Chocolate", "Bread", "Cake", "Coin", "Flour"};
    EXPECT_EQ(AllocationsOf([&] {
                  for (const char* good : goods)
                      reserved.FindItem(good).Amount += 2;
              }),
              0u);
    for (const char* good : goods)
        plain.FindItem(good).Amount += 2;
    EXPECT_EQ(reserved, plain);
    std::string withRoom, without;
    EncodeSaveRecord(reserved, withRoom);
    EncodeSaveRecord(plain, without);
    EXPECT_EQ(withRoom, without);
}

class Callee : public crumb::Component {
public:
    void Called() {}
};

// The farm has a few dozen calls pending at its busiest; the first time it gets there, too,
// takes no memory.
// A milestone reported for the first time in play keeps its name in room made at load, names
// longer than a short string too; the record saved is the one a list without that room gives.
TEST(EventDataAllocationTest, MilestonesFirstReportedAfterTheReserveAllocateNothing) {
    EventData reserved;
    EventData plain;
    reserved.AddEvent("tree_shaking");
    plain.AddEvent("tree_shaking");
    reserved.Reserve(4);
    const char* names[] = {"tree_chopping", "land_opening_first_plot", "bread_cooking_in_the_oven",
                           "selling_at_the_stall"};
    EXPECT_EQ(AllocationsOf([&] {
                  for (const char* name : names)
                      EXPECT_TRUE(reserved.AddEvent(name));
                  EXPECT_FALSE(reserved.AddEvent("tree_chopping"));
              }),
              0u);
    for (const char* name : names)
        plain.AddEvent(name);
    EXPECT_EQ(reserved, plain);
    std::string withRoom, without;
    EncodeSaveRecord(reserved, withRoom);
    EncodeSaveRecord(plain, without);
    EXPECT_EQ(withRoom, without);
}

TEST(TimerAllocationTest, ANewTimersFirstPendingCallsAllocateNothing) {
    crumb::Scene scene;
    crumb::GameObject& object = scene.CreateObject("manager");
    Timer& timer = object.AddComponent<Timer>();
    const auto call = Timer::Callback::Bind(&object.AddComponent<Callee>(), &Callee::Called);
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 0; i < 160; ++i)
                      timer.Add(call, 1.0f + static_cast<float>(i), "");
              }),
              0u);
    // Past the farm's high-water mark of 121 pending calls.
    EXPECT_EQ(timer.Events().size(), 160u);
}

}  // namespace
