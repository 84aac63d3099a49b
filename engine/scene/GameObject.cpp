/*
 * Wires components into a game object and carries activity changes down the hierarchy. An object
 * is active only if its own flag is set and its parent is active; each change is copied into its
 * components' objectLive, then reported through the scene or OnDisable, before the children
 * recompute theirs.
 */
#include "engine/scene/GameObject.hpp"

#include "engine/scene/Scene.hpp"

namespace crumb {

GameObject::GameObject(Scene& owner, std::string objectName)
    : scene(&owner), name(std::move(objectName)), transform(*this) {}

GameObject::~GameObject() = default;

Component& GameObject::Attach(std::unique_ptr<Component> component, const ComponentTypeInfo& info) {
    Component& ref = *component;
    ref.gameObject = this;
    ref.info = info;
    // Set before the scene hears of the component, since OnCreate may run inside that call.
    ref.objectLive = IsLive();
    components.push_back(std::move(component));
    scene->OnComponentAdded(ref);
    return ref;
}

void GameObject::SetActive(bool active) {
    if (activeSelf == active) return;
    activeSelf = active;
    RefreshActiveInHierarchy();
}

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform.Parent();
    const bool should = activeSelf && (!parent || parent->GetGameObject().activeInHierarchy);
    // An unchanged result ends the descent: a child switched off by itself keeps its whole subtree
    // untouched when its parent toggles.
    if (should != activeInHierarchy) SetActiveInHierarchy(should);
}

// Activity flags stay as they are, so OnDisable is left to the scene's later teardown.
void GameObject::MarkDestroyPending() {
    destroyPending = true;
    PublishLive();
}

// Only a component that takes a step tells the scene: the walks list no other kind.
void GameObject::PublishLive() {
    const bool live = IsLive();
    for (auto& c : components) {
        const bool stepperChanged = c->objectLive != live && c->Steps() != 0;
        c->objectLive = live;
        if (stepperChanged) scene->OnRunnableChanged(*c);
    }
}

void GameObject::SetActiveInHierarchy(bool active) {
    Scene::WalkGuard walk(*scene);
    activeInHierarchy = active;
    PublishLive();
    if (active) {
        scene->OnActivated(*this);
    } else {
        for (auto& c : components) {
            if (c->enableNotified) {
                // Cleared before the call, so a handler that toggles the object again cannot cause
                // a second OnDisable.
                c->enableNotified = false;
                c->OnDisable();
            }
        }
    }
    // A handler above may have re-parented or toggled things; walk the children as they are now.
    for (size_t i = 0; i < transform.children.size(); ++i) {
        transform.children[i]->GetGameObject().RefreshActiveInHierarchy();
    }
}

}  // namespace crumb
