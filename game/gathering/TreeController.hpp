#pragma once
// Fills its spawn points (on its object and below it) with trees chosen at random from its
// templates at the start, and grows a new one on a point 10 s after its tree is gone.

#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

class SpawnPoint;

class TreeController : public crumb::Component {
public:
    static constexpr float RegrowDelay = 10.0f;

    template <class V>
    void Reflect(V& v) {
        v("trees", trees);
    }
    std::string CheckSetUp() const;

    const crumb::PooledVector<crumb::Ref<SpawnPoint>>& Points() const { return points; }

    void OnStart() override;

private:
    void SpawnTrees();
    void SpawnTree(SpawnPoint& point, bool scale, bool jump);
    void TreeDestoryed(SpawnPoint& point);

    // From the scene's small blocks: copies of a plot's template bring their own in play.
    crumb::PooledVector<crumb::TemplateRef> trees;
    crumb::PooledVector<crumb::Ref<SpawnPoint>> points;
};
