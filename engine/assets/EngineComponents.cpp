#include "engine/assets/EngineComponents.hpp"

namespace crumb {

// One line per engine component type, e.g. registry.Register<Rigidbody>("Rigidbody");
// keep them grouped by module. The core itself has no component types of its own.
void RegisterEngineComponents(ComponentRegistry& /*registry*/) {}

}  // namespace crumb
