#include "engine/ui/Button.hpp"

namespace crumb {

bool Button::Click() {
    if (!Interactable || !IsActiveAndEnabled()) return false;
    OnClick.Raise();
    return true;
}

}  // namespace crumb
