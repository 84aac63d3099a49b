#include "app/crumbfield/CrumbfieldMain.hpp"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "engine/assets/SceneLoader.hpp"
#include "engine/identity/AppIdentity.hpp"
#include "engine/platform/app/App.hpp"
#include "engine/platform/app/AssetFolder.hpp"
#include "engine/platform/app/HeadlessBackend.hpp"
#include "engine/platform/app/ScreenshotPlan.hpp"
#include "engine/platform/prefpath/PrefPath.hpp"
#include "engine/platform/sdl/SdlBackend.hpp"
#include "engine/render/GlRenderer.hpp"
#include "engine/scene/Excerpt.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/bot/Autoplayer.hpp"

namespace crumb {

namespace {

namespace fs = std::filesystem;

constexpr int BadInput = 2;

// The longest run a command line may ask for, in game time. Gameplay reads the clock as a float,
// which beyond 2^17 s (36 hours) no longer tells one frame of 1/60 s from the next.
constexpr double LongestRun = 131072;

// The names players and their scripts rely on: the window's title, the data folder's name where
// the platform offers no folder of its own, and the CRUMBFIELD_* variables.
AppIdentity CrumbfieldIdentity() {
    return {"Crumbfield", "crumbfield", "CRUMBFIELD"};
}

struct Options {
    bool Headless = false;
    fs::path Assets;
    std::string AssetsFoundAt;  // where the run looked when --assets did not say; else empty
    fs::path SceneFile;
    std::optional<std::string> FramesText;
    std::optional<uint64_t> Frames;
    std::optional<double> Seconds;
    std::optional<std::string> SeedText;
    std::optional<uint64_t> Seed;
    std::optional<fs::path> DataDir;
    fs::path ScriptFile;
    double FrameTime = HeadlessBackend::DefaultFrameTime;
    std::string WindowSize = "1280x720";
    int Width = 1280, Height = 720;
    bool Gles = false;
    std::vector<ScreenshotRequest> Screenshots;
    std::optional<double> Pace;
    double Autosave = Autosave::DefaultInterval;
    fs::path StateDump;
    bool Autoplay = false;
    bool Stats = false;
};

// The scene a run plays unless told otherwise, within the assets folder; every assets folder of
// the game has it.
fs::path MainScene() {
    return fs::path("scenes") / "Main.json";
}

// A one-line complaint about the command line or an input file.
struct BadInputError {
    std::string Message;
};

void Check(bool ok, const std::string& message) {
    if (!ok) throw BadInputError{message};
}

// An output file named on the command line must be writable there before the run starts, not
// found unwritable after the whole run. A file that is not there yet is made and removed again.
void CheckOutputFile(const fs::path& file, const std::string& what) {
    if (file.empty()) return;
    fs::path folder = fs::absolute(file).parent_path();
    Check(fs::is_directory(folder), folder.string() + ": no such folder for the " + what);
    Check(!fs::is_directory(file), file.string() + ": is a folder; name a file for the " + what);
    std::error_code error;
    const bool existed = fs::exists(file, error);
    errno = 0;
    const bool writable = std::ofstream(file, std::ios::app).is_open();
    const int why = errno ? errno : EACCES;
    if (writable && !existed) fs::remove(file, error);
    Check(writable, file.string() + ": cannot write the " + what + ": " + std::strerror(why));
}

// Saves and analytics need a folder of their own; an empty name would quietly mean the
// platform's default folder.
void CheckDataFolder(const std::optional<fs::path>& folder) {
    if (!folder) return;
    Check(!folder->empty(), "--data-dir is empty; name a folder for the saves");
    std::error_code error;
    Check(!fs::exists(*folder, error) || fs::is_directory(*folder, error),
          folder->string() + ": is not a folder; name a folder for the saves with --data-dir");
}

// A whole number from 0 to `most`, `why` saying where that limit comes from.
uint64_t ParseCount(const std::string& text, const char* option, uint64_t most,
                    const std::string& why = "") {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    Check(error == std::errc() && end == text.data() + text.size() && value <= most,
          std::string(option) + " must be a whole number from 0 to " + std::to_string(most) + why +
              ", got '" + Excerpt(text) + "'");
    return value;
}

void ParseRunLength(Options& o) {
    if (o.FramesText) {
        // The default frame time is a float's 1/60, a hair longer than 1/60 s; the allowance
        // keeps 36 hours at 7864320 frames.
        const auto mostFrames = static_cast<uint64_t>(LongestRun / o.FrameTime * (1 + 1e-7));
        o.Frames = ParseCount(*o.FramesText, "--frames", mostFrames,
                              " (" + std::to_string(static_cast<int64_t>(LongestRun)) +
                                  " s of game time at this --frame-time)");
    }
    std::ostringstream seconds;
    if (o.Seconds) seconds << *o.Seconds;
    Check(!o.Seconds || (*o.Seconds >= 0 && *o.Seconds <= LongestRun),
          "--seconds must be from 0 to " + std::to_string(static_cast<int64_t>(LongestRun)) +
              " seconds of game time, got " + seconds.str());
}

void ParseWindowSize(Options& o) {
    std::smatch m;
    static const std::regex pattern("([0-9]{1,5})[xX]([0-9]{1,5})");
    bool ok = std::regex_match(o.WindowSize, m, pattern);
    if (ok) {
        o.Width = std::stoi(m[1]);
        o.Height = std::stoi(m[2]);
    }
    Check(ok && o.Width >= 64 && o.Height >= 64 && o.Width <= 16384 && o.Height <= 16384,
          "--window must be WIDTHxHEIGHT with sides from 64 to 16384 pixels, got '" +
              Excerpt(o.WindowSize) + "'");
}

// Each --at times the --screenshot before it; a --screenshot without one is the last frame.
std::vector<ScreenshotRequest> PairScreenshots(const CLI::App& cli) {
    const CLI::Option* shot = cli.get_option("--screenshot");
    const CLI::Option* at = cli.get_option("--at");
    std::vector<ScreenshotRequest> shots;
    size_t files = 0, times = 0;
    bool timed = false;  // the last shot has its --at
    for (const CLI::Option* option : cli.parse_order()) {
        if (option == shot) {
            shots.push_back({shot->results().at(files++), std::nullopt});
            timed = false;
            continue;
        }
        if (option != at) continue;
        const std::string& text = at->results().at(times++);
        Check(!shots.empty() && !timed, "--at " + Excerpt(text) +
                                            " follows no --screenshot of its own; " +
                                            "write --screenshot FILE.png --at SECONDS");
        double seconds = std::strtod(text.c_str(), nullptr);  // checked a number by then
        Check(std::isfinite(seconds) && seconds >= 0,
              "--at must be 0 or more seconds of game time, got " + Excerpt(text));
        shots.back().At = seconds;
        timed = true;
    }
    for (size_t i = 0; i < shots.size(); ++i) {
        CheckOutputFile(shots[i].File, "screenshot");
        for (size_t j = 0; j < i; ++j) {
            Check(fs::absolute(shots[i].File).lexically_normal() !=
                      fs::absolute(shots[j].File).lexically_normal(),
                  "--screenshot " + shots[i].File.string() +
                      " is named twice; give each shot a file of its own");
        }
    }
    return shots;
}

// Without --assets, the folder beside the executable (or one of its parents, or the install
// location) that holds the main scene; the source tree the binary was built from comes last.
void FindAssets(Options& o, const char* argv0) {
    if (!o.Assets.empty()) return;
    fs::path executable = ExecutablePath(argv0);
    auto candidates = AssetFolderCandidates(executable, CurrentAppIdentity().FolderName);
    candidates.push_back(CRUMB_ASSETS_DIR);
    std::optional<fs::path> found = FindAssetFolder(candidates, MainScene());
    Check(found.has_value(), "no assets folder with " + MainScene().string() + " beside " +
                                 executable.string() + " or its parents; name one with --assets");
    o.Assets = *found;
    o.AssetsFoundAt = executable.string();
}

Options ParseCommandLine(CLI::App& cli, int argc, char** argv) {
    Options o;
    cli.add_flag("--headless", o.Headless, "run without a window");
    cli.add_option("--assets", o.Assets,
                   "the assets folder (default: assets/ beside the executable or a parent of "
                   "its folder, else ../share/crumbfield/assets beside it)");
    cli.add_option("--scene", o.SceneFile, "scene file (default: ASSETS/scenes/Main.json)");
    auto* frames = cli.add_option("--frames", o.FramesText, "run this many frames, then quit")
                       ->type_name("UINT");
    auto* seconds = cli.add_option("--seconds", o.Seconds, "run this much game time, then quit");
    frames->excludes(seconds);
    cli.add_option("--seed", o.SeedText, "seed of the scene's random numbers")->type_name("UINT");
    cli.add_option("--data-dir", o.DataDir, "the folder for saves and analytics");
    cli.add_option("--script", o.ScriptFile, "a file of timed input commands (see SCRIPT.md)");
    cli.add_option("--frame-time", o.FrameTime, "seconds per frame")->capture_default_str();
    cli.add_option("--pace", o.Pace,
                   "game seconds per wall second of a headless run, e.g. 4 to follow the "
                   "narration (default: as fast as it goes)");
    cli.add_option("--autosave", o.Autosave,
                   "seconds of game time between saves of the whole game, 0 for none")
        ->capture_default_str();
    cli.add_option("--window", o.WindowSize, "the window's size in pixels, WIDTHxHEIGHT")
        ->capture_default_str();
    cli.add_flag("--gles", o.Gles, "draw with OpenGL ES 3.0 instead of OpenGL 3.3");
    cli.add_option("--screenshot",
                   "write what the player sees to this PNG file, at the --at after it or "
                   "else of the last frame; repeatable (drawn off screen without a display)")
        ->type_name("FILE")
        ->take_all();
    cli.add_option("--at", "game seconds of the --screenshot before it")
        ->check(CLI::Number)
        ->type_name("SECONDS")
        ->take_all();
    cli.add_option("--dump-state", o.StateDump,
                   "write the run's state to this JSON file when the run ends");
    cli.add_flag("--autoplay", o.Autoplay,
                 "the bot plays the game to the end (exit code 1 when it gets stuck)")
        ->excludes("--script");
    cli.add_flag("--stats", o.Stats,
                 "at the end, one line of frames, median and 99th-percentile frame time "
                 "(wall clock in a window, CPU time headless) and draw calls per frame");
    cli.parse(argc, argv);

    Check(std::isfinite(o.FrameTime) && o.FrameTime > 0 && o.FrameTime <= 1,
          "--frame-time must be more than 0 and at most 1 second");
    ParseRunLength(o);
    if (o.SeedText)
        o.Seed = ParseCount(*o.SeedText, "--seed", std::numeric_limits<uint64_t>::max());
    CheckDataFolder(o.DataDir);
    Check(o.Autosave >= 0 && o.Autosave <= LongestRun,
          "--autosave must be from 0 (none) to " +
              std::to_string(static_cast<int64_t>(LongestRun)) + " seconds of game time");
    Check(!o.Pace || (std::isfinite(*o.Pace) && *o.Pace > 0),
          "--pace must be more than 0 game seconds per wall second");
    ParseWindowSize(o);
    o.Screenshots = PairScreenshots(cli);
    CheckOutputFile(o.StateDump, "state dump");
    FindAssets(o, argc > 0 ? argv[0] : nullptr);
    if (o.SceneFile.empty()) o.SceneFile = o.Assets / MainScene();
    Check(fs::is_regular_file(o.SceneFile), o.SceneFile.string() + ": no such scene file");
    return o;
}

// A chosen SDL video driver (offscreen) counts as a display too.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The window, or for a picture without a display an off-screen one; null (having said why)
// when there is none to be had.
std::unique_ptr<SdlBackend> OpenWindow(const Options& o, bool windowWanted) {
    bool picture = !o.Screenshots.empty();
    if (!windowWanted && !picture) return nullptr;
    if (!windowWanted) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlOptions options;
    options.Width = o.Width;
    options.Height = o.Height;
    options.Gles = o.Gles;
    options.Screenshots = ScreenshotPlan(o.Screenshots);
    options.DrawEveryFrame = windowWanted;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    options.AllowOffscreen = picture || (driver && *driver);
    // Pictures are drawn at fixed frame times, so the same run gives the same picture.
    if (picture) {
        options.FixedFrameTime = static_cast<float>(o.FrameTime);
        options.Pace = o.Pace;
    } else if (o.Pace) {
        Warn("--pace is for headless runs; a window keeps the clock's pace");
    }
    std::string whyNot;
    auto window = SdlBackend::Open(options, whyNot);
    if (!window && picture) throw std::runtime_error("no picture can be drawn: " + whyNot);
    if (!window) std::cout << "crumbfield: no window (" << whyNot << "); running headless\n";
    return window;
}

std::optional<std::string> WriteStateDump(Scene& scene, const fs::path& file) {
    auto failure = scene.Service<StateReport>().WriteFile(file);
    if (!failure) Narrate("wrote " + file.string());
    return failure;
}

// The game's saves are its .data files (a spare, KEY.data.previous, goes with one of them).
bool HoldsSaves(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".data" && it->is_regular_file(ec)) return true;
    }
    return false;
}

