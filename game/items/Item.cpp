#include "game/items/Item.hpp"

#include "engine/audio/Audio.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/PlayerController.hpp"

void Item::OnCreate() {
    cam = crumb::Camera::Main(GetScene());
    rb = GetComponent<crumb::Rigidbody>();
    panelName = itemName + "Panel";
}

void Item::OnObjectSpawn() {
    // Taken over before it arrived: what the player gathered is not lost to a small pool.
    if (pending) Count();
    pending = true;
    move = false;
    SetSolid(true);
    GetScene().Service<crumb::Audio>().Play(crumb::Sound::Pop);
    if (rb) {
        rb->SetUseGravity(true);
        rb->SetIsKinematic(false);
        rb->SetVelocity(crumb::Vector3::Zero());
        rb->SetAngularVelocity(crumb::Vector3::Zero());
    }
    GameManager* manager = GameManager::Instance();
    UIController* ui = manager ? manager->UIController() : nullptr;
    panel = ui ? ui->FindPanel(panelName) : nullptr;
    if (panel) panel->Show(true);
    if (Kinematic) return;
    // Released also without a panel, so that it is counted rather than left on the ground.
    if (Timer* timer = manager ? manager->Timer() : nullptr) {
        timer->Add(Timer::Callback::Bind(this, &Item::Move),
                   GetRandom().Range(MinFallTime, MaxFallTime), "");
    }
}

void Item::Move() {
    if (!pending) return;  // arrived already: a late release must not count it twice
    if (rb) {
        rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
    }
    // A kinematic body on its way to the HUD would shove whatever it passes, the player too.
    SetSolid(false);
    move = true;
    // No icon to fly to.
    if (!panel || !panel->Target()) Arrive();
}

void Item::SetSolid(bool solid) {
    GetGameObject().ForEachComponentInChildren<crumb::Collider>(
        [solid](crumb::Collider& collider) { collider.SetEnabled(solid); });
}

bool Item::OnTheWay() const {
    return pending;
}

void Item::OnFixedUpdate() {
    if (!move) return;
    const PlayerController* player = PlayerController::Instance();
    const SidePanel* goal = panel.Get();
    const crumb::Transform* icon = goal ? goal->Target() : nullptr;
    if (!player || !icon || !cam ||
        crumb::Vector3::Distance(player->GetTransform().Position(), GetTransform().Position()) >=
            ReachDistance) {
        Arrive();
        return;
    }
    Fly(*icon);
}

// The goal is worked out anew every step, so the flight follows the camera.
void Item::Fly(const crumb::Transform& icon) {
    const crumb::Vector3 screen = icon.Position();
    const crumb::Vector3 goal = cam->ScreenToWorldPoint({screen.x, screen.y, GoalDepth});
    const float step = Speed * GetTime().DeltaTime();
    crumb::Transform& transform = GetTransform();
    const crumb::Vector3 next = crumb::Vector3::MoveTowards(transform.Position(), goal, step);
    transform.SetPosition(next);
    transform.SetRotation(crumb::Quaternion::Slerp(transform.Rotation(),
                                                   crumb::Quaternion::Euler(targetRotation), step));
    if (next == goal) Arrive();
}

void Item::Arrive() {
    pending = false;
    move = false;
    Count();
    GetScene().Service<crumb::Audio>().Play(crumb::Sound::Tick);
    GetGameObject().SetActive(false);
}

void Item::Count() const {
    const PlayerController* player = PlayerController::Instance();
    if (::Inventory* inventory = player ? player->Inventory() : nullptr)
        inventory->AddItem(itemName, 1);
}
