/*
 * Runs an oven from the player entering its zone to bread, or a larger oven, coming out.
 * PointTrigger shows the UI and ShowMenu opens the menu; from there Cook and Upgrade each begin a
 * chain whose steps follow one another through After, the recipe's Paying event and tween
 * completions. Cooking passes through StartPayment, Paying, FillTime, FoldHud and TakeBreadsOut;
 * upgrading passes through ShrinkAway, PlaceNextOven and FinishUpgrade. The flags cooking and
 * upgrade keep the two chains apart and the menu shut, while the recipe is held by a reference
 * that later steps check again.
 */
#include "game/production/Oven.hpp"

#include <cstdio>

#include <array>
#include <string_view>

#include "engine/audio/Audio.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"
#include "game/items/InteractionPoint.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/CameraController.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/CookItem.hpp"
#include "game/production/Goods.hpp"
#include "game/production/UpgradeItem.hpp"
#include "game/settings/Motion.hpp"

namespace {

// The ingredient panels; a menu of n recipes shows the last of them, as many as its recipes
// use between them.
constexpr std::array<std::string_view, 5> k_Ingredients = {"ChocolatePanel", "SunFlowerPanel",
                                                           "RyePanel", "CornPanel", "WheatPanel"};
// Holds the same five names as k_Ingredients. A panel added there must be added here too, or
// HidePanels would leave it on the screen.
constexpr std::array<std::string_view, 5> k_HideOrder = {"WheatPanel", "RyePanel", "ChocolatePanel",
                                                         "SunFlowerPanel", "CornPanel"};

// The result must not exceed the size of k_Ingredients, because ShowMenu subtracts it from that
// size. With 3 recipes it is 4, so the loop there starts at index 5 - 4 = 1 and shows every panel
// but ChocolatePanel. No recipes, or more than four, give 0: the loop starts at 5 and shows none.
size_t PanelsFor(int recipes) {
    switch (recipes) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 5;
        default:
            return 0;
    }
}

// Null when the manager, its UI controller or the panel is missing; both callers then skip that
// panel.
SidePanel* FindPanel(std::string_view name) {
    GameManager* manager = GameManager::Instance();
    UIController* hudPanels = manager ? manager->UIController() : nullptr;
    return hudPanels ? hudPanels->FindPanel(name) : nullptr;
}

void SetActive(const crumb::Ref<crumb::Transform>& transform, bool active) {
    if (transform) transform->GetGameObject().SetActive(active);
}

}  // namespace

// Names the first missing child, or returns an empty string when all are there. The rest of the
// class still tests the references it looks up, so an oven lacking one of them runs without that
// part.
std::string Oven::CheckSetUp() const {
    for (const char* child : {"SpawnPoint", "UI", "HUD", "UI/Menu", "HUD/Time/Fill"}) {
        if (!GetTransform().Find(child)) return std::string("has no child \"") + child + "\"";
    }
    return "";
}

void Oven::OnStart() {
    // Bread owed for ingredients already taken is saved with the inventory at quit and pause.
    if (const PlayerController* player = PlayerController::Instance()) {
        if (::Inventory* inventory = player->Inventory())
            inventory->AddOwedGoods(::Inventory::OwedGoods::Bind(
                this, [this](std::string& name) { return BreadOwed(name); }));
    }
    spawnPoint = GetTransform().Find("SpawnPoint");
    ui = GetTransform().Find("UI");
    hud = GetTransform().Find("HUD");
    // Read here because Paying and FoldHud later bring the scale to zero; read at a second
    // cooking, it would be lost.
    if (hud) hudScale = hud->LocalScale();
    if (hud) {
        if (crumb::Transform* fill = hud->Find("Time/Fill"))
            timeFill = fill->GetGameObject().GetComponent<crumb::Image>();
    }
    if (ui) {
        menuBtn = ui->GetGameObject().GetComponentInChildren<crumb::Button>(true);
        menu = ui->Find("Menu");
    }
    interactionPoint = GetComponentInChildren<InteractionPoint>();
    if (interactionPoint)
        interactionPoint->Trigger += crumb::Event<bool>::Handler::Bind(this, &Oven::PointTrigger);
    // Without a parent, or a BuildPoint on it, buildPoint stays null and CanUpgrade refuses.
    if (crumb::Transform* slot = GetTransform().Parent())
        buildPoint = slot->GetGameObject().GetComponent<BuildPoint>();
}

