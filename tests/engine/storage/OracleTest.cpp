// What our writer produces, the .NET runtime's own reader reads back as the same records.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/crumbfield-save/RecordJson.hpp"
#include "engine/storage/Nrbf.hpp"
#include "game/core/SaveRecords.hpp"
#include "tests/engine/storage/NrbfTestSupport.hpp"
#include "tests/engine/storage/TestFiles.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

using crumb::test::RunCommand;
using crumb::test::TempFolder;
using nlohmann::json;

// The shell's command -v exits 0 only when it finds mono on the PATH, and the redirect keeps the
// path it prints out of the test log. The tests below skip on false, so a machine without the
// runtime does not count as a failure.
bool MonoInstalled() {
    return std::system("command -v mono >/dev/null 2>&1") == 0;
}

std::string OracleTool(const char* name) {
    return (std::filesystem::path(CRUMB_SHARED_DIR) / "tools" / "nrbf-oracle" / name).string();
}

// Builds its list through the record's own calls instead of adding items directly, and includes an
// empty name and a negative amount as edge values.
InventoryData SharedItemInventory() {
    InventoryData inventory;
    auto& coin = inventory.FindItem("Coin");
    coin.Amount = 5;
    inventory.FindItem("").Amount = -1;
    inventory.FindItem("Wood").Amount = 3;
    inventory.SetItem(coin);
    inventory.RemoveItem(inventory.FindItem("Wood"));
    return inventory;
}

// Records with the awkward cases: nulls, odd floats, enum values outside the list, long lists.
std::map<std::string, std::string> SampleStreams() {
    std::map<std::string, std::string> files;
    // A quiet NaN with an extra low payload bit. The bit cast fixes the exact pattern, which a NaN
    // from arithmetic would not promise.
    const float nan = std::bit_cast<float>(0x7fc00001u);
    files["player"] = EncodeSaveRecord(
        PlayerData(std::vector<float>{1.5f, -0.0f, nan}, std::vector<float>{0.0f, 90.0f, 359.99f}));
    // A missing array and an array of length zero are different values, so one record carries
    // both.
    files["player_null"] = EncodeSaveRecord(PlayerData(std::nullopt, std::vector<float>{}));
    files["inventory"] = EncodeSaveRecord(SharedItemInventory());
    InventoryData::ItemList many;
    // Multiples of 7 become null entries: 0, 7, up to 294, which makes 43 nulls among 257 named
    // items, no two of them adjacent.
    for (int i = 0; i < 300; ++i) {
        many.Add(i % 7 == 0 ? nullptr
                            : std::make_shared<InventoryData::Item>("Good " + std::to_string(i)));
    }
    files["inventory_300"] = EncodeSaveRecord(InventoryData(std::move(many)));
    files["inventory_null"] = EncodeSaveRecord(InventoryData(InventoryData::ItemList::Null()));
    EventData events;
    // The last name is 14 characters but 17 bytes in UTF-8, so a length counted in characters
    // would show up as a mismatch.
    for (const char* name : {"tree_shaking", "bread_cooking", "Überraschung ☃"})
        events.AddEvent(name);
    files["events"] = EncodeSaveRecord(events);
    files["events_null"] = EncodeSaveRecord(EventData(EventData::EventList::Null()));
    files["land"] = EncodeSaveRecord(LandData{true, INT32_MIN});
    files["constraction"] = EncodeSaveRecord(ConstractionData{40});
    files["build_7"] = EncodeSaveRecord(BuildData{static_cast<BuildData::BuildType>(7)});
    files["build_oven"] = EncodeSaveRecord(BuildData{BuildData::BuildType::OVEN_BIG});
    return files;
}

TEST(Oracle, TheRuntimeReadsOurRecordsAsWeDo) {
    if (!MonoInstalled()) GTEST_SKIP() << "mono is not installed (scripts/setup installs it)";
    TempFolder folder;
    const auto samples = SampleStreams();
    for (const auto& [name, bytes] : samples)
        crumb::test::WriteFile(folder.Path() / (name + ".data"), bytes);
    // Starts at a value that is not success, so the check on it passes only if RunCommand stores a
    // real exit status.
    int status = -1;
    std::istringstream lines(
        RunCommand(OracleTool("nrbf-read") + " --dir " + folder.Path().string(), status));
    EXPECT_EQ(status, 0);
    size_t seen = 0;
    for (std::string line; std::getline(lines, line);) {
        const json runtime = json::parse(line);
        const std::string file = runtime.at("file");
        SCOPED_TRACE(file);
        // Stops here because a line that reports an error need not have the type and value
        // compared below.
        ASSERT_FALSE(runtime.contains("error")) << runtime["error"];
        // Cuts the five characters of ".data", so "player_null.data" looks up "player_null". A
        // name that was never written makes at() throw.
        const std::string& bytes = samples.at(file.substr(0, file.size() - 5));
        const json ours = *RecordStreamToJson(bytes, nullptr);
        EXPECT_EQ(runtime["module"], "Crumbfield");
        EXPECT_EQ(runtime["type"], ours["type"]);
        EXPECT_EQ(runtime["value"], ours["value"]);
        ++seen;
    }
    // The loop checks only the lines that arrived, so this count catches a file the reader left
    // out, or no output at all.
    EXPECT_EQ(seen, samples.size());
}

TEST(Oracle, TheRuntimeReadsAStreamOfEveryRecordKind) {
    if (!MonoInstalled()) GTEST_SKIP() << "mono is not installed (scripts/setup installs it)";
    TempFolder folder;
    const auto file = folder.Path() / "kinds.data";
    crumb::test::WriteFile(file, crumb::nrbf::Write(crumb::test::EveryRecordKindDocument()));
    int status = -1;
    const json read =
        json::parse(RunCommand(OracleTool("nrbf-read") + " " + file.string(), status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read["type"], "System.Object[]");
    // The oracle's own byte walk, independent of its formatter, finds every record kind.
    std::istringstream dump(RunCommand(OracleTool("nrbf-dump") + " " + file.string(), status));
    EXPECT_EQ(status, 0);
    // Matches a four-digit hex offset, two spaces, the hex bytes, then a name and its number in
    // parentheses. A line ending in "Name (11)" yields 11 from the second group, and lines of
    // another shape are passed over.
    const std::regex record(R"(^[0-9a-f]{4}  [0-9a-f ]+?\s+(\w+) \((\d+)\)$)");
    std::set<int> kinds;
    std::smatch match;
    for (std::string line; std::getline(dump, line);) {
        if (std::regex_match(line, match, record)) kinds.insert(std::stoi(match[2]));
    }
    // One expectation for each number from 0 to 17, so a failing run lists every missing kind and
    // not just the first.
    for (int kind = 0; kind <= 17; ++kind)
        EXPECT_TRUE(kinds.count(kind)) << "record kind " << kind;
}

}  // namespace
