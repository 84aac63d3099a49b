// Where the data folder is: override, then environment, then the platform's folder, then the
// fallbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "engine/storage/DataFolder.hpp"
#include "tests/engine/storage/TestFiles.hpp"
#include "tests/support/ScopedAppIdentity.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

// The result of stat is not checked, but the struct starts zeroed, so a missing path gives mode 0,
// which matches none of the modes expected here.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Points every source at a temporary folder, so nothing reaches the real home. The app is
// Orchard: its variable is ORCHARD_DATA_DIR and its folder "orchard".
class DataFolderTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last and the folder outlasts the identity.
    crumb::test::TempFolder temp;
    crumb::test::ScopedAppIdentity identity;
    void SetUp() override {
        ::setenv("HOME", (temp.Path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp.Path() / "xdg").c_str(), 1);
        ::unsetenv("ORCHARD_DATA_DIR");
        crumb::SetPlatformDataFolder({});  // also forgets the folder found before
    }
    // Override and platform callback outlive a test, and the callbacks set here capture the test's
    // locals or the fixture, so they must be dropped before the next test runs.
    void TearDown() override {
        crumb::ClearDataFolderOverride();
        crumb::SetPlatformDataFolder({});
    }
};

TEST_F(DataFolderTest, TheOverrideComesFirstThenTheEnvironmentThenThePlatform) {
    const fs::path platform = crumb::DataFolder();
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // the xdg folder.
    EXPECT_EQ(platform.string().rfind((temp.Path() / "xdg").string(), 0), 0u) << platform;
    EXPECT_TRUE(fs::is_directory(platform));

    ::setenv("ORCHARD_DATA_DIR", (temp.Path() / "env").c_str(), 1);
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "env");
    crumb::SetDataFolderOverride(temp.Path() / "override");
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "override");
    crumb::ClearDataFolderOverride();
    // Clearing the override must bring back the environment's folder, not keep the last answer.
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "env");
}

TEST_F(DataFolderTest, ThePlatformFolderHandedInIsAskedOnlyWhenNeededAndOnce) {
    int asked = 0;
    crumb::SetPlatformDataFolder([&] {
        ++asked;
        return temp.Path() / "pref";
    });
    ::setenv("ORCHARD_DATA_DIR", (temp.Path() / "env").c_str(), 1);
    // With the variable set the callback must not run at all, hence the count of 0.
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "env");
    EXPECT_EQ(asked, 0);
    ::unsetenv("ORCHARD_DATA_DIR");
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "pref");
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "pref");
    // Two lookups gave the folder but the callback ran once, so the first answer was remembered.
    EXPECT_EQ(asked, 1);

    // A platform without such a folder leaves the fallbacks.
    crumb::SetPlatformDataFolder([] { return fs::path(); });
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "xdg" / "orchard");
}

TEST_F(DataFolderTest, TheFallbacksUseTheAppsFolderNameUnderXdgOrHome) {
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "xdg" / "orchard");
    ::unsetenv("XDG_DATA_HOME");
    // Without this the xdg folder found by the lookup above could be returned again, and the
    // change to the environment would go unseen.
    crumb::SetPlatformDataFolder({});
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "home" / ".local" / "share" / "orchard");
}

// Nothing falls back to a made-up name: an app that names no folder needs the platform's.
TEST_F(DataFolderTest, AnAppWithoutNamesReadsNoVariableAndHasNoFallback) {
    // Replaces the fixture's identity until the end of the test, so the variable set next belongs
    // to no app name.
    const crumb::test::ScopedAppIdentity nameless{{}};
    ::setenv("ORCHARD_DATA_DIR", (temp.Path() / "env").c_str(), 1);
    crumb::SetPlatformDataFolder([&] { return temp.Path() / "pref"; });
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "pref");

    crumb::SetPlatformDataFolder([] { return fs::path(); });
    // Written as try and catch because the message is checked too: it has to name the call that
    // would give the app its names. An exception of another type escapes and GoogleTest reports it
    // as a failure.
    try {
        crumb::DataFolder();
        ADD_FAILURE() << "a data folder without a name";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("SetAppIdentity"));
    }
}

TEST_F(DataFolderTest, FoldersItCreatesArePrivateAndExistingOnesAreLeftAlone) {
    fs::create_directories(temp.Path() / "shared");
    // Set explicitly because the mode create_directories gives depends on the umask.
    fs::permissions(temp.Path() / "shared", fs::perms(0755));
    crumb::SetDataFolderOverride(temp.Path() / "shared" / "a" / "b");
    // The lookup itself makes the folders, so it has to come before the mode checks. "a" and "b"
    // are new and get 0700, while "shared" keeps 0755.
    EXPECT_EQ(crumb::DataFolder(), temp.Path() / "shared" / "a" / "b");
    EXPECT_EQ(ModeOf(temp.Path() / "shared" / "a"), 0700u);
    EXPECT_EQ(ModeOf(temp.Path() / "shared" / "a" / "b"), 0700u);
    EXPECT_EQ(ModeOf(temp.Path() / "shared"), 0755u);
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsAnError) {
    // A regular file cannot have a folder beneath it, so creation fails even for a user whom
    // permissions would not stop.
    crumb::test::WriteFile(temp.Path() / "file", "x");
    crumb::SetDataFolderOverride(temp.Path() / "file" / "saves");
    // Setting the override succeeds; the error appears only when the folder is asked for.
    EXPECT_THROW(crumb::DataFolder(), std::runtime_error);
}

}  // namespace
