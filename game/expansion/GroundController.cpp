/*
 * Numbers the plots and building slots below its object and reports the state of the farm.
 * OnCreate registers the report sections, then gives each Land and BuildPoint its place in InOrder
 * as its id and keeps it for the reports. SharedNumber predicts the same numbers without changing
 * an id, so that two items with one record key can be named: NumbersAtStart finds each item's
 * registry and applies the same InOrder. The prediction holds only as long as both sides use that
 * one order.
 */
#include "game/expansion/GroundController.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/Land.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/Oven.hpp"
#include "game/production/SellPoint.hpp"

namespace {

// Starts at the item's own object and goes up. A registry on an inactive object does not count,
// but the walk goes on above it.
template <class Numbered>
const GroundController* NearestRegistry(const Numbered& item) {
    for (const crumb::Transform* at = &item.GetTransform(); at; at = at->Parent()) {
        const crumb::GameObject& object = at->GetGameObject();
        if (!object.ActiveInHierarchy()) continue;
        if (const auto* registry = object.GetComponent<GroundController>()) return registry;
    }
    return nullptr;
}

// The kind of building `object` stands for: its slot's, from the nearest slot above it.
BuildData::BuildType KindOnSlot(const crumb::GameObject& object) {
    for (const crumb::Transform* at = object.GetTransform().Parent(); at; at = at->Parent()) {
        if (const auto* slot = at->GetGameObject().GetComponent<BuildPoint>()) return slot->Kind();
    }
    // No slot above: -1 stands for no kind, and the oven report passes it on to KindName.
    return static_cast<BuildData::BuildType>(-1);
}

// Keeps the brackets paired whatever `each` writes; when it writes nothing, the result is an empty
// array.
template <class Each>
void WriteList(crumb::JsonWriter& out, Each each) {
    out.BeginArray();
    each();
    out.EndArray();
}

}  // namespace

// Lists what the plain search finds first, then what only the search with inactive objects adds.
// If the plain search gives A, C and the wider one A, B, C, the order is A, C, B and the numbers
// are 0, 1, 2. The numbers are part of the record keys, so a change of this order would hand saved
// records to other items.
template <class Numbered>
std::vector<Numbered*> GroundController::InOrder(const crumb::GameObject& root) {
    std::vector<Numbered*> items = root.GetComponentsInChildren<Numbered>();
    for (Numbered* item : root.GetComponentsInChildren<Numbered>(true)) {
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    return items;
}

template <class Numbered>
std::vector<std::pair<const Numbered*, int>> GroundController::NumbersAtStart(
    const crumb::Scene& scene) {
    // One order for each registry, gathered when its first item turns up and looked up for the
    // rest.
    std::map<const GroundController*, std::vector<Numbered*>> orders;
    std::vector<std::pair<const Numbered*, int>> numbers;
    for (const crumb::Transform* root : scene.Roots()) {
        for (const Numbered* item : root->GetGameObject().GetComponentsInChildren<Numbered>(true)) {
            const GroundController* registry = NearestRegistry(*item);
            if (!registry) {
                // With no registry to renumber it, the item keeps the id it was given.
                numbers.emplace_back(item, item->id);
                continue;
            }
            auto [order, fresh] = orders.try_emplace(registry);
            if (fresh) order->second = InOrder<Numbered>(registry->GetGameObject());
            const auto at = std::find(order->second.begin(), order->second.end(), item);
            // The number is the item's distance from the start of the order, as OnCreate counts
            // it: the third item gets 2.
            numbers.emplace_back(item, static_cast<int>(at - order->second.begin()));
        }
    }
    return numbers;
}

// Returns the complaint about the first other item with the same number, or an empty string if
// there is none. Two controllers both count from 0, so their first plots clash; so do a
// controller's third plot and a plot outside any controller whose own id is 2.
template <class Numbered>
std::string GroundController::SharedNumber(const Numbered& item, const char* kind) {
    const auto numbers = NumbersAtStart<Numbered>(item.GetScene());
    // The item's own id is only the fallback, replaced as soon as the item is found among the
    // predicted numbers.
    int mine = item.id;
    for (const auto& [other, number] : numbers)
        if (other == &item) mine = number;
    for (const auto& [other, number] : numbers) {
        if (other == &item || number != mine) continue;
        return "would share its record \"" + std::string(Numbered::KeyPrefix) +
               std::to_string(mine) + "\" with the " + kind + " " + other->Name() + "; give each " +
               kind + " its own number (keep every " + kind + " under one GroundController)";
    }
    return "";
}

// The templates are defined in this .cpp, so other files can link only to the types instantiated
// here; a further numbered type needs its own lines. NumbersAtStart needs none, as SharedNumber
// brings it in.
template std::vector<Land*> GroundController::InOrder<Land>(const crumb::GameObject&);
template std::vector<BuildPoint*> GroundController::InOrder<BuildPoint>(const crumb::GameObject&);
template std::string GroundController::SharedNumber<Land>(const Land&, const char*);
template std::string GroundController::SharedNumber<BuildPoint>(const BuildPoint&, const char*);

void GroundController::OnCreate() {
    auto& report = GetScene().Service<crumb::StateReport>();
    report.Register("lands",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportLands));
    report.Register("plots",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportPlots));
    report.Register("slots",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportSlots));
    report.Register("sites",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportSites));
    report.Register("ovens",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportOvens));
    report.Register("sellPoints",
                    crumb::StateReport::Section::Bind(this, &GroundController::ReportSellPoints));
    // Emptied first, so that running OnCreate again would not list a plot twice.
    lands.clear();
    int number = 0;
    for (Land* plot : InOrder<Land>(GetGameObject())) {
        // Replaces whatever id the plot had. Plots and slots are counted separately, both from 0.
        plot->id = number++;
        lands.emplace_back(plot);
    }
    buildPoints.clear();
    number = 0;
    for (BuildPoint* slot : InOrder<BuildPoint>(GetGameObject())) {
        slot->id = number++;
        buildPoints.emplace_back(slot);
    }
    // Without slots nothing can be built here, so the buildings are not loaded ahead.
    if (!buildPoints.empty()) BuildPoint::PreloadBuilds(GetScene());
}

