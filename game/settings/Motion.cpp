#include "game/settings/Motion.hpp"

#include "engine/animation/Animation.hpp"
#include "engine/scene/GameObject.hpp"

namespace {
// Looked up, not made: a scene without the settings panel moves as it always did, and the first
// pop in play allocates nothing.
bool IsReduced(const crumb::Scene& scene) {
    const Motion* motion = scene.FindService<Motion>();
    return motion && motion->Reduced();
}
}  // namespace

crumb::TweenHandle Motion::Pop(crumb::Transform& target, crumb::Vector3 scale, float duration,
                               crumb::Ease ease) {
    const bool still = IsReduced(target.GetGameObject().GetScene());
    return crumb::Tween::Scale(target, scale, still ? 0.0f : duration).SetEase(ease);
}

void Motion::Pulse(crumb::Animation* animation, const char* clip) {
    if (!animation || IsReduced(animation->GetScene())) return;
    animation->Play(clip);
}
