#include "game/settings/Motion.hpp"

#include "engine/animation/Animation.hpp"
#include "engine/scene/GameObject.hpp"

crumb::TweenHandle Motion::Pop(crumb::Transform& target, crumb::Vector3 scale, float duration,
                               crumb::Ease ease) {
    const bool still = target.GetGameObject().GetScene().Service<Motion>().Reduced();
    return crumb::Tween::Scale(target, scale, still ? 0.0f : duration).SetEase(ease);
}

void Motion::Pulse(crumb::Animation* animation, const char* clip) {
    if (!animation || animation->GetScene().Service<Motion>().Reduced()) return;
    animation->Play(clip);
}
