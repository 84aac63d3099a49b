#pragma once
// Which frames of a run are pictures and where they go: a shot is due in the first frame whose
// game time reaches its time; a shot without a time is the last frame the run draws.

#include <filesystem>
#include <optional>
#include <vector>

namespace crumb {

struct ScreenshotRequest {
    std::filesystem::path File;
    std::optional<double> At;  // game seconds; none for the run's last frame
};

class ScreenshotPlan {
public:
    ScreenshotPlan() = default;
    explicit ScreenshotPlan(std::vector<ScreenshotRequest> shots);

    bool Empty() const { return next == timed.size() && lastFrame.empty(); }
    // The timed shots a frame ending at `frameTime` reaches and no earlier frame took; they
    // count as taken from then on.
    std::vector<std::filesystem::path> TakeDue(double frameTime);
    // The shots of the last frame, once.
    std::vector<std::filesystem::path> TakeLastFrame();
    // The timed shots no frame has reached yet, earliest first.
    std::vector<ScreenshotRequest> Pending() const;

private:
    std::vector<ScreenshotRequest> timed;  // earliest first; those before `next` are taken
    size_t next = 0;
    std::vector<std::filesystem::path> lastFrame;
};

}  // namespace crumb
