// The save store: files by key in the data folder, replaced whole, and damaged files set aside.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <regex>
#include <set>

#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/core/SaveManager.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary data folder of its own. The folder override and SyncWrites are
// process-wide, so TearDown has to put both back or the next test would inherit them.
class SaveManagerTest : public ::testing::Test {
protected:
    const crumb::test::TempFolder temp{"crumb-saves"};
    // Initialised from temp, so the order of these two members matters.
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
    std::vector<std::string> Files() const { return NamesIn(folder); }
    static std::vector<std::string> NamesIn(const fs::path& where) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(where))
            names.push_back(e.path().filename());
        // A directory iterator promises no order, and the tests compare whole lists and pick names
        // by index.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The first check makes sure nothing is stored under the key yet, so the record compared at the
// end can only come from this save. Each call therefore needs a key not used before in the test.
template <typename T>
void ExpectRoundTrip(const T& record, const std::string& key) {
    EXPECT_FALSE(SaveManager::LoadData<T>(key)) << key;
    SaveManager::SaveData(record, key);
    auto loaded = SaveManager::LoadData<T>(key);
    ASSERT_TRUE(loaded) << key;
    EXPECT_EQ(*loaded, record) << key;
}

// FindItem adds an entry when the name is new. SetItem then removes Coin and adds it again, so the
// list ends as Wood, Coin with four changes counted: two adds, one remove and one more add.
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
    // Absent lists have to come back absent, not as empty ones. The negative amount and the build
    // type of -1 below are likewise stored as they are, without being clamped.
    ExpectRoundTrip(PlayerData(std::nullopt, std::nullopt), "player_null");
    ExpectRoundTrip(SampleInventory(), "inventory");
    EventData events;
    events.AddEvent("tree_shaking");
    ExpectRoundTrip(events, "events");
    ExpectRoundTrip(LandData{true, 17}, "land_3");
    ExpectRoundTrip(ConstractionData{-4}, "constraction_2");
    ExpectRoundTrip(BuildData{static_cast<BuildData::BuildType>(-1)}, "build_9");
    // Seven keys saved once each give seven files; a spare appears only when a key is saved again.
    EXPECT_EQ(Files().size(), 7u);
}

TEST_F(SaveManagerTest, SavingAgainReplacesTheFileWithTheLatestState) {
    LandData land{false, 100};
    SaveManager::SaveData(land, "land_0");
    land.Amount = 40;
    // SaveData hands back the very record it was given, not a copy, so the addresses are compared.
    EXPECT_EQ(&SaveManager::SaveData(land, "land_0"), &land);
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_0")->Amount, 40);
    // Nothing else is left behind but the previous version.
    EXPECT_EQ(Files(), (std::vector<std::string>{"land_0.data", "land_0.data.previous"}));
    std::string previous;
    ASSERT_TRUE(crumb::ReadWholeFile(folder / "land_0.data.previous", previous, nullptr));
    // The spare is decoded directly, because LoadData reads it only when the main file fails. A
    // failed decode is compared as a default record instead of being read through an empty
    // optional.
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
    // The second save creates a spare. Removal has to delete that too, or the next load would
    // bring the record back from it.
    SaveManager::SaveData(ConstractionData{6}, "constraction_1");
    SaveManager::RemoveData("constraction_1");
    EXPECT_FALSE(SaveManager::LoadData<ConstractionData>("constraction_1"));
    SaveManager::RemoveData("constraction_1");
    EXPECT_TRUE(Files().empty());
}

