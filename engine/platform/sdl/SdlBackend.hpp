#pragma once
// The window backend: an SDL2 window with an OpenGL (or GLES) context drawn by the GL
// renderer. Mouse and touch both arrive as touches; the right button, the wheel and mouse
// motion feed the mouse buttons and "Mouse ..." axes; WASD and the arrow keys push the
// joystick override and the "Horizontal"/"Vertical" axes. Minimising pauses the scene (every
// OnPause saves) and waits, running no frames, until the window is restored, which resumes the
// scene and draws again with the same GL context; closing the window, even while minimised,
// asks the app to quit. A resized window gives the scene its new screen size at once. A window on a
// display also opens the sound device (SdlAudio) for the scene's Audio, muted as `audio.json` in
// the data folder says; M mutes and unmutes and writes the choice back.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/identity/AppIdentity.hpp"
#include "engine/math/Math.hpp"
#include "engine/platform/app/PlatformBackend.hpp"
#include "engine/platform/app/ScreenshotPlan.hpp"

namespace crumb {

class GlRenderer;

struct SdlOptions {
    int Width = 1280;
    int Height = 720;
    bool Gles = false;  // OpenGL ES 3.0 instead of OpenGL 3.3 core
    bool Vsync = true;
    // Frames of this fixed length instead of the wall clock's (repeatable pictures), held to
    // `Pace` game seconds per wall second when one is given, else as fast as they come.
    std::optional<float> FixedFrameTime;
    std::optional<double> Pace;
    // The pictures the run writes, each narrated as it is written.
    ScreenshotPlan Screenshots;
    // A window shows every frame; off screen, only the frames shot need drawing (llvmpipe
    // takes milliseconds over every frame of 1280x720).
    bool DrawEveryFrame = true;
    // SDL falls back to an invisible off-screen window when no display can be opened; that
    // only counts as a window when asked for (pictures, tests).
    bool AllowOffscreen = false;
    // The app's name as it set it at start, unless a caller names another.
    std::string Title = CurrentAppIdentity().DisplayName;
};

// The keys that steer, as held.
struct SteeringKeys {
    bool Left = false, Right = false, Up = false, Down = false;
};

// The joystick value the keys stand for: each axis -1, 0 or 1, diagonals shortened to length 1.
Vector2 SteeringValue(SteeringKeys keys);

// What the system may do to the window; see SdlBackend::Post.
enum class WindowChange { Minimised, Restored, Closed };

class SdlBackend : public PlatformBackend {
public:
    // Null with the reason when SDL has no window or GL context to give.
    static std::unique_ptr<SdlBackend> Open(const SdlOptions& options, std::string& whyNot);
    ~SdlBackend() override;

    // Gives the scene the window's screen size and draws it at its render phase from then on.
    // PollEvents does this on first use; a load that lays out UI wants it before.
    void AttachTo(Scene& scene);

    std::string_view Name() const override { return "sdl"; }
    void PollEvents(Scene& scene) override;
    float BeginFrame() override;
    void EndFrame(Scene& scene) override;
    void WaitForNextFrame(Scene& scene) override;
    std::optional<int> FrameDrawCalls() const override;
    // Off screen (pictures without a display) no one watches.
    bool Shown() const override;
    // Writes the shots of the last frame and warns of those whose time the run never reached.
    void EndRun(Scene& scene) override;
    bool QuitRequested() const override;

    // Queues the event the system sends for `change`, handled at the next PollEvents as the
    // real one would be: an off-screen window (tests) is never minimised or closed by anyone.
    void Post(WindowChange change);
    // Asks for a new size, as a drag of the window's border does.
    void Resize(int width, int height);

    GlRenderer& Renderer();
    // Why a screenshot could not be written, for the first one that could not.
    const std::optional<std::string>& ScreenshotFailure() const;

private:
    struct Impl;
    explicit SdlBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

}  // namespace crumb
