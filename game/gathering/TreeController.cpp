/*
 * Keeps every spawn point supplied with a random tree. OnStart() collects the points, subscribes
 * to each one's `Destoryed` and plants the first trees; each later report starts a delay that ends
 * in a new SpawnTree() on the same point.
 */
#include "game/gathering/TreeController.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/time/Random.hpp"
#include "game/gathering/Harvest.hpp"
#include "game/gathering/SpawnPoint.hpp"

std::string TreeController::CheckSetUp() const {
    if (trees.empty()) return "has no tree templates (\"trees\")";
    for (size_t i = 0; i < trees.size(); ++i) {
        if (!trees[i]) return "has no template at \"trees\" entry " + std::to_string(i);
    }
    if (!GetGameObject().GetComponentInChildren<SpawnPoint>(true))
        return "has no spawn points (SpawnPoint components on it or below it)";
    return "";
}

void TreeController::OnStart() {
    points.clear();
    GetGameObject().ForEachComponentInChildren<SpawnPoint>(
        [this](SpawnPoint& point) { points.emplace_back(&point); });
    SpawnTrees();
}

// The first trees stand at full size at once.
void TreeController::SpawnTrees() {
    for (const crumb::Ref<SpawnPoint>& point : points) {
        if (!point) continue;
        // Subscribed once per point and kept, so trees grown later on the point are reported
        // through the same handler.
        point->Destoryed +=
            crumb::Event<SpawnPoint&>::Handler::Bind(this, &TreeController::TreeDestoryed);
        SpawnTree(*point, false, false);
    }
}

void TreeController::SpawnTree(SpawnPoint& point, bool scale, bool jump) {
    if (trees.empty()) return;
    // The upper bound has to be exclusive, as the result is used as an index: three templates give
    // 0, 1 or 2.
    const int index = GetRandom().Range(0, static_cast<int>(trees.size()));
    if (const crumb::TemplateRef& tree = trees[static_cast<size_t>(index)])
        point.SpawnObject(*tree, scale, jump);
}

void TreeController::TreeDestoryed(SpawnPoint& point) {
    // A reference that can run empty, because the point may be destroyed during the ten seconds of
    // waiting.
    const crumb::Ref<SpawnPoint> where = &point;
    Harvest::After(RegrowDelay, Timer::Callback::Bind(this, [this, where] {
                       if (where) SpawnTree(*where, true, false);
                   }));
}
