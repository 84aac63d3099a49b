#pragma once
// What a run's frames cost, for `--stats`: how many there were, the median and 99th-percentile
// frame time and the draw calls of a drawn frame. Frame times go into a fixed histogram with
// buckets half a percent wide, so recording a frame never allocates however long the run; a
// percentile reads as the mean of its bucket, within half a percent of the exact one (and
// exact when the bucket holds one frame time).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace crumb {

class FrameStats {
public:
    // One frame's time in seconds, and its draw calls when it drew anything.
    void Record(double seconds, std::optional<int> drawCalls);

    uint64_t Frames() const { return frames; }
    // The frame time in seconds that `fraction` (0.5 for the median) of the frames took at
    // most; 0 before any frame.
    double Percentile(double fraction) const;
    // The mean over the frames that drew anything, rounded; 0 when none did.
    int DrawCallsPerFrame() const;

    // "stats: 600 frames, median 7.9 ms, p99 10.2 ms, 84 draw calls per frame"
    std::string Line() const;

private:
    // From a microsecond to about 16 s; shorter and longer frames count in the end buckets.
    static constexpr double Shortest = 1e-6;
    static constexpr double Ratio = 1.005;
    static constexpr size_t Buckets = 3330;

    static size_t BucketOf(double seconds);
    double MeanOf(size_t bucket) const;

    std::array<uint32_t, Buckets> counts{};
    std::array<double, Buckets> sums{};
    uint64_t frames = 0;
    uint64_t drawnFrames = 0;
    uint64_t drawCalls = 0;
};

}  // namespace crumb
