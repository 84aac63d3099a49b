/*
 * Runs each layer's state machine, advances its clock and turns the base layer's motion into a
 * root step for a handler or the transform. SetController builds `values` and `layers` in the
 * order of the controller's parameters and layers, so an index from the controller fits both. An
 * update picks the transition first, then samples the motion and moves the clock, and delivers the
 * root step once the layers are done.
 */
#include "engine/animation/Animator.hpp"

#include <stdexcept>

#include "engine/animation/AnimatorSystem.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

const std::string& AnimatorStateInfo::Name() const {
    static const std::string none;
    // The static empty string gives the returned reference something to refer to when there is no
    // state.
    return State ? State->Name : none;
}

void Animator::OnCreate() {
    AnimatorSystem& system = GetScene().Service<AnimatorSystem>();
    // A controller set before creation wins over the path.
    if (!controller && !ControllerPath.empty())
        SetController(system.LoadController(ControllerPath));
    // A second call must not list the animator twice, or it would advance twice per update.
    if (!registered) system.Add(*this);
    registered = true;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> value) {
    controller = std::move(value);
    // Old values and states are indexed by the old controller, so both go, even when the same
    // controller is set again.
    values.clear();
    layers.clear();
    if (!controller) return;
    values.reserve(controller->Parameters().size());
    layers.reserve(controller->Layers().size());
    for (const auto& p : controller->Parameters())
        values.push_back({p.DefaultFloat, p.DefaultBool});
    for (const auto& layer : controller->Layers())
        layers.push_back({layer.DefaultState, 0.0f});
}

bool Animator::HasParameter(std::string_view name) const {
    return controller && controller->FindParameter(name) >= 0;
}

const Animator::Value* Animator::FindValue(std::string_view name,
                                           AnimatorParameterType type) const {
    if (!controller) return nullptr;
    const int index = controller->FindParameter(name);
    const char* kind = type == AnimatorParameterType::Bool ? "bool" : "float";
    // The index test comes first, since -1 must not reach the subscript.
    if (index < 0 || controller->Parameters()[static_cast<size_t>(index)].Type != type) {
        throw std::invalid_argument("Animator on \"" + Name() + "\": " + controller->Source() +
                                    " declares no " + kind + " parameter \"" + std::string(name) +
                                    "\"");
    }
    return &values[static_cast<size_t>(index)];
}

Animator::Value* Animator::Parameter(std::string_view name, AnimatorParameterType type) {
    return const_cast<Value*>(FindValue(name, type));
}

void Animator::SetBool(std::string_view name, bool value) {
    if (Value* v = Parameter(name, AnimatorParameterType::Bool)) v->Bool = value;
}

bool Animator::GetBool(std::string_view name) const {
    const Value* value = FindValue(name, AnimatorParameterType::Bool);
    return value && value->Bool;
}

void Animator::SetFloat(std::string_view name, float value) {
    // Replacing the whole value also zeroes DampVelocity, so a later damped call starts from rest.
    if (Value* v = Parameter(name, AnimatorParameterType::Float)) *v = {value, false, 0.0f};
}

void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    // DampVelocity carries over between calls, so the smoothing continues where the previous call
    // left it.
    if (Value* v = Parameter(name, AnimatorParameterType::Float))
        v->Float = Mathf::SmoothDamp(v->Float, value, v->DampVelocity, dampTime, deltaTime);
}

float Animator::GetFloat(std::string_view name) const {
    const Value* value = FindValue(name, AnimatorParameterType::Float);
    return value ? value->Float : 0.0f;
}

