// The Rigidbody and Collider methods that reach into the Bullet world: joining and leaving it,
// and reading and setting motion on the live Bullet body.
#include <algorithm>

#include "engine/physics/BulletInternal.hpp"

namespace crumb {

using namespace detail;

void Collider::OnEnable() {
    PhysicsWorldImpl::Of(GetScene()).EnableCollider(*this);
}

void Collider::OnDisable() {
    if (state) state->World->DisableCollider(*this);
}

void Collider::OnDestroy() {
    if (state) state->World->DestroyCollider(*this);
}

void Collider::ShapeChanged() {
    if (!state) return;
    // A mesh is too big to compare: its shape is rebuilt whenever it was set.
    if (type == ColliderType::Mesh) state->MeshEdited = true;
    // A disabled collider is not queued, but the mesh flag set above stays on its state, so the
    // edit is not forgotten.
    if (state->Enabled) state->World->MarkDirty(*state);
}

Rigidbody* Collider::AttachedRigidbody() const {
    if (!state) return nullptr;
    // A pending rebuild may change which body the collider belongs to, so it is carried out before
    // Body is read.
    if (state->Dirty) state->World->Flush();
    return state->Body ? state->Body->Owner : nullptr;
}

void Rigidbody::OnEnable() {
    PhysicsWorldImpl::Of(GetScene()).EnableBody(*this);
}

void Rigidbody::OnDisable() {
    if (state) state->World->DisableBody(*this);
}

void Rigidbody::OnDestroy() {
    if (state) state->World->DestroyBody(*this);
}

namespace {

// The Bullet body while it is in the world and not waiting to be rebuilt.
btRigidBody* Live(BodyState* state) {
    // Decides for the methods below whether they talk to Bullet or to the stored fields. On null,
    // the setters and forces keep their values in the component, and the getters answer from there
    // or from the transform.
    return state && state->InWorld && !state->Dirty ? state->Body.get() : nullptr;
}

}  // namespace

void Rigidbody::SetMass(float value) {
    // The floor keeps mass above zero, because AddForce and AddTorque divide by it. SetMass(0)
    // stores 0.0001.
    mass = std::max(value, 1e-4f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetDrag(float value) {
    drag = std::max(value, 0.0f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetAngularDrag(float value) {
    angularDrag = std::max(value, 0.0f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetUseGravity(bool value) {
    // Setting the same value again returns here, so it does not wake a resting body.
    if (useGravity == value) return;
    useGravity = value;
    if (btRigidBody* body = Live(state)) {
        state->World->ApplyMotionSettings(*state);
        // A sleeping body would hang where it is after gravity changes, so it is woken to react.
        body->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool value) {
    if (isKinematic == value) return;
    // Kinematic and dynamic bodies sit in different filter groups: re-enter the world.
    if (state && state->Enabled) state->World->MarkDirty(*state);
    isKinematic = value;
    // The velocity setters, AddForce and AddTorque all ignore a kinematic body, so a speed left
    // here would linger until the body turned dynamic again.
    if (value) velocity = angularVelocity = Vector3::Zero();
}

void Rigidbody::SetConstraints(uint8_t value) {
    constraints = value;
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

Vector3 Rigidbody::Velocity() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getLinearVelocity()) : velocity;
}

void Rigidbody::SetVelocity(Vector3 value) {
    if (btRigidBody* body = Live(state); body && !isKinematic) {
        // Bullet's setter stores the vector as given, so the linear factor is multiplied in here:
        // an axis with factor 0 gets no speed.
        body->setLinearVelocity(ToBt(value) * body->getLinearFactor());
        // A zero velocity does not wake the body, so code that sets zero every frame lets it stay
        // asleep.
        if (value.SqrMagnitude() > 0) body->activate(true);
    } else if (!isKinematic) {
        velocity = value;
    }
}

Vector3 Rigidbody::AngularVelocity() const {
    btRigidBody* body = Live(state);
    // Bullet works in radians per second, while this class takes and stores degrees per second;
    // only the live value needs converting.
    return body ? FromBt(body->getAngularVelocity()) * Mathf::Rad2Deg : angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vector3 degreesPerSecond) {
    if (btRigidBody* body = Live(state); body && !isKinematic) {
        body->setAngularVelocity(ToBt(degreesPerSecond * Mathf::Deg2Rad) *
                                 body->getAngularFactor());
        if (degreesPerSecond.SqrMagnitude() > 0) body->activate(true);
    } else if (!isKinematic) {
        angularVelocity = degreesPerSecond;
    }
}

// The four modes reduce to two: a force that acts over the step, or an immediate change of
// velocity. Acceleration is scaled to a force and Impulse to a velocity change, then each falls
// through. Without a live body, the result is added to pendingForce or to the stored velocity.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* body = Live(state);
    switch (mode) {
        case ForceMode::Acceleration:
            // Force is mass times acceleration: 3 m/s² on a mass of 2 becomes a force of 6.
            force *= mass;
            [[fallthrough]];
        case ForceMode::Force:
            if (body)
                body->applyCentralForce(ToBt(force));
            else
                pendingForce += force;
            break;
        case ForceMode::Impulse:
            // An impulse of 6 on a mass of 2 changes the velocity by 3.
            force = force / mass;
            [[fallthrough]];
        case ForceMode::VelocityChange:
            if (body)
                body->setLinearVelocity(body->getLinearVelocity() +
                                        ToBt(force) * body->getLinearFactor());
            else
                velocity += force;
            break;
    }
    if (body) body->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* body = Live(state);
    if (!body) {
        if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
            pendingTorque += torque;
        else
            angularVelocity += torque * Mathf::Rad2Deg / (mode == ForceMode::Impulse ? mass : 1.0f);
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            body->applyTorque(ToBt(torque));
            break;
        case ForceMode::Acceleration:
            // Bullet keeps the inverse inertia tensor. Inverting it gives the inertia itself,
            // which turns the wanted angular acceleration into the torque that produces it.
            body->applyTorque(body->getInvInertiaTensorWorld().inverse() * ToBt(torque));
            break;
        case ForceMode::Impulse:
            body->applyTorqueImpulse(ToBt(torque));
            break;
        case ForceMode::VelocityChange:
            body->setAngularVelocity(body->getAngularVelocity() +
                                     ToBt(torque) * body->getAngularFactor());
            break;
    }
    body->activate(true);
}

void Rigidbody::Sleep() {
    // Kept even when the body is live, since IsSleeping falls back on this flag whenever there is
    // no live body to ask.
    sleeping = true;
    if (btRigidBody* body = Live(state)) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        // The forced call sets the state whatever it was; Bullet's plain setter leaves a body
        // alone whose deactivation is disabled.
        body->forceActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    sleeping = false;
    if (btRigidBody* body = Live(state)) body->activate(true);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* body = Live(state);
    return body ? body->getActivationState() == ISLAND_SLEEPING : sleeping;
}

Vector3 Rigidbody::Position() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getWorldTransform().getOrigin()) : GetTransform().Position();
}

Quaternion Rigidbody::Rotation() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getWorldTransform().getRotation()) : GetTransform().Rotation();
}

void Rigidbody::MovePosition(Vector3 position) {
    // Without a live body there is nothing to sweep, so the transform jumps straight to the
    // target. Otherwise the target is only recorded and the body queued with the world; a later
    // call before it is used replaces the earlier one.
    if (!Live(state)) return GetTransform().SetPosition(position);
    state->MovePosition = position;
    state->HasMovePosition = true;
    state->World->MarkMoving(*state);
}

void Rigidbody::MoveRotation(Quaternion rotation) {
    if (!Live(state)) return GetTransform().SetRotation(rotation);
    // Bullet expects a unit quaternion. Normalized also turns one of almost zero length into the
    // identity. Rotation has a flag of its own, so it can be moved without a position target.
    state->MoveRotation = rotation.Normalized();
    state->HasMoveRotation = true;
    state->World->MarkMoving(*state);
}

}  // namespace crumb
