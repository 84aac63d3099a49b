#pragma once
// The app's private data folder, where saves and buffered analytics live.

#include <filesystem>
#include <functional>
#include <string>

namespace crumb {

// Resolution order: the override (the app sets it from --data-dir; tests set it to a temporary
// folder), then $PREFIX_DATA_DIR, then the platform's preference folder the app handed in, then
// $XDG_DATA_HOME/FOLDER, then ~/.local/share/FOLDER, with PREFIX and FOLDER from the app's
// identity (engine/identity/AppIdentity.hpp).
void SetDataFolderOverride(std::filesystem::path folder);
void ClearDataFolderOverride();

// Finds the platform's preference folder; an empty path when the platform has none.
using PlatformFolderSource = std::function<std::filesystem::path()>;
// The app hands in how to find the platform's folder, as storage knows nothing of the platform
// layer. It is asked only when neither the override nor the environment names a folder, at most
// once until the next call here; an empty source leaves only the fallbacks.
void SetPlatformDataFolder(PlatformFolderSource source);

// The resolved folder; folders it has to create get mode 0700. Throws std::runtime_error when
// no folder can be found or made.
std::filesystem::path DataFolder();
// The same folder without looking whether it exists, for a writer that creates it only when a
// write finds it missing (WriteFileAtomically's makeFolder).
std::filesystem::path ResolveDataFolder();
// The same into `out`, which keeps its room: no allocation once it has held the folder's name.
void ResolveDataFolder(std::string& out);

// Creates `folder` and any missing parents with mode 0700; false with `error` set on failure.
bool MakePrivateFolders(const std::filesystem::path& folder, std::string* error);

}  // namespace crumb
