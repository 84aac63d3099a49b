#pragma once
// Behaviour attached to a game object. A component overrides only the steps it needs; the scene
// calls a step only on components whose type overrides it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/scene/Delegate.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class GameObject;
class Transform;
class Scene;
class Time;
class Random;
class Collider;
struct Collision;
class Sequence;

enum class Step : uint8_t {
    FixedUpdate,
    Update,
    LateUpdate,
    Quit,
    Pause,
    TriggerEnter,
    TriggerExit,
    CollisionEnter,
    CollisionExit,
    Count
};

constexpr uint32_t StepBit(Step step) {
    return 1u << static_cast<uint32_t>(step);
}

// What the scene knows of a component's type, worked out at compile time.
struct ComponentTypeInfo {
    int ExecutionOrder = 0;
    uint32_t Steps = 0;
    // A small number of its own per concrete type (from 1), which lets GetComponent remember
    // which types are a T; 0 for none.
    uint32_t TypeIndex = 0;

    template <class T>
    static ComponentTypeInfo Of();
};

// Not aligned to cache lines, so that small components lie densely for the frame walk. They
// come and go with every copy of a template, so their memory is recycled.
class Component : public Object, public FromSmallBlocks {
public:
    // Lower runs first within a step; a type redeclares it to change its place.
    static constexpr int ExecutionOrder = 0;

    Component() = default;
    virtual ~Component();

    GameObject& GetGameObject() const { return *gameObject; }
    Transform& GetTransform() const;
    Scene& GetScene() const;
    const Time& GetTime() const;
    Random& GetRandom() const;
    const std::string& Name() const;
    bool CompareTag(std::string_view tag) const;

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    // Enabled, on an object active in the hierarchy, and not waiting to be destroyed.
    bool IsActiveAndEnabled() const { return enabled && objectLive; }
    bool HasStarted() const { return started; }
    int Order() const { return info.ExecutionOrder; }
    uint32_t TypeIndex() const { return info.TypeIndex; }
    uint32_t Steps() const { return info.Steps; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Life-cycle steps.
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Frame steps.
    virtual void OnFixedUpdate() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnQuit() {}
    virtual void OnPause(bool /*paused*/) {}
    // Physics notices, after the step that began or ended the contact.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(Collision& /*collision*/) {}
    virtual void OnCollisionExit(Collision& /*collision*/) {}

    // Calls of the component's own methods by name. Names must be registered first.
    template <class C>
    void RegisterMethod(std::string_view name, void (C::*method)());
    void Invoke(std::string_view name, float delay);
    void InvokeRepeating(std::string_view name, float firstDelay, float interval);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;

    // Timed sequences: run now up to their first wait, then resume in later frames; they end
    // with this component.
    void StartSequence(Sequence sequence);
    void StopAllSequences();

private:
    friend class GameObject;
    friend class Scene;

    struct NamedMethod {
        PooledString Name;
        Delegate<void()> Method;
    };
    struct NamedMethods : FromSmallBlocks {
        PooledVector<NamedMethod> List;
    };
    const Delegate<void()>* FindMethod(std::string_view name) const;

    // The frame walk reads only these, so they share the component's first cache line.
    bool enabled = true;
    bool created = false;
    bool started = false;
    bool enableNotified = false;
    // A copy of "its object is active in the hierarchy and not waiting to be destroyed", kept
    // by the object, so that the walk need not touch the object.
    bool objectLive = true;
    GameObject* gameObject = nullptr;
    ComponentTypeInfo info;
    // Most components register none; kept out of line to leave the first line to the subclass.
    std::unique_ptr<NamedMethods> methods;
};

namespace detail {
uint32_t NextComponentTypeIndex();
// How many numbers NextComponentTypeIndex has handed out, plus one (0 is no type's).
uint32_t ComponentTypesNumbered();
template <class T>
uint32_t ComponentTypeIndex() {
    static const uint32_t index = NextComponentTypeIndex();
    return index;
}
template <class M>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
};
// True when a class between T and Component overrides the step `member` names.
template <class M>
constexpr bool Overridden(M) {
    return !std::is_same_v<typename MemberOf<M>::Class, Component>;
}
}  // namespace detail

template <class T>
ComponentTypeInfo ComponentTypeInfo::Of() {
    using detail::Overridden;
    ComponentTypeInfo result;
    result.ExecutionOrder = T::ExecutionOrder;
    result.TypeIndex = detail::ComponentTypeIndex<T>();
    if (Overridden(&T::OnFixedUpdate)) result.Steps |= StepBit(Step::FixedUpdate);
    if (Overridden(&T::OnUpdate)) result.Steps |= StepBit(Step::Update);
    if (Overridden(&T::OnLateUpdate)) result.Steps |= StepBit(Step::LateUpdate);
    if (Overridden(&T::OnQuit)) result.Steps |= StepBit(Step::Quit);
    if (Overridden(&T::OnPause)) result.Steps |= StepBit(Step::Pause);
    if (Overridden(&T::OnTriggerEnter)) result.Steps |= StepBit(Step::TriggerEnter);
    if (Overridden(&T::OnTriggerExit)) result.Steps |= StepBit(Step::TriggerExit);
    if (Overridden(&T::OnCollisionEnter)) result.Steps |= StepBit(Step::CollisionEnter);
    if (Overridden(&T::OnCollisionExit)) result.Steps |= StepBit(Step::CollisionExit);
    return result;
}

template <class C>
void Component::RegisterMethod(std::string_view name, void (C::*method)()) {
    static_assert(std::is_base_of_v<Component, C>);
    if (!methods) methods = std::make_unique<NamedMethods>();
    for (auto& m : methods->List) {
        if (m.Name == name) {
            m.Method = Delegate<void()>::Bind(static_cast<C*>(this), method);
            return;
        }
    }
    methods->List.push_back(
        {PooledString(name), Delegate<void()>::Bind(static_cast<C*>(this), method)});
}

}  // namespace crumb