TEST_F(SaveManagerTest, AListShorterThanItsCapacityReadsBackWithItsEntriesOnly) {
    // Three entries in a list with room for eight: the count decides how many are read back, and
    // the capacity has to survive as well.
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
        // Offset 0x11 is 17, the last of the 18 bytes, and its value 0x1f is the 31 in the
        // message. The warning thus points at the first byte that made no sense.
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
    // The time in the name is exact only to the second, so two files set aside at once would
    // otherwise share a name and one would replace the other. Only the number of files is checked
    // here, as the second name need not fit the pattern above.
    crumb::MessageCapture quiet;
    EXPECT_FALSE(SaveManager::LoadData<InventoryData>("inventory"));
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(SaveManagerTest, ARecordOfAnotherTypeUnderAKeyReadsAsNothingAndIsKept) {
    // Saved only once, so there is no spare to fall back on and the load has to return nothing.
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
    // These compare pointers, not contents. If the repeated entry came back as two equal copies, a
    // change to the amount of one would no longer show in the other, and the comparison of whole
    // records alone might not tell.
    EXPECT_EQ(items[0], items[3]);
    EXPECT_EQ(items[2], items[4]);
    EXPECT_NE(items[0], items[2]);
    EXPECT_FALSE(items[1]);
}

TEST_F(SaveManagerTest, ASaveMakesAMissingDataFolderAgainPrivate) {
    // Two levels that do not exist yet, so that the save has to create the parent as well as the
    // folder itself.
    const fs::path nested = folder / "deeper" / "saves";
    crumb::SetDataFolderOverride(nested);
    SaveManager::SaveData(LandData{true, 5}, "land_1");
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_1").value_or(LandData{}).Amount, 5);
    fs::remove_all(folder);  // gone while the game runs
    SaveManager::SaveData(LandData{false, 6}, "land_1");
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_1").value_or(LandData{}).Amount, 6);
    // The mask keeps only the read, write and execute bits of owner, group and others, so a
    // special bit inherited from above does not matter. Both created levels must be open to their
    // owner alone.
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "deeper").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Each store call, wherever the game makes it, warns once and returns; at start and at quit the
// game plays on and every other record is still saved.
TEST_F(SaveManagerTest, AStoreThatCannotReachItsFolderWarnsOnceForEveryCall) {
    // A plain file stands where a parent folder is needed, so every path below it fails with "Not
    // a directory", whoever runs the test. Permissions could not do this, as root passes them.
    WriteRaw("plain", "not a folder");
    const fs::path saves = folder / "plain" / "saves";
    crumb::SetDataFolderOverride(saves);
    struct Case {
        const char* Call;
        std::function<void()> Run;
    };
    const std::vector<Case> cases = {
        {"save",
         [] {
             EXPECT_FALSE(SaveManager::TrySave(LandData{true, 5}, "land_1"));
         }},
        {"load", [] { EXPECT_FALSE(SaveManager::LoadData<LandData>("land_1")); }},
        {"remove", [] { SaveManager::RemoveData("constraction_1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        crumb::MessageCapture capture;
        EXPECT_NO_THROW(c.Run());
        // Exactly one: a call that tries several steps, such as making the folder and then the
        // file, must not report each failure separately.
        ASSERT_EQ(capture.Warnings().size(), 1u);
        const std::string warning = capture.Warnings()[0];
        EXPECT_NE(warning.find((folder / "plain").string()), std::string::npos) << warning;
        EXPECT_NE(warning.find("Not a directory"), std::string::npos) << warning;
    }
    // The file in the way must not be replaced by a folder to make room for the saves.
    EXPECT_EQ(Files(), std::vector<std::string>{"plain"});
    EXPECT_EQ(crumb::test::ReadFile(folder / "plain"), "not a folder");
}

// Keeps the order of the input, so names that come in sorted stay sorted and can be picked by
// index.
std::vector<std::string> NamesStartingWith(const std::vector<std::string>& names,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    std::copy_if(names.begin(), names.end(), std::back_inserter(out),
                 [&](const std::string& name) { return name.starts_with(prefix); });
    return out;
}

// The file holds the latest save, its spare the one before, until the file is damaged.
TEST_F(SaveManagerTest, ADamagedSaveComesBackFromTheVersionBeforeIt) {
    // Apply damages the main file after two good saves, and Says is the part of the warning that
    // must name this kind of damage.
    struct Case {
        const char* Damage;
        std::function<void(const fs::path&)> Apply;
        const char* Says;
    };
    // The same record as the second save below, so cutting it or adding to it gives a file that is
    // right up to the damage. The cases hold it by reference, so it has to outlive them.
    const std::string latest = EncodeSaveRecord(LandData{false, 60});
    const std::vector<Case> cases = {
        {"garbage", [](const fs::path& f) { crumb::test::WriteFile(f, "junk"); }, "offset 0x"},
        {"cut short", [&](const fs::path& f) { crumb::test::WriteFile(f, latest.substr(0, 30)); },
         "offset 0x"},
        {"bytes after the stream",
         [&](const fs::path& f) { crumb::test::WriteFile(f, latest + "tail"); },
         "4 bytes follow the end of the stream"},
        {"another record",
         [](const fs::path& f) {
             crumb::test::WriteFile(f, EncodeSaveRecord(ConstractionData{3}));
         },
         "not a LandData"},
        {"larger than any record",
         [](const fs::path& f) { fs::resize_file(f, SaveManager::MaxFileBytes + 1); },
         "is larger than 16777216 bytes"},
        {"a folder",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
             crumb::test::WriteFile(f / "inside", "kept");
         },
         "Is a directory"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Damage);
        // Each case has its own key, so files kept by an earlier case are not counted again.
        const std::string key = "land_" + std::to_string(number++);
        const fs::path file = folder / (key + ".data");
        SaveManager::SaveData(LandData{false, 100}, key);
        SaveManager::SaveData(LandData{false, 60}, key);
        c.Apply(file);
        // Zero stands for the folder case, which has no size of its own to compare; none of the
        // damaged files is empty.
        const auto damagedSize = fs::is_directory(file) ? 0 : fs::file_size(file);
        {
            crumb::MessageCapture capture;
            const auto loaded = SaveManager::LoadData<LandData>(key);
            ASSERT_TRUE(loaded);
            // The amount is 100, from the first save, because the damaged file held the 60. One
            // step of progress is lost, not the whole record.
            EXPECT_EQ(*loaded, (LandData{false, 100}));
            ASSERT_EQ(capture.Warnings().size(), 1u);
            const std::string warning = capture.Warnings()[0];
            EXPECT_NE(warning.find(c.Says), std::string::npos) << warning;
            EXPECT_NE(warning.find("restored the previous version"), std::string::npos) << warning;
        }
        // The damaged file is kept as it was; the restored one is the last good copy.
        const auto names = NamesStartingWith(Files(), key + ".");
        // Two names and no spare: the spare has moved into the place of the damaged file. The dot
        // after the key keeps land_1 from matching land_10, and in sorted order the restored file
        // comes before the one set aside.
        ASSERT_EQ(names.size(), 2u) << testing::PrintToString(names);
        EXPECT_EQ(names[0], key + ".data");
        ASSERT_TRUE(names[1].starts_with(key + ".data.corrupt-")) << names[1];
        if (damagedSize == 0) {
            EXPECT_EQ(crumb::test::ReadFile(folder / names[1] / "inside"), "kept");
        } else {
            EXPECT_EQ(fs::file_size(folder / names[1]), damagedSize);
        }
        // The next save keeps that copy as its spare until a newer one is in place.
        EXPECT_TRUE(SaveManager::TrySave(LandData{true, 0}, key));
        EXPECT_EQ(SaveManager::LoadData<LandData>(key), (LandData{true, 0}));
        // The restored 100 must have become the spare again, not the damaged bytes. Otherwise a
        // second accident right after this save would leave nothing to go back to.
        EXPECT_EQ(
            DecodeSaveRecord<LandData>(crumb::test::ReadFile(crumb::SpareFileOf(file)), nullptr),
            (LandData{false, 100}));
    }
}

TEST_F(SaveManagerTest, WhenTheSpareIsDamagedTooBothAreKeptAndTheRecordStartsAnew) {
    SaveManager::SaveData(LandData{false, 100}, "land_0");
    SaveManager::SaveData(LandData{false, 60}, "land_0");
    WriteRaw("land_0.data", "junk");
    WriteRaw("land_0.data.previous", "older junk");
    {
        crumb::MessageCapture capture;
        EXPECT_FALSE(SaveManager::LoadData<LandData>("land_0"));
        ASSERT_EQ(capture.Warnings().size(), 1u);
        // Both files fail here, yet the call still gives a single warning that covers the two of
        // them.
        EXPECT_TRUE(capture.Warned("is unreadable too")) << capture.Warnings()[0];
    }
    SaveManager::SaveData(LandData{false, 40}, "land_0");
    // Saved twice, because the second save is the one that fills the name of the spare. Neither
    // may overwrite the damaged files that were set aside.
    SaveManager::SaveData(LandData{false, 30}, "land_0");
    std::vector<std::string> kept;
    for (const auto& name : Files()) {
        if (name.find(".corrupt-") != std::string::npos)
            kept.push_back(crumb::test::ReadFile(folder / name));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"junk", "older junk"}));
    EXPECT_EQ(SaveManager::LoadData<LandData>("land_0"), (LandData{false, 30}));
}

// Saves kept in a synced folder: the data folder holds a link to each file there.
TEST_F(SaveManagerTest, ASaveFileThatIsALinkIsSavedEveryTime) {
    const fs::path synced = folder / "synced";
    fs::create_directory(synced);
    fs::create_directory(folder / "saves");
    crumb::SetDataFolderOverride(folder / "saves");
    // The target does not exist yet, so the first save has to create it through a dangling link,
    // and the next two replace an existing file.
    fs::create_symlink(synced / "player.data", folder / "saves" / "player.data");
    crumb::MessageCapture capture;
    for (float x : {1.0f, 2.0f, 3.0f}) {
        const PlayerData pose(std::vector<float>{x, 0, 0}, std::vector<float>{0, 0, 0});
        EXPECT_TRUE(SaveManager::TrySave(pose, "player"));
        EXPECT_EQ(SaveManager::LoadData<PlayerData>("player"), pose);
        // Read at the target itself, which shows that the save went through the link instead of
        // putting a new file in its place.
        EXPECT_EQ(
            DecodeSaveRecord<PlayerData>(crumb::test::ReadFile(synced / "player.data"), nullptr),
            pose);
    }
    EXPECT_TRUE(capture.Warnings().empty()) << testing::PrintToString(capture.Warnings());
    EXPECT_TRUE(fs::is_symlink(folder / "saves" / "player.data"));
    // For a linked save no spare is left beside the link, unlike for an ordinary file.
    EXPECT_EQ(NamesIn(folder / "saves"), std::vector<std::string>{"player.data"});
    SaveManager::RemoveData("player");
    EXPECT_FALSE(SaveManager::LoadData<PlayerData>("player"));
    // Removal has to reach the target, since deleting the link alone would leave the record in the
    // synced folder.
    EXPECT_FALSE(fs::exists(synced / "player.data"));
}

// Readers refuse such text, so the record written with it would be lost at the next load.
TEST_F(SaveManagerTest, TextThatIsNotUtf8IsRepairedBeforeItIsWritten) {
    struct Case {
        const char* What;
        std::string Text;
        std::string Stored;
    };
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    // A broken sequence becomes one replacement mark, not one for each byte: the two bytes of the
    // overlong form give a single mark. That literal is written in two pieces because a hex escape
    // would otherwise take the following b as another digit.
    const std::vector<Case> cases = {
        {"well formed", "Bread \xC3\xA9", "Bread \xC3\xA9"},
        {"a stray byte", "Coin\xFF", "Coin" + bad},
        {"a lone continuation", "\x80Wood", bad + "Wood"},
        {"cut short", "Rye\xE2\x82", "Rye" + bad},
        {"overlong",
         "a\xC0\xAF"
         "b",
         "a" + bad + "b"},
        {"a surrogate", "\xED\xA0\x80", bad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80!", bad + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        InventoryData inventory;
        inventory.FindItem(c.Text).Amount = 7;
        EventData events;
        events.AddEvent(c.Text);
        // The text is repaired on the way to disk, so the records in memory keep the broken text
        // and only the loaded ones are compared with Stored.
        SaveManager::SaveData(inventory, "inventory");
        SaveManager::SaveData(events, "events");
        crumb::MessageCapture capture;
        const auto items = SaveManager::LoadData<InventoryData>("inventory");
        const auto names = SaveManager::LoadData<EventData>("events");
        ASSERT_TRUE(items && names) << testing::PrintToString(capture.Warnings());
        EXPECT_EQ(items->Items()[0]->Name, c.Stored);
        EXPECT_EQ(items->Items()[0]->Amount, 7);
        EXPECT_EQ(names->Events()[0], c.Stored);
    }
}

// Root passes every permission check; for the life of this object, this thread does not.
class WithoutPermissionOverride {
public:
    // Clears the three capabilities from the effective set only. They stay in the permitted set,
    // which is what allows the destructor to raise them again. The sets are stored as two words of
    // 32 bits, so cap / 32 picks the word and cap % 32 the bit; these three have the numbers 1, 2
    // and 3 and all fall in the first word. An ordinary user does not hold them, and for that user
    // nothing changes.
    WithoutPermissionOverride() {
        ::syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        ::syscall(SYS_capset, &header, reduced);
    }
    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &header, saved); }
    // A copy would restore the saved state when it dies, while the original still relies on the
    // reduced one.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // The process id 0 means the calling thread, so other threads keep their capabilities.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
};

