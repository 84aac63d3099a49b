/*
 * Takes a plot from its saved record to an open piece of ground. OnStart loads the record and
 * either restores the open state at once, finishes an opening that was cut short, or leaves the
 * plot waiting for the player. Contact with the block repeats Paying, and the last coin starts the
 * chain StartOpening, GrowGround, RaiseProps, ScaleProps, Opened, where a step normally begins
 * when the tween before it completes. `amount` and `data.Amount` change together, while
 * `data.IsOpen` is set by the end of that chain alone.
 */
#include "game/expansion/Land.hpp"

#include "engine/audio/Audio.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Canvas.hpp"
#include "game/core/Extensions.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/core/Timer.hpp"
#include "game/expansion/GroundController.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/Popup.hpp"
#include "game/production/Goods.hpp"
#include "game/settings/Motion.hpp"

// The plot reads its number before its first frame, after the registry numbered it.
static_assert(GroundController::ExecutionOrder < Land::ExecutionOrder);

// Returns the first problem found, or an empty string when the plot is set up correctly. "Locked"
// is not asked for, as the code runs without it.
std::string Land::CheckSetUp() const {
    const crumb::Transform* display = GetTransform().Find("HUD");
    if (!display || !display->GetGameObject().GetComponent<crumb::Canvas>())
        return "has no child \"HUD\" with a Canvas (its price display)";
    if (!GetTransform().Find("Ground")) return "has no child \"Ground\" (the ground it opens to)";
    if (!GetTransform().Find("Props")) return "has no child \"Props\" (the parent of its props)";
    if (!GetGameObject().GetComponent<crumb::BoxCollider>())
        return "has no BoxCollider (the block the player pushes against to pay)";
    return GroundController::SharedNumber(*this, "plot");
}

void Land::OnCreate() {
    // InvokeRepeating and CancelInvoke find the method by this string, so all three places must
    // spell it alike.
    RegisterMethod("Paying", &Land::Paying);
    popups.clear();
    if (crumb::Transform* display = GetTransform().Find("HUD")) {
        hud = display->GetGameObject().GetComponent<crumb::Canvas>();
        // Read before any pop changes the scale: StartOpening shrinks the display to zero, so the
        // size could not be recovered from it later.
        hudScale = display->LocalScale();
        // Also the labels of hidden parts of the display, so that they show the price too
        // once they are revealed.
        for (Popup* popup : display->GetGameObject().GetComponentsInChildren<Popup>(true))
            popups.emplace_back(popup);
    }
    coll = GetGameObject().GetComponent<crumb::BoxCollider>();
    ground = GetTransform().Find("Ground");
    propsParent = GetTransform().Find("Props");
    lockedLook = GetTransform().Find("Locked");
}

void Land::OnStart() {
    LoadData();
}

void Land::LoadData() {
    // Without a record the plot starts closed at the scene's price, for example {false, 10}. Once
    // a record exists its amount wins, so a price changed in the scene does not reach that plot.
    data = SaveManager::LoadData<LandData>(Key()).value_or(LandData{false, amount});
    amount = data.Amount;
    SetPopup();
    // Tested before the amount, because an open plot has nothing left to pay either and would
    // otherwise go through its opening again.
    if (data.IsOpen) {
        RestoreOpen();
    } else if (amount <= 0) {
        // Closed with nothing left to pay: the app went away during the opening, or the plot
        // is free. Finish the opening, as no coin could start it any more.
        amount = data.Amount = 0;
        StartOpening();
    }
}

void Land::SaveData() {
    SaveManager::SaveData(data, Key());
}

void Land::OnQuit() {
    SaveData();
}

void Land::OnPause(bool paused) {
    if (paused) SaveData();
}

// Sets the end state of the opening directly, without tweens. It must not go through Opened, which
// would add another "Land" to the inventory and send the event again at every load.
void Land::RestoreOpen() {
    if (hud) hud->GetGameObject().SetActive(false);
    HideLockedLook();
    if (ground) {
        ground->SetLocalScale(crumb::Vector3::One());
        ground->GetGameObject().SetActive(true);
    }
    if (propsParent) propsParent->GetGameObject().SetActive(true);
    Timer* timer = GameManager::Instance() ? GameManager::Instance()->Timer() : nullptr;
    for (const auto& prop : props) {
        if (!prop) continue;
        prop->GetTransform().SetLocalScale(crumb::Vector3::One());
        auto* field = prop->GetComponent<FarmlandController>();
        if (field && timer)
            timer->Add(Timer::Callback::Bind(field, &FarmlandController::SpawnPlants), RestoreDelay,
                       "");
    }
    // ShowCanvas reads the next plot's own `data` and `amount`, which that plot loads in its
    // OnStart. The delay gives plots that start after this one time to do so.
    if (timer) timer->Add(Timer::Callback::Bind(this, &Land::ShowNextLands), RestoreDelay, "");
    RemoveBlock();
}

void Land::SetPopup() {
    const std::string text = Extensions::FormatNumber(amount);
    for (const auto& popup : popups)
        if (popup) popup->SetText(text);
}