// An oven gone with its menu open, or mid-cooking, must not leave the camera on it, the player
// frozen or its ingredient panels on the screen.
void Oven::OnDestroy() {
    // The panels are reached through the one GameManager, so an oven that is neither showing its
    // menu nor cooking leaves them as they are.
    if (!menuShow && !cooking) return;
    if (menuShow) LeaveMenu();
    HidePanels();
}

template <class Visit>
void Oven::ForEachRecipe(Visit visit) const {
    GetGameObject().ForEachComponentInChildren<CookItem>(visit);
}

// Ignored during a cooking or an upgrade, so walking off right after a press does not close the
// menu early: StartPayment or ShrinkAway closes it in its own time.
void Oven::PointTrigger(bool enter) {
    if (cooking || upgrade) return;
    ShowUi(enter);
    if (!enter) HideMenu();
}

void Oven::ShowUi(bool shown) {
    SetActive(ui, shown);
}

// Everything changed here on the camera, the player and the menu button is undone by LeaveMenu, so
// a new side effect needs its counterpart there.
void Oven::ShowMenu() {
    if (menuShow || cooking || upgrade) return;
    menuShow = true;
    if (CameraController* rig = CameraController::Instance())
        rig->ShowFocusCamera(GetTransform(), FocusPosition, FocusRotation);
    // Held rather than stopped, so that the player walks again should the oven go away.
    if (PlayerController* player = PlayerController::Instance()) player->Hold(*this);
    if (menuBtn) menuBtn->GetGameObject().SetActive(false);
    if (menu) {
        menu->GetGameObject().SetActive(true);
        Motion::Pop(*menu, crumb::Vector3::One(), PopTime, crumb::Ease::OutBack);
    }
    int recipes = 0;
    ForEachRecipe([&recipes](CookItem&) { ++recipes; });
    const size_t shown = PanelsFor(recipes);
    for (size_t i = k_Ingredients.size() - shown; i < k_Ingredients.size(); ++i) {
        if (SidePanel* panel = FindPanel(k_Ingredients[i])) panel->Show(false);
    }
    // Worked out at each opening, as the player's goods may have changed since the last one.
    ForEachRecipe([](CookItem& item) { item.CheckCook(); });
    GetGameObject().ForEachComponentInChildren<UpgradeItem>(
        [](UpgradeItem& item) { item.CheckUpgrade(); });
}

void Oven::HideMenu() {
    // PointTrigger, StartPayment and ShrinkAway call this without knowing whether the menu is
    // open; the test keeps a second call from releasing the camera and player again.
    if (!menuShow) return;
    LeaveMenu();
    // The ingredients' panels stay a moment for the units flying out of them.
    if (cooking)
        After(PanelsHideDelay, &Oven::HidePanels);
    else
        HidePanels();
}

void Oven::LeaveMenu() {
    menuShow = false;
    if (CameraController* rig = CameraController::Instance()) rig->HideFocusCamera();
    if (PlayerController* player = PlayerController::Instance()) player->Release(*this);
    if (menuBtn) menuBtn->GetGameObject().SetActive(true);
    if (menu) {
        // The closed menu stays active and is hidden by its zero scale, from which the pop in
        // ShowMenu grows.
        menu->GetGameObject().SetActive(true);
        menu->SetLocalScale(crumb::Vector3::Zero());
    }
}

void Oven::HidePanels() {
    for (std::string_view name : k_HideOrder) {
        if (SidePanel* panel = FindPanel(name)) panel->Hide();
    }
}

void Oven::Cook(crumb::Ref<CookItem> item) {
    if (cooking || upgrade || !item) return;
    // All state is set before After, which runs StartPayment inside this call when there is no
    // timer.
    cooking = true;
    breadsOut = false;
    recipe = item;
    After(CookDelay, &Oven::StartPayment);
}

