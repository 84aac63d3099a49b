#pragma once
// What the app loop needs of a platform: its events, the length of each frame, and a place
// to present it. The headless backend is one; a window backend plugs in the same way.

#include <string_view>

namespace crumb {

class Scene;

class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;

    virtual std::string_view Name() const = 0;
    // Before each frame: queues the platform's events into the scene's Input and delivers
    // life-cycle notices (pause, resume) to the scene.
    virtual void PollEvents(Scene& scene) = 0;
    // The duration in seconds of the frame about to run.
    virtual float BeginFrame() = 0;
    // After each frame: presents it and paces the loop.
    virtual void EndFrame(Scene& scene) = 0;
    // After the run's last frame, before the scene quits (and its quit-time saves change what
    // it would show).
    virtual void EndRun(Scene&) {}
    // The platform asked the app to close (a window's close button).
    virtual bool QuitRequested() const = 0;
};

}  // namespace crumb
