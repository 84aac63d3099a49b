#pragma once
// Loading scene files into a scene, and template files by resource path. The file format is
// described in engine/assets/README.md. Every problem with a file is an AssetError.

#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/assets/AssetError.hpp"
#include "engine/assets/ComponentRegistry.hpp"

namespace crumb {

namespace detail {
class Library;
}

// The repository's assets/ folder.
std::filesystem::path DefaultAssetsRoot();

// Loads templates from an assets root and keeps each one loaded once. Holds its own copy of
// the registry, so templates (and references to them) may outlive the registry passed in.
class AssetLibrary {
public:
    explicit AssetLibrary(const ComponentRegistry& registry,
                          std::filesystem::path root = DefaultAssetsRoot());
    ~AssetLibrary();
    // Copies share one cache of templates.
    AssetLibrary(const AssetLibrary&) = default;
    AssetLibrary& operator=(const AssetLibrary&) = default;

    const std::filesystem::path& Root() const;
    // "Builds/House" is <root>/Builds/House.json. The template's fields are checked here,
    // so a bad file fails now and not at its first instantiation.
    TemplateRef LoadTemplate(std::string_view resourcePath);
    // Creates the file's objects in one batch, sets every field and reference, then runs
    // every OnCreate (EndBatch) and every OnStart (Start). On failure nothing of the file
    // stays active in the scene and no component of it has been created. The scene's
    // Templates service loads from this library from then on.
    void LoadScene(Scene& scene, const std::filesystem::path& file);

private:
    std::shared_ptr<detail::Library> library;
};

// A scene file (a path on disk) with templates from `assetsRoot`.
void LoadScene(Scene& scene, const ComponentRegistry& registry, const std::filesystem::path& file,
               const std::filesystem::path& assetsRoot = DefaultAssetsRoot());

}  // namespace crumb
