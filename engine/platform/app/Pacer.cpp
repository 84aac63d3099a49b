/*
 * Sleeps until the wall clock reaches the moment at which the given game time is due.
 */
#include "engine/platform/app/Pacer.hpp"

#include <thread>

namespace crumb {

namespace {

std::chrono::steady_clock::duration WallTime(double gameTime, double pace) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(gameTime / pace));
}

}  // namespace

Pacer::Pacer(std::optional<double> pace) : pace(pace) {}

void Pacer::WaitFor(double gameTime) {
    if (!pace || *pace <= 0) return;
    // The start is set back by the game time already played, so the first call doesn't wait: at
    // pace 2 and 10 s of game time it lies 5 s in the past.
    if (!start) start = std::chrono::steady_clock::now() - WallTime(gameTime, *pace);
    std::this_thread::sleep_until(*start + WallTime(gameTime, *pace));
}

}  // namespace crumb
