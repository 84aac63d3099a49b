#pragma once
// Finding an app's assets folder from where its executable is, so that a build tree, an
// installed copy and a copied folder each find their own.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace crumb {

// The places an assets folder may be, most likely first: `assets/` beside the executable and
// beside each of its folder's parents up to `parents` levels up (a build tree's
// build/PRESET/app/NAME/NAME reaches the source tree's), then the install location
// ../share/APPFOLDER/assets beside the executable's folder.
std::vector<std::filesystem::path> AssetFolderCandidates(const std::filesystem::path& executable,
                                                         std::string_view appFolder,
                                                         int parents = 4);

// The first candidate that holds `marker` (a file every assets folder of the app has).
std::optional<std::filesystem::path> FindAssetFolder(
    const std::vector<std::filesystem::path>& candidates, const std::filesystem::path& marker);

// This process's executable with its links resolved, or `argv0` made absolute when the
// platform will not say.
std::filesystem::path ExecutablePath(const char* argv0);

}  // namespace crumb
