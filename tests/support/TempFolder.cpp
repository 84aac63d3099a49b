/*
 * Ties a uniquely named folder on disk to an object's lifetime: the constructor makes it, Write
 * and FileNames work below it, and the destructor deletes it.
 */
#include "tests/support/TempFolder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace crumb::test {

TempFolder::TempFolder(std::string_view label) {
    const auto temp = std::filesystem::temp_directory_path();
    std::string pattern = (temp / (std::string(label) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder in " + temp.string() + ": " +
                                 std::strerror(errno) + "; check that it exists and is writable");
    }
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a test may have removed it already
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempFolder::Write(const std::string& relative,
                                        const std::string& text) const {
    const auto file = path / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file, text);
    return file;
}

std::vector<std::string> TempFolder::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        names.push_back(std::filesystem::relative(entry.path(), path).string());
    }
    // Directory iteration has no specified order, so sorting lets a test compare with a fixed
    // list.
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
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace crumb::test
