/*
 * Runs the scene one frame at a time on the backend until a stop reason turns up, then ends the
 * run in a fixed order and returns its summary. Each pass asks StopReason first, then polls
 * events, readies the script, runs and presents the frame, autosaves and waits. Signal handlers
 * store a number in an atomic that the loop reads at the top of a pass, so the frame under way is
 * finished before the run ends.
 */
#include "engine/platform/app/App.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <utility>

#include "engine/platform/app/EngineSections.hpp"
#include "engine/platform/app/ScriptPlayer.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

namespace {

// Zero stands for no signal, which is free because real signal numbers are positive.
std::atomic<int> quitSignal{0};
// A signal handler may only touch an atomic that is lock-free: with a lock inside, a signal
// arriving while the lock is held could hang the process.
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

void App::EnableStats() {
    if (!stats) stats = std::make_unique<FrameStats>();
}

// Seconds on the clock a frame's cost is measured by; only differences mean anything.
double App::FrameClock() const {
    if (backend.Shown())
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The whole process's, so that a renderer's worker threads count.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
}

void App::SetScript(Script value) {
    script = std::make_unique<ScriptPlayer>(scene, std::move(value));
}

bool App::LimitReached() const {
    // The count is tested before each frame, so a limit of 0 ends the run before its first frame
    // and a limit of 3 after the third.
    if (limits.Frames && framesRun >= *limits.Frames) return true;
    // The same rounding allowance as the script's waits, so 20 s is 1200 frames of 1/60 s.
    return limits.Seconds && scene.GetTime().NowPrecise() + 1e-6 >= *limits.Seconds;
}

std::optional<std::string> App::StopReason() {
    // The order of the checks decides which reason is reported when several hold at once: a signal
    // wins over the platform, the scene and the limits.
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
    // A frame that crosses several seconds gives one line, and second 0 gives none because
    // lastTick starts at 0.
    if (!ticks || script || second <= lastTick) return;
    lastTick = second;
    Narrate(std::to_string(framesRun) + " frames");
}

RunSummary App::Run() {
    auto wallStart = std::chrono::steady_clock::now();
    RunSummary summary;
    std::optional<std::string> stop;
    while (!(stop = StopReason())) {
        const double frameStart = stats ? FrameClock() : 0;
        backend.PollEvents(scene);
        float dt = backend.BeginFrame();
        const Time& time = scene.GetTime();
        // The scene has not run the frame yet, so the script gets the number and end time the
        // frame will have: after 119 frames of 1/60 s that is frame 120 at about 2 s.
        if (script) script->Prepare(time.FrameCount() + 1, time.NowPrecise() + dt);
        scene.RunFrame(dt);
        ++framesRun;
        backend.EndFrame(scene);
        if (script) script->FinishFrame();
        autosave.AfterFrame(scene);
        // The wait for the next frame is no part of this one's cost.
        if (stats) stats->Record(FrameClock() - frameStart, backend.FrameDrawCalls());
        backend.WaitForNextFrame(scene);
        // Both exits below set `stop` themselves, since a break skips the loop condition. The
        // error is looked at first, so it wins over a quit in the same frame.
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
    // `stop` holds a value on each way out of the loop: StopReason gave one, or a break followed
    // an assignment.
    summary.EndedBy = *stop;
    summary.Frames = framesRun;
    summary.GameSeconds = scene.GetTime().NowPrecise();
    summary.WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    NarrateSummary(summary);
    if (stats) Narrate(stats->Line());
    return summary;
}

}  // namespace crumb
