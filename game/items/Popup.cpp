#include "game/items/Popup.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/TextLabel.hpp"

void Popup::OnCreate() {
    text = GetComponentInChildren<crumb::TextLabel>();
}

void Popup::SetText(const std::string& value) {
    if (text) text->SetText(value);
}
