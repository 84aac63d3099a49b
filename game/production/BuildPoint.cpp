/*
 * Fills a building slot from its saved record. Creation loads the record, or takes the scene's
 * kind when there is none, and instantiates that kind's template under the slot. Later changes
 * arrive through `Change` and are only written down here; the building itself puts its successor
 * in place. The slot's number must be set before creation, because it forms the record's key.
 */
#include "game/production/BuildPoint.hpp"

#include <array>

#include "engine/assets/Templates.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "game/core/SaveManager.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/GroundController.hpp"

// The slot reads its number in its creation step, after the registry numbered it.
static_assert(GroundController::ExecutionOrder < BuildPoint::ExecutionOrder);

namespace {

struct KindNames {
    std::string_view Enum;
    std::string_view Template;
};

// Indexed by the numeric value of BuildType, so the order must match the enum. Entry 0 is also the
// template for unknown kinds.
constexpr std::array<KindNames, 6> Kinds{{
    {"CONSTRACTION", "Constraction"},
    {"HOUSE", "House"},
    {"OVEN_SMALL", "Oven Small"},
    {"OVEN_MEDIUM", "Oven Medium"},
    {"OVEN_BIG", "Oven Big"},
    {"FACTORY", "Factory"},
}};

}  // namespace

bool BuildPoint::IsKnown(BuildType kind) {
    const auto value = static_cast<int32_t>(kind);
    // Six entries make 0 to 5 known; a record may hold any number, so this check comes before each
    // lookup in the table.
    return value >= 0 && value < static_cast<int32_t>(Kinds.size());
}

std::string_view BuildPoint::TemplateName(BuildType kind) {
    return IsKnown(kind) ? Kinds[static_cast<size_t>(kind)].Template : Kinds[0].Template;
}

std::string_view BuildPoint::KindName(BuildType kind) {
    return IsKnown(kind) ? Kinds[static_cast<size_t>(kind)].Enum : std::string_view("UNKNOWN");
}

std::string BuildPoint::CheckSetUp() const {
    if (type == BuildType::CONSTRACTION && !prefab)
        return "starts as a construction site but has no \"prefab\" (the building the site "
               "produces); set one, such as the template \"Builds/House\"";
    return GroundController::SharedNumber(*this, "building slot");
}

void BuildPoint::OnCreate() {
    LoadData();
    // Bound after loading, so nothing raised while the first building is made reaches the record.
    Change += crumb::Event<BuildType>::Handler::Bind(this, &BuildPoint::SaveData);
}

void BuildPoint::LoadData() {
    // Without a record the scene's kind is used but not written; the first save comes with the
    // first change.
    data = SaveManager::LoadData<BuildData>(Key()).value_or(BuildData{type});
    loaded = true;
    if (!IsKnown(data.Type)) {
        // Another tool's kind: keep the scene's building, and the record as it is until the
        // slot really changes.
        crumb::Warn("the building slot " + Name() + " has the kind " +
                    std::to_string(static_cast<int32_t>(data.Type)) + " in its record \"" + Key() +
                    "\", which is none of CONSTRACTION to FACTORY; it keeps its scene kind " +
                    std::string(KindName(type)) + " until its building changes");
    } else {
        type = data.Type;
    }
    LoadBuild();
}

void BuildPoint::SaveData(BuildType kind) {
    // `type` keeps the kind loaded at creation, while Kind() follows the record from here on.
    data.Type = kind;
    SaveManager::SaveData(data, Key());
}

void BuildPoint::LoadBuild() {
    SetBuild(TemplateName(type));
}

namespace {
crumb::PooledString BuildPath(std::string_view name) {
    crumb::PooledString path("Builds/");
    path.append(name);
    return path;
}
}  // namespace

void BuildPoint::PreloadBuilds(crumb::Scene& scene) {
    // Builds its paths as SetBuild does, so both ask for the same templates.
    for (const KindNames& kind : Kinds)
        scene.Service<crumb::Templates>().Preload(BuildPath(kind.Template));
}

void BuildPoint::SetBuild(std::string_view name) {
    const crumb::TemplateRef found = GetScene().Service<crumb::Templates>().Load(BuildPath(name));
    if (!found) return;  // the templates service has said which path is missing
    crumb::GameObject& copy = GetScene().Instantiate(*found, &GetTransform());
    // Only a construction site needs the slot's settings; other buildings are complete as
    // instantiated.
    if (name != TemplateName(BuildType::CONSTRACTION)) return;
    if (auto* site = copy.GetComponent<Constraction>()) {
        site->prefab = prefab;
        site->amount = amount;
        // Comes after the price is set, so that the text is made from this slot's amount.
        site->UpdateText();
    }
}