float Animator::FloatValue(int parameter) const {
    return parameter < 0 ? 0.0f : values[static_cast<size_t>(parameter)].Float;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(size_t layer) const {
    if (layer >= layers.size()) return {};
    const AnimatorState& state =
        controller->Layers()[layer].States[static_cast<size_t>(layers[layer].State)];
    const float blend = FloatValue(state.BlendIndex);
    // Length is sampled at the current blend value, so it can change while the state stays the
    // same. State points into the controller and is valid only as long as that lives.
    return {&state, layers[layer].NormalizedTime, state.Sample(blend).Length};
}

bool Animator::Play(std::string_view stateName, size_t layer) {
    if (layer >= layers.size()) return false;
    const int state = controller->Layers()[layer].FindState(stateName);
    if (state < 0) return false;
    // Conditions are not consulted, and playing the current state restarts it. The next Advance
    // may still take a transition out before any time passes.
    layers[layer] = {state, 0.0f};
    return true;
}

bool Animator::ConditionsHold(const AnimatorTransition& transition, const LayerState& layer) const {
    // The time is not wrapped per loop: with an exit time of 0.75, a looping state at 1.2 still
    // passes.
    if (transition.ExitTime && layer.NormalizedTime < *transition.ExitTime) return false;
    for (const auto& c : transition.Conditions) {
        const Value& v = values[c.Parameter];
        switch (c.Mode) {
            case AnimatorConditionMode::Equals:
                if (v.Bool != c.BoolValue) return false;
                break;
            case AnimatorConditionMode::Greater:
                // A value equal to the threshold passes neither Greater nor Less.
                if (!(v.Float > c.Threshold)) return false;
                break;
            case AnimatorConditionMode::Less:
                if (!(v.Float < c.Threshold)) return false;
                break;
        }
    }
    return true;
}

void Animator::TakeTransition(const AnimatorLayer& layer, LayerState& state) const {
    for (const auto& t : layer.Transitions) {
        const bool fromHere =
            t.From == AnimatorTransition::AnyState ? t.To != state.State : t.From == state.State;
        if (fromHere && ConditionsHold(t, state)) {
            // The first match wins and ends the search, so a layer changes state at most once per
            // update.
            state = {t.To, 0.0f};
            return;
        }
    }
}

void Animator::Advance(float deltaTime) {
    // Cleared before the controller test, so without a controller the deltas read as no motion.
    rootStep = {};
    if (!controller) return;
    const float playback = deltaTime * Speed;
    for (size_t i = 0; i < layers.size(); ++i) {
        const AnimatorLayer& layer = controller->Layers()[i];
        // Exit times are tested against the time reached by the previous update, and a state
        // entered here is already advanced below.
        TakeTransition(layer, layers[i]);
        const AnimatorState& state = layer.States[static_cast<size_t>(layers[i].State)];
        const float blend = FloatValue(state.BlendIndex);
        const AnimatorMotion motion = state.Sample(blend);
        const float stateTime = playback * state.Speed;
        const float before = layers[i].NormalizedTime;
        // Seconds become a fraction of the clip: a stateTime of 1 with a Length of 4 adds 0.25.
        layers[i].NormalizedTime += stateTime / motion.Length;
        if (i != 0) continue;
        // A clip that does not loop holds its last pose and stops moving the root at its end.
        float moving = stateTime;
        if (!state.Loop && stateTime > 0.0f)
            moving = Mathf::Clamp((1.0f - before) * motion.Length, 0.0f, stateTime);
        ComputeRootMotion(state, motion, moving);
    }
    rootStep.DeltaTime = deltaTime;
    // Called after the loop, so a handler that calls Play or SetController does not change
    // `layers` during the walk.
    DeliverRootMotion();
}

void Animator::ComputeRootMotion(const AnimatorState& state, const AnimatorMotion& motion,
                                 float dt) {
    float turnSpeed = motion.TurnSpeed;
    // The parameter scales the extra turn: 0.5 at 90 degrees per second adds 45 to the clip's own
    // speed.
    if (state.TurnIndex >= 0) turnSpeed += FloatValue(state.TurnIndex) * state.TurnDegreesPerSecond;
    rootStep.Moved = true;
    rootStep.Local = motion.Velocity * dt;
    rootStep.TurnDegrees = turnSpeed * dt;
}

Vector3 Animator::DeltaPosition() const {
    return rootStep.Moved ? GetTransform().Rotation() * rootStep.Local : Vector3{};
}

Quaternion Animator::DeltaRotation() const {
    if (!rootStep.Moved) return Quaternion::Identity();
    // Turned about the object's own up axis, expressed in world space.
    const Quaternion rotation = GetTransform().Rotation();
    // Multiplied onto the left of the current rotation, this gives rotation * turn, which is the
    // local turn.
    return rotation * Quaternion::AngleAxis(rootStep.TurnDegrees, Vector3::Up()) *
           Quaternion::Inverse(rotation);
}

Vector3 Animator::Velocity() const {
    // DeltaTime is the unscaled step, so Speed shows up in the result.
    return rootStep.DeltaTime > 0.0f ? DeltaPosition() / rootStep.DeltaTime : Vector3{};
}

RootMotionHandler* Animator::FindHandler() {
    if (GetScene().HierarchyChangedSince(handlersVersion)) {
        handlers.clear();
        for (const auto& component : GetGameObject().Components()) {
            if (detail::IsA<RootMotionHandler>(*component))
                handlers.push_back(
                    {component.get(), dynamic_cast<RootMotionHandler*>(component.get())});
        }
    }
    for (const Handler& handler : handlers) {
        // Tested at each call rather than cached; the first enabled handler in component order
        // wins.
        if (handler.Owner->IsActiveAndEnabled()) return handler.Target;
    }
    return nullptr;
}

void Animator::DeliverRootMotion() {
    if (RootMotionHandler* handler = FindHandler()) {
        // The handler replaces the default move, whatever ApplyRootMotion says.
        handler->OnAnimatorMove(*this);
        return;
    }
    if (!ApplyRootMotion) return;
    Transform& t = GetTransform();
    // Both deltas depend on the object's present rotation, so they are read before the transform
    // is written.
    const Vector3 deltaPosition = DeltaPosition();
    const Quaternion deltaRotation = DeltaRotation();
    if (deltaPosition != Vector3::Zero()) t.SetPosition(t.Position() + deltaPosition);
    if (deltaRotation != Quaternion::Identity())
        t.SetRotation((deltaRotation * t.Rotation()).Normalized());
}

}  // namespace crumb