// The content of every file below `folder`, whatever its name: what a run may move but must
// never lose. A large file counts by its size.
std::multiset<std::string> ContentsBelow(const fs::path& folder) {
    // A multiset, so that two files with equal content count twice and losing one of them is
    // noticed.
    std::multiset<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const auto size = entry.file_size();
        contents.insert(size > 4096 ? "size " + std::to_string(size)
                                    : crumb::test::ReadFile(entry.path()));
    }
    return contents;
}

// No warning for `says` null; else exactly one, naming the folder and giving the reason.
void ExpectOneWarningSaying(const crumb::MessageCapture& capture, const char* says,
                            const fs::path& folder) {
    const auto warnings = capture.Warnings();
    // A failed ASSERT returns from this helper, so the first warning is never read from an empty
    // list.
    ASSERT_EQ(warnings.size(), says ? 1u : 0u) << testing::PrintToString(warnings);
    if (!says) return;
    EXPECT_NE(warnings[0].find(says), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(folder.string()), std::string::npos) << warnings[0];
}

// What a start and a pause do to one record, in a data folder in a poor state.
TEST_F(SaveManagerTest, ADamagedDataFolderIsToldOnceForEachCallAndNothingInItIsLost) {
    struct Case {
        const char* State;
        std::function<void(const fs::path& saves)> Make;
        std::optional<LandData> Loaded;
        const char* LoadSays;  // nullptr: the load is quiet
        const char* SaveSays;  // nullptr: the save is written
    };
    const LandData good{true, 7};
    // The cases differ in what can still be done. In a folder without write permission files can
    // be read but not created or renamed, so loads succeed and saves fail. Where only the save
    // itself is in the way, it can be set aside and the new save is written. Make runs with full
    // permissions, before they are dropped for the calls under test.
    const std::vector<Case> cases = {
        {"read-only",
         [&](const fs::path& saves) {
             SaveManager::SaveData(LandData{true, 8}, "land_0");
             // The good record is saved last, so it is the main file and loads without a warning.
             SaveManager::SaveData(good, "land_0");
             fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);
         },
         good, nullptr, "Permission denied"},
        {"read-only, with a damaged save",
         [&](const fs::path& saves) {
             // The order is the other way round here: the good record is saved first and becomes
             // the spare, then the later one is damaged. The load must still return the spare
             // although it cannot move anything.
             SaveManager::SaveData(good, "land_0");
             SaveManager::SaveData(LandData{true, 8}, "land_0");
             crumb::test::WriteFile(saves / "land_0.data", "junk");
             fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);
         },
         good, "Permission denied", "Permission denied"},
        {"a folder where the save should be",
         [](const fs::path& saves) {
             fs::create_directories(saves / "land_0.data");
             crumb::test::WriteFile(saves / "land_0.data" / "notes", "mine");
         },
         std::nullopt, "Is a directory", nullptr},
        {"missing", [](const fs::path&) {}, std::nullopt, nullptr, nullptr},
        {"a file where the folder should be",
         [](const fs::path& saves) {
             fs::create_directories(saves.parent_path());
             crumb::test::WriteFile(saves, "a file, not a folder");
         },
         std::nullopt, "Not a directory", "Not a directory"},
        {"a huge file where the save should be",
         [](const fs::path& saves) {
             fs::create_directories(saves);
             crumb::test::WriteFile(saves / "land_0.data", "");
             // 2 << 30 is 2 GiB, 128 times the limit of 16777216 bytes, and would overflow a plain
             // int, hence the wider type. Only the size is set and no data is written.
             fs::resize_file(saves / "land_0.data", uintmax_t{2} << 30);
         },
         std::nullopt, "is larger than", nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.State);
        // The numbered parent does not exist either, so in the case that makes nothing the save
        // has to create two levels.
        const fs::path saves = folder / std::to_string(number++) / "saves";
        crumb::SetDataFolderOverride(saves);
        c.Make(saves);
        // Taken over the whole temporary folder, so what earlier cases left is guarded too.
        const auto before = ContentsBelow(folder);
        {
            // Lives only in this block, so the checks and the restoring of permissions after it
            // run with the full rights again.
            const WithoutPermissionOverride asAPlayer;
            crumb::MessageCapture load;
            EXPECT_EQ(SaveManager::LoadData<LandData>("land_0"), c.Loaded);
            // Checked before the second capture begins, so the warnings of the load and of the
            // save are counted apart.
            ExpectOneWarningSaying(load, c.LoadSays, saves);
            crumb::MessageCapture save;
            EXPECT_EQ(SaveManager::TrySave(LandData{false, 1}, "land_0"), c.SaveSays == nullptr);
            ExpectOneWarningSaying(save, c.SaveSays, saves);
        }
        std::error_code ignored;  // only the read-only folder needs it back
        // Without write permission on the folder an ordinary user could not delete the files in it
        // afterwards.
        fs::permissions(saves, fs::perms::owner_all, fs::perm_options::add, ignored);
        const auto after = ContentsBelow(folder);
        // Both sets iterate in sorted order, as includes requires. New files are allowed, but each
        // earlier content must still be there at least as many times as before.
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << testing::PrintToString(before) << " went to " << testing::PrintToString(after);
    }
}

