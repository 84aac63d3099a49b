/*
 * Drives whole-file writes against a temporary folder and reads the results back from disk. A
 * typical check writes a new version, expects it at the live path, then looks for the displaced
 * version at the path SpareFileOf gives. The failure cases set up real system conditions, such as
 * a size limit, a held lock, a dangling link or a sparse file, instead of faking the file system.
 * The last two tests add threads: one forces a particular interleaving of two writers, the other
 * races several writers against a reader.
 */
#include "engine/storage/AtomicFile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    // A failed read of whatever cause gives "<missing>", so a comparison with the expected text
    // fails visibly, and an empty file, which gives "", stays distinct from an unreadable one.
    std::string Content(const fs::path& file) const {
        std::string bytes;
        return ReadWholeFile(file, bytes, nullptr) ? bytes : "<missing>";
    }

    // GoogleTest builds a new fixture for each test, so no file carries over. The order of these
    // three members matters, as each is initialised from the one before it.
    const test::TempFolder temp{"crumb-atomic"};
    const fs::path folder = temp.Path();
    const fs::path path = folder / "record.data";
};

TEST_F(AtomicFileTest, EachWriteReplacesTheWholeFileAndKeepsThePreviousOne) {
    ASSERT_TRUE(WriteFileAtomically(path, "a long first version"));
    EXPECT_EQ(Content(path), "a long first version");
    ASSERT_TRUE(WriteFileAtomically(path, "second"));
    EXPECT_EQ(Content(path), "second");  // nothing of the longer version remains
    EXPECT_EQ(Content(SpareFileOf(path)), "a long first version");
    ASSERT_TRUE(WriteFileAtomically(path, "third, not synced", false));
    EXPECT_EQ(Content(path), "third, not synced");
    // Only one generation is kept: the spare held the first version after the second write, and
    // the third write displaces "second" into its place.
    EXPECT_EQ(Content(SpareFileOf(path)), "second");
    // The comparison is for equality, so a permission bit for group or others fails it as surely
    // as a missing owner bit.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The file size limit makes the write fail part of the way through, as a full disk would.
TEST_F(AtomicFileTest, AWriteThatFailsHalfWayLeavesTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(path, "the old record"));
    ASSERT_TRUE(WriteFileAtomically(path, "the old record"));  // a spare exists too
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error that the code under test can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so the result is only stored here and is checked once
    // limit and handler are restored; a failure message written to a log file could otherwise hit
    // the limit too. Of the 4096 bytes, at most 64 fit.
    const FileWriteResult result = WriteFileAtomically(path, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_NE(result.Error.find("cannot write"), std::string::npos) << result.Error;
    EXPECT_EQ(Content(path), "the old record");
    EXPECT_FALSE(fs::exists(SpareFileOf(path)));  // no torn copy is kept
    // A write after the failure must work with no spare present and must not be hindered by
    // anything the failed one left.
    ASSERT_TRUE(WriteFileAtomically(path, "after"));
    EXPECT_EQ(Content(path), "after");
}

TEST_F(AtomicFileTest, AMissingFolderIsAnErrorUnlessTheWriteMayMakeIt) {
    // Two levels are missing, "a" and "b", so making only the direct parent would not be enough.
    const fs::path nested = folder / "a" / "b" / "record.data";
    const FileWriteResult refused = WriteFileAtomically(nested, "x");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Error.find(nested.string()), std::string::npos) << refused.Error;
    // The last argument is what permits making the folders; the one before it is the same flag
    // that the unsynced writes pass as false.
    ASSERT_TRUE(WriteFileAtomically(nested, "x", false, true));
    EXPECT_EQ(Content(nested), "x");
}

// A write that once swapped a link out of the file's place left the link as the spare.
TEST_F(AtomicFileTest, ASpareThatIsALinkIsReplacedNeverFollowed) {
    const fs::path elsewhere = folder / "elsewhere";
    ASSERT_TRUE(WriteFileAtomically(elsewhere, "untouched"));
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    // The name has to be free before the link is made, since create_symlink throws on an existing
    // entry. Removing a file that is not there is no error, so this works whether or not the first
    // write left a spare.
    fs::remove(SpareFileOf(path));
    fs::create_symlink(elsewhere, SpareFileOf(path));
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(Content(path), "new");
    EXPECT_EQ(Content(SpareFileOf(path)), "old");
    EXPECT_FALSE(fs::is_symlink(SpareFileOf(path)));
    // Had the spare been opened through the link, "new" would have landed in this file.
    EXPECT_EQ(Content(elsewhere), "untouched");
}

