/*
 * Compares two ways of turning an event into a queue line: AppendEvent, which works from borrowed
 * fields, and EncodeEvent, which takes a map of parameters. Each case builds the map from the same
 * fields and expects identical text, including for awkward strings and extreme numbers. A second
 * test checks the timestamp that is written into a caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/analytics/EventJson.hpp"

namespace crumb {
namespace {

// The string values in Fields are views, so the text they point to has to outlive the case.
struct LineCase {
    const char* What;
    std::string Name;
    std::vector<AnalyticsField> Fields;
};

// The line written without the JSON library must be the library's, byte for byte: a queue
// holds lines of both kinds, and the fallback cases go through the library itself.
TEST(EventJsonTest, TheDirectLineIsTheLibrarysLine) {
    // The explicit length of 6 keeps the zero byte in the middle; without it the string would end
    // after "a". It is declared before `cases`, whose fields point into it.
    const std::string controls = std::string("a\0b\x01\x1f\x7f", 6);
    const std::vector<LineCase> cases = {
        {"a milestone", "actions", {{"tree_shaking", std::string_view("")}}},
        {"no fields", "actions", {}},
        {"escapes", "say \"hi\"\\", {{"k\n", std::string_view("\b\f\n\r\t\"\\/")}}},
        {"control characters", controls, {{controls, std::string_view(controls)}}},
        {"UTF-8", "brød", {{"ключ", std::string_view("🍞 €")}}},
        {"numbers and flags",
         "n",
         {{"min", std::numeric_limits<std::int64_t>::min()},
          {"max", std::numeric_limits<std::int64_t>::max()},
          {"zero", std::int64_t{0}},
          {"no", false},
          {"yes", true}}},
        {"keys in order, the first of equal keys",
         "n",
         {{"b", std::int64_t{2}}, {"a", std::int64_t{1}}, {"b", std::int64_t{3}}, {"", true}}},
        {"a real number goes through the library", "n", {{"x", 0.1}, {"y", 1e300}}},
        {"bad UTF-8 goes through the library",
         "n\xff",
         {{"k\xc0\xaf", std::string_view("\xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82")}}},
    };
    for (const LineCase& c : cases) {
        AnalyticsParams params;
        for (const AnalyticsField& field : c.Fields) {
            std::visit(
                [&](auto value) {
                    // A view has to be copied into a std::string for the map; the other kinds are
                    // passed on as they are.
                    if constexpr (std::is_same_v<decltype(value), std::string_view>) {
                        params.emplace(std::string(field.Key), AnalyticsValue(std::string(value)));
                    } else {
                        // emplace leaves an existing key alone, so of b=2 and b=3 the 2 stays,
                        // which is the result the direct line must match.
                        params.emplace(std::string(field.Key), AnalyticsValue(value));
                    }
                },
                field.Value);
        }
        const std::string time = "2024-05-01T12:34:56.789Z";
        const std::string id(32, 'a');
        // The text already in `line` must survive, which shows that AppendEvent adds to the buffer
        // and does not replace it.
        std::string line = "kept|";
        AppendEvent(c.Name, c.Fields, time, id, line);
        EXPECT_EQ(line, "kept|" + EncodeEvent({c.Name, params, time, id})) << c.What;
    }
}

TEST(EventJsonTest, ATimestampIsWrittenInPlaceInTheUsualForm) {
    char text[TimestampSize];
    const std::size_t length = UtcTimestampNow(text);
    // 24 characters, as in 2024-05-01T12:34:56.789Z. The returned length leaves out the
    // terminating zero at index 24, so the buffer needs at least 25 bytes.
    ASSERT_EQ(length, 24u);
    EXPECT_EQ(std::string_view(text, length).substr(10, 1), "T");
    EXPECT_EQ(text[23], 'Z');
    EXPECT_EQ(text[24], '\0');
}

}  // namespace
}  // namespace crumb
