/*
 * Runs a shaking as a chain of callbacks. Shake() takes hold of the player and starts a turn; its
 * end calls StepToTrunk(), and the end of that step calls StartShaking(). Meanwhile `interaction`
 * lets OnFixedUpdate() read the joystick, count steps and drop chocolates until `amount` reaches
 * zero. StopShake(), FoldAway() and SetFree() then undo the setup in turn, and a delayed Regrow()
 * fills the tree again. `player` is who stands in the volume, while `shaker` is who the running
 * shaking holds, and a set `shaker` blocks a second start.
 */
#include "game/gathering/ShakeTree.hpp"

#include <cmath>

#include "engine/animation/Animator.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Random.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Joystick.hpp"
#include "engine/ui/Slider.hpp"
#include "game/gathering/Chocolate.hpp"
#include "game/gathering/Harvest.hpp"
#include "game/items/Item.hpp"
#include "game/player/CameraController.hpp"
#include "game/player/PlayerController.hpp"
#include "game/settings/Motion.hpp"

namespace {

const crumb::Vector3 FocusPosition{0, 2.5f, 4.5f};
const crumb::Vector3 FocusAim{0, 2.5f, 0};

crumb::Image* ImageAt(const crumb::Joystick& joystick, const char* path) {
    crumb::Transform* found = joystick.GetTransform().Find(path);
    return found ? found->GetGameObject().GetComponent<crumb::Image>() : nullptr;
}

}  // namespace

std::string ShakeTree::CheckSetUp() const {
    if (!GetTransform().Find("UI")) return "has no child \"UI\" (its world-space UI)";
    if (!GetTransform().Find("UI/SliderPanel"))
        return "has no child \"UI/SliderPanel\" (the panel of its progress slider)";
    if (!slider) return "has no progress slider (\"slider\")";
    return "";
}

PlayerController* ShakeTree::Player() const {
    return player.Get();
}

PlayerController* ShakeTree::Shaker() const {
    return shaker.Get();
}

void ShakeTree::OnCreate() {
    chocolates.reserve(16);
    temp.reserve(16);
}

void ShakeTree::OnStart() {
    // Filled once and never shortened: Regrow() and the closing count in SetFree() both need the
    // full set, while `chocolates` loses an entry with each drop.
    GetGameObject().ForEachComponentInChildren<Chocolate>(
        [this](Chocolate& chocolate) { temp.push_back(&chocolate); });
    CollectHanging();
    ui = GetTransform().Find("UI");
    sliderPanel = GetTransform().Find("UI/SliderPanel");
    if (ui) button = ui->GetGameObject().GetComponentInChildren<crumb::Button>();
    anim = GetGameObject().GetComponentInChildren<crumb::Animator>();
    coll = GetGameObject().GetComponentInChildren<crumb::MeshCollider>();
    joystick = GetScene().FindObjectOfType<crumb::Joystick>();
    if (joystick) {
        background = ImageAt(*joystick, "Background");
        handle = ImageAt(*joystick, "Background/Handle");
    }
    if (slider) slider->SetMaxValue(static_cast<float>(amount));
}

// The chocolates active now, in the order they were first found.
void ShakeTree::CollectHanging() {
    // Rebuilt from `temp` each time, so that `amount` and the list agree again after a shaking has
    // used them up.
    chocolates.clear();
    for (const crumb::Ref<Chocolate>& chocolate : temp) {
        if (chocolate && chocolate->GetGameObject().ActiveInHierarchy())
            chocolates.push_back(chocolate);
    }
    amount = static_cast<int>(chocolates.size());
}

void ShakeTree::OnTriggerEnter(crumb::Collider& other) {
    if (amount <= 0 || !other.CompareTag("Player")) return;
    // Kept for IgnorePlayerCollision(), which has to name the same collider when it switches the
    // collision off and on again.
    collision = &other;
    if (ui) ui->GetGameObject().SetActive(true);
    player = other.GetComponent<PlayerController>();
}

void ShakeTree::OnTriggerExit(crumb::Collider& other) {
    if (!other.CompareTag("Player")) return;
    // A shaking goes on to its end with the player it holds, UI and all.
    if (ui && !shaker) ui->GetGameObject().SetActive(false);
    // `collision` stays set here, since SetFree() may still need it to restore the collision after
    // the player has left the volume.
    player = nullptr;
}

