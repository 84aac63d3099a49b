/*
 * Sends events through the real HTTP sink to a small server on the loopback address and checks
 * both sides of the exchange. The server answers from a list of statuses and records what it
 * received, while the client shows what was delivered and what stayed queued. The tests cover the
 * form of the request, which answers are retried, the time limit, and where the key may appear.
 * The key comes from an environment variable that the fixture sets before a test body creates its
 * client.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/analytics/Analytics.hpp"
#include "engine/analytics/CurlHttpSink.hpp"
#include "engine/scene/Log.hpp"
#include "tests/engine/analytics/LoopbackHttpServer.hpp"
#include "tests/support/ScopedAppIdentity.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
namespace {

using test::LoopbackHttpServer;
using test::ReadFile;
using test::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// An unusual text, so finding it in a file or a message cannot be a coincidence.
constexpr const char* Key = "k3y-7f0c2e9a41d8-never-stored";

// Two retries mean at most three requests per batch. The short timeout and pause keep the failing
// cases quick. The server must already exist, because its port is part of the URL.
AnalyticsSettings HttpSettings(const LoopbackHttpServer& server) {
    AnalyticsSettings settings;
    settings.Sink = AnalyticsSinkKind::Http;
    settings.Endpoint = server.Url();
    settings.TimeoutMs = 1000;
    settings.Retries = 2;
    settings.BackoffMs = 10;
    return settings;
}

AnalyticsParams Milestone(const std::string& name) {
    return {{name, "completed_first_time"}};
}

class AnalyticsHttpSinkTest : public ::testing::Test {
protected:
    // The app is Orchard, so its key is in ORCHARD_ANALYTICS_KEY.
    void SetUp() override { ::setenv("ORCHARD_ANALYTICS_KEY", Key, 1); }
    void TearDown() override { ::unsetenv("ORCHARD_ANALYTICS_KEY"); }

    test::ScopedAppIdentity identity;
    TempFolder folder;
    // Keeps the expected failure messages out of the test log and open to checks.
    MessageCapture messages;
};

TEST_F(AnalyticsHttpSinkTest, PostsTheQueueAsOneJsonBatchWithTheKey) {
    LoopbackHttpServer server({200});
    AnalyticsClient client(folder.Path(), HttpSettings(server));
    client.Report("actions", Milestone("tree_shaking"));
    client.Report("actions", Milestone("bread_cooking"));

    EXPECT_EQ(client.Flush().Delivered, 2u);
    EXPECT_EQ(client.QueuedCount(), 0u);
    // A copy of the server's record, so the references taken from it below stay valid.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/events");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
    EXPECT_EQ(request.Headers.at("authorization"), std::string("Bearer ") + Key);
    const auto body = nlohmann::json::parse(request.Body);
    ASSERT_EQ(body.at("events").size(), 2u);
    const auto& first = body["events"][0];
    EXPECT_EQ(first.at("name"), "actions");
    // nlohmann::json reads a list of pairs that start with a string as an object, so this is
    // {"tree_shaking": "completed_first_time"} and not an array.
    EXPECT_EQ(first.at("params"), nlohmann::json({{"tree_shaking", "completed_first_time"}}));
    EXPECT_EQ(first.at("installation_id"), body["events"][1].at("installation_id"));
    EXPECT_TRUE(first.at("time").is_string());
    EXPECT_EQ(body["events"][1].at("params").begin().key(), "bread_cooking");
}

// How each answer is treated: which are retried, which count as delivered.
TEST_F(AnalyticsHttpSinkTest, AnswersDecideDeliveryAndRetries) {
    struct Case {
        std::vector<int> Statuses;
        std::size_t Requests;
        bool Delivered;
    };
    // The server repeats its last status when the list runs out, so {500} answers all three tries
    // with 500. For {503, 200} the first try fails and the second succeeds, which makes two
    // requests.
    const Case cases[] = {
        {{204}, 1, true},      {{503, 200}, 2, true}, {{429, 429, 201}, 3, true},
        {{408, 200}, 2, true}, {{500}, 3, false},  // the first try and two retries
        {{400}, 1, false},                         // rejected: not retried, but kept
        {{401}, 1, false},     {{302}, 3, false},  // redirects are not followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Statuses));
        // A new folder per case, so an event kept by a failed case cannot be sent in the next one.
        TempFolder data;
        LoopbackHttpServer server(c.Statuses);
        AnalyticsClient client(data.Path(), HttpSettings(server));
        client.Report("actions", Milestone("oven_upgrading"));
        const auto result = client.Flush();
        EXPECT_EQ(server.Requests().size(), c.Requests);
        EXPECT_EQ(result.Delivered, c.Delivered ? 1u : 0u);
        EXPECT_EQ(client.QueuedCount(), c.Delivered ? 0u : 1u);
    }
}

TEST_F(AnalyticsHttpSinkTest, ServerErrorKeepsEventsForTheNextFlush) {
    // The first flush uses up the three 500s with its first try and two retries, which leaves the
    // 200 for the second flush.
    LoopbackHttpServer server({500, 500, 500, 200});
    AnalyticsClient client(folder.Path(), HttpSettings(server));
    client.Report("actions", Milestone("land_building"));
    client.Report("actions", Milestone("house_building"));

    const auto failed = client.Flush();
    EXPECT_EQ(failed.Delivered, 0u);
    EXPECT_EQ(client.QueuedCount(), 2u);
    EXPECT_TRUE(messages.Warned("HTTP 500 after 3 tries"));

    EXPECT_EQ(client.Flush().Delivered, 2u);
    EXPECT_EQ(client.QueuedCount(), 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The later flush sends the same bytes again, so the events keep the time at which they were
    // reported.
    EXPECT_EQ(requests[3].Body, requests[0].Body);
}

TEST_F(AnalyticsHttpSinkTest, SilentServerTimesOutWithinTheBoundAndKeepsEvents) {
    // The single entry is repeated, so the retry hangs just like the first try.
    LoopbackHttpServer server({LoopbackHttpServer::NeverAnswer});
    auto settings = HttpSettings(server);
    settings.TimeoutMs = 200;
    settings.Retries = 1;
    AnalyticsClient client(folder.Path(), settings);
    client.Report("actions", Milestone("oven_building"));

    const auto start = std::chrono::steady_clock::now();
    const auto result = client.Flush();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Two tries of 200 ms and a 10 ms pause; the margin is for loaded machines.
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    // The lower bound shows that both tries waited out their full 200 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    EXPECT_EQ(result.Delivered, 0u);
    EXPECT_EQ(client.QueuedCount(), 1u);
    // The server records a request before it decides on the answer, so unanswered ones are counted
    // too.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(messages.Warned("1 event stays queued"));
}

TEST_F(AnalyticsHttpSinkTest, KeyIsSentButNeverWritten) {
    LoopbackHttpServer server({500, 500, 500, 200});
    AnalyticsClient client(folder.Path(), HttpSettings(server));
    // Lists the folder anew on each call, so files created between two calls are searched as well.
    const auto expectKeyInNoFile = [&] {
        for (const auto& name : folder.FileNames()) {
            EXPECT_THAT(ReadFile(folder.Path() / name), Not(HasSubstr(Key))) << name;
        }
    };
    client.Report("actions", Milestone("tree_chopping"));
    client.Flush();
    // Makes sure the search below runs while an undelivered event is still on disk.
    ASSERT_EQ(client.QueuedCount(), 1u);
    expectKeyInNoFile();

    client.Report("actions", Milestone("corn_chopping"));
    client.Flush();
    expectKeyInNoFile();
    // With no messages, the loop below would pass without having checked anything.
    ASSERT_FALSE(messages.Messages().empty());
    for (const auto& message : messages.Messages())
        EXPECT_THAT(message.Text, Not(HasSubstr(Key)));
    ASSERT_EQ(server.Requests().size(), 4u);
    // Shows that the key was really in use; otherwise its absence from the files would prove
    // nothing.
    EXPECT_EQ(server.Requests().back().Headers.at("authorization"), std::string("Bearer ") + Key);
}

}  // namespace
}  // namespace crumb
