#include "game/core/SaveManager.hpp"

#include <ctime>
#include <stdexcept>

#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"

bool SaveManager::IsValidKey(const std::string& key) {
    return !key.empty() && key.find('/') == std::string::npos &&
           key.find("..") == std::string::npos && key.find('\0') == std::string::npos;
}

std::filesystem::path SaveManager::PathOf(const std::string& key) {
    CheckKey(key);
    return crumb::DataFolder() / (key + ".data");
}

void SaveManager::CheckKey(const std::string& key) {
    if (!IsValidKey(key)) {
        throw std::invalid_argument("save key '" + key +
                                    "' is not a plain name (empty, or holds '/', '..' or NUL)");
    }
}

// The folder is created by the write that finds it missing, not looked up before every save.
void SaveManager::WriteFile(const std::string& key, const std::string& bytes) {
    CheckKey(key);
    std::filesystem::path path = crumb::ResolveDataFolder();
    path /= key;
    path += ".data";
    auto result = crumb::WriteFileAtomically(path, bytes, SyncWrites, true);
    if (!result) crumb::Warn("save not written: " + result.Error);
}

void SaveManager::RemoveData(const std::string& key) {
    const std::filesystem::path path = PathOf(key);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(crumb::SpareFileOf(path), ec);  // a removed record leaves nothing
}

bool SaveManager::ReadFile(const std::filesystem::path& path, std::string& bytes,
                           std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    if (!crumb::ReadWholeFile(path, bytes, &error) && error.empty()) error = "cannot read it";
    return true;
}

void SaveManager::MoveAside(const std::filesystem::path& path, const std::string& reason) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".corrupt-%Y%m%d-%H%M%S", &local);
    std::string error;
    const auto moved = crumb::MoveFileAside(path, stamp, &error);
    crumb::Warn("save file '" + path.string() + "' is unreadable (" + reason + "); " +
                (moved.empty() ? error : "moved it to '" + moved.string() + "'"));
}
