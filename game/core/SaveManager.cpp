#include "game/core/SaveManager.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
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

std::string Quoted(std::string_view path) {
    std::string quoted = "'";
    quoted += path;
    quoted += '\'';
    return quoted;
}

std::string WithRoom(size_t bytes) {
    std::string room;
    room.reserve(bytes);
    return room;
}

// What loads and saves put names and bytes in, kept for the calling thread with room for any
// name the system takes and for our records (a few hundred bytes): a load or a save in play,
// whichever record it names, grows none of them. The first call of a start makes them.
struct Buffers {
    std::string Name = WithRoom(PATH_MAX);     // DATA_FOLDER/KEY.data
    std::string Behind = WithRoom(PATH_MAX);   // the file a record's name reaches through links
    std::string SetList = WithRoom(PATH_MAX);  // DATA_FOLDER/records.set
    std::string Bytes = WithRoom(4096);        // a record as read
};

Buffers& Kept() {
    thread_local Buffers buffers;
    return buffers;
}

enum class Presence { Missing, Present, Unknown };

// A missing file, or a missing data folder, is a first start; a path that can't be looked up
// (the folder is a file, or may not be searched) is a failure, told in `error`.
Presence Look(const char* path, std::string& error) {
    struct stat info {};
    if (::stat(path, &info) == 0) return Presence::Present;
    if (errno == ENOENT) return Presence::Missing;
    error = "cannot look for " + Quoted(path) + ": " + std::strerror(errno);
    return Presence::Unknown;
}

bool ReadRecord(const char* path, const std::function<bool(std::string_view, std::string&)>& read,
                std::string& error) {
    std::string& bytes = Kept().Bytes;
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
    return moved ? "moved it to " + Quoted(target.native()) : error;
}

constexpr std::string_view SetHeading = "records set\n";

// The keys of a set's list (SaveManager::BeginSet), in order: "records set", then "LENGTH KEY" for
// each, then "end COUNT". Empty when it reads whole, or what is wrong and on which line.
template <typename KeyVisitor>
std::string ForEachKeyOfSet(std::string_view list, KeyVisitor&& visit) {
    if (!list.starts_with(SetHeading)) return "line 1: not a list of records";
    list.remove_prefix(SetHeading.size());
    size_t count = 0;
    for (size_t line = 2;; ++line) {
        const auto where = [line] { return "line " + std::to_string(line) + ": "; };
        const size_t space = list.find(' ');
        if (space == std::string_view::npos) return where() + "cut short";
        const std::string_view word = list.substr(0, space);
        size_t number = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), number);
        if (word == "end") {
            const std::string_view rest = list.substr(space + 1);
            const std::string expected = std::to_string(count) + "\n";
            if (rest != expected) return where() + "the end does not count " + expected;
            return "";
        }
        if (ec != std::errc() || end != word.data() + word.size() || number == 0 ||
            list.size() < space + 2 + number || list[space + 1 + number] != '\n') {
            return where() + "not \"LENGTH KEY\"";
        }
        const std::string key(list.substr(space + 1, number));
        if (!SaveManager::IsValidKey(key)) return where() + "not a key";
        visit(key);
        ++count;
        list.remove_prefix(space + 2 + number);
    }
}

// The line of `key` in a set's list, in a buffer of the calling thread.
const std::string& SetLine(const std::string& key) {
    thread_local std::string line;
    line.assign(std::to_string(key.size()));
    line += ' ';
    line += key;
    line += '\n';
    return line;
}

