#pragma once
// UTF-8 as the save files and the text renderer need it: checking a text, decoding one code
// point, encoding one. Well-formed means no overlong forms, no surrogates and nothing above
// U+10FFFF. Header only and standard library only, so that any module may use it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace crumb::utf8 {

// The length of the well-formed sequence at `s`, which has `left` bytes (at least one), with its
// code point in `codePoint`; 0 when the sequence is malformed or cut short.
inline size_t Decode(const unsigned char* s, size_t left, uint32_t& codePoint) {
    const unsigned char c = s[0];
    size_t length;
    uint32_t cp, min;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    } else if ((c & 0xe0) == 0xc0) {
        length = 2, cp = c & 0x1f, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        length = 3, cp = c & 0x0f, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        length = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    codePoint = cp;
    return length;
}

// No byte of s[0, n) has its high bit set. Words at a time, the last one overlapping the one
// before: the names and keys of a save are ASCII and mostly shorter than eight bytes, which a
// byte loop would walk one by one.
inline bool IsAscii(const unsigned char* s, size_t n) {
    uint64_t bits = 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            bits |= word;
        }
        uint64_t last;
        std::memcpy(&last, s + n - 8, 8);
        bits |= last;
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + n - 4, 4);
        bits = head | tail;
    } else {
        for (size_t i = 0; i < n; ++i)
            bits |= s[i];
    }
    return (bits & 0x8080808080808080ull) == 0;
}

inline bool IsValid(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (IsAscii(s, text.size())) return true;
    size_t i = 0;
    while (i < text.size()) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t unused;
        const size_t n = Decode(s + i, text.size() - i, unused);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The code point at `i`, below the text's size, moving `i` past it. A malformed sequence reads as
// `replacement` once: `i` moves past its first byte and the continuation bytes right after it.
inline uint32_t Next(std::string_view text, size_t& i, uint32_t replacement) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t cp;
    if (const size_t n = Decode(s + i, text.size() - i, cp)) {
        i += n;
        return cp;
    }
    const size_t last = i + 4 < text.size() ? i + 4 : text.size();
    for (++i; i < last && (s[i] & 0xc0) == 0x80;)
        ++i;
    return replacement;
}

// Writes the encoding of `cp` to `out`, which has room for four bytes, and returns its
// length. Meant for well-formed code points; others get the same bit pattern, cut to a byte.
inline size_t Encode(uint32_t cp, char* out) {
    auto put = [&](size_t at, uint32_t byte) { out[at] = static_cast<char>(byte & 0xff); };
    if (cp < 0x80) {
        put(0, cp);
        return 1;
    }
    if (cp < 0x800) {
        put(0, 0xc0 | (cp >> 6)), put(1, 0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        put(0, 0xe0 | (cp >> 12)), put(1, 0x80 | ((cp >> 6) & 0x3f)), put(2, 0x80 | (cp & 0x3f));
        return 3;
    }
    put(0, 0xf0 | (cp >> 18)), put(1, 0x80 | ((cp >> 12) & 0x3f));
    put(2, 0x80 | ((cp >> 6) & 0x3f)), put(3, 0x80 | (cp & 0x3f));
    return 4;
}

}  // namespace crumb::utf8
