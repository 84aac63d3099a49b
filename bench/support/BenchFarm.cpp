/*
 * Sets up a throwaway run of the game: a temporary folder named after the process id, the engine's
 * and the game's components in one registry, and a scene loaded from JSON text. Templates a scene
 * names must be written before that scene is loaded, since loading looks them up under the assets
 * folder.
 */
#include "bench/support/BenchFarm.hpp"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"

namespace crumb::bench {

namespace fs = std::filesystem;

BenchFarm::BenchFarm()
    : folder(fs::temp_directory_path() / ("crumb-bench-" + std::to_string(getpid()))) {
    fs::create_directories(folder / "assets");
    fs::create_directories(folder / "data");
    // Saves of the run stay in the folder, away from the player's own.
    SetDataFolderOverride(folder / "data");
    RegisterEngineComponents(registry);
    RegisterGameComponents(registry);
}

BenchFarm::~BenchFarm() {
    // The scene ends while the override still stands, so that anything saved as it goes down lands
    // in the temporary folder.
    scene.reset();
    ClearDataFolderOverride();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void BenchFarm::WriteTemplate(const std::string& path, const std::string& json) const {
    const fs::path file = folder / "assets" / (path + ".json");
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    out << json;
    if (!out) throw std::runtime_error(file.string() + ": cannot write the benchmark's template");
}

Scene& BenchFarm::Load(const std::string& json) {
    scene.reset();
    const fs::path file = folder / "Farm.json";
    // The unnamed stream closes at the end of this statement, so the text is on file before
    // LoadScene reads it.
    std::ofstream(file) << json;
    scene = std::make_unique<Scene>();
    LoadScene(*scene, registry, file, folder / "assets");
    return *scene;
}

}  // namespace crumb::bench
