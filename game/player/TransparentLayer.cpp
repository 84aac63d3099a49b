#include "game/player/TransparentLayer.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Transform.hpp"

namespace {

crumb::GameObject* DirectChild(const crumb::Transform& parent, std::string_view name) {
    for (crumb::Transform* child : parent.Children()) {
        if (child->GetGameObject().Name() == name) return &child->GetGameObject();
    }
    return nullptr;
}

void SetActiveIfPresent(crumb::GameObject* body, bool active) {
    if (body) body->SetActive(active);
}

}  // namespace

void TransparentLayer::OnStart() {
    solidBody = DirectChild(GetTransform(), "SolidBody");
    transparentBody = DirectChild(GetTransform(), "TransparentBody");
}

void TransparentLayer::ShowTransparent() {
    SetActiveIfPresent(solidBody.Get(), false);
    SetActiveIfPresent(transparentBody.Get(), true);
}

void TransparentLayer::ShowSolid() {
    SetActiveIfPresent(solidBody.Get(), true);
    SetActiveIfPresent(transparentBody.Get(), false);
}
