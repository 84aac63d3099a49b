#include "engine/analytics/AnalyticsService.hpp"

#include <stdexcept>
#include <string>

#include "engine/scene/Log.hpp"
#include "engine/storage/DataFolder.hpp"

namespace crumb {
namespace {

// A data folder that cannot be made must not end the game at its first milestone or cut its
// quit short: the client's writes then fail, each with its own warning.
std::filesystem::path FolderForEvents() {
    try {
        return DataFolder();
    } catch (const std::runtime_error& e) {
        Warn(std::string("analytics: ") + e.what() + "; events are not stored");
        return ResolveDataFolder();  // throws only when no folder can be named at all
    }
}

}  // namespace

AnalyticsClient& AnalyticsService::Client() {
    if (!client) client = std::make_unique<AnalyticsClient>(FolderForEvents());
    return *client;
}

}  // namespace crumb
