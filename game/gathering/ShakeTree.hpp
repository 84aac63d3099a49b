#pragma once
// A chocolate tree. Its button starts a shaking game: the player is frozen, turned and stepped
// to the trunk, the camera frames the tree and the joystick becomes a swing control. Every 15
// physics steps with the stick pushed nearly to its rim drop one random chocolate; after the
// last one the player steps back, and 0.8 s after the last drop the player walks again and the
// pickups fly to the HUD. The chocolates grow back 10 s after that.
//
// The tree keeps its own hold on the player it shakes with, from Shake() to the end of the
// timeline: walking out of the volume meanwhile changes nothing of the shaking.

#include <string>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/tween/TweenManager.hpp"
#include "engine/ui/Slider.hpp"

namespace crumb {
class Animator;
class Button;
class Collider;
class Image;
class Input;
class Joystick;
class MeshCollider;
}  // namespace crumb

class Chocolate;
class PlayerController;

class ShakeTree : public crumb::Component {
public:
    static constexpr int StepsPerDrop = 15;
    // A step counts when one axis is pushed beyond this (strictly).
    static constexpr float RimThreshold = 0.9f;
    static constexpr float ForceGain = 1.5f;
    static constexpr float CameraBackTime = 0.3f;  // the slider panel folding away
    static constexpr float FreeDelay = 0.5f;       // from the camera's return to the release
    static constexpr float RegrowDelay = 10.0f;

    // Raised once at the end of every shaking, then emptied: each chocolate that dropped in it
    // sends its pickup off.
    crumb::Event<> Done;

    template <class V>
    void Reflect(V& v) {
        v("slider", slider);
    }
    std::string CheckSetUp() const;

    // Starts a shaking; bound to the tree's button. Does nothing without a registered player,
    // while the player is frozen already (another tree, an oven) or while the tree is bare.
    void Shake();

    int Amount() const { return amount; }
    int ShakeCount() const { return shakeCount; }
    bool Interaction() const { return interaction; }
    // The player standing in the volume, ready to shake; null otherwise.
    PlayerController* Player() const;
    // The player the running shaking holds; null outside a shaking.
    PlayerController* Shaker() const;
    const crumb::PooledVector<crumb::Ref<Chocolate>>& Hanging() const { return chocolates; }

    void OnCreate() override;
    void OnStart() override;
    void OnFixedUpdate() override;
    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;

private:
    void ReadSwing(float horizontal, float vertical);
    void CheckShakeForce(float horizontal, float vertical);
    void DropOne();
    void StepToTrunk();
    void StartShaking();
    void StopShake();
    void FoldAway();
    void SetFree();
    void RestoreChocolates();
    void Regrow();
    void HideJoystick();
    void ShowJoystick();
    void SetJoystickShown(bool shown);
    void SetForce(PlayerController& target, float force);
    void IgnorePlayerCollision(bool ignore);
    void CollectHanging();

    crumb::Ref<crumb::Slider> slider;
    crumb::Ref<crumb::Transform> ui;
    crumb::Ref<crumb::Transform> sliderPanel;
    crumb::Ref<crumb::Button> button;
    crumb::Ref<crumb::Animator> anim;
    crumb::Ref<crumb::MeshCollider> coll;
    crumb::Ref<crumb::Joystick> joystick;
    crumb::Ref<crumb::Image> background;
    crumb::Ref<crumb::Image> handle;
    crumb::Ref<PlayerController> player;
    crumb::Ref<PlayerController> shaker;
    crumb::Ref<crumb::Collider> collision;
    crumb::TweenHandle approach;
    bool interaction = false;
    int shakeCount = 0;
    int amount = 0;
    // From the scene's small blocks: trees are made in play, on plots opened then.
    crumb::PooledVector<crumb::Ref<Chocolate>> chocolates;  // still hanging in this shaking
    crumb::PooledVector<crumb::Ref<Chocolate>> temp;  // every chocolate, the ones that grow back
};
