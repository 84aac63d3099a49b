#pragma once
// The player's character motor: turns a move request into a turn, animator parameters and,
// through the walk animations' root motion, the body's ground speed. A short downward ray
// decides each step whether the character stands on ground.

#include <string_view>

#include "engine/animation/Animator.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class ParticleSystem;
class Rigidbody;
}  // namespace crumb

class ThirdPersonCharacter : public crumb::Component, public crumb::RootMotionHandler {
public:
    template <class V>
    void Reflect(V& v) {
        v("m_MovingTurnSpeed", m_MovingTurnSpeed);
        v("m_StationaryTurnSpeed", m_StationaryTurnSpeed);
        v("m_JumpPower", m_JumpPower);
        v("m_GravityMultiplier", m_GravityMultiplier);
        v("m_RunCycleLegOffset", m_RunCycleLegOffset);
        v("m_MoveSpeedMultiplier", m_MoveSpeedMultiplier);
        v("m_AnimSpeedMultiplier", m_AnimSpeedMultiplier);
        v("m_GroundCheckDistance", m_GroundCheckDistance);
    }

    // One physics step: `move` is a world direction whose length 1 means full speed.
    void Move(crumb::Vector3 move, bool jump);
    void AnimationSetBool(std::string_view name, bool value);
    void ShakeForce(float value);

    bool IsGrounded() const { return m_IsGrounded; }
    float TurnAmount() const { return m_TurnAmount; }
    float ForwardAmount() const { return m_ForwardAmount; }
    float GroundCheckDistance() const { return m_GroundCheckDistance; }
    crumb::Vector3 GroundNormal() const { return m_GroundNormal; }

    void OnStart() override;
    // Horizontal velocity follows the animation while grounded; the animator moves nothing.
    void OnAnimatorMove(crumb::Animator& animator) override;

private:
    void CheckGroundStatus();
    void ApplyExtraTurnRotation();
    void HandleGroundedMovement(bool jump);
    void HandleAirborneMovement();
    void UpdateAnimator(crumb::Vector3 move);
    void SetGroundedLook(bool grounded);

    float m_MovingTurnSpeed = 360;
    float m_StationaryTurnSpeed = 180;
    float m_JumpPower = 12;
    float m_GravityMultiplier = 2;
    float m_RunCycleLegOffset = 0.2f;
    float m_MoveSpeedMultiplier = 1;
    float m_AnimSpeedMultiplier = 1;
    float m_GroundCheckDistance = 0.1f;
    crumb::Ref<crumb::Rigidbody> m_Rigidbody;
    crumb::Ref<crumb::Animator> m_Animator;
    crumb::Ref<crumb::ParticleSystem> trailEffect;
    bool m_IsGrounded = false;
    float m_OrigGroundCheckDistance = 0.1f;
    static constexpr float k_Half = 0.5f;
    float m_TurnAmount = 0;
    float m_ForwardAmount = 0;
    crumb::Vector3 m_GroundNormal;
};
