/*
 * Places a template's copy below the point, polls until the reference to it runs empty, then
 * raises `Destoryed` once.
 */
#include "game/gathering/SpawnPoint.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"

void SpawnPoint::OnCreate() {
    // The repeating call finds the method by this name, so both spellings must match.
    RegisterMethod("CheckObject", &SpawnPoint::CheckObject);
}

void SpawnPoint::SpawnObject(const crumb::Template& obj, bool scale, bool jump) {
    crumb::GameObject& copy = GetScene().Instantiate(obj, &GetTransform());
    spawnObj = &copy;
    crumb::Transform& transform = copy.GetTransform();
    if (scale) {
        transform.SetLocalScale(crumb::Vector3::Zero());
        crumb::Tween::Scale(transform, crumb::Vector3::One(), GrowTime)
            .SetEase(crumb::Ease::OutBack);
    }
    if (jump) crumb::Tween::LocalJump(transform, transform.LocalPosition(), 1.0f, 1, GrowTime);
    Spawned.Raise(*this);
    InvokeRepeating("CheckObject", 0.0f, CheckInterval);
}

void SpawnPoint::CheckObject() {
    if (spawnObj) return;
    // Stopped before the event is raised, so that a handler which spawns again at once keeps its
    // new polling.
    CancelInvoke("CheckObject");
    Destoryed.Raise(*this);
}
