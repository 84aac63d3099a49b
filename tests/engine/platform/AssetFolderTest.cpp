#include "engine/platform/app/AssetFolder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

namespace fs = std::filesystem;

const fs::path Marker = fs::path("scenes") / "Main.json";

class AssetFolderTest : public ::testing::Test {
protected:
    const test::TempFolder temp{"crumb-asset-folder"};
    const fs::path root = temp.Path();

    // An assets folder that counts as one (it has the marker), or only looks like one.
    void Assets(const std::string& folder, bool real = true) {
        temp.Write(folder + "/" + (real ? Marker.string() : "scenes/Other.json"), "{}");
    }
    std::optional<fs::path> Find(const std::string& executable) {
        return FindAssetFolder(AssetFolderCandidates(root / executable, "game"), Marker);
    }
};

TEST_F(AssetFolderTest, ABuildTreesExecutableFindsTheSourceTreesAssets) {
    Assets("repo/assets");
    Assets("repo/build/dev/assets", false);  // an assets folder without the scenes is passed by
    EXPECT_EQ(Find("repo/build/dev/app/game/game"), root / "repo/assets");
    // Five levels up is too far to be the executable's own tree.
    EXPECT_EQ(Find("repo/build/dev/app/game/deeper/game"), std::nullopt);
}

TEST_F(AssetFolderTest, TheFolderBesideTheExecutableComesBeforeItsParents) {
    Assets("repo/assets");
    Assets("repo/copy/assets");
    EXPECT_EQ(Find("repo/copy/game"), root / "repo/copy/assets");
}

TEST_F(AssetFolderTest, AnInstalledExecutableFindsTheSharedAssets) {
    Assets("prefix/share/game/assets");
    Assets("prefix/share/other/assets");
    EXPECT_EQ(Find("prefix/bin/game"), root / "prefix/share/game/assets");
    EXPECT_EQ(Find("elsewhere/bin/game"), std::nullopt);
}

TEST(AssetFolderCandidatesTest, TheSearchStopsAtTheRoot) {
    EXPECT_EQ(AssetFolderCandidates("/game", "game"),
              (std::vector<fs::path>{"/assets", "/share/game/assets"}));
}

TEST(ExecutablePathTest, IsThisProcesssFile) {
    fs::path self = ExecutablePath("ignored");
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_EQ(self.filename(), "PlatformTest");
}

}  // namespace
}  // namespace crumb
