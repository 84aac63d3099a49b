#include "engine/assets/Templates.hpp"

#include "engine/scene/Log.hpp"

namespace crumb {

void Templates::Use(AssetLibrary from) {
    library = std::move(from);
    refused.clear();
}

TemplateRef Templates::Load(std::string_view resourcePath) {
    if (refused.contains(resourcePath)) return {};
    const std::string path(resourcePath);
    try {
        if (library) return library->LoadTemplate(path);
        Warn("template \"" + path +
             "\" asked for before any assets library was handed over (load the scene with "
             "LoadScene, or call Templates::Use); nothing is built");
    } catch (const AssetError& e) {
        Warn("template \"" + path + "\" cannot be loaded, nothing is built: " + e.what());
    }
    refused.insert(path);
    return {};
}

}  // namespace crumb
