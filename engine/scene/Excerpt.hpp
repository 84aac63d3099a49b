#pragma once
// The start of a piece of input for an error message: a message quotes what it refuses, but a
// mistyped 300 MB word must not come back whole on the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace crumb {

constexpr size_t ExcerptLength = 60;

// `text` itself when short, else its first `length` bytes (never half a UTF-8 character) and
// "...".
inline std::string Excerpt(std::string_view text, size_t length = ExcerptLength) {
    if (text.size() <= length) return std::string(text);
    size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    std::string shown(text.substr(0, cut));
    shown += "...";
    return shown;
}

}  // namespace crumb
