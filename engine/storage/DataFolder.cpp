/*
 * Settles which folder holds the app's data and, when asked through DataFolder, creates it. The
 * override, the platform source and the cached folder are shared state behind folderMutex; the
 * public functions that touch them take the lock, while the helpers above count on their caller
 * holding it. DataFolder resolves first and creates the folders after the lock is released, so
 * slow disk work holds up no other thread.
 */
#include "engine/storage/DataFolder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "engine/identity/AppIdentity.hpp"

namespace crumb {
namespace {

std::mutex folderMutex;
std::optional<std::filesystem::path> overrideFolder;
PlatformFolderSource platformSource;
// The preference folder costs a platform call and folder creation; it never changes in a run.
std::optional<std::filesystem::path> preferenceFolder;

// An empty name, an unset variable and an empty value all give nothing, so the caller moves on to
// its next choice.
std::optional<std::filesystem::path> FromEnvironment(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

// The user's data folder, where apps without a platform folder keep theirs.
std::filesystem::path UserDataFolder() {
    if (auto xdg = FromEnvironment("XDG_DATA_HOME")) return *xdg;
    if (auto home = FromEnvironment("HOME")) return *home / ".local" / "share";
    throw std::runtime_error("no data folder: neither a preference folder nor HOME");
}

// An empty name is refused because joining it would give the user's shared data folder itself
// rather than one of the app's own.
std::filesystem::path FallbackFolder() {
    const std::string name = CurrentAppIdentity().FolderName;
    if (name.empty()) {
        throw std::runtime_error(
            "no data folder: the platform has none and the app named no folder; set "
            "AppIdentity::FolderName with SetAppIdentity at start");
    }
    return UserDataFolder() / name;
}

const std::filesystem::path& PlatformFolder() {
    // The fallback is cached like a platform folder, so later changes to HOME go unseen until
    // SetPlatformDataFolder clears it. If FallbackFolder throws, nothing is cached and the next
    // call starts over. The source runs under folderMutex, which is not recursive, so it must not
    // call back into functions that lock it.
    if (!preferenceFolder) {
        std::filesystem::path platform =
            platformSource ? platformSource() : std::filesystem::path();
        preferenceFolder = platform.empty() ? FallbackFolder() : std::move(platform);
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
        // A trailing slash yields an empty last part, and the root cannot be created.
        if (part.empty() || part == partial.root_path()) continue;
        // EEXIST covers parents already there and a folder another process makes at the same
        // moment.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            const int failure = errno;  // before building the message can change it
            if (error) *error = "cannot create " + Quoted(partial) + ": " + std::strerror(failure);
            return false;
        }
    }
    // mkdir also answers EEXIST for a plain file of that name, so success is decided here.
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = Quoted(folder) + " is not a folder";
        return false;
    }
    return true;
}

void ResolveDataFolder(std::string& out) {
    std::lock_guard lock(folderMutex);
    if (overrideFolder) {
        out.assign(overrideFolder->native());
        return;
    }
    // The variable's name is put together on the stack: a save in play asks for the folder.
    const std::string& prefix = CurrentAppIdentity().VariablePrefix;
    constexpr std::string_view Ending = "_DATA_DIR";
    char name[256];
    // The strict comparison leaves a byte for the terminator: with the 9 characters of Ending, a
    // prefix of 246 fills the buffer exactly.
    if (!prefix.empty() && prefix.size() + Ending.size() < sizeof name) {
        std::memcpy(name, prefix.data(), prefix.size());
        std::memcpy(name + prefix.size(), Ending.data(), Ending.size());
        name[prefix.size() + Ending.size()] = '\0';
        if (const char* value = std::getenv(name); value && *value) {
            out.assign(value);
            return;
        }
    }
    out.assign(PlatformFolder().native());
}

std::filesystem::path ResolveDataFolder() {
    std::lock_guard lock(folderMutex);
    if (overrideFolder) return *overrideFolder;
    if (auto env = FromEnvironment(CurrentAppIdentity().Variable("DATA_DIR"))) return *env;
    return PlatformFolder();
}

std::filesystem::path DataFolder() {
    std::filesystem::path folder = ResolveDataFolder();
    std::string error;
    if (!MakePrivateFolders(folder, &error)) throw std::runtime_error("data folder: " + error);
    return folder;
}

}  // namespace crumb
