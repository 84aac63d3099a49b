// What a frame of the whole game costs against the Bullet steps inside it: the main scene played
// headless by the autoplay bot from a new save to the end, as `crumbfield --headless --autoplay`
// plays it, with the frame loop here so that it can be timed.
//
// How it is measured (steady clock, one thread):
// - frame: each `Scene::RunFrame`, from its first line to its last;
// - Bullet: the physics world's own timer around Bullet's step (`LastStepStats`), read after
//   each physics step by a hook that runs after the world's;
// - physics step: the same timer around the whole step (Bullet, the collider and body sync
//   before it, the notices after it);
// - bot: the bot reads the scene and steers the joystick from an input source; two more sources,
//   one before it and one after it, time it.
// The engine's frame without the bot is the frame less the bot's time: the bot stands in for a
// player's thumb, which costs a phone nothing.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/bot/Autoplayer.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    fs::path Assets = CRUMB_ASSETS_DIR;
    fs::path SceneFile;
    double Seconds = 7200;  // a bot that neither finishes nor gets stuck stops here
    float FrameTime = 1.0f / 60;
};

struct Tally {
    double Frames = 0;  // seconds, as all the others
    double Bullet = 0;
    double PhysicsSteps = 0;
    double Bot = 0;
    long FrameCount = 0;
    long Steps = 0;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times the input source that comes between the two this adds.
class BotTimer {
public:
    explicit BotTimer(crumb::Input& input, Tally& tally) : input(input), tally(tally) {
        before = input.AddSource([this] { start = Clock::now(); });
    }
    // After the bot's own source is added.
    void Close() {
        after = input.AddSource([this] { tally.Bot += Since(start); });
    }
    ~BotTimer() {
        input.RemoveSource(before);
        input.RemoveSource(after);
    }

private:
    crumb::Input& input;
    Tally& tally;
    Clock::time_point start;
    int before = 0;
    int after = 0;
};

void Report(const crumb::Scene& scene, const Autoplayer& bot, const Tally& t) {
    const double frame = t.Frames / static_cast<double>(t.FrameCount) * 1e6;
    const double bullet = t.Bullet / static_cast<double>(t.FrameCount) * 1e6;
    const double bot_us = t.Bot / static_cast<double>(t.FrameCount) * 1e6;
    const double glue = (t.PhysicsSteps - t.Bullet) / static_cast<double>(t.FrameCount) * 1e6;
    std::printf("%s after %.1f s of game time, %ld frames, %ld physics steps, %.2f s of frames\n",
                bot.Finished() ? "finished" : (bot.Stuck() ? "stuck" : "stopped"),
                scene.GetTime().NowPrecise(), t.FrameCount, t.Steps, t.Frames);
    std::printf(
        "per frame: %.2f us in all, Bullet %.2f us, physics step outside Bullet %.2f us, "
        "bot %.2f us\n",
        frame, bullet, glue, bot_us);
    std::printf(
        "frame / Bullet: %.2f with the bot, %.2f without it (the target is 1.25 or "
        "less)\n",
        frame / bullet, (frame - bot_us) / bullet);
}

int Run(const Options& o) {
    char folder[] = "/tmp/crumb-framecost-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a data folder under /tmp");
    crumb::SetDataFolderOverride(folder);

    crumb::ComponentRegistry registry;
    crumb::RegisterEngineComponents(registry);
    RegisterGameComponents(registry);
    Tally tally;
    bool finished = false;
    {
        crumb::Scene scene;
        const fs::path sceneFile =
            o.SceneFile.empty() ? o.Assets / "scenes" / "Main.json" : o.SceneFile;
        crumb::LoadScene(scene, registry, sceneFile, o.Assets);
        crumb::PhysicsWorld& world = scene.Service<crumb::PhysicsWorld>();
        scene.AddFrameHook(crumb::FramePhase::PhysicsStep, [&] {
            tally.Bullet += world.LastStepStats().SimulationSeconds;
            tally.PhysicsSteps += world.LastStepStats().StepSeconds;
            ++tally.Steps;
        });
        BotTimer timer(scene.Service<crumb::Input>(), tally);
        Autoplayer bot(scene);
        timer.Close();
        while (!bot.Done() && scene.GetTime().NowPrecise() < o.Seconds) {
            const auto start = Clock::now();
            scene.RunFrame(o.FrameTime);
            tally.Frames += Since(start);
            ++tally.FrameCount;
        }
        scene.Quit();
        Report(scene, bot, tally);
        finished = bot.Finished();
    }
    crumb::ClearDataFolderOverride();
    fs::remove_all(folder);
    return finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Times the whole game's frames under the autoplay bot against Bullet's steps"};
    Options o;
    cli.add_option("--assets", o.Assets, "the assets folder")->capture_default_str();
    cli.add_option("--scene", o.SceneFile, "scene file (default: ASSETS/scenes/Main.json)");
    cli.add_option("--seconds", o.Seconds, "the most game time to play")->capture_default_str();
    CLI11_PARSE(cli, argc, argv);
    try {
        return Run(o);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crumb_frame_cost: %s\n", error.what());
        return 2;
    }
}
