#include "engine/storage/AtomicFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/storage/DataFolder.hpp"

namespace crumb {
namespace {

FileWriteResult Failure(const std::string& what, const std::filesystem::path& path) {
    return {false, what + " '" + path.string() + "': " + std::strerror(errno)};
}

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

void SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// PATH.tmp-PID-N, built in one string: a save of 30 files builds 30 of them.
std::string TemporaryBeside(const std::filesystem::path& path) {
    static const long pid = ::getpid();
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    const int length = std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", pid, counter++);
    std::string name;
    name.reserve(path.native().size() + static_cast<size_t>(length));
    name.assign(path.native());
    name.append(suffix, static_cast<size_t>(length));
    return name;
}

// A new temporary file beside `path`, open for writing; -1 with errno set on failure. A name
// left by an earlier run with the same process id is skipped, never reused.
int CreateTemporary(const std::filesystem::path& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryBeside(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

FileWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    bool fsync, bool makeFolder) {
    std::string temporary;
    int fd = CreateTemporary(path, temporary);
    if (fd < 0 && errno == ENOENT && makeFolder) {
        std::string error;
        if (!MakePrivateFolders(path.parent_path(), &error)) return {false, error};
        fd = CreateTemporary(path, temporary);
    }
    if (fd < 0) return Failure("cannot create", temporary);
    const bool written = WriteAll(fd, bytes) && (!fsync || ::fsync(fd) == 0);
    FileWriteResult result = written ? FileWriteResult{} : Failure("cannot write", temporary);
    if (::close(fd) != 0 && result) result = Failure("cannot close", temporary);
    if (result && ::rename(temporary.c_str(), path.c_str()) != 0) {
        result = Failure("cannot replace", path);
    }
    if (!result) {
        ::unlink(temporary.c_str());
        return result;
    }
    if (fsync) SyncFolder(path.parent_path());
    return result;
}

FileWriteResult AppendToFile(const std::filesystem::path& path, std::string_view bytes,
                             bool fsync) {
    // A file made by this call needs its folder synced too, or its name may not survive a crash.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool created = fd < 0 && errno == ENOENT;
    if (created) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return Failure("cannot open", path);
    FileWriteResult result;
    if (!WriteAll(fd, bytes) || (fsync && ::fsync(fd) != 0)) result = Failure("cannot write", path);
    ::close(fd);
    if (result && created && fsync) SyncFolder(path.parent_path());
    return result;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open '" + path.string() + "'";
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read '" + path.string() + "'";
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
