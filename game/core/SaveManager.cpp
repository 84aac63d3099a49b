#include "game/core/SaveManager.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"

namespace fs = std::filesystem;

namespace {

// A reason quoted from a damaged file (a class name it holds, say) is cut short: the file may
// be of any size.
std::string Excerpt(const std::string& text) {
    constexpr size_t Longest = 160;
    if (text.size() <= Longest) return text;
    return text.substr(0, Longest) + "...";
}

std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

enum class Presence { Missing, Present, Unknown };

// A missing file, or a missing data folder, is a first start; a path that can't be looked up
// (the folder is a file, or may not be searched) is a failure, told in `error`.
Presence Look(const fs::path& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return Presence::Present;
    if (errno == ENOENT) return Presence::Missing;
    error = "cannot look for " + Quoted(path) + ": " + std::strerror(errno);
    return Presence::Unknown;
}

bool ReadRecord(const fs::path& path,
                const std::function<bool(std::string_view, std::string&)>& read,
                std::string& error) {
    thread_local std::string bytes;  // kept: a load after the first allocates no buffer
    return crumb::ReadWholeFile(path, bytes, &error, SaveManager::MaxFileBytes) &&
           read(bytes, error);
}

// Out of the way of the next save, and never deleted: what the message says was done.
std::string MoveAside(const fs::path& path, bool& moved) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".corrupt-%Y%m%d-%H%M%S", &local);
    std::string error;
    const fs::path target = crumb::MoveFileAside(path, stamp, &error);
    moved = !target.empty();
    return moved ? "moved it to " + Quoted(target) : error;
}

}  // namespace

bool SaveManager::IsValidKey(const std::string& key) {
    return !key.empty() && key.find('/') == std::string::npos &&
           key.find("..") == std::string::npos && key.find('\0') == std::string::npos;
}

void SaveManager::CheckKey(const std::string& key) {
    if (!IsValidKey(key)) {
        throw std::invalid_argument("save key '" + key +
                                    "' is not a plain name (empty, or holds '/', '..' or NUL)");
    }
}

std::optional<fs::path> SaveManager::FileOf(const std::string& key, std::string_view failed) {
    const std::string* name = NameOf(key, failed);
    if (!name) return std::nullopt;
    return fs::path(*name);
}

// Kept between calls, and first filled by the loads at start: a save in play allocates no name.
const std::string* SaveManager::NameOf(const std::string& key, std::string_view failed) {
    CheckKey(key);
    thread_local std::string name;
    try {
        crumb::ResolveDataFolder(name);
    } catch (const std::runtime_error& e) {
        crumb::Warn("save '" + key + "' " + std::string(failed) + ": " + e.what());
        return nullptr;
    }
    if (!name.empty() && name.back() != '/') name += '/';
    name += key;
    name += ".data";
    return &name;
}

// The folder is created by the write that finds it missing, not looked up before every save.
bool SaveManager::WriteFile(const std::string& key, const std::string& bytes) {
    const std::string* name = NameOf(key, "not written");
    if (!name) return false;
    const auto result = crumb::WriteFileAtomically(name->c_str(), bytes, SyncWrites, true);
    if (!result) crumb::Warn("save '" + key + "' not written: " + result.Error);
    return result.Ok;
}

void SaveManager::RemoveData(const std::string& key) {
    const std::string* name = NameOf(key, "not removed");
    if (!name) return;
    // A removed record leaves nothing, not even its previous version; a link to it stays.
    std::string error;
    if (!crumb::RemoveFileAndSpare(name->c_str(), &error))
        crumb::Warn("save '" + key + "' not removed: " + error);
}

void SaveManager::Load(const std::string& key, const RecordReader& read) {
    const auto link = FileOf(key, "not loaded");
    if (!link) return;
    // Its spare and the name it is moved aside to lie beside the file, wherever that is.
    const fs::path path = crumb::FileBehindLinks(*link);
    std::string error;
    switch (Look(path, error)) {
        case Presence::Missing:
            return;
        case Presence::Unknown:
            crumb::Warn("save '" + key + "' not loaded: " + error);
            return;
        case Presence::Present:
            break;
    }
    if (!ReadRecord(path, read, error)) Recover(path, read, error);
}

// The last save left the version before it as the spare; the next save writes into the spare,
// so a readable one goes back in the damaged file's place, where it is the last good copy, and
// an unreadable one is moved aside as well.
void SaveManager::Recover(const fs::path& path, const RecordReader& read,
                          const std::string& reason) {
    bool moved = false;
    std::string message =
        "save file " + Quoted(path) + " is unreadable (" + Excerpt(reason) + "); ";
    message += MoveAside(path, moved);
    const fs::path spare = crumb::SpareFileOf(path);
    std::string spareError;
    if (Look(spare, spareError) == Presence::Missing) {
        crumb::Warn(message + "; there is no previous version, so it starts anew");
        return;
    }
    if (!ReadRecord(spare, read, spareError)) {
        bool spareMoved = false;
        message += "; its previous version " + Quoted(spare) + " is unreadable too (" +
                   Excerpt(spareError) + "); " + MoveAside(spare, spareMoved);
        crumb::Warn(message + "; it starts anew");
        return;
    }
    if (moved && ::rename(spare.c_str(), path.c_str()) == 0) {
        crumb::Warn(message + "; restored the previous version from " + Quoted(spare));
    } else {
        crumb::Warn(
            message + "; loaded the previous version from " + Quoted(spare) +
            (moved ? " but cannot put it in place: " + std::string(std::strerror(errno)) : ""));
    }
}
