#include "engine/assets/Templates.hpp"

#include "engine/scene/Log.hpp"

namespace crumb {

void Templates::Use(AssetLibrary from) {
    library = std::move(from);
    refused.clear();
}

TemplateRef Templates::Load(std::string_view resourcePath) {
    if (refused.contains(resourcePath)) return {};
    // The path is spelt out only for a message: a template loaded already costs no string.
    const auto path = [&] { return std::string(resourcePath); };
    try {
        if (library) return library->LoadTemplate(resourcePath);
        Warn("template \"" + path() +
             "\" asked for before any assets library was handed over (load the scene with "
             "LoadScene, or call Templates::Use); nothing is built");
    } catch (const AssetError& e) {
        Warn("template \"" + path() + "\" cannot be loaded, nothing is built: " + e.what());
    }
    refused.insert(path());
    return {};
}

void Templates::Preload(std::string_view resourcePath) {
    if (!library || refused.contains(resourcePath)) return;
    try {
        library->LoadTemplate(resourcePath);
    } catch (const AssetError&) {
        // Said by Load, if the game ever asks for it.
    }
}

}  // namespace crumb
