/*
 * Keeps analytics events as lines of a queue file until a sink has taken them. A report makes sure
 * an installation id is on disk, encodes the event into one line and appends it; a flush reads the
 * whole queue, decodes it, delivers in batches and writes back what is left. With analytics
 * switched off, both do nothing. The id step and the event line share one text buffer, so the id
 * has to be written before the event is built.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Gives "1 event stays queued" for 1 and "3 events stay queued" for 3.
std::string StayQueued(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " event stays" : " events stay") + " queued";
}

constexpr std::size_t IdBytes = 16;

std::string NewInstallationId() {
    unsigned char bytes[IdBytes];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what is already filled and gives up only on another failure.
    while (filled < IdBytes) {
        ssize_t n = ::getrandom(bytes + filled, IdBytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // The fallback fills all 16 bytes again, including those getrandom had delivered.
    if (filled < IdBytes) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    // Each byte gives two digits, high half first: 0xaf becomes "af". The 16 bytes thus make the
    // 32 lower-case digits that IsInstallationId asks for.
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

// The id is stored with a newline after it, which has to go before the length is checked. Only the
// end is trimmed, so leading blanks still make an id invalid.
std::string TrimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A crash during an append can leave a last line without its newline; the next event must not
// be glued onto it.
bool EndsMidLine(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Starting from a newline makes an empty file, or one whose size cannot be read, count as
    // ending cleanly.
    char last = '\n';
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last != '\n';
}

// Room for a milestone's line, so that the first report does not grow the buffer.
constexpr std::size_t LineRoom = 1024;

// Number is the line's place in the file, counted from 1, for warnings that point at a damaged
// line.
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

// Every line gets its newline back, the last one included, so that the next append starts on a
// line of its own.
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

// Returns null with the reason in `error` when the HTTP endpoint is not accepted. The file sink
// needs no endpoint, so none is checked for it.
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

// The parameters hide the members of the same name, and `dataFolder` has been moved from, hence
// this->. The settings can be loaded from the member because it is declared, and so initialised,
// before them.
AnalyticsClient::AnalyticsClient(fs::path dataFolder, std::optional<AnalyticsSettings> settings)
    : dataFolder(std::move(dataFolder)),
      settings(settings ? *settings : LoadAnalyticsSettings(this->dataFolder)),
      queuePath((this->dataFolder / QueueFileName).native()),
      idPath((this->dataFolder / IdFileName).native()) {
    line.reserve(LineRoom);
    if (!this->settings.Enabled) return;
    sink = MakeSink(this->dataFolder, this->settings, sinkError);
    // Without a sink the client still works: reports go on filling the queue, and each flush that
    // finds events repeats this reason.
    if (!sink) WarnAnalytics(sinkError + "; events stay queued");
}

AnalyticsClient::AnalyticsClient(fs::path dataFolder, AnalyticsSettings settings,
                                 std::unique_ptr<AnalyticsSink> sink)
    : dataFolder(std::move(dataFolder)),
      settings(std::move(settings)),
      sink(std::move(sink)),
      queuePath((this->dataFolder / QueueFileName).native()),
      idPath((this->dataFolder / IdFileName).native()) {
    line.reserve(LineRoom);
}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::Prepare() {
    if (!settings.Enabled || !installationId.empty()) return;
    std::string text;
    if (ReadWholeFile(idPath, text, nullptr) && IsInstallationId(TrimmedLine(text))) {
        installationId = TrimmedLine(text);
        idStored = true;
    } else if (::access(idPath.c_str(), F_OK) != 0 && errno == ENOENT) {
        installationId = NewInstallationId();
    }
    // A damaged file is left to the first report, which moves it aside as it always has.
}

// Starts from one of three states: the id is on disk, Prepare made one that is not yet written, or
// there is none. Only the last looks at the file, so a report works without Prepare as well.
bool AnalyticsClient::EnsureInstallationId() {
    if (idStored) return true;
    if (installationId.empty()) {
        std::string text, error;
        if (fs::exists(idPath)) {
            if (ReadWholeFile(idPath, text, &error) && IsInstallationId(TrimmedLine(text))) {
                installationId = TrimmedLine(text);
                idStored = true;
                return true;
            }
            // Keep the damaged file for a look rather than overwrite it.
            auto aside = idPath + ".damaged";
            std::error_code ignored;
            fs::rename(idPath, aside, ignored);
            WarnAnalytics(idPath + ":1: not an installation id (32 hex digits); moved to " + aside +
                          " and a new id made");
        }
        installationId = NewInstallationId();
    }
    // Borrows the report's line buffer, which ReportFields clears before it builds the event. If
    // the write fails, the id stays in memory and the next report tries to store the same one.
    line.assign(installationId);
    line += '\n';
    auto written = WriteFileAtomically(idPath.c_str(), line);
    if (!written) {
        WarnAnalytics(written.Error + "; event not stored");
        return false;
    }
    idStored = true;
    return true;
}

// The fields only view the strings in `params`, which outlive the call. The map hands them over
// sorted by key and without duplicates.
bool AnalyticsClient::Report(const std::string& name, const AnalyticsParams& params) {
    std::vector<AnalyticsField> fields;
    fields.reserve(params.size());
    // A named entry, not a structured binding: clang 14 cannot capture bindings in a lambda.
    for (const auto& entry : params) {
        const auto& key = entry.first;
        std::visit([&](const auto& v) { fields.push_back({key, v}); }, entry.second.Get());
    }
    return ReportFields(name, fields);
}

bool AnalyticsClient::ReportFields(std::string_view name, std::span<const AnalyticsField> fields) {
    if (!settings.Enabled) return false;
    // A failure to make the folder is not reported here, because the writes that follow fail and
    // give their own warning.
    if (::access(dataFolder.c_str(), F_OK) != 0) {
        std::error_code ignored;
        fs::create_directories(dataFolder, ignored);
    }
    if (!EnsureInstallationId()) return false;
    char time[TimestampSize];
    const std::size_t timeLength = UtcTimestampNow(time);
    line.clear();
    // The extra newline closes a torn last line, so that at most that one is lost and the new
    // event stays readable.
    if (EndsMidLine(queuePath.c_str())) line += '\n';
    try {
        // An event that cannot be encoded is dropped before anything of it reaches the queue,
        // since the line exists only in memory until the append.
        AppendEvent(name, fields, {time, timeLength}, installationId, line);
    } catch (const std::invalid_argument& e) {
        WarnAnalytics("event '" + std::string(name) + "' not stored: " + e.what());
        return false;
    }
    line += '\n';
    auto written = AppendToFile(queuePath.c_str(), line);
    if (!written) WarnAnalytics(written.Error + "; event '" + std::string(name) + "' not stored");
    return written.Ok;
}

// Returns how many events from the front were delivered, stopping at the first batch that is not.
// With 25 events and batches of 10, a failure of the second batch returns 10 and leaves 15 queued.
std::size_t AnalyticsClient::DeliverInBatches(const std::vector<AnalyticsEvent>& events) {
    // A size of zero or less would never move the loop forward, so a batch holds at least one
    // event.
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

// Reads the queue whole and writes it back whole, so no report may come in between: its line would
// be missing from the rewritten file.
FlushResult AnalyticsClient::Flush() {
    FlushResult result;
    const auto queuePath = QueuePath();
    if (!settings.Enabled || !fs::exists(queuePath)) return result;
    std::string text, error;
    if (!ReadWholeFile(queuePath, text, &error)) {
        WarnAnalytics(error + "; nothing delivered");
        return result;
    }
    // `readable` and `events` grow together, so the same index means the same event in both. The
    // count of delivered events can therefore cut `readable` further down.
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
        // Damaged lines reach their own file before the queue is rewritten without them. If that
        // append fails they are kept in the queue and not counted as damaged.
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
    // The undelivered lines go back as their original text, not encoded anew. With 5 readable
    // lines and 2 delivered, the last 3 follow any damaged lines that had to stay.
    kept.insert(kept.end(), readable.begin() + result.Delivered, readable.end());
    result.Remaining = kept.size();
    // Nothing has left the queue, so the file on disk is still right and needs no rewrite.
    if (result.Delivered == 0 && result.Damaged == 0) return result;
    // The sink has the delivered events before the queue forgets them: a crash between the two
    // sends them again next time (a duplicate) but never loses one.
    auto rewritten = WriteFileAtomically(queuePath, JoinLines(kept));
    if (!rewritten) WarnAnalytics(rewritten.Error + "; delivered events may be sent again");
    return result;
}

// Counts lines that are not blank without decoding them, so damaged ones count until a flush moves
// them. A queue that cannot be read counts as 0.
std::size_t AnalyticsClient::QueuedCount() const {
    std::string text;
    if (!settings.Enabled || !ReadWholeFile(QueuePath(), text, nullptr)) return 0;
    return SplitLines(text).size();
}

}  // namespace crumb
