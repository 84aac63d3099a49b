#pragma once
// The default sink: appends delivered events, one JSON line each, to a local file.

#include <filesystem>

#include "engine/analytics/Analytics.hpp"

namespace crumb {

class FileSink final : public AnalyticsSink {
public:
    explicit FileSink(std::filesystem::path path) : path(std::move(path)) {}
    DeliveryResult Deliver(const std::vector<AnalyticsEvent>& batch) override;

    static constexpr const char* DefaultFileName = "analytics.jsonl";

private:
    std::filesystem::path path;
};

}  // namespace crumb
