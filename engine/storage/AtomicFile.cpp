#include "engine/storage/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/storage/DataFolder.hpp"

namespace crumb {
namespace {

constexpr std::string_view SpareSuffix = ".previous";
constexpr std::string_view PendingSuffix = ".pending";

FileWriteResult Failure(const std::string& what, std::string_view path) {
    const int failure = errno;  // before building the message can change it
    std::string message = what;
    message += " '";
    message += path;
    message += "': ";
    message += std::strerror(failure);
    return {false, std::move(message)};
}

// A path put together on the stack: a write in play copies no names onto the heap. A name that
// does not fit is refused as the system refuses it (ENAMETOOLONG).
class PathText {
public:
    explicit PathText(std::string_view text) { Append(text); }

    PathText& Append(std::string_view text) {
        if (tooLong || length + text.size() >= sizeof buffer) {
            tooLong = true;
            return *this;
        }
        std::memcpy(buffer + length, text.data(), text.size());
        length += text.size();
        buffer[length] = '\0';
        return *this;
    }
    // A name longer than the system takes is cut to nothing, so that it fails where it is used.
    const char* Name() const {
        if (tooLong) errno = ENAMETOOLONG;
        return tooLong ? "" : buffer;
    }
    std::string_view View() const { return {buffer, length}; }
    bool TooLong() const { return tooLong; }

