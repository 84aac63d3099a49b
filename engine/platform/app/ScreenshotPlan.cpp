#include "engine/platform/app/ScreenshotPlan.hpp"

#include <algorithm>
#include <utility>

namespace crumb {

namespace {

// The same rounding allowance as the script's waits and the run's time limit, so a shot at 2 s
// is frame 120 of 1/60 s.
constexpr double Allowance = 1e-6;

}  // namespace

ScreenshotPlan::ScreenshotPlan(std::vector<ScreenshotRequest> shots) {
    for (ScreenshotRequest& shot : shots) {
        if (shot.At)
            timed.push_back(std::move(shot));
        else
            lastFrame.push_back(std::move(shot.File));
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return *a.At < *b.At; });
}

std::vector<std::filesystem::path> ScreenshotPlan::TakeDue(double frameTime) {
    std::vector<std::filesystem::path> due;
    for (; next < timed.size() && frameTime + Allowance >= *timed[next].At; ++next)
        due.push_back(timed[next].File);
    return due;
}

std::vector<ScreenshotRequest> ScreenshotPlan::Pending() const {
    return {timed.begin() + static_cast<std::ptrdiff_t>(next), timed.end()};
}

std::vector<std::filesystem::path> ScreenshotPlan::TakeLastFrame() {
    return std::exchange(lastFrame, {});
}

}  // namespace crumb
