#pragma once
// The one character the user steers: turns the on-screen joystick into move requests for the
// character motor, starts the game on the first push, switches the work animations and tools,
// and keeps the player's pose across runs under "player".

#include "engine/scene/Component.hpp"
#include "game/core/PlayerData.hpp"

namespace crumb {
class GameObject;
class Joystick;
class JsonWriter;
}  // namespace crumb

class Inventory;
class ThirdPersonCharacter;

class PlayerController : public crumb::Component {
public:
    static PlayerController* Instance() { return instance.Get(); }

    template <class V>
    void Reflect(V& v) {
        v("acceleration", acceleration);
        v("axe", axe);
        v("scythe", scythe);
    }

    // While false the character stands still, whatever the joystick says, and the game cannot
    // start.
    bool Moving() const { return moving; }
    void SetMoving(bool value) { moving = value; }
    // True from the first joystick push on.
    bool Started() const { return start; }
    ThirdPersonCharacter* Character() const;
    // The goods the player carries: the Inventory on the player's object.
    ::Inventory* Inventory() const;

    void Shake(bool value);
    void ShakeForce(float value);
    // True shows the tool at full size; false shrinks it to nothing but leaves it active.
    void CutTree(bool value);
    void CutPlant(bool value);

    void OnCreate() override;
    void OnStart() override;
    void OnFixedUpdate() override;
    void OnQuit() override;
    void OnPause(bool paused) override;

private:
    void Stand();
    void NarrateWalking(bool walkingNow);
    void StartGame();
    void LoadData();
    void SaveData();
    void ReportPose(crumb::JsonWriter& out);
    void SetWorkAnimation(const char* name, crumb::GameObject* tool, bool value);

    float acceleration = 1;
    crumb::Ref<crumb::GameObject> axe;
    crumb::Ref<crumb::GameObject> scythe;
    crumb::Ref<crumb::Joystick> joystick;
    crumb::Ref<ThirdPersonCharacter> character;
    crumb::Ref<::Inventory> inventory;
    PlayerData data;
    bool start = false;
    bool walking = false;  // for the narration of a headless run
    bool moving = false;

    static crumb::Ref<PlayerController> instance;
};
