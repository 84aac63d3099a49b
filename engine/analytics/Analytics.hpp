#pragma once
// The analytics client behind the game's milestone events: Report() stores an event durably in
// the data folder, Flush() hands what is stored to a sink (a local file or an HTTP endpoint).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/analytics/AnalyticsSettings.hpp"

namespace crumb {

// One parameter value: text, a whole number, a real number or a flag.
class AnalyticsValue {
public:
    using Storage = std::variant<std::string, std::int64_t, double, bool>;

    AnalyticsValue(const char* text) : value(std::string(text)) {}
    AnalyticsValue(std::string text) : value(std::move(text)) {}
    AnalyticsValue(bool flag) : value(flag) {}
    AnalyticsValue(double number) : value(number) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) AnalyticsValue(T number)
        : value(static_cast<std::int64_t>(number)) {}

    const Storage& Get() const { return value; }
    bool operator==(const AnalyticsValue&) const = default;

private:
    Storage value;
};

using AnalyticsParams = std::map<std::string, AnalyticsValue>;

// A parameter as its caller holds it, for a report that copies nothing. A report's fields are
// written in the order of their keys, and of fields with the same key the first counts, as in
// AnalyticsParams.
struct AnalyticsField {
    std::string_view Key;
    std::variant<std::string_view, std::int64_t, double, bool> Value;
};

struct AnalyticsEvent {
    std::string Name;
    AnalyticsParams Params;
    std::string Time;            // UTC, ISO-8601 with milliseconds: 2024-05-01T12:34:56.789Z
    std::string InstallationId;  // 32 lower-case hex digits, the same for every event of a device

    bool operator==(const AnalyticsEvent&) const = default;
};

enum class DeliveryStatus {
    Delivered,  // the receiver has the batch
    Failed,     // not delivered this time (no connection, timeout, server error): try again later
    Rejected,   // the receiver refused the batch (a 4xx answer such as a bad key)
};

struct DeliveryResult {
    DeliveryStatus Status = DeliveryStatus::Delivered;
    std::string Detail;  // why it failed, for the log; never holds the endpoint key
};

// Where flushed events go. The game's tests can plug in a recording sink.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual DeliveryResult Deliver(const std::vector<AnalyticsEvent>& batch) = 0;
};

struct FlushResult {
    std::size_t Delivered = 0;
    std::size_t Remaining = 0;  // still queued for the next flush
    std::size_t Damaged = 0;    // unreadable queue lines moved to the damaged file
};

// Not thread-safe: the game calls it from its main thread only.
class AnalyticsClient {
public:
    // Reads the settings from `dataFolder` and the environment unless `settings` is given.
    explicit AnalyticsClient(std::filesystem::path dataFolder,
                             std::optional<AnalyticsSettings> settings = std::nullopt);
    // Delivers to `sink` instead of the one the settings name.
    AnalyticsClient(std::filesystem::path dataFolder, AnalyticsSettings settings,
                    std::unique_ptr<AnalyticsSink> sink);
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // Appends the event to the queue file (synced to disk). False when analytics is off or the
    // event could not be stored; the reason is given as a warning.
    bool Report(const std::string& name, const AnalyticsParams& params);
    // The same without copies: once Prepare() has run, a report allocates nothing, so that a
    // milestone reached in play costs the frame no heap memory.
    bool ReportFields(std::string_view name, std::span<const AnalyticsField> fields);
    // Reads the installation id, or makes one to be stored with the first report, so that the
    // first report finds everything ready. A game calls it at start.
    void Prepare();
    // Delivers the queued events and removes the delivered ones from the queue.
    FlushResult Flush();
    std::size_t QueuedCount() const;

    const AnalyticsSettings& Settings() const { return settings; }
    std::filesystem::path QueuePath() const { return queuePath; }
    std::filesystem::path DamagedPath() const { return dataFolder / DamagedFileName; }
    std::filesystem::path InstallationIdPath() const { return idPath; }

    static constexpr const char* QueueFileName = "analytics-queue.jsonl";
    static constexpr const char* DamagedFileName = "analytics-queue.damaged";
    static constexpr const char* IdFileName = "analytics-id";

private:
    bool EnsureInstallationId();
    std::size_t DeliverInBatches(const std::vector<AnalyticsEvent>& events);

    std::filesystem::path dataFolder;
    AnalyticsSettings settings;
    std::unique_ptr<AnalyticsSink> sink;
    std::string sinkError;  // why there is no sink although analytics is on
    std::string installationId;
    bool idStored = false;  // an id made by Prepare is written with the first report
    // Kept, so that reports reuse them.
    std::string queuePath;
    std::string idPath;
    std::string line;
};

}  // namespace crumb
