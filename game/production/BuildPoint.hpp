#pragma once
// A building slot: a fixed place that holds one building (a construction site, a house, an oven
// of one of three sizes or the factory), created at every start from the template
// "Builds/<kind>" for the kind in the slot's record, "build_" + its number. A building that turns
// into another (a finished site, an upgraded oven) puts its successor in place and raises
// `Change` with the new kind; the slot writes it at once, so the next start creates the
// successor directly.

#include <string>
#include <string_view>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"
#include "game/core/BuildData.hpp"

class BuildPoint : public crumb::Component {
public:
    using BuildType = BuildData::BuildType;

    template <class V>
    void Reflect(V& v) {
        v("type", type);
        v("prefab", prefab);
        v("amount", amount);
        v("id", id);
    }

    // The template a kind loads, below "Builds/"; a kind outside the list loads the site.
    static std::string_view TemplateName(BuildType kind);
    static bool IsKnown(BuildType kind);
    static std::string_view KindName(BuildType kind);
    // Loads the template of every kind a slot can hold, at the start: slots under closed plots
    // are made when the plot opens, and their buildings change in play.
    static void PreloadBuilds(crumb::Scene& scene);

    // Raised by the building on the slot once it has turned into another kind.
    crumb::Event<BuildType> Change;

    BuildType Type() const { return type; }
    // The kind in force: the record's once it is loaded and has changed or names a known kind,
    // else the scene's.
    BuildType Kind() const { return loaded && IsKnown(data.Type) ? data.Type : type; }
    const BuildData& Data() const { return data; }
    // The building that a construction site on this slot produces, and its wood price.
    const crumb::TemplateRef& Prefab() const { return prefab; }
    int Amount() const { return amount; }
    std::string CheckSetUp() const;
    static constexpr std::string_view KeyPrefix = "build_";
    std::string Key() const { return std::string(KeyPrefix) + std::to_string(id); }

    void OnCreate() override;

    // Written by the ground registry alone, before the slot's creation step.
    int id = 0;

private:
    void LoadData();
    void SaveData(BuildType kind);
    void LoadBuild();
    void SetBuild(std::string_view name);

    BuildType type = BuildType::HOUSE;
    crumb::TemplateRef prefab;
    int amount = 150;
    BuildData data;
    bool loaded = false;
};
