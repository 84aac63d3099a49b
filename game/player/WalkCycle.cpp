#include "game/player/WalkCycle.hpp"

#include <array>
#include <cmath>

#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"
#include "engine/time/Time.hpp"

namespace {

struct Limb {
    const char* Name;
    float Sign;  // of its swing against the left leg's
};
constexpr std::array<Limb, 4> k_Limbs = {
    {{"LegL", 1.0f}, {"LegR", -1.0f}, {"ArmL", -0.8f}, {"ArmR", 0.8f}}};
static_assert(k_Limbs.size() == WalkCycle::LimbCount);

}  // namespace

// A search by name of each limb every frame found the same children every time.
void WalkCycle::FindLimbs() {
    if (!GetScene().HierarchyChangedSince(limbsFoundAt)) return;
    for (size_t i = 0; i < k_Limbs.size(); ++i)
        limbs[i] = GetTransform().Find(k_Limbs[i].Name);
}

void WalkCycle::OnStart() {
    if (const crumb::Transform* character = GetTransform().Parent())
        body = character->GetGameObject().GetComponent<crumb::Rigidbody>();
    restHeight = GetTransform().LocalPosition().y;
}

void WalkCycle::OnUpdate() {
    crumb::Vector3 velocity = body ? body->Velocity() : crumb::Vector3{};
    float speed = crumb::Vector3{velocity.x, 0, velocity.z}.Magnitude();
    float stride = crumb::Mathf::Clamp01(speed / FullSpeed);
    // A step of each leg per stride length, so the feet keep pace with the ground.
    phase += speed / StrideLength * crumb::Mathf::Pi * GetTime().DeltaTime();
    phase = std::fmod(phase, 2 * crumb::Mathf::Pi);
    swing = SwingAngle * stride * std::sin(phase);

    FindLimbs();
    for (size_t i = 0; i < k_Limbs.size(); ++i) {
        // A positive turn about x tips a hanging limb backward, so forward is negative.
        if (crumb::Transform* limb = limbs[i].Get())
            limb->SetLocalEulerAngles({-swing * k_Limbs[i].Sign, 0, 0});
    }
    crumb::Vector3 at = GetTransform().LocalPosition();
    // Highest as a leg passes under the body, twice a stride.
    at.y = restHeight + BobHeight * stride * std::abs(std::cos(phase));
    GetTransform().SetLocalPosition(at);
}