void Oven::StartPayment() {
    CookItem* item = recipe.Get();
    if (!item) {  // the recipe went away meanwhile: nothing was taken
        cooking = false;
        return;
    }
    // Heard before the first unit is taken, so a payment that ends at once still cooks; a
    // recipe cooked again keeps its one handler.
    const auto handler = crumb::Event<CookItem&>::Handler::Bind(this, &Oven::Paying);
    if (!item->Paying.Contains(handler)) item->Paying += handler;
    item->Pay(GetTransform());
    // Comes after Pay because HideMenu reads cooking. Normally that is still true, so the panels
    // stay for PanelsHideDelay; if the payment ended at once and there is no HUD, the breads are
    // already out and the panels go immediately.
    HideMenu();
    ShowUi(false);
}

void Oven::Paying(CookItem& item) {
    if (&item != recipe.Get()) return;  // another oven's payment of a shared entry
    if (crumb::NarrationEnabled())
        crumb::Narrate("the oven " + Name() + " bakes " + std::to_string(item.Amount()) + " " +
                       item.BreadName() + " for " + FormatSeconds(cookingTime));
    // Without a display there is nothing to animate, so cookingTime is skipped and the breads come
    // out at once.
    if (!hud) {
        TakeBreadsOut();
        return;
    }
    hud->GetGameObject().SetActive(true);
    hud->SetLocalScale(crumb::Vector3::Zero());
    // Emptied before the display grows, as the last cooking left it full; FillTime also starts
    // from this value.
    if (timeFill) timeFill->SetFillAmount(0);
    for (const auto& effect : particles) {
        if (effect) effect->Play();
    }
    Motion::Pop(*hud, hudScale, PopTime, crumb::Ease::OutBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Oven::FillTime));
}

// The %g format drops trailing zeros: 10.0 gives "10 s" and 2.5 gives "2.5 s".
std::string Oven::FormatSeconds(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(seconds));
    return text;
}

float Oven::Progress() const {
    return cooking && timeFill ? timeFill->FillAmount() : 0.0f;
}

// The bar starts only when the display has popped up, and the breads wait for it to fold. With the
// default 10 s and full motion, that makes about 0.2 + 10 + 0.2 = 10.4 s from payment to bread.
// Without a fill image the tween still runs, so the time passes all the same.
void Oven::FillTime() {
    const float from = timeFill ? timeFill->FillAmount() : 0.0f;
    crumb::Tween::Float(*this, from, 1.0f, cookingTime,
                        crumb::Delegate<void(float)>::Bind(this,
                                                           [fill = timeFill](float value) {
                                                               if (fill) fill->SetFillAmount(value);
                                                           }))
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Oven::FoldHud));
}

void Oven::FoldHud() {
    // The display may have gone while the bar was filling; the cooking must still end, or the oven
    // would refuse every later order.
    if (!hud) return TakeBreadsOut();
    Motion::Pop(*hud, crumb::Vector3::Zero(), PopTime, crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Oven::TakeBreadsOut));
}

// Ends the cooking on every path. If the recipe has gone, no bread is thrown, but the flags are
// still cleared.
void Oven::TakeBreadsOut() {
    if (CookItem* item = recipe.Get()) {
        const crumb::Vector3 from = spawnPoint ? spawnPoint->Position() : GetTransform().Position();
        production::ThrowPickups(item->BreadName(), item->Amount(), from, GetRandom());
        if (crumb::NarrationEnabled())
            crumb::Narrate("the oven " + Name() + " takes out " + std::to_string(item->Amount()) +
                           " " + item->BreadName());
    }
    // From here BreadOwed reports nothing, so a save does not count breads that are already
    // thrown.
    breadsOut = true;
    GetScene().Service<crumb::Audio>().Play(crumb::Sound::Ding);
    for (const auto& effect : particles) {
        if (effect) effect->Stop();
    }
    cooking = false;
    if (GameManager* manager = GameManager::Instance())
        manager->SendEvent("bread_cooking", "completed_first_time");
    SetActive(hud, false);
}

