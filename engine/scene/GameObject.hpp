#pragma once
// A named, tagged node of the scene that owns its transform and components.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Transform.hpp"

namespace crumb {

class Scene;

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
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        }
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components) {
            if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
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

    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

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
    std::vector<std::unique_ptr<Component>> components;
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
            if (auto* typed = dynamic_cast<T*>(c.get())) visit(*typed);
        }
        return false;
    });
}

}  // namespace crumb
