#pragma once
// The engine's own component types that scene files may name. Each engine module adds its
// registrations to RegisterEngineComponents (EngineComponents.cpp); the game registers its
// components itself.

#include "engine/assets/ComponentRegistry.hpp"

namespace crumb {

void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace crumb