// Where `line` starts a line of `list`; a key may hold spaces, so one line can end another.
size_t FindLine(const std::string& list, const std::string& line) {
    for (size_t at = list.find(line); at != std::string::npos; at = list.find(line, at + 1)) {
        if (at == 0 || list[at - 1] == '\n') return at;
    }
    return std::string::npos;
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

// Kept between calls, and first filled by the loads at start: a save in play allocates no name.
const std::string* SaveManager::NameOf(const std::string& key, std::string_view failed) {
    CheckKey(key);
    std::string& name = Kept().Name;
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
    if (setOpen) return WritePending(key, bytes);
    const std::string* name = NameOf(key, "not written");
    if (!name) return false;
    const auto result = crumb::WriteFileAtomically(name->c_str(), bytes, SyncWrites, true);
    if (!result) crumb::Warn("save '" + key + "' not written: " + result.Error);
    return result.Ok;
}

void SaveManager::RemoveData(const std::string& key) {
    const std::string* name = NameOf(key, "not removed");
    if (!name) return;
    // Saved earlier in the open set, it would come back when the set is moved in.
    if (setOpen) {
        const std::string& line = SetLine(key);
        if (const size_t at = FindLine(setList, line); at != std::string::npos) {
            setList.erase(at, line.size());
            std::string error;
            if (!crumb::RemovePendingFile(name->c_str(), &error))
                crumb::Warn("save '" + key + "' not removed: " + error);
        }
    }
    // A removed record leaves nothing, not even its previous version; a link to it stays.
    std::string error;
    if (!crumb::RemoveFileAndSpare(name->c_str(), &error))
        crumb::Warn("save '" + key + "' not removed: " + error);
}

void SaveManager::Load(const std::string& key, const RecordReader& read) {
    const bool noSetLeft = FinishInterruptedSet();
    const std::string* link = NameOf(key, "not loaded");
    if (!link) return;
    // Left by a set that never counted: the file holds the record's last save.
    if (noSetLeft) {
        std::string error;
        if (!crumb::RemovePendingFile(link->c_str(), &error))
            crumb::Warn("save '" + key + "' not loaded: " + error);
    }
    // Its spare and the name it is moved aside to lie beside the file, wherever that is.
    std::string& path = Kept().Behind;
    crumb::FileBehindLinks(link->c_str(), path);
    std::string error;
    switch (Look(path.c_str(), error)) {
        case Presence::Missing:
            return;
        case Presence::Unknown:
            crumb::Warn("save '" + key + "' not loaded: " + error);
            return;
        case Presence::Present:
            break;
    }
    if (!ReadRecord(path.c_str(), read, error)) Recover(path, read, error);
}

// The last save left the version before it as the spare; the next save writes into the spare,
// so a readable one goes back in the damaged file's place, where it is the last good copy, and
// an unreadable one is moved aside as well.
void SaveManager::Recover(const fs::path& path, const RecordReader& read,
                          const std::string& reason) {
    bool moved = false;
    std::string message =
        "save file " + Quoted(path.native()) + " is unreadable (" + Excerpt(reason) + "); ";
    message += MoveAside(path, moved);
    const fs::path spare = crumb::SpareFileOf(path);
    std::string spareError;
    if (Look(spare.c_str(), spareError) == Presence::Missing) {
        crumb::Warn(message + "; there is no previous version, so it starts anew");
        return;
    }
    if (!ReadRecord(spare.c_str(), read, spareError)) {
        bool spareMoved = false;
        message += "; its previous version " + Quoted(spare.native()) + " is unreadable too (" +
                   Excerpt(spareError) + "); " + MoveAside(spare, spareMoved);
        crumb::Warn(message + "; it starts anew");
        return;
    }
    if (moved && ::rename(spare.c_str(), path.c_str()) == 0) {
        crumb::Warn(message + "; restored the previous version from " + Quoted(spare.native()));
    } else {
        crumb::Warn(
            message + "; loaded the previous version from " + Quoted(spare.native()) +
            (moved ? " but cannot put it in place: " + std::string(std::strerror(errno)) : ""));
    }
}

namespace {

// DATA_FOLDER/records.set in a buffer of the calling thread; nothing when no folder can be named.
const std::string* SetListName() {
    std::string& name = Kept().SetList;
    try {
        crumb::ResolveDataFolder(name);
    } catch (const std::runtime_error&) {
        return nullptr;  // every record's own call tells it
    }
    if (!name.empty() && name.back() != '/') name += '/';
    name += SaveManager::SetFileName;
    return &name;
}

}  // namespace

bool SaveManager::TakeSetStep() {
    if (SetStepsLeft < 0) return true;
    if (SetStepsLeft == 0) return false;
    --SetStepsLeft;
    return true;
}

void SaveManager::BeginSet() {
    CommitSet();
    // A list whose deletion failed would count this set's records before they are all written.
    FinishInterruptedSet();
    setList.clear();
    setOpen = true;
}

bool SaveManager::WritePending(const std::string& key, const std::string& bytes) {
    const std::string* name = NameOf(key, "not written");
    if (!name || !TakeSetStep()) return false;
    const auto result = crumb::WritePendingFile(name->c_str(), bytes, SyncWrites, true);
    if (!result) {
        crumb::Warn("save '" + key + "' not written: " + result.Error);
        return false;
    }
    if (const std::string& line = SetLine(key); FindLine(setList, line) == std::string::npos)
        setList += line;
    return true;
}

// A list that cannot be written leaves the records to be moved in one by one, as each was saved
// before sets: what was said to be saved is.
void SaveManager::CommitSet() {
    if (!setOpen) return;
    setOpen = false;
    const std::string* listName = SetListName();
    if (setList.empty() || !listName) return;
    thread_local std::string list;
    list.assign(SetHeading);
    list += setList;
    list += "end ";
    list += std::to_string(std::count(setList.begin(), setList.end(), '\n'));
    list += '\n';
    if (!TakeSetStep()) return;
    const auto written = crumb::WriteFileAtomically(listName->c_str(), list, SyncWrites, true);
    if (!written) {
        crumb::Warn("saves of this moment not kept together: " + written.Error +
                    "; each record is put in its file on its own");
    }
    MoveSetInPlace(list);
}

bool SaveManager::MoveSetInPlace(std::string_view list) {
    bool stopped = false;
    ForEachKeyOfSet(list, [&stopped](const std::string& key) {
        const std::string* name = NameOf(key, "not written");
        if (stopped || !name) return;
        if (!TakeSetStep()) {
            stopped = true;
            return;
        }
        const auto moved = crumb::MovePendingIntoPlace(name->c_str(), SyncWrites);
        if (!moved) crumb::Warn("save '" + key + "' not written: " + moved.Error);
    });
    const std::string* listName = SetListName();
    if (stopped || !listName || !TakeSetStep()) return false;
    std::string error;
    if (!crumb::RemoveFileAndSpare(listName->c_str(), &error)) {
        crumb::Warn("saves of this moment: " + error + "; delete it by hand");
        return false;
    }
    if (SyncWrites) crumb::SyncFolderOf(listName->c_str());
    return true;
}

// A list that is there counted: its records are moved in. One that does not read whole is kept
// aside, and its records' files keep their last saves.
bool SaveManager::FinishInterruptedSet() {
    if (setOpen) return false;
    const std::string* listName = SetListName();
    if (!listName) return true;
    std::string error;
    if (Look(listName->c_str(), error) != Presence::Present) return true;
    const fs::path path(*listName);
    std::string list;
    std::string fault;
    if (!crumb::ReadWholeFile(path, list, &fault, MaxFileBytes)) {
        fault = Excerpt(fault);
    } else {
        fault = ForEachKeyOfSet(list, [](const std::string&) {});
    }
    if (fault.empty()) return MoveSetInPlace(list);
    bool moved = false;
    crumb::Warn("the list of saves " + Quoted(path.native()) + " is unreadable (" + fault + "); " +
                MoveAside(path, moved) + "; the records it names keep their last saves");
    return moved;
}