void ShakeTree::Shake() {
    PlayerController* target = player.Get();
    // Hold() comes last because it takes the player: if an earlier check fails, no hold has been
    // taken that would need a Release().
    if (!target || amount <= 0 || shaker || !target->Hold(*this)) return;
    shaker = target;
    HideJoystick();
    SetForce(*target, 0);
    // Lets the player be moved close to the trunk without the tree's mesh collider pushing back;
    // SetFree() restores it.
    IgnorePlayerCollision(true);
    crumb::Transform& body = target->GetTransform();
    // Turning about the vertical axis only: a trunk's root above or below the player's feet
    // must not tip the character over.
    crumb::Vector3 trunk = GetTransform().Position();
    trunk.y = body.Position().y;
    // The handle covers the turn first and the step after it, so StopShake() can end whichever of
    // the two is running.
    approach = crumb::Tween::LookAt(body, trunk, 0.1f)
                   .OnComplete(crumb::Delegate<void()>::Bind(this, &ShakeTree::StepToTrunk));
    // Set before the turn has finished, so steps with the stick at the rim already count during
    // the approach.
    interaction = true;
    if (button) button->GetGameObject().SetActive(false);
    if (sliderPanel) Motion::Pop(*sliderPanel, crumb::Vector3::One(), 0.5f, crumb::Ease::OutBack);
    if (CameraController* camera = CameraController::Instance())
        camera->ShowFocusCamera(GetTransform(), FocusPosition, FocusAim);
}

// Read after the turn, so that the player stops half a unit in front of the trunk.
void ShakeTree::StepToTrunk() {
    // The player is looked up again because the reference may have run empty while the turn was
    // playing.
    PlayerController* target = shaker.Get();
    if (!target) return;
    crumb::Transform& body = target->GetTransform();
    // With the tree at the origin and the player facing (0, 0, 1), the end point is (0, 0, -0.5),
    // on the side the player came from.
    approach = crumb::Tween::Move(body, GetTransform().Position() - body.Forward() * 0.5f, 0.1f)
                   .OnComplete(crumb::Delegate<void()>::Bind(this, &ShakeTree::StartShaking));
}

void ShakeTree::StartShaking() {
    if (anim) anim->SetBool("Shake", true);
    if (PlayerController* target = shaker.Get()) target->Shake(true);
}

void ShakeTree::OnFixedUpdate() {
    if (!interaction) return;
    // A missing joystick reads as centred, so no step counts and nothing drops.
    const float horizontal = joystick ? joystick->Horizontal() : 0.0f;
    const float vertical = joystick ? joystick->Vertical() : 0.0f;
    ReadSwing(horizontal, vertical);
    CheckShakeForce(horizontal, vertical);
}

// A finger that stays still, or lifts, lets the swing go slack; with no finger on the screen
// the swing keeps what it had.
void ShakeTree::ReadSwing(float horizontal, float vertical) {
    const crumb::Input& input = GetScene().Service<crumb::Input>();
    PlayerController* target = shaker.Get();
    if (input.TouchCount() == 0 || !target) return;
    const bool swinging = input.GetTouch(0).Phase == crumb::TouchPhase::Moved;
    // The axes are added before the absolute value is taken: 0.6 and 0.2 give 0.8 * 1.5 = 1.2,
    // while 0.5 and -0.5 cancel to 0.
    SetForce(*target, swinging ? std::fabs(vertical + horizontal) * ForceGain : 0.0f);
}

void ShakeTree::SetForce(PlayerController& target, float force) {
    target.ShakeForce(force);
    if (anim) anim->SetFloat("Force", force);
}

void ShakeTree::CheckShakeForce(float horizontal, float vertical) {
    // The steps need not follow each other: the count keeps its value while the stick is back in
    // the middle. Exactly 0.9 does not count.
    if (std::fabs(horizontal) > RimThreshold || std::fabs(vertical) > RimThreshold) ++shakeCount;
    if (shakeCount == StepsPerDrop) DropOne();
}

