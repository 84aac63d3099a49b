#include "game/expansion/GroundController.hpp"

#include <algorithm>
#include <map>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "game/expansion/Land.hpp"

namespace {

const GroundController* NearestRegistry(const Land& plot) {
    for (const crumb::Transform* at = &plot.GetTransform(); at; at = at->Parent()) {
        const crumb::GameObject& object = at->GetGameObject();
        if (!object.ActiveInHierarchy()) continue;
        if (const auto* registry = object.GetComponent<GroundController>()) return registry;
    }
    return nullptr;
}

}  // namespace

std::vector<Land*> GroundController::PlotsInOrder(const crumb::GameObject& root) {
    std::vector<Land*> plots = root.GetComponentsInChildren<Land>();
    for (Land* plot : root.GetComponentsInChildren<Land>(true)) {
        if (std::find(plots.begin(), plots.end(), plot) == plots.end()) plots.push_back(plot);
    }
    return plots;
}

std::vector<std::pair<const Land*, int>> GroundController::NumbersAtStart(
    const crumb::Scene& scene) {
    std::map<const GroundController*, std::vector<Land*>> orders;
    std::vector<std::pair<const Land*, int>> numbers;
    for (const crumb::Transform* root : scene.Roots()) {
        for (const Land* plot : root->GetGameObject().GetComponentsInChildren<Land>(true)) {
            const GroundController* registry = NearestRegistry(*plot);
            if (!registry) {
                numbers.emplace_back(plot, plot->id);
                continue;
            }
            auto [order, fresh] = orders.try_emplace(registry);
            if (fresh) order->second = PlotsInOrder(registry->GetGameObject());
            const auto at = std::find(order->second.begin(), order->second.end(), plot);
            numbers.emplace_back(plot, static_cast<int>(at - order->second.begin()));
        }
    }
    return numbers;
}

void GroundController::OnCreate() {
    GetScene().Service<crumb::StateReport>().Register(
        "lands", crumb::StateReport::Section::Bind(this, &GroundController::ReportLands));
    lands.clear();
    int number = 0;
    for (Land* plot : PlotsInOrder(GetGameObject())) {
        plot->id = number++;
        lands.emplace_back(plot);
    }
}

void GroundController::ReportLands(crumb::JsonWriter& out) {
    out.BeginArray();
    for (const auto& plot : lands) {
        if (!plot) continue;
        out.BeginObject();
        out.Key("id").Number(plot->id);
        out.Key("name").String(plot->Name());
        out.Key("amount").Number(plot->Amount());
        out.Key("open").Bool(plot->Data().IsOpen);
        out.EndObject();
    }
    out.EndArray();
}
