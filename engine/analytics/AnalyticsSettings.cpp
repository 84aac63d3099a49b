/*
 * Builds the analytics settings in layers: the built-in defaults, then the JSON file in the data
 * folder, then environment variables, each layer overriding the one before. A value that cannot be
 * used is skipped with a warning and leaves the earlier one standing, so loading ends with usable
 * settings even from a broken file. The variable names and the endpoint check that the client
 * needs when it makes its sink are also provided here.
 */
#include "engine/analytics/AnalyticsSettings.hpp"

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/identity/AppIdentity.hpp"
#include "engine/math/TextPlace.hpp"
#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"

namespace crumb {
namespace {

using nlohmann::json;

// The limits serve both the check and the warning's text, so the two cannot drift apart.
constexpr int MaxTimeoutMs = 60'000;
constexpr int MaxRetries = 10;

void WarnAnalytics(const std::string& message) {
    Warn("analytics: " + message);
}

// Shared by the file's "sink" key and the mode variable. The names must match exactly, so "File"
// is not accepted.
std::optional<AnalyticsSinkKind> SinkKindFromName(std::string_view name) {
    if (name == "file") return AnalyticsSinkKind::File;
    if (name == "http") return AnalyticsSinkKind::Http;
    return std::nullopt;
}

// The range is checked on 64 bits before narrowing: 4294967297 is refused, where a cast to a
// 32-bit int first would turn it into 1. A number written with a fraction, such as 5.0, is not an
// integer to the parser and is refused too.
std::optional<int> IntInRange(const json& value, int low, int high) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) return std::nullopt;
    return static_cast<int>(number);
}

// Applies one key of the file; false when its value is unusable (the default then stays).
bool ApplyKey(const std::string& key, const json& value, AnalyticsSettings& settings,
              std::string& expected) {
    // Each branch sets `expected` before it checks the value, so that a false return always tells
    // ApplyFile what to put in its warning.
    if (key == "enabled") {
        expected = "true or false";
        if (!value.is_boolean()) return false;
        settings.Enabled = value.get<bool>();
    } else if (key == "sink") {
        expected = "\"file\" or \"http\"";
        // The type is tested first because get<std::string>() throws on a value that is not a
        // string.
        auto kind = value.is_string() ? SinkKindFromName(value.get<std::string>()) : std::nullopt;
        if (!kind) return false;
        settings.Sink = *kind;
    } else if (key == "endpoint") {
        expected = "a string";
        if (!value.is_string()) return false;
        settings.Endpoint = value.get<std::string>();
    } else if (key == "timeout_ms") {
        expected = "a whole number from 1 to " + std::to_string(MaxTimeoutMs);
        auto number = IntInRange(value, 1, MaxTimeoutMs);
        if (!number) return false;
        settings.TimeoutMs = *number;
    } else if (key == "retries") {
        expected = "a whole number from 0 to " + std::to_string(MaxRetries);
        auto number = IntInRange(value, 0, MaxRetries);
        if (!number) return false;
        settings.Retries = *number;
    } else {
        // An empty `expected` is how ApplyFile tells an unknown key from a known key with a bad
        // value.
        expected.clear();
        return false;
    }
    return true;
}

void ApplyFile(const std::filesystem::path& path, AnalyticsSettings& settings) {
    std::string text, error;
    // Having no settings file is normal, so it gives no warning.
    if (!std::filesystem::exists(path)) return;
    if (!ReadWholeFile(path, text, &error)) {
        WarnAnalytics(error + "; using the default settings");
        return;
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1, so one is taken off to get an offset: byte 5 is offset
        // 4. A byte of 0 stays 0, as subtracting would wrap round to a huge number.
        WarnAnalytics(path.string() + ":" + LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) +
                      ": not valid JSON; using the default settings");
        return;
    } catch (const json::out_of_range&) {  // a number no double holds, such as 1e999
        WarnAnalytics(path.string() +
                      ": holds a number too large for any setting; using the default settings");
        return;
    }
    // Text such as [] or 5 is valid JSON but has no keys to apply.
    if (!document.is_object()) {
        WarnAnalytics(path.string() + ":1:1: expected a JSON object; using the default settings");
        return;
    }
    // Keys are applied one by one, so a bad one costs only itself and the others still take
    // effect.
    for (const auto& [key, value] : document.items()) {
        std::string expected;
        if (ApplyKey(key, value, settings, expected)) continue;
        if (expected.empty()) {
            WarnAnalytics(path.string() + ": unknown key '" + key + "' ignored");
        } else {
            WarnAnalytics(path.string() + ": key '" + key + "' must be " + expected +
                          "; using the default for it");
        }
    }
}

// An app without a variable prefix leaves the settings to the file.
std::optional<std::string> Lookup(const EnvironmentLookup& environment, const std::string& name) {
    if (name.empty()) return std::nullopt;
    return environment(name.c_str());
}

// One variable sets both the switch and the sink. "off" leaves the sink as it was, while "file" or
// "http" also turns analytics on, even where the file has "enabled": false.
void ApplyEnvironment(const EnvironmentLookup& environment, AnalyticsSettings& settings) {
    const AnalyticsVariables names = AnalyticsVariableNames();
    if (auto mode = Lookup(environment, names.Mode)) {
        if (*mode == "off") {
            settings.Enabled = false;
        } else if (auto kind = SinkKindFromName(*mode)) {
            settings.Enabled = true;
            settings.Sink = *kind;
        } else {
            WarnAnalytics(names.Mode + "='" + *mode + "' ignored: expected off, file or http");
        }
    }
    // Taken as it is, without a check; IsAcceptedEndpoint judges it when the client makes an HTTP
    // sink. A variable set to an empty text still replaces the file's endpoint.
    if (auto endpoint = Lookup(environment, names.Endpoint)) settings.Endpoint = *endpoint;
}

}  // namespace

AnalyticsVariables AnalyticsVariableNames() {
    const AppIdentity identity = CurrentAppIdentity();
    return {identity.Variable("ANALYTICS"), identity.Variable("ANALYTICS_ENDPOINT"),
            identity.Variable("ANALYTICS_KEY")};
}

std::optional<std::string> ProcessEnvironment(const char* name) {
    if (*name == '\0') return std::nullopt;  // what an app without a variable prefix asks for
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, because the text getenv points to may change when the environment does. A variable
    // that is set but empty gives an empty string, not nullopt.
    return std::string(value);
}

AnalyticsSettings LoadAnalyticsSettings(const std::filesystem::path& dataFolder,
                                        const EnvironmentLookup& environment) {
    AnalyticsSettings settings;
    // The file must come first, or it would override the environment.
    ApplyFile(dataFolder / AnalyticsSettings::FileName, settings);
    ApplyEnvironment(environment, settings);
    return settings;
}

bool IsAcceptedEndpoint(std::string_view endpoint, std::string* error) {
    const auto schemeEnd = endpoint.find("://");
    if (schemeEnd != std::string_view::npos && endpoint.size() > schemeEnd + 3) {
        std::string scheme(endpoint.substr(0, schemeEnd));
        for (auto& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme == "http" || scheme == "https") return true;
    }
    // A caller that wants only the verdict may pass null.
    if (error) {
        *error = endpoint.empty() ? "no endpoint is set"
                                  : "endpoint '" + std::string(endpoint) +
                                        "' refused: only http:// and https:// URLs are accepted";
    }
    return false;
}

}  // namespace crumb
