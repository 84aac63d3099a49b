#pragma once
// Templates by resource path while the game runs, for gameplay that picks what to build as it
// plays: scene.Service<Templates>().Load("Builds/House").

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/assets/SceneLoader.hpp"

namespace crumb {

class Templates : public SceneService {
public:
    explicit Templates(Scene&) {}

    // Where templates come from. LoadScene hands over the library that loaded the scene.
    void Use(AssetLibrary library);
    // The template, or nothing when it is missing or broken (or no library was handed over),
    // with one warning per path: a bad file at run time must not end the game.
    TemplateRef Load(std::string_view resourcePath);
    // Loads a template ahead of its first use in play (reading a file then would take the heap
    // in the middle of a frame), quietly: when it cannot load, Load says so when it is asked.
    void Preload(std::string_view resourcePath);

private:
    std::optional<AssetLibrary> library;
    std::set<std::string, std::less<>> refused;
};

}  // namespace crumb
