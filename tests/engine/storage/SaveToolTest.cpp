// crumbfield-save, run as a program: dump, write and check, and their exit codes.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "game/core/SaveRecords.hpp"
#include "tests/engine/storage/TestFiles.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using crumb::test::FixtureFolder;
using crumb::test::RunCommand;
using nlohmann::json;

// Points into the build tree, so the tests run the program that was just built and not an
// installed copy.
std::string Tool() {
    return (fs::path(CRUMB_BINARY_DIR) / "app" / "crumbfield-save" / "crumbfield-save").string();
}

struct Outcome {
    int Exit;
    std::string Out;  // standard output, then standard error
};

// The arguments are pasted into a shell line as they stand, so a path among them must hold no
// spaces or shell characters. Exit starts at -1, which none of the expected codes equals.
Outcome RunTool(const std::string& arguments) {
    int exit = -1;
    std::string out = RunCommand(Tool() + " " + arguments + " 2>&1", exit);
    return {exit, out};
}

TEST(SaveTool, DumpPrintsTheRecordAsJson) {
    for (const char* file :
         {"Crumbfield/inventory_cap8_count3.data", "GameScripts/events.data",
          "variants/types_when_needed/land_0.data", "Crumbfield/build_type_negative.data"}) {
        SCOPED_TRACE(file);
        const auto outcome = RunTool("dump " + (FixtureFolder() / file).string());
        // Has to stop the test on failure: the output would then hold an error message, and
        // parsing it as JSON below would throw.
        ASSERT_EQ(outcome.Exit, 0) << outcome.Out;
        const auto& fixtures = crumb::test::Fixtures();
        const auto fixture = std::find_if(fixtures.begin(), fixtures.end(),
                                          [&](const auto& f) { return f.File == file; });
        // Guards the dereference on the next line, should a listed file have no manifest entry.
        ASSERT_NE(fixture, fixtures.end());
        const json entry = fixture->Entry["value"];
        const json dumped = json::parse(outcome.Out);
        EXPECT_EQ(dumped["value"], entry);
        EXPECT_TRUE(dumped["type"].is_string());
    }
}

TEST(SaveTool, DumpOfADamagedFileNamesTheFileAndThePlace) {
    const auto file = (FixtureFolder() / "invalid" / "dangling_reference.data").string();
    const auto outcome = RunTool("dump " + file);
    // Exit code 1 means the file was read and found bad. Code 2, tested further down, is for input
    // or arguments the tool cannot use.
    EXPECT_EQ(outcome.Exit, 1);
    EXPECT_NE(outcome.Out.find(file), std::string::npos) << outcome.Out;
    EXPECT_NE(outcome.Out.find("offset 0x"), std::string::npos) << outcome.Out;
}

