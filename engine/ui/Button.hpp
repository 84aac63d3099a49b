#pragma once
// A clickable UI element: touches that begin and end on its rect click it, and so does a script.

#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"

namespace crumb {

class Button : public Component {
public:
    bool Interactable = true;
    // A scene file may bind it to methods of components by name (see engine/assets/README.md).
    Event<> OnClick;

    // Raises OnClick when the button is interactable, enabled and on an active object;
    // returns whether it did.
    bool Click();

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Interactable", Interactable);
        v("OnClick", OnClick);
    }
};

}  // namespace crumb
