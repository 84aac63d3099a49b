#pragma once
// A fresh data folder per test, removed afterwards, and small file helpers.

#include <filesystem>
#include <string>
#include <vector>

namespace crumb::test {

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // Names of every file below the folder, sorted.
    std::vector<std::string> FileNames() const;

private:
    std::filesystem::path path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> Lines(const std::string& text);

}  // namespace crumb::test
