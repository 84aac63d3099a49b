/*
 * Connects a component to its object and scene. Most calls go through gameObject, so they need the
 * component to be attached. SetEnabled keeps the enable notices paired, while delayed calls and
 * sequences are handed to the scene's scheduler under this component's handle, which is also how
 * they are cancelled.
 */
#include "engine/scene/Component.hpp"

#include <string>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

namespace detail {
namespace {
uint32_t nextTypeIndex = 1;
}

uint32_t NextComponentTypeIndex() {
    return nextTypeIndex++;
}

// After three types, numbered 1 to 3, this is 4: the size of a table indexed by type number.
uint32_t ComponentTypesNumbered() {
    return nextTypeIndex;
}
}  // namespace detail

Component::~Component() = default;

Transform& Component::GetTransform() const {
    return gameObject->GetTransform();
}
Scene& Component::GetScene() const {
    return gameObject->GetScene();
}
const Time& Component::GetTime() const {
    return GetScene().GetTime();
}
Random& Component::GetRandom() const {
    return GetScene().GetRandom();
}
const std::string& Component::Name() const {
    return gameObject->Name();
}
bool Component::CompareTag(std::string_view tag) const {
    return gameObject->CompareTag(tag);
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // Comes before the early return below, so the scene hears of the change even when no notice is
    // due.
    if (gameObject && Steps() != 0) gameObject->GetScene().OnRunnableChanged(*this);
    // Before creation or on an inactive object only the flag changes; OnEnable and OnDisable are
    // not called here.
    if (!created || !gameObject->ActiveInHierarchy()) return;
    if (enabled && !enableNotified) {
        // Set before the callback, so a SetEnabled(false) inside OnEnable sees it and calls
        // OnDisable.
        enableNotified = true;
        OnEnable();
        if (!started) gameObject->GetScene().pendingStarts.emplace_back(this);
    } else if (!enabled && enableNotified) {
        enableNotified = false;
        OnDisable();
    }
}

const Delegate<void()>* Component::FindMethod(std::string_view name) const {
    if (methods) {
        for (const auto& m : methods->List) {
            if (m.Name == name) return &m.Method;
        }
    }
    Warn("'" + gameObject->Name() + "' has no method \"" + std::string(name) +
         "\" registered to call by name");
    // Null makes Invoke and InvokeRepeating schedule nothing after the warning.
    return nullptr;
}

void Component::Invoke(std::string_view name, float delay) {
    if (const auto* method = FindMethod(name)) {
        GetScene().GetScheduler().Invoke(GetHandle(), name, *method, delay);
    }
}

void Component::InvokeRepeating(std::string_view name, float firstDelay, float interval) {
    if (const auto* method = FindMethod(name)) {
        GetScene().GetScheduler().InvokeRepeating(GetHandle(), name, *method, firstDelay, interval);
    }
}

void Component::CancelInvoke(std::string_view name) {
    GetScene().GetScheduler().Cancel(GetHandle(), name);
}

void Component::CancelInvoke() {
    GetScene().GetScheduler().CancelAll(GetHandle());
}

bool Component::IsInvoking(std::string_view name) const {
    return GetScene().GetScheduler().IsInvoking(GetHandle(), name);
}

void Component::StartSequence(Sequence sequence) {
    GetScene().GetScheduler().StartSequence(GetHandle(), std::move(sequence));
}

void Component::StopAllSequences() {
    GetScene().GetScheduler().StopSequences(GetHandle());
}

}  // namespace crumb
