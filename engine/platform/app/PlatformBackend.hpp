#pragma once
// What the app loop needs of a platform: its events, the length of each frame, and a place
// to present it. The headless backend is one; a window backend plugs in the same way.

#include <optional>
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
    // After each frame: presents it.
    virtual void EndFrame(Scene& scene) = 0;
    // Between frames: holds the loop to its pace (a window's frame rate, a headless pace).
    virtual void WaitForNextFrame(Scene&) {}
    // The draw calls of the frame just presented; none when it drew nothing.
    virtual std::optional<int> FrameDrawCalls() const { return std::nullopt; }
    // A person watches the frames, so what a frame costs is the wall-clock time it takes;
    // otherwise it is the CPU time it takes (a shared machine's other load aside).
    virtual bool Shown() const { return false; }
    // After the run's last frame, before the scene quits (and its quit-time saves change what
    // it would show).
    virtual void EndRun(Scene&) {}
    // The platform asked the app to close (a window's close button).
    virtual bool QuitRequested() const = 0;
};

}  // namespace crumb
