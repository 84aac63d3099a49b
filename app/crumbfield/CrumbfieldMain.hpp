#pragma once
// The game's command line and run, shared by the game and its test build.

#include <functional>

namespace crumb {

class ComponentRegistry;

// Parses the command line, loads the scene with the component types `registerTypes` adds
// and runs it. Returns the process's exit code: 0 for a clean run, 2 for bad input.
int CrumbfieldMain(int argc, char** argv,
                   const std::function<void(ComponentRegistry&)>& registerTypes);

}  // namespace crumb