void Land::OnCollisionEnter(crumb::Collision& collision) {
    if (collision.CompareTag("Player")) InvokeRepeating("Paying", 0.0f, PayInterval);
}

void Land::OnCollisionExit(crumb::Collision& collision) {
    if (collision.CompareTag("Player")) StopPaying();
}

// Called both when the player leaves and by Paying when no coin can be taken. Clearing the count
// keeps the second call from narrating the same payment again.
void Land::StopPaying() {
    CancelInvoke("Paying");
    if (coinsPaid == 0) return;
    if (crumb::NarrationEnabled())
        crumb::Narrate("paid " + std::to_string(coinsPaid) + " coins to the land plot " + Name() +
                       ", " + std::to_string(amount) + " still to pay");
    coinsPaid = 0;
}

void Land::Paying() {
    ::Inventory* inventory = production::PlayerInventory();
    // RemoveItem comes last, so a coin is taken only while something is owed and the player has
    // one. After the last coin the next call finds 0 here and ends the repetition.
    if (amount <= 0 || !inventory || inventory->Coin() <= 0 ||
        !inventory->RemoveItem("Coin", 1, CoinDuration)) {
        StopPaying();
        return;
    }
    // Both copies drop together, for example from 3 to 2, so a save between two coins records
    // exactly what is still owed.
    data.Amount = --amount;
    ++coinsPaid;
    SetPopup();
    if (amount == 0) {
        coinsPaid = 0;  // the opening tells the rest
        StartOpening();
    }
}

void Land::StartOpening() {
    NarrateStep("is paid for");
    // With no display there is no tween whose completion could carry the chain on, so the next
    // step is called directly. GrowGround does the same for a missing ground.
    if (!hud) {
        GrowGround();
        return;
    }
    Motion::Pop(hud->GetTransform(), crumb::Vector3::Zero(), HudTime, crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Land::GrowGround));
}

void Land::GrowGround() {
    // Shrunk to zero, the display is still active, and LabelShown and ShowCanvas go by the active
    // state, not by the scale.
    if (hud) hud->GetGameObject().SetActive(false);
    if (!ground) {
        RaiseProps();
        return;
    }
    ground->GetGameObject().SetActive(true);
    crumb::Tween::Scale(*ground, crumb::Vector3::One(), GroundTime)
        .SetEase(crumb::Ease::OutBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Land::RaiseProps));
}

void Land::RaiseProps() {
    HideLockedLook();
    StartSequence(ScaleProps());
}

// The locked slab lies just under the grown ground; left standing, its edge shows as a dark
// line where an open plot meets lower ground.
void Land::HideLockedLook() {
    if (lockedLook) lockedLook->GetGameObject().SetActive(false);
}

crumb::Sequence Land::ScaleProps() {
    if (propsParent) propsParent->GetGameObject().SetActive(true);
    for (const auto& prop : props) {
        if (!prop) continue;
        crumb::Transform& at = prop->GetTransform();
        // The target is the prop's own position, so it hops once and lands where the scene put it.
        crumb::Tween::LocalJump(at, at.LocalPosition(), 1.0f, 1, PropTime);
        auto grow =
            crumb::Tween::Scale(at, crumb::Vector3::One(), PropTime).SetEase(crumb::Ease::OutBack);
        if (auto* field = prop->GetComponent<FarmlandController>())
            grow.OnComplete(crumb::Delegate<void()>::Bind(field, &FarmlandController::SpawnPlants));
        co_await crumb::WaitSeconds(PropSpacing);
    }
    Opened();
}

void Land::Opened() {
    data.IsOpen = true;
    if (::Inventory* inventory = production::PlayerInventory()) inventory->AddItem("Land", 1);
    if (GameManager* manager = GameManager::Instance())
        manager->SendEvent("land_building", "completed_first_time");
    NarrateStep("is open");
    GetScene().Service<crumb::Audio>().Play(crumb::Sound::Fanfare);
    ShowNextLands();
    RemoveBlock();
}

void Land::ShowNextLands() {
    for (const auto& next : nextLands)
        if (next) next->ShowCanvas();
}

void Land::ShowCanvas() {
    // Several plots may list this one, so a display already up is left alone. Closed with nothing
    // to pay means the opening is under way, and the price must not come back then.
    if (!hud || hud->GetGameObject().ActiveSelf() || data.IsOpen || amount <= 0) return;
    hud->GetGameObject().SetActive(true);
    crumb::Transform& display = hud->GetTransform();
    display.SetLocalScale(crumb::Vector3::Zero());
    Motion::Pop(display, hudScale, HudTime, crumb::Ease::OutBack);
    SetPopup();
}

bool Land::LabelShown() const {
    return hud && hud->GetGameObject().ActiveInHierarchy() && !data.IsOpen;
}

void Land::NarrateStep(const char* what) const {
    // Built only for a listener: a plot opening during steady play allocates no text.
    if (crumb::NarrationEnabled()) crumb::Narrate("the land plot " + Name() + " " + what);
}

// Only the collider goes; the object stays, as it carries the ground and props and still saves the
// record.
void Land::RemoveBlock() {
    if (coll) GetScene().Destroy(*coll);
}
