#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <stdexcept>

#include "engine/analytics/Analytics.hpp"
#include "engine/analytics/CurlHttpSink.hpp"
#include "engine/analytics/EventJson.hpp"
#include "engine/analytics/FileSink.hpp"
#include "engine/scene/Log.hpp"
#include "engine/storage/AtomicFile.hpp"

namespace crumb {
namespace {

namespace fs = std::filesystem;

void WarnAnalytics(const std::string& message) {
    Warn("analytics: " + message);
}

std::string StayQueued(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " event stays" : " events stay") + " queued";
}

constexpr std::size_t IdBytes = 16;

std::string NewInstallationId() {
    unsigned char bytes[IdBytes];
    std::size_t filled = 0;
    while (filled < IdBytes) {
        ssize_t n = ::getrandom(bytes + filled, IdBytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < IdBytes) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : bytes) {
        id += Hex[byte >> 4];
        id += Hex[byte & 0xf];
    }
    return id;
}

bool IsInstallationId(const std::string& text) {
    return text.size() == IdBytes * 2 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string TrimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A crash during an append can leave a last line without its newline; the next event must not
// be glued onto it.
bool EndsMidLine(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    return in.get() != '\n';
}

struct QueuedLine {
    std::size_t Number;
    std::string Text;
};

std::vector<QueuedLine> SplitLines(const std::string& text) {
    std::vector<QueuedLine> lines;
    std::size_t start = 0, number = 1;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back({number, text.substr(start, end - start)});
        start = end + 1;
        ++number;
    }
    return lines;
}

std::string JoinLines(const std::vector<QueuedLine>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line.Text + '\n';
    return text;
}

// Read from the environment only when the sink is made, so the key lives in the sink alone.
std::string EndpointKey() {
    return ProcessEnvironment(AnalyticsVariableNames().Key.c_str()).value_or("");
}

std::unique_ptr<AnalyticsSink> MakeSink(const fs::path& dataFolder,
                                        const AnalyticsSettings& settings, std::string& error) {
    if (settings.Sink == AnalyticsSinkKind::File) {
        return std::make_unique<FileSink>(dataFolder / FileSink::DefaultFileName);
    }
    if (!IsAcceptedEndpoint(settings.Endpoint, &error)) return nullptr;
    HttpSinkOptions options{settings.Endpoint, EndpointKey(), settings.TimeoutMs, settings.Retries,
                            settings.BackoffMs};
    return std::make_unique<CurlHttpSink>(std::move(options));
}

}  // namespace

AnalyticsClient::AnalyticsClient(fs::path dataFolder, std::optional<AnalyticsSettings> settings)
    : dataFolder(std::move(dataFolder)),
      settings(settings ? *settings : LoadAnalyticsSettings(this->dataFolder)) {
    if (!this->settings.Enabled) return;
    sink = MakeSink(this->dataFolder, this->settings, sinkError);
    if (!sink) WarnAnalytics(sinkError + "; events stay queued");
}

AnalyticsClient::AnalyticsClient(fs::path dataFolder, AnalyticsSettings settings,
                                 std::unique_ptr<AnalyticsSink> sink)
    : dataFolder(std::move(dataFolder)), settings(std::move(settings)), sink(std::move(sink)) {}

AnalyticsClient::~AnalyticsClient() = default;

bool AnalyticsClient::EnsureInstallationId() {
    if (!installationId.empty()) return true;
    const auto path = InstallationIdPath();
    std::string text, error;
    if (fs::exists(path)) {
        if (ReadWholeFile(path, text, &error) && IsInstallationId(TrimmedLine(text))) {
            installationId = TrimmedLine(text);
            return true;
        }
        // Keep the damaged file for a look rather than overwrite it.
        auto aside = path;
        aside += ".damaged";
        std::error_code ignored;
        fs::rename(path, aside, ignored);
        WarnAnalytics(path.string() + ":1: not an installation id (32 hex digits); moved to " +
                      aside.string() + " and a new id made");
    }
    const auto id = NewInstallationId();
    auto written = WriteFileAtomically(path, id + '\n');
    if (!written) {
        WarnAnalytics(written.Error + "; event not stored");
        return false;
    }
    installationId = id;
    return true;
}

