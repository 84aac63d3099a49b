#include "app/crumbfield/CrumbfieldMain.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/assets/SceneLoader.hpp"
#include "engine/platform/app/App.hpp"
#include "engine/platform/app/HeadlessBackend.hpp"
#include "engine/platform/app/Narrate.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"

namespace crumb {

namespace {

namespace fs = std::filesystem;

constexpr int BadInput = 2;

struct Options {
    bool Headless = false;
    fs::path Assets = CRUMB_ASSETS_DIR;
    fs::path SceneFile;
    std::optional<int64_t> Frames;
    std::optional<double> Seconds;
    std::optional<uint64_t> Seed;
    fs::path DataDir;
    fs::path ScriptFile;
    double FrameTime = HeadlessBackend::DefaultFrameTime;
};

// A one-line complaint about the command line or an input file.
struct BadInputError {
    std::string Message;
};

void Check(bool ok, const std::string& message) {
    if (!ok) throw BadInputError{message};
}

Options ParseCommandLine(CLI::App& cli, int argc, char** argv) {
    Options o;
    cli.add_flag("--headless", o.Headless, "run without a window");
    cli.add_option("--assets", o.Assets, "the assets folder")->capture_default_str();
    cli.add_option("--scene", o.SceneFile, "scene file (default: ASSETS/scenes/Main.json)");
    auto* frames = cli.add_option("--frames", o.Frames, "run this many frames, then quit");
    auto* seconds = cli.add_option("--seconds", o.Seconds, "run this much game time, then quit");
    frames->excludes(seconds);
    cli.add_option("--seed", o.Seed, "seed of the scene's random numbers");
    cli.add_option("--data-dir", o.DataDir, "the folder for saves and analytics");
    cli.add_option("--script", o.ScriptFile, "a file of timed input commands (see SCRIPT.md)");
    cli.add_option("--frame-time", o.FrameTime, "seconds per frame")->capture_default_str();
    cli.parse(argc, argv);

    Check(!o.Frames || *o.Frames >= 0,
          "--frames must be 0 or more, got " + std::to_string(o.Frames.value_or(0)));
    Check(!o.Seconds || (std::isfinite(*o.Seconds) && *o.Seconds >= 0),
          "--seconds must be 0 or more");
    Check(std::isfinite(o.FrameTime) && o.FrameTime > 0 && o.FrameTime <= 1,
          "--frame-time must be more than 0 and at most 1 second");
    if (o.SceneFile.empty()) o.SceneFile = o.Assets / "scenes" / "Main.json";
    Check(fs::is_regular_file(o.SceneFile), o.SceneFile.string() + ": no such scene file");
    return o;
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int Run(const Options& o, const std::function<void(ComponentRegistry&)>& registerTypes) {
    bool windowWanted = !o.Headless && HasDisplay();
    if (windowWanted)
        std::cout << "crumbfield: the window backend is not built yet; running headless\n";
    std::optional<Script> script;
    if (!o.ScriptFile.empty()) script = LoadScript(o.ScriptFile);
    if (!o.DataDir.empty()) SetDataFolderOverride(o.DataDir);

    Scene scene;
    if (o.Seed) scene.GetRandom().Seed(*o.Seed);
    EnableNarration(scene.GetTime());
    InstallQuitSignalHandlers();  // before the load, so a signal during it still quits cleanly
    ComponentRegistry registry;
    registerTypes(registry);
    LoadScene(scene, registry, o.SceneFile, o.Assets);
    Narrate("loaded " + o.SceneFile.string() + ": " + std::to_string(scene.ObjectCount()) +
            " objects");

    // Standing in for a window, the headless run keeps pace with the wall clock.
    HeadlessBackend backend(static_cast<float>(o.FrameTime), windowWanted);
    App app(scene, backend);
    app.SetLimits({o.Frames ? std::optional<uint64_t>(*o.Frames) : std::nullopt, o.Seconds});
    if (script) app.SetScript(std::move(*script));
    app.SetTicks(true);
    RunSummary summary = app.Run();
    DisableNarration();
    if (summary.Error) {
        std::cerr << "crumbfield: " << *summary.Error << "\n";
        return BadInput;
    }
    return 0;
}

}  // namespace

int CrumbfieldMain(int argc, char** argv,
                   const std::function<void(ComponentRegistry&)>& registerTypes) {
    CLI::App cli{"Crumbfield: a farming and bakery game", "crumbfield"};
    try {
        return Run(ParseCommandLine(cli, argc, argv), registerTypes);
    } catch (const CLI::CallForHelp& help) {
        return cli.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "crumbfield: " << error.what() << " (see --help)\n";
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