void NarrateWhereThingsAre(const Options& o) {
    if (!o.AssetsFoundAt.empty())
        Narrate("assets from " + o.Assets.string() + " (found from " + o.AssetsFoundAt + ")");
    std::error_code ec;
    fs::path data = fs::absolute(ResolveDataFolder(), ec);
    if (HoldsSaves(data))
        Narrate("carrying on from the saves in " + data.string());
    else
        Narrate("a new game: saves go to " + data.string() + "; the next run carries on from them");
}

int Run(const Options& o, const std::function<void(ComponentRegistry&)>& registerTypes) {
    bool windowWanted = !o.Headless && HasDisplay();
    std::optional<Script> script;
    if (!o.ScriptFile.empty()) script = LoadScript(o.ScriptFile);
    if (o.DataDir) SetDataFolderOverride(*o.DataDir);
    SetPlatformDataFolder([] { return fs::path(PreferencePath("Crumbfield", "Crumbfield")); });

    Scene scene;
    if (o.Seed) scene.GetRandom().Seed(*o.Seed);
    EnableNarration(scene.GetTime());
    NarrateWhereThingsAre(o);
    InstallQuitSignalHandlers();  // before the load, so a signal during it still quits cleanly
    ComponentRegistry registry;
    registerTypes(registry);
    // Before the load, so that the scene lays itself out for the window's screen.
    std::unique_ptr<SdlBackend> window = OpenWindow(o, windowWanted);
    if (window) window->AttachTo(scene);
    LoadScene(scene, registry, o.SceneFile, o.Assets);
    Narrate("loaded " + o.SceneFile.string() + ": " + std::to_string(scene.ObjectCount()) +
            " objects");

    // Standing in for a window, the headless run keeps pace with the wall clock.
    std::optional<double> pace = o.Pace;
    if (!pace && windowWanted) pace = 1.0;
    HeadlessBackend headless(static_cast<float>(o.FrameTime), pace);
    PlatformBackend& backend = window ? static_cast<PlatformBackend&>(*window) : headless;
    std::unique_ptr<Autoplayer> bot;
    if (o.Autoplay) {
        bot = std::make_unique<Autoplayer>(scene);
        bot->SetQuitWhenDone(true);
        if (o.Seconds) bot->SetPlayOnUntil(*o.Seconds);
    }
    App app(scene, backend);
    app.SetLimits({o.Frames, o.Seconds});
    app.SetAutosave(o.Autosave);
    if (script) app.SetScript(std::move(*script));
    app.SetTicks(true);
    if (o.Stats) app.EnableStats();
    // The figures mean little without knowing what drew the frames.
    if (o.Stats && window)
        Narrate("drawing with " + window->Renderer().Device() + ", OpenGL " +
                window->Renderer().Version());
    RunSummary summary = app.Run();
    // Even after a failed script, the state at its end is what the tester wants to see.
    std::optional<std::string> dumpFailure;
    if (!o.StateDump.empty()) dumpFailure = WriteStateDump(scene, o.StateDump);
    DisableNarration();
    std::optional<std::string> shotFailure;
    if (window) shotFailure = window->ScreenshotFailure();
    for (const auto* failure : {&shotFailure, &dumpFailure})
        if (*failure) std::cerr << "crumbfield: " << **failure << "\n";
    if (summary.Error) {
        std::cerr << "crumbfield: " << *summary.Error << "\n";
        return BadInput;
    }
    return dumpFailure || shotFailure || (bot && bot->Stuck()) ? 1 : 0;
}

}  // namespace

int CrumbfieldMain(int argc, char** argv,
                   const std::function<void(ComponentRegistry&)>& registerTypes) {
    SetAppIdentity(CrumbfieldIdentity());
    CLI::App cli{"Crumbfield: a farming and bakery game", "crumbfield"};
    try {
        return Run(ParseCommandLine(cli, argc, argv), registerTypes);
    } catch (const CLI::CallForHelp& help) {
        return cli.exit(help);
    } catch (const CLI::ParseError& error) {
        // The library quotes the value it refused, which may be huge.
        std::cerr << "crumbfield: " << Excerpt(error.what(), 3 * ExcerptLength)
                  << " (see --help)\n";
        return BadInput;
    } catch (const BadInputError& error) {
        std::cerr << "crumbfield: " << error.Message << "\n";
        return BadInput;
    } catch (const ScriptError& error) {
        std::cerr << "crumbfield: " << error.what() << "\n";
        return BadInput;
    } catch (const AssetError& error) {
        std::cerr << "crumbfield: " << error.what() << "\n";
        return BadInput;
    } catch (const std::exception& error) {
        std::cerr << "crumbfield: stopped by an error: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace crumb
