#include "game/player/PlayerController.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/ui/Joystick.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/UIController.hpp"
#include "game/player/ThirdPersonCharacter.hpp"

// The first push hides the start screen, which the game manager finds in its first-frame step.
static_assert(PlayerController::ExecutionOrder > GameManager::ExecutionOrder);

crumb::Ref<PlayerController> PlayerController::instance;

namespace {

const char* const k_SaveKey = "player";

// A stored list of another length (an old or foreign file) is replaced by the scene's value.
void EnsureThree(std::optional<std::vector<float>>& values, crumb::Vector3 fallback) {
    if (!values || values->size() != 3)
        values = std::vector<float>{fallback.x, fallback.y, fallback.z};
}

crumb::Vector3 ToVector(const std::vector<float>& values) {
    return {values[0], values[1], values[2]};
}

std::string Describe(const char* what, crumb::Vector3 v) {
    // Settling on the ground leaves the height a hair below zero; don't print "-0.0".
    auto tidy = [](float f) { return std::fabs(f) < 0.05f ? 0.0f : f; };
    char text[96];
    std::snprintf(text, sizeof text, "%s (%.1f, %.1f, %.1f)", what, tidy(v.x), tidy(v.y),
                  tidy(v.z));
    return text;
}

}  // namespace

void PlayerController::OnCreate() {
    if (instance && instance.Get() != this) {
        GetScene().Destroy(GetGameObject());
        return;
    }
    instance = this;
    // Made before play: the first swing of each tool then allocates nothing.
    axeUsers.Users.reserve(ToolUserRoom);
    scytheUsers.Users.reserve(ToolUserRoom);
    GetScene().Service<crumb::StateReport>().Register(
        "player", crumb::StateReport::Section::Bind(this, &PlayerController::ReportPose));
}

void PlayerController::OnStart() {
    joystick = GetScene().FindObjectOfType<crumb::Joystick>();
    character = GetComponent<ThirdPersonCharacter>();
    inventory = GetComponent<::Inventory>();
    LoadData();
    moving = true;
}

ThirdPersonCharacter* PlayerController::Character() const {
    return character.Get();
}

::Inventory* PlayerController::Inventory() const {
    return inventory.Get();
}

bool PlayerController::Hold(const crumb::Object& owner) {
    if (!moving) return false;
    moving = false;
    holder = owner.GetHandle();
    return true;
}

void PlayerController::Release(const crumb::Object& owner) {
    if (holder.IsNull() || holder != owner.GetHandle()) return;
    holder = {};
    moving = true;
}

void PlayerController::OnFixedUpdate() {
    // A work that froze the player and was destroyed before its end would keep it frozen for good.
    if (!holder.IsNull() && !crumb::Object::Resolve(holder)) {
        holder = {};
        moving = true;
    }
    if (!moving) {
        Stand();
        return;
    }
    const float vertical = joystick ? joystick->Vertical() : 0.0f;
    const float horizontal = joystick ? joystick->Horizontal() : 0.0f;
    // Fixed to the world's axes: the camera's angle and the character's facing play no part.
    const crumb::Vector3 direction =
        crumb::Vector3::Forward() * vertical + crumb::Vector3::Right() * horizontal;
    if (character) character->Move(direction * acceleration, false);
    if (!start && direction.SqrMagnitude() > 0) StartGame();
    NarrateWalking(direction.SqrMagnitude() > 0);
}

// The walk's root motion follows the motor's last request, so a frozen player would go on
// walking. A single still request is not enough: the motor damps its "Forward" over about
// 0.1 s, so it asks for stillness every step until the walk has wound down.
void PlayerController::Stand() {
    if (character) character->Move(crumb::Vector3::Zero(), false);
}

void PlayerController::NarrateWalking(bool walkingNow) {
    if (walkingNow == walking) return;
    walking = walkingNow;
    // The line is only built for someone listening: a run without narration allocates nothing.
    if (!walking && crumb::NarrationEnabled())
        crumb::Narrate(Describe("the player stops at", GetTransform().Position()));
}

void PlayerController::StartGame() {
    start = true;
    crumb::Narrate("the player sets off; the start screen goes away");
    GameManager* manager = GameManager::Instance();
    if (!manager) return;
    if (UIController* ui = manager->UIController()) ui->HideStartScreen();
}

void PlayerController::Shake(bool value) {
    if (character) character->AnimationSetBool("Shake", value);
}

void PlayerController::ShakeForce(float value) {
    if (character) character->ShakeForce(value);
}

void PlayerController::CutTree(const crumb::Object& user, bool value) {
    UseTool(axeUsers, user, "CutTree", axe.Get(), value);
}

void PlayerController::CutPlant(const crumb::Object& user, bool value) {
    UseTool(scytheUsers, user, "CutPlant", scythe.Get(), value);
}

bool PlayerController::ToolUsers::Set(crumb::Handle user, bool value) {
    std::erase_if(Users,
                  [user](crumb::Handle h) { return h == user || !crumb::Object::Resolve(h); });
    if (value) Users.push_back(user);
    return !Users.empty();
}

void PlayerController::UseTool(ToolUsers& users, const crumb::Object& user, const char* name,
                               crumb::GameObject* tool, bool value) {
    SetWorkAnimation(name, tool, users.Set(user.GetHandle(), value));
}

// At zero scale the tool touches nothing, yet stays active so that its animation keeps running.
void PlayerController::SetWorkAnimation(const char* name, crumb::GameObject* tool, bool value) {
    if (character) character->AnimationSetBool(name, value);
    if (!tool) return;
    if (value) tool->SetActive(true);
    tool->GetTransform().SetLocalScale(value ? crumb::Vector3::One() : crumb::Vector3::Zero());
}

void PlayerController::OnQuit() {
    SaveData();
}

void PlayerController::OnPause(bool paused) {
    if (paused) SaveData();
}

void PlayerController::ReportPose(crumb::JsonWriter& out) {
    out.BeginObject();
    out.Key("position").Vector(GetTransform().Position());
    out.Key("rotation").Vector(GetTransform().EulerAngles());
    out.EndObject();
}

void PlayerController::LoadData() {
    crumb::Transform& transform = GetTransform();
    data = SaveManager::LoadData<PlayerData>(k_SaveKey).value_or(
        PlayerData(transform.Position(), transform.Rotation()));
    // Applied, such a pose would strand the player at every start, as each save keeps it.
    if (const auto fault = data.PoseFault()) {
        crumb::Warn("the saved pose of the player is unusable (" + *fault +
                    "); the player starts at the scene's start pose");
        data = PlayerData(transform.Position(), transform.Rotation());
    }
    EnsureThree(data.Position, transform.Position());
    EnsureThree(data.Rotation, transform.EulerAngles());
    transform.SetPosition(ToVector(*data.Position));
    transform.SetEulerAngles(ToVector(*data.Rotation));
}

void PlayerController::SaveData() {
    const crumb::Transform& transform = GetTransform();
    const crumb::Vector3 position = transform.Position();
    const crumb::Vector3 euler = transform.EulerAngles();
    data.Position = std::vector<float>{position.x, position.y, position.z};
    data.Rotation = std::vector<float>{euler.x, euler.y, euler.z};
    // A pose gone wrong (NaN from a broken physics step) would replace the last good one.
    if (const auto fault = data.PoseFault()) {
        crumb::Warn("the player's pose is unusable (" + *fault + "); its last save is kept");
        return;
    }
    if (SaveManager::TrySave(data, k_SaveKey))
        crumb::Narrate(Describe("saved the player's pose at", position));
}