// A small file system of its own, filled up; where mounting is not allowed the test is skipped.
TEST_F(SaveManagerTest, ASaveOnAFullDiskFailsOnceAndKeepsTheLastOne) {
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // Used as a scope guard: it unmounts on every way out of the test, before the fixture's
    // temporary folder is destroyed. It points at disk, which is declared earlier and so outlives
    // it.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> unmount(
        &disk, [](const fs::path* mounted) { ::umount(mounted->c_str()); });
    crumb::SetDataFolderOverride(disk);
    InventoryData small = SampleInventory();
    SaveManager::SaveData(small, "inventory");
    // Saved twice, so the file and its spare both exist before the space runs out.
    SaveManager::SaveData(small, "inventory");
    {
        // The block closes the file before the unmount, which would fail as busy with a file still
        // open.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing each block brings a full disk to light at once: the failed flush marks the
        // stream bad and the next write ends the loop.
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    InventoryData large = small;
    for (int i = 0; i < 400; ++i)
        large.FindItem("Good " + std::to_string(i)).Amount = i;  // many pages of text
    crumb::MessageCapture capture;
    EXPECT_FALSE(SaveManager::TrySave(large, "inventory"));
    ExpectOneWarningSaying(capture, "No space left on device", disk);
    // The failed save must leave the earlier record in place and whole, not a file cut off where
    // the space ended.
    EXPECT_EQ(SaveManager::LoadData<InventoryData>("inventory"), small);
}

