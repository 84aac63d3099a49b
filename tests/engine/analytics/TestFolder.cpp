/*
 * Gives a test a directory of its own under the system temp path and deletes the whole tree when
 * the object dies, with helpers that move text in binary mode so line endings stay as written.
 */
#include "tests/engine/analytics/TestFolder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace crumb::test {

TestFolder::TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crumb-analytics-XXXXXX");
    // mkdtemp fills in the X characters in place, so pattern holds the real name only after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TestFolder::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        names.push_back(std::filesystem::relative(entry.path(), path).string());
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace crumb::test
