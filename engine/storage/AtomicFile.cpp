#include "engine/storage/AtomicFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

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

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    auto name = path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++);
    return path.parent_path() / name;
}

}  // namespace

FileWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                    bool fsync) {
    const auto temporary = TemporaryBeside(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return Failure("cannot open", path);
    FileWriteResult result;
    if (!WriteAll(fd, bytes) || (fsync && ::fsync(fd) != 0)) result = Failure("cannot write", path);
    ::close(fd);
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
        if (attempt > 1) target += "-" + std::to_string(attempt);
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
