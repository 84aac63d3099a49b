#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test is done, and small helpers for the files tests write and read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace crumb::test {

class TempFolder {
public:
    // `label` starts the folder's name, so that one left behind by a crash says whose it was.
    explicit TempFolder(std::string_view label = "crumb-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // Writes `text` to Path()/relative, making folders as needed; returns the full path.
    std::filesystem::path Write(const std::string& relative, const std::string& text) const;
    // Names of every file and folder below the folder, relative to it and sorted.
    std::vector<std::string> FileNames() const;

private:
    std::filesystem::path path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> Lines(const std::string& text);

}  // namespace crumb::test