    // As std::filesystem::path's parent_path, "." when there is none.
    PathText Folder() const {
        const std::string_view text = View();
        size_t slash = text.rfind('/');
        if (slash == std::string_view::npos) return PathText(".");
        while (slash > 0 && text[slash - 1] == '/')
            --slash;
        return PathText(text.substr(0, slash == 0 ? 1 : slash));
    }

private:
    char buffer[PATH_MAX];
    size_t length = 0;
    bool tooLong = false;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void SyncFolder(const PathText& folder) {
    int fd = ::open(folder.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A write goes into the spare (SpareFileOf), which then trades names with the file. Overwriting a
// file in place and swapping two names cost the file system far less than making a new file and
// renaming it over the old one, which has to free the replaced file and starts writing the new
// one out.

bool IsStillNamed(int fd, const char* name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(name, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool IsLink(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// The spare, open for writing and locked against other writers, and readers still reading it
// as the file, until it is closed; -1 with errno set on failure. Another writer may have swapped
// the spare in as the file between our open and our lock: then the name is opened again, so the
// live file is never written.
// A spare that is a link was once the file itself, swapped out by a write that did not follow
// it; it is removed (the link alone, never what it points at) and a spare of our own made.
// Each time the name has moved on, another writer has swapped its spare in: it made progress,
// so the open is tried again for as long as writers keep doing so, up to a few seconds (a count
// of tries alone can be used up under load by a writer that keeps losing the lock to others).
int OpenSpare(const char* spare) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    for (int attempt = 0; attempt < 100 || Clock::now() < giveUp; ++attempt) {
        const int fd = ::open(spare, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ELOOP && IsLink(spare) && ::unlink(spare) == 0) continue;
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX) == 0 && IsStillNamed(fd, spare)) return fd;
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

bool WriteWhole(int fd, std::string_view bytes, bool fsync) {
    return WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
           (!fsync || ::fsync(fd) == 0);
}

// Puts the spare in the file's place; the file's old content stays behind as the spare. The
// first write of a file, and file systems that cannot swap names, move the spare over instead.
bool SwapIn(const char* spare, const char* path) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, spare, AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
        return true;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    return ::rename(spare, path) == 0;
}

// FileBehindLinks on the stack.
PathText FollowLinks(const char* path) {
    PathText file(path);
    // As many links as the system follows itself; a longer chain is left to fail with ELOOP.
    for (int hop = 0; hop < 40 && !file.TooLong() && IsLink(file.Name()); ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(file.Name(), target, sizeof target);
        if (length < 0 || static_cast<size_t>(length) >= sizeof target) break;
        const std::string_view text(target, static_cast<size_t>(length));
        if (text.starts_with('/')) {
            file = PathText(text);
            continue;
        }
        const size_t slash = file.View().rfind('/');
        PathText joined(slash == std::string_view::npos ? std::string_view()
                                                        : file.Folder().View());
        if (!joined.View().empty() && !joined.View().ends_with('/')) joined.Append("/");
        file = joined.Append(text);
    }
    return file;
}

PathText WithSuffix(const PathText& path, std::string_view suffix) {
    PathText named = path;
    named.Append(suffix);
    return named;
}

PathText SpareOf(const PathText& path) {
    return WithSuffix(path, SpareSuffix);
}

// A new file of its own, never written through a link, truncated: -1 with errno set.
int OpenToReplace(const char* name) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(name, flags, 0600);
    if (fd < 0 && errno == ELOOP && IsLink(name) && ::unlink(name) == 0)
        fd = ::open(name, flags, 0600);
    return fd;
}

// `open(name)` of a file beside `path`; with `makeFolder`, a missing folder is made (as
// MakePrivateFolders) and the open tried again. A folder that cannot be made is told in `error`.
int OpenBeside(int (*open)(const char*), const PathText& name, const PathText& path,
               bool makeFolder, std::string& error) {
    const int fd = open(name.Name());
    if (fd >= 0 || errno != ENOENT || !makeFolder) return fd;
    if (!MakePrivateFolders(std::filesystem::path(path.View()).parent_path(), &error)) return -1;
    return open(name.Name());
}

}  // namespace

std::filesystem::path FileBehindLinks(const std::filesystem::path& path) {
    return std::filesystem::path(FollowLinks(path.c_str()).View());
}

void FileBehindLinks(const char* path, std::string& out) {
    out.assign(FollowLinks(path).View());
}

std::filesystem::path SpareFileOf(const std::filesystem::path& path) {
    std::filesystem::path spare = path;
    return spare += SpareSuffix;
}

FileWriteResult WriteFileAtomically(const std::filesystem::path& link, std::string_view bytes,
                                    bool fsync, bool makeFolder) {
    return WriteFileAtomically(link.c_str(), bytes, fsync, makeFolder);
}

FileWriteResult WriteFileAtomically(const char* link, std::string_view bytes, bool fsync,
                                    bool makeFolder) {
    // Swapping names with a link would move the link out of the file's place, and the next write
    // would find it as its spare: the file behind it is the one replaced.
    const PathText path = FollowLinks(link);
    const PathText spare = SpareOf(path);
    const PathText folder = path.Folder();
    // In a folder that refuses the swap the spare would be written and then not swapped in: the
    // previous version it holds would be lost for nothing. The effective ids and capabilities
    // decide, as they do for the swap.
    if (::faccessat(AT_FDCWD, folder.Name(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return Failure("cannot write in", folder.View());
    }
    std::string folderError;
    const int fd = OpenBeside(&OpenSpare, spare, path, makeFolder, folderError);
    if (!folderError.empty()) return {false, folderError};
    if (fd < 0) return Failure("cannot create", spare.View());
    FileWriteResult result;
    if (!WriteWhole(fd, bytes, fsync)) {
        result = Failure("cannot write", spare.View());
    } else if (!SwapIn(spare.Name(), path.Name())) {
        result = Failure("cannot replace", path.View());
    }
    // A spare that holds a part of the new content is no older version worth keeping.
    if (!result) ::unlink(spare.Name());
    ::close(fd);  // ends the lock; local file systems report write errors at write and fsync
    if (result && fsync) SyncFolder(folder);
    return result;
}

FileWriteResult WritePendingFile(const char* link, std::string_view bytes, bool fsync,
                                 bool makeFolder) {
    const PathText path = FollowLinks(link);
    const PathText pending = WithSuffix(path, PendingSuffix);
    std::string folderError;
    const int fd = OpenBeside(&OpenToReplace, pending, path, makeFolder, folderError);
    if (!folderError.empty()) return {false, folderError};
    if (fd < 0) return Failure("cannot create", pending.View());
    FileWriteResult result;
    if (!WriteWhole(fd, bytes, fsync)) result = Failure("cannot write", pending.View());
    ::close(fd);
    // Half a record must never be moved in: it goes, and the file keeps its last save.
    if (!result) ::unlink(pending.Name());
    // Its name must last before anything counts on it being there.
    if (result && fsync) SyncFolder(path.Folder());
    return result;
}

FileWriteResult MovePendingIntoPlace(const char* link, bool fsync) {
    const PathText path = FollowLinks(link);
    const PathText pending = WithSuffix(path, PendingSuffix);
    struct stat info {};
    if (::lstat(pending.Name(), &info) != 0) {
        if (errno == ENOENT) return {};
        return Failure("cannot look for", pending.View());
    }
    // Two renames, each of which a repeat after a kill finds done or not: while the pending file
    // is there, a file still in its place has not been made the spare yet.
    if (::rename(path.Name(), SpareOf(path).Name()) != 0 && errno != ENOENT) {
        return Failure("cannot keep the previous version of", path.View());
    }
    if (::rename(pending.Name(), path.Name()) != 0) return Failure("cannot replace", path.View());
    if (fsync) SyncFolder(path.Folder());
    return {};
}

bool RemovePendingFile(const char* link, std::string* error) {
    const PathText pending = WithSuffix(FollowLinks(link), PendingSuffix);
    // One that cannot even be looked for is no file to delete: the caller tells of the folder.
    struct stat info {};
    if (::lstat(pending.Name(), &info) != 0 || ::unlink(pending.Name()) == 0) return true;
    if (error) *error = Failure("cannot delete", pending.View()).Error;
    return false;
}

void SyncFolderOf(const char* file) {
    SyncFolder(PathText(file).Folder());
}

std::filesystem::path PendingFileOf(const std::filesystem::path& path) {
    std::filesystem::path pending = path;
    return pending += PendingSuffix;
}

bool RemoveFileAndSpare(const char* link, std::string* error) {
    const PathText path = FollowLinks(link);
    for (const PathText& file : {path, SpareOf(path)}) {
        if (::unlink(file.Name()) != 0 && errno != ENOENT) {
            if (error) *error = Failure("cannot delete", file.View()).Error;
            return false;
        }
    }
    return true;
}

FileWriteResult AppendToFile(const std::filesystem::path& path, std::string_view bytes,
                             bool fsync) {
    return AppendToFile(path.c_str(), bytes, fsync);
}

FileWriteResult AppendToFile(const char* path, std::string_view bytes, bool fsync) {
    // A file made by this call needs its folder synced too, or its name may not survive a crash.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool created = fd < 0 && errno == ENOENT;
    if (created) fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return Failure("cannot open", path);
    FileWriteResult result;
    if (!WriteAll(fd, bytes) || (fsync && ::fsync(fd) != 0)) result = Failure("cannot write", path);
    ::close(fd);
    if (result && created && fsync) SyncFolder(PathText(path).Folder());
    return result;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error,
                   size_t limit) {
    return ReadWholeFile(path.c_str(), out, error, limit);
}

bool ReadWholeFile(const char* path, std::string& out, std::string* error, size_t limit) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = Failure("cannot open", path).Error;
        return false;
    }
    // Shared with other readers; a writer waits for it before it reuses this file as its spare.
    ::flock(fd, LOCK_SH);
    out.clear();
    struct stat info {};
    const bool tooLarge = ::fstat(fd, &info) == 0 && static_cast<uintmax_t>(info.st_size) > limit;
    char chunk[4096];
    ssize_t n = 0;
    // The limit holds for a file that grows while it is read, too.
    while (!tooLarge && out.size() <= limit && (n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    const int readError = errno;
    ::close(fd);
    if (tooLarge || out.size() > limit) {
        if (error) {
            // Built by appending: GCC 12 warns of a false overlap in `"'" + path`.
            std::string message = "'";
            message += path;
            message += "' is larger than " + std::to_string(limit) + " bytes; not read";
            *error = std::move(message);
        }
        out.clear();
        return false;
    }
    if (n < 0) {
        errno = readError;
        if (error) *error = Failure("cannot read", path).Error;
        return false;
    }
    return true;
}

std::filesystem::path MoveFileAside(const std::filesystem::path& path, const std::string& suffix,
                                    std::string* error) {
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::filesystem::path target = path;
        target += suffix;
        if (attempt > 1) target += std::string("-").append(std::to_string(attempt));
        // link() fails on an existing name, so a file that appears meanwhile is never replaced.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        // File systems without hard links: fall back to a checked rename.
        std::error_code ec;
        if (std::filesystem::exists(target, ec)) continue;
        if (::rename(path.c_str(), target.c_str()) == 0) return target;
        if (error) *error = "cannot move '" + path.string() + "' aside: " + std::strerror(errno);
        return {};
    }
    if (error) *error = "cannot move '" + path.string() + "' aside: every name is taken";
    return {};
}

}  // namespace crumb