void ShakeTree::DropOne() {
    // Without this reset the count would still equal StepsPerDrop on the next physics step, and
    // another chocolate would drop even with the stick released.
    shakeCount = 0;
    --amount;
    GetScene().Service<crumb::Audio>().Play(crumb::Sound::Rustle);
    // The slider shows what has dropped, so `amount` must be lowered first: of 6 chocolates, the
    // first drop leaves 5 and shows 6 - 5 = 1.
    if (slider) slider->SetValue(slider->MaxValue() - static_cast<float>(amount));
    if (!chocolates.empty()) {
        const int index = GetRandom().Range(0, static_cast<int>(chocolates.size()));
        // A copy, not a reference: the erase below moves the later entries down, and a reference
        // would then name another chocolate or none.
        const crumb::Ref<Chocolate> chosen = chocolates[static_cast<size_t>(index)];
        chocolates.erase(chocolates.begin() + index);
        if (chosen) chosen->Drop(*this);
    }
    if (amount <= 0) StopShake();
}

void ShakeTree::StopShake() {
    // Cleared first, so that OnFixedUpdate() counts no more steps while the closing timeline
    // plays.
    interaction = false;
    // A shaking over before the player reached the trunk must not start the swing afterwards.
    approach.Kill();
    if (anim) anim->SetBool("Shake", false);
    if (PlayerController* target = shaker.Get()) {
        target->Shake(false);
        crumb::Transform& body = target->GetTransform();
        crumb::Tween::Move(body, GetTransform().Position() - body.Forward() * 1.3f, 0.2f);
    }
    // With no panel there is no tween whose end could call FoldAway(). It is called directly, as
    // the release of the player hangs on it.
    if (!sliderPanel) {
        FoldAway();
        return;
    }
    Motion::Pop(*sliderPanel, {1, 0, 1}, CameraBackTime, crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &ShakeTree::FoldAway));
}

void ShakeTree::FoldAway() {
    if (ui) ui->GetGameObject().SetActive(false);
    // The button lies below the UI that was just hidden, so it shows again only when the UI is
    // next switched on by a player entering.
    if (button) button->GetGameObject().SetActive(true);
    if (CameraController* camera = CameraController::Instance()) camera->HideFocusCamera();
    Harvest::After(FreeDelay, Timer::Callback::Bind(this, &ShakeTree::SetFree));
}

void ShakeTree::SetFree() {
    Harvest::ReportMilestone("tree_shaking");
    // Must run before Regrow() refills `chocolates`: with 6 in `temp` and none left hanging, the
    // text says 6.
    Harvest::NarrateDone([this] {
        return "the " + GetGameObject().Name() +
               " is shaken bare: " + std::to_string(temp.size() - chocolates.size()) +
               " chocolates";
    });
    ShowJoystick();
    Done.Raise();
    // Each shaking sends off the pickups of its own drops only.
    Done.Clear();
    // Release() needs the reference that the next line clears. Clearing `shaker` is also what
    // allows a new Shake().
    if (PlayerController* target = shaker.Get()) target->Release(*this);
    shaker = nullptr;
    // The player has to enter the volume again to be registered for another shaking.
    player = nullptr;
    if (slider) slider->SetValue(0);
    IgnorePlayerCollision(false);
    RestoreChocolates();
}

void ShakeTree::RestoreChocolates() {
    Harvest::After(RegrowDelay, Timer::Callback::Bind(this, &ShakeTree::Regrow));
}

void ShakeTree::Regrow() {
    for (const crumb::Ref<Chocolate>& chocolate : temp) {
        if (!chocolate) continue;
        // Activated before CollectHanging() runs below, which counts active chocolates only. The
        // `amount` it sets is what makes the tree answer to players again.
        chocolate->GetGameObject().SetActive(true);
        crumb::Transform& transform = chocolate->GetTransform();
        // Zero is set by hand because the tween starts from the current scale; without it there
        // would be no growth to see.
        transform.SetLocalScale(crumb::Vector3::Zero());
        crumb::Tween::Scale(transform, crumb::Vector3::One(), 0.25f).SetEase(crumb::Ease::OutBack);
    }
    CollectHanging();
}

void ShakeTree::HideJoystick() {
    SetJoystickShown(false);
}

void ShakeTree::ShowJoystick() {
    SetJoystickShown(true);
}

// Only the look changes: the joystick goes on reading touches, which is what the swing needs.
void ShakeTree::SetJoystickShown(bool shown) {
    if (background) background->SetEnabled(shown);
    if (handle) handle->SetEnabled(shown);
}

void ShakeTree::IgnorePlayerCollision(bool ignore) {
    // Does nothing unless both colliders still exist, so a tree without a mesh collider goes
    // through the same timeline.
    if (coll && collision) crumb::Physics::IgnoreCollision(*coll, *collision, ignore);
}
