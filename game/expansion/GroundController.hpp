#pragma once
// The registry on the object above every land plot of the map: it numbers the plots when the
// scene starts, and each plot's save key ends in its number. The active plots are numbered
// depth first in hierarchy order, so the same hierarchy gives the same numbers at every start;
// plots that are inactive at start follow them, so no two plots share a record. The state
// report lists the plots under "lands".

#include <utility>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"

namespace crumb {
class GameObject;
class JsonWriter;
class Scene;
}  // namespace crumb

class Land;

class GroundController : public crumb::Component {
public:
    // Numbers before any other creation step that reads a number.
    static constexpr int ExecutionOrder = -700;

    // The plots below `root` (and on it) in numbering order.
    static std::vector<Land*> PlotsInOrder(const crumb::GameObject& root);
    // Every plot of the scene with the number it has once the scene has started: from the
    // nearest active registry above it, or the one it was set up with.
    static std::vector<std::pair<const Land*, int>> NumbersAtStart(const crumb::Scene& scene);

    const std::vector<crumb::Ref<Land>>& Lands() const { return lands; }

    void OnCreate() override;

private:
    void ReportLands(crumb::JsonWriter& out);

    std::vector<crumb::Ref<Land>> lands;
};
