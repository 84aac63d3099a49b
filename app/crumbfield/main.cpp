/*
 * Starts the game with the engine's component types registered first, then the game's, and returns
 * the run's exit code.
 */
#include "app/crumbfield/CrumbfieldMain.hpp"
#include "engine/components/EngineComponents.hpp"
#include "game/GameComponents.hpp"

int main(int argc, char** argv) {
    return crumb::CrumbfieldMain(argc, argv, [](crumb::ComponentRegistry& registry) {
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    });
}
