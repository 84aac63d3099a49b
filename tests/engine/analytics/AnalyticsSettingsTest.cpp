/*
 * Checks how analytics settings are put together from defaults, a JSON file in the data folder and
 * environment variables, with the later source winning. The loader takes the environment as a
 * function, so the tests pass in a map-backed one and do not depend on the variables of the
 * machine. What the file gets wrong costs a warning and falls back to defaults, and the file
 * itself is left untouched. The last test covers the rule for which endpoint URLs are accepted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/analytics/AnalyticsSettings.hpp"
#include "engine/scene/Log.hpp"
#include "tests/support/ScopedAppIdentity.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using ::testing::HasSubstr;

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
// A missing name gives nullopt, which keeps "not set" apart from "set to an empty text".
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

const EnvironmentLookup NoVariables = FakeEnvironment({});

std::filesystem::path SettingsPath(const TempFolder& folder) {
    return folder.Path() / AnalyticsSettings::FileName;
}

// Having no file is the normal case: it gives no message, and loading must not create one.
TEST(AnalyticsSettingsTest, MissingFileGivesTheLocalFileSink) {
    TempFolder folder;
    MessageCapture messages;
    const auto settings = LoadAnalyticsSettings(folder.Path(), NoVariables);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_TRUE(settings.Enabled);
    EXPECT_EQ(settings.Sink, AnalyticsSinkKind::File);
    EXPECT_TRUE(folder.FileNames().empty());
}

TEST(AnalyticsSettingsTest, ReadsEveryKey) {
    TempFolder folder;
    // `enabled` and `sink` are set to the opposite of their defaults, so a key that was not read
    // would show.
    WriteFile(SettingsPath(folder), R"({"enabled": false, "sink": "http",
        "endpoint": "https://collect.example.test/v1", "timeout_ms": 1500, "retries": 4})");
    const auto settings = LoadAnalyticsSettings(folder.Path(), NoVariables);
    EXPECT_FALSE(settings.Enabled);
    EXPECT_EQ(settings.Sink, AnalyticsSinkKind::Http);
    EXPECT_EQ(settings.Endpoint, "https://collect.example.test/v1");
    EXPECT_EQ(settings.TimeoutMs, 1500);
    EXPECT_EQ(settings.Retries, 4);
}

// A damaged file: one message naming the file and the place, defaults for what could not be
// read, and the file left as it was.
TEST(AnalyticsSettingsTest, DamagedFileIsNamedAndLeftAlone) {
    struct Case {
        std::string Text;
        std::string Place;  // expected right after the file name in the message
        bool Enabled;       // what comes out
        int Retries;
    };
    // Expected values come from a default-constructed object, so the table stays right when a
    // default changes.
    const AnalyticsSettings defaults;
    const Case cases[] = {
        {"{\n  \"enabled\": false,\n  \"sink\" \"http\"\n}", ":3:", defaults.Enabled,
         defaults.Retries},
        {"{\"enabled\": fals}", ":1:", defaults.Enabled, defaults.Retries},
        {"", ":1:", defaults.Enabled, defaults.Retries},
        {"[1, 2]", ":1:1: expected a JSON object", defaults.Enabled, defaults.Retries},
        {R"({"enabled": false, "retries": "three"})", ": key 'retries'", false, defaults.Retries},
        {R"({"enabled": "no"})", ": key 'enabled' must be true or false", defaults.Enabled,
         defaults.Retries},
        {R"({"sink": "pigeon", "retries": 1})", ": key 'sink'", defaults.Enabled, 1},
        {R"({"timeout_ms": -5})", ": key 'timeout_ms'", defaults.Enabled, defaults.Retries},
        {R"({"retries": 99})", ": key 'retries'", defaults.Enabled, defaults.Retries},
        {R"({"enabeld": false})", ": unknown key 'enabeld'", defaults.Enabled, defaults.Retries},
        {R"({"mode": 1e999})", ": holds a number too large", defaults.Enabled, defaults.Retries},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TempFolder folder;
        WriteFile(SettingsPath(folder), c.Text);
        MessageCapture capture;
        const auto settings = LoadAnalyticsSettings(folder.Path(), NoVariables);
        const auto messages = capture.Warnings();
        // Exactly one message, so a single mistake does not set off a row of follow-up warnings.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr(SettingsPath(folder).string() + c.Place));
        EXPECT_EQ(settings.Enabled, c.Enabled);
        // Holds for the whole table, because no case supplies a usable sink: "pigeon" is unknown,
        // and the "http" stands in text that does not parse.
        EXPECT_EQ(settings.Sink, defaults.Sink);
        EXPECT_EQ(settings.Retries, c.Retries);
        EXPECT_EQ(ReadFile(SettingsPath(folder)), c.Text);
    }
}

// The app is Orchard, so its variables are ORCHARD_ANALYTICS and ORCHARD_ANALYTICS_ENDPOINT.
TEST(AnalyticsSettingsTest, EnvironmentOverridesTheFile) {
    const test::ScopedAppIdentity identity;
    struct Case {
        const char* File;
        std::map<std::string, std::string> Variables;
        bool Enabled;
        AnalyticsSinkKind Sink;
        std::string Endpoint;
    };
    using enum AnalyticsSinkKind;
    // The mode variable sets two things. "off" clears Enabled but leaves the sink from the file,
    // so the first case still ends with Http. "http" and "file" choose the sink and also switch
    // analytics on, even over "enabled": false. The endpoint variable replaces the endpoint and
    // nothing else.
    const Case cases[] = {
        {R"({"sink": "http", "endpoint": "http://a.test/"})",
         {{"ORCHARD_ANALYTICS", "off"}},
         false,
         Http,
         "http://a.test/"},
        {R"({"enabled": false})", {{"ORCHARD_ANALYTICS", "http"}}, true, Http, ""},
        {R"({"sink": "http"})", {{"ORCHARD_ANALYTICS", "file"}}, true, File, ""},
        {R"({"endpoint": "http://a.test/"})",
         {{"ORCHARD_ANALYTICS_ENDPOINT", "https://b.test/in"}},
         true,
         File,
         "https://b.test/in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TempFolder folder;
        WriteFile(SettingsPath(folder), c.File);
        const auto settings = LoadAnalyticsSettings(folder.Path(), FakeEnvironment(c.Variables));
        EXPECT_EQ(settings.Enabled, c.Enabled);
        EXPECT_EQ(settings.Sink, c.Sink);
        EXPECT_EQ(settings.Endpoint, c.Endpoint);
    }
}

TEST(AnalyticsSettingsTest, UnknownModeInTheEnvironmentIsIgnoredWithAMessage) {
    const test::ScopedAppIdentity identity;
    TempFolder folder;
    // The file opts out, so the test shows that an unknown word in the variable does not undo that
    // choice.
    WriteFile(SettingsPath(folder), R"({"enabled": false})");
    MessageCapture messages;
    const auto settings =
        LoadAnalyticsSettings(folder.Path(), FakeEnvironment({{"ORCHARD_ANALYTICS", "loud"}}));
    EXPECT_TRUE(
        messages.Warned("analytics: ORCHARD_ANALYTICS='loud' ignored: expected off, file or http"));
    EXPECT_FALSE(settings.Enabled);
}

TEST(AnalyticsSettingsTest, AnAppWithoutAVariablePrefixLooksNoVariableUp) {
    const test::ScopedAppIdentity nameless{{}};
    TempFolder folder;
    WriteFile(SettingsPath(folder), R"({"sink": "http", "endpoint": "http://a.test/"})");
    std::vector<std::string> asked;
    // Answers "off" to whatever is asked and notes the name. A lookup would therefore show twice:
    // in `asked`, and as Enabled turning false.
    const auto settings = LoadAnalyticsSettings(folder.Path(), [&](const char* name) {
        asked.emplace_back(name);
        return std::optional<std::string>("off");
    });
    EXPECT_THAT(asked, ::testing::IsEmpty());
    EXPECT_TRUE(settings.Enabled);
    EXPECT_EQ(settings.Endpoint, "http://a.test/");
}

TEST(AnalyticsSettingsTest, OnlyHttpAndHttpsEndpointsAreAccepted) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080/events", true},
        {"https://collect.example.test/v1", true},
        {"", false},
        {"http://", false},
        {"ftp://collect.example.test/", false},
        {"file:///etc/passwd", false},
        {"collect.example.test/v1", false},
        {"HTTPS://collect.example.test", true},
    };
    for (const auto& [endpoint, accepted] : cases) {
        std::string error;
        EXPECT_EQ(IsAcceptedEndpoint(endpoint, &error), accepted) << endpoint;
        // The error text is filled exactly when the endpoint is refused, so callers can rely on
        // having a reason to show.
        EXPECT_EQ(error.empty(), accepted) << endpoint;
    }
}

}  // namespace
}  // namespace crumb