void GroundController::ReportLands(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        for (const auto& plot : lands) {
            // A plot that is gone is left out. The others keep their numbers, because the id is
            // read from the plot and not from its place in the list.
            if (!plot) continue;
            out.BeginObject();
            out.Key("id").Number(plot->id);
            out.Key("name").String(plot->Name());
            out.Key("amount").Number(plot->Amount());
            out.Key("open").Bool(plot->Data().IsOpen);
            out.EndObject();
        }
    });
}

void GroundController::ReportPlots(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        for (const auto& plot : lands) {
            if (!plot) continue;
            out.BeginObject();
            out.Key("id").Number(plot->id);
            out.Key("path").String(plot->GetTransform().Path());
            out.Key("open").Bool(plot->Data().IsOpen);
            out.Key("amount").Number(plot->Amount());
            out.Key("labelShown").Bool(plot->LabelShown());
            out.EndObject();
        }
    });
}

void GroundController::ReportSlots(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        for (const auto& slot : buildPoints) {
            if (!slot) continue;
            out.BeginObject();
            out.Key("id").Number(slot->id);
            out.Key("path").String(slot->GetTransform().Path());
            out.Key("kind").String(std::string(BuildPoint::KindName(slot->Kind())));
            out.EndObject();
        }
    });
}

void GroundController::ReportSites(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        for (const auto& slot : buildPoints) {
            if (!slot) continue;
            // Only the first site found below the slot is reported. Slots without one write
            // nothing, so entries are matched to slots by the "slot" number and not by position.
            const auto* site = slot->GetComponentInChildren<Constraction>();
            if (!site) continue;
            out.BeginObject();
            out.Key("slot").Number(slot->id);
            out.Key("amount").Number(site->Amount());
            out.EndObject();
        }
    });
}

void GroundController::ReportOvens(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        // Ovens are searched for at each report and not remembered, so one that has grown since
        // the start is included.
        for (const Oven* oven : GetScene().FindObjectsOfType<Oven>()) {
            out.BeginObject();
            out.Key("path").String(oven->GetTransform().Path());
            out.Key("kind").String(
                std::string(BuildPoint::KindName(KindOnSlot(oven->GetGameObject()))));
            out.Key("cooking").Bool(oven->Cooking());
            out.Key("progress").Number(oven->Progress());
            out.EndObject();
        }
    });
}

void GroundController::ReportSellPoints(crumb::JsonWriter& out) {
    WriteList(out, [&] {
        // Stalls are searched for afresh as well; having no number here, they are told apart by
        // path.
        for (const SellPoint* stall : GetScene().FindObjectsOfType<SellPoint>()) {
            out.BeginObject();
            out.Key("path").String(stall->GetTransform().Path());
            out.Key("selling").Bool(stall->IsSelling());
            out.EndObject();
        }
    });
}
