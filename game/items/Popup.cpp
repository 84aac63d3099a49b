#include "game/items/Popup.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/TextLabel.hpp"

void Popup::OnCreate() {
    text = GetComponentInChildren<crumb::TextLabel>();
}

void Popup::SetText(const std::string& value) {
    // A label that was hidden when the popup was made (a plot's price, shown later) is found
    // once it is active, rather than keeping its old text for ever.
    if (!text) text = GetComponentInChildren<crumb::TextLabel>();
    if (text) text->SetText(value);
}
