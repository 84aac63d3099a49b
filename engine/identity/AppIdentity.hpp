#pragma once
// Who the app is, in the names the engine shows or looks for: the window's title, the data
// folder's name and the prefix of the environment variables it reads. The engine knows no game,
// so the app sets these once at start, before the first window, data folder or analytics
// client; a game sets {"Orchard", "orchard", "ORCHARD"} and its players set ORCHARD_DATA_DIR.

#include <string>
#include <string_view>

namespace crumb {

struct AppIdentity {
    std::string DisplayName;     // what the player sees: the window's title
    std::string FolderName;      // the data folder's name inside the user's data folder
    std::string VariablePrefix;  // starts every environment variable the engine reads

    // The variable PREFIX_ENDING, or empty when the app names no prefix: such an app takes
    // no settings from the environment.
    std::string Variable(std::string_view ending) const;
};

// Until the app sets one, every name is empty.
void SetAppIdentity(AppIdentity identity);
AppIdentity CurrentAppIdentity();

}  // namespace crumb
