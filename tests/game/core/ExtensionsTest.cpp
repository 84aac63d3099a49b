/*
 * Pins down how numbers are shortened for display and how a list is shuffled. The number cases
 * compare whole strings, first from a table and then under process-wide locales with other
 * separators, which must be put back before another test runs. The shuffle case draws from one
 * generator with a constant seed and collects the orders it sees.
 */
#include "game/core/Extensions.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <numeric>
#include <set>

namespace {

// Digits are grouped in threes as well, so 9999 would come out as 9.999 if the global locale
// reached the formatting.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(FormatNumber, Table) {
    // Shortening starts at 10000 and leaves negative numbers as they are. The unit is chosen
    // before rounding to one decimal: 999999 is 999.999 thousand, which gives 1000k and not 1m. A
    // zero decimal is dropped.
    const std::pair<int, const char*> cases[] = {{0, "0"},
                                                 {9999, "9999"},
                                                 {10000, "10k"},
                                                 {12345, "12.3k"},
                                                 {12350, "12.4k"},
                                                 {99999, "100k"},
                                                 {999999, "1000k"},
                                                 {1000000, "1m"},
                                                 {1250000, "1.3m"},
                                                 {123456789, "123.5m"},
                                                 {-20000, "-20000"},
                                                 {-5, "-5"},
                                                 {10050, "10.1k"},
                                                 {2147483647, "2147.5m"},
                                                 {-2147483647 - 1, "-2147483648"}};
    for (auto [num, text] : cases)
        EXPECT_EQ(Extensions::FormatNumber(num), text) << num;
}

TEST(FormatNumber, SameUnderACommaDecimalLocale) {
    // The new locale owns the facet and deletes it with its last copy.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // The C locale too, where the machine has one with comma decimals.
    const char* cLocale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        if ((cLocale = std::setlocale(LC_ALL, name))) break;
    }
    EXPECT_EQ(Extensions::FormatNumber(12345), "12.3k");
    EXPECT_EQ(Extensions::FormatNumber(1250000), "1.3m");
    EXPECT_EQ(Extensions::FormatNumber(9999), "9999");
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
}

TEST(Shuffle, KeepsTheElementsAndReachesEveryOrder) {
    crumb::Random random(3);
    std::vector<int> empty;
    Extensions::Shuffle(empty, random);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one{7};
    Extensions::Shuffle(one, random);
    EXPECT_EQ(one, std::vector<int>{7});

    // Three elements have six orders, so 600 fair shuffles are practically certain to show each
    // one.
    std::set<std::vector<int>> orders;
    for (int i = 0; i < 600; ++i) {
        std::vector<int> list{1, 2, 3};
        Extensions::Shuffle(list, random);
        std::vector<int> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3}));
        orders.insert(list);
    }
    EXPECT_EQ(orders.size(), 6u);
}

}  // namespace
