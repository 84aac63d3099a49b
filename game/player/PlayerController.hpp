#pragma once
// The one character the user steers: turns the on-screen joystick into move requests for the
// character motor, starts the game on the first push, switches the work animations and tools,
// and keeps the player's pose across runs under "player".

#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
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
    // Freezes the player for a piece of work that `owner` runs (a tree being shaken) until that
    // owner lets go; refused (false) while the player is frozen already, by a hold or by
    // SetMoving(false). An owner that is destroyed lets go by itself at the next step.
    bool Hold(const crumb::Object& owner);
    // Gives movement back if `owner` holds the player; anyone else's release does nothing.
    void Release(const crumb::Object& owner);
    // True from the first joystick push on.
    bool Started() const { return start; }
    ThirdPersonCharacter* Character() const;
    // The goods the player carries: the Inventory on the player's object.
    ::Inventory* Inventory() const;

    void Shake(bool value);
    void ShakeForce(float value);
    // `user` takes the tool out (true) or is done with it (false). Trees and fields overlap, so
    // the tool is put away (shrunk to nothing but left active) only once its last user is done;
    // a user destroyed without saying so no longer counts.
    void CutTree(const crumb::Object& user, bool value);
    void CutPlant(const crumb::Object& user, bool value);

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
    // The objects using one tool; reserved, so taking it out and putting it away allocate
    // nothing in steady play.
    static constexpr size_t ToolUserRoom = 8;
    struct ToolUsers {
        std::vector<crumb::Handle> Users;
        // Adds or removes `user`; true while anyone still uses the tool.
        bool Set(crumb::Handle user, bool value);
    };
    void UseTool(ToolUsers& users, const crumb::Object& user, const char* name,
                 crumb::GameObject* tool, bool value);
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
    crumb::Handle holder;  // who froze the player with Hold
    ToolUsers axeUsers;
    ToolUsers scytheUsers;

    static crumb::Ref<PlayerController> instance;
};