TEST_F(SaveManagerTest, KeysThatCouldLeaveTheDataFolderAreRefused) {
    // The last key has its length given, because a string built from the literal alone would end
    // at the zero byte and become a plain "a". A refused key throws, whereas a folder that cannot
    // be reached only warns.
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
    // The angle has to come back as 200 and not as the equal turn of -160. The tolerance allows
    // for rounding on the way through the quaternion.
    EXPECT_NEAR((*player.Rotation)[1], 200.0f, 1e-3f);
    EXPECT_NEAR((*player.Rotation)[2], 30.0f, 1e-3f);
}

TEST(SaveRecordsTest, APoseThatCannotPlaceThePlayerIsFound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> Position, Rotation;
        const char* Fault;      // nullptr: usable
        const char* NonFinite;  // nullptr: every number finite
    };
    // A number can be finite and still be refused, so the two checks differ: 1e30 is a fault of
    // the pose but not a non-finite number. The heights -49.5 and -51 lie on either side of the
    // lowest one accepted.
    const std::vector<Case> cases = {
        {{1, 0, -3}, {0, 270, 0}, nullptr, nullptr},
        {{1, -49.5f, 0}, {0, 0, 0}, nullptr, nullptr},  // down a slope, still on the map
        {{nan, 0, 0}, {0, 0, 0}, "Position[0] is nan", "Position[0] is nan"},
        {{0, 0, 0}, {0, -inf, 0}, "Rotation[1] is -inf", "Rotation[1] is -inf"},
        {{0, 0, 1e30f}, {0, 0, 0}, "Position[2] is 1e+30", nullptr},
        {{0, 0, 0}, {0, 0, 3e7f}, "Rotation[2] is 3e+07", nullptr},
        {{2, -51, 2}, {0, 0, 0}, "Position[1] is -51, far below the ground", nullptr},
    };
    for (const Case& c : cases) {
        const PlayerData pose(c.Position, c.Rotation);
        SCOPED_TRACE(testing::PrintToString(c.Position) + testing::PrintToString(c.Rotation));
        const auto fault = pose.PoseFault();
        if (c.Fault) {
            // Only the start of the message is compared, and a pose without a fault counts as
            // empty text, which fails the check.
            EXPECT_TRUE(fault.value_or("").starts_with(c.Fault)) << fault.value_or("none");
        } else {
            EXPECT_FALSE(fault) << *fault;
        }
        EXPECT_EQ(pose.NonFiniteNumber(),
                  c.NonFinite ? std::optional<std::string>(c.NonFinite) : std::nullopt);
    }
    // Lists of other lengths are their owner's to fill in.
    EXPECT_FALSE(PlayerData(std::nullopt, std::vector<float>{}).PoseFault());
}

