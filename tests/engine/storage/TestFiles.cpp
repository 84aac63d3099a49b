/*
 * Reads the shared manifest once, pairs each entry with the bytes of its file, and serves the list
 * to tests, whole or narrowed to the valid record streams. It also runs shell commands and gives
 * back their output with the exit status.
 */
#include "tests/engine/storage/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/support/TempFolder.hpp"

namespace crumb::test {

std::filesystem::path FixtureFolder() {
    return std::filesystem::path(CRUMB_SHARED_DIR) / "fixtures" / "nrbf";
}

std::string RunCommand(const std::string& command, int& exitCode) {
    std::string out;
    exitCode = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal gives -1, the same value as when popen fails, so neither passes
    // for a real status, which is 0 to 255.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

const std::vector<Fixture>& Fixtures() {
    // Built on the first call and never changed after, so the pointers that ValidRecordFixtures
    // returns stay valid.
    static const std::vector<Fixture> fixtures = [] {
        std::vector<Fixture> out;
        std::ifstream in(FixtureFolder() / "manifest.json");
        if (!in) {
            ADD_FAILURE() << "no manifest in " << FixtureFolder();
            return out;
        }
        const auto manifest = nlohmann::json::parse(in);
        for (const auto& entry : manifest.at("files")) {
            const std::string file = entry.at("file");
            out.push_back({file, ReadFile(FixtureFolder() / file), entry});
        }
        return out;
    }();
    return fixtures;
}

std::vector<const Fixture*> ValidRecordFixtures() {
    std::vector<const Fixture*> out;
    for (const auto& f : Fixtures()) {
        if (f.Valid() && f.Entry["type"].is_string() && f.Entry["type"] != "System.String" &&
            !f.File.starts_with("invalid/")) {
            out.push_back(&f);
        }
    }
    return out;
}

}  // namespace crumb::test
