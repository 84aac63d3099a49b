// Heap allocations of the game's frames while a script plays: the main scene run headless, the
// frames counted one by one once the farm has started (the first `--start-up` seconds fill
// pools and lists that are kept). Several scripts play one after the other on one data folder,
// each in a new run of the scene, as the game's next start would find what the last one saved. The
// script's joystick, press and wait lines are applied here rather than by the app's script player,
// whose narration of each line would be counted too; other lines are refused. With --autoplay, the
// game's bot plays the whole farm instead, from a new data folder to its end; the bot's own
// planning runs inside the frames (it feeds the input), so what it allocates is counted too.
//
// Where an allocation comes from: break once start-up is over, then on every allocation:
//   gdb -ex 'break StartUpOver' -ex run -ex 'break malloc' -ex continue -ex bt --args
//       build/release/bench/game/crumb_gathering_allocations  (one line)
#include <CLI/CLI.hpp>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/platform/app/Script.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/Button.hpp"
#include "game/GameComponents.hpp"
#include "game/bot/Autoplayer.hpp"
#include "game/core/EventData.hpp"
#include "game/core/SaveManager.hpp"
#include "tests/support/CountingNew.hpp"

namespace fs = std::filesystem;

// Called once, when the counted part of the run begins.
extern "C" __attribute__((noinline)) void StartUpOver() {
    asm volatile("");
}

namespace {

struct Options {
    fs::path Assets = CRUMB_ASSETS_DIR;
    fs::path SceneFile;
    std::vector<fs::path> ScriptFiles = {CRUMB_GATHERING_SCRIPT};
    double Seconds = 75;
    double StartUp = 15;
    // Milestones the data folder holds as reported already: a returning player's run.
    std::vector<std::string> Reported;
    float FrameTime = 1.0f / 60;
    bool Autoplay = false;
    double AutoplayLimit = 4000;  // game seconds, for a bot that never finishes
};

// Plays the lines of a script that stand for a player's hands, each group in the first frame
// whose clock reaches the waits before it, as the app's script player does.
class Hands {
public:
    Hands(crumb::Scene& scene, crumb::Script script) : scene(scene), script(std::move(script)) {
        for (const crumb::ScriptCommand& c : this->script.Commands) {
            if (c.Op != crumb::ScriptOp::WaitSeconds && c.Op != crumb::ScriptOp::Joystick &&
                c.Op != crumb::ScriptOp::JoystickOff && c.Op != crumb::ScriptOp::Press &&
                c.Op != crumb::ScriptOp::Quit)
                throw crumb::ScriptError(this->script.File + ":" + std::to_string(c.Line) +
                                         ": only wait S, joystick, press and quit lines are "
                                         "played here; move the others to a script for the game");
        }
    }

