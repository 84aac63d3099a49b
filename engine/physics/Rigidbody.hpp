#pragma once
// A body moved by the physics world: dynamic (forces, gravity, contacts) or kinematic (moved
// by code, pushing dynamic bodies). Its colliders are on its object and its descendants.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class PhysicsWorldImpl;
namespace detail {
struct BodyState;
}

enum class ForceMode : uint8_t {
    Force,          // continuous, divided by mass
    Acceleration,   // continuous, mass ignored
    Impulse,        // instant, divided by mass
    VelocityChange  // instant, mass ignored
};

// World axes along which the body may not move or about which it may not turn.
enum RigidbodyConstraints : uint8_t {
    ConstraintsNone = 0,
    FreezePositionX = 1 << 0,
    FreezePositionY = 1 << 1,
    FreezePositionZ = 1 << 2,
    FreezeRotationX = 1 << 3,
    FreezeRotationY = 1 << 4,
    FreezeRotationZ = 1 << 5,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation
};

class Rigidbody : public Component {
public:
    // Scene-file fields, read before the body joins the world.
    template <class V>
    void Reflect(V& v) {
        v("Mass", mass);
        v("Drag", drag);
        v("AngularDrag", angularDrag);
        v("UseGravity", useGravity);
        v("IsKinematic", isKinematic);
        v("Constraints", constraints);
    }

    float Mass() const { return mass; }
    void SetMass(float value);
    // Linear and angular damping per second (velocity shrinks by 1 / (1 + drag * dt) a step).
    float Drag() const { return drag; }
    void SetDrag(float value);
    float AngularDrag() const { return angularDrag; }
    void SetAngularDrag(float value);
    bool UseGravity() const { return useGravity; }
    void SetUseGravity(bool value);
    bool IsKinematic() const { return isKinematic; }
    void SetIsKinematic(bool value);
    uint8_t Constraints() const { return constraints; }
    void SetConstraints(uint8_t value);

    Vector3 Velocity() const;
    void SetVelocity(Vector3 value);
    // Degrees per second about each world axis.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(Vector3 degreesPerSecond);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // Where the body is in the physics world (the transform follows after each step).
    Vector3 Position() const;
    Quaternion Rotation() const;
    // Moves a kinematic body during the next step, with the velocity that takes it there, so
    // that it pushes what it meets; a dynamic body is placed there.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

private:
    friend class PhysicsWorldImpl;

    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool sleeping = false;
    uint8_t constraints = ConstraintsNone;
    // Kept here while the body is out of the world.
    Vector3 velocity;
    Vector3 angularVelocity;
    Vector3 pendingForce;
    Vector3 pendingTorque;
    detail::BodyState* state = nullptr;
};

}  // namespace crumb
