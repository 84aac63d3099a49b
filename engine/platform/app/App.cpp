#include "engine/platform/app/App.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

#include "engine/platform/app/EngineSections.hpp"
#include "engine/platform/app/ScriptPlayer.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

namespace {

std::atomic<int> quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int signal) {
    quitSignal.store(signal);
}

// A closed terminal (SIGHUP) ends the game as an interrupt or a terminate does: saved.
constexpr std::pair<int, const char*> QuitSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

const char* SignalName(int signal) {
    for (auto [number, name] : QuitSignals)
        if (number == signal) return name;
    return "a signal";
}

void NarrateSummary(const RunSummary& s) {
    char line[160];
    std::snprintf(line, sizeof line, "done: %llu frames, %.2f s of game time, %.2f s wall time",
                  static_cast<unsigned long long>(s.Frames), s.GameSeconds, s.WallSeconds);
    Narrate(line);
}

}  // namespace

void InstallQuitSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (auto [number, name] : QuitSignals)
        sigaction(number, &action, nullptr);
}

bool QuitSignalled() {
    return quitSignal.load() != 0;
}

void ResetQuitSignal() {
    quitSignal.store(0);
}

App::App(Scene& scene, PlatformBackend& backend) : scene(scene), backend(backend) {
    RegisterEngineSections(scene);
}

App::~App() = default;

void App::SetScript(Script value) {
    script = std::make_unique<ScriptPlayer>(scene, std::move(value));
}

bool App::LimitReached() const {
    if (limits.Frames && framesRun >= *limits.Frames) return true;
    // The same rounding allowance as the script's waits, so 20 s is 1200 frames of 1/60 s.
    return limits.Seconds && scene.GetTime().NowPrecise() + 1e-6 >= *limits.Seconds;
}

std::optional<std::string> App::StopReason() {
    if (int signal = quitSignal.load()) {
        Narrate(std::string("quit (") + SignalName(signal) + ")");
        return "signal";
    }
    if (backend.QuitRequested()) {
        Narrate("quit (the platform closed the app)");
        return "platform";
    }
    if (scene.HasQuit()) return "scene";
    if (LimitReached()) return "limit";
    return std::nullopt;
}

void App::NarrateTick() {
    auto second = static_cast<int64_t>(std::floor(scene.GetTime().NowPrecise() + 1e-6));
    if (!ticks || script || second <= lastTick) return;
    lastTick = second;
    Narrate(std::to_string(framesRun) + " frames");
}

RunSummary App::Run() {
    auto wallStart = std::chrono::steady_clock::now();
    RunSummary summary;
    std::optional<std::string> stop;
    while (!(stop = StopReason())) {
        backend.PollEvents(scene);
        float dt = backend.BeginFrame();
        const Time& time = scene.GetTime();
        if (script) script->Prepare(time.FrameCount() + 1, time.NowPrecise() + dt);
        scene.RunFrame(dt);
        ++framesRun;
        backend.EndFrame(scene);
        if (script) script->FinishFrame();
        autosave.AfterFrame(scene);
        if (script && script->Error()) {
            summary.Error = script->Error();
            stop = "error";
            break;
        }
        if (script && script->QuitRequested()) {
            stop = "script";
            break;
        }
        NarrateTick();
    }
    backend.EndRun(scene);
    scene.Quit();
    summary.EndedBy = *stop;
    summary.Frames = framesRun;
    summary.GameSeconds = scene.GetTime().NowPrecise();
    summary.WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    NarrateSummary(summary);
    return summary;
}

}  // namespace crumb
