#pragma once
// An oven on a building slot. Walking into its zone shows its world-space UI ("UI") with a menu
// button; the menu focuses the camera on the oven, stops the player and lists the recipes (the
// CookItem entries below the oven). Cooking a recipe takes its ingredients, fills the progress
// bar of "HUD" over `cookingTime` and throws the breads out at "SpawnPoint". An UpgradeItem entry
// of the menu replaces the oven, for its coins, by the next size (`nextOven`) on the same slot.

#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/math/Math.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/scene/Component.hpp"
#include "game/core/BuildData.hpp"

namespace crumb {
class Button;
class Image;
}  // namespace crumb

class BuildPoint;
class CookItem;
class InteractionPoint;
class UpgradeItem;

class Oven : public crumb::Component {
public:
    static constexpr float CookDelay = 0.1f;        // from the press to the payment
    static constexpr float PanelsHideDelay = 1.0f;  // when the menu closes for a cooking
    static constexpr float PopTime = 0.2f;          // the menu and the progress display
    static constexpr crumb::Vector3 FocusPosition{0, 3.75f, 8};
    static constexpr crumb::Vector3 FocusRotation{0, -1.5f, 0};
    static constexpr float CoinPayTime = 0.1f;    // of an upgrade's price, which flies nowhere
    static constexpr float UpgradeDelay = 0.15f;  // from the press to the menu closing
    static constexpr float ShrinkTime = 0.3f;     // of the old oven
    static constexpr float GrowTime = 0.3f;       // of the new one, jumping in place
    static constexpr float JumpPower = 1.0f;

    template <class V>
    void Reflect(V& v) {
        v("cookingTime", cookingTime);
        v("particles", particles);
        v("nextOven", nextOven);
        v("nextOvenType", nextOvenType);
    }
    std::string CheckSetUp() const;

    void ShowMenu();
    void HideMenu();
    // Starts cooking `item`; ignored while a cooking is under way, whichever recipe it is.
    void Cook(crumb::Ref<CookItem> item);
    // Pays `item`'s coins and replaces this oven by `nextOven` on its slot, which records the
    // new kind at once; refused while cooking or upgrading and when the coins are short.
    void Upgrade(crumb::Ref<UpgradeItem> item);

    bool MenuShown() const { return menuShow; }
    bool Cooking() const { return cooking; }
    bool Upgrading() const { return upgrade; }
    const crumb::TemplateRef& NextOven() const { return nextOven; }
    BuildData::BuildType NextOvenType() const { return nextOvenType; }
    // How far the running cooking is, 0 to 1, by its progress bar.
    float Progress() const;
    // The breads the running cooking will still throw out for the ingredients it has taken
    // (none before the first unit is taken and none once they are out), by bread name; a save
    // counts them so that a quit or pause during a cooking loses nothing.
    int BreadOwed(std::string& breadName) const;

    void OnStart() override;
    void OnDestroy() override;

private:
    void PointTrigger(bool enter);
    void LeaveMenu();
    void HidePanels();
    void StartPayment();
    void Paying(CookItem& item);
    void FillTime();
    static std::string FormatSeconds(float seconds);
    void FoldHud();
    void TakeBreadsOut();
    template <class Visit>
    void ForEachRecipe(Visit visit) const;
    void ShowUi(bool shown);
    bool CanUpgrade();
    void ShrinkAway();
    void PlaceNextOven();
    void FinishUpgrade();
    void After(float seconds, void (Oven::*step)());

    float cookingTime = 10.0f;
    // Recycled memory, as the oven is built from its template in play.
    crumb::PooledVector<crumb::Ref<crumb::ParticleSystem>> particles;
    crumb::TemplateRef nextOven;
    BuildData::BuildType nextOvenType = BuildData::BuildType::OVEN_MEDIUM;
    crumb::Ref<BuildPoint> buildPoint;  // on the oven's parent
    crumb::Ref<crumb::Transform> spawnPoint;
    crumb::Ref<crumb::Transform> ui;
    crumb::Ref<crumb::Transform> hud;
    // The progress display's size as the scene sets it (a world canvas is drawn at a small
    // scale): it pops back to this, not to 1.
    crumb::Vector3 hudScale = crumb::Vector3::One();
    crumb::Ref<crumb::Transform> menu;
    crumb::Ref<crumb::Button> menuBtn;
    crumb::Ref<crumb::Image> timeFill;
    crumb::Ref<InteractionPoint> interactionPoint;
    crumb::Ref<CookItem> recipe;  // of the running cooking
    bool menuShow = false;
    bool cooking = false;
    bool breadsOut = false;
    bool upgrade = false;
    bool warnedUpgrade = false;  // about a missing next oven or slot
};
