/*
 * Copies the folder path that SDL allocates into a string and frees it, turning null into empty.
 */
#include <SDL.h>

#include "engine/platform/prefpath/PrefPath.hpp"

namespace crumb {

std::string PreferencePath(const std::string& org, const std::string& app) {
    char* path = SDL_GetPrefPath(org.c_str(), app.c_str());
    if (!path) return {};
    std::string result(path);
    SDL_free(path);
    return result;
}

}  // namespace crumb
