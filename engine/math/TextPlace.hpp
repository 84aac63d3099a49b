#pragma once
// Where a byte of a text file is, as messages about the file name it. Header only and standard
// library only, so that any module may use it.

#include <cstddef>
#include <string>
#include <string_view>

namespace crumb {

// "line:column" (both from 1) of the byte at `offset` in `text`.
inline std::string LineAndColumn(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace crumb
