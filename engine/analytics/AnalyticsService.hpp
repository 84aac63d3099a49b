#pragma once
// The scene's analytics client: made for the data folder on first use, or installed by the app
// or a test (a recording sink, other settings).

#include <memory>

#include "engine/analytics/Analytics.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

class AnalyticsService : public SceneService {
public:
    explicit AnalyticsService(Scene&) {}

    AnalyticsClient& Client();
    void Install(std::unique_ptr<AnalyticsClient> replacement) { client = std::move(replacement); }

private:
    std::unique_ptr<AnalyticsClient> client;
};

}  // namespace crumb
