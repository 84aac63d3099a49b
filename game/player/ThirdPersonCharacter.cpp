/*
 * Turns a world-space move request into facing, animation and body velocity. Move checks the
 * ground first, then turns the character, handles the grounded or airborne case and feeds the
 * animator. On the ground the animation's own displacement drives the body through OnAnimatorMove;
 * in the air the body keeps its velocity and gets extra gravity. Both paths depend on
 * m_IsGrounded, which the ground check sets and a jump clears at once.
 */
#include "game/player/ThirdPersonCharacter.hpp"

#include <cmath>

#include "engine/particles/ParticleSystem.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"

namespace {
constexpr float k_DampTime = 0.1f;
constexpr float k_RaiseBeforeCast = 0.1f;
constexpr float k_RisingGroundCheckDistance = 0.01f;

// The body whose ground is being looked for. A ray's filter is a plain function, and only one
// ground check runs at a time.
const crumb::Rigidbody* castingBody = nullptr;

// The ray starts inside the character's own capsule, which never reports a hit from there, yet
// Bullet tested its shape at every step: about a fifth of the ray's cost.
bool NotCastingBody(const crumb::Collider& collider) {
    return collider.AttachedRigidbody() != castingBody;
}
}  // namespace

void ThirdPersonCharacter::OnStart() {
    m_Animator = GetComponent<crumb::Animator>();
    m_Rigidbody = GetComponent<crumb::Rigidbody>();
    trailEffect = GetComponentInChildren<crumb::ParticleSystem>();
    // Only the explicit turn below may change the facing; physics must not tip or spin it.
    if (m_Rigidbody) m_Rigidbody->SetConstraints(crumb::FreezeRotation);
    // Jumping and falling overwrite the working distance, so the configured one is kept here to
    // return to.
    m_OrigGroundCheckDistance = m_GroundCheckDistance;
}

void ThirdPersonCharacter::Move(crumb::Vector3 move, bool jump) {
    if (!m_Rigidbody || !m_Animator) return;
    // A diagonal (1, 1) has length 1.41 and is cut to 1; shorter requests keep their length and so
    // move more slowly.
    if (move.Magnitude() > 1.0f) move = move.Normalized();
    move = GetTransform().InverseTransformDirection(move);
    // Must come before the projection and the grounded branch, which use this step's normal and
    // flag.
    CheckGroundStatus();
    move = crumb::Vector3::ProjectOnPlane(move, m_GroundNormal);
    // In the character's own axes z is ahead and x sideways: straight ahead gives 0, directly
    // right about 1.57 radians, and no input 0.
    m_TurnAmount = std::atan2(move.x, move.z);
    m_ForwardAmount = move.z;
    ApplyExtraTurnRotation();
    if (m_IsGrounded) {
        HandleGroundedMovement(jump);
    } else {
        HandleAirborneMovement();
    }
    UpdateAnimator(move);
}

void ThirdPersonCharacter::AnimationSetBool(std::string_view name, bool value) {
    if (m_Animator) m_Animator->SetBool(name, value);
}

void ThirdPersonCharacter::ShakeForce(float value) {
    if (m_Animator) m_Animator->SetFloat("Force", value);
}

void ThirdPersonCharacter::CheckGroundStatus() {
    const crumb::Vector3 origin =
        GetTransform().Position() + crumb::Vector3::Up() * k_RaiseBeforeCast;
    crumb::RaycastHit hit;
    auto& physics = GetScene().Service<crumb::PhysicsWorld>();
    castingBody = m_Rigidbody.Get();
    const bool grounded = physics.Raycast(origin, crumb::Vector3::Down(), m_GroundCheckDistance,
                                          hit, {.Only = &NotCastingBody});
    castingBody = nullptr;
    if (grounded) {
        m_GroundNormal = hit.Normal;
        SetGroundedLook(true);
    } else {
        m_GroundNormal = crumb::Vector3::Up();
        SetGroundedLook(false);
    }
}

