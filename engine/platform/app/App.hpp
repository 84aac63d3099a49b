#pragma once
// The app loop: runs frames of a scene on a platform backend until a limit, the script, the
// platform or a quit signal ends the run, and then quits the scene so every OnQuit runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/app/Autosave.hpp"
#include "engine/platform/app/FrameStats.hpp"
#include "engine/platform/app/PlatformBackend.hpp"
#include "engine/platform/app/Script.hpp"

namespace crumb {

class Scene;
class ScriptPlayer;

// Without a limit the run goes on until something asks it to quit.
struct RunLimits {
    std::optional<uint64_t> Frames;
    std::optional<double> Seconds;  // of game time
};

struct RunSummary {
    uint64_t Frames = 0;
    double GameSeconds = 0;
    double WallSeconds = 0;
    std::string EndedBy;  // "limit", "script", "platform", "signal", "error"
    std::optional<std::string> Error;
};

// SIGINT, SIGTERM and SIGHUP set a flag that the loop reads between frames.
void InstallQuitSignalHandlers();
bool QuitSignalled();
void ResetQuitSignal();

class App {
public:
    App(Scene& scene, PlatformBackend& backend);
    ~App();

    void SetLimits(RunLimits value) { limits = value; }
    // Seconds of game time between autosaves (Autosave::DefaultInterval unless set); 0: none.
    void SetAutosave(double interval) { autosave = Autosave(interval); }
    void SetScript(Script script);
    // Narrates each second of game time when there is no script to narrate.
    void SetTicks(bool value) { ticks = value; }
    // Records what every frame costs and narrates the figures (FrameStats::Line) at the end.
    void EnableStats();

    RunSummary Run();

private:
    bool LimitReached() const;
    std::optional<std::string> StopReason();
    void NarrateTick();
    double FrameClock() const;

    Scene& scene;
    PlatformBackend& backend;
    RunLimits limits;
    Autosave autosave;
    std::unique_ptr<ScriptPlayer> script;
    bool ticks = false;
    std::unique_ptr<FrameStats> stats;
    uint64_t framesRun = 0;
    int64_t lastTick = 0;
};

}  // namespace crumb
