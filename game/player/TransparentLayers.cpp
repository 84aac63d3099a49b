/*
 * Gathers the answers of all registered layers into one and counts the physics steps by which they
 * judge whether a moved collider has settled. With no layers the answer is false.
 */
#include "game/player/TransparentLayers.hpp"

#include <algorithm>

#include "game/player/TransparentLayer.hpp"

TransparentLayers::TransparentLayers(crumb::Scene& scene) {
    // The hook captures `this`, so the service must stay in place while the scene runs it.
    scene.AddFrameHook(crumb::FramePhase::PhysicsStep, [this] { ++steps; });
}

void TransparentLayers::Add(TransparentLayer& layer) {
    layers.emplace_back(layer);
}

void TransparentLayers::Remove(const TransparentLayer& layer) {
    std::erase_if(layers, [&](const crumb::Ref<TransparentLayer>& entry) {
        // Entries whose layer is already gone are swept out along the way.
        return !entry || entry.Get() == &layer;
    });
}

bool TransparentLayers::MayMeet(crumb::Vector3 from, crumb::Vector3 to) const {
    return std::any_of(layers.begin(), layers.end(), [&](const crumb::Ref<TransparentLayer>& l) {
        const TransparentLayer* layer = l.Get();
        return layer && layer->MayMeet(from, to, steps);
    });
}