// Reads m_Animator without a check, because Move returns early when there is none.
void ThirdPersonCharacter::SetGroundedLook(bool grounded) {
    m_IsGrounded = grounded;
    m_Animator->ApplyRootMotion = grounded;
    if (!trailEffect) return;
    // The IsPlaying tests keep the trail from being started or stopped again at every step.
    if (grounded && !trailEffect->IsPlaying()) trailEffect->Play();
    if (!grounded && trailEffect->IsPlaying()) trailEffect->Stop();
}

void ThirdPersonCharacter::ApplyExtraTurnRotation() {
    const float turnSpeed =
        crumb::Mathf::Lerp(m_StationaryTurnSpeed, m_MovingTurnSpeed, m_ForwardAmount);
    // The rate shrinks with the angle left, so the turn eases out: 0.5 radians at speed 360 over
    // 0.02 s gives 3.6 degrees.
    const float degrees = m_TurnAmount * turnSpeed * GetTime().DeltaTime();
    GetTransform().Rotate({0, degrees, 0});
}

void ThirdPersonCharacter::HandleGroundedMovement(bool jump) {
    // A jump asked for in another animation state is dropped, not kept for later.
    if (!jump || !m_Animator->GetCurrentStateInfo(0).IsName("Grounded")) return;
    const crumb::Vector3 velocity = m_Rigidbody->Velocity();
    m_Rigidbody->SetVelocity({velocity.x, m_JumpPower, velocity.z});
    m_IsGrounded = false;
    m_Animator->ApplyRootMotion = false;
    m_GroundCheckDistance = 0.1f;
}

void ThirdPersonCharacter::HandleAirborneMovement() {
    const crumb::Vector3 gravity = GetScene().Service<crumb::PhysicsWorld>().Gravity();
    // Adds only the part beyond normal gravity: a multiplier of 2 adds one more gravity vector,
    // and 1 adds nothing.
    m_Rigidbody->AddForce(gravity * m_GravityMultiplier - gravity, crumb::ForceMode::Force);
    // A rising character casts too short a ray to find the ground it has just left.
    m_GroundCheckDistance =
        m_Rigidbody->Velocity().y < 0 ? m_OrigGroundCheckDistance : k_RisingGroundCheckDistance;
}

void ThirdPersonCharacter::UpdateAnimator(crumb::Vector3 move) {
    const float dt = GetTime().DeltaTime();
    m_Animator->SetFloat("Forward", m_ForwardAmount, k_DampTime, dt);
    m_Animator->SetFloat("Turn", m_TurnAmount, k_DampTime, dt);
    m_Animator->SetBool("OnGround", m_IsGrounded);
    if (!m_IsGrounded) m_Animator->SetFloat("Jump", m_Rigidbody->Velocity().y);

    const float cycle = m_Animator->GetCurrentStateInfo(0).NormalizedTime + m_RunCycleLegOffset;
    // Keeps the fraction of the cycle: 3.7 plus an offset of 0.2 wraps to 0.9. The half it falls
    // in decides the sign of the leg value.
    const float wrapped = cycle - std::floor(cycle);
    const float jumpLeg = wrapped < k_Half ? m_ForwardAmount : -m_ForwardAmount;
    // Written only on the ground, so the leg chosen at take-off holds through the air.
    if (m_IsGrounded) m_Animator->SetFloat("JumpLeg", jumpLeg);

    const bool walking = m_IsGrounded && move.Magnitude() > 0;
    m_Animator->Speed = walking ? m_AnimSpeedMultiplier : 1.0f;
}

void ThirdPersonCharacter::OnAnimatorMove(crumb::Animator& animator) {
    const float dt = GetTime().DeltaTime();
    // A zero time step would divide by zero below.
    if (!m_IsGrounded || dt <= 0 || !m_Rigidbody) return;
    const crumb::Vector3 delta = animator.DeltaPosition();
    const float vertical = m_Rigidbody->Velocity().y;
    // Moving 0.1 in 0.02 s becomes a speed of 5; the vertical speed is passed through, so gravity
    // still acts.
    m_Rigidbody->SetVelocity(
        {delta.x * m_MoveSpeedMultiplier / dt, vertical, delta.z * m_MoveSpeedMultiplier / dt});
}
