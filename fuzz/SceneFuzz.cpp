// Feeds arbitrary bytes to the scene loader, as a scene file and as a template, with every engine
// and game component registered and a copy of the game's assets around it: a bad file must be an
// AssetError naming the file (or, for a controller file it names, an AnimationFileError, which an
// animator throws when it is created), never a crash or another exception.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/animation/AnimatorController.hpp"
#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"

namespace fs = std::filesystem;

namespace {

// Where the fuzzer's inputs go: FuzzInput.json beside copies of the game's templates, so that a
// scene may place them, and a data folder of its own for what the game components save.
struct Workspace {
    fs::path Root;
    fs::path Assets;
    crumb::ComponentRegistry Registry;

    Workspace() {
        std::string name = (fs::temp_directory_path() / "crumb-scene-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        Root = name;
        Assets = Root / "assets";
        fs::copy(fs::path(CRUMB_SOURCE_DIR) / "assets", Assets, fs::copy_options::recursive);
        crumb::SetDataFolderOverride(Root / "data");
        crumb::RegisterEngineComponents(Registry);
        RegisterGameComponents(Registry);
        // Warnings of bad files are expected by the thousand; printing them would slow the run.
        crumb::SetMessageSink([](crumb::MessageKind, std::string_view) {});
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
};

Workspace* workspace = nullptr;

void Write(const fs::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Workspace made;
    workspace = &made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = workspace->Assets / "FuzzInput.json";
    Write(file, data, size);
    // What the last input's components saved must not steer this one: a finding has to
    // reproduce from its file alone.
    fs::remove_all(workspace->Root / "data");
    try {
        crumb::Scene scene;
        crumb::AssetLibrary(workspace->Registry, workspace->Assets).LoadScene(scene, file);
    } catch (const crumb::AssetError&) {
    } catch (const crumb::AnimationFileError&) {
    }
    try {
        (void)crumb::AssetLibrary(workspace->Registry, workspace->Assets).LoadTemplate("FuzzInput");
    } catch (const crumb::AssetError&) {
    }
    return 0;
}
