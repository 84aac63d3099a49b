#include "game/player/CheckTransparentLayers.hpp"

#include <algorithm>

#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "game/player/TransparentLayer.hpp"
#include "game/player/TransparentLayers.hpp"

namespace {

bool Contains(const std::vector<crumb::Ref<TransparentLayer>>& list, TransparentLayer* layer) {
    return std::find(list.begin(), list.end(), layer) != list.end();
}

bool HasLayer(const crumb::Collider& collider) {
    return collider.GetGameObject().GetComponent<TransparentLayer>() != nullptr;
}

}  // namespace

void CheckTransparentLayers::OnCreate() {
    currentLayers.clear();
    alreadyLayers.clear();
    // Room for every layer a ray can cross, made before play rather than at the first crossing.
    constexpr size_t Room = 64;
    hits.reserve(Room);
    currentLayers.reserve(Room);
    alreadyLayers.reserve(Room);
    cam = &GetTransform();
    layers = &GetScene().Service<TransparentLayers>();
}

void CheckTransparentLayers::OnUpdate() {
    GetAllObjectsTransparent();
    MakeObjectsSolid();
    MakeObjectsTransparent();
}

void CheckTransparentLayers::GetAllObjectsTransparent() {
    currentLayers.clear();
    if (!target || !cam) return;
    const crumb::Vector3 c = cam->Position();
    const crumb::Vector3 t = target->Position();
    if (crumb::Vector3::Distance(c, t) <= 0) return;
    if (!layers->MayMeet(c, t)) {
        TakeInWorldChanges();
        return;
    }
    // Cast from both ends: a ray that starts inside a collider does not report it.
    CollectLayers(c, t);
    CollectLayers(t, c);
}

// The physics world takes in the colliders made or switched since its last step at the next
// query or step, and when it does so is part of the game's course: where the rays are left out,
// it takes them in as they would have.
void CheckTransparentLayers::TakeInWorldChanges() {
    GetScene().Service<crumb::PhysicsWorld>().TakeInChanges();
}

void CheckTransparentLayers::CollectLayers(crumb::Vector3 from, crumb::Vector3 to) {
    const float distance = crumb::Vector3::Distance(from, to);
    auto& physics = GetScene().Service<crumb::PhysicsWorld>();
    // The line crosses ground, crops and trees that can never fade: their shapes are not tested.
    physics.RaycastAll(from, to - from, distance, hits, {.Only = &HasLayer});
    for (const crumb::RaycastHit& hit : hits) {
        auto* layer = hit.HitCollider->GetGameObject().GetComponent<TransparentLayer>();
        if (layer && !Contains(currentLayers, layer)) currentLayers.emplace_back(layer);
    }
}

void CheckTransparentLayers::MakeObjectsSolid() {
    for (size_t i = alreadyLayers.size(); i-- > 0;) {
        TransparentLayer* layer = alreadyLayers[i].Get();
        if (layer && Contains(currentLayers, layer)) continue;
        if (layer) layer->ShowSolid();
        alreadyLayers.erase(alreadyLayers.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CheckTransparentLayers::MakeObjectsTransparent() {
    for (const auto& entry : currentLayers) {
        TransparentLayer* layer = entry.Get();
        if (!layer || Contains(alreadyLayers, layer)) continue;
        layer->ShowTransparent();
        alreadyLayers.push_back(entry);
    }
}
