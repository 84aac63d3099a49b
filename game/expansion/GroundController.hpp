#pragma once
// The registry on the object above every land plot and building slot of the map: it numbers
// them when the scene starts, and each one's save key ends in its number. Plots and slots are
// numbered apart, each from 0. The active ones are numbered depth first in hierarchy order, so
// the same hierarchy gives the same numbers at every start; those inactive at start follow
// them, so no two share a record. The state report lists what stands on the map: "lands" and
// "plots", "slots", "sites", "ovens" and "sellPoints".

#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"

namespace crumb {
class GameObject;
class JsonWriter;
class Scene;
}  // namespace crumb

class BuildPoint;
class Land;

class GroundController : public crumb::Component {
public:
    // Numbers before any other creation step that reads a number.
    static constexpr int ExecutionOrder = -700;

    // The plots (or slots) below `root` and on it, in numbering order.
    template <class Numbered>
    static std::vector<Numbered*> InOrder(const crumb::GameObject& root);
    // Every plot (or slot) of the scene with the number it has once the scene has started:
    // from the nearest active registry above it, or the one it was set up with.
    template <class Numbered>
    static std::vector<std::pair<const Numbered*, int>> NumbersAtStart(const crumb::Scene& scene);
    // A set-up error when `item` would share its number with another, else empty.
    template <class Numbered>
    static std::string SharedNumber(const Numbered& item, const char* kind);

    const std::vector<crumb::Ref<Land>>& Lands() const { return lands; }
    const std::vector<crumb::Ref<BuildPoint>>& BuildPoints() const { return buildPoints; }

    void OnCreate() override;

private:
    void ReportLands(crumb::JsonWriter& out);
    void ReportPlots(crumb::JsonWriter& out);
    void ReportSlots(crumb::JsonWriter& out);
    void ReportSites(crumb::JsonWriter& out);
    void ReportOvens(crumb::JsonWriter& out);
    void ReportSellPoints(crumb::JsonWriter& out);

    std::vector<crumb::Ref<Land>> lands;
    std::vector<crumb::Ref<BuildPoint>> buildPoints;
};
