#pragma once
// The character's walk as it shows: sits on the figure (the child of the character holding
// every visual part) and swings the legs and arms under it and bobs it, as far and as fast as
// the character's body moves over the ground. Each limb is a pivot at the hip or shoulder
// ("LegL", "LegR", "ArmL", "ArmR") with its meshes hanging below; a missing one is left out.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/scene/Component.hpp"

namespace crumb {
class Rigidbody;
class Transform;
}  // namespace crumb

class WalkCycle : public crumb::Component {
public:
    // At this speed (m/s) and above the limbs swing their full angle.
    float FullSpeed = 4.0f;
    // Metres covered by one step of each leg.
    float StrideLength = 1.4f;
    float SwingAngle = 38.0f;  // degrees either way from hanging straight
    float BobHeight = 0.06f;

    template <class V>
    void Reflect(V& v) {
        v("FullSpeed", FullSpeed);
        v("StrideLength", StrideLength);
        v("SwingAngle", SwingAngle);
        v("BobHeight", BobHeight);
    }

    void OnStart() override;
    void OnUpdate() override;

    // Degrees the left leg is turned forward (the right leg and the left arm the other way).
    float Swing() const { return swing; }

    static constexpr size_t LimbCount = 4;

private:
    // The limbs, found again whenever the scene's make-up changed (a limb made, destroyed or
    // moved to another parent).
    void FindLimbs();

    crumb::Ref<crumb::Rigidbody> body;
    std::array<crumb::Ref<crumb::Transform>, LimbCount> limbs;
    uint64_t limbsFoundAt = 0;
    float phase = 0;  // radians through the stride
    float swing = 0;
    float restHeight = 0;
};
