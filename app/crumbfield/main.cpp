#include "app/crumbfield/CrumbfieldMain.hpp"
#include "engine/assets/EngineComponents.hpp"

int main(int argc, char** argv) {
    return crumb::CrumbfieldMain(argc, argv, [](crumb::ComponentRegistry& registry) {
        crumb::RegisterEngineComponents(registry);
        // The game's own component types join here once the game library registers them.
    });
}
