#pragma once
// A backend without a window: fixed frame times, no events of its own (input comes from a
// script), optionally paced to the wall clock.

#include <chrono>

#include "engine/platform/app/PlatformBackend.hpp"

namespace crumb {

class HeadlessBackend : public PlatformBackend {
public:
    static constexpr float DefaultFrameTime = 1.0f / 60.0f;

    // `realTime` sleeps so that game time keeps pace with the wall clock, as a window would.
    explicit HeadlessBackend(float frameTime = DefaultFrameTime, bool realTime = false);

    std::string_view Name() const override { return "headless"; }
    void PollEvents(Scene&) override {}
    float BeginFrame() override { return frameTime; }
    void EndFrame(Scene& scene) override;
    bool QuitRequested() const override { return false; }

private:
    float frameTime;
    bool realTime;
    std::chrono::steady_clock::time_point start;
};

}  // namespace crumb
