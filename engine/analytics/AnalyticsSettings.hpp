#pragma once
// How analytics is configured: `analytics.json` in the data folder, overridden by environment
// variables named with the app's prefix (PREFIX_ANALYTICS=off|file|http,
// PREFIX_ANALYTICS_ENDPOINT). The endpoint key is never part of the settings: the client reads it
// from PREFIX_ANALYTICS_KEY when it makes the HTTP sink, and passes it to nothing else.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace crumb {

enum class AnalyticsSinkKind { File, Http };

struct AnalyticsSettings {
    bool Enabled = true;
    AnalyticsSinkKind Sink = AnalyticsSinkKind::File;
    std::string Endpoint;
    // A flush that cannot reach the endpoint waits at most (Retries + 1) * TimeoutMs plus the
    // pauses (4.5 s with these values), since delivery stops at the first failed batch.
    int TimeoutMs = 1400;    // per HTTP attempt, connecting included
    int Retries = 2;         // attempts after the first one
    int BackoffMs = 100;     // wait before the first retry; doubles for each further one
    int MaxBatchSize = 100;  // events per delivery

    static constexpr const char* FileName = "analytics.json";
};

// The variables above for the app's identity; each empty when the app names no prefix.
struct AnalyticsVariables {
    std::string Mode;
    std::string Endpoint;
    std::string Key;
};
AnalyticsVariables AnalyticsVariableNames();

// Looks an environment variable up; std::getenv unless a test gives its own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> ProcessEnvironment(const char* name);

// Never fails: a damaged or invalid file gets one warning naming the file and the place,
// and the defaults are used for what could not be read. The file itself is never written.
AnalyticsSettings LoadAnalyticsSettings(const std::filesystem::path& dataFolder,
                                        const EnvironmentLookup& environment = ProcessEnvironment);

// True for http:// and https:// URLs with a host; otherwise false with `error` set.
bool IsAcceptedEndpoint(std::string_view endpoint, std::string* error);

}  // namespace crumb
