/*
 * Lists the places an assets folder may be in, picks the first one that holds a marker file, and
 * finds the executable the list starts from. File system lookups take an error code, so a folder
 * that can't be read counts as no match instead of throwing.
 */
#include "engine/platform/app/AssetFolder.hpp"

#include <system_error>

namespace crumb {

namespace fs = std::filesystem;

std::vector<fs::path> AssetFolderCandidates(const fs::path& executable, std::string_view appFolder,
                                            int parents) {
    std::vector<fs::path> candidates;
    fs::path folder = executable.parent_path();
    // With `parents` at 4 this tries at most five folders: the executable's own and four above it.
    for (int level = 0; level <= parents; ++level) {
        candidates.push_back(folder / "assets");
        if (!folder.has_relative_path()) break;  // the root has no parent
        folder = folder.parent_path();
    }
    candidates.push_back(
        (executable.parent_path() / ".." / "share" / appFolder / "assets").lexically_normal());
    return candidates;
}

std::optional<fs::path> FindAssetFolder(const std::vector<fs::path>& candidates,
                                        const fs::path& marker) {
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(folder / marker, ec)) return folder;
    }
    return std::nullopt;
}

fs::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self;
    return fs::absolute(argv0 ? argv0 : "", ec);
}

}  // namespace crumb
