#pragma once
// A small file of the player's choices in the data folder (`settings.json` and the like): one
// JSON object of named values, each true or false, a number or a string. Choices are not game
// progress, so they live beside the saves, not in them.
//
// Reading never fails: a missing file holds nothing, so every choice keeps its default. A file
// that cannot be read, is not JSON or is not an object gives one problem naming the file and the
// place ("settings.json:3:7: ..."); a value of the wrong kind, one naming the file and the key.
// Storage sits below the message channel, so the caller passes them on (TakeProblems).
// Such a file is left as it is until the player changes a choice; that write first moves it
// aside (NAME.corrupt-DATE-TIME), so what was in it is never lost.

#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/TextPlace.hpp"
#include "engine/storage/AtomicFile.hpp"

namespace crumb {

class SettingsFile {
public:
    // `fileName` in the data folder (ResolveDataFolder, asked at each load and save).
    explicit SettingsFile(std::string fileName);
    // `fileName` in `folder`.
    SettingsFile(std::filesystem::path folder, std::string fileName);

    // Reads the file again, replacing what was read or set before.
    void Load();

    // The value under `key`, or `fallback` when there is none or it is of another kind.
    bool Bool(std::string_view key, bool fallback);
    // The index in `names` of the string under `key`, or `fallback`.
    size_t Choice(std::string_view key, std::span<const std::string_view> names, size_t fallback);

    void Set(std::string_view key, bool value);
    void Set(std::string_view key, std::string_view value);
    // A literal would otherwise take the bool overload.
    void Set(std::string_view key, const char* value) { Set(key, std::string_view(value)); }

    // Writes every value, replacing the file whole (WriteFileAtomically) and creating the folder
    // when it is missing. A file the last load found damaged is moved aside first, to
    // `*movedTo` when given; one that cannot be moved is not written over either.
    FileWriteResult Save(std::filesystem::path* movedTo = nullptr);

    // What was wrong with the file since the last call, one message each, then forgotten.
    std::vector<std::string> TakeProblems();

    std::filesystem::path Path() const;
    // The last load found the file unusable, in part or whole, and it is still in place.
    bool Damaged() const { return damaged; }

private:
    using Value = std::variant<bool, double, std::string>;

    void Reject(const std::string& place, const std::string& problem);
    // Tells of `key` once per load and marks the file damaged.
    void RejectValue(std::string_view key, const std::string& expected);

    std::filesystem::path folder;  // empty: the data folder
    std::string fileName;
    std::map<std::string, Value, std::less<>> values;
    std::set<std::string, std::less<>> rejected;
    std::vector<std::string> problems;
    bool damaged = false;
};

// The suffix a damaged file gets when it is moved aside: ".corrupt-YYYYMMDD-HHMMSS", local time.
std::string CorruptFileSuffix();

}  // namespace crumb
