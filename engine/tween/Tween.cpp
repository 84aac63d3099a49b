/*
 * Starts and kills tweens without the caller having to find the manager: each function reaches the
 * TweenManager service through the scene of its target or owner, or the scene given, and forwards
 * its arguments.
 */
#include "engine/scene/GameObject.hpp"
#include "engine/tween/TweenManager.hpp"

namespace crumb::Tween {
namespace {

TweenManager& ManagerOf(const Transform& target) {
    return target.GetGameObject().GetScene().Service<TweenManager>();
}

}  // namespace

TweenHandle Move(Transform& target, Vector3 position, float duration) {
    return ManagerOf(target).Move(target, position, duration);
}

TweenHandle LocalMove(Transform& target, Vector3 localPosition, float duration) {
    return ManagerOf(target).LocalMove(target, localPosition, duration);
}

TweenHandle Scale(Transform& target, Vector3 localScale, float duration) {
    return ManagerOf(target).Scale(target, localScale, duration);
}

// The hops add height along local up to the straight path: with power 3 and 2 jumps, eased
// progress 0.25 is halfway through the first hop, 3 above the line.
TweenHandle LocalJump(Transform& target, Vector3 localEnd, float power, int jumps, float duration) {
    return ManagerOf(target).LocalJump(target, localEnd, power, jumps, duration);
}

TweenHandle LookAt(Transform& target, Vector3 point, float duration, Vector3 up) {
    return ManagerOf(target).LookAt(target, point, duration, up);
}

TweenHandle Float(Component& owner, float startValue, float endValue, float duration,
                  Delegate<void(float)> onUpdate) {
    return owner.GetScene().Service<TweenManager>().Float(owner, startValue, endValue, duration,
                                                          std::move(onUpdate));
}

TweenSequence NewSequence(Scene& scene) {
    return scene.Service<TweenManager>().NewSequence();
}

int KillTweens(Transform& target, bool complete) {
    return ManagerOf(target).KillTweens(target, complete);
}

// Matches tweens started with this very component as owner, as Float does. With `complete`, each
// is first put on its end value and its completion callback runs.
int KillTweens(Component& owner, bool complete) {
    return owner.GetScene().Service<TweenManager>().KillTweens(owner, complete);
}

}  // namespace crumb::Tween
