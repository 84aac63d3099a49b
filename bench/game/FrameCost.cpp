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
//
// With --breakdown a probe on the scene (crumb::FrameProbe) also times each component's step
// call and each other part of the frame, and a table after the figures above says where the
// frame goes. Each part is timed without the parts inside it, so nothing counts twice; "the
// rest" is the frame less them all. The probe reads the clock twice per call and part, and that
// lands in the frame: the table says how many reads a frame took and what they cost, measured
// before the run. Compare the frame figure with a run without --breakdown for the real cost.
#include <CLI/CLI.hpp>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <typeinfo>
#include <vector>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/UiSystem.hpp"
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
    bool Breakdown = false;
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

// Where the frame's time goes, part by part. Each part's time leaves out the parts timed inside
// it (a hook that makes a component call), so that the parts add up to no more than the frame.
class Breakdown : public crumb::FrameProbe {
public:
    enum Part {
        FixedEngine,
        FixedGame,
        UpdateEngine,
        UpdateGame,
        LateEngine,
        LateGame,
        OtherEngine,  // the rarer steps: quit, pause
        OtherGame,
        InputHook,  // Input's own hook, which polls the input sources, the bot's among them
        UiHook,
        PhysicsHook,
        Animators,
        Tweens,
        EndOfFrameHooks,  // headless, the bot's end of frame
        OtherHooks,       // this benchmark's own
        Starts,
        Invokes,
        Sequences,
        Destroys,
        Count
    };

    void BeginCall(crumb::Step step, const crumb::Component& component) override {
        Begin(CallPart(step, component));
    }
    void EndCall(crumb::Step, const crumb::Component&) override { End(); }
    void BeginPart(crumb::FramePart part, crumb::FramePhase phase, size_t index) override {
        Begin(PartOf(part, phase, index));
    }
    void EndPart(crumb::FramePart, crumb::FramePhase, size_t) override { End(); }

    double Seconds(Part part) const { return seconds[part]; }
    long ClockReads() const { return clockReads; }

private:
    struct Open {
        Part Of;
        Clock::time_point Start;
        double Inside = 0;  // of the parts timed within it
    };

    void Begin(Part part) {
        ++clockReads;
        open.push_back({part, Clock::now()});
    }
    void End() {
        ++clockReads;
        const Open done = open.back();
        open.pop_back();
        const double elapsed = Since(done.Start);
        seconds[done.Of] += elapsed - done.Inside;
        if (!open.empty()) open.back().Inside += elapsed;
    }

    Part CallPart(crumb::Step step, const crumb::Component& component) {
        const int game = IsGame(component) ? 1 : 0;
        switch (step) {
            case crumb::Step::FixedUpdate:
                return static_cast<Part>(FixedEngine + game);
            case crumb::Step::Update:
                return static_cast<Part>(UpdateEngine + game);
            case crumb::Step::LateUpdate:
                return static_cast<Part>(LateEngine + game);
            default:
                return static_cast<Part>(OtherEngine + game);
        }
    }

    // The engine's types live in its namespace, the game's outside it. Learnt once per type.
    bool IsGame(const crumb::Component& component) {
        const uint32_t type = component.TypeIndex();
        if (type >= gameTypes.size()) gameTypes.resize(type + 1, 0);
        int8_t& known = gameTypes[type];
        if (known == 0) known = std::strncmp(typeid(component).name(), "N5crumb", 7) == 0 ? 1 : 2;
        return known == 2;
    }

    static Part PartOf(crumb::FramePart part, crumb::FramePhase phase, size_t index) {
        using crumb::FramePart;
        using crumb::FramePhase;
        switch (part) {
            case FramePart::Starts:
                return Starts;
            case FramePart::Invokes:
                return Invokes;
            case FramePart::Sequences:
                return Sequences;
            case FramePart::Destroys:
                return Destroys;
            case FramePart::Hook:
                break;
        }
        switch (phase) {
            // Run made Input and then the UI before the scene, so their hooks come in this order.
            case FramePhase::Input:
                return index == 0 ? InputHook : UiHook;
            case FramePhase::PhysicsStep:
                return index == 0 ? PhysicsHook : OtherHooks;
            case FramePhase::FixedAnimators:
            case FramePhase::Animators:
                return Animators;
            case FramePhase::Tweens:
                return Tweens;
            case FramePhase::Render:
                return EndOfFrameHooks;
            default:
                return OtherHooks;
        }
    }

    std::array<double, Count> seconds{};
    std::vector<Open> open;
    std::vector<int8_t> gameTypes;  // by type number: 0 not yet asked, 1 engine, 2 game
    long clockReads = 0;
};

