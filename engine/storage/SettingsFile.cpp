/*
 * Keeps named settings in memory between a JSON file and the code that asks for them. Load fills
 * the map and drops entries that no setting can hold, while the kind a given key needs is checked
 * only when Bool or Choice asks for it. Set changes memory alone, so nothing reaches the disk
 * until Save. Load and the getters share one damaged flag, which makes the next Save move the old
 * file aside before it writes.
 */
#include "engine/storage/SettingsFile.hpp"

#include <ctime>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/storage/DataFolder.hpp"

namespace crumb {

namespace {

using nlohmann::json;

// A settings file is a handful of lines; anything far bigger is not one.
constexpr size_t MaxFileSize = 64 * 1024;

// Quotes each name for a message: three names give "a", "b" or "c", two give "a" or "b", and an
// empty span gives an empty string.
std::string Listed(std::span<const std::string_view> names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += '"';
        list += names[i];
        list += '"';
    }
    return list;
}

}  // namespace

std::string CorruptFileSuffix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".corrupt-%Y%m%d-%H%M%S", &local);
    return stamp;
}

SettingsFile::SettingsFile(std::string fileName) : fileName(std::move(fileName)) {}

SettingsFile::SettingsFile(std::filesystem::path folder, std::string fileName)
    : folder(std::move(folder)), fileName(std::move(fileName)) {}

std::filesystem::path SettingsFile::Path() const {
    return (folder.empty() ? ResolveDataFolder() : folder) / fileName;
}

void SettingsFile::Reject(const std::string& place, const std::string& problem) {
    damaged = true;
    problems.push_back(
        Path().string() + (place.empty() ? "" : ":" + place) + ": " + problem +
        "; the defaults stand, and the file is kept as it is until a setting is changed, "
        "when it is moved aside");
}

void SettingsFile::RejectValue(std::string_view key, const std::string& expected) {
    // A key already told of returns before the flag is touched. So once Save has moved the file
    // aside and cleared the flag, reading the same bad value again does not mark the new file
    // damaged.
    if (!rejected.emplace(key).second) return;
    damaged = true;
    problems.push_back(
        Path().string() + ": \"" + std::string(key) + "\" should be " + expected +
        "; its default stands, and the file is moved aside when a setting is changed");
}

void SettingsFile::Load() {
    // Messages not yet taken stay in `problems` across loads; only what describes the file's
    // content starts afresh.
    values.clear();
    rejected.clear();
    damaged = false;
    const std::filesystem::path file = Path();
    std::error_code missing;
    // With an error code, exists answers false instead of throwing, so a path whose status cannot
    // be read counts as missing too.
    if (!std::filesystem::exists(file, missing)) return;
    std::string text, error;
    if (!ReadWholeFile(file, text, &error, MaxFileSize)) {
        damaged = true;
        problems.push_back(error + "; the default settings stand");
        return;
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1, so byte 8 becomes offset 7; the test for 0 keeps the
        // unsigned subtraction from wrapping round.
        Reject(LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1), "not valid JSON");
        return;
    } catch (const json::out_of_range&) {  // a number no double holds, such as 1e999
        Reject("", "holds a number too large for any setting");
        return;
    }
    if (!document.is_object()) {
        Reject("1:1", "expected a JSON object of settings");
        return;
    }
    for (const auto& [key, value] : document.items()) {
        if (value.is_boolean())
            values.emplace(key, value.get<bool>());
        else if (value.is_number())
            values.emplace(key, value.get<double>());
        else if (value.is_string())
            values.emplace(key, value.get<std::string>());
        else
            RejectValue(key, "true or false, a number or a string");
    }
}

bool SettingsFile::Bool(std::string_view key, bool fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    // A value of another kind stays in the map after it is rejected, so Save writes it back unless
    // Set has replaced it.
    if (const bool* value = std::get_if<bool>(&found->second)) return *value;
    RejectValue(key, "true or false");
    return fallback;
}

size_t SettingsFile::Choice(std::string_view key, std::span<const std::string_view> names,
                            size_t fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    if (const std::string* value = std::get_if<std::string>(&found->second)) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == *value) return i;
    }
    RejectValue(key, "one of " + Listed(names));
    return fallback;
}

void SettingsFile::Set(std::string_view key, bool value) {
    values.insert_or_assign(std::string(key), value);
}

void SettingsFile::Set(std::string_view key, std::string_view value) {
    values.insert_or_assign(std::string(key), std::string(value));
}

std::vector<std::string> SettingsFile::TakeProblems() {
    return std::exchange(problems, {});
}

FileWriteResult SettingsFile::Save(std::filesystem::path* movedTo) {
    if (damaged) {
        std::string error;
        const std::filesystem::path file = Path();
        const std::filesystem::path aside = MoveFileAside(file, CorruptFileSuffix(), &error);
        // Returning with the flag still set makes the next Save try the move again before it
        // writes anything.
        if (aside.empty()) return {false, "the damaged " + file.string() + " stays: " + error};
        if (movedTo) *movedTo = aside;
        damaged = false;
    }
    json document = json::object();
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        // The visit hands JSON the held type itself. Numbers were all read as double, so a 3 in
        // the file is written back as 3.0.
        std::visit([&document, &key](const auto& v) { document[key] = v; }, entry.second);
    }
    return WriteFileAtomically(Path(), document.dump(2) + "\n", true, true);
}

}  // namespace crumb
