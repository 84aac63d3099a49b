#include "engine/platform/app/FrameStats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace crumb {

namespace {

// Sub-millisecond frames (a headless run's) need more digits than a window's do.
std::string Milliseconds(double seconds) {
    double ms = seconds * 1000;
    char text[32];
    std::snprintf(text, sizeof text, ms < 1 ? "%.3f" : "%.1f", ms);
    return text;
}

}  // namespace

size_t FrameStats::BucketOf(double seconds) {
    if (!(seconds > Shortest)) return 0;  // NaN too
    double index = std::log(seconds / Shortest) / std::log(Ratio);
    return std::min(static_cast<size_t>(index), Buckets - 1);
}

double FrameStats::MeanOf(size_t bucket) const {
    return counts[bucket] ? sums[bucket] / counts[bucket] : 0;
}

void FrameStats::Record(double seconds, std::optional<int> frameDrawCalls) {
    // A clock that stepped back or failed counts as no time at all.
    if (!(seconds > 0)) seconds = 0;
    const size_t bucket = BucketOf(seconds);
    ++counts[bucket];
    sums[bucket] += seconds;
    ++frames;
    if (!frameDrawCalls) return;
    ++drawnFrames;
    drawCalls += static_cast<uint64_t>(std::max(*frameDrawCalls, 0));
}

// The nearest-rank percentile: the smallest time that many frames took at most.
double FrameStats::Percentile(double fraction) const {
    if (frames == 0) return 0;
    double wanted = std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(frames));
    auto rank = std::max<uint64_t>(static_cast<uint64_t>(wanted), 1);
    uint64_t seen = 0;
    for (size_t i = 0; i < Buckets; ++i) {
        seen += counts[i];
        if (seen >= rank) return MeanOf(i);
    }
    return 0;  // unreachable: the counts add up to `frames`
}

int FrameStats::DrawCallsPerFrame() const {
    if (drawnFrames == 0) return 0;
    return static_cast<int>(
        std::llround(static_cast<double>(drawCalls) / static_cast<double>(drawnFrames)));
}

std::string FrameStats::Line() const {
    return "stats: " + std::to_string(frames) + " frames, median " + Milliseconds(Percentile(0.5)) +
           " ms, p99 " + Milliseconds(Percentile(0.99)) + " ms, " +
           std::to_string(DrawCallsPerFrame()) + " draw calls per frame";
}

}  // namespace crumb