// What one read of the clock costs, as the probe makes them.
double ClockReadSeconds() {
    constexpr int Reads = 1 << 20;
    const auto start = Clock::now();
    Clock::time_point last;
    for (int i = 0; i < Reads; ++i)
        last = Clock::now();
    return std::chrono::duration<double>(last - start).count() / Reads;
}

void ReportBreakdown(const Breakdown& b, const Tally& t, double clockRead) {
    const double frames = static_cast<double>(t.FrameCount);
    auto us = [&](double seconds) { return seconds / frames * 1e6; };
    const double frame = us(t.Frames);
    double named = 0;
    std::printf("where a frame goes (us a frame, %% of the frame):\n");
    auto row = [&](const char* what, double value) {
        named += value;
        std::printf("  %-46s %6.2f %5.1f %%\n", what, value, value / frame * 100);
    };
    auto part = [&](Breakdown::Part p) { return us(b.Seconds(p)); };
    const double physicsHook = part(Breakdown::PhysicsHook);
    const double stepOutside = us(t.PhysicsSteps - t.Bullet);
    row("Bullet", us(t.Bullet));
    row("physics step outside Bullet (notices too)", stepOutside);
    row("physics hook outside its step", physicsHook - us(t.PhysicsSteps));
    row("fixed update: engine components", part(Breakdown::FixedEngine));
    row("fixed update: game components", part(Breakdown::FixedGame));
    row("update: engine components", part(Breakdown::UpdateEngine));
    row("update: game components", part(Breakdown::UpdateGame));
    row("late update: engine components", part(Breakdown::LateEngine));
    row("late update: game components", part(Breakdown::LateGame));
    row("other steps: engine components", part(Breakdown::OtherEngine));
    row("other steps: game components", part(Breakdown::OtherGame));
    row("UI pass", part(Breakdown::UiHook));
    row("animators (and the root motion handlers)", part(Breakdown::Animators));
    row("tweens (and their callbacks)", part(Breakdown::Tweens));
    row("scheduler: delayed calls (and what they call)", part(Breakdown::Invokes));
    row("scheduler: sequences (and what they run)", part(Breakdown::Sequences));
    row("pending starts", part(Breakdown::Starts));
    row("deferred destroys", part(Breakdown::Destroys));
    row("input, less the bot", part(Breakdown::InputHook) - us(t.Bot));
    row("bot: its input source", us(t.Bot));
    row("bot: its end-of-frame hook", part(Breakdown::EndOfFrameHooks));
    row("this benchmark's own hooks", part(Breakdown::OtherHooks));
    row("the rest (the frame loop, the probe's clock)", frame - named);
    const double reads = static_cast<double>(b.ClockReads()) / frames;
    std::printf("  the probe's clock: %.0f reads a frame at %.1f ns, about %.2f us of the frame\n",
                reads, clockRead * 1e9, reads * clockRead * 1e6);
}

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
        // Made before the scene asks for them, so that their Input hooks come in a known order.
        scene.Service<crumb::Input>();
        scene.Service<crumb::UiSystem>();
        const fs::path sceneFile =
            o.SceneFile.empty() ? o.Assets / "scenes" / "Main.json" : o.SceneFile;
        crumb::LoadScene(scene, registry, sceneFile, o.Assets);
        crumb::PhysicsWorld& world = scene.Service<crumb::PhysicsWorld>();
        world.TimeSteps(true);
        scene.AddFrameHook(crumb::FramePhase::PhysicsStep, [&] {
            tally.Bullet += world.LastStepStats().SimulationSeconds;
            tally.PhysicsSteps += world.LastStepStats().StepSeconds;
            ++tally.Steps;
        });
        BotTimer timer(scene.Service<crumb::Input>(), tally);
        Autoplayer bot(scene);
        timer.Close();
        Breakdown breakdown;
        const double clockRead = o.Breakdown ? ClockReadSeconds() : 0;
        if (o.Breakdown) scene.SetFrameProbe(&breakdown);
        while (!bot.Done() && scene.GetTime().NowPrecise() < o.Seconds) {
            const auto start = Clock::now();
            scene.RunFrame(o.FrameTime);
            tally.Frames += Since(start);
            ++tally.FrameCount;
        }
        scene.SetFrameProbe(nullptr);
        scene.Quit();
        Report(scene, bot, tally);
        if (o.Breakdown) ReportBreakdown(breakdown, tally, clockRead);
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
    cli.add_flag("--breakdown", o.Breakdown,
                 "also time each part of the frame and say where it goes (adds timers to it)");
    CLI11_PARSE(cli, argc, argv);
    try {
        return Run(o);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crumb_frame_cost: %s\n", error.what());
        return 2;
    }
}
