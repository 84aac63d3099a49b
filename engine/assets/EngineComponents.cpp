#include "engine/assets/EngineComponents.hpp"

#include "engine/animation/Animation.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/render/MeshRenderer.hpp"

namespace crumb {

// One line per engine component type, e.g. registry.Register<Rigidbody>("Rigidbody");
// keep them grouped by module. The core itself has no component types of its own.
void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<Animator>("Animator");
    registry.RegisterEnum<AnimatorUpdateMode>(
        "AnimatorUpdateMode", {{"Normal", AnimatorUpdateMode::Normal},
                               {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics}});
    registry.Register<Animation>("Animation");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<MeshRenderer>("MeshRenderer");
}

}  // namespace crumb
