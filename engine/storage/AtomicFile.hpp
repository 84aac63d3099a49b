#pragma once
// Whole-file writes that a crash or a kill can never leave half done.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace crumb {

struct FileWriteResult {
    bool Ok = true;
    std::string Error;  // what failed and on which path, when !Ok
    explicit operator bool() const { return Ok; }
};

// Writes `bytes` to the spare file beside `path` (SpareFileOf), flushes and fsyncs it, swaps it
// in for `path` and fsyncs the folder, so readers see either the old content or the new one,
// never a mix. The old content stays behind in the spare until the next write. Writers of the
// same file, also in other processes, take turns.
// `fsync` false skips the two syncs (benchmarks and tests that measure the encoding alone).
// `makeFolder`: a missing folder is created (mode 0700, as MakePrivateFolders) and the write tried
// again, so a writer need not look for the folder before every write.
// A `path` that is a symbolic link is written where the link points (FileBehindLinks); the link
// stays as it is. A spare that is a link is replaced by a file of its own, never followed.
FileWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    bool fsync = true, bool makeFolder = false);
// The same for a name the caller keeps in a buffer of its own: it allocates nothing unless it
// fails (for the message), so a game can save in play without touching the heap.
FileWriteResult WriteFileAtomically(const char* path, std::string_view bytes, bool fsync = true,
                                    bool makeFolder = false);

// The two halves of a replacement that waits for others, so that several files change together
// (SaveManager's sets). WritePendingFile writes `bytes` whole, flushed and synced, to the pending
// file (PendingFileOf the file behind `link`) and leaves the file as it is; `makeFolder` as above.
// MovePendingIntoPlace then puts the pending file in the file's place, the file's old content
// becoming its spare as WriteFileAtomically leaves it. A move cut short by a kill can be made
// again: with no pending file left there is nothing to do, which is no failure.
FileWriteResult WritePendingFile(const char* link, std::string_view bytes, bool fsync = true,
                                 bool makeFolder = false);
FileWriteResult MovePendingIntoPlace(const char* link, bool fsync = true);
// Deletes the pending file of `link`, if there is one to be seen; false with `error` set when it
// stays.
bool RemovePendingFile(const char* link, std::string* error);
// Syncs the folder that holds `file`, so that a name made or deleted in it lasts a power loss.
void SyncFolderOf(const char* file);
// Where WritePendingFile puts the new content of `path`: `path` + ".pending".
std::filesystem::path PendingFileOf(const std::filesystem::path& path);

// The file that reading or writing `path` reaches: `path` itself, or, when it is a symbolic link
// (saves kept in a synced folder), the file it points at, links of links followed. A link whose
// target is missing gives the path where the target would be.
std::filesystem::path FileBehindLinks(const std::filesystem::path& path);
// The same into `out`, which keeps its room: no allocation once it has held a name as long.
void FileBehindLinks(const char* path, std::string& out);

// Deletes the file that `link` reaches (FileBehindLinks) and its spare, for a record that is gone
// with its previous version; a link to it stays, a missing file is no failure. False with
// `error` set ("cannot delete 'FILE': why") when one is there and cannot be deleted. Allocates
// nothing unless it fails.
bool RemoveFileAndSpare(const char* link, std::string* error);

// Where WriteFileAtomically keeps the previous version of `path`: `path` + ".previous".
std::filesystem::path SpareFileOf(const std::filesystem::path& path);

// Appends `bytes` to `path` (created with mode 0600 when missing) and fsyncs it.
FileWriteResult AppendToFile(const std::filesystem::path& path, std::string_view bytes,
                             bool fsync = true);
// Allocates nothing unless it fails.
FileWriteResult AppendToFile(const char* path, std::string_view bytes, bool fsync = true);

// Reads a whole file; false with `error` set when it can't be opened or read, or when it holds
// more than `limit` bytes, which is told from its size before anything is read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error,
                   size_t limit = SIZE_MAX);
// The same for a name the caller keeps: it allocates nothing unless it fails or `out` grows.
bool ReadWholeFile(const char* path, std::string& out, std::string* error, size_t limit = SIZE_MAX);

// Renames `path` to `path` + `suffix`, or, when that name is taken, to `path` + `suffix` + "-2",
// "-3" ...; never replaces a file. The new path, or empty with `error` set.
std::filesystem::path MoveFileAside(const std::filesystem::path& path, const std::string& suffix,
                                    std::string* error);

}  // namespace crumb
