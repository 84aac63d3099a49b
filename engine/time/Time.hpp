#pragma once
// The game clock as the current frame sees it.

#include <cstdint>

namespace crumb {

class Time {
public:
    // Game time in seconds: one value for the whole frame.
    float Now() const { return static_cast<float>(now); }
    double NowPrecise() const { return now; }
    // The frame's duration; inside a physics step, the fixed step.
    float DeltaTime() const { return inFixedStep ? fixedDeltaTime : deltaTime; }
    float FixedDeltaTime() const { return fixedDeltaTime; }
    void SetFixedDeltaTime(float seconds) {
        fixedDeltaTime = seconds > 0 ? seconds : fixedDeltaTime;
    }
    bool InFixedStep() const { return inFixedStep; }
    uint64_t FrameCount() const { return frameCount; }
    // Physics steps run per frame at most; the rest of a long frame is dropped.
    int MaxFixedStepsPerFrame() const { return maxFixedSteps; }
    void SetMaxFixedStepsPerFrame(int steps) { maxFixedSteps = steps > 0 ? steps : 1; }
    // A wish the platform honours when it paces frames; headless runs ignore it.
    int TargetFrameRate() const { return targetFrameRate; }
    void SetTargetFrameRate(int fps) { targetFrameRate = fps; }

private:
    friend class Scene;

    double now = 0.0;
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    double fixedAccumulator = 0.0;
    bool inFixedStep = false;
    uint64_t frameCount = 0;
    int maxFixedSteps = 8;
    int targetFrameRate = -1;
};

}  // namespace crumb