TEST(SaveTool, WriteMakesTheFileTheRuntimeWould) {
    crumb::test::TempFolder temp;
    const auto out = temp.Path() / "land_0.data";
    int exit = -1;
    // Standard error is not redirected here, so a message from the tool cannot end up inside the
    // data file. The status is that of the last command in the pipe, which is the tool's write.
    RunCommand("echo '{\"IsOpen\": false, \"Amount\": 250}' | " + Tool() + " write LandData > " +
                   out.string(),
               exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(crumb::test::ReadFile(out),
              crumb::test::ReadFile(FixtureFolder() / "Crumbfield" / "land_0.data"));
    // dump's output is accepted as input too
    RunCommand(Tool() + " dump " + out.string() + " | " + Tool() + " write LandData > " +
                   (temp.Path() / "again.data").string(),
               exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(crumb::test::ReadFile(temp.Path() / "again.data"), crumb::test::ReadFile(out));
}

TEST(SaveTool, BadInputIsAUsageErrorThatNamesThePlace) {
    struct Case {
        const char* Type;
        const char* Json;
        const char* Says;
    } cases[] = {
        {"LandData", "{\"IsOpen\": true,", "standard input: invalid JSON at byte"},
        {"LandData", "{\"IsOpen\": 1, \"Amount\": 2}", "IsOpen: expected true or false"},
        {"InventoryData", "{\"items\": [{\"Name\": \"Coin\", \"Amount\": 1e40}]}",
         "items[0].Amount: expected a 32-bit integer"},
        {"PlayerData", "{\"Position\": [1, \"x\"], \"Rotation\": null}",
         "Position[1]: expected a float"},
        {"Granary", "{}", "unknown record type 'Granary'"},
    };
    // Says is searched for as a part of the output. The expected texts give the path to the bad
    // member, down to the list index: in "items[0].Amount" the value 1e40 is no 32-bit integer,
    // and in "Position[1]" the second element is a string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        int exit = -1;
        // The order of the redirects matters: standard error is first joined to the captured pipe,
        // and only then is standard output thrown away. Swapped, both would be lost. The JSON sits
        // in single quotes, so a case must not contain one.
        const std::string out = RunCommand("printf '%s' '" + std::string(c.Json) + "' | " + Tool() +
                                               " write " + c.Type + " 2>&1 >/dev/null",
                                           exit);
        EXPECT_EQ(exit, 2);
        EXPECT_NE(out.find(c.Says), std::string::npos) << out;
    }
    EXPECT_EQ(RunTool("frobnicate").Exit, 2);
    EXPECT_EQ(RunTool("dump").Exit, 2);
    // A folder that cannot be opened is a usage error, kept apart from the 1 that reports a bad
    // file.
    EXPECT_EQ(RunTool("check /no/such/folder").Exit, 2);
}

TEST(SaveTool, CheckReportsEveryFileAsOkOrWithItsReason) {
    crumb::test::TempFolder temp;
    fs::copy_file(FixtureFolder() / "Crumbfield" / "player.data", temp.Path() / "player.data");
    fs::copy_file(FixtureFolder() / "Crumbfield" / "events.data", temp.Path() / "events.data");
    auto outcome = RunTool("check " + temp.Path().string());
    EXPECT_EQ(outcome.Exit, 0) << outcome.Out;
    // Compared as a whole, so it also fixes the order: events comes before player although player
    // was copied first.
    EXPECT_EQ(outcome.Out, "events.data: ok (EventData)\nplayer.data: ok (PlayerData)\n");

    // The damaged stream is stored under a name that sorts between the other two, so the "ok"
    // expected for player.data shows that a bad file does not end the run.
    fs::copy_file(FixtureFolder() / "invalid" / "truncated_half.data",
                  temp.Path() / "inventory.data");
    outcome = RunTool("check " + temp.Path().string());
    EXPECT_EQ(outcome.Exit, 1);
    EXPECT_NE(outcome.Out.find("inventory.data: offset 0x"), std::string::npos) << outcome.Out;
    EXPECT_NE(outcome.Out.find("player.data: ok"), std::string::npos) << outcome.Out;
}

// What the game would refuse at its next start, check reports too.
TEST(SaveTool, CheckFlagsWhatTheGameWouldRefuse) {
    // The cases capture these two by reference, which holds because the lambdas run before the
    // test body ends.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* What;
        // Creates the file at the path it is given. The loop passes player.data in each case,
        // whatever the content.
        std::function<void(const fs::path&)> Write;
        const char* Says;
    };
    const std::vector<Case> cases = {
        {"a NaN",
         [&](const fs::path& f) {
             // Encoding accepts the NaN without complaint, so it is up to check to find it. Index
             // 1 is the second element.
             crumb::test::WriteFile(f, EncodeSaveRecord(PlayerData(std::vector<float>{0, nan, 0},
                                                                   std::vector<float>{0, 0, 0})));
         },
         "player.data: holds a number that is not finite (Position[1] is nan)"},
        {"an infinity",
         [&](const fs::path& f) {
             crumb::test::WriteFile(f, EncodeSaveRecord(PlayerData(std::vector<float>{0, 0, 0},
                                                                   std::vector<float>{inf, 0, 0})));
         },
         "player.data: holds a number that is not finite (Rotation[0] is inf)"},
        {"bytes after the stream",
         [](const fs::path& f) {
             // This is a land stream under the player's name, yet the expected message is about
             // the extra bytes, so those are reported ahead of the mismatched type.
             crumb::test::WriteFile(f, crumb::test::ReadFile(FixtureFolder() / "invalid" /
                                                             "land_0_trailing_garbage.data"));
         },
         "player.data: offset 0x86: 277 bytes follow the end of the stream"},
        {"a huge file",
         [](const fs::path& f) {
             crumb::test::WriteFile(f, "");
             // Grows the empty file to 3 GiB without writing the content. The uintmax_t is needed
             // because 3 shifted by 30 does not fit a 32-bit int. The limit in the expected
             // message is 16 MiB.
             fs::resize_file(f, uintmax_t{3} << 30);
         },
         "is larger than 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new folder for each case, so the exit code reflects that case's file alone.
        crumb::test::TempFolder temp;
        c.Write(temp.Path() / "player.data");
        const auto outcome = RunTool("check " + temp.Path().string());
        EXPECT_EQ(outcome.Exit, 1);
        EXPECT_NE(outcome.Out.find(c.Says), std::string::npos) << outcome.Out;
    }
}

}  // namespace