    // Applies what is due in the frame that will end at `clock`; false after a failed press.
    bool Apply(double clock) {
        for (; next < script.Commands.size(); ++next) {
            const crumb::ScriptCommand& c = script.Commands[next];
            if (c.Op == crumb::ScriptOp::Quit) {
                next = script.Commands.size();  // the hands stop; the run lasts its --seconds
                return true;
            }
            if (c.Op == crumb::ScriptOp::WaitSeconds) {
                if (clock + 1e-6 + 1e-7 * (waited + c.Seconds) < waited + c.Seconds) return true;
                waited += c.Seconds;
            } else if (!Do(c)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Do(const crumb::ScriptCommand& c) {
        crumb::Input& input = scene.Service<crumb::Input>();
        if (c.Op == crumb::ScriptOp::Joystick) input.SetJoystickOverride(c.Value);
        if (c.Op == crumb::ScriptOp::JoystickOff) input.ClearJoystickOverride();
        if (c.Op != crumb::ScriptOp::Press) return true;
        crumb::GameObject* object = scene.Find(c.Path);
        crumb::Button* button = object ? object->GetComponent<crumb::Button>() : nullptr;
        if (!button) {
            std::fprintf(stderr, "%s:%d: press: no button at '%s'\n", script.File.c_str(), c.Line,
                         c.Path.c_str());
            return false;
        }
        button->Click();
        return true;
    }

    crumb::Scene& scene;
    crumb::Script script;
    size_t next = 0;
    double waited = 0;
};

// The frames that allocated after start-up; the first few are kept to be listed.
struct Tally {
    size_t Allocations = 0;
    size_t Bytes = 0;
    size_t Frames = 0;
    size_t FramesAllocating = 0;
    std::array<std::pair<float, size_t>, 16> First{};
    // The frame in which the game quit (the bot's last): the game's saves and the analytics
    // flush on quitting, counted apart from play.
    size_t Quitting = 0;
};

// One start of the game on the data folder, played by what `makePlayer` makes once the scene has
// loaded: a callable that applies what is due in the frame that will end at the clock it is
// given, false when that failed. The run lasts `seconds` of game time or until the scene quits;
// `atEnd` is called then, while the scene still stands. The allocations after start-up, or
// nothing when the player failed.
template <class MakePlayer>
std::optional<size_t> RunGame(const Options& o, const crumb::ComponentRegistry& registry,
                              const std::string& name, double seconds, MakePlayer makePlayer,
                              const std::function<void()>& atEnd = {}) {
    crumb::Scene scene;
    const size_t beforeLoad = crumb::test::HeapAllocations();
    const fs::path sceneFile =
        o.SceneFile.empty() ? o.Assets / "scenes" / "Main.json" : o.SceneFile;
    crumb::LoadScene(scene, registry, sceneFile, o.Assets);
    auto play = makePlayer(scene);
    std::printf("loaded %s: %zu objects, %zu allocations\n", sceneFile.c_str(), scene.ObjectCount(),
                crumb::test::HeapAllocations() - beforeLoad);

    size_t startUpAllocations = 0;
    size_t startUpBytes = 0;
    size_t startUpFrames = 0;
    Tally after;
    bool counting = false;
    const auto wallStart = std::chrono::steady_clock::now();
    while (!scene.HasQuit() && scene.GetTime().NowPrecise() + 1e-6 < seconds) {
        const double clock = scene.GetTime().NowPrecise() + o.FrameTime;
        if (!counting && clock > o.StartUp) {
            counting = true;
            StartUpOver();
        }
        const size_t before = crumb::test::HeapAllocations();
        const size_t bytesBefore = crumb::test::HeapBytes();
        if (!play(clock)) return std::nullopt;
        scene.RunFrame(o.FrameTime);
        const size_t made = crumb::test::HeapAllocations() - before;
        if (!counting) {
            startUpAllocations += made;
            startUpBytes += crumb::test::HeapBytes() - bytesBefore;
            ++startUpFrames;
            continue;
        }
        if (scene.HasQuit()) {
            after.Quitting = made;
            continue;
        }
        ++after.Frames;
        if (!made) continue;
        if (after.FramesAllocating < after.First.size())
            after.First[after.FramesAllocating] = {scene.GetTime().Now(), made};
        ++after.FramesAllocating;
        after.Allocations += made;
        after.Bytes += crumb::test::HeapBytes() - bytesBefore;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double played = scene.GetTime().NowPrecise();
    const bool quitInPlay = scene.HasQuit();
    if (!quitInPlay) scene.Quit();
    if (atEnd) atEnd();

    std::printf("%s\n", name.c_str());
    std::printf("start-up, the first %.1f s (%zu frames): %zu allocations, %zu bytes\n", o.StartUp,
                startUpFrames, startUpAllocations, startUpBytes);
    std::printf("after it, %.1f s (%zu frames): %zu allocations, %zu bytes, in %zu frames\n",
                played - o.StartUp, after.Frames, after.Allocations, after.Bytes,
                after.FramesAllocating);
    for (size_t i = 0; i < std::min(after.FramesAllocating, after.First.size()); ++i)
        std::printf("  frame ending at %.3f s: %zu\n", after.First[i].first, after.First[i].second);
    if (quitInPlay && counting)
        std::printf("the frame in which the game quit (saves, analytics flush): %zu allocations\n",
                    after.Quitting);
    std::printf("%.0f s of game time per wall-clock second (allocations counted)\n", played / wall);
    return after.Allocations;
}

std::optional<size_t> RunScript(const Options& o, const crumb::ComponentRegistry& registry,
                                const fs::path& scriptFile) {
    return RunGame(
        o, registry, scriptFile.filename().string(), o.Seconds, [&](crumb::Scene& scene) {
            return [hands = std::make_shared<Hands>(scene, crumb::LoadScript(scriptFile))](
                       double clock) { return hands->Apply(clock); };
        });
}

// The bot plays until it finishes the farm or gets stuck; a bot that does not finish fails the
// run.
std::optional<size_t> RunAutoplay(const Options& o, const crumb::ComponentRegistry& registry) {
    std::unique_ptr<Autoplayer> bot;
    bool finished = false;
    auto makeBot = [&](crumb::Scene& scene) {
        bot = std::make_unique<Autoplayer>(scene);
        bot->SetQuitWhenDone(true);
        return [](double) { return true; };
    };
    // The bot goes before its scene does.
    auto atEnd = [&] {
        const auto& milestones = bot->Milestones();
        std::printf("the bot %s; its last milestone at %.1f s of game time, of %zu; %d presses\n",
                    bot->Finished() ? "finished" : (bot->Stuck() ? "got stuck" : "was stopped"),
                    milestones.empty() ? 0.0 : milestones.back().Time, milestones.size(),
                    bot->ButtonsPressed());
        finished = bot->Finished();
        bot.reset();
    };
    const std::optional<size_t> allocations =
        RunGame(o, registry, "autoplay", o.AutoplayLimit, makeBot, atEnd);
    if (!finished) return std::nullopt;
    return allocations;
}

int Run(const Options& o) {
    char folder[] = "/tmp/crumb-allocations-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a data folder under /tmp");
    crumb::SetDataFolderOverride(folder);
    if (!o.Reported.empty()) {
        EventData reported;
        for (const std::string& name : o.Reported)
            reported.AddEvent(name);
        SaveManager::SaveData(reported, "events");
    }

    crumb::ComponentRegistry registry;
    crumb::RegisterEngineComponents(registry);
    RegisterGameComponents(registry);
    int result = 0;
    if (o.Autoplay) {
        const std::optional<size_t> allocations = RunAutoplay(o, registry);
        result = !allocations ? 2 : (*allocations ? 1 : 0);
    }
    for (const fs::path& scriptFile : o.Autoplay ? std::vector<fs::path>{} : o.ScriptFiles) {
        const std::optional<size_t> allocations = RunScript(o, registry, scriptFile);
        if (!allocations) {
            result = 2;
            break;
        }
        if (*allocations) result = 1;
    }
    crumb::ClearDataFolderOverride();
    fs::remove_all(folder);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Counts the heap allocations of the game's frames while a script plays"};
    Options o;
    cli.add_option("--assets", o.Assets, "the assets folder")->capture_default_str();
    cli.add_option("--scene", o.SceneFile, "scene file (default: ASSETS/scenes/Main.json)");
    cli.add_option("--script", o.ScriptFiles,
                   "wait, joystick, press and quit lines; several play one after the other, each "
                   "in a new start on the same data folder")
        ->capture_default_str();
    cli.add_option("--seconds", o.Seconds, "game time of each run")->capture_default_str();
    cli.add_option("--reported", o.Reported,
                   "milestones reported already, as a returning player has them");
    cli.add_option("--start-up", o.StartUp, "game time not counted at the start")
        ->capture_default_str();
    cli.add_flag("--autoplay", o.Autoplay,
                 "the game's bot plays the whole farm from a new data folder, in place of scripts");
    cli.add_option("--autoplay-limit", o.AutoplayLimit,
                   "game time after which a bot that has not finished fails the run")
        ->capture_default_str();
    CLI11_PARSE(cli, argc, argv);
    try {
        return Run(o);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crumb_gathering_allocations: %s\n", error.what());
        return 2;
    }
}
