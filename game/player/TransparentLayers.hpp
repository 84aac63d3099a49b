#pragma once
// The scene's see-through layers, each from its first activation to its end. The see-through
// check asks them whether its line can meet one before it casts along the line: most frames it
// passes far from all of them, and a cast that can only come back empty is left out.

#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SmallBlocks.hpp"

class TransparentLayer;

class TransparentLayers : public crumb::SceneService {
public:
    explicit TransparentLayers(crumb::Scene& scene);

    void Add(TransparentLayer& layer);
    void Remove(const TransparentLayer& layer);
    // False only when the segment passes clear of every collider of every layer.
    bool MayMeet(crumb::Vector3 from, crumb::Vector3 to) const;

private:
    crumb::PooledVector<crumb::Ref<TransparentLayer>> layers;  // layers come with buildings in play
    // Physics steps so far: the world places a moved collider where its object now stands only
    // at the next step.
    uint64_t steps = 0;
};
