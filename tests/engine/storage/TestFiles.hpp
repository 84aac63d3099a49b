#pragma once
// The .NET fixtures of the save format, read from the shared folder beside the repository.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace crumb::test {

std::filesystem::path FixtureFolder();  // .../fixtures/nrbf

// Runs a shell command; its standard output, and its exit status in `exitCode`.
std::string RunCommand(const std::string& command, int& exitCode);

struct Fixture {
    std::string File;  // relative to FixtureFolder()
    std::string Bytes;
    nlohmann::json Entry;  // its manifest entry
    bool Valid() const { return Entry.value("expect", "") == "ok"; }
};

// Every manifest entry with its bytes; fails the test when the manifest can't be read.
const std::vector<Fixture>& Fixtures();
// The valid streams of the six record types.
std::vector<const Fixture*> ValidRecordFixtures();

}  // namespace crumb::test
