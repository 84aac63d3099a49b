#pragma once
// Holds a run of fixed frame times to a pace against the wall clock: game seconds per wall
// second (1 keeps pace with the clock as a window would; 4 plays four times as fast).

#include <chrono>
#include <optional>

namespace crumb {

class Pacer {
public:
    // Without a pace the run goes as fast as it can.
    explicit Pacer(std::optional<double> pace = std::nullopt);

    // Sleeps until the wall clock has caught up with `gameTime` at the pace, counted from the
    // first call (so a slow scene load is no time to catch up on).
    void WaitFor(double gameTime);

private:
    std::optional<double> pace;
    std::optional<std::chrono::steady_clock::time_point> start;
};

}  // namespace crumb
