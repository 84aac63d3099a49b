#pragma once
// A backend without a window: fixed frame times, no events of its own (input comes from a
// script), optionally paced to the wall clock.

#include <optional>

#include "engine/platform/app/Pacer.hpp"
#include "engine/platform/app/PlatformBackend.hpp"

namespace crumb {

class HeadlessBackend : public PlatformBackend {
public:
    static constexpr float DefaultFrameTime = 1.0f / 60.0f;

    // `pace` in game seconds per wall second sleeps between frames (1 keeps pace with the wall
    // clock, as a window would); without one the run goes as fast as it can.
    explicit HeadlessBackend(float frameTime = DefaultFrameTime,
                             std::optional<double> pace = std::nullopt);

    std::string_view Name() const override { return "headless"; }
    void PollEvents(Scene&) override {}
    float BeginFrame() override { return frameTime; }
    void EndFrame(Scene&) override {}
    void WaitForNextFrame(Scene& scene) override;
    bool QuitRequested() const override { return false; }

private:
    float frameTime;
    Pacer pacer;
};

}  // namespace crumb
