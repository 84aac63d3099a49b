#include "engine/storage/DataFolder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace crumb {
namespace {

std::mutex folderMutex;
std::optional<std::filesystem::path> overrideFolder;
PlatformFolderSource platformSource;
// The preference folder costs a platform call and folder creation; it never changes in a run.
std::optional<std::filesystem::path> preferenceFolder;

std::optional<std::filesystem::path> FromEnvironment(const char* name, const char* leaf) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return leaf ? std::filesystem::path(value) / leaf : std::filesystem::path(value);
}

std::filesystem::path PlatformFolder() {
    if (!preferenceFolder) {
        std::filesystem::path platform =
            platformSource ? platformSource() : std::filesystem::path();
        if (!platform.empty()) {
            preferenceFolder = std::move(platform);
        } else if (auto xdg = FromEnvironment("XDG_DATA_HOME", "crumbfield")) {
            preferenceFolder = *xdg;
        } else if (auto home = FromEnvironment("HOME", nullptr)) {
            preferenceFolder = *home / ".local" / "share" / "crumbfield";
        } else {
            throw std::runtime_error("no data folder: neither a preference folder nor HOME");
        }
    }
    return *preferenceFolder;
}

// Built by appending: GCC 12 warns of a false overlap in `"'" + path.string()`.
std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

}  // namespace

void SetPlatformDataFolder(PlatformFolderSource source) {
    std::lock_guard lock(folderMutex);
    platformSource = std::move(source);
    preferenceFolder.reset();
}

void SetDataFolderOverride(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex);
    overrideFolder = std::move(folder);
}

void ClearDataFolderOverride() {
    std::lock_guard lock(folderMutex);
    overrideFolder.reset();
}

bool MakePrivateFolders(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part.empty() || part == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            const int failure = errno;  // before building the message can change it
            if (error) *error = "cannot create " + Quoted(partial) + ": " + std::strerror(failure);
            return false;
        }
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = Quoted(folder) + " is not a folder";
        return false;
    }
    return true;
}

std::filesystem::path ResolveDataFolder() {
    std::lock_guard lock(folderMutex);
    if (overrideFolder) return *overrideFolder;
    if (auto env = FromEnvironment("CRUMBFIELD_DATA_DIR", nullptr)) return *env;
    return PlatformFolder();
}

std::filesystem::path DataFolder() {
    std::filesystem::path folder = ResolveDataFolder();
    std::string error;
    if (!MakePrivateFolders(folder, &error)) throw std::runtime_error("data folder: " + error);
    return folder;
}

}  // namespace crumb
