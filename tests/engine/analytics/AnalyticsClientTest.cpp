/*
 * Runs an AnalyticsClient on a fresh temporary folder and checks what it leaves in its files, in
 * the sink and in the warnings. Report puts an event into the queue file and Flush carries the
 * queued events to the sink, so the tests look at both ends of that path. Many tests pass in a
 * sink that copies accepted batches into a SinkLog held by the test, where a script of answers can
 * make a delivery fail. Others let the client pick its sink from its settings. Damaged files are
 * written by hand, to show that good events survive and bad lines are set aside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <regex>

#include "engine/analytics/Analytics.hpp"
#include "engine/analytics/EventJson.hpp"
#include "engine/scene/Log.hpp"
#include "tests/support/ScopedAppIdentity.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

using test::Lines;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using ::testing::HasSubstr;

// What a recording sink saw, and what it answers next (Delivered once the script runs out).
struct SinkLog {
    // Holds accepted batches in order of arrival, so a test can check where one batch ends and the
    // next begins. A batch that was answered with a failure leaves no entry.
    std::vector<std::vector<AnalyticsEvent>> Batches;
    // One answer is taken from the front per Deliver call, so the script counts batches and not
    // flushes.
    std::deque<DeliveryStatus> Answers;

    // Joins the batches in delivery order, for tests that care about events and not about batch
    // boundaries.
    std::vector<AnalyticsEvent> Delivered() const {
        std::vector<AnalyticsEvent> events;
        for (const auto& batch : Batches)
            events.insert(events.end(), batch.begin(), batch.end());
        return events;
    }
};

// The client takes ownership of the sink, so a test cannot look into the sink afterwards.
// Everything worth checking therefore goes into the log, which stays with the test.
class RecordingSink final : public AnalyticsSink {
public:
    explicit RecordingSink(SinkLog& log) : log(log) {}
    DeliveryResult Deliver(const std::vector<AnalyticsEvent>& batch) override {
        auto status = DeliveryStatus::Delivered;
        // An empty script leaves the status at Delivered, so a test that is not about failures has
        // nothing to set up.
        if (!log.Answers.empty()) {
            status = log.Answers.front();
            log.Answers.pop_front();
        }
        // An event that fails once and is sent again later appears a single time in the log, which
        // lets tests spot duplicates.
        if (status == DeliveryStatus::Delivered) log.Batches.push_back(batch);
        return {status, "scripted"};
    }

private:
    SinkLog& log;
};

// The sink keeps a reference to `log`, so declare the log before the client and let it live
// longer.
AnalyticsClient RecordingClient(const TempFolder& folder, SinkLog& log,
                                AnalyticsSettings settings = {}) {
    return AnalyticsClient(folder.Path(), settings, std::make_unique<RecordingSink>(log));
}

// The parameter key carries the name and the value is fixed, so two events both called "actions"
// can still be told apart by their Params.
AnalyticsParams Milestone(const std::string& name) {
    return {{name, "completed_first_time"}};
}

TEST(AnalyticsClientTest, ReportQueuesOneTimestampedLinePerEvent) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    // Taken on both sides of the reports, because the client uses the real clock and the exact
    // time cannot be known.
    const auto before = UtcTimestampNow();
    ASSERT_TRUE(client.Report("actions", Milestone("bread_cooking")));
    ASSERT_TRUE(client.Report("actions", Milestone("tree_shaking")));
    const auto after = UtcTimestampNow();

    const auto lines = Lines(ReadFile(client.QueuePath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(client.QueuedCount(), 2u);
    // Nothing has been flushed yet, so the id file has to be there as soon as events are queued.
    const auto id = Lines(ReadFile(client.InstallationIdPath())).at(0);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    std::string error;
    auto event = DecodeEvent(lines[0], &error);
    ASSERT_TRUE(event) << error;
    EXPECT_EQ(event->Name, "actions");
    EXPECT_EQ(event->Params, Milestone("bread_cooking"));
    EXPECT_EQ(event->InstallationId, id);
    // Every field has a fixed width, as in 2024-05-01T12:34:56.789Z. Without the padding and the
    // three digits of milliseconds, the text comparisons below would not follow time.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(event->Time, iso)) << event->Time;
    // The format sorts as text, so this brackets the event's time.
    EXPECT_LE(before, event->Time);
    EXPECT_GE(after, event->Time);
}

// The inner block ends the first client's life, so the second one stands for a restart of the app
// on the same folder.
TEST(AnalyticsClientTest, InstallationIdIsMadeOnceAndReused) {
    TempFolder folder, otherFolder;
    SinkLog log;
    std::string first;
    {
        auto client = RecordingClient(folder, log);
        client.Report("actions", Milestone("a"));
        first = ReadFile(client.InstallationIdPath());
    }
    auto again = RecordingClient(folder, log);
    again.Report("actions", Milestone("b"));
    again.Flush();
    EXPECT_EQ(ReadFile(again.InstallationIdPath()), first);
    const auto events = log.Delivered();
    // Two events, because "a", reported through the first client, must not be lost when that
    // client goes away.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].InstallationId, events[1].InstallationId);

    // The id belongs to the folder: a client on another folder makes its own, even within the same
    // process.
    auto elsewhere = RecordingClient(otherFolder, log);
    elsewhere.Report("actions", Milestone("c"));
    EXPECT_NE(ReadFile(elsewhere.InstallationIdPath()), first);
}

TEST(AnalyticsClientTest, DamagedInstallationIdIsKeptAsideAndReplaced) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    // The client already exists when the bad file is written, so this also relies on the id being
    // read at the first Report and not at construction.
    WriteFile(client.InstallationIdPath(), "not-an-id\n");
    MessageCapture messages;
    ASSERT_TRUE(client.Report("actions", Milestone("a")));
    EXPECT_TRUE(messages.Warned(client.InstallationIdPath().string() + ":1:"));
    auto aside = client.InstallationIdPath();
    // Appending with += extends the file name itself, giving a sibling file. The / operator would
    // look inside a folder of that name.
    aside += ".damaged";
    EXPECT_EQ(ReadFile(aside), "not-an-id\n");
    EXPECT_TRUE(std::regex_match(Lines(ReadFile(client.InstallationIdPath())).at(0),
                                 std::regex("[0-9a-f]{32}")));
}

TEST(AnalyticsClientTest, EveryValueKindSurvivesTheQueue) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    // The value -9'000'000'000 does not fit in 32 bits, so narrowing on the way through the file
    // would show. 0.25 has an exact binary form, so it can be compared for equality.
    const AnalyticsParams params{{"text", "completed_first_time"},
                                 {"unicode", "Crème brûlée 🍞"},
                                 {"empty", ""},
                                 {"count", 42},
                                 {"negative", std::int64_t{-9'000'000'000}},
                                 {"ratio", 0.25},
                                 {"yes", true},
                                 {"no", false}};
    ASSERT_TRUE(client.Report("actions", params));
    // An event without parameters still needs its own line and must come back with an empty map.
    ASSERT_TRUE(client.Report("no_params", {}));
    client.Flush();
    const auto events = log.Delivered();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Params, params);
    EXPECT_TRUE(events[1].Params.empty());
    EXPECT_EQ(events[1].Name, "no_params");
}

TEST(AnalyticsClientTest, NumberJsonCannotHoldIsRefused) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    // JSON has no notation for NaN or infinity. Report has to turn such a value down before it
    // writes, or the queue would hold a line that cannot be read back.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A new capture per value, so a warning for NaN cannot stand in for the one expected for
        // infinity.
        MessageCapture messages;
        EXPECT_FALSE(client.Report("actions", {{"ratio", bad}}));
        EXPECT_TRUE(messages.Warned("'ratio'"));
    }
    EXPECT_EQ(client.QueuedCount(), 0u);
}

TEST(AnalyticsClientTest, FileSinkAppendsDeliveredEventsAndEmptiesTheQueue) {
    TempFolder folder;
    AnalyticsClient client(folder.Path(), AnalyticsSettings{});
    for (const char* name : {"tree_shaking", "bread_cooking", "wheat_chopping"}) {
        ASSERT_TRUE(client.Report("actions", Milestone(name)));
    }
    // Read before the flush, which empties the queue. The comparison below then shows that the log
    // receives the same bytes in the same order.
    const auto queued = ReadFile(client.QueuePath());

    const auto result = client.Flush();
    EXPECT_EQ(result.Delivered, 3u);
    EXPECT_EQ(result.Remaining, 0u);
    EXPECT_EQ(client.QueuedCount(), 0u);
    const auto logPath = folder.Path() / "analytics.jsonl";
    EXPECT_EQ(ReadFile(logPath), queued);

    // A second round shows that the log is appended to and not rewritten: 3 lines and 1 more make
    // 4. The flush of an empty queue in between adds nothing.
    ASSERT_TRUE(client.Report("actions", Milestone("land_building")));
    EXPECT_EQ(client.Flush().Delivered, 1u);
    EXPECT_EQ(client.Flush().Delivered, 0u);
    EXPECT_EQ(Lines(ReadFile(logPath)).size(), 4u);
}

TEST(AnalyticsClientTest, UndeliveredEventsStayQueuedUntilALaterFlush) {
    // The client treats both answers alike: the events stay, whether the sink could not deliver
    // them or turned them down.
    for (auto answer : {DeliveryStatus::Failed, DeliveryStatus::Rejected}) {
        SCOPED_TRACE(static_cast<int>(answer));
        TempFolder folder;
        SinkLog log;
        // The first flush uses up this single answer, so the second finds the script empty and
        // succeeds.
        log.Answers = {answer};
        auto client = RecordingClient(folder, log);
        client.Report("actions", Milestone("a"));
        client.Report("actions", Milestone("b"));

        MessageCapture messages;
        const auto failed = client.Flush();
        EXPECT_TRUE(messages.Warned("2 events stay queued"));
        EXPECT_EQ(failed.Delivered, 0u);
        EXPECT_EQ(failed.Remaining, 2u);
        EXPECT_EQ(client.QueuedCount(), 2u);

        EXPECT_EQ(client.Flush().Delivered, 2u);
        const auto events = log.Delivered();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].Params, Milestone("a"));
        EXPECT_EQ(events[1].Params, Milestone("b"));
        EXPECT_EQ(client.QueuedCount(), 0u);
    }
}

TEST(AnalyticsClientTest, OnlyDeliveredBatchesLeaveTheQueue) {
    TempFolder folder;
    SinkLog log;
    // Five events in batches of two: [0 1] is delivered, [2 3] fails and the flush stops there.
    // Had it gone on, [4] would have met an empty script and been delivered, making 3 instead of
    // the 2 expected below.
    log.Answers = {DeliveryStatus::Delivered, DeliveryStatus::Failed};
    AnalyticsSettings settings;
    settings.MaxBatchSize = 2;
    auto client = RecordingClient(folder, log, settings);
    for (int i = 0; i < 5; ++i)
        client.Report("actions", {{"index", i}});

    MessageCapture quiet;
    const auto first = client.Flush();
    EXPECT_EQ(first.Delivered, 2u);
    EXPECT_EQ(first.Remaining, 3u);
    EXPECT_EQ(client.QueuedCount(), 3u);

    EXPECT_EQ(client.Flush().Delivered, 3u);
    ASSERT_EQ(log.Batches.size(), 3u);  // [0 1] then [2 3] [4]
    const auto events = log.Delivered();
    ASSERT_EQ(events.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(events[i].Params, AnalyticsParams({{"index", i}}));
}

TEST(AnalyticsClientTest, DamagedQueueLinesAreMovedAsideAndNamed) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    client.Report("actions", Milestone("first"));
    // A line written by the client itself, with its newline, so the hand-made queue below contains
    // lines that are sure to decode.
    const auto good = ReadFile(client.QueuePath());
    // This parses as JSON, but `params` is an array and not an object, so a check of the syntax
    // alone would let it through.
    const std::string wrongShape =
        R"({"name":"actions","params":[1],"time":"x","installation_id":"y"})";
    // Line 4 is what a crash in the middle of an append leaves: no newline at its end.
    WriteFile(client.QueuePath(),
              good + "garbage{\n" + wrongShape + "\n" + good + "\n" + R"({"name":"act)");

    MessageCapture capture;
    const auto result = client.Flush();
    const auto messages = capture.Warnings();
    // The two good lines are delivered although damaged ones stand between them, and the blank
    // line counts as neither delivered nor damaged.
    EXPECT_EQ(result.Delivered, 2u);
    EXPECT_EQ(result.Damaged, 3u);
    EXPECT_EQ(result.Remaining, 0u);
    ASSERT_EQ(messages.size(), 3u);
    const auto queue = client.QueuePath().string();
    EXPECT_THAT(messages[0], HasSubstr(queue + ":2:"));
    EXPECT_THAT(messages[1], HasSubstr(queue + ":3:"));
    EXPECT_THAT(messages[2], HasSubstr(queue + ":6:"));  // line 5 is the blank one
    // The damaged lines keep their text and order. The torn one gains a newline, so whatever is
    // appended later starts on its own line.
    EXPECT_EQ(ReadFile(client.DamagedPath()),
              "garbage{\n" + wrongShape + "\n" + R"({"name":"act)" + "\n");
    EXPECT_EQ(client.QueuedCount(), 0u);

    // The damaged lines have left the queue, so another flush must not warn about them again.
    MessageCapture second;
    client.Flush();
    EXPECT_TRUE(second.Messages().empty());
}

TEST(AnalyticsClientTest, EventAfterATornLastLineGetsItsOwnLine) {
    TempFolder folder;
    SinkLog log;
    auto client = RecordingClient(folder, log);
    // No newline at the end. Report has to notice this and start a new line, or the new event
    // would be glued to the torn text and lost with it.
    WriteFile(client.QueuePath(), R"({"name":"actions","par)");
    ASSERT_TRUE(client.Report("actions", Milestone("bread_cooking")));

    MessageCapture messages;
    const auto result = client.Flush();
    EXPECT_TRUE(messages.Warned(":1: damaged event"));
    EXPECT_EQ(result.Delivered, 1u);
    EXPECT_EQ(result.Damaged, 1u);
    ASSERT_EQ(log.Delivered().size(), 1u);
    EXPECT_EQ(log.Delivered()[0].Params, Milestone("bread_cooking"));
}

TEST(AnalyticsClientTest, RefusedEndpointKeepsEventsQueued) {
    TempFolder folder;
    AnalyticsSettings settings;
    settings.Sink = AnalyticsSinkKind::Http;
    settings.Endpoint = "ftp://127.0.0.1/events";
    // Set up before the client, because the endpoint is checked, and the warning given, during
    // construction.
    MessageCapture messages;
    AnalyticsClient client(folder.Path(), settings);
    EXPECT_TRUE(messages.Warned("only http:// and https:// URLs are accepted"));
    // A refused endpoint does not stop collection: the event is still queued, and it stays there
    // when Flush delivers nothing.
    ASSERT_TRUE(client.Report("actions", Milestone("a")));
    EXPECT_EQ(client.Flush().Delivered, 0u);
    EXPECT_EQ(client.QueuedCount(), 1u);
}

// Each way of opting out: nothing may be written, not even the installation id.
TEST(AnalyticsClientTest, OptOutStoresAndSendsNothing) {
    const test::ScopedAppIdentity identity;  // Orchard: ORCHARD_ANALYTICS
    struct Case {
        const char* Name;
        const char* SettingsFile;  // written to analytics.json when not null
        const char* Variable;      // ORCHARD_ANALYTICS when not null
    };
    const Case cases[] = {
        {"settings file", R"({"enabled": false})", nullptr},
        {"environment", nullptr, "off"},
        {"environment over file", R"({"enabled": true, "sink": "file"})", "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder folder;
        if (c.SettingsFile) WriteFile(folder.Path() / AnalyticsSettings::FileName, c.SettingsFile);
        // The client below loads its settings by itself, with no lookup passed in, so the variable
        // has to be set in the real process environment.
        if (c.Variable) ::setenv("ORCHARD_ANALYTICS", c.Variable, 1);
        // Taken after the settings file is written, so that file is part of the expected state.
        const auto before = folder.FileNames();
        {
            // The inner block destroys the client before the names are compared, so a file written
            // on destruction would be noticed too.
            AnalyticsClient client(folder.Path());
            EXPECT_FALSE(client.Report("actions", Milestone("a")));
            EXPECT_EQ(client.Flush().Delivered, 0u);
            EXPECT_EQ(client.QueuedCount(), 0u);
        }
        ::unsetenv("ORCHARD_ANALYTICS");
        EXPECT_EQ(folder.FileNames(), before);
    }
}

}  // namespace
}  // namespace crumb