bool AnalyticsClient::Report(const std::string& name, const AnalyticsParams& params) {
    if (!settings.Enabled) return false;
    std::error_code ignored;
    fs::create_directories(dataFolder, ignored);
    if (!EnsureInstallationId()) return false;
    std::string line;
    try {
        line = EncodeEvent({name, params, UtcTimestampNow(), installationId});
    } catch (const std::invalid_argument& e) {
        WarnAnalytics("event '" + name + "' not stored: " + e.what());
        return false;
    }
    if (EndsMidLine(QueuePath())) line.insert(line.begin(), '\n');
    auto written = AppendToFile(QueuePath(), line + '\n');
    if (!written) WarnAnalytics(written.Error + "; event '" + name + "' not stored");
    return written.Ok;
}

std::size_t AnalyticsClient::DeliverInBatches(const std::vector<AnalyticsEvent>& events) {
    const std::size_t batchSize = static_cast<std::size_t>(std::max(1, settings.MaxBatchSize));
    std::size_t delivered = 0;
    while (delivered < events.size()) {
        const auto end = std::min(events.size(), delivered + batchSize);
        std::vector<AnalyticsEvent> batch(events.begin() + delivered, events.begin() + end);
        auto result = sink->Deliver(batch);
        if (result.Status != DeliveryStatus::Delivered) {
            // A rejected batch is kept like a failed one: a refusal is most often a setting
            // (key, endpoint) that a later run fixes, and the queue is a handful of milestones.
            const char* what = result.Status == DeliveryStatus::Rejected ? "rejected" : "failed";
            WarnAnalytics("delivery " + std::string(what) + " (" + result.Detail + "); " +
                          StayQueued(events.size() - delivered));
            break;
        }
        delivered = end;
    }
    return delivered;
}

FlushResult AnalyticsClient::Flush() {
    FlushResult result;
    const auto queuePath = QueuePath();
    if (!settings.Enabled || !fs::exists(queuePath)) return result;
    std::string text, error;
    if (!ReadWholeFile(queuePath, text, &error)) {
        WarnAnalytics(error + "; nothing delivered");
        return result;
    }
    std::vector<QueuedLine> readable, damaged;
    std::vector<AnalyticsEvent> events;
    for (auto& line : SplitLines(text)) {
        std::string why;
        if (auto event = DecodeEvent(line.Text, &why)) {
            events.push_back(std::move(*event));
            readable.push_back(std::move(line));
        } else {
            WarnAnalytics(queuePath.string() + ":" + std::to_string(line.Number) +
                          ": damaged event (" + why + ") moved to " + DamagedPath().string());
            damaged.push_back(std::move(line));
        }
    }
    std::vector<QueuedLine> kept;
    if (!damaged.empty()) {
        auto aside = AppendToFile(DamagedPath(), JoinLines(damaged));
        if (aside) {
            result.Damaged = damaged.size();
        } else {
            WarnAnalytics(aside.Error + "; damaged events stay in the queue");
            kept = damaged;
        }
    }
    if (sink) {
        result.Delivered = DeliverInBatches(events);
    } else if (!events.empty()) {
        WarnAnalytics(sinkError + "; " + StayQueued(events.size()));
    }
    kept.insert(kept.end(), readable.begin() + result.Delivered, readable.end());
    result.Remaining = kept.size();
    if (result.Delivered == 0 && result.Damaged == 0) return result;
    // The sink has the delivered events before the queue forgets them: a crash between the two
    // sends them again next time (a duplicate) but never loses one.
    auto rewritten = WriteFileAtomically(queuePath, JoinLines(kept));
    if (!rewritten) WarnAnalytics(rewritten.Error + "; delivered events may be sent again");
    return result;
}

std::size_t AnalyticsClient::QueuedCount() const {
    std::string text;
    if (!settings.Enabled || !ReadWholeFile(QueuePath(), text, nullptr)) return 0;
    return SplitLines(text).size();
}

}  // namespace crumb
