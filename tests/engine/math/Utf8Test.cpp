/*
 * Checks the UTF-8 routines on raw bytes, from single sequences to whole strings. Decoding is
 * strict and reports a refused sequence as length 0, while Next is forgiving, puts a replacement
 * in its place and carries on. The tables cover chosen malformed input, and the loops run through
 * all code points and short lengths.
 */
#include "engine/math/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crumb::utf8 {
namespace {

// The pointer refers to the caller's text, which has to outlive its use, and carries no length, so
// the size is passed separately.
const auto* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest) {
    struct Case {
        const char* Label;
        std::string Text;
        uint32_t CodePoint;  // 0 with Length 0: refused
        size_t Length;
    };
    // For two bytes, c3 gives 3 and a9 gives 0x29, so 3 * 64 + 0x29 = 0xe9. Overlong rows spell a
    // small code point with more bytes than it needs.
    const Case cases[] = {
        {"ascii", "A", 'A', 1},
        {"two bytes", "\xc3\xa9", 0xe9, 2},
        {"three bytes", "\xe2\x82\xac", 0x20ac, 3},
        {"four bytes", "\xf0\x9f\x98\x80", 0x1f600, 4},
        {"the last code point", "\xf4\x8f\xbf\xbf", 0x10ffff, 4},
        {"only the first sequence", "\xc3\xa9\xc3\xa9", 0xe9, 2},
        {"overlong two", "\xc0\x80", 0, 0},
        {"overlong three", "\xe0\x80\x80", 0, 0},
        {"overlong four", "\xf0\x80\x80\x80", 0, 0},
        {"surrogate", "\xed\xa0\x80", 0, 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", 0, 0},
        {"lone continuation", "\x80", 0, 0},
        {"cut short", "\xe2\x82", 0, 0},
        {"no continuation", "\xc3(", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        uint32_t cp = 0;
        EXPECT_EQ(Decode(Bytes(c.Text), c.Text.size(), cp), c.Length);
        // After a refusal only the length is checked, not what is left in cp.
        if (c.Length) {
            EXPECT_EQ(cp, c.CodePoint);
        }
        EXPECT_EQ(IsValid(c.Text), c.Length != 0);
    }
}

TEST(Utf8, EveryCodePointEncodesToWhatDecodesBackAndSurrogatesDoNot) {
    for (uint32_t cp = 0; cp <= 0x10ffff; ++cp) {
        // Four bytes hold the longest sequence; there is no terminator, so n is the only length.
        char bytes[4];
        const size_t n = Encode(cp, bytes);
        ASSERT_EQ(n, cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << cp;
        uint32_t back = 0;
        const size_t read = Decode(reinterpret_cast<unsigned char*>(bytes), n, back);
        const bool surrogate = cp >= 0xd800 && cp <= 0xdfff;
        // Encode still writes three bytes for a surrogate; it is Decode that refuses them.
        ASSERT_EQ(read, surrogate ? 0 : n) << cp;
        if (!surrogate) {
            ASSERT_EQ(back, cp);
        }
    }
}

TEST(Utf8, NextReplacesEachBrokenSequenceOnce) {
    struct Case {
        const char* Label;
        std::string Text;
        std::vector<uint32_t> CodePoints;
    };
    // A broken sequence yields one '?' for all its bytes, but a byte that can start a new one is
    // kept: c3 c3 a9 gives '?' and then 0xe9.
    const Case cases[] = {
        {"well formed", "a\xc3\xa9\xe2\x82\xac", {'a', 0xe9, 0x20ac}},
        {"cut short before ascii", "a\xe2\x82z", {'a', '?', 'z'}},
        {"cut short at the end", "a\xf0\x9f\x98", {'a', '?'}},
        {"stray continuations", "\x80\x80x", {'?', 'x'}},
        {"overlong", "\xc0\xafx", {'?', 'x'}},
        {"lead after lead", "\xc3\xc3\xa9", {'?', 0xe9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::vector<uint32_t> got;
        // Next moves i past what it consumed, so the loop ends only if it advances on broken input
        // too.
        for (size_t i = 0; i < c.Text.size();)
            got.push_back(Next(c.Text, i, '?'));
        EXPECT_EQ(got, c.CodePoints);
    }
}

TEST(Utf8, AsciiCheckSeesAHighBitAtEveryPositionOfEveryLength) {
    // Trying each position at each length up to 20 catches a check that reads several bytes at
    // once and misses some at the end. Length 0 counts as ASCII.
    for (size_t length = 0; length <= 20; ++length) {
        std::string text(length, 'k');
        EXPECT_TRUE(IsAscii(Bytes(text), length)) << length;
        for (size_t at = 0; at < length; ++at) {
            std::string marked = text;
            marked[at] = '\xc3';
            EXPECT_FALSE(IsAscii(Bytes(marked), length)) << length << " at " << at;
            // c3 needs a continuation byte, but 'k' or the end follows, so the text is malformed
            // as well.
            EXPECT_FALSE(IsValid(marked)) << length << " at " << at;
        }
    }
}

}  // namespace
}  // namespace crumb::utf8