// Saves kept in a synced folder: the data folder holds links to the files there.
TEST_F(AtomicFileTest, AFileThatIsALinkIsWrittenWhereItPointsEveryTime) {
    struct Case {
        const char* Name;
        std::string Target;  // what the link holds
        bool TargetExists;
        bool LinkOfALink;
    };
    const fs::path synced = folder / "synced";
    fs::create_directory(synced);
    const std::vector<Case> cases = {
        {"absolute", (synced / "a.data").string(), true, false},
        {"relative", "synced/b.data", true, false},
        {"dangling", "synced/c.data", false, false},
        {"link of a link", "synced/d.data", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The system resolves a relative link from the folder that holds the link, here `folder`,
        // so "synced/b.data" has to be checked as folder/synced/b.data.
        const fs::path target = c.Target.starts_with('/') ? fs::path(c.Target) : folder / c.Target;
        // In the dangling case nothing is written first, so the first write through the link has
        // to create the target.
        if (c.TargetExists) {
            ASSERT_TRUE(WriteFileAtomically(target, "first"));
        }
        const fs::path link = folder / (std::string(c.Name) + ".data");
        if (c.LinkOfALink) {
            fs::create_symlink(c.Target, folder / "middle");
            fs::create_symlink("middle", link);
        } else {
            fs::create_symlink(c.Target, link);
        }
        // Several rounds are needed because a write that put a plain file in the link's place
        // would still read back correctly the first time; the link check and the later rounds
        // expose it.
        for (const char* version : {"second", "third", "fourth"}) {
            const FileWriteResult written = WriteFileAtomically(link, version);
            ASSERT_TRUE(written) << written.Error;
            EXPECT_EQ(Content(link), version);
            EXPECT_EQ(Content(target), version);
            EXPECT_TRUE(fs::is_symlink(link));
        }
        // After "fourth" the displaced version is "third", and it must lie beside the target, not
        // beside the link.
        EXPECT_EQ(Content(SpareFileOf(target)), "third");
        // symlink_status looks at the entry itself. A plain exists() would follow a leftover link
        // and miss one that dangles.
        EXPECT_FALSE(fs::exists(fs::symlink_status(SpareFileOf(link))));
        EXPECT_EQ(FileBehindLinks(link), target);
    }
}

TEST_F(AtomicFileTest, AReadRefusesAFileLargerThanItsLimitBeforeReadingIt) {
    ASSERT_TRUE(WriteFileAtomically(path, "twelve bytes"));
    std::string bytes = "left over";
    // The limit is inclusive: the text is 12 bytes long, so 12 passes and 11 is refused.
    EXPECT_TRUE(ReadWholeFile(path, bytes, nullptr, 12));
    EXPECT_EQ(bytes, "twelve bytes");
    std::string error;
    EXPECT_FALSE(ReadWholeFile(path, bytes, &error, 11));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("larger than 11 bytes"), std::string::npos) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;

    // Told from the size: 4 GiB of holes cost nothing to refuse, not a byte is read.
    const fs::path huge = folder / "huge.data";
    temp.Write("huge.data", "");
    fs::resize_file(huge, uintmax_t{4} << 30);
    // A new string is used because `bytes` may still own capacity from earlier reads, which would
    // blur the check on growth below.
    std::string fresh;
    EXPECT_FALSE(ReadWholeFile(huge, fresh, &error, size_t{16} << 20));
    EXPECT_LT(fresh.capacity(), size_t{1} << 20);  // reading up to the limit would have grown it
    EXPECT_EQ(fs::file_size(huge), uintmax_t{4} << 30);

    EXPECT_FALSE(ReadWholeFile(folder / "missing", bytes, &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A writer that opened the spare just before another one swapped it in must not write into
// what has become the live file. The test plays the other writer by hand.
TEST_F(AtomicFileTest, AWriterWhoseSpareWasSwappedInMeanwhileWritesANewSpare) {
    ASSERT_TRUE(WriteFileAtomically(path, "oldest"));
    ASSERT_TRUE(WriteFileAtomically(path, "older"));
    // The descriptor stays bound to the file it opened, whatever name that file has later. The
    // lock taken next belongs to that file as well, not to the spare's path.
    const int other = ::open(SpareFileOf(path).c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread writer([&] { EXPECT_TRUE(WriteFileAtomically(path, "latest", false)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer waits for the lock
    ASSERT_EQ(::pwrite(other, "other", 5, 0), 5);
    // "other" written over "oldest" leaves "othert", so the sixth byte has to be cut off.
    ASSERT_EQ(::ftruncate(other, 5), 0);
    // The exchange makes the locked file the live one and "older" the spare. Closing the
    // descriptor then releases the lock, and the waiting writer holds a file that is no longer the
    // spare.
    ASSERT_EQ(
        ::renameat2(AT_FDCWD, SpareFileOf(path).c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE),
        0);
    ::close(other);
    writer.join();
    EXPECT_EQ(Content(path), "latest");
    // The other writer's version must survive as the displaced one. Writing into the descriptor
    // opened earlier would have overwritten it.
    EXPECT_EQ(Content(SpareFileOf(path)), "other");
}

// Writers of one file take turns: a reader only ever sees one writer's whole content.
TEST_F(AtomicFileTest, ConcurrentWritersNeverLeaveAMixedFile) {
    constexpr int Writers = 4;
    constexpr int Rounds = 150;
    std::vector<std::string> versions;
    // The versions are 200, 500, 800 and 1100 bytes long, each of its own letter, so a mixture or
    // a cut-off version equals none of them.
    for (int w = 0; w < Writers; ++w)
        versions.push_back(
            std::string(static_cast<size_t>(200 + 300 * w), static_cast<char>('a' + w)));
    // The file has to exist before the reader starts, or "<missing>" would be counted as a mixed
    // read.
    ASSERT_TRUE(WriteFileAtomically(path, versions[0]));

    std::atomic<bool> done{false};
    std::atomic<int> failedWrites{0};
    std::atomic<int> mixedReads{0};
    std::mutex failureLock;
    std::string firstFailure;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = Content(path);
            if (std::find(versions.begin(), versions.end(), seen) == versions.end()) ++mixedReads;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        // `w` is captured by value because the loop changes it while the threads run.
        writers.emplace_back([&, w] {
            for (int round = 0; round < Rounds; ++round) {
                const FileWriteResult written =
                    WriteFileAtomically(path, versions[static_cast<size_t>(w)], false);
                if (written) continue;
                ++failedWrites;
                const std::lock_guard lock(failureLock);
                if (firstFailure.empty()) firstFailure = written.Error;
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    // Set only after the writers have been joined, so the reader keeps looking for as long as they
    // write.
    done = true;
    reader.join();
    EXPECT_EQ(failedWrites, 0) << firstFailure;
    EXPECT_EQ(mixedReads, 0);
    EXPECT_NE(std::find(versions.begin(), versions.end(), Content(path)), versions.end());
}

}  // namespace
}  // namespace crumb
