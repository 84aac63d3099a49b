#pragma once
// A named, tagged node of the scene that owns its transform and components.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Transform.hpp"

namespace crumb {

class Scene;

namespace detail {

// Whether a component is a T. A failing dynamic_cast walks the class tree comparing type names,
// and lookups by type run every frame, so the answer is learnt once per concrete type and kept
// in a table by the type's number. The table is made, in recycled memory, at the first question
// about T, which may come late in play (the first oven built): it then takes room for every type
// numbered so far, so it grows again only for a type first made after that.
template <class T>
bool IsA(const Component& component) {
    const uint32_t index = component.TypeIndex();
    if (index == 0) return dynamic_cast<const T*>(&component) != nullptr;
    static PooledVector<uint8_t> known;  // 0 not yet asked, 1 no, 2 yes
    if (index >= known.size())
        known.resize(std::max<size_t>(index + 1, ComponentTypesNumbered()), 0);
    uint8_t& answer = known[index];
    if (answer == 0) answer = dynamic_cast<const T*>(&component) ? 2 : 1;
    return answer == 2;
}

// `component` as the T it is known to be; an interface beside Component needs the cross-cast.
template <class T>
T* ComponentAs(Component* component) {
    if constexpr (std::is_base_of_v<Component, T>) {
        return static_cast<T*>(component);
    } else {
        return dynamic_cast<T*>(component);
    }
}

}  // namespace detail

class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();

    Scene& GetScene() const { return *scene; }
    Transform& GetTransform() { return transform; }
    const Transform& GetTransform() const { return transform; }

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string value) { tag = std::move(value); }
    bool CompareTag(std::string_view value) const { return tag == value; }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    // Inactive objects and their subtrees get no frame, physics or trigger steps.
    void SetActive(bool active);
    bool IsDestroyPending() const { return destroyPending; }

    // Adds a component. Its OnCreate runs at once if the object is active in the hierarchy,
    // unless the scene is building a batch of objects (a scene load or an instantiation), in
    // which case it runs when the batch is complete.
    template <class T, class... Args>
    T& AddComponent(Args&&... args);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components) {
            if (detail::IsA<T>(*c)) return detail::ComponentAs<T>(c.get());
        }
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components) {
            if (detail::IsA<T>(*c)) out.push_back(detail::ComponentAs<T>(c.get()));
        }
    }
    // The first T on this object or its active descendants, depth first; the object itself
    // is searched even when inactive if `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Calls `visit(T&)` for each T that GetComponentsInChildren would list, without a list.
    template <class T, class Visit>
    void ForEachComponentInChildren(Visit&& visit, bool includeInactive = false) const;

    const PooledVector<std::unique_ptr<Component>>& Components() const { return components; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;

    Component& Attach(std::unique_ptr<Component> component, const ComponentTypeInfo& info);
    void RefreshActiveInHierarchy();
    void SetActiveInHierarchy(bool active);
    void MarkDestroyPending();
    bool IsLive() const { return activeInHierarchy && !destroyPending; }
    void PublishLive();

    template <class Visit>
    bool Walk(bool includeInactive, Visit&& visit) const;

    Scene* scene;
    std::string name;
    std::string tag = "Untagged";
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool destroyPending = false;
    size_t ownedIndex = 0;
    // Aligned: its 120 bytes then take two cache lines, never three.
    alignas(64) Transform transform;
    PooledVector<std::unique_ptr<Component>> components;
};

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T&>(Attach(std::move(component), ComponentTypeInfo::Of<T>()));
}

template <class Visit>
bool GameObject::Walk(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !activeInHierarchy) return false;
    if (visit(*this)) return true;
    for (Transform* child : transform.Children()) {
        if (child->GetGameObject().Walk(includeInactive, visit)) return true;
    }
    return false;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    Walk(includeInactive, [&](const GameObject& object) {
        found = object.GetComponent<T>();
        return found != nullptr;
    });
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> found;
    Walk(includeInactive, [&](const GameObject& object) {
        object.GetComponents(found);
        return false;
    });
    return found;
}

template <class T, class Visit>
void GameObject::ForEachComponentInChildren(Visit&& visit, bool includeInactive) const {
    Walk(includeInactive, [&](const GameObject& object) {
        for (const auto& c : object.components) {
            if (detail::IsA<T>(*c)) visit(*detail::ComponentAs<T>(c.get()));
        }
        return false;
    });
}

}  // namespace crumb
