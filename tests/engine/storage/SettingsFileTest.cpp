// The player's settings file: choices come back in the next run, and a damaged file is told of
// with its name and place, left alone while nothing changes, and moved aside, never written over,
// when something does.

#include "engine/storage/SettingsFile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

// The order matters, because Choice returns an index into this list: the default 1 is "medium" and
// a stored "large" comes back as 2.
constexpr std::array<std::string_view, 3> Sizes = {"small", "medium", "large"};

bool AnyContains(const std::vector<std::string>& texts, std::string_view part) {
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

TEST(SettingsFile, ChoicesComeBackAndAMissingFileKeepsTheDefaults) {
    crumb::test::TempFolder temp("settings-file");
    // The folder does not exist yet, so Load has to cope with that and Save has to create it.
    const fs::path folder = temp.Path() / "not-yet-made";
    crumb::SettingsFile first(folder, "settings.json");
    first.Load();
    EXPECT_TRUE(first.Bool("reducedMotion", true));
    EXPECT_EQ(first.Choice("size", Sizes, 1), 1u);
    // Both new values differ from the defaults passed to the getters, otherwise the second run
    // could not tell a stored choice from a fallback.
    first.Set("reducedMotion", false);
    first.Set("size", "large");
    ASSERT_TRUE(first.Save());

    // A second object on the same path stands in for the next run, with only the file on disk
    // linking the two.
    crumb::SettingsFile next(folder, "settings.json");
    next.Load();
    EXPECT_FALSE(next.Bool("reducedMotion", true));
    EXPECT_EQ(next.Choice("size", Sizes, 1), 2u);
    EXPECT_TRUE(next.TakeProblems().empty());
    EXPECT_FALSE(next.Damaged());
}

TEST(SettingsFile, ADamagedFileIsToldOfKeptAndMovedAsideOnTheNextChange) {
    struct Case {
        const char* Text;
        const char* Says;  // in the one problem, after the file's name
    };
    const Case cases[] = {
        {"{\"size\": \"large\",\n \"reducedMotion\": tru}", "settings.json:2:22: not valid JSON"},
        {"[\"large\"]", "settings.json:1:1: expected a JSON object"},
        {"{\"size\": 1e999}", "settings.json: holds a number too large"},
        {"{\"size\": \"huge\"}",
         "settings.json: \"size\" should be one of \"small\", \"medium\" or "
         "\"large\""},
        {"{\"reducedMotion\": \"yes\"}",
         "settings.json: \"reducedMotion\" should be true or false"},
        {"{\"size\": [\"large\"]}", "settings.json: \"size\" should be true or false, a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        crumb::test::TempFolder temp("settings-file");
        const fs::path file = temp.Write("settings.json", c.Text);
        crumb::SettingsFile settings(temp.Path(), "settings.json");
        settings.Load();
        EXPECT_FALSE(settings.Bool("reducedMotion", false));
        // The default is expected even for the first text, whose "size" is well formed, so nothing
        // is taken from a file that does not parse.
        EXPECT_EQ(settings.Choice("size", Sizes, 1), 1u);
        // Must come after the two getters: Load is never told the allowed sizes, so a message that
        // lists them can only arise once Choice is asked.
        const std::vector<std::string> problems = settings.TakeProblems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(temp.Path().string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.Says), std::string::npos) << problems[0];
        EXPECT_TRUE(settings.Damaged());
        EXPECT_EQ(crumb::test::ReadFile(file), c.Text) << "nothing changed, nothing written";

        settings.Set("size", "small");
        fs::path movedTo;
        ASSERT_TRUE(settings.Save(&movedTo));
        EXPECT_EQ(movedTo.parent_path(), temp.Path());
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. What follows the prefix is left open.
        EXPECT_EQ(movedTo.filename().string().rfind("settings.json.corrupt-", 0), 0u);
        EXPECT_EQ(crumb::test::ReadFile(movedTo), c.Text);
        // Reading again shows that the new file replaced the damaged one: "small" is index 0, and
        // the damaged state is cleared.
        settings.Load();
        EXPECT_EQ(settings.Choice("size", Sizes, 1), 0u);
        EXPECT_FALSE(settings.Damaged());
        EXPECT_FALSE(AnyContains(settings.TakeProblems(), "settings.json"));
    }
}

}  // namespace
