#include "engine/analytics/AnalyticsService.hpp"

#include "engine/storage/DataFolder.hpp"

namespace crumb {

AnalyticsClient& AnalyticsService::Client() {
    if (!client) client = std::make_unique<AnalyticsClient>(DataFolder());
    return *client;
}

}  // namespace crumb
