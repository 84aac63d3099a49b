#pragma once
// A land plot bought with coins. Closed, it is a solid block with a price display ("HUD");
// while the player pushes against the block, coins leave the inventory one at a time. With the
// last coin the display shrinks away, the ground ("Ground") grows in, the props below "Props"
// jump into place one after another (crop fields plant), the plot counts as one more "Land",
// the labels of the plots that follow it pop up and the block goes. What is still to pay is
// kept under "land_" + its number, written at quit and pause.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Sequence.hpp"
#include "game/core/LandData.hpp"

namespace crumb {
class BoxCollider;
class Canvas;
class GameObject;
class Transform;
struct Collision;
}  // namespace crumb

class Inventory;
class Popup;

class Land : public crumb::Component {
public:
    static constexpr float PayInterval = 0.001f;  // a coin
    static constexpr float CoinDuration = 0.15f;
    static constexpr float HudTime = 0.3f;
    static constexpr float GroundTime = 0.3f;
    static constexpr float PropTime = 0.3f;
    static constexpr float PropSpacing = 0.2f;  // between the starts of two props
    static constexpr float RestoreDelay = 0.1f;

    template <class V>
    void Reflect(V& v) {
        v("amount", amount);
        v("props", props);
        v("nextLands", nextLands);
        v("id", id);
    }
    std::string CheckSetUp() const;

    // Pops up the price display of a closed plot whose display is hidden; called by the plots
    // that list this one among their next lands.
    void ShowCanvas();

    int Amount() const { return amount; }
    // The price display is up.
    bool LabelShown() const;
    const LandData& Data() const { return data; }
    static constexpr std::string_view KeyPrefix = "land_";
    std::string Key() const { return std::string(KeyPrefix) + std::to_string(id); }

    void OnCreate() override;
    void OnStart() override;
    void OnQuit() override;
    void OnPause(bool paused) override;
    void OnCollisionEnter(crumb::Collision& collision) override;
    void OnCollisionExit(crumb::Collision& collision) override;

    // Written by the ground registry alone.
    int id = 0;

private:
    void LoadData();
    void SaveData();
    void RestoreOpen();
    void Paying();
    void StopPaying();
    void SetPopup();
    void StartOpening();
    void GrowGround();
    void RaiseProps();
    void HideLockedLook();
    crumb::Sequence ScaleProps();
    void Opened();
    void ShowNextLands();
    void RemoveBlock();
    void NarrateStep(const char* what) const;

    int amount = 10;
    std::vector<crumb::Ref<crumb::GameObject>> props;
    std::vector<crumb::Ref<Land>> nextLands;
    crumb::Ref<crumb::Transform> ground;
    crumb::Ref<crumb::Transform> propsParent;
    crumb::Ref<crumb::Transform> lockedLook;  // "Locked", optional
    crumb::Ref<crumb::BoxCollider> coll;
    crumb::Ref<crumb::Canvas> hud;
    // The price display's size as the scene sets it (a world canvas is drawn at a small scale):
    // it pops back to this, not to 1.
    crumb::Vector3 hudScale = crumb::Vector3::One();
    LandData data;
    std::vector<crumb::Ref<Popup>> popups;
    int coinsPaid = 0;  // since paying last stopped, for the narration
};