// Capacity and version follow the runtime's list, so our files match the ones it writes.
TEST(SaveRecordsTest, InventoryListGrowsAndCountsChangesLikeTheRuntimeList) {
    InventoryData inventory;
    for (const char* name : {"Coin", "Wood", "Wheat", "Corn", "Rye"})
        inventory.FindItem(name);
    // The fifth entry no longer fits in four places, so the capacity doubles to 8, while the
    // version counts one change for each add.
    EXPECT_EQ(inventory.Items().Capacity(), 8);
    EXPECT_EQ(inventory.Items().Version(), 5);
    auto& coin = inventory.FindItem("Coin");
    coin.Amount = 9;
    inventory.SetItem(coin);  // a remove and an add
    EXPECT_EQ(inventory.Items().Version(), 7);
    // Being removed and added again moves Coin from the front to the last of the five places.
    EXPECT_EQ(inventory.Items()[4]->Name, "Coin");
    EXPECT_EQ(&inventory.FindItem("Coin"), &coin);  // the entry the caller holds stays valid
    inventory.RemoveItem(coin);
    EXPECT_EQ(inventory.Items().Count(), 4);
    // Looking up the removed name makes a fresh entry with amount 0, which shows that the 9 went
    // with the old one.
    EXPECT_EQ(inventory.FindItem("Coin").Amount, 0);
}

}  // namespace
