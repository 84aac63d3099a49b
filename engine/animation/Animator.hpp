#pragma once
// Animator: runs a controller's state machine on an object, keeps its parameters and works out
// the root motion of each update.
//
// Root motion comes from the base layer (layer 0) only; other layers (upper-body work
// animations) change states and times but never move the object. After each update the delta
// goes to the object's RootMotionHandler when it has an enabled one; otherwise, with
// ApplyRootMotion, it is applied to the transform.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class Animator;

// A component that takes over the root motion of the Animator on its object.
class RootMotionHandler {
public:
    virtual ~RootMotionHandler() = default;
    virtual void OnAnimatorMove(Animator& animator) = 0;
};

enum class AnimatorUpdateMode {
    Normal,          // once a frame, with the frame's delta time
    AnimatePhysics,  // once a physics step, with the fixed step
};

struct AnimatorStateInfo {
    const AnimatorState* State = nullptr;
    // Whole loops done plus the fraction of the current one; keeps growing past 1.
    float NormalizedTime = 0.0f;
    // The state's clip length at the moment, in seconds.
    float Length = 0.0f;

    bool IsName(std::string_view name) const { return State && State->Name == name; }
    const std::string& Name() const;
};

class Animator : public Component {
public:
    // A controller file relative to the assets folder, such as "animators/Player.controller.json".
    PooledString ControllerPath;
    bool ApplyRootMotion = false;
    AnimatorUpdateMode UpdateMode = AnimatorUpdateMode::Normal;
    // Playback speed: scales the advance of every layer and the root motion.
    float Speed = 1.0f;

    template <class V>
    void Reflect(V& v) {
        v("Controller", ControllerPath);
        v("ApplyRootMotion", ApplyRootMotion);
        v("UpdateMode", UpdateMode);
        v("Speed", Speed);
    }

    void OnCreate() override;

    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* Controller() const { return controller.get(); }

    // Parameters. With no controller these do nothing and read as false or 0; with one, a name
    // it does not declare, or of the other kind, throws std::invalid_argument.
    bool HasParameter(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    // Moves the parameter towards `value`, reaching it in about `dampTime` without overshoot.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    float GetFloat(std::string_view name) const;

    size_t LayerCount() const { return layers.size(); }
    // An empty info (no state) for a layer that does not exist.
    AnimatorStateInfo GetCurrentStateInfo(size_t layer) const;
    // Jumps to a state of a layer, its normalized time at 0; false if there is none so named.
    bool Play(std::string_view stateName, size_t layer = 0);

    // Root motion of the last update, in world space: turned by the object's rotation when it is
    // asked for, so a handler (or ApplyRootMotion) sees it as of the update.
    Vector3 DeltaPosition() const;
    Quaternion DeltaRotation() const;
    // DeltaPosition per second of the last update; zero after an update of no time.
    Vector3 Velocity() const;

    // One update of `deltaTime` seconds: transitions, time, root motion. Run by AnimatorSystem.
    void Advance(float deltaTime);

private:
    struct Value {
        float Float = 0.0f;
        bool Bool = false;
        float DampVelocity = 0.0f;
    };
    struct LayerState {
        int State = 0;
        float NormalizedTime = 0.0f;
    };

    Value* Parameter(std::string_view name, AnimatorParameterType type);
    const Value* FindValue(std::string_view name, AnimatorParameterType type) const;
    float FloatValue(int parameter) const;
    bool ConditionsHold(const AnimatorTransition& transition, const LayerState& layer) const;
    void TakeTransition(const AnimatorLayer& layer, LayerState& state) const;
    void ComputeRootMotion(const AnimatorState& state, const AnimatorMotion& motion, float dt);
    void DeliverRootMotion();
    RootMotionHandler* FindHandler();

    std::shared_ptr<const AnimatorController> controller;
    // From the scene's small blocks, as animated objects are made in play.
    PooledVector<Value> values;
    PooledVector<LayerState> layers;
    // The last update's root motion in the object's own frame; nothing is turned into world
    // space until it is used, as most animators (a tree's sway) have no use for it.
    struct RootStep {
        bool Moved = false;  // false: no controller, no motion
        Vector3 Local;
        float TurnDegrees = 0.0f;
        float DeltaTime = 0.0f;
    };
    RootStep rootStep;
    // The object's root-motion handlers in component order, learnt again when the scene's
    // hierarchy changes (a component made or destroyed), so the frame asks no type questions.
    struct Handler {
        Component* Owner;
        RootMotionHandler* Target;
    };
    PooledVector<Handler> handlers;
    uint64_t handlersVersion = UINT64_MAX;
    bool registered = false;
};

}  // namespace crumb