void Oven::Upgrade(crumb::Ref<UpgradeItem> item) {
    // CanUpgrade stands last, so its warning appears only for a press that nothing else rejects.
    // It also guarantees the buildPoint and nextOven used further on.
    if (cooking || upgrade || !item || !CanUpgrade()) return;
    // The price is looked at now, not when the menu opened: the coins may have gone meanwhile.
    Inventory* inventory = production::PlayerInventory();
    if (!inventory || !inventory->RemoveItem("Coin", item->Coin(), CoinPayTime)) return;
    // Never cleared again: FinishUpgrade destroys this oven, and until then the flag blocks
    // cooking, the menu and a second payment.
    upgrade = true;
    // Recorded with the payment, so that a quit before the new oven stands loses no coins.
    buildPoint->Change.Raise(nextOvenType);
    if (crumb::NarrationEnabled())
        crumb::Narrate("paid " + std::to_string(item->Coin()) + " coins to upgrade the oven " +
                       Name() + " to " + std::string(BuildPoint::KindName(nextOvenType)));
    After(UpgradeDelay, &Oven::ShrinkAway);
}

// Warns once per oven, however often the button is pressed.
bool Oven::CanUpgrade() {
    if (nextOven && buildPoint) return true;
    if (!warnedUpgrade) {
        warnedUpgrade = true;
        crumb::Warn(
            "the oven " + Name() +
            (nextOven ? " stands on no building slot (its parent has no BuildPoint), so it cannot "
                        "be upgraded; place the oven under a slot"
                      : " has no \"nextOven\", so it cannot be upgraded; set it to the template "
                        "its \"nextOvenType\" names, such as \"Builds/Oven Medium\", or "
                        "remove the oven's upgrade entry"));
    }
    return false;
}

// The menu closes first, which frees the camera and the player before the oven shrinks.
void Oven::ShrinkAway() {
    HideMenu();
    ShowUi(false);
    crumb::Tween::Scale(GetTransform(), crumb::Vector3::Zero(), ShrinkTime)
        .SetEase(crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Oven::PlaceNextOven));
}

// The copy goes under the same parent, where its own OnStart finds the same BuildPoint. ShrinkAway
// changed only the scale, so position and rotation can still be taken from the old oven. The copy
// grows to scale 1, whatever the old oven's scale was.
void Oven::PlaceNextOven() {
    const crumb::Transform& self = GetTransform();
    crumb::Transform& copy = GetScene().Instantiate(*nextOven, self.Parent()).GetTransform();
    copy.SetLocalPosition(self.LocalPosition());
    copy.SetLocalRotation(self.LocalRotation());
    copy.SetLocalScale(crumb::Vector3::Zero());
    crumb::Tween::LocalJump(copy, copy.LocalPosition(), JumpPower, 1, GrowTime);
    // Bound to the old oven, which is still there to finish: the new one has a life of its own.
    crumb::Tween::Scale(copy, crumb::Vector3::One(), GrowTime)
        .SetEase(crumb::Ease::OutBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Oven::FinishUpgrade));
}

void Oven::FinishUpgrade() {
    if (GameManager* manager = GameManager::Instance())
        manager->SendEvent("oven_upgrading", "completed_first_time");
    // OnDestroy then has nothing to undo, since the menu is closed and no cooking can have
    // started.
    GetScene().Destroy(GetGameObject());
}

int Oven::BreadOwed(std::string& breadName) const {
    const CookItem* item = recipe.Get();
    if (!cooking || breadsOut || !item || item->Taken() == 0) return 0;
    breadName = item->BreadName();
    return item->Amount();
}

// Without a manager or timer the step runs before this returns, so callers must finish their own
// state changes first.
void Oven::After(float seconds, void (Oven::*step)()) {
    const auto call = Timer::Callback::Bind(this, step);
    GameManager* manager = GameManager::Instance();
    if (Timer* timer = manager ? manager->Timer() : nullptr)
        timer->Add(call, seconds, "");
    else
        call();
}
