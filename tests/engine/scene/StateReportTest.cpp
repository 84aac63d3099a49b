/*
 * Pins down the text a JsonWriter produces and the document StateReport builds with such a writer.
 * The writer tests make calls in document order, then compare parsed values or the exact text. The
 * report tests register callbacks that write the value for one key, then parse what Write returns.
 * A key with no living section falls back to an empty value, so the set and order of keys stay
 * stable while sections come and go.
 */
#include "engine/scene/StateReport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/scene/Log.hpp"

namespace crumb {
namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

TEST(JsonWriterTest, WritesValuesAParserReadsBackExactly) {
    JsonWriter out;
    out.BeginObject();
    out.Key("text").String("quote \" backslash \\ tab \t break \n bell \x07 crème brûlée");
    out.Key("negative").Number(-42);
    // 18446744073709551615 has more digits than a double can hold, so this fails if integers pass
    // through floating point.
    out.Key("largest").Number(std::numeric_limits<uint64_t>::max());
    out.Key("third").Number(1.0 / 3);
    // Widened to double, 0.1f would print as 0.10000000149011612 and not equal the 0.1 expected
    // below.
    out.Key("float").Number(0.1f);
    // JSON has no spelling for infinity or NaN, so both are expected back as null.
    out.Key("infinite").Number(std::numeric_limits<double>::infinity());
    out.Key("nan").Number(std::nanf(""));
    out.Key("flags").BeginArray();
    out.Bool(true);
    out.Bool(false);
    out.Null();
    out.EndArray();
    out.EndObject();

    ordered_json parsed = ordered_json::parse(out.Text());
    ordered_json expected = {
        {"text", "quote \" backslash \\ tab \t break \n bell \x07 crème brûlée"},
        {"negative", -42},
        {"largest", std::numeric_limits<uint64_t>::max()},
        {"third", 1.0 / 3},
        {"float", 0.1},
        {"infinite", nullptr},
        {"nan", nullptr},
        {"flags", {true, false, nullptr}},
    };
    EXPECT_EQ(parsed, expected) << out.Text();
    // A float keeps the digits it needs and no more.
    EXPECT_NE(out.Text().find("\"float\": 0.1,"), std::string::npos) << out.Text();
}

TEST(JsonWriterTest, ShortPlainListsStayOnOneLineAndTheRestIsIndented) {
    JsonWriter out;
    out.BeginObject();
    out.Key("pose").Vector({1, 0, 2.5f});
    out.Key("none").BeginArray();
    out.EndArray();
    out.Key("entries").BeginArray();
    // An object of plain values fits on one line, but the list holding it is broken up because its
    // entry is not a plain value.
    out.BeginObject();
    out.Key("name").String("Wheat");
    out.Key("amount").Number(3);
    out.EndObject();
    out.EndArray();
    out.Key("long").BeginArray();
    // Eight entries of 16 characters with their quotes, plus separators and brackets, would make a
    // line of 144 characters, so each gets its own line.
    for (int i = 0; i < 8; ++i)
        out.String("a longer entry");
    out.EndArray();
    out.EndObject();

    std::ostringstream expected;
    expected << "{\n"
                "  \"pose\": [1, 0, 2.5],\n"
                "  \"none\": [],\n"
                "  \"entries\": [\n"
                "    {\"name\": \"Wheat\", \"amount\": 3}\n"
                "  ],\n"
                "  \"long\": [\n";
    for (int i = 0; i < 8; ++i)
        expected << "    \"a longer entry\"" << (i < 7 ? ",\n" : "\n");
    expected << "  ]\n"
                "}\n";
    EXPECT_EQ(out.Text(), expected.str());
}

TEST(JsonWriterTest, MisuseIsAFaultOfTheCallerAndThrows) {
    struct Case {
        const char* What;
        std::function<void(JsonWriter&)> Misuse;
    };
    // Each case is one broken rule: a document is one list or object, keys belong in objects and
    // pair with exactly one value, and text is readable only once everything is closed.
    const Case cases[] = {
        {"a plain value as the document", [](JsonWriter& w) { w.Number(1); }},
        {"a key in a list",
         [](JsonWriter& w) {
             w.BeginArray();
             w.Key("k");
         }},
        {"a value without a key",
         [](JsonWriter& w) {
             w.BeginObject();
             w.String("v");
         }},
        {"two keys in a row",
         [](JsonWriter& w) {
             w.BeginObject();
             w.Key("a");
             w.Key("b");
         }},
        {"closing the wrong kind",
         [](JsonWriter& w) {
             w.BeginObject();
             w.EndArray();
         }},
        {"closing while a key waits",
         [](JsonWriter& w) {
             w.BeginObject();
             w.Key("a");
             w.EndObject();
         }},
        {"a second document",
         [](JsonWriter& w) {
             w.BeginArray();
             w.EndArray();
             w.BeginArray();
         }},
        {"reading an unfinished document",
         [](JsonWriter& w) {
             w.BeginArray();
             (void)w.Text();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case needs a fresh writer, since the previous one was left in the middle of its
        // misuse.
        JsonWriter writer;
        EXPECT_THROW(c.Misuse(writer), std::logic_error);
    }
}

class Owner : public Component {};

struct StateReportTest : ::testing::Test {
    Scene scene;
    // Members initialize in declaration order, so the scene must stay above the report it
    // provides.
    StateReport& report = scene.Service<StateReport>();

    // The ordered parser keeps keys as written; plain nlohmann::json would sort them and hide a
    // wrong order.
    ordered_json Parsed() const { return ordered_json::parse(report.Write()); }
    static std::vector<std::string> Keys(const ordered_json& document) {
        std::vector<std::string> keys;
        for (const auto& item : document.items())
            keys.push_back(item.key());
        return keys;
    }
};

// Order matters here: the tests compare it exactly, and keys registered later are expected after
// these.
const std::vector<std::string> StandardKeys = {"frames",         "time",      "seed",
                                               "player",         "inventory", "milestones",
                                               "analyticsQueue", "pools",     "labels"};

TEST_F(StateReportTest, TheStandardKeysAreAlwaysThereInOrderWithTheirEmptyValues) {
    ordered_json document = Parsed();
    // The keys are checked first because indexing a missing key adds it as null, which would
    // satisfy the null checks below.
    EXPECT_EQ(Keys(document), StandardKeys);
    for (const char* list : {"inventory", "milestones", "pools", "labels"})
        EXPECT_EQ(document[list], ordered_json::array()) << list;
    for (const char* other : {"frames", "time", "seed", "player", "analyticsQueue"})
        EXPECT_TRUE(document[other].is_null()) << other;
}

TEST_F(StateReportTest, SectionsFillTheirKeysNewKeysFollowAndASectionEndsWithItsOwner) {
    GameObject& object = scene.CreateObject("Bag");
    Owner& owner = object.AddComponent<Owner>();
    // An unbound section has no owner, so destroying the object below does not concern it.
    report.Register("weather",
                    StateReport::Section::Unbound([](JsonWriter& out) { out.String("rain"); }));
    // Declaring gives a key its place and its empty value without any section to fill it.
    report.Declare("orders", StateReport::EmptyValue::List);
    report.Register("inventory", StateReport::Section::Bind(&owner, [](JsonWriter& out) {
                        out.BeginArray();
                        out.BeginObject();
                        out.Key("name").String("Wheat");
                        out.Key("amount").Number(3);
                        out.EndObject();
                        out.EndArray();
                    }));
    report.Register("coins",
                    StateReport::Section::Bind(&owner, [](JsonWriter& out) { out.Number(12); }));

    ordered_json document = Parsed();
    std::vector<std::string> keys = StandardKeys;
    // "inventory" is not added, because a section for a standard key fills the place that key
    // already has.
    keys.insert(keys.end(), {"weather", "orders", "coins"});
    EXPECT_EQ(Keys(document), keys);
    EXPECT_EQ(document["inventory"], ordered_json::parse(R"([{"name": "Wheat", "amount": 3}])"));
    EXPECT_EQ(document["weather"], "rain");
    EXPECT_EQ(document["orders"], ordered_json::array());
    EXPECT_EQ(document["coins"], 12);

    scene.Destroy(object);
    // The owner's sections are checked after a frame has run on the destroyed object. "inventory"
    // then returns to its empty list, while "coins", never declared with a kind, becomes null.
    scene.RunFrame(0.1f);
    document = Parsed();
    EXPECT_EQ(Keys(document), keys) << "keys stay once they have been seen";
    EXPECT_EQ(document["inventory"], ordered_json::array());
    EXPECT_TRUE(document["coins"].is_null());
}

TEST_F(StateReportTest, ASecondSectionForAKeyReplacesTheFirstWithAWarning) {
    auto writes = [](int value) {
        return StateReport::Section::Unbound([value](JsonWriter& out) { out.Number(value); });
    };
    MessageCapture capture;
    // "frames" is a standard key but has no section yet, so the first registration replaces
    // nothing and stays silent. The second one warns and wins, giving 2.
    report.Register("frames", writes(1));
    EXPECT_TRUE(capture.Warnings().empty());
    report.Register("frames", writes(2));
    EXPECT_TRUE(capture.Warned("two sections provide \"frames\""))
        << ::testing::PrintToString(capture.Warnings());
    EXPECT_EQ(Parsed()["frames"], 2);
}

TEST_F(StateReportTest, ASectionThatWritesNoValueIsAFault) {
    // The callback returns with its key still waiting for a value, which must surface as an
    // exception from Write and not as a broken document.
    report.Register("player", StateReport::Section::Unbound([](JsonWriter&) {}));
    EXPECT_THROW(report.Write(), std::logic_error);
}

TEST_F(StateReportTest, WriteFileReplacesTheFileOrSaysWhyItCannot) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path folder =
        fs::temp_directory_path() / ("crumb-state-report-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path file = folder / "state.json";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the report is written.
    std::ofstream(file) << "an older, longer file that the report replaces whole";

    // An empty optional means success; a failure carries its message instead.
    EXPECT_EQ(report.WriteFile(file), std::nullopt);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), report.Write());
    // One entry in the folder means that no helper file stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "nothing is left beside the file";

    // The parent folder does not exist, and WriteFile is expected to report that, not create it.
    // The message gives the path, the failed task and the system's reason.
    fs::path missing = folder / "missing" / "state.json";
    std::optional<std::string> failure = report.WriteFile(missing);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, missing.string() +
                            ": cannot write the state dump: cannot create it (No such file or "
                            "directory)");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace crumb
